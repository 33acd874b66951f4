/*
 * Checks the access rights of a class, the rule that decides whether a user has a right, and two
 * related lists with fixed-size entries. Rights exist as single bits, as indexes and in a separate
 * order used on the wire, and the tests keep these three apart. For each right there is a set of
 * entries, a subject and a mark, and IsGranted evaluates one such set for the subjects that a
 * caller's predicate accepts. Input that cannot be read must leave the receiving object as it was.
 */
#include "vaccessrights.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(AccessRightsTest, BitsAndIndexes)
{
    // The index is the bit's position, so 1 maps to 0, 32 to 5 and 256 to 8.
    const int32_t bits[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
    for (int32_t index = 0; index < 9; ++index) {
        EXPECT_EQ(RightBitToIndex(bits[index]), index);
        EXPECT_EQ(RightIndexToBit(index), bits[index]);
    }
    // Zero, values with several bits and single bits outside the nine are all refused. INT32_MIN
    // belongs to the last group: it is one bit, but the sign bit.
    for (int32_t notABit : {0, 3, 5, 512, -1, 0x30, INT32_MIN})
        EXPECT_EQ(RightBitToIndex(notABit), -1) << notABit;
    // An index has to be checked before it is used as a shift count. Shifting by 100 is undefined
    // for a 32-bit value, and 31 would reach the sign bit.
    for (int32_t notAnIndex : {9, -1, 31, 100})
        EXPECT_EQ(RightIndexToBit(notAnIndex), 0) << notAnIndex;

    VAccessRights rights;
    for (int32_t bit : bits)
        EXPECT_NE(rights.GetRightArray(bit), nullptr);
    // Callers get a null pointer for a value that is not a single right, so a bit from outside has
    // to be checked before the result is dereferenced.
    EXPECT_EQ(rights.GetRightArray(3), nullptr);
    EXPECT_EQ(rights.GetRightArray(512), nullptr);

    EXPECT_EQ(VAccessRights::RightName(VAccessRights::RONSign), QStringLiteral("RONSign"));
    EXPECT_EQ(VAccessRights::RightTitle(VAccessRights::RONRM), QStringLiteral("Редактировать/Переименовать"));
    EXPECT_EQ(VAccessRights::RightDescription(VAccessRights::RONV),
              QStringLiteral("Право видеть название док-та/папки в дереве/списке"));
    EXPECT_TRUE(VAccessRights::RightTitle(VAccessRights::RONVLog).isEmpty());
}

TEST(AccessRightsTest, EmptyClassTravelsAsIdNameAndNineZeros)
{
    VAccessRights rights;
    rights.SetClassId(12);
    rights.SetClassName(QStringLiteral("Бухгалтерия"));
    MemoryIO io;
    ASSERT_EQ(rights.Put(io), 0);
    WireBytes expected;
    expected.I32(12).Str(QStringLiteral("Бухгалтерия"));
    // Each zero is the entry count of one set. Empty sets are sent too, since the sets carry no
    // label and are told apart by their place.
    for (int i = 0; i < 9; ++i)
        expected.I32(0);
    EXPECT_EQ(io.Data(), expected.Bytes());
}

TEST(AccessRightsTest, SetsTravelInSlotOrder)
{
    // Each set holds one entry whose subject is the set's own bit.
    VAccessRights rights;
    rights.SetClassId(3);
    // Marks alternate, -1 for even indexes and 1 for odd ones, so both subject and mark reveal a
    // set sent in the wrong place.
    for (int32_t index = 0; index < 9; ++index) {
        const int32_t bit = RightIndexToBit(index);
        rights.GetRightArray(bit)->append(VRightEntry(bit, index % 2 ? 1 : -1));
    }
    rights.GetRightArray(VAccessRights::RONCS)->append(VRightEntry(77, 0));

    MemoryIO io;
    ASSERT_EQ(rights.Put(io), 0);
    WireBytes expected;
    expected.I32(3).Str({});
    // The wire order is not the order of the bits: 32 comes second and 16 fourth. Reading the sets
    // in index order would attach entries to the wrong rights.
    for (int32_t bit : {1, 32, 2, 16, 4, 8, 64, 128, 256}) {
        // The set for bit 32 has a second entry, so a count fixed at 1 would not pass either.
        expected.I32(bit == 32 ? 2 : 1).I32(bit).I32(RightBitToIndex(bit) % 2 ? 1 : -1);
        if (bit == 32)
            expected.I32(77).I32(0);
    }
    EXPECT_EQ(io.Data(), expected.Bytes());
    // Each set is its count, then its entries as one block.
    EXPECT_EQ(io.PutBlocks().mid(2, 4), (QList<int32_t>{4, 8, 4, 16}));

    VAccessRights back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, rights);
}

TEST(AccessRightsTest, OneRightTravelsWithItsIndex)
{
    VAccessRights rights;
    rights.SetClassId(9);
    rights.GetRightArray(VAccessRights::RONCS)->append(VRightEntry(5, 1));
    rights.GetRightArray(VAccessRights::RONCS)->append(VRightEntry(20, -1));

    MemoryIO io;
    // A single right is sent as class id, index, count and entries. Here RONCS, bit 32, goes out
    // as 5 and RONVLog, bit 256, as 8.
    ASSERT_EQ(rights.PutRight(io, VAccessRights::RONCS), 0);
    ASSERT_EQ(rights.PutRight(io, VAccessRights::RONVLog), 0);
    EXPECT_EQ(io.Data(), WireBytes().I32(9).I32(5).I32(2).I32(5).I32(1).I32(20).I32(-1)
                             .I32(9).I32(8).I32(0).Bytes());

    VAccessRights received;
    // GetRight reports which right arrived through this parameter, already converted from the
    // index back to the bit.
    int32_t bit = 0;
    ASSERT_EQ(received.GetRight(io, bit), 0);
    EXPECT_EQ(bit, VAccessRights::RONCS);
    EXPECT_EQ(received.GetClassId(), 9);
    EXPECT_EQ(*received.GetRightArray(VAccessRights::RONCS), *rights.GetRightArray(VAccessRights::RONCS));
    ASSERT_EQ(received.GetRight(io, bit), 0);
    EXPECT_EQ(bit, VAccessRights::RONVLog);

    io.SetThrowOnError(0);
    io.SetData({});
    // 3 has two bits and hence no index. The check has to come before the first write, or half a
    // record would be left in the stream.
    EXPECT_EQ(rights.PutRight(io, 3), VIOErrors::BadRecord);
    EXPECT_TRUE(io.Data().isEmpty());
    // The second number is the index. 9 is the first one past the valid range 0 to 8.
    io.SetData(WireBytes().I32(9).I32(9).I32(0));
    EXPECT_EQ(received.GetRight(io, bit), VIOErrors::BadRecord);
}

TEST(AccessRightsTest, ClassNameIsCutToItsField)
{
    const QString longName(300, QChar(u'Я'));
    // The 36 zero bytes are the nine empty sets. All 300 characters have to be consumed even
    // though 254 are kept, otherwise the rest of the name would be taken for counts.
    MemoryIO io(WireBytes().I32(1).Str(longName).Zeros(36));
    VAccessRights rights;
    ASSERT_EQ(rights.Get(io), 0);
    EXPECT_EQ(rights.GetClassName(), longName.left(254));
    rights.SetClassName(longName);
    EXPECT_EQ(rights.GetClassName().size(), 254);
}

TEST(AccessRightsTest, MalformedRightsLeaveTheRecordAlone)
{
    VAccessRights original;
    original.SetClassId(4);
    original.GetRightArray(VAccessRights::RONV)->append(VRightEntry(1, 1));
    // An entry takes 8 bytes, so a count of 0x10000000 asks for 0x80000000 bytes, which no longer
    // fits a signed 32-bit number. The last stream announces two entries for its third set and
    // supplies one.
    const QByteArray streams[] = {
        WireBytes().I32(1).I32(-5),                         // negative name length
        WireBytes().I32(1).Str({}).I32(0).I32(0x10000000),   // count beyond the stream
        WireBytes().I32(1).Str({}).I32(-1),                  // negative count
        WireBytes().I32(1).Str({}).I32(0).I32(0).I32(2).I32(1).I32(1), // cut short
    };
    for (const QByteArray &bytes : streams) {
        MemoryIO io(bytes);
        io.SetThrowOnError(0);
        VAccessRights rights = original;
        EXPECT_NE(rights.Get(io), 0);
        // Sets read before the error must not show up in the object, so the result may be taken
        // over just when the whole record has been read.
        EXPECT_EQ(rights, original);
    }
}

// One set of entries with the expected answer; what is printed when a case fails.
struct GrantCase
{
    const char *what;
    QList<VRightEntry> entries;
    bool granted;
};

TEST(AccessRightsTest, GrantAndDenyRule)
{
    // The user is 7 and belongs to groups 20 and 21; 99 is somebody else.
    const std::set<int32_t> concerned = {7, 20, 21};
    const auto concernsUser = [&](int32_t subject) { return concerned.count(subject) > 0; };
    // A right needs at least one grant and no deny among the subjects concerned, whatever order
    // the subjects come in. For the same subject just the first entry counts: {7, 1} followed by
    // {7, -1} grants, the reverse denies. A mark of 0 neither grants nor blocks.
    const GrantCase cases[] = {
        {"no entries", {}, false},
        {"user granted", {{7, 1}}, true},
        {"user denied", {{7, -1}}, false},
        {"only a mark of 0", {{7, 0}}, false},
        {"group granted", {{20, 1}}, true},
        {"grant to user, deny to group", {{7, 1}, {20, -1}}, false},
        {"deny to group, grant to user", {{20, -1}, {7, 1}}, false},
        {"grant to group, deny to user", {{20, 1}, {7, -1}}, false},
        {"others do not count", {{99, -1}, {99, 1}}, false},
        {"deny to another user", {{99, -1}, {21, 1}}, true},
        {"a subject's first entry speaks for it", {{7, 1}, {7, -1}}, true},
        {"a first deny wins", {{7, -1}, {7, 1}}, false},
        {"an unset group does not block", {{20, 0}, {21, 1}}, true},
    };
    for (const GrantCase &c : cases) {
        VAccessRights rights;
        *rights.GetRightArray(VAccessRights::RONO) = c.entries;
        EXPECT_EQ(rights.IsGranted(VAccessRights::RONO, concernsUser), c.granted) << c.what;
        // The other rights are untouched by the set.
        EXPECT_FALSE(rights.IsGranted(VAccessRights::RONV, concernsUser)) << c.what;
    }
    VAccessRights rights;
    // A value that is not a single right is answered with a refusal.
    EXPECT_FALSE(rights.IsGranted(3, concernsUser));
}

TEST(NameListTest, EntriesOfTwoHundredSixtyBytes)
{
    // The list is filled beforehand to show that a count of 0 empties it rather than leaving the
    // old entries.
    MemoryIO empty(WireBytes().I32(0));
    VNameList list;
    list.Add(VNameListEntry(1, QStringLiteral("x")));
    ASSERT_EQ(list.Get(empty), 0);
    EXPECT_EQ(list.GetCount(), 0);

    list.Add(VNameListEntry(5, QStringLiteral("Общий")));
    // 300 characters are cut to 255, so that the 256-byte field still ends with a zero byte.
    list.Add(VNameListEntry(-1, QString(300, QLatin1Char('n'))));
    MemoryIO io;
    ASSERT_EQ(list.Put(io), 0);
    EXPECT_EQ(io.Data(), WireBytes().I32(2).I32(5).Text(QStringLiteral("Общий"), 256).I32(-1)
                             .Fill(255, 'n').Zeros(1).Bytes());
    VNameList back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, list);

    // A name filling its field without terminator stays within the field.
    MemoryIO full(WireBytes().I32(2).I32(1).Fill(256, 'a').I32(2).Text(QStringLiteral("b"), 256));
    ASSERT_EQ(back.Get(full), 0);
    // With no zero byte in the field, 255 characters are taken. The second entry must still start
    // at its fixed distance of 260 bytes, which its id of 2 confirms.
    EXPECT_EQ(back.Entries()[0].GetName(), QString(255, QLatin1Char('a')));
    EXPECT_EQ(back.Entries()[1].GetId(), 2);

    // A million entries are announced and 4 bytes follow. The two entries read before have to
    // survive the failure.
    MemoryIO absurd(WireBytes().I32(1000000).I32(1));
    absurd.SetThrowOnError(0);
    EXPECT_NE(back.Get(absurd), 0);
    EXPECT_EQ(back.GetCount(), 2);
}

TEST(FolderRightsTest, RowLayoutAndList)
{
    // Every number in the row is different, so a field read from or written to the wrong offset is
    // noticed.
    VFolderRightsRow row;
    row.SetHFolder(0x11);
    row.SetHDoc(0x22);
    row.SetSubjectId(0x33);
    row.SetKind(VFolderRightsRow::kKindDocument);
    row.SetPath(QStringLiteral("Архив\\Договоры\\Поставка"));
    row.SetOwnRights(0x44);
    row.SetValueAt276(0x55);
    row.SetValueAt280(0x66);
    row.SetHClass(0x77);
    row.SetValueAt288(0x88);
    for (int32_t i = 0; i < 9; ++i)
        row.SetMark(i, int8_t(i % 3 - 1));
    row.SetHandleAt301(0x99);
    // The name is not set separately; it is the part of the path after the last backslash.
    EXPECT_EQ(row.GetName(), QStringLiteral("Поставка"));

    // Four numbers and the 256-byte path fill offsets 0 to 271, and five more numbers reach 291.
    // The nine one-byte marks occupy 292 to 300, so the last handle starts at the unaligned offset
    // 301 and ends at 304. Three padding bytes complete the 308.
    WireBytes expected;
    expected.I32(0x11).I32(0x22).I32(0x33).I32(1).Text(QStringLiteral("Архив\\Договоры\\Поставка"), 256)
        .I32(0x44).I32(0x55).I32(0x66).I32(0x77).I32(0x88);
    for (int32_t i = 0; i < 9; ++i)
        expected.I8(int8_t(i % 3 - 1));
    expected.I32(0x99).Zeros(3);
    ASSERT_EQ(expected.Size(), VFolderRightsRow::kWireSize);
    EXPECT_EQ(ImageOf(row), expected.Bytes());

    // Padding bytes are carried as they came.
    QByteArray withPadding = expected.Bytes();
    // Offset 305 is the first padding byte. Dropping its value would make a row that was read and
    // sent on differ from the original.
    withPadding[305] = 'x';
    VByteBuffer buffer = BufferOf(withPadding);
    VFolderRightsRow carried;
    ASSERT_TRUE(carried.Read(buffer));
    EXPECT_EQ(ImageOf(carried), withPadding);

    VFolderRightsList list;
    // Append returns the index of the new row.
    EXPECT_EQ(list.Append(row), 0);
    EXPECT_EQ(list.Append(VFolderRightsRow()), 1);
    // Starts from a recognisable row, to show that an index outside the list leaves the output
    // parameter alone.
    VFolderRightsRow out = carried;
    EXPECT_FALSE(list.GetAt(2, out));
    EXPECT_FALSE(list.GetAt(-1, out));
    EXPECT_EQ(out, carried);
    ASSERT_TRUE(list.GetAt(0, out));
    EXPECT_EQ(out, row);

    MemoryIO io;
    ASSERT_EQ(list.Put(io), 0);
    // A 4-byte count and two rows of 308 bytes, with nothing between the rows.
    EXPECT_EQ(io.Data().size(), 4 + 2 * 308);
    EXPECT_EQ(Int32At(io.Data(), 0), 2);
    VFolderRightsList back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, list);

    VFolderRightsList copy;
    copy.Assign(list);
    EXPECT_EQ(copy, list);
    MemoryIO none(WireBytes().I32(0));
    // A received count of 0 replaces the two copied rows with an empty list.
    ASSERT_EQ(copy.Get(none), 0);
    EXPECT_EQ(copy.GetCount(), 0);
}

} // namespace
