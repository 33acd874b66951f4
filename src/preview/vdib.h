#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class QIODevice;
class QPainter;

// A packed device-independent bitmap is one block: a 40-byte
// BITMAPINFOHEADER (or a 12-byte BITMAPCOREHEADER), its colour table and the
// pixel rows, stored bottom-up and padded to four bytes each. Everything that
// enters the program as a bitmap (a BMP file from the server, the clipboard, a
// scanned page) goes through VPackedDib::Check before any of its sizes is
// trusted.
namespace VPackedDib {

// The largest bitmap taken: sides and the bytes of the pixel rows.
inline constexpr int64_t kMaxSide = 65535;
inline constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

// Bytes of one row of width pixels of the given depth, four-byte aligned.
int64_t Stride(int64_t width, int bitCount);

// The validating parser: a 40-byte header of 1, 4, 8 or 24 bits, BI_RGB, a
// colour table of at most 2^bits entries, sides within kMaxSide, and the
// colour table and stride × height bytes of rows inside the block. Returns
// false with the reason (for the log) otherwise.
bool Check(const QByteArray &packed, QString *why = nullptr);

// The measuring helpers, for a block that passed Check or at least holds a
// header of its own size.
int HeaderSize(const QByteArray &packed);
int ColourCount(const QByteArray &packed);      // biClrUsed, else by bits
int PaletteByteSize(const QByteArray &packed);  // 4 or 3 bytes per entry
int BitsOffset(const QByteArray &packed);
int32_t PixelWidth(const QByteArray &packed);
int32_t PixelHeight(const QByteArray &packed);
int BitCount(const QByteArray &packed);

// The colour table as Qt colours; empty when the bitmap has none.
QVector<QRgb> MakePalette(const QByteArray &packed);

// A checked bitmap as an image for drawing (rows top-down); a null image
// when the block fails Check.
QImage ToImage(const QByteArray &packed);

// BMP files: the 14-byte file header and the packed block. Reading takes the
// pixel offset of the file header into account and hands back a block that
// passed Check; a null block with the reason otherwise. A negative height
// (top-down rows) is reported through topDown so that the caller can say so.
QByteArray ReadBmpFile(QIODevice &file, QString *why = nullptr, bool *topDown = nullptr);
QByteArray ReadBmpBytes(const QByteArray &file, QString *why = nullptr, bool *topDown = nullptr);
// A BMP file straight into an image for drawing, through the same checks.
QImage ReadBmpImage(const QByteArray &file, QString *why = nullptr, bool *topDown = nullptr);
// Writes a 40-byte-header bitmap; for uncompressed pixels biSizeImage is
// written as the size of the rows.
bool WriteBmpFile(const QByteArray &packed, QIODevice &file);

} // namespace VPackedDib

// Colours of the pixel and palette operations are 0x00BBGGRR, red low.
using VColorRef = uint32_t;
inline constexpr VColorRef VRgb(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

// An in-memory bitmap of 1, 4, 8 or 24 bits per pixel held as one packed
// block (header, colour table, rows). The scanning flow loads each page into
// one, widens it to 24 bits and writes it as BMP or JPEG.
class VDib
{
public:
    enum Format : int { kBmp = 0, kGif = 1, kTif = 2, kJpeg = 3 };

    VDib();
    // Loaded from a packed block at once.
    explicit VDib(const QByteArray &packed);
    virtual ~VDib();
    VDib(const VDib &other);
    VDib &operator=(const VDib &other);

    void Free();
    bool IsEmpty() const { return m_block.isEmpty(); }

    // Replaces the image by a copy of the packed block: only uncompressed
    // 1-, 4-, 8- and 24-bit bitmaps that pass the validating parser.
    bool FromGlobal(const QByteArray &packed);
    // A new image of the size and depth: colour table and pixels zero.
    bool Create(int width, int height, int bitCount);
    bool CopyFrom(const VDib &other);
    // The packed block: header, colour table, rows.
    QByteArray ToGlobal() const { return m_block; }
    // x −1: the whole image copied into a new 8-bit bitmap of the same
    // colour table; anything else: the whole image as it is.
    QByteArray ToClipboardData(int x, int y, int width, int height) const;

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBitCount() const;
    int GetStride() const { return m_stride; }
    int PaletteSize() const;
    int64_t PackedSize() const;
    VColorRef PaletteColour(int index) const;
    // Row y counted from the top.
    uint8_t *RowPointer(int y);
    const uint8_t *RowPointer(int y) const;
    uint8_t *Bits();
    uint8_t *Palette();

    // Copies as many entries (blue, green, red, 0) as the table holds.
    void SetPalette(const uint8_t *rgbQuads);
    // From red, green, blue triples; through the gamma table when it is on.
    void SetPaletteRGB(const uint8_t *rgbTriples);
    void SetGamma(float gamma, bool on);
    float Gamma() const { return m_gamma; }
    float PreviousGamma() const { return m_previousGamma; }
    const std::array<uint8_t, 256> &GammaTable() const { return m_gammaTable; }

    void SetPixelRGB(int x, int y, VColorRef colour);
    VColorRef GetPixelRGB(int x, int y) const;
    void SetPixelIndex(int x, int y, uint8_t index);
    void GetPixelIndex(int x, int y, uint8_t *out) const;
    void Fill(VColorRef value);
    void CopyRow(int from, int to);
    void ReplaceIndex(uint8_t oldIndex, uint8_t newIndex);
    int CountUsedIndices() const;
    int MarkUsedIndices(uint8_t *used256) const;

    // The nearest colour-table entry by the weighted distance, remembered
    // per index during one conversion.
    int NearestIndex(uint8_t blue, uint8_t green, uint8_t red);
    static int ColourDistance(int dr, int dg, int db) { return 3 * dr * dr + 4 * dg * dg + 2 * db * db; }
    // Fills this 8-bit bitmap (already created with its colour table) from
    // a 1-, 4-, 8- or 24-bit source.
    bool ConvertTo8Bit(const VDib &source);

    // Scaled and masked copies between 8-bit bitmaps.
    void StretchFrom(int x, int y, int factorX, int factorY, const VDib &source, QRect sourceRect);
    void ScaleRect(QRect destination, const VDib &source, QRect sourceRect);
    void CopyRectFrom(int x, int y, int width, int height, const VDib &source, int sourceX, int sourceY,
                      const uint8_t *mask256 = nullptr);

    // Drawing: the rectangle at (x, y) of w × h from the source point
    // counted from the top; StretchDraw scales the source rectangle.
    void Draw(QPainter &painter, int x, int y, int w, int h, int sourceX, int sourceY) const;
    void StretchDraw(QPainter &painter, const QRect &destination, const QRect &source) const;
    QImage ToImage() const;

    // Writes the file: format 0 BMP, 3 JPEG (24 bits only, quality 75).
    // False with errno when nothing was written (an empty picture, a refused
    // format, a full disk): the old file then stays as it was.
    bool Save(const QString &path, int format) const;
    // Reads a BMP file through the validating parser.
    bool Load(const QString &path);

private:
    bool Allocate(const uint8_t *header40);
    void SetUp();
    void BuildGammaTable();
    void ClearCache() { m_cacheFlags.fill(0); }

    QByteArray m_block;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    bool m_gammaOn = false;
    float m_gamma = 1.0f;
    float m_previousGamma = 1.0f;
    std::array<uint8_t, 256> m_gammaTable{};
    std::array<uint32_t, 256> m_colourCache{};
    std::array<uint8_t, 256> m_cacheFlags{};
};

// The file extension of an image format: ".bmp", ".gif", ".tif", ".jpg",
// empty for any other.
QString ImageFormatExtension(int format);
// Target becomes the 24-bit version of a 1-, 4- or 8-bit source.
bool ExpandTo24Bit(const VDib &source, VDib &target);
