/*
 * Pins down the wire layout, defaults and edge cases of the folder, statistics, version, link,
 * take, state, resolution, search and location records. Expected bytes are spelled out by hand
 * with WireBytes, field by field in wire order, and compared with what ImageOf gives for raw
 * records, PackedOf for packed ones, or what Put leaves in a MemoryIO. Many tests then read the
 * same MemoryIO back and expect an equal record. Reads meant to fail are checked for their result,
 * and several also for leaving the target as it was. Moving a field or changing a default
 * therefore means changing the matching chain here.
 */
#include "vfolderrecords.h"
#include "vobjectlocation.h"
#include "vsearchquery.h"
#include "vsignaturerecords.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

TEST(FolderRecordTest, LayoutAndDefaults)
{
    // A new folder has -1 in both handles, but zeros in the flags, the other numbers and the name.
    // The size is 4 + 255 + 4 * 4 = 275 bytes.
    EXPECT_EQ(ImageOf(VFolderRecord()), WireBytes().I32(-1).Zeros(255).I32(0).I32(0).I32(0).I32(-1).Bytes());
    EXPECT_FALSE(VFolderRecord().HoldsDocuments());

    VFolderRecord folder;
    folder.SetHFolder(7);
    folder.SetName(QStringLiteral("Договоры"));
    folder.SetFlags(0x10);
    folder.SetValueAt263(-3);
    folder.SetHasDocuments(1);
    folder.SetHParent(5);
    const QByteArray image = ImageOf(folder);
    EXPECT_EQ(image, WireBytes().I32(7).Text(QStringLiteral("Договоры"), 255).I32(0x10).I32(-3).I32(1).I32(5).Bytes());
    EXPECT_TRUE(folder.HoldsDocuments());

    // A name filling its field is read within it; the next field is intact.
    QByteArray full = image;
    // The name starts at offset 4, after the folder handle. With all 255 bytes filled there is no
    // terminating zero, so the read has to stop by length: it yields 254 characters, and the flags
    // still come from offset 4 + 255 = 259.
    full.replace(4, 255, QByteArray(255, 'N'));
    VByteBuffer buffer = BufferOf(full);
    VFolderRecord read;
    ASSERT_TRUE(read.Read(buffer));
    EXPECT_EQ(read.GetName().size(), 254);
    EXPECT_EQ(read.GetFlags(), 0x10);
    EXPECT_EQ(read.GetHParent(), 5);
}

TEST(FolderRecordTest, ArrayOfSubFolders)
{
    VFolderRecordArray folders;
    // Growing the array fills it with default records, which is why the last one already has the
    // handle -1.
    folders.SetSize(3);
    EXPECT_EQ(folders.GetSize(), 3);
    EXPECT_EQ(folders[2].GetHFolder(), -1);
    folders[1].SetName(QStringLiteral("B"));
    VFolderRecord out;
    // Index 3 is one past the end, so GetAt returns false and must not write to its output; the
    // marker name would show it if it did.
    out.SetName(QStringLiteral("untouched"));
    EXPECT_FALSE(folders.GetAt(3, out));
    EXPECT_EQ(out.GetName(), QStringLiteral("untouched"));
    ASSERT_TRUE(folders.GetAt(1, out));
    EXPECT_EQ(out.GetName(), QStringLiteral("B"));

    MemoryIO io;
    ASSERT_EQ(io.PutArray(folders), 0);
    // The count takes 4 bytes and the records 3 * 275 = 825. They leave as two blocks, because the
    // records are written together and not one at a time.
    EXPECT_EQ(io.Data().size(), 4 + 3 * 275);
    EXPECT_EQ(io.PutBlocks(), (QList<int32_t>{4, 3 * 275}));
    VFolderRecordArray back;
    ASSERT_EQ(io.GetArray(back), 0);
    EXPECT_EQ(back, folders);
}

TEST(DocumentStatisticsTest, UnknownNumbersAreMinusOne)
{
    const VDocumentStatistics statistics;
    WireBytes expected;
    // Nine counts, the 255-byte format text, four carried numbers and the size make 36 + 255 + 20
    // = 311 bytes. An unknown number travels as -1, and NumberText shows it as empty text.
    for (int i = 0; i < 9; ++i)
        expected.I32(-1);
    expected.Zeros(255).I32(-1).I32(-1).I32(-1).I32(-1).I32(-1);
    EXPECT_EQ(ImageOf(statistics), expected.Bytes());
    EXPECT_TRUE(VDocumentStatistics::NumberText(statistics.GetCount(VDocumentStatistics::Pages)).isEmpty());
    EXPECT_EQ(VDocumentStatistics::NumberText(12), QStringLiteral("12"));
    EXPECT_EQ(VDocumentStatistics::CountTitle(VDocumentStatistics::MultimediaClips), QStringLiteral("Фрагментов мультимедиа"));

    VDocumentStatistics filled;
    // Distinct values, 0 to 80 in steps of ten, make swapped counts visible. CountTotal has to
    // match the nine counts in the image, or some would stay at -1 and the comparison would fail.
    for (int i = 0; i < VDocumentStatistics::CountTotal; ++i)
        filled.SetCount(i, i * 10);
    filled.SetPresentationFormat(QStringLiteral("Экран 4:3"));
    filled.SetCarried({1, 2, 3, 4});
    filled.SetSizeInBytes(65536);
    WireBytes image;
    for (int i = 0; i < 9; ++i)
        image.I32(i * 10);
    image.Text(QStringLiteral("Экран 4:3"), 255).I32(1).I32(2).I32(3).I32(4).I32(65536);
    EXPECT_EQ(ImageOf(filled), image.Bytes());
}

TEST(VersionAndLinkTest, Layouts)
{
    VVersionRecord version;
    version.SetParentVersion(2);
    version.SetVersion(3);
    version.SetText(QStringLiteral("правка"));
    EXPECT_EQ(ImageOf(version), WireBytes().I32(2).I32(3).Text(QStringLiteral("правка"), 255).Bytes());

    VCompoundLink link;
    // Unlike a folder, a new link has zero handles. The size is 4 + 4 + 255 + 255 + 4 = 522, which
    // puts the last number at offset 518.
    EXPECT_EQ(ImageOf(link), QByteArray(522, '\0'));
    link.SetHMaster(10);
    link.SetHPart(11);
    link.SetRelativeFolder(QStringLiteral("части\\рис"));
    link.SetFileName(QStringLiteral("схема.png"));
    link.SetValueAt518(4);
    EXPECT_EQ(ImageOf(link), WireBytes().I32(10).I32(11).Text(QStringLiteral("части\\рис"), 255)
                                 .Text(QStringLiteral("схема.png"), 255).I32(4).Bytes());
    // IsMaster compares the two handles: 10 with 11 is a part, 10 with 10 is the master itself.
    EXPECT_FALSE(link.IsMaster());
    link.SetHPart(10);
    EXPECT_TRUE(link.IsMaster());
}

TEST(TakeRecordTest, NoPlannedReturnIsSixteenZeroBytes)
{
    // A 64-byte URL, 255 bytes of text and two 16-byte times make 351. Neither time is filled in
    // on construction.
    EXPECT_EQ(ImageOf(VTakeRecord()), QByteArray(351, '\0'));
    VTakeRecord take;
    // Version 0 adds nothing to the URL text: the image below holds "D12", with no "-V" part.
    take.SetDocument(VURL().MakeDocument(12, 0));
    take.SetIntentions(QStringLiteral("исправить"));
    take.SetTakeTime(VServerTime::FromFields(2024, 5, 17, 9, 0, 0));
    const QByteArray image = ImageOf(take);
    EXPECT_EQ(image, WireBytes().Url("D12").Text(QStringLiteral("исправить"), 255).Time(2024, 5, 17, 9, 0, 0)
                         .Zeros(16).Bytes());
    // The planned return starts at 64 + 255 + 16 = 335 and stays zero until it is set.
    EXPECT_EQ(image.mid(335), QByteArray(16, '\0'));
}

TEST(DocumentStateTest, IntTimeAndString)
{
    const VDocumentState state(5, VServerTime::FromFields(2024, 5, 17, 9, 0, 0), QStringLiteral("Утверждаю"));
    MemoryIO io;
    ASSERT_EQ(state.Put(io), 0);
    EXPECT_EQ(io.Data(), WireBytes().I32(5).Time(2024, 5, 17, 9, 0, 0).Str(QStringLiteral("Утверждаю")).Bytes());
    VDocumentState back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, state);

    // The number and the time take 4 + 16 = 20 bytes, so the data ends two bytes into the string.
    // Get must then fail without having stored the fields it did read.
    MemoryIO cut(io.Data().left(22));
    cut.SetThrowOnError(0);
    EXPECT_NE(back.Get(cut), 0);
    EXPECT_EQ(back, state);
}

TEST(ResolutionTest, PackedFormSingleAndList)
{
    // Packed text is a length followed by characters, not a fixed field, so a blank resolution
    // takes 64 + 4 + 16 + 64 = 148 bytes.
    EXPECT_EQ(PackedOf(VResolution()), WireBytes().Zeros(64).I32(0).Zeros(16).Zeros(64).Bytes());
    VResolution resolution;
    resolution.SetDocument(VURL("D12-V2"));
    resolution.SetText(QStringLiteral("Согласовано"));
    resolution.SetDate(VServerTime::FromFields(2024, 5, 17, 0, 0, 0));
    resolution.SetUser(VURL().MakeUser(26));
    const QByteArray packed = WireBytes().Url("D12-V2").Str(QStringLiteral("Согласовано"))
                                  .Time(2024, 5, 17, 0, 0, 0).Url("U26");
    EXPECT_EQ(PackedOf(resolution), packed);

    MemoryIO io;
    ASSERT_EQ(resolution.Put(io), 0);
    // Put sends the packed form as a blob with its size in front; PackedOf returns it without that
    // prefix.
    EXPECT_EQ(io.Data(), WireBytes().I32(int32_t(packed.size())).Raw(packed).Bytes());
    VResolution back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, resolution);

    io.SetData({});
    ASSERT_EQ(io.PutArray(QList<VResolution>{resolution, VResolution()}), 0);
    QList<VResolution> list;
    ASSERT_EQ(io.GetArray(list), 0);
    EXPECT_EQ(list, (QList<VResolution>{resolution, VResolution()}));

    // The blob is complete as a blob: it announces 100 bytes and 100 follow. Unpacking is what
    // runs short, as even an empty text needs 148, hence BadRecord and not a stream error.
    MemoryIO cut(WireBytes().I32(100).Raw(packed.left(100)));
    cut.SetThrowOnError(0);
    EXPECT_EQ(back.Get(cut), VIOErrors::BadRecord);
    EXPECT_EQ(back, resolution);
}

TEST(SearchQueryTest, NewQueryPacksItsDisplayLimitsLast)
{
    const VSearchQuery query;
    WireBytes expected;
    // The packed form ends with four numbers: the flags, then three limits that are not zero in a
    // new query.
    expected.I32(0).Str({}).Str({}).Str({}).Str({}).I32(0).Zeros(32).Str({}).Str({}).Zeros(32)
        .Str({}).Str({}).Str({}).Zeros(32).Str({}).Str({}).I32(0).I32(0).Str({}).Zeros(32).Str({})
        .I32(0).Str({}).Zeros(64).Str({}).I32(0).I32(170).I32(255).I32(3);
    EXPECT_EQ(PackedOf(query), expected.Bytes());

    MemoryIO io;
    VSearchQuery filled;
    filled.SetNumber(VSearchQuery::Category, 2);
    filled.SetText(VSearchQuery::Name, QStringLiteral("Договор"));
    filled.SetDate(VSearchQuery::ReturnedTo, VServerTime::FromFields(2024, 1, 1, 0, 0, 0));
    filled.SetText(VSearchQuery::FullText, QStringLiteral("поставка"));
    filled.SetNumber(VSearchQuery::MaxDocuments, 50);
    ASSERT_EQ(filled.Put(io), 0);
    const QByteArray bytes = io.Data();
    // Offset 4 skips the blob size, so the category is the first packed field. The final numbers
    // are found from the end, which avoids adding up the variable texts. Nothing here sets the
    // flags directly: setting FullText turned the flag on.
    EXPECT_EQ(Int32At(bytes, 4), 2);
    EXPECT_EQ(Int32At(bytes, bytes.size() - 12), 50);
    EXPECT_EQ(Int32At(bytes, bytes.size() - 16), VSearchQuery::kFlagFullText);
    VSearchQuery back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, filled);

    // Emptying the words keeps the flag; only a fresh query starts without it.
    filled.SetText(VSearchQuery::FullText, QString());
    EXPECT_EQ(filled.GetNumber(VSearchQuery::Flags), VSearchQuery::kFlagFullText);
    EXPECT_EQ(VSearchQuery().GetNumber(VSearchQuery::Flags), 0);
}

TEST(SearchQueryTest, WhatCountsAsACriterion)
{
    // Each helper sets one field on a new query, so the result of IsEmpty depends on that field
    // alone.
    const auto withText = [](VSearchQuery::TextField field, const QString &text) {
        VSearchQuery query;
        query.SetText(field, text);
        return query;
    };
    const auto withNumber = [](VSearchQuery::NumberField field, int32_t value) {
        VSearchQuery query;
        query.SetNumber(field, value);
        return query;
    };
    const auto withDate = [](const VServerTime &date) {
        VSearchQuery query;
        query.SetDate(VSearchQuery::ModifiedFrom, date);
        return query;
    };
    // Flags and the display limit are not criteria, and an encoding counts only when longer than
    // the one character tried here. Dates are checked by the range of each part, not against the
    // calendar: 31 February at 24:60:60 counts, while month 13 or hour 25 does not.
    const struct
    {
        const char *what;
        VSearchQuery query;
        bool empty;
    } cases[] = {
        {"new", VSearchQuery(), true},
        {"one-character encoding", withText(VSearchQuery::Encoding, QStringLiteral("1")), true},
        {"two-character encoding", withText(VSearchQuery::Encoding, QStringLiteral("KO")), false},
        {"a name", withText(VSearchQuery::Name, QStringLiteral("x")), false},
        {"words to find", withText(VSearchQuery::FullText, QStringLiteral("w")), false},
        {"a category", withNumber(VSearchQuery::Category, 1), false},
        {"a holder", withNumber(VSearchQuery::HolderId, 5), false},
        {"size up to", withNumber(VSearchQuery::SizeTo, 100), false},
        {"flags", withNumber(VSearchQuery::Flags, 8), true},
        {"display limit", withNumber(VSearchQuery::MaxDocuments, 10), true},
        {"a date", withDate(VServerTime::FromFields(2024, 2, 31, 24, 60, 60)), false},
        {"month 13", withDate(VServerTime::FromFields(2024, 13, 1, 0, 0, 0)), true},
        {"day 0", withDate(VServerTime::FromFields(2024, 1, 0, 0, 0, 0)), true},
        {"negative year", withDate(VServerTime::FromFields(-1, 1, 1, 0, 0, 0)), true},
        {"hour 25", withDate(VServerTime::FromFields(2024, 1, 1, 25, 0, 0)), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.query.IsEmpty(), c.empty) << c.what;
    EXPECT_EQ(VSearchQuery::EmptyQueryText(), QStringLiteral("Вы не указали {4}условий{n} поиска!"));
}

TEST(ObjectLocationTest, PlacesAndTargets)
{
    const VNamedHandle none;
    EXPECT_EQ(none.GetHFolder(), -1);
    const VNamedHandle place(QStringLiteral("Отчёт"), 7, QStringLiteral("Архив"));
    MemoryIO io;
    ASSERT_EQ(place.Put(io), 0);
    // The fields are written bare, with no blob size in front, unlike a resolution or a query.
    EXPECT_EQ(io.Data(), WireBytes().Str(QStringLiteral("Отчёт")).I32(7).Str(QStringLiteral("Архив")).Bytes());
    VNamedHandle back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, place);

    const VObjectLocation location;
    // An empty location has -1 as its folder handle but 0 as its document handle, so a test for
    // one being absent does not work for the other.
    EXPECT_EQ(location.GetWhat(), 0);
    EXPECT_EQ(location.GetHFolder(), -1);
    EXPECT_EQ(location.GetHDoc(), 0);
    const VObjectLocation document = VObjectLocation::Document(12);
    EXPECT_TRUE(document.HasDocument());
    EXPECT_FALSE(document.HasFolder());
    EXPECT_EQ(document.GetHDoc(), 12);
    EXPECT_TRUE(VObjectLocation::Folder(3).HasFolder());
}

} // namespace
