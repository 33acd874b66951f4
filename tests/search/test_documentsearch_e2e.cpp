// The document and folder search of the client against a real server.

#include "searchfixture.h"

#include "vdocumentsearch.h"
#include "vfoldersearch.h"

#include <QSet>

namespace {

using Names = QSet<QString>;
using Q = VSearchQuery;

} // namespace

TEST_F(SearchE2E, SearchFindsExactlyTheDocumentsItsConditionsDescribe)
{
    // The date conditions below are built around this one moment. The lambdas hold it by
    // reference, which is fine because they run within this test.
    const QDateTime now = QDateTime::currentDateTime();
    const QString supply = QStringLiteral("Кварц-отчёт о поставке");
    const QString repair = QStringLiteral("Кварц-отчёт о ремонте");
    const QString note = QStringLiteral("Кварц-записка");
    // Each case fills a fresh query, and the titles found must equal the expected set exactly, so
    // an extra hit fails as surely as a missing one.
    const struct
    {
        const char *what;
        std::function<void(VSearchQuery &)> fill;
        Names expected;
    } cases[] = {
        {"name mask", [](Q &q) { q.SetText(Q::Name, QStringLiteral("кварц-отчёт*")); }, {supply, repair}},
        {"author",
         [this](Q &q) {
             q.SetText(Q::Name, QStringLiteral("Кварц*"));
             q.SetNumber(Q::AuthorId, m_ivanov->userId);
         },
         {note}},
        {"created in a range holding today",
         [&](Q &q) {
             q.SetText(Q::Name, QStringLiteral("Кварц*"));
             q.SetDate(Q::CreatedFrom, VServerTime(now.addDays(-1)));
             q.SetDate(Q::CreatedTo, VServerTime(now.addDays(1)));
         },
         {supply, repair, note}},
        {"created in a range that ended yesterday",
         [&](Q &q) {
             // The range ends a day ago, while SetUp created the documents just now, so none may
             // match although the name mask fits all three.
             q.SetText(Q::Name, QStringLiteral("Кварц*"));
             q.SetDate(Q::CreatedFrom, VServerTime(now.addDays(-30)));
             q.SetDate(Q::CreatedTo, VServerTime(now.addDays(-1)));
         },
         {}},
        {"a word in the text", [](Q &q) { q.SetText(Q::FullText, QStringLiteral("цемент")); }, {supply, note}},
        {"a word in the text, another left out",
         [](Q &q) { q.SetText(Q::FullText, QStringLiteral("+цемент -ремонта")); },
         {supply}},
        {"a mask in the text", [](Q &q) { q.SetText(Q::FullText, QStringLiteral("подр?дчик")); }, {repair}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VSearchQuery query;
        c.fill(query);
        VDocumentSearch search;
        VRequestStatus status;
        // Start runs the query and FetchAll then brings in the records; both must succeed before
        // the results are compared.
        ASSERT_TRUE(search.Start(query, status)) << status.GetText().toStdString();
        ASSERT_TRUE(search.FetchAll(status)) << status.GetText().toStdString();
        EXPECT_EQ(search.Count(), c.expected.size());
        EXPECT_EQ(TitlesOf(search.Records()), c.expected);
        // Fragments go with records one to one.
        EXPECT_EQ(search.Fragments().size(), search.Records().size());
    }
}

TEST_F(SearchE2E, EachNewSearchEndsThePreviousResultSetAndTheLastEndsWithTheSearch)
{
    VRequestStatus status;
    VDocumentRecordArray records;
    QStringList fragments;
    int32_t last = -1;
    {
        // The block ends the life of the search, so that the check after it can show that its
        // destructor closed the last result set.
        VDocumentSearch search;
        VSearchQuery query;
        query.SetText(Q::Name, QStringLiteral("Кварц*"));
        ASSERT_TRUE(search.Start(query, status));
        const int32_t first = search.Handle();
        ASSERT_NE(first, -1);
        ASSERT_TRUE(search.EndOpen(status));
        EXPECT_EQ(search.Handle(), -1);
        // The handle kept from before EndOpen must no longer be accepted by the server.
        EXPECT_FALSE(Session().GetSearchResults(first, 0, 2, records, fragments, status));
        // Clears the error left by the expected failure before the status is used again.
        status.Clear();
        ASSERT_TRUE(search.Start(query, status));
        last = search.Handle();
        ASSERT_TRUE(Session().GetSearchResults(last, 0, 2, records, fragments, status));
    }
    EXPECT_FALSE(Session().GetSearchResults(last, 0, 2, records, fragments, status));
}

TEST_F(SearchE2E, SavedHitsAreLinkedIntoTheFolderAndStayWhereTheyWere)
{
    const int32_t target = NewFolder(QStringLiteral("Кварц-подборка"));
    VDocumentSearch search;
    VSearchQuery query;
    query.SetText(Q::FullText, QStringLiteral("цемент"));
    VRequestStatus status;
    ASSERT_TRUE(search.Start(query, status));
    // Called right after Start, without FetchAll: saving does not need the records to be fetched
    // first.
    ASSERT_TRUE(search.SaveTo(target, status)) << status.GetText().toStdString();
    EXPECT_EQ(TitlesOf(Documents(target)), (Names{QStringLiteral("Кварц-отчёт о поставке"), QStringLiteral("Кварц-записка")}));
    // The source folder still holds its three documents, so the hits were linked and not moved.
    EXPECT_EQ(Documents(m_folder).size(), 3);
    EXPECT_FALSE(search.SaveTo(999999, status));
}

TEST_F(SearchE2E, FolderSearchListsAtMostTheMaximumAndCountsEveryMatch)
{
    for (const char *name : {"Кварц-папка первая", "Кварц-папка вторая", "Кварц-папка третья"})
        ASSERT_GT(NewFolder(QString::fromUtf8(name)), 0);
    VFolderSearchResult result;
    VRequestStatus status;
    // Three folders match but the limit is 2: the list holds two, while the total still counts
    // three.
    ASSERT_TRUE(RunFolderSearch(nullptr, QStringLiteral("кварц-папка"), 2, result, status))
        << status.GetText().toStdString();
    EXPECT_EQ(result.folders.size(), 2);
    EXPECT_EQ(result.total, 3);
    EXPECT_GE(result.duration, 1);
    // A text beyond the limit is cut, not refused.
    ASSERT_TRUE(RunFolderSearch(nullptr, QStringLiteral("кварц-папка") + QString(300, QChar(0x044F)), 10, result,
                                status));
    EXPECT_TRUE(result.folders.isEmpty());
}

TEST_F(SearchE2E, AHitDeletedSinceTheSearchComesBackAsNoRecord)
{
    VDocumentSearch search;
    VSearchQuery query;
    query.SetText(Q::Name, QStringLiteral("Кварц-записка"));
    VRequestStatus status;
    ASSERT_TRUE(search.Start(query, status));
    ASSERT_EQ(search.Count(), 1);
    // Deleted between Start and FetchAll, so the hit is already counted when its record
    // disappears.
    ASSERT_TRUE(Session().DeleteDocument(m_folder, m_note, status)) << status.GetText().toStdString();
    ASSERT_TRUE(search.FetchAll(status)) << status.GetText().toStdString();
    // The count stays as the search found it, while records and fragments hold only what could
    // still be fetched. Code that loops over records must therefore not use Count as its bound.
    EXPECT_EQ(search.Count(), 1);
    EXPECT_TRUE(search.Records().isEmpty());
    EXPECT_TRUE(search.Fragments().isEmpty());
}
