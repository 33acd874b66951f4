#include "vio.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <new>

namespace {

// A stream over an in-memory byte array. Records every block size so tests
// can check the granularity of writes, which an encrypted transport depends on.
class ArrayIO final : public VIO
{
public:
    QByteArray bytes;
    qsizetype readPosition = 0;
    QList<int32_t> putSizes;
    int failPutAt = -1; // index of the PutBytes call that fails

    int32_t PutBytes(const void *data, int32_t n) override
    {
        ClearError();
        if (failPutAt == putSizes.size()) {
            putSizes.append(n);
            return SetError(QStringLiteral("ArrayIO::Send(): "), VIOErrors::CantSendBlock);
        }
        putSizes.append(n);
        bytes.append(static_cast<const char *>(data), n);
        return 0;
    }
    int32_t GetBytes(void *data, int32_t n) override
    {
        ClearError();
        if (n > bytes.size() - readPosition)
            return SetError(QStringLiteral("ArrayIO::Recv(): "), VIOErrors::CantReceiveBlock);
        std::memcpy(data, bytes.constData() + readPosition, static_cast<size_t>(n));
        readPosition += n;
        return 0;
    }
    int32_t Close() override { return 0; }
    int32_t CheckData(int32_t *waiting) override
    {
        *waiting = readPosition < bytes.size();
        return 0;
    }
};

QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

TEST(VIOEncoding, ValuesTravelAsTheirLittleEndianBytes)
{
    ArrayIO io;
    io.Put(int32_t(0x01020304));
    io.Put(int16_t(-2));
    io.Put(uint8_t(0xAB));
    io.Put(int64_t(1));
    EXPECT_EQ(io.bytes, Hex("04030201" "feff" "ab" "0100000000000000"));
    EXPECT_EQ(io.putSizes, (QList<int32_t>{4, 2, 1, 8}));

    int32_t a = 0;
    int16_t b = 0;
    uint8_t c = 0;
    int64_t d = 0;
    io.Get(a);
    io.Get(b);
    io.Get(c);
    io.Get(d);
    EXPECT_EQ(a, 0x01020304);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0xAB);
    EXPECT_EQ(d, 1);
}

TEST(VIOEncoding, StringsAreLengthAndWindows1251Bytes)
{
    struct Case
    {
        QString text;
        QByteArray wire;
    };
    const Case cases[] = {
        {QStringLiteral("abc"), Hex("03000000616263")},
        {QString(), Hex("00000000")},
        {QStringLiteral("Привет"), Hex("06000000cff0e8e2e5f2")},
        {QStringLiteral("Ёё№"), Hex("03000000a8b8b9")},
    };
    for (const Case &c : cases) {
        ArrayIO io;
        ASSERT_EQ(io.PutString(c.text), 0);
        EXPECT_EQ(io.bytes, c.wire) << c.text.toStdString();
        // The length and the bytes are two separate blocks.
        EXPECT_EQ(io.putSizes.size(), c.text.isEmpty() ? 1 : 2);
        QString back = QStringLiteral("junk");
        ASSERT_EQ(io.GetString(back), 0);
        EXPECT_EQ(back, c.text.isNull() ? QString() : c.text);
        EXPECT_TRUE(back.isEmpty() == c.text.isEmpty());
    }
}

TEST(VIOEncoding, CharStringStopsAtItsTerminator)
{
    ArrayIO io;
    io.PutString("ab\0cd");
    EXPECT_EQ(io.bytes, Hex("020000006162"));
}

TEST(VIOEncoding, StringArraysAndRawAndPackedArrays)
{
    ArrayIO io;
    io.PutStringArray({QStringLiteral("a"), QString(), QStringLiteral("bc")});
    EXPECT_EQ(io.bytes, Hex("03000000" "0100000061" "00000000" "020000006263"));
    QStringList list;
    ASSERT_EQ(io.GetStringArray(list), 0);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("bc")}));

    ArrayIO raw;
    raw.PutArray(QList<int32_t>{});
    raw.PutArray(QList<int32_t>{7, -1});
    EXPECT_EQ(raw.bytes, Hex("00000000" "02000000" "07000000ffffffff"));
    // Count, then all elements in one block.
    EXPECT_EQ(raw.putSizes, (QList<int32_t>{4, 4, 8}));
    QList<int32_t> first{1}, second;
    ASSERT_EQ(raw.GetArray(first), 0);
    ASSERT_EQ(raw.GetArray(second), 0);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, (QList<int32_t>{7, -1}));
}

struct PackedItem
{
    static constexpr bool kPacked = true;
    QString name;
    int32_t value = 0;
    void Pack(VByteBuffer &buffer) const
    {
        buffer.PutString(name);
        buffer.PutInt32(value);
    }
    bool Unpack(VByteBuffer &buffer) { return buffer.GetStringChecked(name) && buffer.GetInt32(value); }
    bool operator==(const PackedItem &) const = default;
};

struct FixedItem
{
    static constexpr int32_t kWireSize = 10;
    int16_t kind = 0;
    QString label;
    void Write(VByteBuffer &buffer) const
    {
        buffer.PutInt16(kind);
        buffer.PutFixedText(label, 8);
    }
    bool Read(VByteBuffer &buffer) { return buffer.GetInt16(kind) && buffer.GetFixedText(label, 8); }
};

TEST(VIOEncoding, PackedArraysCarryTheirByteLength)
{
    ArrayIO empty;
    empty.PutArray(QList<PackedItem>{});
    EXPECT_EQ(empty.bytes, Hex("04000000" "00000000"));

    ArrayIO io;
    const QList<PackedItem> items{{QStringLiteral("x"), 5}, {QString(), -1}};
    io.PutArray(items);
    EXPECT_EQ(io.bytes, Hex("15000000" "02000000" "0100000078" "05000000" "00000000" "ffffffff"));
    QList<PackedItem> back;
    ASSERT_EQ(io.GetArray(back), 0);
    EXPECT_EQ(back, items);
}

TEST(VIOEncoding, FixedRecordsTravelAsOneBlockOfTheirSize)
{
    ArrayIO io;
    FixedItem item;
    item.kind = 3;
    item.label = QStringLiteral("longer than eight");
    io.Put(item);
    EXPECT_EQ(io.putSizes, (QList<int32_t>{10}));
    EXPECT_EQ(io.bytes, Hex("0300") + QByteArray("longer ") + QByteArray(1, '\0'));

    // A full field without a terminator is legal and ends at the field.
    ArrayIO full;
    full.bytes = Hex("0100") + QByteArray("ABCDEFGH") + Hex("0200") + QByteArray("Z");
    full.bytes.append(QByteArray(7, '\0'));
    FixedItem a, b;
    ASSERT_EQ(full.Get(a), 0);
    ASSERT_EQ(full.Get(b), 0);
    EXPECT_EQ(a.label, QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.label, QStringLiteral("Z"));
}

TEST(VIOErrors, TextsOfTheTables)
{
    struct Case
    {
        int32_t code;
        int32_t language;
        const char *text;
    };
    const Case cases[] = {
        {VIOErrors::ConnectionClosed, VIOErrors::Russian, "Соединение закрыто"},
        {VIOErrors::ConnectionClosed, VIOErrors::English, "Connection closed"},
        {VIOErrors::SocketClosed, VIOErrors::English, "Unknown system error"},
        {VIOErrors::SocketClosed, VIOErrors::Russian, "Unknown system error"},
        {10061, VIOErrors::English, "Connection refused"},
        {10061, VIOErrors::Russian, "Соединение отвергнуто"},
        {11001, VIOErrors::Russian, "Компьютер не найден"},
        {10013, VIOErrors::Russian, "Доступ запрещен"},
        {67, VIOErrors::Russian, "Сетевой компьютер не найден"},
        {10061, 2, "Unknown system error"},
        {ENOENT, VIOErrors::English, "No such file or directory"},
        {VIOErrors::BadLength, VIOErrors::English, "Invalid data length"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VIOErrors::FormatError(c.code, c.language), QString::fromUtf8(c.text)) << c.code;
}

TEST(VIOErrors, EveryWinSockRowHasBothTexts)
{
    for (int32_t code = 10000; code < 12000; ++code) {
        const QString english = VIOErrors::FindMessage(VIOErrors::Table::WinSock, code, VIOErrors::English);
        const QString russian = VIOErrors::FindMessage(VIOErrors::Table::WinSock, code, VIOErrors::Russian);
        EXPECT_EQ(english.isEmpty(), russian.isEmpty()) << code;
    }
}

TEST(VIOErrors, NetworkErrnoValuesBecomeWinSockCodes)
{
    EXPECT_EQ(VIOErrors::FromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(VIOErrors::FromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(VIOErrors::FromErrno(ECONNRESET), 10054);
    EXPECT_EQ(VIOErrors::FromErrno(EHOSTUNREACH), 10065);
    EXPECT_EQ(VIOErrors::FromErrno(ENOENT), ENOENT);
}

TEST(VIOErrors, ReturnCodeModeKeepsEveryLayersPlace)
{
    ArrayIO io;
    io.SetThrowOnError(0);
    io.failPutAt = 1; // the string's bytes
    EXPECT_EQ(io.PutString(QStringLiteral("abc")), VIOErrors::CantSendBlock);
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VIO::PutString( CString )->ArrayIO::Send(): Can't send data block"));
    EXPECT_EQ(io.LastError(), VIOErrors::CantSendBlock);

    ArrayIO length;
    length.SetThrowOnError(0);
    length.failPutAt = 0; // the length
    length.PutString(QStringLiteral("abc"));
    EXPECT_EQ(length.ErrorText(),
              QStringLiteral("VIO::PutString( CString )->VIO::Put( TClass )->ArrayIO::Send(): Can't send data block"));

    // The next operation starts with an empty text.
    length.failPutAt = -1;
    EXPECT_EQ(length.Put(int32_t(1)), 0);
    EXPECT_TRUE(length.ErrorText().isEmpty());
}

TEST(VIOErrors, ThrowModeThrowsAtThePrimitive)
{
    ArrayIO io;
    io.SetMessageLanguage(VIOErrors::Russian);
    int32_t value = 0;
    try {
        io.Get(value);
        FAIL() << "no exception";
    } catch (const VIOException &e) {
        EXPECT_EQ(e.Code(), VIOErrors::CantReceiveBlock);
        EXPECT_EQ(e.Where(), QStringLiteral("ArrayIO::Recv(): Не могу принять блок данных"));
        EXPECT_EQ(e.Text(), QStringLiteral("Не могу принять блок данных"));
    }
}

TEST(VIOErrors, ThrowGuardRestoresTheFlag)
{
    ArrayIO io;
    {
        VIOThrowGuard quiet(io, 0);
        int32_t value;
        EXPECT_EQ(io.Get(value), VIOErrors::CantReceiveBlock);
    }
    EXPECT_EQ(io.ThrowOnError(), 1);
}

// Lengths and counts from a peer are data from outside: impossible ones fail
// before anything is allocated for them.
TEST(VIOBadInput, ImpossibleLengthsFailWithoutAllocating)
{
    const QByteArray inputs[] = {
        Hex("ffffffff"),             // negative string length
        Hex("00000080"),             // INT32_MIN
        Hex("00000011"),             // 272 MiB: over the bound
        Hex("ffffff7f"),             // INT32_MAX
    };
    for (const QByteArray &input : inputs) {
        ArrayIO io;
        io.SetThrowOnError(0);
        io.bytes = input;
        QString text;
        EXPECT_EQ(io.GetString(text), VIOErrors::BadLength) << input.toHex().constData();
        io.readPosition = 0;
        QByteArray block;
        EXPECT_EQ(io.GetBlock(block), VIOErrors::BadLength);
        io.readPosition = 0;
        QList<int32_t> values;
        EXPECT_NE(io.GetArray(values), 0);
        io.readPosition = 0;
        QStringList list;
        EXPECT_NE(io.GetStringArray(list), 0);
    }
}

TEST(VIOBadInput, AStreamCanLowerTheBound)
{
    ArrayIO io;
    io.SetThrowOnError(0);
    io.SetMaxValueBytes(16);
    io.PutString(QString(16, QLatin1Char('x')));
    io.PutString(QString(17, QLatin1Char('y')));
    QString text;
    EXPECT_EQ(io.GetString(text), 0);
    EXPECT_EQ(io.GetString(text), VIOErrors::BadLength);
}

TEST(VIOBadInput, PackedCountMustFitItsBytes)
{
    const QByteArray inputs[] = {
        Hex("04000000" "05000000"),                   // five elements in no bytes
        Hex("08000000" "ffffffff" "00000000"),        // negative count
        Hex("0c000000" "01000000" "09000000" "0000"), // element's string runs past the end
    };
    for (const QByteArray &input : inputs) {
        ArrayIO io;
        io.SetThrowOnError(0);
        io.bytes = input;
        QList<PackedItem> items{{QStringLiteral("keep"), 1}};
        EXPECT_NE(io.GetArray(items), 0) << input.toHex().constData();
        EXPECT_EQ(items.size(), 1) << "a failed read leaves the target as it was";
    }
}

TEST(VIOBadInput, ThrowModeReportsTheReader)
{
    ArrayIO io;
    io.bytes = Hex("ffffffff");
    QString text;
    try {
        io.GetString(text);
        FAIL() << "no exception";
    } catch (const VIOException &e) {
        EXPECT_EQ(e.Code(), VIOErrors::BadLength);
        EXPECT_TRUE(e.Where().startsWith(QStringLiteral("VIO::GetString( CString ): ")));
    }
}

TEST(VByteBuffer, GrowsExactlyAndReadsOnlyWhatIsThere)
{
    VByteBuffer buffer;
    const char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    buffer.Put(ten, 10);
    EXPECT_EQ(buffer.Capacity(), 10);
    EXPECT_EQ(buffer.Position(), 10);
    char one = 0;
    EXPECT_FALSE(buffer.Get(&one, 1));
    buffer.SetSize(10);
    EXPECT_EQ(buffer.Position(), 0);
    EXPECT_TRUE(buffer.Get(&one, 1));
    EXPECT_EQ(one, 1);

    buffer.SetSize(4);
    EXPECT_EQ(buffer.Capacity(), 4);
    int32_t value = 0;
    EXPECT_TRUE(buffer.GetInt32(value));
    EXPECT_EQ(value, 0x04030201);
}

TEST(VByteBuffer, LenientAndStrictStringReads)
{
    VByteBuffer buffer;
    buffer.PutInt32(10);
    buffer.Put("abc", 3);
    buffer.SetPosition(0);
    QString text;
    EXPECT_FALSE(buffer.GetStringChecked(text));
    EXPECT_EQ(buffer.Position(), 0);
    buffer.GetString(text);
    EXPECT_EQ(text, QStringLiteral("abc")) << "no more bytes than remain";

    VByteBuffer empty;
    text = QStringLiteral("x");
    empty.GetString(text);
    EXPECT_TRUE(text.isEmpty());
}

TEST(CalcCRC32, StandardValueAndRunningBlocks)
{
    const QByteArray data("123456789");
    EXPECT_EQ(CalcCRC32(data.constData(), data.size(), 0), 0xCBF43926u);
    uint32_t crc = CalcCRC32(data.constData(), 4, 0);
    crc = CalcCRC32(data.constData() + 4, 5, crc);
    EXPECT_EQ(crc, 0xCBF43926u);
    EXPECT_EQ(CalcCRC32(nullptr, 0, 0), 0u);
}

} // namespace
