#pragma once

#include <QColor>
#include <QImage>

class QPainter;

// A picture that draws itself with one colour left out, so that the
// background behind it shows through (the status bar's state pictures, the
// picture static).
class VTransparentBitmap
{
public:
    // The first call keeps a copy of the image; every later call keeps the
    // first picture and still reports success. False for a null image.
    bool SetFromImage(const QImage &image);
    bool IsEmpty() const { return m_image.isNull(); }
    QSize Size() const { return m_image.size(); }

    // Draws the whole picture with its top-left corner at (x, y); pixels of
    // the transparent colour leave the target as it was.
    void DrawTransparent(QPainter &painter, int x, int y, QColor transparent) const;

private:
    QImage m_image;
};
