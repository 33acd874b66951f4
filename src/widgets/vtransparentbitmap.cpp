#include "vtransparentbitmap.h"

#include <QPainter>

bool VTransparentBitmap::SetFromImage(const QImage &image)
{
    if (!m_image.isNull())
        return true;
    if (image.isNull())
        return false;
    m_image = image.convertToFormat(QImage::Format_ARGB32);
    return true;
}

void VTransparentBitmap::DrawTransparent(QPainter &painter, int x, int y, QColor transparent) const
{
    if (m_image.isNull())
        return;
    // A mask where the key colour is, as the monochrome copy of the image
    // does: those pixels become fully transparent, the rest keep the image.
    QImage masked = m_image;
    const QRgb key = transparent.rgb() & 0xFFFFFF;
    for (int row = 0; row < masked.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column) {
            if ((line[column] & 0xFFFFFF) == key)
                line[column] = 0;
        }
    }
    painter.drawImage(x, y, masked);
}
