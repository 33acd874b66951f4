/*
 * Turns the bytes of a whole PCX file into a QImage. Decode checks the header and refuses layouts
 * and sizes it cannot build before it allocates the picture. It then walks the run-length data
 * twice: once to find where it ends and a palette may begin, once to fill the picture line by
 * line. Each walk has its own Expander, which keeps its place in the file and the unfinished part
 * of a run.
 */
#include "vpcxdecoder.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace VPcxDecoder {

namespace {

constexpr int kHeaderSize = 128;
constexpr uint8_t kPaletteMarker = 12;
// A run of two bytes gives at most 63: data that would have to expand more
// than this many times cannot be a PCX picture, however it was cut short.
constexpr qint64 kMaxExpansion = 32;

const QString kNotPcx = QStringLiteral("Error decoding pcx: Not a PCX file.");
// Also reported for impossible corners, lines too short for their width and sizes the data cannot
// back.
const QString kUnknownEncoding = QStringLiteral("File has unknown encoding scheme.");
const QString kMorePlanes1Bit = QStringLiteral("Can't handle image with more than 4 planes.");
const QString kBitsWithPlanes = QStringLiteral("Can't handle bits per pixel image with planes.");
const QString kRepeatSpansEnd = QStringLiteral("repeat count spans end of image.");
const QString kBadColourMap = QStringLiteral("bad color map signature.");

// Both values come from signed bytes, so a header byte of 128 or more is negative here and ends as
// false, as does a plane count of 0.
bool Supported(int bits, int planes)
{
    if (bits == 1)
        return planes >= 1 && planes <= 4;
    if (bits == 2 || bits == 4)
        return planes == 1;
    return bits == 8 && (planes == 1 || planes == 3);
}

// Bits of one plane's line needed for width pixels.
qint64 NeededBits(const Header &h)
{
    // A 10-pixel line of 4 bits in one plane needs 40 bits, or 5 bytes; with four 1-bit planes
    // each plane needs 10 bits.
    return qint64(h.Width()) * (h.planes == 1 ? h.bitsPerPixel : (h.bitsPerPixel == 8 ? 8 : 1));
}

// One plane's line into one index per pixel (at most width, at most the
// row's size).
void UnpackRow(uint8_t *row, int rowSize, const uint8_t *line, int bytesPerLine, int bits, int width)
{
    int out = 0;
    const int limit = std::min(rowSize, width);
    for (int i = 0; i < bytesPerLine && out < limit; ++i) {
        const uint8_t byte = line[i];
        switch (bits) {
        case 8: row[out++] = byte; break;
        case 4:
            for (int shift = 4; shift >= 0 && out < limit; shift -= 4)
                row[out++] = (byte >> shift) & 0x0F;
            break;
        case 2:
            // The leftmost pixel sits in the highest bits: 0xB4 gives 2, 3, 1, 0.
            for (int shift = 6; shift >= 0 && out < limit; shift -= 2)
                row[out++] = (byte >> shift) & 0x03;
            break;
        case 1:
            for (int shift = 7; shift >= 0 && out < limit; --shift)
                row[out++] = (byte >> shift) & 0x01;
            break;
        default: return;
        }
    }
}

// Several 1-bit planes into one index per pixel, plane 0 the lowest bit.
void MergePlanes(uint8_t *row, int rowSize, const uint8_t *line, int bytesPerLine, int planes)
{
    // The planes are joined by OR, so bits of the previous line would remain without this. A pixel
    // set in planes 0 and 2 ends as 1 | 4 = 5.
    std::memset(row, 0, size_t(rowSize));
    for (int p = 0; p < planes; ++p) {
        const uint8_t *plane = line + qint64(p) * bytesPerLine;
        int out = 0;
        for (int i = 0; i < bytesPerLine && out < rowSize; ++i)
            for (int bit = 7; bit >= 0 && out < rowSize; --bit, ++out)
                if (plane[i] & (1 << bit))
                    row[out] |= uint8_t(1 << p);
    }
}

// The run-length data from byte 128 on, expanded as it is asked for: a run
// may go on into the next scan line. What the file lacks comes out as zero.
class Expander
{
public:
    explicit Expander(const QByteArray &file)
        : m_source(reinterpret_cast<const uint8_t *>(file.constData())), m_end(file.size()), m_in(kHeaderSize)
    {
    }
    void Fill(uint8_t *out, qsizetype size)
    {
        qsizetype written = 0;
        while (written < size) {
            // What is left of a run goes out before more input is read, whether it was just met or
            // remained from the previous call.
            if (m_count > 0) {
                const qsizetype take = std::min<qsizetype>(m_count, size - written);
                std::memset(out + written, m_value, size_t(take));
                written += take;
                m_count -= int(take);
                continue;
            }
            if (m_in >= m_end)
                break;
            const uint8_t byte = m_source[m_in++];
            // Both top bits set mark a run, with its count in the low six: 0xC5 0x07 gives five
            // bytes of 7. A lower byte stands for itself, so a single 0xFF has to be stored as
            // 0xC1 0xFF. A count of 0 uses up its two bytes and writes nothing.
            if ((byte & 0xC0) != 0xC0) {
                out[written++] = byte;
                continue;
            }
            if (m_in >= m_end)
                break;
            m_value = m_source[m_in++];
            m_count = byte & 0x3F;
        }
        if (written < size)
            std::memset(out + written, 0, size_t(size - written));
    }
    // Walks over size bytes of output without writing them.
    void Skip(qsizetype size)
    {
        // Has to consume input exactly as Fill does, or the palette position found with it would
        // not match the lines drawn.
        qsizetype skipped = 0;
        while (skipped < size) {
            if (m_count > 0) {
                const qsizetype take = std::min<qsizetype>(m_count, size - skipped);
                skipped += take;
                m_count -= int(take);
                continue;
            }
            if (m_in >= m_end)
                break;
            const uint8_t byte = m_source[m_in++];
            if ((byte & 0xC0) != 0xC0) {
                ++skipped;
                continue;
            }
            if (m_in >= m_end)
                break;
            m_value = m_source[m_in++];
            m_count = byte & 0x3F;
        }
    }
    qsizetype Position() const { return m_in; }
    // A run went on past what was asked for in all.
    bool RunLeft() const { return m_count > 0; }

private:
    const uint8_t *m_source;
    qsizetype m_end;
    qsizetype m_in;
    int m_count = 0;
    uint8_t m_value = 0;
};

} // namespace

QString OpenFailedText() { return QStringLiteral("Unable to open the PCX file."); }
QString NoMemoryText() { return QStringLiteral("Недостаточно памяти для обработки PCX-изображения."); }
QString NoPixelMemoryText() { return QStringLiteral("Ошибка при отображении PCX-файла."); }

// Copies the fields without judging them, which is left to Decode; a file under 128 bytes leaves
// the header untouched.
bool ReadHeader(const QByteArray &file, Header *h)
{
    if (file.size() < kHeaderSize)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(file.constData());
    h->manufacturer = p[0];
    h->encoding = p[2];
    h->bitsPerPixel = int8_t(p[3]);
    h->xMin = qFromLittleEndian<uint16_t>(p + 4);
    h->yMin = qFromLittleEndian<uint16_t>(p + 6);
    h->xMax = qFromLittleEndian<uint16_t>(p + 8);
    h->yMax = qFromLittleEndian<uint16_t>(p + 10);
    std::memcpy(h->colourMap, p + 16, 48);
    h->planes = int8_t(p[65]);
    h->bytesPerLine = qFromLittleEndian<uint16_t>(p + 66);
    return true;
}

QByteArray Expand(const QByteArray &file, qsizetype size, qsizetype *position, bool *repeatSpansEnd)
{
    QByteArray out(size, '\0');
    Expander expander(file);
    expander.Fill(reinterpret_cast<uint8_t *>(out.data()), size);
    *position = expander.Position();
    *repeatSpansEnd = expander.RunLeft();
    return out;
}

Outcome Decode(const QByteArray &file)
{
    Outcome outcome;
    Header h;
    if (!ReadHeader(file, &h)) {
        outcome.statusTexts << kNotPcx;
        return outcome;
    }
    if (h.manufacturer != 10) {
        outcome.statusTexts << kNotPcx;
        return outcome;
    }
    if (h.encoding != 1) {
        outcome.statusTexts << kUnknownEncoding;
        return outcome;
    }
    if (!Supported(h.bitsPerPixel, h.planes)) {
        outcome.statusTexts << (h.bitsPerPixel == 1 ? kMorePlanes1Bit : kBitsWithPlanes);
        return outcome;
    }
    // The corners are inclusive, so width and height are at least 1 from here on. The line length
    // test keeps the loops below, which read width pixels from each plane, within the line buffer.
    if (h.xMax < h.xMin || h.yMax < h.yMin || qint64(h.bytesPerLine) * 8 < NeededBits(h)) {
        outcome.statusTexts << kUnknownEncoding;
        return outcome;
    }
    const int width = h.Width();
    const int height = h.Height();
    const qint64 lineBytes = qint64(h.planes) * h.bytesPerLine;
    const qint64 expandedSize = lineBytes * height;
    const qint64 encoded = file.size() - kHeaderSize;
    // Data shorter than 64 bytes counts as 64, so a tiny file may still expand to 2048 bytes; 1000
    // bytes may back 32000.
    if (expandedSize > kMaxExpansion * std::max<qint64>(encoded, 64)) {
        outcome.statusTexts << kUnknownEncoding;
        return outcome;
    }
    // Four bytes per pixel are counted even for indexed pictures: 16384 by 16384 is exactly the
    // limit and passes the first test.
    if (qint64(width) * height * 4 > kMaxPixelBytes || expandedSize > kMaxPixelBytes) {
        outcome.result = Result::NoPixelMemory;
        return outcome;
    }
    // Palette pictures keep one byte per pixel and their colour table: a
    // page at 600 dpi then needs a quarter of the memory, and draws the same.
    const bool trueColour = h.bitsPerPixel == 8 && h.planes == 3;
    QImage image(width, height, trueColour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (image.isNull()) {
        outcome.result = Result::NoPixelMemory;
        return outcome;
    }
    // The scan lines are expanded one by one into the picture; the palette
    // of an 8-bit picture follows where the data ends, so that is found first.
    Expander scout(file);
    // Passing over the whole expanded size leaves the position just after the picture data, where
    // the palette marker is looked for. A run still open there only adds a warning.
    scout.Skip(qsizetype(expandedSize));
    const qsizetype position = scout.Position();
    if (scout.RunLeft())
        outcome.statusTexts << kRepeatSpansEnd;
    Expander expander(file);
    std::vector<uint8_t> lineBuffer;
    try {
        lineBuffer.resize(size_t(lineBytes));
    } catch (const std::bad_alloc &) {
        outcome.result = Result::NoMemory;
        return outcome;
    }
    uint8_t table[256][3] = {};
    // The header's map fills the first 16 of the 256 entries; the others stay black unless a
    // palette at the end replaces them.
    std::memcpy(table, h.colourMap, 48);
    const bool mapEmpty = std::all_of(h.colourMap, h.colourMap + 48, [](uint8_t b) { return b == 0; });
    if (h.bitsPerPixel == 8 && h.planes == 1) {
        const auto *p = reinterpret_cast<const uint8_t *>(file.constData());
        if (position >= file.size() || p[position] != kPaletteMarker)
            outcome.statusTexts << kBadColourMap;
        const qsizetype from = position + 1;
        // A palette cut short is used as far as it goes: 300 remaining bytes set the first 100
        // colours. When the data ends with the file the difference is -1, which the clamp turns
        // into 0.
        const qsizetype available = std::clamp<qsizetype>(file.size() - from, 0, 768);
        if (available > 0)
            std::memcpy(table, p + from, size_t(available));
    }

    // One 32-bit pixel per index: the table, or grey levels for a 1-bit
    // picture without a colour map.
    uint32_t pixels[256];
    for (int i = 0; i < 256; ++i) {
        if (mapEmpty && h.bitsPerPixel == 1) {
            // Index 0 gives 0 and index 1 gives 255, so a single plane comes out black and white;
            // index 2 gives 510 % 256 = 254.
            const uint32_t grey = uint32_t((i * 255) % 256);
            pixels[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
        } else {
            pixels[i] = 0xFF000000u | uint32_t(table[i][0]) << 16 | uint32_t(table[i][1]) << 8 | table[i][2];
        }
    }

    if (!trueColour)
        image.setColorTable(QList<QRgb>(pixels, pixels + 256));
    // MergePlanes may write up to seven padding pixels beyond the width; only width bytes are
    // copied to the picture.
    const int rowSize = width + 7;
    std::vector<uint8_t> row(static_cast<size_t>(rowSize));
    for (int y = 0; y < height; ++y) {
        const uint8_t *line = lineBuffer.data();
        // Has to run once for each line in order, since the expander carries its place and any
        // open run to the next line.
        expander.Fill(lineBuffer.data(), lineBytes);
        uchar *scan = image.scanLine(y);
        if (trueColour) {
            auto *target = reinterpret_cast<uint32_t *>(scan);
            const uint8_t *red = line;
            const uint8_t *green = line + h.bytesPerLine;
            const uint8_t *blue = line + 2 * qsizetype(h.bytesPerLine);
            // The planes lie one after another in the line: with 100 bytes per line, pixel 5 takes
            // bytes 5, 105 and 205.
            for (int x = 0; x < width; ++x)
                target[x] = 0xFF000000u | uint32_t(red[x]) << 16 | uint32_t(green[x]) << 8 | blue[x];
            continue;
        }
        if (h.bitsPerPixel == 8) {
            std::memcpy(scan, line, size_t(width));
            continue;
        }
        if (h.planes == 1)
            UnpackRow(row.data(), rowSize, line, h.bytesPerLine, h.bitsPerPixel, width);
        else
            MergePlanes(row.data(), rowSize, line, h.bytesPerLine, h.planes);
        std::memcpy(scan, row.data(), size_t(width));
    }
    outcome.image = std::move(image);
    outcome.result = Result::Decoded;
    return outcome;
}

} // namespace VPcxDecoder
