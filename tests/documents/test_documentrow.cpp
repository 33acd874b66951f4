/*
 * Checks what a document list row shows for a record and when it drops what it has cached.
 * CardRecord supplies a filled record, a DocumentListInfoItem wraps it, and CellText passes the
 * row to BuildDocumentCell and returns the text to compare. Tests change the row's m_record
 * directly to vary a column, or go through SetRecord where the reset of cached state is the point.
 * CountingList stands in for the owning list when an image index is needed. The tests share the
 * fixture's time zone, as the expected dates depend on it.
 */
#include "documentlistinfoitem.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Keeps the zone fixed so the dates read the same everywhere.
class DocumentRowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Null when TZ was not set at all, which the teardown tells apart from a set but empty
        // value.
        s_oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library may keep using the previous zone until tzset reads TZ again, so each
        // change of the variable is followed by this call.
        tzset();
    }
    static void TearDownTestSuite()
    {
        if (s_oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", s_oldZone);
        tzset();
    }
    static QByteArray s_oldZone;
};
QByteArray DocumentRowTest::s_oldZone;

// Hands out image indexes and counts how often the file type was asked.
class CountingList : public VItemList
{
public:
    // Returns the icon id unchanged, so the expected 597 and 600 below are the ids the row asked
    // for, while 42 can only come from FileIconIndex.
    int ImageOfIcon(int iconId) override { return iconId; }
    int FileIconIndex(const VDocumentRecord &) override
    {
        ++fileTypeCalls;
        return 42;
    }
    int fileTypeCalls = 0;
};

// The text the document list's cell builder gives a row's cell, without a
// session, cache or open history.
QString CellText(DocumentListInfoItem &row, int32_t columnId)
{
    VDocumentCell cell;
    BuildDocumentCell(columnId, row, VDocumentCellSources(), cell);
    return cell.text;
}

// Category, holder, flags and loan date are left unset; the blank cells expected for them rely on
// that.
VDocumentRecord CardRecord()
{
    VDocumentRecord record;
    record.SetHDoc(1201);
    record.SetName(QStringLiteral("Приказ о премии"));
    record.SetExtension(QStringLiteral(".doc"));
    record.SetVersion(3);
    record.SetSize(1234567);
    record.SetCost(15);
    record.SetWorkingDir(QStringLiteral("/home/ivanov/Приказы"));
    // The fields are in UTC: 13:07 reads as 14:07 in January, and as 15:07 in July with summer
    // time.
    record.SetModified(VServerTime::FromFields(2001, 1, 5, 13, 7, 9));
    record.SetCreated(VServerTime::FromFields(2001, 7, 5, 13, 7, 9));
    record.SetDocKind(QStringLiteral("Приказ"));
    record.SetCorrespondent(QStringLiteral("ООО «Ромашка»"));
    record.SetRegNo(QStringLiteral("№ 17/3"));
    record.SetIntentions(QStringLiteral("правка"));
    record.SetPages(12);
    record.SetCopies(2);
    // Hour 24 rolls over to midnight of 5 January UTC, which Berlin shows as 1:00 on the 5th.
    record.SetReplyDate(VServerTime::FromFields(2001, 1, 4, 24, 0, 0));
    return record;
}

TEST_F(DocumentRowTest, RecordColumnsReadAsTheListShowsThem)
{
    DocumentListInfoItem row(CardRecord());
    // The carriage return and the line feed each become a space, hence the two spaces in the
    // expected text.
    row.m_record.SetShortComment(QStringLiteral("первая\r\nвторая"));
    // An unset LoanDate is expected as a single space, not as an empty string like the other unset
    // columns.
    const struct
    {
        int32_t column;
        const char16_t *text;
    } cases[] = {
        {VDocColumn::Version, u"3"},
        {VDocColumn::Size, u"1 234 567"}, // grouped as the list shows it
        {VDocColumn::Cost, u"15"},
        {VDocColumn::Handle, u""}, // the list shows no handles
        {VDocColumn::WorkingDir, u"/home/ivanov/Приказы"},
        {VDocColumn::Comment, u"первая  вторая"},
        {VDocColumn::Modified, u"Пт 5 янв. 2001 г. 14:07"},
        {VDocColumn::Created, u"Чт 5 июля 2001 г. 15:07"},
        {VDocColumn::ReplyDate, u"Пт 5 янв. 2001 г. 1:00"},
        {VDocColumn::LoanDate, u" "},
        {VDocColumn::DocKind, u"Приказ"},
        {VDocColumn::Correspondent, u"ООО «Ромашка»"},
        {VDocColumn::RegNo, u"№ 17/3"},
        {VDocColumn::Intentions, u"правка"},
        {VDocColumn::CardPages, u"12"},
        {VDocColumn::Copies, u"2"},
        {VDocColumn::Indexed, u""},
        {VDocColumn::Importance, u""},
        {VDocColumn::Holder, u""},
        {13, u""},
        {VDocColumn::Recognition, u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CellText(row, c.column), QString::fromUtf16(c.text)) << c.column;
    // The text is built in the cell, which is written.
    VDocumentCell cell;
    EXPECT_EQ(BuildDocumentCell(VDocColumn::Version, row, VDocumentCellSources(), cell), 1);
    EXPECT_EQ(cell.text, QStringLiteral("3"));
    EXPECT_TRUE(cell.write);
    EXPECT_TRUE(CellText(row, VDocColumn::Name).startsWith(QStringLiteral("Приказ о премии")));

    // The same row gave an empty Indexed cell above, so the text has to follow the record's
    // current flags.
    row.m_record.SetFlags(VDocumentRecord::FlagIndexed);
    EXPECT_EQ(CellText(row, VDocColumn::Indexed), QStringLiteral("да"));
}

TEST_F(DocumentRowTest, CategoryColumnNamesEveryKnownCategory)
{
    // Zero, 5 and -1 give an empty cell, not an error or a number.
    const struct
    {
        int32_t category;
        const char16_t *text;
    } cases[] = {{0, u""}, {1, u"Входящий"}, {2, u"Исходящий"}, {3, u"Внутренний"}, {5, u""},
                 {-1, u""}};
    DocumentListInfoItem row(CardRecord());
    for (const auto &c : cases) {
        row.m_record.SetCategory(c.category);
        EXPECT_EQ(CellText(row, VDocColumn::Category), QString::fromUtf16(c.text)) << c.category;
    }
}

// Without an extension, version 0 gives 600 whatever the category; a later version gives 597 for
// incoming and outgoing cards, but the file type's image for internal ones. An extension leads to
// the file type even at version 0.
TEST_F(DocumentRowTest, ImageIsChosenOnceByFileAndCategory)
{
    const struct
    {
        const char *name;
        const char16_t *extension;
        int32_t version;
        int32_t category;
        int image;
    } cases[] = {
        {"card without a version", u"", 0, VDocumentRecord::CategoryIncoming, 600},
        {"card without a version or category", u"", 0, VDocumentRecord::CategoryNone, 600},
        {"incoming card", u"", 2, VDocumentRecord::CategoryIncoming, 597},
        {"outgoing card", u"", 1, VDocumentRecord::CategoryOutgoing, 597},
        {"internal without a file type", u"", 1, VDocumentRecord::CategoryInternal, 42},
        {"a file", u".txt", 0, VDocumentRecord::CategoryIncoming, 42},
    };
    for (const auto &c : cases) {
        // A new list and row for each case start the count at zero with no image chosen yet.
        CountingList list;
        VDocumentRecord record = CardRecord();
        record.SetExtension(QString::fromUtf16(c.extension));
        record.SetVersion(c.version);
        record.SetCategory(c.category);
        DocumentListInfoItem row(record);
        row.m_list = &list;
        EXPECT_EQ(row.GetImageIndex(), c.image) << c.name;
        EXPECT_EQ(row.GetImageIndex(), c.image) << c.name;
        // At most one, not exactly one: the cards that get 597 or 600 need not ask for the file
        // type.
        EXPECT_LE(list.fileTypeCalls, 1) << c.name;
    }
    DocumentListInfoItem unlisted(CardRecord());
    EXPECT_EQ(unlisted.GetImageIndex(), 0);
}

TEST_F(DocumentRowTest, UnsignedDocumentNeedsNoSignature)
{
    // No session at all: an unsigned document must not need one.
    DocumentListInfoItem row(CardRecord());
    // Having nothing to load counts as success here, unlike LoadStatistics below, which returns 0.
    EXPECT_EQ(row.LoadSignature(), 1);
    EXPECT_EQ(CellText(row, VDocColumn::SignatureDate), QString());
    EXPECT_EQ(CellText(row, VDocColumn::SignatureAuthor), QString());
    EXPECT_FALSE(row.SignatureFailed());
    // Statistics without a session are simply not there.
    EXPECT_EQ(row.LoadStatistics(), 0);
    // Blank although the record has 12 pages: that number belongs to CardPages, while this column
    // depends on the statistics.
    EXPECT_EQ(CellText(row, VDocColumn::Pages), QString());
}

TEST_F(DocumentRowTest, NewRecordForgetsWhatWasFetched)
{
    CountingList list;
    DocumentListInfoItem row(CardRecord());
    row.m_list = &list;
    // Called for its side effect, so that the row has a chosen image to forget.
    row.GetImageIndex();
    row.SetStatisticsLoaded(true);
    row.SetSignatureLoaded(true);
    VDocumentRecord changed = CardRecord();
    changed.SetVersion(4);
    row.SetRecord(changed);
    // -1 marks an image not chosen yet; 0 would not do, as a row without a list returns it as its
    // index.
    EXPECT_EQ(row.m_icon, -1);
    EXPECT_FALSE(row.StatisticsLoaded());
    EXPECT_FALSE(row.SignatureLoaded());
    EXPECT_EQ(CellText(row, VDocColumn::Version), QStringLiteral("4"));
}

} // namespace
