// Properties every record shares: raw records fill exactly their wire size
// and come back equal; packed records come back equal, ignore what follows
// them in a blob, and refuse every shortened form.
#include "vaccessrights.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vreportrecords.h"
#include "vsearchquery.h"
#include "vservertime.h"
#include "vsignaturerecords.h"
#include "vtaskinfo.h"
#include "vurl.h"
#include "vuserrecords.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

// A record with every field away from its default, so a field that is lost
// or misplaced shows.
template <typename R>
R Sample();

// Sample has no general definition, so a type listed in a suite without its own specialization
// fails to link. Order matters as well: a specialization must be declared before its first use,
// and later samples call the ones for times and URLs.
template <>
VServerTime Sample() { return VServerTime::FromFields(2024, 5, 17, 13, 45, 59); }
// The last argument of QTime is milliseconds, so that part is covered too. Building the moment in
// UTC keeps the sample the same on machines in different time zones.
template <>
VSystemTime Sample() { return VSystemTime::FromDateTime(QDateTime(QDate(2024, 5, 17), QTime(1, 2, 3, 4), QTimeZone::utc())); }
template <>
VURL Sample() { return VURL("P5-D7-V3"); }
template <>
VTaskId Sample() { return VTaskId(42); }
template <>
VRightEntry Sample() { return VRightEntry(26, -1); }
template <>
VNameListEntry Sample() { return VNameListEntry(3, QStringLiteral("Класс")); }
template <>
VFolderRightsRow Sample()
{
    VFolderRightsRow row;
    row.SetHFolder(1);
    row.SetPath(QStringLiteral("А\\Б"));
    row.SetMark(8, -1);
    row.SetHandleAt301(2);
    return row;
}
template <>
VTaskInfo Sample()
{
    // The two ids get different values, 1 and 2, so a read that puts one in place of the other
    // cannot come back equal.
    VTaskInfo task;
    task.SetId(VTaskId(1));
    task.SetDirective(QStringLiteral("Сделать"));
    task.SetDeadline(Sample<VServerTime>());
    task.SetDocument(Sample<VURL>());
    task.SetRemarks(QStringLiteral("ok"));
    task.SetSecondId(VTaskId(2));
    return task;
}
template <>
VTaskFilter Sample()
{
    VTaskFilter filter;
    filter.SetFirstId(VTaskId(1));
    filter.SetInt32(500, 7);
    filter.SetSecondId(VTaskId(2));
    return filter;
}
template <>
VFolderRecord Sample()
{
    VFolderRecord folder;
    folder.SetHFolder(4);
    folder.SetName(QStringLiteral("Папка"));
    folder.SetHasDocuments(1);
    folder.SetHParent(3);
    return folder;
}
template <>
VDocumentStatistics Sample()
{
    VDocumentStatistics statistics;
    statistics.SetCount(VDocumentStatistics::Words, 100);
    statistics.SetPresentationFormat(QStringLiteral("A4"));
    statistics.SetSizeInBytes(5);
    return statistics;
}
template <>
VVersionRecord Sample()
{
    VVersionRecord version;
    version.SetParentVersion(1);
    version.SetVersion(2);
    version.SetText(QStringLiteral("v2"));
    return version;
}
template <>
VCompoundLink Sample()
{
    VCompoundLink link;
    link.SetHMaster(1);
    link.SetHPart(2);
    link.SetRelativeFolder(QStringLiteral("sub"));
    link.SetFileName(QStringLiteral("a.doc"));
    link.SetValueAt518(3);
    return link;
}
template <>
VTakeRecord Sample()
{
    VTakeRecord take;
    take.SetDocument(VURL("D1"));
    take.SetIntentions(QStringLiteral("правка"));
    take.SetTakeTime(Sample<VServerTime>());
    // A planned return is given here, which covers the case opposite to the sixteen zero bytes of
    // a new record.
    take.SetPlannedReturn(Sample<VServerTime>());
    return take;
}
template <>
VUserInfo Sample()
{
    VUserInfo user;
    user.SetId(1);
    user.SetName(QStringLiteral("u"));
    user.SetPagingCompany(QStringLiteral("p"));
    return user;
}
template <>
VUserListEntry Sample()
{
    VUserListEntry entry;
    entry.SetId(1);
    entry.SetDisplayName(QStringLiteral("Имя"));
    entry.SetCarried({2, 3});
    return entry;
}
template <>
VConnectedUser Sample()
{
    VConnectedUser user;
    user.SetUserName(QStringLiteral("u"));
    user.SetConnectionTime(Sample<VSystemTime>());
    user.SetCount(9);
    return user;
}
template <>
VLogRecord Sample()
{
    VLogRecord record;
    record.SetTime(Sample<VServerTime>());
    record.SetObject(Sample<VURL>());
    record.SetText(QStringLiteral("событие"));
    record.SetOperation(1);
    return record;
}
template <>
VServerInfoRecord Sample()
{
    VServerInfoRecord record;
    record.SetText(QStringLiteral("Сервер"));
    record.SetByteAt271(0x7f);
    return record;
}
template <>
VReportPeriod Sample() { return VReportPeriod(Sample<VServerTime>(), Sample<VServerTime>(), 3); }
template <>
VDocumentRecord Sample()
{
    VDocumentRecord record;
    record.SetHDoc(1);
    record.SetName(QStringLiteral("Имя"));
    record.SetModified(Sample<VServerTime>());
    record.SetIntentions(QStringLiteral("x"));
    record.SetReturnDate(Sample<VServerTime>());
    return record;
}
template <>
VResolution Sample()
{
    VResolution resolution;
    resolution.SetDocument(Sample<VURL>());
    resolution.SetText(QStringLiteral("Да"));
    resolution.SetUser(VURL("U1"));
    return resolution;
}
template <>
VSearchQuery Sample()
{
    VSearchQuery query;
    query.SetText(VSearchQuery::Name, QStringLiteral("Имя"));
    query.SetNumber(VSearchQuery::TextLines, 9);
    return query;
}
template <>
VReportFilter Sample()
{
    VReportFilter filter;
    filter.SetText(5, QStringLiteral("t"));
    filter.SetSecondObject(VURL("U1"));
    filter.SetDate(5, Sample<VServerTime>());
    return filter;
}
template <>
VRegistrationRow Sample()
{
    VRegistrationRow row;
    // Only the text at index 6 is set and the lower ones keep their defaults, so a read that drops
    // or shifts a text gives an unequal row.
    row.SetText(6, QStringLiteral("последний"));
    return row;
}
template <>
VDepartmentExecutionRow Sample()
{
    VDepartmentExecutionRow row;
    row.SetDepartment(QStringLiteral("d"));
    row.SetLate(4);
    return row;
}
template <>
VNamedFlag Sample() { return VNamedFlag(QStringLiteral("n"), 1); }
template <>
VExecutionTable Sample()
{
    VExecutionTable table;
    table.SetName(QStringLiteral("t"));
    // Filling entry 49 and none below it makes the round trip depend on reading that far into the
    // table.
    table.SetLate(49, 5);
    return table;
}

// Typed tests need a fixture template to hang on. It stays empty because each test body makes its
// own data, and nothing is shared between types.
template <typename R>
class RawRecordTest : public ::testing::Test
{
};

// A typed test receives only a type, so the expected size is made part of one. The sizes are
// written out by hand and not taken from kWireSize, so a change to that constant shows as a
// failure. VReportPeriod, for example, is two 16-byte times and a 4-byte number, 36 bytes.
template <typename R, int32_t Size>
struct Raw
{
    using Record = R;
    static constexpr int32_t kSize = Size;
};

using RawRecords = ::testing::Types<
    Raw<VServerTime, 16>, Raw<VSystemTime, 16>, Raw<VURL, 64>, Raw<VTaskId, 4>, Raw<VRightEntry, 8>,
    Raw<VNameListEntry, 260>, Raw<VFolderRightsRow, 308>, Raw<VTaskInfo, 973>, Raw<VTaskFilter, 1017>,
    Raw<VFolderRecord, 275>, Raw<VDocumentStatistics, 311>, Raw<VVersionRecord, 263>, Raw<VCompoundLink, 522>,
    Raw<VTakeRecord, 351>, Raw<VUserInfo, 2092>, Raw<VUserListEntry, 272>, Raw<VConnectedUser, 566>,
    Raw<VLogRecord, 347>, Raw<VServerInfoRecord, 296>, Raw<VReportPeriod, 36>>;
// This has to come before the TYPED_TEST that uses it. The test then runs once for each Raw pair.
// VReportPeriod is also in the packed list further down, since it has both forms.
TYPED_TEST_SUITE(RawRecordTest, RawRecords);

TYPED_TEST(RawRecordTest, FillsExactlyItsSizeAndComesBack)
{
    using R = typename TypeParam::Record;
    // A type that does not meet the raw record concept stops the build here, ahead of any run.
    static_assert(VFixedRecord<R>);
    EXPECT_EQ(R::kWireSize, TypeParam::kSize);
    EXPECT_EQ(ImageOf(R()).size(), TypeParam::kSize);
    const R sample = Sample<R>();
    // The round trip depends on this: if the sample equalled a new record, a read that did nothing
    // would still leave an equal one behind.
    EXPECT_FALSE(sample == R()) << "the sample must differ from a new record";
    const QByteArray image = ImageOf(sample);
    ASSERT_EQ(image.size(), TypeParam::kSize);

    MemoryIO io;
    ASSERT_EQ(io.Put(sample), 0);
    // A raw record travels as its bare image, in one block and with no size in front.
    EXPECT_EQ(io.Data(), image);
    EXPECT_EQ(io.PutBlocks(), QList<int32_t>{TypeParam::kSize});
    R back;
    ASSERT_EQ(io.Get(back), 0);
    EXPECT_TRUE(back == sample);

    // A stream that ends one byte early fails the read.
    MemoryIO cut(image.left(image.size() - 1));
    // With throwing turned off, the failure arrives as the return code that the next line checks.
    cut.SetThrowOnError(0);
    EXPECT_EQ(cut.Get(back), VIOErrors::CantReceiveBlock);
    // The same cut is tried without a stream. Here the record itself must notice the missing byte
    // and return false; what it leaves in the target is not checked.
    VByteBuffer shortBuffer = BufferOf(image.left(image.size() - 1));
    EXPECT_FALSE(back.Read(shortBuffer));

    // Raw arrays: count, then the images back to back; counts the stream
    // cannot hold fail before anything is allocated. (A record that also has
    // a packed form travels packed in arrays.)
    if constexpr (IsPackedArrayType<R>)
        return;
    // One blank record for both sides: some records stamp the time they were made.
    const R blank;
    // A type that returned above never runs this part, but it is still compiled for it, because if
    // constexpr drops only its own branch. PutArray and GetArray must therefore accept lists of
    // every type in the suite.
    MemoryIO arrays;
    ASSERT_EQ(arrays.PutArray(QList<R>{sample, blank, sample}), 0);
    // For VTaskId this is 4 + 3 * 4 = 16 bytes. The blank record in the middle would show samples
    // that slid out of place.
    EXPECT_EQ(arrays.Data(), WireBytes().I32(3).Raw(image).Raw(ImageOf(blank)).Raw(image).Bytes());
    QList<R> list;
    ASSERT_EQ(arrays.GetArray(list), 0);
    ASSERT_EQ(list.size(), 3);
    EXPECT_TRUE(list[0] == sample && list[2] == sample);
    // Three bad counts are tried: a negative one, a huge one with no data after it, and a count of
    // 2 followed by a single record.
    for (const QByteArray &bad : {WireBytes().I32(-1).Bytes(), WireBytes().I32(0x7fffffff).Bytes(),
                                  WireBytes().I32(2).Raw(image).Bytes()}) {
        MemoryIO absurd(bad);
        absurd.SetThrowOnError(0);
        // The list starts with one record, so a failed read that cleared or extended it would
        // change the size checked below.
        QList<R> kept{sample};
        EXPECT_NE(absurd.GetArray(kept), 0);
        EXPECT_EQ(kept.size(), 1);
    }
}

template <typename R>
class PackedRecordTest : public ::testing::Test
{
};

using PackedRecords = ::testing::Types<VDocumentRecord, VResolution, VSearchQuery, VReportPeriod, VReportFilter,
                                       VRegistrationRow, VDepartmentExecutionRow, VNamedFlag, VExecutionTable>;
TYPED_TEST_SUITE(PackedRecordTest, PackedRecords);

TYPED_TEST(PackedRecordTest, ComesBackAndRefusesShortForms)
{
    using R = TypeParam;
    static_assert(VPackedRecord<R>);
    const R sample = Sample<R>();
    // As with raw records, a sample equal to a new record would let an Unpack that stores nothing
    // pass.
    EXPECT_FALSE(sample == R());
    const QByteArray packed = PackedOf(sample);

    // Trailing bytes inside the blob are ignored.
    MemoryIO io(WireBytes().I32(int32_t(packed.size() + 3)).Raw(packed).Raw("xyz", 3).I32(77));
    R back;
    // The blob size counts the three extra bytes, while 77 lies outside it. GetBlob must move on
    // by that size and not by what Unpack used, or the next number would start at "xyz".
    ASSERT_EQ(io.GetBlob(back), 0);
    EXPECT_TRUE(back == sample);
    int32_t next = 0;
    ASSERT_EQ(io.Get(next), 0);
    EXPECT_EQ(next, 77);

    // Each proper prefix is tried, from no bytes at all to one byte short, so a missing bounds
    // check on a single field is enough to fail. The length is printed to show where the cut was.
    for (int length = 0; length < packed.size(); ++length) {
        VByteBuffer buffer = BufferOf(packed.left(length));
        // A new record for each length keeps fields read in an earlier pass from carrying over.
        R cut;
        EXPECT_FALSE(cut.Unpack(buffer)) << length;
    }

    // Packed arrays, empty and not.
    const R blank;
    MemoryIO arrays;
    ASSERT_EQ(arrays.PutArray(QList<R>()), 0);
    ASSERT_EQ(arrays.PutArray(QList<R>{sample, blank}), 0);
    // A packed array is a blob whose content begins with the count, so an empty one is the size 4
    // followed by the count 0. A raw array starts with its count directly.
    EXPECT_EQ(arrays.Data().left(8), WireBytes().I32(4).I32(0).Bytes());
    // The list is not empty beforehand, so reading the empty array has to clear it and not merely
    // add nothing.
    QList<R> list{sample};
    ASSERT_EQ(arrays.GetArray(list), 0);
    EXPECT_TRUE(list.isEmpty());
    // The second array starts right after the first in the same stream; reading it correctly shows
    // that the empty one was consumed in full.
    ASSERT_EQ(arrays.GetArray(list), 0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0] == sample && list[1] == blank);
}

} // namespace
