/*
 * Holds a picture as rows stored bottom-up, four bytes per pixel in the order blue, green, red,
 * zero, and paints it through Qt. Create makes a zeroed buffer, GetBitsFrom fills it,
 * BlendToColour tints it in place, and ToImage turns it upright again for VDrawDib::Draw. An empty
 * buffer stands for no section, and drawing also needs Open to have been called.
 */
#include "vdibsection.h"

#include <QPainter>

#include <limits>

namespace {
// Larger sections are refused rather than half-made.
constexpr int64_t kMaximumBytes = int64_t(512) * 1024 * 1024;
} // namespace

bool VDibSection::Create(int width, int height)
{
    // Done first, so that a refused size leaves an empty section and not the previous picture.
    Release();
    if (width <= 0 || height <= 0)
        return false;
    const int64_t bytes = int64_t(width) * int64_t(height) * 4;
    if (bytes > kMaximumBytes)
        return false;
    try {
        m_bits.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc &) {
        m_bits.clear();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void VDibSection::Release()
{
    // Swapping with an empty vector gives the memory back; clear() would keep it reserved.
    std::vector<uint8_t>().swap(m_bits);
    m_width = 0;
    m_height = 0;
}

void VDibSection::GetBitsFrom(const QImage &image)
{
    if (m_bits.empty() || image.isNull())
        return;
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    // A smaller picture fills the bottom left part and the rest keeps its bytes; of a larger one
    // only the bottom left part is taken.
    const int rows = std::min(m_height, source.height());
    const int columns = std::min(m_width, source.width());
    for (int y = 0; y < rows; ++y) {
        // Row 0 of the section is the bottom row of the picture.
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(source.height() - 1 - y));
        uint8_t *out = m_bits.data() + size_t(y) * size_t(m_width) * 4;
        for (int x = 0; x < columns; ++x) {
            out[x * 4 + 0] = uint8_t(qBlue(in[x]));
            out[x * 4 + 1] = uint8_t(qGreen(in[x]));
            out[x * 4 + 2] = uint8_t(qRed(in[x]));
            out[x * 4 + 3] = 0;
        }
    }
}

void VDibSection::BlendToColour(int red, int green, int blue, int weight)
{
    // In the byte order of the buffer, so that index c fits both.
    const int targets[3] = {blue, green, red};
    for (size_t i = 0; i < m_bits.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const int v = m_bits[i + c];
            // Weight 0 keeps the value and 256 gives the target: from 100 towards 200 at weight
            // 128 the result is 150.
            m_bits[i + c] = uint8_t((v * 256 + weight * (targets[c] - v)) >> 8);
        }
    }
}

QImage VDibSection::ToImage() const
{
    if (m_bits.empty())
        return {};
    QImage image(m_width, m_height, QImage::Format_RGB32);
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *in = m_bits.data() + size_t(m_height - 1 - y) * size_t(m_width) * 4;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < m_width; ++x)
            out[x] = qRgb(in[x * 4 + 2], in[x * 4 + 1], in[x * 4 + 0]);
    }
    return image;
}

bool VDrawDib::Open()
{
    m_open = true;
    return true;
}

void VDrawDib::Close()
{
    m_open = false;
}

bool VDrawDib::Draw(QPainter &painter, const QRect &destination, const VDibSection &section, const QRect &source) const
{
    if (!m_open || section.IsEmpty())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The section is converted to a new image at each call.
    painter.drawImage(destination, section.ToImage(), source);
    painter.restore();
    return true;
}
