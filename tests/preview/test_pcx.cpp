/*
 * Tests the PCX decoder on files put together in memory. A PcxSpec describes the picture,
 * PcxHeader() turns it into the 128 header bytes, and Encode() compresses the raw pixel bytes; the
 * two are joined, for 8-bit pictures with a 768-byte palette behind them, and passed to Decode().
 * The checks then look at the result, the image and the status texts of the outcome. The
 * run-length rules are also tested alone, through Expand().
 */
#include "vpcxdecoder.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The defaults describe a picture of one 8-bit pixel in a single plane, so a test sets only the
// fields it is about.
struct PcxSpec
{
    int bits = 8;
    int planes = 1;
    int width = 1;
    int height = 1;
    int bytesPerLine = 0; // 0: just enough
    int manufacturer = 10;
    int encoding = 1;
    std::vector<uint8_t> colourMap; // up to 48 bytes
};

QByteArray PcxHeader(const PcxSpec &s)
{
    QByteArray h(128, '\0');
    auto *p = reinterpret_cast<uint8_t *>(h.data());
    p[0] = uint8_t(s.manufacturer);
    p[1] = 5;
    p[2] = uint8_t(s.encoding);
    p[3] = uint8_t(s.bits);
    qToLittleEndian<uint16_t>(0, p + 4);
    qToLittleEndian<uint16_t>(0, p + 6);
    // The header stores inclusive bounds that start at 0, so a width of 640 is written as 639.
    qToLittleEndian<uint16_t>(uint16_t(s.width - 1), p + 8);
    qToLittleEndian<uint16_t>(uint16_t(s.height - 1), p + 10);
    // The header's colour map has room for 16 entries of 3 bytes; a longer vector is cut at 48,
    // and an empty one leaves the map zero.
    if (!s.colourMap.empty())
        std::memcpy(p + 16, s.colourMap.data(), std::min<size_t>(48, s.colourMap.size()));
    p[65] = uint8_t(s.planes);
    // The figure is for one plane and rounds up to whole bytes: 10 pixels of 1 bit take 2. With
    // several planes one bit per pixel is assumed, so deeper planes need bytesPerLine set by hand.
    const int perLine = s.bytesPerLine ? s.bytesPerLine : (s.width * (s.planes == 1 ? s.bits : 1) + 7) / 8;
    qToLittleEndian<uint16_t>(uint16_t(perLine), p + 66);
    return h;
}

// Run-length encoding as writers do it: runs of up to 63, and literals that
// would look like a run byte written as a run of one.
QByteArray Encode(const QByteArray &raw)
{
    QByteArray out;
    for (qsizetype i = 0; i < raw.size();) {
        qsizetype run = 1;
        // The count sits in the low six bits of the run byte, hence the limit of 63. Row ends are
        // ignored, so a run may go on into the next row. 80 equal bytes become a run of 63 and one
        // of 17.
        while (i + run < raw.size() && raw[i + run] == raw[i] && run < 63)
            ++run;
        const uint8_t value = uint8_t(raw[i]);
        // A byte from 0xC0 up would be read as a run byte, so even a single 0xC5 is written as C1
        // C5.
        if (run > 1 || value >= 0xC0) {
            out += char(0xC0 | run);
            out += char(value);
        } else {
            out += char(value);
        }
        i += run;
    }
    return out;
}

QRgb At(const VPcxDecoder::Outcome &o, int x, int y)
{
    // Drops the alpha byte; expected values made with qRgb() carry a full alpha and must be masked
    // in the same way.
    return o.image.pixel(x, y) & 0xFFFFFF;
}

TEST(PcxTest, RunBytesExpandAsTheFormatSays)
{
    struct Case
    {
        QByteArray data;
        QByteArray expanded; // first bytes of the expansion
        bool spansEnd;
    } cases[] = {
        {QByteArray("\xC1\x05", 2), QByteArray("\x05", 1), false},
        {QByteArray("\xC0\x33\x07", 3), QByteArray("\x07", 1), false},     // 0xC0 gives nothing
        {QByteArray("\xBF\x01", 2), QByteArray("\xBF\x01", 2), false},     // 0xBF is a literal
        {QByteArray("\xC3\x09", 2), QByteArray("\x09\x09\x09", 3), false}, // a run of three
        {QByteArray("\xFF\x02", 2), QByteArray("\x02\x02\x02\x02", 4), true}, // cut at the end
        {QByteArray("\xC4", 1), QByteArray("\x00", 1), false},             // a run byte with no value
    };
    for (const Case &c : cases) {
        // Expand() gets the whole file and begins behind the 128 header bytes, although position
        // starts at 0.
        const QByteArray file = QByteArray(128, '\0') + c.data;
        qsizetype position = 0;
        bool spans = false;
        // Four bytes are asked for and four always come back, even where the data yields fewer.
        // The run of 63 is cut after four, and that is the one case that sets spans.
        const QByteArray out = VPcxDecoder::Expand(file, 4, &position, &spans);
        ASSERT_EQ(out.size(), 4);
        EXPECT_EQ(out.left(c.expanded.size()), c.expanded) << c.data.toHex().toStdString();
        EXPECT_EQ(spans, c.spansEnd) << c.data.toHex().toStdString();
        EXPECT_LE(position, file.size());
    }
}

TEST(PcxTest, OneBitWithAnEmptyColourMapIsBlackAndWhite)
{
    PcxSpec s;
    // The colour map stays all zero, which would make both indices black if it were used. The
    // decoder takes black for 0 and white for 1 instead.
    s.bits = 1;
    s.width = 10;
    s.height = 2;
    // 2 bytes per line: row 0 = 1010 0000 01.., row 1 all set.
    const QByteArray raw("\xA0\x40\xFF\xFF", 4);
    const auto o = VPcxDecoder::Decode(PcxHeader(s) + Encode(raw));
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    ASSERT_EQ(o.image.size(), QSize(10, 2));
    const QRgb w = 0xFFFFFF, b = 0;
    const QRgb row0[10] = {w, b, w, b, b, b, b, b, b, w};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(At(o, x, 0), row0[x]) << x;
        EXPECT_EQ(At(o, x, 1), w) << x;
    }
    EXPECT_TRUE(o.statusTexts.isEmpty());
    // Read directly from the image, because At() removes the alpha that is checked here.
    EXPECT_EQ(qAlpha(o.image.pixel(0, 0)), 255);
}

TEST(PcxTest, FourPlanesComposeTheIndexFromTheirBits)
{
    PcxSpec s;
    s.bits = 1;
    s.planes = 4;
    s.width = 8;
    s.height = 1;
    s.colourMap.assign(48, 0);
    for (int i = 0; i < 16; ++i) {
        s.colourMap[size_t(3 * i)] = uint8_t(i * 10);      // red = 10 × index
        s.colourMap[size_t(3 * i + 1)] = uint8_t(i);       // green = index
        s.colourMap[size_t(3 * i + 2)] = uint8_t(255 - i); // blue
    }
    // Pixel x has plane p set when bit p of x is set (x = 0..7), and pixel 7
    // also plane 3: index 15.
    QByteArray raw(4, '\0');
    // The leftmost pixel is the highest bit. The loops fill plane 0 with 0x55, plane 1 with 0x33
    // and plane 2 with 0x0F; together with 0x01 in plane 3, pixel 7 has all four bits set.
    for (int x = 0; x < 8; ++x)
        for (int p = 0; p < 3; ++p)
            if (x & (1 << p))
                raw[p] = char(uint8_t(raw[p]) | (0x80 >> x));
    raw[3] = char(0x01);
    const auto o = VPcxDecoder::Decode(PcxHeader(s) + Encode(raw));
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    for (int x = 0; x < 8; ++x) {
        const int index = x == 7 ? 15 : x;
        EXPECT_EQ(At(o, x, 0), qRgb(index * 10, index, 255 - index) & 0xFFFFFF) << x;
    }
}

TEST(PcxTest, ThreeEightBitPlanesOfOddWidthTakeTheirOffsets)
{
    PcxSpec s;
    s.planes = 3;
    s.width = 3;
    s.height = 2;
    s.bytesPerLine = 4; // width + 1
    QByteArray raw;
    // Each row is stored plane after plane, red, green, blue, with 4 bytes each. The fourth is
    // padding, and its 0xEE must not show up in the picture. The blue of x 2 in row 1 is 30 + 2 +
    // 100 = 132.
    for (int y = 0; y < 2; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < 4; ++x)
                raw += char(x == 3 ? 0xEE : 10 * (p + 1) + x + 100 * y);
    const auto o = VPcxDecoder::Decode(PcxHeader(s) + Encode(raw));
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(At(o, x, y), qRgb(10 + x + 100 * y, 20 + x + 100 * y, 30 + x + 100 * y) & 0xFFFFFF)
                << x << "," << y;
}

TEST(PcxTest, EightBitsTakeTheTrailingPaletteWithOrWithoutItsMarker)
{
    PcxSpec s;
    s.width = 2;
    s.height = 1;
    const QByteArray raw("\x01\xC5", 2); // index 1 and index 0xC5 (a run of one)
    QByteArray palette(768, '\0');
    // Palette entries are red, green, blue triples, so entry 1 begins at 3, and 3 * 0xC5 is the
    // red of entry 0xC5.
    palette[3] = char(11), palette[4] = char(22), palette[5] = char(33);
    palette[3 * 0xC5] = char(200);
    for (const bool marker : {true, false}) {
        // The byte in front of the palette should be 12. With 99 the picture still decodes with
        // the same colours, and only a status text is added.
        const QByteArray file = PcxHeader(s) + Encode(raw) + QByteArray(1, marker ? 12 : 99) + palette;
        const auto o = VPcxDecoder::Decode(file);
        ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
        EXPECT_EQ(At(o, 0, 0), qRgb(11, 22, 33) & 0xFFFFFF);
        EXPECT_EQ(At(o, 1, 0), qRgb(200, 0, 0) & 0xFFFFFF);
        EXPECT_EQ(o.statusTexts.contains(QStringLiteral("bad color map signature.")), !marker);
    }
    // A palette cut short is read as far as it goes.
    const auto cut = VPcxDecoder::Decode(PcxHeader(s) + Encode(raw) + QByteArray(1, 12) + palette.left(5));
    // Five bytes reach as far as the green of entry 1, so its blue stays 0.
    ASSERT_EQ(cut.result, VPcxDecoder::Result::Decoded);
    EXPECT_EQ(At(cut, 0, 0), qRgb(11, 22, 0) & 0xFFFFFF);
}

TEST(PcxTest, TwoAndFourBitsUnpackHighBitsFirst)
{
    PcxSpec s;
    s.bits = 2;
    s.width = 4;
    s.colourMap.assign(48, 0);
    for (int i = 0; i < 16; ++i)
        s.colourMap[size_t(3 * i)] = uint8_t(16 * i);
    auto o = VPcxDecoder::Decode(PcxHeader(s) + Encode(QByteArray("\x1B", 1))); // 00 01 10 11
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(At(o, x, 0), qRgb(16 * x, 0, 0) & 0xFFFFFF) << x;
    s.bits = 4;
    s.width = 3;
    // 0xF2 holds indices 15 and 2, and 0x70 holds 7 and an unused nibble. With red at 16 times the
    // index this gives 240, 32 and 112. The colour map is still the one set for the 2-bit case.
    o = VPcxDecoder::Decode(PcxHeader(s) + Encode(QByteArray("\xF2\x70", 2)));
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    EXPECT_EQ(At(o, 0, 0), qRgb(240, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(o, 1, 0), qRgb(32, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(o, 2, 0), qRgb(112, 0, 0) & 0xFFFFFF);
}

TEST(PcxTest, SizesComeFromTheHeaderBounds)
{
    PcxSpec s;
    s.bits = 1;
    s.width = 640;
    s.height = 1;
    // 640 pixels of 1 bit are 80 bytes per row.
    const auto o = VPcxDecoder::Decode(PcxHeader(s) + Encode(QByteArray(80, '\0')));
    ASSERT_EQ(o.result, VPcxDecoder::Result::Decoded);
    EXPECT_EQ(o.image.width(), 640);
}

TEST(PcxTest, MalformedFilesAreRefusedOrShownWithoutReadingPastTheirEnd)
{
    PcxSpec good;
    good.width = 4;
    good.height = 4;
    const QByteArray whole = PcxHeader(good) + Encode(QByteArray(16, '\x05')) + QByteArray(1, 12) + QByteArray(768, '\0');
    // Every truncation either is refused or decodes; none reads past the end.
    for (int length = 0; length <= whole.size(); ++length) {
        const auto o = VPcxDecoder::Decode(whole.left(length));
        // Without a full header the file must be refused. From 128 bytes on either result is
        // accepted, and the loop only requires that Decode() returns.
        if (length < 128) {
            EXPECT_EQ(o.result, VPcxDecoder::Result::Refused) << length;
        }
    }

    struct Case
    {
        const char *name;
        QByteArray file;
        const char *status;
    };
    // s is set back to good before each case, so a file differs from the sound one only in the
    // fields named after it.
    PcxSpec s = good;
    s.manufacturer = 11;
    const QByteArray notPcx = PcxHeader(s) + QByteArray(16, '\0');
    s = good;
    s.encoding = 0;
    const QByteArray unknownEncoding = PcxHeader(s) + QByteArray(16, '\0');
    s = good;
    s.bits = 1;
    s.planes = 5;
    const QByteArray fivePlanes = PcxHeader(s) + QByteArray(16, '\0');
    s = good;
    s.bits = 4;
    s.planes = 3;
    const QByteArray fourBitPlanes = PcxHeader(s) + QByteArray(16, '\0');
    s = good;
    s.bits = 5;
    const QByteArray fiveBits = PcxHeader(s) + QByteArray(16, '\0');
    s = good;
    s.bytesPerLine = 3;
    const QByteArray shortLine = PcxHeader(s) + QByteArray(16, '\0');
    QByteArray reversed = PcxHeader(good) + QByteArray(16, '\0');
    // Changed after the header is built, because PcxHeader() always writes a lower bound of 0.
    qToLittleEndian<uint16_t>(5, reversed.data() + 4); // Xmin 5 > Xmax 3
    s = good;
    // The header claims 65535 * 65535 pixels, over four billion, with 16 bytes of data behind it.
    s.width = 65535;
    s.height = 65535;
    const QByteArray huge = PcxHeader(s) + QByteArray(16, '\0');
    const Case cases[] = {
        {"not a pcx", notPcx, "Error decoding pcx: Not a PCX file."},
        {"unknown encoding", unknownEncoding, "File has unknown encoding scheme."},
        {"five planes", fivePlanes, "Can't handle image with more than 4 planes."},
        {"four bits in three planes", fourBitPlanes, "Can't handle bits per pixel image with planes."},
        {"five bits", fiveBits, "Can't handle bits per pixel image with planes."},
        {"bytes per line short of the row", shortLine, "File has unknown encoding scheme."},
        {"xmax below xmin", reversed, "File has unknown encoding scheme."},
        {"sizes the data cannot back", huge, "File has unknown encoding scheme."},
    };
    for (const Case &c : cases) {
        const auto o = VPcxDecoder::Decode(c.file);
        EXPECT_EQ(o.result, VPcxDecoder::Result::Refused) << c.name;
        EXPECT_TRUE(o.image.isNull()) << c.name;
        ASSERT_FALSE(o.statusTexts.isEmpty()) << c.name;
        // Only the last status text is compared, so others may come before it.
        EXPECT_EQ(o.statusTexts.last(), QString::fromLatin1(c.status)) << c.name;
    }
}

} // namespace
