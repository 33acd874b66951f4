/*
 * Pins down the bytes a document record packs to and how records travel through a stream, one by
 * one and as lists. The expected bytes are built by hand with WireBytes and compared with what
 * PackedOf or a MemoryIO holds, so a wrong order or width shows even if packing and unpacking
 * agree with each other. FilledRecord supplies the values, and reading back from the same MemoryIO
 * closes the loop. Tests of bad input first turn off throwing, so that the error code can be
 * compared and the target checked for being left as it was.
 */
#include "vdocumentrecord.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Seven Cyrillic letters, a space, the numero sign and a digit: ten bytes in Windows-1251 but
// nineteen in UTF-8, so a wrong encoding already shows in the length prefix.
const QString kCyrillicName = QStringLiteral("Договор №5");

// The numbers all differ from one another and from a new record's values, so two swapped fields or
// a forgotten one change the packed bytes. Spare is -2 and not -1, because -1 is what a new record
// holds there. The local tag 99 is set too, although it is not part of the packed form.
VDocumentRecord FilledRecord()
{
    VDocumentRecord r;
    r.SetLocalTag(99);
    r.SetHDoc(1001);
    r.SetName(kCyrillicName);
    r.SetExtension(QStringLiteral(".doc"));
    r.SetSize(2002);
    r.SetFlags(0x80020103u);
    r.SetAuthorId(3003);
    r.SetHolderId(4004);
    r.SetCreated(VServerTime::FromFields(2020, 1, 2, 3, 4, 5));
    r.SetModified(VServerTime::FromFields(2021, 6, 7, 8, 9, 10));
    r.SetVersion(5);
    r.SetVersionAuthorId(6006);
    r.SetCrc(0xDEADBEEF);
    r.SetCost(7);
    r.SetWorkingDir(QStringLiteral("/home/a/Документы"));
    r.SetShortComment(QStringLiteral("кратко"));
    r.SetSpare(-2);
    r.SetEdition(8);
    r.SetHFolder(9009);
    r.SetCategory(VDocumentRecord::CategoryOutgoing);
    r.SetDocKind(QStringLiteral("Письмо"));
    r.SetCorrespondent(QStringLiteral("ООО Ромашка"));
    r.SetCorrespondentDate(VServerTime::FromFields(2019, 11, 12, 0, 0, 0));
    r.SetCorrespondentRegNo(QStringLiteral("К-1"));
    r.SetRegNo(QStringLiteral("R-2"));
    r.SetPages(10);
    r.SetCopies(11);
    r.SetReplyToRegNo(QStringLiteral("A-3"));
    r.SetStoragePlace(QStringLiteral("Шкаф 4"));
    r.SetReplyRegNo(QStringLiteral("B-5"));
    r.SetReplyDate(VServerTime::FromFields(2022, 2, 3, 4, 5, 6));
    r.SetSentTo(QStringLiteral("Иванову"));
    r.SetEncoding(QStringLiteral("cp1251"));
    r.SetIntentions(QStringLiteral("правка"));
    r.SetLoanDate(VServerTime::FromFields(2023, 3, 4, 5, 6, 7));
    r.SetReturnDate(VServerTime::FromFields(2024, 4, 5, 6, 7, 8));
    return r;
}

TEST(DocumentRecordTest, NewRecordPacksToTwoHundredTwelveBytes)
{
    const VDocumentRecord record;
    EXPECT_EQ(record.GetHDoc(), 0);
    EXPECT_EQ(record.GetSpare(), -1);
    EXPECT_EQ(record.GetHFolder(), -1);
    // The size adds up from fifteen four-byte numbers (60), fourteen empty strings that are a bare
    // four-byte length each (56) and six times of sixteen bytes (96): 212 in all.
    const QByteArray expected = WireBytes()
                                    .I32(0).Str({}).Str({}) // hDoc, Name, Extension
                                    .I32(0).I32(0).I32(0).I32(0)
                                    .Zeros(32) // Created, Modified
                                    .I32(0).I32(0).I32(0).I32(0)
                                    .Str({}).Str({}) // WorkingDir, ShortComment
                                    .I32(-1).I32(0).I32(-1).I32(0) // Spare, Edition, hFolder, Category
                                    .Str({}).Str({}).Zeros(16).Str({}).Str({})
                                    .I32(0).I32(0)
                                    .Str({}).Str({}).Str({}).Zeros(16)
                                    .Str({}).Str({}).Str({}).Zeros(32);
    // Checked before the contents, so a wrong constant or a miscounted expectation stops the test
    // with two sizes and not with a long byte dump.
    ASSERT_EQ(expected.size(), VDocumentRecord::kEmptyPackedSize);
    EXPECT_EQ(PackedOf(record), expected);
}

TEST(DocumentRecordTest, FieldsPackInOrderWithWindows1251Strings)
{
    // The order here is the wire order and must not follow a reordering of members or setters. The
    // category travels as its number, 2 for CategoryOutgoing, and the local tag 99 appears
    // nowhere.
    const QByteArray expected = WireBytes()
                                    .I32(1001)
                                    .Str(kCyrillicName)
                                    .Str(QStringLiteral(".doc"))
                                    .I32(2002).U32(0x80020103u).I32(3003).I32(4004)
                                    .Time(2020, 1, 2, 3, 4, 5)
                                    .Time(2021, 6, 7, 8, 9, 10)
                                    .I32(5).I32(6006).U32(0xDEADBEEF).I32(7)
                                    .Str(QStringLiteral("/home/a/Документы"))
                                    .Str(QStringLiteral("кратко"))
                                    .I32(-2).I32(8).I32(9009).I32(2)
                                    .Str(QStringLiteral("Письмо"))
                                    .Str(QStringLiteral("ООО Ромашка"))
                                    .Time(2019, 11, 12, 0, 0, 0)
                                    .Str(QStringLiteral("К-1"))
                                    .Str(QStringLiteral("R-2"))
                                    .I32(10).I32(11)
                                    .Str(QStringLiteral("A-3"))
                                    .Str(QStringLiteral("Шкаф 4"))
                                    .Str(QStringLiteral("B-5"))
                                    .Time(2022, 2, 3, 4, 5, 6)
                                    .Str(QStringLiteral("Иванову"))
                                    .Str(QStringLiteral("cp1251"))
                                    .Str(QStringLiteral("правка"))
                                    .Time(2023, 3, 4, 5, 6, 7)
                                    .Time(2024, 4, 5, 6, 7, 8);
    // In the last check below, offset 4 skips hDoc, and the 14 bytes are the four of the Name
    // length, 10 with its low byte first, and the ten of the text.
    const QByteArray packed = PackedOf(FilledRecord());
    EXPECT_EQ(packed, expected);
    // "Договор №5": ten characters, one byte each, no terminator.
    EXPECT_EQ(packed.mid(4, 14), QByteArray::fromHex("0a000000c4eee3eee2eef020b935"));
}

TEST(DocumentRecordTest, SingleRecordTravelsAsLengthAndBlob)
{
    const VDocumentRecord sent = FilledRecord();
    MemoryIO io;
    ASSERT_EQ(sent.Put(io), 0);
    const QByteArray packed = PackedOf(sent);
    EXPECT_EQ(io.Data(), WireBytes().I32(int32_t(packed.size())).Raw(packed).Bytes());
    // Put hands the stream two blocks, the length and then the whole packed record, and not one
    // block per field.
    EXPECT_EQ(io.PutBlocks(), (QList<int32_t>{4, int32_t(packed.size())}));

    VDocumentRecord received;
    // The tag belongs to the receiver: Get must fill the other fields and leave -5 alone.
    // SameWireFields still holds although the tags are 99 and -5, because it does not compare
    // them.
    received.SetLocalTag(-5);
    ASSERT_EQ(received.Get(io), 0);
    EXPECT_TRUE(received.SameWireFields(sent));
    EXPECT_EQ(received.GetLocalTag(), -5);
    EXPECT_EQ(received.GetName(), kCyrillicName);
}

TEST(DocumentRecordTest, BytesAfterTheLastFieldAreIgnored)
{
    // The eleven extra bytes are counted in the announced length, so they belong to this record's
    // blob and not to the value after it.
    const QByteArray packed = PackedOf(FilledRecord()) + QByteArray("extra bytes");
    MemoryIO io(WireBytes().I32(int32_t(packed.size())).Raw(packed).I32(12345));
    VDocumentRecord received;
    ASSERT_EQ(received.Get(io), 0);
    EXPECT_TRUE(received.SameWireFields(FilledRecord()));
    // The blob is consumed whole; the next value is intact.
    int32_t next = 0;
    ASSERT_EQ(io.Get(next), 0);
    EXPECT_EQ(next, 12345);
}

TEST(DocumentRecordTest, ListsTravelPacked)
{
    MemoryIO io;
    ASSERT_EQ(io.PutArray(VDocumentRecordArray()), 0);
    // An empty list is not an empty message: the length 4 covers the count, which is 0.
    EXPECT_EQ(io.Data(), WireBytes().I32(4).I32(0).Bytes());
    // Starts with one element, so the check below fails if GetArray appends or leaves the target
    // alone when the count is 0.
    VDocumentRecordArray empty{VDocumentRecord()};
    ASSERT_EQ(io.GetArray(empty), 0);
    EXPECT_TRUE(empty.isEmpty());

    // A fresh record between two filled ones, and a last one with a null name, give neighbours of
    // different sizes, so a wrong step from one record to the next is noticed.
    VDocumentRecordArray list{FilledRecord(), VDocumentRecord(), FilledRecord()};
    list[2].SetName(QString());
    list[2].SetHDoc(3);
    // Starts the stream over, so that Data() below holds this list alone.
    io.SetData({});
    ASSERT_EQ(io.PutArray(list), 0);
    // Inside a list the records follow one another without a length of their own; the single
    // length in front covers the count and all of them.
    const QByteArray body = WireBytes().I32(3).Raw(PackedOf(list[0])).Raw(PackedOf(list[1])).Raw(PackedOf(list[2]));
    EXPECT_EQ(io.Data(), WireBytes().I32(int32_t(body.size())).Raw(body).Bytes());
    VDocumentRecordArray back;
    ASSERT_EQ(io.GetArray(back), 0);
    ASSERT_EQ(back.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(back[i].SameWireFields(list[i])) << i;
}

// A long list is read a piece at a time: records that straddle the pieces,
// and one larger than a piece, arrive whole and in order; bytes past the last
// record are dropped and what follows the list is read in step; a list cut
// short or holding a broken record fails and leaves the target as it was.
TEST(DocumentRecordTest, LongListsArriveWholeInOrderAndFailWhenCut)
{
    VDocumentRecordArray list;
    for (int i = 0; i < 5000; ++i) {
        VDocumentRecord record = FilledRecord();
        record.SetHDoc(i + 1);
        // Eight characters repeated 60000 times pack to 480000 bytes, more than 256 * 1024 =
        // 262144, so this one record cannot fit in a piece of that size.
        if (i == 2500)
            record.SetShortComment(QStringLiteral("длинный ").repeated(60000));
        list.append(record);
    }
    MemoryIO sent;
    ASSERT_EQ(sent.PutArray(list), 0);
    const QByteArray whole = sent.Data();
    // Keeps the test meaningful: if records became much smaller, the list might no longer span
    // several pieces and the checks below would prove little.
    ASSERT_GT(whole.size(), 3 * 256 * 1024);
    // Each call reads from a stream of its own with throwing off, so a failure comes back as a
    // code. The value after the list is read only on success, since after a cut there may be
    // nothing left to read.
    const auto readBack = [](const QByteArray &bytes, VDocumentRecordArray &back, int32_t *after = nullptr) {
        MemoryIO io(bytes);
        io.SetThrowOnError(0);
        const int32_t code = io.GetArray(back);
        if (after && code == 0)
            io.Get(*after);
        return code;
    };
    VDocumentRecordArray back;
    int32_t after = 0;
    ASSERT_EQ(readBack(WireBytes().Raw(whole).I32(77), back, &after), 0);
    ASSERT_EQ(back.size(), list.size());
    for (int i = 0; i < list.size(); ++i)
        ASSERT_TRUE(back[i].SameWireFields(list[i])) << i;
    EXPECT_EQ(after, 77);

    // Extra bytes inside the announced length.
    QByteArray padded = whole;
    padded.append("\x01\x02\x03", 3);
    // The length does not count its own four bytes, hence the minus 4. With three bytes appended
    // the announced length grows by 3 while the count stays 5000.
    const int32_t longer = int32_t(padded.size() - 4);
    std::memcpy(padded.data(), &longer, 4);
    after = 0;
    ASSERT_EQ(readBack(WireBytes().Raw(padded).I32(78), back, &after), 0);
    EXPECT_EQ(back.size(), list.size());
    EXPECT_EQ(after, 78);

    // Cut in the middle, as a connection that ends: an error, nothing kept.
    for (const qsizetype cut : {qsizetype(10), qsizetype(300000), whole.size() / 2, whole.size() - 1}) {
        // The cuts fall in different places: 10 bytes end inside the first hDoc, after the length
        // and the count; 300000 lies beyond the first 262144; the last one lacks a single byte.
        // The one element put in beforehand shows whether a partial list replaced it.
        VDocumentRecordArray kept{FilledRecord()};
        EXPECT_NE(readBack(whole.left(cut), kept), 0) << cut;
        EXPECT_EQ(kept.size(), 1) << cut;
    }

    // A record past the first piece whose text claims more than the list holds.
    QByteArray broken = whole;
    // Skips the list length, the count and 2000 records. The records before index 2500 are equally
    // long, 303 bytes each, so this gives 606008, well past 262144. Four bytes further, after
    // hDoc, stands the Name length, which becomes 0x7f000000.
    const qsizetype record = 4 + 4 + 2000 * PackedOf(list[0]).size();
    std::memcpy(broken.data() + record + 4, "\x00\x00\x00\x7f", 4);
    VDocumentRecordArray kept{FilledRecord()};
    MemoryIO io(WireBytes().Raw(broken).I32(79));
    io.SetThrowOnError(0);
    EXPECT_EQ(io.GetArray(kept), VIOErrors::BadRecord);
    EXPECT_EQ(kept.size(), 1);
    after = 0;
    // The announced length itself was right, so even after BadRecord the rest of the list must
    // have been consumed and the stream must stand at the next value.
    EXPECT_EQ(io.Get(after), 0);
    EXPECT_EQ(after, 79);
}

// A list repeats kinds, correspondents and folders row after row: the rows
// share one string for a repeated text, yet every row reads back exactly what
// was sent, and changing one row's text leaves the others alone.
TEST(DocumentRecordTest, ListRowsShareRepeatedTextsAndStayIndependent)
{
    struct Row
    {
        QString kind;
        QString correspondent;
    };
    // Rows 0 and 1 agree in both texts and rows 2 and 3 in the correspondent. The others are near
    // misses or empty, to catch sharing decided by length or by the previous row alone.
    const Row rows[] = {
        {QStringLiteral("Письмо"), QStringLiteral("ООО Ромашка")},
        {QStringLiteral("Письмо"), QStringLiteral("ООО Ромашка")},
        {QStringLiteral("Письма"), QStringLiteral("ООО Ромашкб")}, // same length, last letter differs
        {QString(), QStringLiteral("ООО Ромашкб")},
        {QStringLiteral("Письмо"), QStringLiteral("ООО «Ромашка»")},
        {QStringLiteral("Письмо"), QString()},
    };
    VDocumentRecordArray list;
    for (const Row &row : rows) {
        VDocumentRecord record = FilledRecord();
        record.SetDocKind(row.kind);
        record.SetCorrespondent(row.correspondent);
        list.append(record);
    }
    MemoryIO io;
    ASSERT_EQ(io.PutArray(list), 0);
    VDocumentRecordArray back;
    ASSERT_EQ(io.GetArray(back), 0);
    ASSERT_EQ(back.size(), list.size());
    for (qsizetype i = 0; i < back.size(); ++i) {
        EXPECT_TRUE(back[i].SameWireFields(list[i])) << i;
        EXPECT_EQ(back[i].GetDocKind(), rows[i].kind) << i;
        EXPECT_EQ(back[i].GetCorrespondent(), rows[i].correspondent) << i;
    }
    // These compare addresses, not texts: equal pointers mean that the two rows hold the same
    // string data. The third check makes sure that two kinds of equal length but different letters
    // do not.
    EXPECT_EQ(back[0].GetDocKind().constData(), back[1].GetDocKind().constData());
    EXPECT_EQ(back[2].GetCorrespondent().constData(), back[3].GetCorrespondent().constData());
    EXPECT_NE(back[1].GetDocKind().constData(), back[2].GetDocKind().constData());

    back[1].SetDocKind(QStringLiteral("Акт"));
    EXPECT_EQ(back[0].GetDocKind(), QStringLiteral("Письмо"));
}

TEST(DocumentRecordTest, CopiesAreIndependent)
{
    const VDocumentRecord source = FilledRecord();
    VDocumentRecord copy = source;
    // Unlike SameWireFields, operator== also looks at the local tag, so a copy has to carry it
    // along.
    EXPECT_EQ(copy, source);
    EXPECT_EQ(copy.GetLocalTag(), 99);
    copy.SetName(QStringLiteral("другое"));
    EXPECT_EQ(source.GetName(), kCyrillicName);
}

TEST(DocumentRecordTest, FlagsCategoryAndHolder)
{
    VDocumentRecord r;
    // Sets a bit that the calls below do not name, to show that SetFlag changes its own bit and
    // keeps the rest.
    r.SetFlags(0x80000000u);
    r.SetFlag(VDocumentRecord::FlagNoVersions, true);
    EXPECT_TRUE(r.KeepsNoVersions());
    r.SetFlag(VDocumentRecord::FlagNoVersions, false);
    EXPECT_EQ(r.GetFlags(), 0x80000000u) << "other bits are carried unchanged";
    r.SetFlags(VDocumentRecord::FlagOwnCommandLineToo);
    EXPECT_TRUE(r.HasOwnCommandLine());
    r.SetFlags(VDocumentRecord::FlagCompound | VDocumentRecord::FlagSigned | VDocumentRecord::FlagImportant
               | VDocumentRecord::FlagIndexed);
    EXPECT_TRUE(r.IsCompound() && r.IsSigned() && r.IsImportant() && r.IsIndexed());
    EXPECT_FALSE(r.HasOwnCommandLine() || r.IsHighlighted() || r.IsInAssignment());

    // Indexed by category number. 0 and 4 lie just outside the three named categories and must
    // give an empty text.
    const QString words[] = {QString(), QStringLiteral("Входящий"), QStringLiteral("Исходящий"),
                             QStringLiteral("Внутренний"), QString()};
    for (int category = 0; category <= 4; ++category)
        EXPECT_EQ(VDocumentRecord::CategoryText(category), words[category]);

    // A holder id of 0 means that nobody holds the document; otherwise the state depends on
    // whether the id equals the one passed in.
    r.SetHolderId(0);
    EXPECT_EQ(r.GetHolderState(7), VDocumentRecord::HolderState::Free);
    r.SetHolderId(7);
    EXPECT_EQ(r.GetHolderState(7), VDocumentRecord::HolderState::CurrentUser);
    EXPECT_EQ(r.GetHolderState(8), VDocumentRecord::HolderState::OtherUser);
}

TEST(DocumentRecordTest, ShortOrMalformedFormsFailWithoutTouchingTheRecord)
{
    const QByteArray packed = PackedOf(FilledRecord());
    // Every cut of the packed form is short of a field.
    for (int length = 0; length < packed.size(); ++length) {
        VByteBuffer buffer = BufferOf(packed.left(length));
        VDocumentRecord record;
        EXPECT_FALSE(record.Unpack(buffer)) << length;
        // A failed Unpack may stop anywhere up to the end of the buffer but must not move past it.
        EXPECT_LE(buffer.Position(), length);
    }

    // In a fresh record hDoc takes bytes 0 to 3 and the Name length bytes 4 to 7. As Name is
    // empty, the Extension length follows at once at offset 8.
    QByteArray negative = PackedOf(VDocumentRecord());
    std::memcpy(negative.data() + 4, "\xff\xff\xff\xff", 4); // Name length -1
    QByteArray pastEnd = PackedOf(VDocumentRecord());
    std::memcpy(pastEnd.data() + 8, "\x00\x10\x00\x00", 4); // Extension length 4096
    for (const QByteArray &bad : {negative, pastEnd, packed.left(100)}) {
        // The blob length matches the bytes given, so the error comes from the fields inside. The
        // 100-byte cut, for instance, ends six bytes into the working directory, whose text starts
        // at offset 94.
        MemoryIO io(WireBytes().I32(int32_t(bad.size())).Raw(bad));
        io.SetThrowOnError(0);
        VDocumentRecord record = FilledRecord();
        EXPECT_EQ(record.Get(io), VIOErrors::BadRecord);
        EXPECT_EQ(record, FilledRecord());
    }

    // Lengths and counts no reader may trust.
    const QByteArray streams[] = {
        WireBytes().I32(-1),                            // negative blob length
        WireBytes().I32(0x7fffffff),                    // more than the stream holds
        WireBytes().I32(8).I32(1000000000).I32(0),      // absurd count
        WireBytes().I32(8).I32(-3).I32(0),              // negative count
        WireBytes().I32(8).I32(2).Raw(packed.left(4)),  // count beyond the records
    };
    for (const QByteArray &bytes : streams) {
        MemoryIO io(bytes);
        io.SetThrowOnError(0);
        VDocumentRecordArray list{FilledRecord()};
        EXPECT_NE(io.GetArray(list), 0) << bytes.toHex().toStdString();
        EXPECT_EQ(list.size(), 1);
        // The same bytes must fail as a single record too: where the announced eight bytes are
        // present, they are far fewer than the 212 that even an empty record takes.
        MemoryIO single(bytes);
        single.SetThrowOnError(0);
        VDocumentRecord record;
        EXPECT_NE(record.Get(single), 0);
    }

    // With the throw flag (the normal case) the failure is an exception.
    MemoryIO io(WireBytes().I32(4).I32(0));
    VDocumentRecord record;
    // The four-byte blob holds hDoc and ends before the Name length. SetThrowOnError was not
    // called on this stream, so Get throws instead of returning the code.
    EXPECT_THROW(record.Get(io), VIOException);
}

} // namespace
