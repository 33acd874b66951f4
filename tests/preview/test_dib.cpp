/*
 * Tests the bitmap code in two forms: VDib, the bitmap object, and VPackedDib, which works on the
 * packed bytes of a 40-byte header, a colour table of 4-byte entries and rows stored bottom-up.
 * The helpers build such bytes by hand, so that headers can also be made wrong on purpose. Files
 * are written to a temporary directory and read back both by VDib and by Qt's own readers, which
 * serve as an independent check. The offset 40 + 1024 that recurs is the start of the rows behind
 * a full table of 256 entries.
 */
#include "vdib.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Lays out the header fields little-endian at their fixed offsets; those not written stay 0. The
// array is 40 bytes long whatever size says, so a test can claim another header size, such as 12,
// without changing the layout.
QByteArray Header(int32_t width, int32_t height, int bits, uint32_t compression = 0, uint32_t used = 0,
                  uint32_t size = 40)
{
    QByteArray h(40, '\0');
    auto *p = reinterpret_cast<uint8_t *>(h.data());
    qToLittleEndian<uint32_t>(size, p);
    qToLittleEndian<int32_t>(width, p + 4);
    qToLittleEndian<int32_t>(height, p + 8);
    qToLittleEndian<uint16_t>(1, p + 12);
    qToLittleEndian<uint16_t>(uint16_t(bits), p + 14);
    qToLittleEndian<uint32_t>(compression, p + 16);
    qToLittleEndian<uint32_t>(used, p + 32);
    return h;
}

// A packed bitmap with its full colour table and zero rows.
QByteArray Packed(int32_t width, int32_t height, int bits)
{
    // 24-bit bitmaps carry no table; the others get 2^bits entries of 4 bytes. Packed(2, 1, 8) is
    // therefore 40 + 1024 + 4 = 1068 bytes.
    const int entries = bits == 24 ? 0 : (1 << bits);
    return Header(width, height, bits)
        + QByteArray(4 * entries + VPackedDib::Stride(width, bits) * std::abs(height), '\0');
}

// A file that cannot be opened gives an empty array, which the callers' checks on the content then
// catch.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// There is no range check: the caller must see to it that four bytes exist from at onwards.
uint32_t Le32(const QByteArray &b, int at) { return qFromLittleEndian<uint32_t>(b.constData() + at); }

TEST(DibTest, StridesFollowWidthAndDepth)
{
    struct Case
    {
        int width, bits, stride;
    } cases[] = {{33, 1, 8}, {9, 4, 8}, {1, 24, 4}, {32, 1, 4}, {10, 8, 12}, {10, 24, 32}, {3, 24, 12}};
    // Rows are padded to a multiple of 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8, 10
    // pixels of 24 bits need 30 and take 32.
    for (const Case &c : cases) {
        VDib dib;
        ASSERT_TRUE(dib.Create(c.width, 2, c.bits));
        EXPECT_EQ(dib.GetStride(), c.stride) << c.width << "x" << c.bits;
        EXPECT_EQ(VPackedDib::Stride(c.width, c.bits), c.stride);
        EXPECT_EQ(dib.PackedSize(), 40 + 4 * dib.PaletteSize() + c.stride * 2);
    }
}

TEST(DibTest, BmpFilesHaveTheirByteFiguresAndReadBackInQt)
{
    QTemporaryDir dir;
    struct Case
    {
        int bits;
        qint64 size;
        uint32_t offset;
    } cases[] = {{24, 374, 54}, {8, 1198, 1078}};
    // The figures add up from the parts: 14 + 40 = 54 bytes of headers, then ten rows of 32 bytes
    // make 374. With 8 bits the table moves the rows to 54 + 1024 = 1078, and ten rows of 12 bytes
    // make 1198.
    for (const Case &c : cases) {
        VDib dib;
        ASSERT_TRUE(dib.Create(10, 10, c.bits));
        if (c.bits == 24) {
            dib.Fill(VRgb(255, 0, 0));
            // One blue corner in a red picture shows up both swapped channels and rows in the
            // wrong order.
            dib.SetPixelRGB(0, 0, VRgb(0, 0, 255));
        } else {
            uint8_t palette[1024] = {};
            // Table entries are stored blue, green, red, unused, so offset 1 within entry 7 is its
            // green.
            palette[4 * 7 + 1] = 200; // entry 7 green
            dib.SetPalette(palette);
            dib.Fill(0);
            dib.SetPixelIndex(9, 9, 7);
        }
        const QString path = dir.filePath(QStringLiteral("p%1.bmp").arg(c.bits));
        ASSERT_TRUE(dib.Save(path, VDib::kBmp));
        const QByteArray bytes = ReadAll(path);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes.left(2), QByteArray("BM"));
        // The file header holds the total size at offset 2 and the offset of the pixel rows at 10.
        EXPECT_EQ(Le32(bytes, 2), uint32_t(c.size));
        EXPECT_EQ(Le32(bytes, 10), c.offset);
        QImage image(path, "BMP");
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(10, 10));
        if (c.bits == 24) {
            EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
            EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
        } else {
            EXPECT_EQ(image.pixel(9, 9), qRgb(0, 200, 0));
            EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
        }
        VDib back;
        ASSERT_TRUE(back.Load(path));
        // Skips the 40 header bytes: the colour table and the rows must survive the round trip
        // unchanged.
        EXPECT_EQ(back.ToGlobal().mid(40), dib.ToGlobal().mid(40));
    }
}

TEST(DibTest, FormatsOtherThanBmpAndJpegWriteNothingAndKeepAnOldFile)
{
    QTemporaryDir dir;
    VDib rgb, indexed;
    ASSERT_TRUE(rgb.Create(4, 4, 24));
    ASSERT_TRUE(indexed.Create(4, 4, 8));
    struct Case
    {
        const VDib *dib;
        int format;
    } cases[] = {{&rgb, VDib::kGif}, {&rgb, VDib::kTif}, {&indexed, VDib::kJpeg}, {&rgb, 7}};
    // GIF, TIFF, the unknown format 7 and JPEG from an 8-bit bitmap are all refused. A refusal
    // must neither create a file nor touch one that is already there, so both situations are
    // tried.
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1.x").arg(c.format));
        EXPECT_FALSE(c.dib->Save(path, c.format));
        EXPECT_FALSE(QFile::exists(path));
        const QString kept = dir.filePath(QStringLiteral("kept%1.x").arg(c.format));
        {
            // The inner scope closes the file, so its content is on disk before Save() is tried on
            // the same path.
            QFile old(kept);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("a picture before");
        }
        EXPECT_FALSE(c.dib->Save(kept, c.format));
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("a picture before"));
    }
    EXPECT_EQ(ImageFormatExtension(0), ".bmp");
    EXPECT_EQ(ImageFormatExtension(1), ".gif");
    EXPECT_EQ(ImageFormatExtension(2), ".tif");
    EXPECT_EQ(ImageFormatExtension(3), ".jpg");
    // A number outside the four known formats has no extension.
    EXPECT_EQ(ImageFormatExtension(4), "");
}

// The components and the luma sampling factors of the first frame header.
void JpegFrame(const QByteArray &jpeg, int *components, int *lumaSampling)
{
    *components = 0;
    // Starts behind the two-byte start marker and hops from segment to segment. The big-endian
    // length counts its own two bytes but not the marker, so a length of 16 moves i on by 18.
    for (int i = 2; i + 9 < jpeg.size();) {
        if (uint8_t(jpeg[i]) != 0xFF)
            return;
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        const int length = qFromBigEndian<uint16_t>(jpeg.constData() + i + 2);
        // Only baseline and extended sequential frames are recognised. If neither is met,
        // components stays 0 and lumaSampling is not written, so callers should initialise it.
        if (marker == 0xC0 || marker == 0xC1) {
            *components = uint8_t(jpeg[i + 9]);
            *lumaSampling = uint8_t(jpeg[i + 11]);
            return;
        }
        i += 2 + length;
    }
}

TEST(DibTest, JpegIsWrittenFromTwentyFourBitsWithThreeComponents)
{
    QTemporaryDir dir;
    VDib dib;
    ASSERT_TRUE(dib.Create(64, 48, 24));
    dib.Fill(VRgb(250, 10, 10));
    const QString path = dir.filePath(QStringLiteral("page.jpg"));
    ASSERT_TRUE(dib.Save(path, VDib::kJpeg));
    const QByteArray bytes = ReadAll(path);
    int components = 0, sampling = 0;
    JpegFrame(bytes, &components, &sampling);
    EXPECT_EQ(components, 3);
    // The library's default: luma sampled 2 × 2 against the chroma.
    EXPECT_EQ(sampling, 0x22);
    QImage image(path);
    ASSERT_EQ(image.size(), QSize(64, 48));
    const QColor centre = image.pixelColor(32, 24);
    // JPEG is lossy, so the colour is checked within bounds and not for equality.
    EXPECT_GT(centre.red(), 230);
    EXPECT_LT(centre.green(), 30);
    EXPECT_LT(centre.blue(), 30);
}

TEST(DibTest, OneBitExpandsToTwentyFourBitsHighBitFirst)
{
    // Nine pixels make the last one spill into a second byte. The layout is 40 header bytes, two
    // table entries at 40 and 44, and one 4-byte row at 48.
    QByteArray packed = Packed(9, 1, 1);
    auto *p = reinterpret_cast<uint8_t *>(packed.data());
    // Palette black, white; first byte 0x80, second 0x80 (pixel 8 white).
    std::memset(p + 44, 255, 3);
    p[48] = 0x80;
    p[49] = 0x80;
    VDib source(packed);
    ASSERT_FALSE(source.IsEmpty());
    VDib target;
    ASSERT_TRUE(ExpandTo24Bit(source, target));
    EXPECT_EQ(target.GetBitCount(), 24);
    EXPECT_EQ(target.GetPixelRGB(0, 0), VRgb(255, 255, 255));
    for (int x = 1; x < 8; ++x)
        EXPECT_EQ(target.GetPixelRGB(x, 0), 0u) << x;
    EXPECT_EQ(target.GetPixelRGB(8, 0), VRgb(255, 255, 255));

    // Four bits: high nibble for even x, low for odd.
    VDib four;
    ASSERT_TRUE(four.Create(3, 1, 4));
    uint8_t palette[64] = {};
    palette[4 * 2 + 2] = 100; // entry 2 red 100
    palette[4 * 5] = 50;      // entry 5 blue 50
    four.SetPalette(palette);
    // 0x25 holds indices 2 and 5 for x 0 and 1; the high nibble of 0x50 gives index 5 for x 2, and
    // its low nibble lies beyond the width.
    four.RowPointer(0)[0] = 0x25;
    four.RowPointer(0)[1] = 0x50;
    ASSERT_TRUE(ExpandTo24Bit(four, target));
    EXPECT_EQ(target.GetPixelRGB(0, 0), VRgb(100, 0, 0));
    EXPECT_EQ(target.GetPixelRGB(1, 0), VRgb(0, 0, 50));
    EXPECT_EQ(target.GetPixelRGB(2, 0), VRgb(0, 0, 50));

    VDib rgb;
    ASSERT_TRUE(rgb.Create(2, 2, 24));
    // A source that already has 24 bits is refused, not copied.
    EXPECT_FALSE(ExpandTo24Bit(rgb, target));
}

TEST(DibTest, RowsAreCountedFromTheTopOverBottomUpStorage)
{
    VDib dib;
    ASSERT_TRUE(dib.Create(2, 3, 8));
    dib.SetPixelIndex(1, 0, 9);
    const QByteArray packed = dib.ToGlobal();
    // Row 0 from the top is the last stored row.
    EXPECT_EQ(uint8_t(packed[40 + 1024 + 2 * 4 + 1]), 9);
    uint8_t out = 0;
    dib.GetPixelIndex(1, 0, &out);
    EXPECT_EQ(out, 9);
    // 77 is a marker value: reading outside the bitmap, on either side, must leave the output as
    // it was.
    out = 77;
    dib.GetPixelIndex(2, 0, &out);
    dib.GetPixelIndex(-1, 0, &out);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(dib.GetPixelRGB(0, 0), 0u);
}

TEST(DibTest, NearestIndexTakesTheFirstOfEqualColoursAndConversionUsesCellTops)
{
    VDib target;
    ASSERT_TRUE(target.Create(1, 1, 8));
    uint8_t palette[1024] = {};
    for (int i = 0; i < 256; ++i)
        palette[4 * i] = uint8_t(i); // distinct blues
    // Entries 5 and 9 become the same red among the blues. The search has to return the lower
    // index, with and without the cache.
    palette[4 * 5] = 0, palette[4 * 5 + 1] = 0, palette[4 * 5 + 2] = 200;
    palette[4 * 9] = 0, palette[4 * 9 + 1] = 0, palette[4 * 9 + 2] = 200;
    target.SetPalette(palette);
    EXPECT_EQ(target.NearestIndex(0, 0, 200), 5);
    EXPECT_EQ(target.NearestIndex(0, 0, 200), 5); // from the cache

    // A pure red pixel lands in the cell whose top is (b 7, g 7, r 255):
    // with entries at blue 7 / red 255 and at blue 0 / red 255 the cell's
    // representative picks the first.
    uint8_t cells[1024] = {};
    cells[4 * 3] = 7, cells[4 * 3 + 1] = 7, cells[4 * 3 + 2] = 255; // the cell top
    cells[4 * 4] = 0, cells[4 * 4 + 1] = 0, cells[4 * 4 + 2] = 255; // the pixel's own colour
    // The remaining entries are kept far from red, so that only 3 and 4 compete. Entry 3 equals
    // the cell top exactly, while entry 4 is 7 off in blue and in green. Getting 3 proves that the
    // cell top is looked up and not the pixel's own colour, which would give 4.
    for (int i = 10; i < 256; ++i)
        cells[4 * i + 1] = 128;
    target.SetPalette(cells);
    VDib source;
    ASSERT_TRUE(source.Create(1, 1, 24));
    source.SetPixelRGB(0, 0, VRgb(255, 0, 0));
    ASSERT_TRUE(target.ConvertTo8Bit(source));
    uint8_t index = 0;
    target.GetPixelIndex(0, 0, &index);
    EXPECT_EQ(index, 3);
}

TEST(DibTest, GammaTableFollowsTheExponent)
{
    VDib dib;
    dib.SetGamma(1.0f, true);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(dib.GammaTable()[size_t(i)], i);
    dib.SetGamma(2.0f, true);
    // 255 * (128 / 255)^2 is about 64.25, which gives 64.
    EXPECT_EQ(dib.GammaTable()[128], 64);
    EXPECT_FLOAT_EQ(dib.PreviousGamma(), 1.0f);
    ASSERT_TRUE(dib.Create(1, 1, 1));
    // The triples are in red, green, blue order, unlike the table entries, and pass through the
    // gamma table: 128 becomes 64, while 0 and 255 stay. Two triples fill the table of a 1-bit
    // bitmap.
    const uint8_t triples[6] = {128, 0, 255, 0, 0, 0};
    dib.SetPaletteRGB(triples);
    EXPECT_EQ(dib.PaletteColour(0), VRgb(64, 0, 255));
}

TEST(DibTest, ScaledAndMaskedCopiesBetweenEightBitBitmaps)
{
    VDib source, target;
    ASSERT_TRUE(source.Create(2, 1, 8));
    source.SetPixelIndex(0, 0, 1);
    source.SetPixelIndex(1, 0, 2);
    ASSERT_TRUE(target.Create(5, 2, 8));
    target.ScaleRect(QRect(0, 0, 5, 2), source, QRect(0, 0, 2, 1));
    // This matches picking the source pixel under each target pixel's centre: x 1 gives 1.5 * 2 /
    // 5 = 0.6 and source pixel 0, x 2 gives 2.5 * 2 / 5 = 1.0 and source pixel 1. The middle
    // column therefore takes index 2.
    const uint8_t expected[5] = {1, 1, 2, 2, 2};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t v = 0;
            target.GetPixelIndex(x, y, &v);
            EXPECT_EQ(v, expected[x]) << x << "," << y;
        }
    target.Fill(0);
    // One byte for each palette index; only index 2 is set here.
    uint8_t mask[256] = {};
    mask[2] = 1;
    // The rectangle overhangs on both sides: its first column lies left of the target, and its
    // third has no source pixel behind it.
    target.CopyRectFrom(-1, 0, 3, 1, source, 0, 0, mask);
    uint8_t v = 9;
    target.GetPixelIndex(0, 0, &v);
    EXPECT_EQ(v, 2); // source x 1 lands at 0; source x 0 fell off the left
    EXPECT_EQ(source.CountUsedIndices(), 2);
}

struct Malformed
{
    const char *name;
    QByteArray packed;
};

TEST(DibTest, TheValidatingParserRefusesWhatCannotBeBacked)
{
    // A single byte missing from the last row must be enough for a refusal.
    QByteArray shortRows = Packed(10, 10, 24);
    shortRows.chop(1);
    // Where the size itself is not the fault, enough bytes follow the header for the refusal to
    // come from the named field. For 70000 pixels of 1 bit, the table and row need 8 + 8752 bytes
    // and 9000 are there. In the last case the rows would take 196608 * 65535 bytes, which does
    // not fit in 32 bits.
    const Malformed cases[] = {
        {"empty", QByteArray()},
        {"header only half", Header(1, 1, 24).left(20)},
        {"core header", Header(1, 1, 24, 0, 0, 12) + QByteArray(64, '\0')},
        {"sixteen bits", Header(1, 1, 16) + QByteArray(4, '\0')},
        {"thirty-two bits", Header(1, 1, 32) + QByteArray(4, '\0')},
        {"rle8", Header(1, 1, 8, 1) + QByteArray(1028, '\0')},
        {"zero width", Header(0, 1, 24) + QByteArray(4, '\0')},
        {"negative height", Header(1, -1, 24) + QByteArray(4, '\0')},
        {"too wide", Header(70000, 1, 1) + QByteArray(9000, '\0')},
        {"palette larger than bits", Header(1, 1, 1, 0, 3) + QByteArray(16, '\0')},
        {"rows missing", shortRows},
        {"stride overflow", Header(65535, 65535, 24) + QByteArray(100, '\0')},
    };
    // The three ways in must agree: Check() gives a reason, FromGlobal() leaves the bitmap empty
    // and ToImage() returns a null image.
    for (const Malformed &c : cases) {
        QString why;
        EXPECT_FALSE(VPackedDib::Check(c.packed, &why)) << c.name;
        EXPECT_FALSE(why.isEmpty()) << c.name;
        VDib dib;
        EXPECT_FALSE(dib.FromGlobal(c.packed)) << c.name;
        EXPECT_TRUE(dib.IsEmpty()) << c.name;
        EXPECT_TRUE(VPackedDib::ToImage(c.packed).isNull()) << c.name;
    }
    EXPECT_TRUE(VPackedDib::Check(Packed(10, 10, 24)));
    // A shorter table named by biClrUsed is fine and read as such.
    EXPECT_TRUE(VPackedDib::Check(Header(1, 1, 8, 0, 2) + QByteArray(8 + 4, '\0')));
}

TEST(DibTest, BmpFilesAreReadThroughTheirPixelOffset)
{
    // A file with a gap between the colour table and the rows.
    QByteArray packed = Packed(2, 1, 8);
    packed[40 + 1024] = 7;
    QByteArray file("BM", 2);
    file += QByteArray(12, '\0');
    // The offset counts from the start of the file, so it covers the 14-byte file header, the
    // bitmap header, the table and the 16 filler bytes.
    qToLittleEndian<uint32_t>(14 + 40 + 1024 + 16, file.data() + 10);
    file += packed.left(40 + 1024) + QByteArray(16, 'x') + packed.mid(40 + 1024);
    QString why;
    const QByteArray read = VPackedDib::ReadBmpBytes(file, &why);
    ASSERT_FALSE(read.isEmpty()) << why.toStdString();
    // The result is in packed form with the gap removed, so the row follows the table directly
    // again.
    EXPECT_EQ(uint8_t(read[40 + 1024]), 7);

    bool topDown = false;
    // A negative height means rows stored from the top down. Such a file is refused, but the flag
    // tells the caller that this was the reason.
    QByteArray reversed = QByteArray("BM") + QByteArray(12, '\0') + Header(1, -1, 24) + QByteArray(4, '\0');
    EXPECT_TRUE(VPackedDib::ReadBmpBytes(reversed, &why, &topDown).isEmpty());
    EXPECT_TRUE(topDown);
    // topDown is still true from the call before, so this also proves that a file with a wrong
    // signature resets it.
    EXPECT_TRUE(VPackedDib::ReadBmpBytes(QByteArray("BX") + packed, &why, &topDown).isEmpty());
    EXPECT_FALSE(topDown);
    // Truncated files of every length are refused, never read past.
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    ASSERT_TRUE(VPackedDib::WriteBmpFile(packed, whole));
    const QByteArray bmp = whole.data();
    for (int length = 0; length < bmp.size(); ++length)
        EXPECT_TRUE(VPackedDib::ReadBmpBytes(bmp.left(length)).isEmpty()) << length;
    // The complete file is accepted, so the refusals in the loop come from the missing bytes
    // alone.
    EXPECT_FALSE(VPackedDib::ReadBmpBytes(bmp).isEmpty());
}

TEST(DibTest, ImagesForDrawingMatchTheStoredPixels)
{
    VDib dib;
    ASSERT_TRUE(dib.Create(3, 2, 24));
    // The bottom right corner of a picture that is not square: a mirrored or flipped copy would
    // put the colour elsewhere.
    dib.SetPixelRGB(2, 1, VRgb(1, 2, 3));
    const QImage image = dib.ToImage();
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(2, 1), qRgb(1, 2, 3));

    VDib four;
    ASSERT_TRUE(four.Create(2, 1, 4));
    uint8_t palette[64] = {};
    palette[4 * 3 + 1] = 99;
    four.SetPalette(palette);
    // The high nibble 0 belongs to x 0 and the low nibble 3 to x 1.
    four.RowPointer(0)[0] = 0x03;
    EXPECT_EQ(four.ToImage().pixel(1, 0), qRgb(0, 99, 0));
    EXPECT_EQ(four.ToImage().pixel(0, 0), qRgb(0, 0, 0));
}

} // namespace
