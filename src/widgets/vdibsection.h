#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

// A 32-bit picture whose pixels the program reaches directly: bytes blue,
// green, red and a fourth one per pixel, rows from the bottom of the picture
// to the top, each exactly width x 4 bytes. The lists and trees tint their
// background texture in one of these and draw it tile by tile.
class VDibSection
{
public:
    virtual ~VDibSection() = default;

    // Makes an empty section of that size; false (and size 0 x 0) when the
    // size is not positive or too large to hold.
    bool Create(int width, int height);
    void Release();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_bits.empty(); }
    uint8_t *Bits() { return m_bits.empty() ? nullptr : m_bits.data(); }
    const uint8_t *Bits() const { return m_bits.empty() ? nullptr : m_bits.data(); }
    size_t ByteCount() const { return m_bits.size(); }

    // Copies the picture's pixels in, converted to the section's format;
    // nothing while the section is empty. Rows beyond the picture stay as
    // they were.
    void GetBitsFrom(const QImage &image);
    // Moves every pixel toward the colour by weight/256 of the way: each
    // byte v toward t becomes (v x 256 + weight x (t - v)) >> 8.
    void BlendToColour(int red, int green, int blue, int weight);

    // The section as a picture, top row first.
    QImage ToImage() const;

private:
    std::vector<uint8_t> m_bits;
    int m_width = 0;
    int m_height = 0;
};

// Draws sections, stretched with smoothing as the halftone drawing did.
class VDrawDib
{
public:
    virtual ~VDrawDib() = default;
    bool Open();
    void Close();
    bool IsOpen() const { return m_open; }
    bool Draw(QPainter &painter, const QRect &destination, const VDibSection &section, const QRect &source) const;

private:
    bool m_open = false;
};
