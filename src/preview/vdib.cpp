/*
 * Reads, checks, converts, scales and writes Windows bitmaps held as one packed block: a 40-byte
 * header, the colour table, then the rows from the bottom up, each padded to four bytes. The
 * VPackedDib functions work on blocks from outside, and Check stands before the code that turns
 * such a block into an image or a VDib. VDib keeps its own block with a full colour table, and
 * SetUp derives width, height and stride from its header. Load goes through ReadBmpFile and
 * FromGlobal; Save builds the whole file in memory before writing it. The 8-bit operations expect
 * the target to have been created first, and conversion needs its palette set too.
 */
#include "vdib.h"
#include "vfilewriter.h"

#include "vfilereader.h"

#include <QBuffer>

#include <cerrno>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kInfoHeader = 40;
constexpr int kCoreHeader = 12;
constexpr int kFileHeader = 14;
constexpr uint32_t kBiRgb = 0;

// These helpers read and write little-endian fields on any host, and the pointer need not be
// aligned.
uint16_t Get16(const char *p) { return qFromLittleEndian<uint16_t>(p); }
uint32_t Get32(const char *p) { return qFromLittleEndian<uint32_t>(p); }
int32_t GetS32(const char *p) { return qFromLittleEndian<int32_t>(p); }
void Put16(uint8_t *p, uint16_t v) { qToLittleEndian<uint16_t>(v, p); }
void Put32(uint8_t *p, uint32_t v) { qToLittleEndian<uint32_t>(v, p); }

// A 24-bit pixel carries its own colour and needs no table, so it gives 0, as do bit counts that
// are not supported.
int TableEntriesForBits(int bits)
{
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

} // namespace

namespace VPackedDib {

// Rounds the row up to whole 32-bit words. Ten pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8
// words, so 32 bytes, two of them padding.
int64_t Stride(int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

int HeaderSize(const QByteArray &packed)
{
    return packed.size() >= 4 ? int(Get32(packed.constData())) : 0;
}

// The 12-byte core header has 16-bit sides, so its bit count lies at offset 10 and not at 14. A
// block too short for its header gives 0.
int BitCount(const QByteArray &packed)
{
    const int header = HeaderSize(packed);
    if (header == kCoreHeader && packed.size() >= kCoreHeader)
        return Get16(packed.constData() + 10);
    return packed.size() >= kInfoHeader ? Get16(packed.constData() + 14) : 0;
}

// A count in the header wins over the bit count, also at 24 bits, where such a table still takes
// up room before the rows.
int ColourCount(const QByteArray &packed)
{
    if (HeaderSize(packed) == kInfoHeader && packed.size() >= kInfoHeader) {
        const uint32_t used = Get32(packed.constData() + 32);
        if (used)
            return int(uint16_t(used));
    }
    return TableEntriesForBits(BitCount(packed));
}

// Colours after a core header take three bytes, after the 40-byte header four.
int PaletteByteSize(const QByteArray &packed)
{
    return ColourCount(packed) * (HeaderSize(packed) == kCoreHeader ? 3 : 4);
}

// An 8-bit picture with no count in its header has its rows at 40 + 256 * 4 = 1064; a 24-bit one
// without a table has them at 40.
int BitsOffset(const QByteArray &packed)
{
    return HeaderSize(packed) + PaletteByteSize(packed);
}

int32_t PixelWidth(const QByteArray &packed)
{
    if (HeaderSize(packed) == kCoreHeader)
        return packed.size() >= kCoreHeader ? Get16(packed.constData() + 4) : 0;
    return packed.size() >= kInfoHeader ? GetS32(packed.constData() + 4) : 0;
}

// With the 40-byte header the height is signed, and a negative one means the rows run from the top
// down. The core header's height is unsigned.
int32_t PixelHeight(const QByteArray &packed)
{
    if (HeaderSize(packed) == kCoreHeader)
        return packed.size() >= kCoreHeader ? Get16(packed.constData() + 6) : 0;
    return packed.size() >= kInfoHeader ? GetS32(packed.constData() + 8) : 0;
}

// Accepts uncompressed, bottom-up blocks with a 40-byte header at 1, 4, 8 or 24 bits whose table
// and rows are all present. The first failing test gives the reason; why may be null. Code that
// passes this test relies on it for its later sizes and offsets.
bool Check(const QByteArray &packed, QString *why)
{
    const auto refuse = [why](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    if (packed.size() < kInfoHeader)
        return refuse("shorter than its header");
    const char *p = packed.constData();
    if (Get32(p) != kInfoHeader)
        return refuse("header size is not 40");
    const int64_t width = GetS32(p + 4);
    const int64_t height = GetS32(p + 8);
    const int bits = Get16(p + 14);
    if (Get16(p + 12) != 1)
        return refuse("plane count is not 1");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return refuse("unsupported bit count");
    if (Get32(p + 16) != kBiRgb)
        return refuse("compressed");
    if (width <= 0 || height <= 0)
        return refuse("width or height not positive");
    // The sides are bounded before they are multiplied: two full 32-bit sides at 24 bits would
    // overflow even the 64-bit product below.
    if (width > kMaxSide || height > kMaxSide)
        return refuse("too large");
    // A 4-bit picture may name at most 16 colours, so its table never exceeds what the bits can
    // index. At 24 bits a table of up to 256 colours is let through and counted in the offset of
    // the rows.
    const uint32_t used = Get32(p + 32);
    if (bits == 24 ? used > 256 : used > (1u << bits))
        return refuse("colour table larger than the bit count allows");
    const int64_t rows = Stride(width, bits) * height;
    if (rows > kMaxPixelBytes)
        return refuse("too large");
    // An 8-bit picture of 10 by 2 pixels with a full table needs 1064 + 2 * 12 = 1088 bytes. Bytes
    // beyond that are allowed.
    const int64_t needed = int64_t(BitsOffset(packed)) + rows;
    if (needed > packed.size())
        return refuse("pixel rows missing");
    return true;
}

QVector<QRgb> MakePalette(const QByteArray &packed)
{
    QVector<QRgb> palette;
    const int count = ColourCount(packed);
    const int entry = HeaderSize(packed) == kCoreHeader ? 3 : 4;
    const int start = HeaderSize(packed);
    // A table that runs past the end of the block gives an empty palette instead of a partial one.
    if (count <= 0 || int64_t(start) + int64_t(count) * entry > packed.size())
        return palette;
    palette.reserve(count);
    const auto *table = reinterpret_cast<const uint8_t *>(packed.constData() + start);
    // The table stores blue, green, red, while qRgb takes red first.
    for (int i = 0; i < count; ++i)
        palette.append(qRgb(table[i * entry + 2], table[i * entry + 1], table[i * entry]));
    return palette;
}

// Copies the pixels into an image of its own, so the result does not depend on the block
// afterwards. A refused block or a failed allocation gives a null image.
QImage ToImage(const QByteArray &packed)
{
    if (!Check(packed))
        return {};
    const int width = PixelWidth(packed);
    const int height = PixelHeight(packed);
    const int bits = BitCount(packed);
    const int stride = int(Stride(width, bits));
    const auto *rows = reinterpret_cast<const uint8_t *>(packed.constData() + BitsOffset(packed));
    QImage image;
    // Mono, 8-bit indexed and BGR888 rows have the same pixel layout as the block, so they can be
    // copied whole. QImage has no 4-bit indexed format, so those pixels are widened to one byte.
    switch (bits) {
    case 1: image = QImage(width, height, QImage::Format_Mono); break;
    case 4:
    case 8: image = QImage(width, height, QImage::Format_Indexed8); break;
    default: image = QImage(width, height, QImage::Format_BGR888); break;
    }
    if (image.isNull())
        return {};
    if (bits != 24) {
        QVector<QRgb> palette = MakePalette(packed);
        // Fills a short table up with black: an 8-bit picture naming 16 colours gets 240 more
        // entries, so an index above 15 still finds a colour.
        palette.resize(bits == 1 ? 2 : 256, qRgb(0, 0, 0));
        image.setColorTable(palette);
    }
    for (int y = 0; y < height; ++y) {
        // The block holds the bottom row first, so image row 0 comes from stored row height - 1.
        const uint8_t *source = rows + int64_t(height - 1 - y) * stride;
        uchar *target = image.scanLine(y);
        // The high half of a byte is the left pixel: 0x5A gives index 5 and then 10.
        if (bits == 4) {
            for (int x = 0; x < width; ++x)
                target[x] = (x & 1) ? (source[x / 2] & 0x0F) : (source[x / 2] >> 4);
        } else {
            std::memcpy(target, source, size_t(std::min<int64_t>(stride, image.bytesPerLine())));
        }
    }
    return image;
}

// Strips the 14-byte file header and returns the packed block, or an empty array with the reason
// in why. topDown becomes true only for a negative height, so a caller can tell that refusal from
// the others.
QByteArray ReadBmpBytes(const QByteArray &file, QString *why, bool *topDown)
{
    if (topDown)
        *topDown = false;
    if (file.size() < kFileHeader || file[0] != 'B' || file[1] != 'M') {
        if (why)
            *why = QStringLiteral("no BMP file header");
        return {};
    }
    QByteArray packed = file.mid(kFileHeader);
    // Tested ahead of Check, which would refuse the same file merely for a height that is not
    // positive.
    if (packed.size() >= kInfoHeader && HeaderSize(packed) == kInfoHeader && PixelHeight(packed) < 0) {
        if (topDown)
            *topDown = true;
        if (why)
            *why = QStringLiteral("top-down rows");
        return {};
    }
    if (!Check(packed, why))
        return {};
    // The pixel offset of the file header says where the rows begin; a file
    // with a gap after its colour table is put together again as one block.
    const int64_t offset = Get32(file.constData() + 10);
    const int bitsOffset = BitsOffset(packed);
    // Only an offset beyond the end of the table is followed. A smaller one is ignored, and the
    // rows are taken from directly behind the table.
    if (offset != kFileHeader + bitsOffset && offset >= kFileHeader + bitsOffset) {
        const int64_t rows = Stride(PixelWidth(packed), BitCount(packed)) * PixelHeight(packed);
        // Check only made sure of the rows at their usual place; rows moved further back need
        // their own test against the end of the file.
        if (offset + rows > file.size()) {
            if (why)
                *why = QStringLiteral("pixel rows missing");
            return {};
        }
        QByteArray joined = packed.left(bitsOffset);
        joined.append(file.constData() + offset, qsizetype(rows));
        return joined;
    }
    return packed;
}

QImage ReadBmpImage(const QByteArray &file, QString *why, bool *topDown)
{
    // The common file, whose rows follow its colour table, is read in place.
    if (file.size() > kFileHeader + kInfoHeader && file[0] == 'B' && file[1] == 'M') {
        // The view borrows the file's bytes without copying them. It does not outlive the file
        // here, and ToImage copies the pixels out.
        const QByteArray view = QByteArray::fromRawData(file.constData() + kFileHeader, file.size() - kFileHeader);
        // If one of these tests fails, the general path below starts afresh and gives the final
        // reason.
        if (HeaderSize(view) == kInfoHeader && PixelHeight(view) > 0
            && Get32(file.constData() + 10) == uint32_t(kFileHeader + BitsOffset(view)) && Check(view, why)) {
            if (topDown)
                *topDown = false;
            return ToImage(view);
        }
    }
    return ToImage(ReadBmpBytes(file, why, topDown));
}

QByteArray ReadBmpFile(QIODevice &file, QString *why, bool *topDown)
{
    const qint64 size = file.size();
    // The size is tested before the file is read into memory; the two extra megabytes leave room
    // for what surrounds the pixel rows.
    if (size > kMaxPixelBytes + 2 * 1024 * 1024) {
        if (why)
            *why = QStringLiteral("too large");
        return {};
    }
    return ReadBmpBytes(file.readAll(), why, topDown);
}

// Takes more than Check does: top-down rows, whose height counts by its absolute value, and
// compression kinds 1 and 2, whose pixel size can only come from the header. The block's length is
// tested before the first write, so a refused block leaves the device untouched.
bool WriteBmpFile(const QByteArray &packed, QIODevice &file)
{
    if (packed.size() < kInfoHeader || HeaderSize(packed) != kInfoHeader)
        return false;
    // The header is copied so that the image size can be filled in without changing the caller's
    // block.
    uint8_t header[kInfoHeader];
    std::memcpy(header, packed.constData(), kInfoHeader);
    const uint32_t compression = qFromLittleEndian<uint32_t>(header + 16);
    int64_t pixelBytes = 0;
    if (compression == 1 || compression == 2) {
        pixelBytes = qFromLittleEndian<uint32_t>(header + 20);
    } else {
        pixelBytes = Stride(PixelWidth(packed), BitCount(packed)) * std::abs(int64_t(PixelHeight(packed)));
        Put32(header + 20, uint32_t(pixelBytes));
    }
    const int palette = PaletteByteSize(packed);
    if (int64_t(kInfoHeader) + palette + pixelBytes > packed.size())
        return false;
    uint8_t fileHeader[kFileHeader] = {'B', 'M'};
    Put32(fileHeader + 2, uint32_t(kFileHeader + kInfoHeader + palette + pixelBytes));
    // Where the rows begin in the file: 14 + 40 + 1024 = 1078 for an 8-bit picture with a full
    // table.
    Put32(fileHeader + 10, uint32_t(kFileHeader + kInfoHeader + palette));
    // Stops at the first short write, which can leave a partial file on the device; Save therefore
    // writes into a buffer.
    return file.write(reinterpret_cast<const char *>(fileHeader), kFileHeader) == kFileHeader
        && file.write(reinterpret_cast<const char *>(header), kInfoHeader) == kInfoHeader
        && file.write(packed.constData() + kInfoHeader, palette + pixelBytes) == palette + pixelBytes;
}

} // namespace VPackedDib

VDib::VDib() = default;

// The result of FromGlobal is not reported; a refused block leaves the bitmap empty.
VDib::VDib(const QByteArray &packed)
{
    FromGlobal(packed);
}

VDib::~VDib() = default;

VDib::VDib(const VDib &other)
{
    CopyFrom(other);
}

VDib &VDib::operator=(const VDib &other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void VDib::Free()
{
    m_block.clear();
    m_width = m_height = m_stride = 0;
}

// Must run after each replacement of the block, which has to hold at least a whole header. Row
// addresses are computed from these three values.
void VDib::SetUp()
{
    const char *p = m_block.constData();
    m_width = GetS32(p + 4);
    m_height = GetS32(p + 8);
    m_stride = int32_t(VPackedDib::Stride(m_width, Get16(p + 14)));
}

// Makes a zeroed block with room for the full colour table, whatever count the header names. It
// does not test the bit count, so its callers do that first, and they call Free beforehand because
// a refusal here can leave the old block in place.
bool VDib::Allocate(const uint8_t *header40)
{
    const int64_t width = qFromLittleEndian<int32_t>(header40 + 4);
    const int64_t height = qFromLittleEndian<int32_t>(header40 + 8);
    const int bits = qFromLittleEndian<uint16_t>(header40 + 14);
    if (width <= 0 || height <= 0 || width > VPackedDib::kMaxSide || height > VPackedDib::kMaxSide)
        return false;
    const int64_t rows = VPackedDib::Stride(width, bits) * height;
    if (rows > VPackedDib::kMaxPixelBytes)
        return false;
    const int64_t size = kInfoHeader + 4 * TableEntriesForBits(bits) + rows;
    m_block = QByteArray(qsizetype(size), '\0');
    if (m_block.size() != size) {
        m_block.clear();
        return false;
    }
    std::memcpy(m_block.data(), header40, kInfoHeader);
    SetUp();
    return true;
}

// The old picture is gone even when the new block is refused. The colour table of a 24-bit source
// is dropped, as a 24-bit block here has none.
bool VDib::FromGlobal(const QByteArray &packed)
{
    Free();
    if (!VPackedDib::Check(packed))
        return false;
    if (!Allocate(reinterpret_cast<const uint8_t *>(packed.constData())))
        return false;
    const int table = 4 * PaletteSize();
    // A colour table shorter than the bit count allows (biClrUsed) is
    // copied as far as it goes; the rest stays black.
    const int sourceTable = VPackedDib::PaletteByteSize(packed);
    std::memcpy(m_block.data() + kInfoHeader, packed.constData() + kInfoHeader, size_t(std::min(table, sourceTable)));
    // The rows can start at different offsets: an 8-bit source naming 16 colours has them at 40 +
    // 64 = 104, this block at 1064. The strides agree, since both follow from the same width and
    // bit count.
    std::memcpy(Bits(), packed.constData() + VPackedDib::BitsOffset(packed), size_t(int64_t(m_stride) * m_height));
    // Our block always carries the full table, so the count is not needed.
    Put32(reinterpret_cast<uint8_t *>(m_block.data()) + 32, 0);
    return true;
}

// Gives a picture of zero pixels with a black colour table. The old content is lost even on
// failure; sides that are zero, negative or too large are refused by Allocate.
bool VDib::Create(int width, int height, int bitCount)
{
    Free();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return false;
    uint8_t header[kInfoHeader] = {};
    Put32(header, kInfoHeader);
    Put32(header + 4, uint32_t(width));
    Put32(header + 8, uint32_t(height));
    Put16(header + 12, 1);
    Put16(header + 14, uint16_t(bitCount));
    return Allocate(header);
}

bool VDib::CopyFrom(const VDib &other)
{
    if (this == &other)
        return true;
    Free();
    if (other.IsEmpty())
        return false;
    // QByteArray shares the bytes until one side asks for writable data. A pointer from Bits or
    // Palette taken before a copy must not be written through afterwards, or both bitmaps would
    // change.
    m_block = other.m_block;
    SetUp();
    return true;
}

// An empty bitmap gives 0, and so PaletteSize gives 0 too; the bit count tests in other methods
// turn empty bitmaps away through this.
int VDib::GetBitCount() const
{
    return m_block.isEmpty() ? 0 : Get16(m_block.constData() + 14);
}

int VDib::PaletteSize() const
{
    return TableEntriesForBits(GetBitCount());
}

int64_t VDib::PackedSize() const
{
    return kInfoHeader + 4 * PaletteSize() + int64_t(m_stride) * m_height;
}

VColorRef VDib::PaletteColour(int index) const
{
    if (index < 0 || index >= PaletteSize())
        return 0;
    const auto *q = reinterpret_cast<const uint8_t *>(m_block.constData() + kInfoHeader + 4 * index);
    return VRgb(q[2], q[1], q[0]);
}

uint8_t *VDib::Bits()
{
    return m_block.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(m_block.data()) + kInfoHeader + 4 * PaletteSize();
}

uint8_t *VDib::Palette()
{
    return m_block.isEmpty() ? nullptr : reinterpret_cast<uint8_t *>(m_block.data()) + kInfoHeader;
}

// Here y counts from the top: with three rows, y = 0 is stored last, at 2 * stride. The row is not
// tested, so the caller keeps y within the picture.
uint8_t *VDib::RowPointer(int y)
{
    return Bits() + int64_t(m_height - 1 - y) * m_stride;
}

// Reads through constData, so a block shared with another bitmap stays shared.
const uint8_t *VDib::RowPointer(int y) const
{
    return reinterpret_cast<const uint8_t *>(m_block.constData()) + kInfoHeader + 4 * PaletteSize()
        + int64_t(m_height - 1 - y) * m_stride;
}

// Expects four bytes per entry in stored order (blue, green, red, unused), 1024 bytes for an 8-bit
// picture. At 24 bits nothing is copied.
void VDib::SetPalette(const uint8_t *rgbQuads)
{
    if (uint8_t *table = Palette())
        std::memcpy(table, rgbQuads, size_t(4 * PaletteSize()));
}

// Takes red, green, blue and stores them the other way round. Gamma is worked into the entries
// here, so a later SetGamma does not change a table already set.
void VDib::SetPaletteRGB(const uint8_t *rgbTriples)
{
    uint8_t *table = Palette();
    if (!table)
        return;
    for (int i = 0; i < PaletteSize(); ++i) {
        uint8_t r = rgbTriples[3 * i], g = rgbTriples[3 * i + 1], b = rgbTriples[3 * i + 2];
        if (m_gammaOn) {
            r = m_gammaTable[r];
            g = m_gammaTable[g];
            b = m_gammaTable[b];
        }
        table[4 * i] = b;
        table[4 * i + 1] = g;
        table[4 * i + 2] = r;
        table[4 * i + 3] = 0;
    }
}

void VDib::SetGamma(float gamma, bool on)
{
    m_gammaOn = on;
    m_previousGamma = m_gamma;
    m_gamma = gamma;
    BuildGammaTable();
}

void VDib::BuildGammaTable()
{
    // With gamma 0.5, entry 64 becomes sqrt(64 / 255) * 255 = 127.7, rounded to 128; with gamma 1
    // each value maps to itself. The clamp keeps the result within a byte.
    for (int i = 0; i < 256; ++i)
        m_gammaTable[size_t(i)] = uint8_t(std::clamp(std::pow(i / 255.0, double(m_gamma)) * 255.0 + 0.5, 0.0, 255.0));
}

// Red is the low byte of the colour, but blue comes first in the row. For 24-bit pictures only,
// with x and y inside the picture, as neither is tested.
void VDib::SetPixelRGB(int x, int y, VColorRef colour)
{
    uint8_t *p = RowPointer(y) + 3 * x;
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

VColorRef VDib::GetPixelRGB(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || GetBitCount() != 24)
        return 0;
    const uint8_t *p = RowPointer(y) + 3 * x;
    return VRgb(p[2], p[1], p[0]);
}

void VDib::SetPixelIndex(int x, int y, uint8_t index)
{
    RowPointer(y)[x] = index;
}

void VDib::GetPixelIndex(int x, int y, uint8_t *out) const
{
    // A negative coordinate turns into a large unsigned number and fails the same test. Outside
    // the picture *out is left alone, so the caller sets it beforehand.
    if (unsigned(x) < unsigned(m_width) && unsigned(y) < unsigned(m_height))
        *out = RowPointer(y)[x];
}

void VDib::Fill(VColorRef value)
{
    if (IsEmpty())
        return;
    if (GetBitCount() == 24) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                SetPixelRGB(x, y, value);
        return;
    }
    // Below 24 bits the low byte is written as it is, padding included. At 8 bits it is the index;
    // at 4 bits it covers two pixels, so index 1 needs 0x11.
    std::memset(Bits(), int(value & 0xFF), size_t(int64_t(m_stride) * m_height));
}

void VDib::CopyRow(int from, int to)
{
    if (from != to)
        std::memmove(RowPointer(to), RowPointer(from), size_t(m_stride));
}

// Reads one byte per pixel and so suits 8-bit pictures only; the padding behind each row is left
// alone.
void VDib::ReplaceIndex(uint8_t oldIndex, uint8_t newIndex)
{
    for (int y = 0; y < m_height; ++y) {
        uint8_t *row = RowPointer(y);
        std::replace(row, row + m_width, oldIndex, newIndex);
    }
}

// Clears the caller's 256 flags, sets one for each index found and returns how many differ: pixels
// 3, 3, 7 give 2. Expects an 8-bit picture.
int VDib::MarkUsedIndices(uint8_t *used256) const
{
    std::memset(used256, 0, 256);
    int count = 0;
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *row = RowPointer(y);
        for (int x = 0; x < m_width; ++x) {
            if (!used256[row[x]]) {
                used256[row[x]] = 1;
                ++count;
            }
        }
    }
    return count;
}

int VDib::CountUsedIndices() const
{
    uint8_t used[256];
    return MarkUsedIndices(used);
}

// Each palette entry remembers the last colour that was resolved to it, so a repeated colour skips
// the distance search. The answers hold only for the palette they were found with, so the cache
// must be cleared when that changes. On equal distances the lowest index wins.
int VDib::NearestIndex(uint8_t blue, uint8_t green, uint8_t red)
{
    const uint32_t key = uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16;
    const int entries = PaletteSize();
    for (int i = 0; i < entries; ++i)
        if (m_cacheFlags[size_t(i)] && (m_colourCache[size_t(i)] & 0xFFFFFF) == key)
            return i;
    const uint8_t *table = Palette();
    int best = 0;
    int bestDistance = 10000000;
    for (int i = 0; i < entries; ++i) {
        const int distance = ColourDistance(int(table[4 * i + 2]) - red, int(table[4 * i + 1]) - green,
                                            int(table[4 * i]) - blue);
        if (distance == 0) {
            best = i;
            break;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    m_colourCache[size_t(best)] = key;
    m_cacheFlags[size_t(best)] = 1;
    return best;
}

// Keeps this bitmap's size and palette and maps the source's colours to the nearest entries, so an
// 8-bit target with its palette set must exist beforehand. Only the area common to both pictures,
// from the top left, is written.
bool VDib::ConvertTo8Bit(const VDib &source)
{
    if (GetBitCount() != 8 || source.IsEmpty())
        return false;
    const int bits = source.GetBitCount();
    const int width = std::min(m_width, source.m_width);
    const int height = std::min(m_height, source.m_height);
    // Setting the palette does not clear the cache, so answers from an earlier palette could
    // otherwise be used again.
    ClearCache();
    if (bits == 1 || bits == 4 || bits == 8) {
        const int entries = source.PaletteSize();
        // The search runs once per source colour, at most 256 times, and each pixel then needs
        // only a lookup.
        uint8_t map[256] = {};
        for (int i = 0; i < entries; ++i) {
            const VColorRef c = source.PaletteColour(i);
            map[i] = uint8_t(NearestIndex(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)));
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t *from = source.RowPointer(y);
            uint8_t *to = RowPointer(y);
            for (int x = 0; x < width; ++x) {
                int index = 0;
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1, at bit 7 - 2 = 5.
                if (bits == 1)
                    index = (from[x / 8] >> (7 - x % 8)) & 1;
                else if (bits == 4)
                    index = (x & 1) ? (from[x / 2] & 0x0F) : (from[x / 2] >> 4);
                else
                    index = from[x];
                to[x] = map[index];
            }
        }
        return true;
    }
    if (bits != 24)
        return false;
    std::vector<uint8_t> table;
    try {
        // One entry for each colour cut to five bits a channel, 32 * 32 * 32, which bounds the
        // palette searches however large the picture is.
        table.resize(32768);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int v = 0; v < 32768; ++v) {
        // Each step of eight values is represented by its highest: 0 stands for 7 and 31 for 255.
        const int red = ((v >> 10) & 31) * 8 + 7;
        const int green = ((v >> 5) & 31) * 8 + 7;
        const int blue = (v & 31) * 8 + 7;
        table[size_t(v)] = uint8_t(NearestIndex(uint8_t(blue), uint8_t(green), uint8_t(red)));
    }
    for (int y = 0; y < height; ++y) {
        const uint8_t *from = source.RowPointer(y);
        uint8_t *to = RowPointer(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = from + 3 * x;
            // Blue is stored first and takes the lowest bits. Blue 200, green 100, red 50 become
            // 25, 12 and 6, entry 25 + 12 * 32 + 6 * 1024 = 6553, which was searched as blue 207,
            // green 103, red 55.
            to[x] = table[size_t((p[0] >> 3) | (p[1] >> 3) << 5 | (p[2] >> 3) << 10)];
        }
    }
    return true;
}

namespace {

// Clips a rectangle to a bitmap of width × height.
QRect ClipTo(QRect r, int width, int height)
{
    return r.intersected(QRect(0, 0, width, height));
}

} // namespace

void VDib::StretchFrom(int x, int y, int factorX, int factorY, const VDib &source, QRect sourceRect)
{
    if (GetBitCount() != 8 || source.GetBitCount() != 8 || factorX < 1 || factorY < 1)
        return;
    // The source's 256 colours are taken over before the clipping, so the palette changes even
    // when no pixel is drawn.
    std::memcpy(Palette(), source.m_block.constData() + kInfoHeader, 1024);
    sourceRect = ClipTo(sourceRect, source.m_width, source.m_height);
    if (sourceRect.isEmpty() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    // Multiplied in 64 bits because a large factor could overflow an int, then cut at the target's
    // right edge.
    const int width = std::min<int64_t>(int64_t(sourceRect.width()) * factorX, m_width - x);
    const int height = std::min<int64_t>(int64_t(sourceRect.height()) * factorY, m_height - y);
    std::vector<uint8_t> buffer(static_cast<size_t>(width));
    int row = 0;
    for (int sy = sourceRect.top(); sy <= sourceRect.bottom() && row < height; ++sy) {
        const uint8_t *from = source.RowPointer(sy) + sourceRect.left();
        int filled = 0;
        for (int sx = 0; sx < sourceRect.width() && filled < width; ++sx)
            for (int k = 0; k < factorX && filled < width; ++k)
                buffer[size_t(filled++)] = from[sx];
        // Each source row is widened once and then copied factorY times; with factorX 2 the pixels
        // a b c become a a b b c c.
        for (int k = 0; k < factorY && row < height; ++k)
            std::memcpy(RowPointer(y + row++) + x, buffer.data(), size_t(width));
    }
    while (row < height)
        std::memcpy(RowPointer(y + row++) + x, buffer.data(), size_t(width));
}

void VDib::ScaleRect(QRect destination, const VDib &source, QRect sourceRect)
{
    if (GetBitCount() != 8 || source.GetBitCount() != 8)
        return;
    std::memcpy(Palette(), source.m_block.constData() + kInfoHeader, 1024);
    // Both rectangles are clipped first, and the scale follows from what is left of them.
    destination = ClipTo(destination, m_width, m_height);
    sourceRect = ClipTo(sourceRect, source.m_width, source.m_height);
    if (destination.isEmpty() || sourceRect.isEmpty())
        return;
    const int sw = sourceRect.width(), sh = sourceRect.height();
    const int dw = destination.width(), dh = destination.height();
    // Whole multiples, equal sizes included, need no error term and go to StretchFrom.
    if (dw % sw == 0 && dh % sh == 0) {
        StretchFrom(destination.left(), destination.top(), dw / sw, dh / sh, source, sourceRect);
        return;
    }
    // Each source pixel repeated dw / sw times, once more whenever the error
    // term reaches the source width; rows alike.
    std::vector<uint8_t> buffer(static_cast<size_t>(dw));
    // From 3 pixels to 5, each is repeated once with a remainder of 2; the error runs 2, 4, 3
    // against 3, which gives a b b c c. Shrinking 4 to 2 has a base count of 0 and keeps b and d.
    const auto scaleRow = [&](const uint8_t *from) {
        int filled = 0, error = 0;
        for (int sx = 0; sx < sw && filled < dw; ++sx) {
            int times = dw / sw;
            error += dw % sw;
            if (error >= sw) {
                error -= sw;
                ++times;
            }
            for (int k = 0; k < times && filled < dw; ++k)
                buffer[size_t(filled++)] = from[sx];
        }
        const uint8_t last = filled ? buffer[size_t(filled - 1)] : from[sw - 1];
        while (filled < dw)
            buffer[size_t(filled++)] = last;
    };
    // The rows use the same error term, so when shrinking, a source row can be repeated zero times
    // and leaves no trace.
    int row = 0, error = 0;
    for (int sy = 0; sy < sh && row < dh; ++sy) {
        scaleRow(source.RowPointer(sourceRect.top() + sy) + sourceRect.left());
        int times = dh / sh;
        error += dh % sh;
        if (error >= sh) {
            error -= sh;
            ++times;
        }
        for (int k = 0; k < times && row < dh; ++k)
            std::memcpy(RowPointer(destination.top() + row++) + destination.left(), buffer.data(), size_t(dw));
    }
    while (row < dh)
        std::memcpy(RowPointer(destination.top() + row++) + destination.left(), buffer.data(), size_t(dw));
}

// Copies indices as they are, without the palette. With a mask, a source index whose entry is 0
// leaves the target pixel alone, which makes those colours transparent; without one, whole rows
// are copied.
void VDib::CopyRectFrom(int x, int y, int width, int height, const VDib &source, int sourceX, int sourceY,
                        const uint8_t *mask256)
{
    if (GetBitCount() != 8 || source.GetBitCount() != 8)
        return;
    // Cuts off the part before a zero edge and moves the other side along: x = -3, sourceX = 0,
    // width 10 become 0, 3 and 7. Each axis runs twice, once for a negative target and once for a
    // negative source.
    const auto shift = [&](int &a, int &b, int &size) {
        if (a < 0) {
            size += a;
            b -= a;
            a = 0;
        }
    };
    shift(x, sourceX, width);
    shift(sourceX, x, width);
    shift(y, sourceY, height);
    shift(sourceY, y, height);
    // Comes after the shifts, because the room left on the right and at the bottom depends on the
    // final positions. What ends up zero or negative lies wholly outside.
    width = std::min({width, m_width - x, source.m_width - sourceX});
    height = std::min({height, m_height - y, source.m_height - sourceY});
    if (width <= 0 || height <= 0)
        return;
    for (int j = 0; j < height; ++j) {
        const uint8_t *from = source.RowPointer(sourceY + j) + sourceX;
        uint8_t *to = RowPointer(y + j) + x;
        if (!mask256) {
            std::memcpy(to, from, size_t(width));
            continue;
        }
        for (int i = 0; i < width; ++i)
            if (mask256[from[i]])
                to[i] = from[i];
    }
}

QByteArray VDib::ToClipboardData(int x, int, int, int) const
{
    if (x != -1 || IsEmpty())
        return ToGlobal();
    VDib copy;
    if (!copy.Create(m_width, m_height, 8))
        return {};
    if (GetBitCount() == 8) {
        std::memcpy(copy.Palette(), m_block.constData() + kInfoHeader, 1024);
        copy.CopyRectFrom(0, 0, m_width, m_height, *this, 0, 0);
    }
    return copy.ToGlobal();
}

QImage VDib::ToImage() const
{
    return VPackedDib::ToImage(m_block);
}

// Draws without scaling. The image is built anew from the block at each call, here and in
// StretchDraw, so the cost grows with the whole picture and not with the part drawn.
void VDib::Draw(QPainter &painter, int x, int y, int w, int h, int sourceX, int sourceY) const
{
    painter.drawImage(QPoint(x, y), ToImage(), QRect(sourceX, sourceY, w, h));
}

void VDib::StretchDraw(QPainter &painter, const QRect &destination, const QRect &source) const
{
    painter.drawImage(destination, ToImage(), source);
}

// Only BMP, and JPEG from a 24-bit picture, can be written. On false errno holds the reason:
// EINVAL for a refused format or failed encoding, otherwise the error of the file writer.
bool VDib::Save(const QString &path, int format) const
{
    // The picture is made in memory and the file replaced only once it is
    // whole: a file that held a picture before is never left empty or cut.
    if (IsEmpty() || (format != kBmp && (format != kJpeg || GetBitCount() != 24))) {
        errno = EINVAL;
        return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == kBmp) {
        if (!VPackedDib::WriteBmpFile(m_block, buffer)) {
            errno = EINVAL;
            return false;
        }
    } else {
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(75);
        if (!writer.write(ToImage().convertToFormat(QImage::Format_RGB888))) {
            errno = EINVAL;
            return false;
        }
    }
    buffer.close();
    const VWriteResult written = VFileWriter::WriteFile(path, bytes);
    if (!written)
        errno = written.error;
    return written.Ok();
}

// The old picture is dropped first, so a failed load leaves the bitmap empty. A file that cannot
// be read as BMP arrives as an empty array, which FromGlobal refuses.
bool VDib::Load(const QString &path)
{
    Free();
    const std::unique_ptr<QFile> file = VFileReader::OpenRegularFile(path);
    if (!file)
        return false;
    return FromGlobal(VPackedDib::ReadBmpFile(*file));
}

// Knows more formats than Save can write; an unknown one gives an empty string.
QString ImageFormatExtension(int format)
{
    switch (format) {
    case VDib::kBmp: return QStringLiteral(".bmp");
    case VDib::kGif: return QStringLiteral(".gif");
    case VDib::kTif: return QStringLiteral(".tif");
    case VDib::kJpeg: return QStringLiteral(".jpg");
    default: return {};
    }
}

// The target is created anew in the source's size and must be a different object, since Create
// would wipe the source. A 24-bit or empty source is refused before the target is touched.
bool ExpandTo24Bit(const VDib &source, VDib &target)
{
    const int bits = source.GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8)
        return false;
    if (!target.Create(source.GetWidth(), source.GetHeight(), 24))
        return false;
    // Holds each colour as blue, green, red, the order of a 24-bit row, so a pixel is a plain copy
    // of three bytes.
    uint8_t table[256][3] = {};
    for (int i = 0; i < source.PaletteSize(); ++i) {
        const VColorRef c = source.PaletteColour(i);
        table[i][0] = uint8_t(c >> 16);
        table[i][1] = uint8_t(c >> 8);
        table[i][2] = uint8_t(c);
    }
    const int width = source.GetWidth();
    for (int y = 0; y < source.GetHeight(); ++y) {
        const uint8_t *from = source.RowPointer(y);
        uint8_t *to = target.RowPointer(y);
        for (int x = 0; x < width; ++x) {
            int index = 0;
            if (bits == 1)
                index = (from[x / 8] >> (7 - x % 8)) & 1;
            else if (bits == 4)
                index = (x & 1) ? (from[x / 2] & 0x0F) : (from[x / 2] >> 4);
            else
                index = from[x];
            std::memcpy(to + 3 * x, table[index], 3);
        }
    }
    return true;
}
