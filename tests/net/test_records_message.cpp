/*
 * Pins the bytes of a message in its two forms, the one sent through a connection and the one kept
 * in the message file, and checks the classes that read and write that file. Expected bytes are
 * assembled by hand with WireBytes or FileRecord, so a mistake shared by the writing and the
 * reading code still shows up. Damaged files are written directly to disk and then opened through
 * VMessageFile, which has to keep the records in front of the damage readable. A record is
 * addressed by its byte offset, so positions follow from the lengths of the records before it.
 */
#include "vmessage.h"
#include "vmessagefile.h"

#include "memoryio.h"
#include "testenv.h"
#include "wirebytes.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The time and importance are fixed, so two calls with the same arguments give equal messages and
// a test can rebuild an expected value instead of keeping a copy.
VMessage MakeMessage(int32_t sender, int32_t recipient, const QString &text, const char *object = "")
{
    VMessage message;
    message.SetSenderId(sender);
    message.SetRecipientId(recipient);
    message.SetTime(VServerTime::FromFields(2024, 5, 17, 9, 30, 0));
    message.SetImportant(VMessage::Important);
    message.SetObject(VURL(object));
    message.SetText(text);
    return message;
}

// Builds the stored form independently of VMessage: magic, sender, recipient, 16 bytes of time,
// importance, reference length, reference, then text length and text. Without reference and text
// that is 4 + 4 + 4 + 16 + 4 + 4 + 4 = 40 bytes. Time and importance repeat the constants in
// MakeMessage, so change both helpers together.
QByteArray FileRecord(int32_t magic, int32_t sender, int32_t recipient, const QByteArray &reference, const QString &text)
{
    return WireBytes().I32(magic).I32(sender).I32(recipient).Time(2024, 5, 17, 9, 30, 0).I32(1)
        .I32(int32_t(reference.size())).Raw(reference).Str(text);
}

class MessageTest : public ::testing::Test
{
protected:
    // The time zone is static state of VServerTime. A test that sets its own zone would otherwise
    // pass it on to the tests that run after it in the same process.
    void TearDown() override { VServerTime::SetTimeZone(QTimeZone::systemTimeZone()); }
};

TEST_F(MessageTest, WireOrderDiffersFromTheFile)
{
    const VMessage message = MakeMessage(3, 4, QStringLiteral("Привет"), "D12");
    MemoryIO io;
    ASSERT_EQ(message.Put(io), 0);
    // On the wire the text comes before the importance and the reference, while FileRecord puts it
    // last. The reference also fills a fixed 64-byte field here instead of being preceded by its
    // length.
    EXPECT_EQ(io.Data(), WireBytes().I32(3).I32(4).Time(2024, 5, 17, 9, 30, 0).Str(QStringLiteral("Привет")).I32(1)
                             .Url("D12").Bytes());
    // The sizes of the separate writes are part of the check: two ids, the time, the text length,
    // six bytes for the six letters of the text, the importance and the reference field.
    EXPECT_EQ(io.PutBlocks(), (QList<int32_t>{4, 4, 16, 4, 6, 4, 64}));
    VMessage back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, message);
}

TEST_F(MessageTest, AMessageWithoutDateTravelsWithTheLocalClock)
{
    // A fixed offset of two hours makes the expected local time independent of the machine's own
    // zone setting.
    const QTimeZone zone(2 * 3600);
    VServerTime::SetTimeZone(zone);
    VMessage message = MakeMessage(1, 2, QStringLiteral("x"));
    message.SetTime(VServerTime());
    MemoryIO io;
    ASSERT_EQ(message.Put(io), 0);
    // The time starts after the two 4-byte ids, at offset 8, and takes 16 bytes.
    VByteBuffer sent = BufferOf(io.Data().mid(8, 16));
    VServerTime onWire;
    ASSERT_TRUE(onWire.Read(sent));
    // Reads the fields as local time in the chosen zone and measures the distance to the current
    // UTC time. Fields filled in from UTC by mistake would be 7200 seconds off, far beyond the 60
    // seconds allowed for a slow run.
    const auto secondsFromNow = [&](const VServerTime &time) {
        const QDateTime fields(QDate(time.GetYear(), time.GetMonth(), time.GetDay()),
                               QTime(time.GetHour(), time.GetMinute(), time.GetSecond()), zone);
        return std::abs(fields.secsTo(QDateTime::currentDateTimeUtc()));
    };
    EXPECT_LE(secondsFromNow(onWire), 60);

    // And a received one without date is given the local clock's time.
    io.SetData(WireBytes().I32(1).I32(2).Zeros(16).Str({}).I32(0).Zeros(64));
    VMessage received;
    // Clears the time first, so that a current time found after Get must have been set by Get and
    // not left by the constructor.
    received.SetTime(VServerTime());
    ASSERT_EQ(received.Get(io), 0);
    EXPECT_LE(secondsFromNow(received.GetTime()), 60);
}

TEST_F(MessageTest, NullTextLeavesTheText)
{
    VMessage message;
    message.SetText(QStringLiteral("текст"));
    // A null QString means "no change", whereas the empty but non-null string below really clears
    // the text. Callers that want to erase a text must therefore not pass QString().
    message.SetText(QString());
    EXPECT_EQ(message.GetText(), QStringLiteral("текст"));
    message.SetText(QStringLiteral(""));
    EXPECT_TRUE(message.GetText().isEmpty());
    EXPECT_EQ(VMessage::ImportanceText(1), QStringLiteral("Важное"));
    EXPECT_EQ(VMessage::ImportanceText(0), QStringLiteral("Обычное"));
}

class MessageFileTest : public MessageTest
{
protected:
    // Runs before each test of this fixture. The tests rely on no message file being at this path
    // yet, since several compare the complete file content or expect the first record at position
    // 0.
    void SetUp() override { m_path = TestEnv::MakeDir() + QStringLiteral("/Messages.dat"); }
    QString m_path;
};

TEST_F(MessageFileTest, RecordLayoutOnDisk)
{
    VMessageFile file(m_path);
    // The messages are named variables because Append changes the message it is given: it leaves
    // the trimmed text in it.
    VMessage empty = MakeMessage(1, 2, QString());
    ASSERT_TRUE(file.Append(empty, VMessage::kMagicReceived));
    // With neither reference nor text, the record is exactly the fixed part, both length fields
    // included.
    EXPECT_EQ(TestEnv::ReadFile(m_path).size(), VMessage::kFileRecordHeader);

    VMessage message = MakeMessage(3, 4, QStringLiteral("  Привет \t\n"), "P5-D7");
    ASSERT_TRUE(file.Append(message, VMessage::kMagicSent));
    // The text is stored trimmed, and the message keeps the trimmed text.
    EXPECT_EQ(message.GetText(), QStringLiteral("Привет"));
    EXPECT_EQ(TestEnv::ReadFile(m_path),
              FileRecord(VMessage::kMagicReceived, 1, 2, {}, {}) + FileRecord(VMessage::kMagicSent, 3, 4, "P5-D7", QStringLiteral("Привет")));
    // The comparison above takes the magic from the class's constants and would still pass if a
    // constant changed. This one fixes the actual bytes, which files already on disk depend on.
    EXPECT_EQ(TestEnv::ReadFile(m_path).left(4), QByteArray("MSGi"));
}

TEST_F(MessageFileTest, ListsWhatAnEarlierInstanceWrote)
{
    {
        VMessageFile writer(m_path);
        VMessage a = MakeMessage(1, 2, QStringLiteral("первое"), "D1");
        VMessage b = MakeMessage(2, 1, QStringLiteral("второе"));
        ASSERT_TRUE(writer.Append(a, VMessage::kMagicReceived));
        ASSERT_TRUE(writer.Append(b, VMessage::kMagicSent));
    }
    VMessageFile reader(m_path);
    const QList<VMessageFileEntry> entries = reader.List();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].position, 0);
    EXPECT_TRUE(entries[0].IsReceived());
    EXPECT_EQ(entries[0].message, MakeMessage(1, 2, QStringLiteral("первое"), "D1"));
    // The first record has the 40 fixed bytes, 2 for "D1" and 6 for the six letters of its text,
    // one byte per letter. The second therefore starts at 48.
    EXPECT_EQ(entries[1].position, 40 + 2 + 6);
    EXPECT_TRUE(entries[1].IsSent());
    EXPECT_EQ(entries[1].message, MakeMessage(2, 1, QStringLiteral("второе")));

    // Appends go after what is there.
    VMessage c = MakeMessage(5, 6, QStringLiteral("третье"));
    ASSERT_TRUE(reader.Append(c, VMessage::kMagicReceived));
    EXPECT_EQ(VMessageFile(m_path).List().size(), 3);
    EXPECT_TRUE(VMessageFile(TestEnv::MakeDir() + QStringLiteral("/none.dat")).List().isEmpty());
}

TEST_F(MessageFileTest, MarkingDeletedChangesOnlyTheMagic)
{
    // Each of the three records takes 40 + 0 + 2 = 42 bytes, so they start at 0, 42 and 84.
    // Deleting overwrites the magic in place, which keeps the later positions valid for callers
    // that hold an earlier list.
    VMessageFile file(m_path);
    for (int i = 0; i < 3; ++i) {
        VMessage message = MakeMessage(i, 9, QStringLiteral("m%1").arg(i));
        ASSERT_TRUE(file.Append(message, VMessage::kMagicReceived));
    }
    const QList<VMessageFileEntry> before = file.List();
    const QByteArray bytes = TestEnv::ReadFile(m_path);

    ASSERT_TRUE(file.MarkDeleted(before[1].position));
    ASSERT_TRUE(file.MarkDeleted(before[1].position)) << "a second time succeeds too";
    QByteArray expected = bytes;
    expected.replace(before[1].position, 4, "MSGd");
    EXPECT_EQ(TestEnv::ReadFile(m_path), expected);

    // Not the start of a record: refused, nothing changes.
    EXPECT_FALSE(file.MarkDeleted(before[1].position + 4));
    EXPECT_FALSE(file.MarkDeleted(bytes.size()));
    EXPECT_EQ(TestEnv::ReadFile(m_path), expected);

    // A plain List skips the deleted record, and List(true) returns it with its content intact.
    // After the mark the record still takes up its bytes in the file.
    const QList<VMessageFileEntry> after = file.List();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].position, before[0].position);
    EXPECT_EQ(after[1].position, before[2].position);
    const QList<VMessageFileEntry> all = file.List(true);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[1].IsDeleted());
    EXPECT_EQ(all[1].message, before[1].message);

    // Compact is what really removes the marked record. Positions from earlier lists no longer
    // apply afterwards: the last record moves from 84 to 42.
    ASSERT_TRUE(file.Compact());
    const QList<VMessageFileEntry> compacted = file.List(true);
    ASSERT_EQ(compacted.size(), 2);
    EXPECT_EQ(compacted[1].message, before[2].message);
}

TEST_F(MessageFileTest, ATruncatedTailEndsTheListAtTheLastWholeRecord)
{
    const QByteArray good = FileRecord(VMessage::kMagicReceived, 1, 2, "D1", QStringLiteral("раз"))
        + FileRecord(VMessage::kMagicSent, 2, 1, {}, QStringLiteral("два"));
    const QByteArray third = FileRecord(VMessage::kMagicReceived, 3, 4, "T5", QStringLiteral("три"));
    // The third record is 40 + 2 + 3 = 45 bytes, so the cuts run from 0, a file that ends cleanly,
    // to 44, where one byte of text is missing. Every cut in between falls inside some field.
    for (int cut = 0; cut < third.size(); ++cut) {
        ASSERT_TRUE(TestEnv::WriteFile(m_path, good + third.left(cut)));
        const QList<VMessageFileEntry> entries = VMessageFile(m_path).List();
        ASSERT_EQ(entries.size(), 2) << cut;
        EXPECT_EQ(entries[1].message.GetText(), QStringLiteral("два"));
    }
}

TEST_F(MessageFileTest, ImpossibleLengthsEndTheListCleanly)
{
    const QByteArray good = FileRecord(VMessage::kMagicReceived, 1, 2, {}, QStringLiteral("ok"));
    // The 32 bytes up to and including the importance. Each tail that uses them goes on with the
    // reference length, so the bad length is the first thing wrong in it.
    const QByteArray header = WireBytes().I32(VMessage::kMagicReceived).I32(1).I32(2).Zeros(16).I32(0);
    const QByteArray tails[] = {
        WireBytes().Raw(header).I32(0x7fffffff),                 // reference longer than the file
        WireBytes().Raw(header).I32(-1),                         // negative reference length
        WireBytes().Raw(header).I32(0).I32(0x7fffffff),          // text longer than the file
        WireBytes().Raw(header).I32(0).I32(-20),                 // negative text length
        WireBytes().Raw(header).I32(5000).Zeros(5000).I32(0),    // reference beyond any we write
        WireBytes().I32(0x12345678).Zeros(36),                   // not a magic
    };
    for (const QByteArray &tail : tails) {
        ASSERT_TRUE(TestEnv::WriteFile(m_path, good + tail));
        // Just the sound record is listed. The failure message is limited to 40 bytes because one
        // tail is over 5000 bytes long.
        EXPECT_EQ(VMessageFile(m_path).List().size(), 1) << tail.left(40).toHex().toStdString();
    }

    // A reference longer than a reference can be keeps its first 63 characters.
    const QByteArray longReference(100, 'D');
    ASSERT_TRUE(TestEnv::WriteFile(m_path, FileRecord(VMessage::kMagicReceived, 1, 2, longReference, {})));
    const QList<VMessageFileEntry> entries = VMessageFile(m_path).List();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(QByteArray(entries[0].message.GetObject().Text()), longReference.left(63));
}

TEST_F(MessageFileTest, TheBufferedReaderAgreesWithRecordByRecordReading)
{
    // Many small records, one larger than anything the reader buffers at a
    // time, a deleted one, then a tail whose text runs past the file.
    QByteArray bytes;
    // Text lengths change with i % 50 and each third record has no reference, so record boundaries
    // fall at varying offsets relative to the reader's buffer.
    for (int i = 0; i < 3000; ++i) {
        const QByteArray reference = i % 3 ? QByteArray("D") + QByteArray::number(i) : QByteArray();
        bytes += FileRecord(i % 2 ? VMessage::kMagicSent : VMessage::kMagicReceived, i, i + 1, reference,
                            QStringLiteral("сообщение %1").arg(QString(i % 50, QLatin1Char('x'))));
        if (i == 1500)
            bytes += FileRecord(VMessage::kMagicDeleted, 7, 8, "T9", QString(600000, QChar(0x044F)));
    }
    // Taken before the unreadable tail is added. That tail announces 100 bytes of text and
    // supplies 5, so reading has to stop at this offset.
    const qint64 readableEnd = bytes.size();
    bytes += WireBytes().I32(VMessage::kMagicReceived).I32(1).I32(2).Zeros(16).I32(0).I32(0).I32(100).Raw(QByteArray("short"));
    ASSERT_TRUE(TestEnv::WriteFile(m_path, bytes));

    struct Read
    {
        qint64 position;
        int32_t magic;
        VMessage message;
    };
    // The reference result comes from ReadFromFile, one record at a time on a plain QFile. The
    // position is noted before each read because a successful read moves the file on to the next
    // record.
    QList<Read> expected;
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (;;) {
            Read read{file.pos(), 0, VMessage::Blank()};
            if (!read.message.ReadFromFile(file, read.magic))
                break;
            expected.append(read);
        }
    }
    // 3000 small records plus the deleted one. That one was added right after record 1500, which
    // puts it at index 1501.
    ASSERT_EQ(expected.size(), 3001);
    EXPECT_EQ(expected[1501].message.GetText().size(), 600000);

    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    VMessageFileReader reader(file);
    // One message is reused for the whole run, so a field left over from the previous record would
    // show. Record 3, for example, has no reference but follows record 2 with "D2".
    VMessage message = VMessage::Blank();
    int32_t magic = 0;
    int count = 0;
    while (reader.Next(message, magic)) {
        // Stops the test before expected is indexed out of range, should the reader deliver more
        // records than expected.
        ASSERT_LT(count, expected.size());
        EXPECT_EQ(reader.RecordPosition(), expected[count].position) << count;
        EXPECT_EQ(magic, expected[count].magic) << count;
        EXPECT_EQ(message, expected[count].message) << count;
        ++count;
    }
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(reader.ReadableEnd(), readableEnd);
    EXPECT_FALSE(reader.Next(message, magic)) << "nothing is read after a record that cannot be";
    EXPECT_TRUE(VMessageFile(m_path).HasDamagedTail());
}

TEST_F(MessageFileTest, TheReaderSeesRecordsAppendedAfterItOpened)
{
    VMessageFile file(m_path);
    VMessage first = MakeMessage(1, 2, QStringLiteral("раз"));
    ASSERT_TRUE(file.Append(first, VMessage::kMagicReceived));
    QFile device(m_path);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // The reader is created while the file holds one record. It must not settle on the file's size
    // at that moment, or the second record would be missed.
    VMessageFileReader reader(device);
    VMessage second = MakeMessage(2, 1, QStringLiteral("два"));
    ASSERT_TRUE(file.Append(second, VMessage::kMagicSent));

    VMessage message = VMessage::Blank();
    int32_t magic = 0;
    ASSERT_TRUE(reader.Next(message, magic));
    EXPECT_EQ(message, first);
    ASSERT_TRUE(reader.Next(message, magic));
    EXPECT_EQ(message, second);
    EXPECT_EQ(magic, VMessage::kMagicSent);
    EXPECT_FALSE(reader.Next(message, magic));
    EXPECT_EQ(reader.ReadableEnd(), device.size());
}

TEST_F(MessageFileTest, AnAppendAfterADamagedTailStaysReachable)
{
    const QByteArray good = FileRecord(VMessage::kMagicReceived, 1, 2, {}, QStringLiteral("раз"));
    // 30 bytes end inside the importance field, which starts at 28, so the second record lacks
    // even its fixed part.
    const QByteArray damaged = good + FileRecord(VMessage::kMagicSent, 2, 1, {}, QStringLiteral("два")).left(30);
    ASSERT_TRUE(TestEnv::WriteFile(m_path, damaged));

    VMessageFile file(m_path);
    VMessage message = MakeMessage(7, 8, QStringLiteral("новое"));
    // Written straight after the damaged bytes, the new record would be out of reach, because
    // listing stops at the first record it cannot read. Append has to deal with the tail first.
    ASSERT_TRUE(file.Append(message, VMessage::kMagicReceived));
    const QList<VMessageFileEntry> entries = file.List();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].message.GetText(), QStringLiteral("новое"));
    // The damaged bytes are kept aside, not thrown away.
    EXPECT_EQ(TestEnv::ReadFile(file.DamagedPath()), damaged);
}

TEST_F(MessageFileTest, RewriteReplacesTheWholeFile)
{
    VMessageFile file(m_path);
    for (int i = 0; i < 3; ++i) {
        VMessage message = MakeMessage(i, 9, QStringLiteral("m%1").arg(i));
        ASSERT_TRUE(file.Append(message, VMessage::kMagicReceived));
    }
    QList<VMessageFileEntry> kept = file.List();
    // The remaining entries still carry their old positions 42 and 84. Rewrite goes by list order,
    // so the first one ends up at 0, and it takes the magic from the entry, which is how the
    // changed one becomes a sent message.
    kept.removeFirst();
    kept[0].magic = VMessage::kMagicSent;
    ASSERT_TRUE(file.Rewrite(kept));
    const QList<VMessageFileEntry> entries = file.List(true);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].IsSent());
    EXPECT_EQ(entries[0].position, 0);
    EXPECT_EQ(entries[1].message.GetText(), QStringLiteral("m2"));
}

TEST_F(MessageFileTest, RecordFunctionsWorkOnAnyDevice)
{
    QByteArray bytes;
    // The buffer writes through to bytes, so the array can be compared directly after each
    // operation.
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadWrite));
    VMessage message = MakeMessage(1, 2, QStringLiteral(" текст "), "D3");
    ASSERT_TRUE(message.WriteToFile(device, VMessage::kMagicSent));
    EXPECT_EQ(bytes, FileRecord(VMessage::kMagicSent, 1, 2, "D3", QStringLiteral("текст")));

    // Writing leaves the device at the end of the record, and ReadFromFile starts from the current
    // position.
    ASSERT_TRUE(device.seek(0));
    VMessage back;
    int32_t magic = 0;
    ASSERT_TRUE(back.ReadFromFile(device, magic));
    EXPECT_EQ(magic, VMessage::kMagicSent);
    EXPECT_EQ(back, message);
    EXPECT_FALSE(back.ReadFromFile(device, magic)) << "end of the device";

    // The record is found through the offset passed in. The device itself stands at its end after
    // the reads above.
    ASSERT_TRUE(VMessage::MarkDeletedInFile(device, 0));
    EXPECT_EQ(bytes.left(4), QByteArray("MSGd"));
}

} // namespace
