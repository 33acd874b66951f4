// Counts and lengths announced by a peer are its word, not memory to hand
// out: a list, a string or a block takes room only as its bytes arrive, and
// a count its answer cannot hold ends the read and the connection.
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vio.h"

#include "wirebytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstring>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the heap in use (its allocator
// replaces malloc's, whose figures then stay empty).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the process holds on its heap now.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// A network peer as the reader sees it: it cannot tell how much is still to
// come, hands over what it has, then fails as a closed connection does. It
// notes the most heap the process held at any read, and every read's size.
class PeerIO final : public VIO
{
public:
    explicit PeerIO(QByteArray bytes) : m_bytes(std::move(bytes)), m_baseline(HeapInUse()) { m_open = 1; }

    int32_t PutBytes(const void *, int32_t) override { return 0; }
    int32_t GetBytes(void *data, int32_t n) override
    {
        ClearError();
        m_peak = std::max(m_peak, HeapInUse());
        reads.append(n);
        if (n < 0 || n > m_bytes.size() - m_position)
            return Fail("PeerIO::GetBytes(): ", VIOErrors::CantReceiveBlock);
        std::memcpy(data, m_bytes.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return 0;
    }
    int32_t Close() override
    {
        m_open = 0;
        return 0;
    }
    int32_t CheckData(int32_t *waiting) override
    {
        *waiting = m_position < m_bytes.size();
        return 0;
    }
    // The heap the reads held beyond what the process held before them.
    size_t Grown() const { return m_peak > m_baseline ? m_peak - m_baseline : 0; }

    QList<int32_t> reads;

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
    size_t m_baseline;
    size_t m_peak = 0;
};

constexpr size_t kMegabyte = 1024 * 1024;

QByteArray PackedDocumentRecords(int n)
{
    VByteBuffer records;
    for (int i = 0; i < n; ++i) {
        VDocumentRecord record;
        record.SetHDoc(100 + i);
        record.SetName(QStringLiteral("Документ %1").arg(i));
        record.Pack(records);
    }
    return records.Written();
}

// What a hostile or broken server sends, and how the read must end.
struct Announced
{
    const char *what;
    QByteArray bytes;
    std::function<int32_t(VIO &)> read;
    int32_t code; // the read's failure
};

int32_t ReadDocuments(VIO &io)
{
    QList<VDocumentRecord> list;
    return io.GetArray(list);
}

int32_t ReadFolders(VIO &io)
{
    QList<VFolderRecord> list;
    return io.GetArray(list);
}

int32_t ReadNumbers(VIO &io)
{
    QList<int32_t> list;
    return io.GetArray(list);
}

TEST(AnnouncedCounts, NothingIsAllocatedBeforeItsBytesArrive)
{
    constexpr int32_t kMax = 0x7FFFFFFF;
    constexpr int32_t kLongest = 0x0FFFFFFF; // just under the bound of one value
    const QByteArray three = PackedDocumentRecords(3);
    const Announced cases[] = {
        {"packed list: 2^31-1 records in an answer of the count alone", WireBytes().I32(4).I32(kMax).Bytes(),
         ReadDocuments, VIOErrors::BadCount},
        {"packed list: 2^31-1 records, three sent",
         WireBytes().I32(kLongest).I32(kMax).Bytes() + three, ReadDocuments, VIOErrors::BadCount},
        {"packed list: as many records as the length allows, none sent",
         WireBytes().I32(kLongest).I32(kLongest - 4).Bytes(), ReadDocuments, VIOErrors::CantReceiveBlock},
        {"packed list: as many records as the length allows, three sent",
         WireBytes().I32(kLongest).I32(kLongest - 4).Bytes() + three, ReadDocuments, VIOErrors::CantReceiveBlock},
        {"raw numbers: 2^31-1, none sent", WireBytes().I32(kMax).Bytes(), ReadNumbers, VIOErrors::BadLength},
        {"raw numbers: 2^31-1, three sent", WireBytes().I32(kMax).I32(1).I32(2).I32(3).Bytes(), ReadNumbers,
         VIOErrors::BadLength},
        {"raw numbers: 256 MB of them, three sent", WireBytes().I32(kLongest / 4).I32(1).I32(2).I32(3).Bytes(),
         ReadNumbers, VIOErrors::CantReceiveBlock},
        {"raw records: 256 MB of them, one sent",
         WireBytes().I32(kLongest / VFolderRecord::kWireSize).Zeros(VFolderRecord::kWireSize).Bytes(), ReadFolders,
         VIOErrors::CantReceiveBlock},
        {"string of 256 MB, a few bytes sent", WireBytes().I32(kLongest).Bytes() + "abc",
         [](VIO &io) {
             QString text;
             return io.GetString(text);
         },
         VIOErrors::CantReceiveBlock},
        {"block of 256 MB, a few bytes sent", WireBytes().I32(kLongest).Bytes() + "abc",
         [](VIO &io) {
             QByteArray block;
             return io.GetBlock(block);
         },
         VIOErrors::CantReceiveBlock},
        {"blob of 256 MB, a few bytes sent", WireBytes().I32(kLongest).Bytes() + "abc",
         [](VIO &io) {
             VDocumentRecord record;
             return io.GetBlob(record);
         },
         VIOErrors::CantReceiveBlock},
        {"string list of 2^31-1", WireBytes().I32(kMax).I32(1).Bytes() + "a",
         [](VIO &io) {
             QStringList list;
             return io.GetStringArray(list);
         },
         VIOErrors::BadLength},
    };
    for (const Announced &c : cases) {
        PeerIO io(c.bytes);
        io.SetThrowOnError(0);
        EXPECT_EQ(c.read(io), c.code) << c.what;
        EXPECT_LT(io.Grown(), 8 * kMegabyte) << c.what;
        // A count the answer cannot hold leaves the stream out of step for
        // good: the connection goes, as for any damaged answer.
        if (c.code == VIOErrors::BadCount || c.code == VIOErrors::BadLength) {
            EXPECT_EQ(io.IsOpen(), 0) << c.what;
        }
    }
}

TEST(AnnouncedCounts, ThrowModeReportsTheCountAndClosesTheConnection)
{
    PeerIO io(WireBytes().I32(4).I32(0x7FFFFFFF).Bytes());
    QList<VDocumentRecord> list;
    try {
        io.GetArray(list);
        FAIL() << "no exception";
    } catch (const VIOException &e) {
        EXPECT_EQ(e.Code(), VIOErrors::BadCount);
        EXPECT_TRUE(e.Where().startsWith(QStringLiteral("VIO::GetArray(): "))) << e.Where().toStdString();
    }
    EXPECT_EQ(io.IsOpen(), 0);
}

// What does arrive still reads whole, in reads a cipher can follow: every
// read but the last of a value is whole 8-byte blocks.
TEST(AnnouncedCounts, LongValuesFromAPeerArriveWholeInCipherBlocks)
{
    QByteArray text(300001, 'x');
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    const QByteArray records = PackedDocumentRecords(20000);
    const QByteArray bytes = WireBytes().I32(int32_t(text.size())).Bytes() + text
                             + WireBytes().I32(int32_t(records.size() + 4)).I32(20000).Bytes() + records
                             + WireBytes().I32(70001).Bytes() + QByteArray(70001 * 4, '\x01');
    PeerIO io(bytes);
    io.SetThrowOnError(0);

    QString read;
    ASSERT_EQ(io.GetString(read), 0);
    EXPECT_EQ(read, QString::fromLatin1(text));
    const QList<int32_t> stringReads = io.reads.mid(1);
    int64_t total = 0;
    for (qsizetype i = 0; i < stringReads.size(); ++i) {
        total += stringReads.at(i);
        if (i + 1 < stringReads.size()) {
            EXPECT_EQ(stringReads.at(i) % 8, 0) << "read " << i;
        }
    }
    EXPECT_EQ(total, text.size());
    EXPECT_GT(stringReads.size(), 1) << "a long value from a peer is read a piece at a time";

    QList<VDocumentRecord> list;
    ASSERT_EQ(io.GetArray(list), 0);
    ASSERT_EQ(list.size(), 20000);
    EXPECT_EQ(list.at(19999).GetHDoc(), 100 + 19999);
    EXPECT_EQ(list.at(19999).GetName(), QStringLiteral("Документ 19999"));

    QList<int32_t> numbers;
    ASSERT_EQ(io.GetArray(numbers), 0);
    ASSERT_EQ(numbers.size(), 70001);
    EXPECT_EQ(numbers.last(), 0x01010101);
}

// The inputs that crashed the record readers' fuzz target are kept beside
// it; each must now end its read without a crash and without the memory
// its count asked for.
TEST(AnnouncedCounts, FuzzRegressionInputsEndTheirReads)
{
    for (const char *name : {"packed-documents-count-15-bytes", "packed-documents-count-12-bytes",
                             "raw-folders-count-8-bytes"}) {
        QFile file(QStringLiteral(TESSIVO_FUZZ_REGRESSIONS "/fuzz_records/%1").arg(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray input = file.readAll();
        ASSERT_GE(input.size(), 2) << name;
        // The first byte picks the reader, as in the fuzz target; these are
        // read as from a peer.
        PeerIO io(input.mid(1));
        io.SetThrowOnError(0);
        const int reader = input.at(0) & 0x3F;
        ASSERT_TRUE(reader == 1 || reader == 21) << name;
        EXPECT_NE(reader == 1 ? ReadDocuments(io) : ReadFolders(io), 0) << name;
        EXPECT_LT(io.Grown(), 8 * kMegabyte) << name;
    }
}

} // namespace
