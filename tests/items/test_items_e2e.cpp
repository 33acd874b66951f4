/*
 * Runs document rows and the lookup tables for users, groups, folders and documents against a real
 * server. A cell is built from a row and the session in the client context. The row fetches
 * statistics or a signature when first needed, keeps the answer or the failure, and reports a
 * failure later from the event loop. Separate sessions create the test data and rename users, so
 * that a table entry that has gone stale can be told from a fresh one. The tables are shared by
 * the process and are cleared around each test.
 */
#include "documentlistinfoitem.h"
#include "recordinganswerer.h"
#include "serverfixture.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vgrantedright.h"
#include "vidpair.h"
#include "vuserrecords.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

QCoreApplication &Application()
{
    // Static, because QCoreApplication refers to argc and argv for as long as it lives. The first
    // call creates the application and later calls return the same one.
    static int argc = 1;
    static char name[] = "test_items_e2e";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// The text the document list's cell builder gives a row's cell, with the
// logged-in session.
QString CellText(DocumentListInfoItem &row, int32_t columnId)
{
    VDocumentCell cell;
    BuildDocumentCell(columnId, row, VDocumentCellSources::FromContext(), cell);
    return cell.text;
}

// Rows and lookup tables of the logged-in "ivanov" against a real server;
// "admin" changes users beside him.
class ItemsE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        // Each test has a server of its own, so entries left from an earlier test would describe
        // users of another one.
        ClearUserGroupCaches();
        m_admin = m_server.Login(kTcp, QStringLiteral("admin"));
        ASSERT_TRUE(m_admin->status.Succeeded()) << m_admin->status.GetText().toStdString();
        m_setup = m_server.Login(kTcp, QStringLiteral("ivanov"));
        ASSERT_TRUE(m_setup->status.Succeeded());
        VFolderRecord folder;
        ASSERT_TRUE(m_setup->session->CreateFolder(ArchiveRoot(*m_setup), QStringLiteral("Рабочая"), folder,
                                                   m_setup->status));
        // Tests put their documents into this folder, and its name is what the folder cell and the
        // folder lookup must give.
        m_folder = folder.GetHFolder();
        ASSERT_TRUE(m_admin->session->FindUserByName(QStringLiteral("petrova"), m_petrova, m_admin->status));
        LogIn();
    }
    void TearDown() override
    {
        // The context lets go of its session here, while the server and the logins in m_me still
        // exist; those members are destroyed after TearDown.
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }

    // A login of "ivanov" whose session the context takes.
    void LogIn()
    {
        auto me = m_server.Login(kTcp, QStringLiteral("ivanov"));
        ASSERT_TRUE(me->status.Succeeded());
        m_globals.Context().SetUserId(me->userId);
        // release() passes the session to the context, so from here on the login object no longer
        // holds one.
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        // The rest of the login has to stay alive because the session now in the context still
        // works through it. A second LogIn in the same test adds to the list and leaves the
        // earlier entry in place.
        m_me.push_back(std::move(me));
    }
    VServerSession *Session() { return m_globals.Context().ServerSession(); }

    VDocumentRecord Record(int32_t doc)
    {
        VDocumentRecord record;
        VRequestStatus status;
        // An expectation, because an assertion cannot be used in a function that returns a value.
        // After a failure the caller gets the record as it stands.
        EXPECT_TRUE(Session()->GetDocument(doc, 0, record, status)) << status.GetText().toStdString();
        return record;
    }
    void Rename(int32_t id, const QString &name)
    {
        // Goes through the admin's session and not the context's, so the client's tables learn
        // nothing of the new name.
        ASSERT_TRUE(m_admin->session->RenameUserOrGroup(id, name, m_admin->status))
            << m_admin->status.GetText().toStdString();
    }

    // Declared first and therefore destroyed last, after the context and the clients that talk to
    // it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_admin;
    std::unique_ptr<TestClient> m_setup;
    std::vector<std::unique_ptr<TestClient>> m_me;
    int32_t m_folder = -1;
    int32_t m_petrova = 0;
};

TEST_F(ItemsE2E, StatisticsAreFetchedOncePerRow)
{
    const int32_t doc = NewDocumentWithFile(*m_setup, m_folder, QStringLiteral("Смета"), "двенадцать байт");
    DocumentListInfoItem row(Record(doc));
    RecordingAnswerer answers;
    const QString bytes = QString::number(row.m_record.GetSize());
    // The empty text is not a failure: the two checks that follow show that asking for one cell
    // has fetched the row's statistics.
    EXPECT_EQ(CellText(row, VDocColumn::Pages), QString());
    EXPECT_EQ(row.StatisticsLoaded(), true);
    EXPECT_EQ(row.GetExtraRecord()->GetSizeInBytes(), row.m_record.GetSize());

    // With the server gone, any further request would fail: the row answers
    // from what it fetched.
    m_server.Stop();
    for (int32_t column : {VDocColumn::Pages, VDocColumn::Paragraphs, VDocColumn::Characters, VDocColumn::Words,
                           VDocColumn::Lines})
        EXPECT_EQ(CellText(row, column), QString()) << column;
    // 1 means that the statistics are there. After a failed fetch the same call answers 0, as the
    // next test shows.
    EXPECT_EQ(row.LoadStatistics(), 1);
    // Failures are reported from the event loop, so pending events have to run before an empty
    // list of boxes proves anything.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.texts.isEmpty());
}

TEST_F(ItemsE2E, FailedStatisticsAndSignatureAreKeptOnTheRowAndReportedOnceLater)
{
    // Made up on the client with an id that the server does not know, so that both requests fail.
    // The signed flag is needed because a signature is asked for on signed rows only.
    VDocumentRecord missing;
    missing.SetHDoc(987654);
    missing.SetName(QStringLiteral("Пропавший"));
    missing.SetVersion(1);
    missing.SetFlags(VDocumentRecord::FlagSigned);
    DocumentListInfoItem row(missing);
    RecordingAnswerer answers;

    // Cells are built while the list paints: no box opens there.
    EXPECT_EQ(CellText(row, VDocColumn::Pages), QString());
    EXPECT_EQ(CellText(row, VDocColumn::SignatureDate), QString());
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_TRUE(row.StatisticsFailed());
    EXPECT_TRUE(row.SignatureFailed());
    EXPECT_FALSE(row.StatisticsStatus().GetText().isEmpty());

    // The failure is not asked again (a request would fail otherwise with the
    // server gone) and each is reported once, from the event loop.
    m_server.Stop();
    // Repeats what painting the list again would do. Neither building a cell nor an explicit load
    // tries the request a second time.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CellText(row, VDocColumn::Words), QString());
        EXPECT_EQ(CellText(row, VDocColumn::SignatureAuthor), QString());
        EXPECT_EQ(row.LoadStatistics(), 0);
        EXPECT_EQ(row.LoadSignature(), 0);
    }
    QCoreApplication::processEvents();
    // The two failures may carry the same text, in which case one box is expected instead of two.
    QStringList expected{row.StatisticsStatus().GetText()};
    if (row.SignatureStatus().GetText() != expected.first())
        expected.append(row.SignatureStatus().GetText());
    EXPECT_EQ(answers.texts, expected);
    ASSERT_FALSE(answers.styles.isEmpty());
    // This mask picks the icon out of the style, as 0xF picks the buttons.
    EXPECT_EQ(answers.styles.first() & 0xF0, VMB::IconHand);
    // A second run of the event loop must not bring the boxes up again.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.texts.size(), expected.size());
}

TEST_F(ItemsE2E, SignatureIsFetchedForSignedRowsOnly)
{
    const int32_t doc = NewDocumentWithFile(*m_setup, m_folder, QStringLiteral("Приказ"), "текст");
    // Signed before the record is read, because the row goes by the signed flag in its record when
    // it decides whether to ask for a signature.
    ASSERT_TRUE(m_setup->session->SignDocument(VURL().MakeDocument(doc, 0), QStringLiteral("Утверждаю"),
                                               QString(), m_setup->status));
    DocumentListInfoItem row(Record(doc));
    // Trimmed first, so that a text of blanks does not pass for a date.
    EXPECT_FALSE(CellText(row, VDocColumn::SignatureDate).trimmed().isEmpty());
    EXPECT_EQ(CellText(row, VDocColumn::SignatureAuthor), QStringLiteral("ivanov"));
    EXPECT_EQ(row.GetSignature().GetText(), QStringLiteral("Утверждаю"));
    EXPECT_EQ(CellText(row, VDocColumn::Author), QStringLiteral("ivanov"));
    EXPECT_EQ(CellText(row, VDocColumn::Folder), QStringLiteral("Рабочая"));
}

TEST_F(ItemsE2E, UserAndGroupLookupsAreKeptUntilInvalidatedOrTheNextLogin)
{
    QString name;
    ASSERT_TRUE(GetUserGroupName(Session(), m_petrova, name));
    EXPECT_EQ(name, QStringLiteral("petrova"));

    // Kept: a rename elsewhere is not seen...
    Rename(m_petrova, QStringLiteral("petrova-2"));
    ASSERT_TRUE(GetUserGroupName(Session(), m_petrova, name));
    EXPECT_EQ(name, QStringLiteral("petrova"));
    // ...until the id is invalidated.
    InvalidateUserGroupCaches(m_petrova);
    ASSERT_TRUE(GetUserGroupName(Session(), m_petrova, name));
    EXPECT_EQ(name, QStringLiteral("petrova-2"));

    VUserListEntry row;
    ASSERT_TRUE(GetUserGroupInfo(Session(), m_petrova, row));
    // Puts a list with this single row under group 2. The member count at the end of the test
    // shows that the list did not outlast the next login.
    PutGroupMembersToCache(2, {row});
    Rename(m_petrova, QStringLiteral("petrova-3"));
    ASSERT_TRUE(GetUserGroupName(Session(), m_petrova, name));
    EXPECT_EQ(name, QStringLiteral("petrova-2"));

    // A new login starts from empty tables.
    LogIn();
    // The fixture's LogIn does not clear the tables itself, so the new name shows that changing
    // the user and session in the context does it.
    ASSERT_TRUE(GetUserGroupName(Session(), m_petrova, name));
    EXPECT_EQ(name, QStringLiteral("petrova-3"));
    QList<VUserListEntry> members;
    // With true the table may answer. It is empty after the login, so the members come from the
    // server, and there are more than the one row stored above.
    ASSERT_TRUE(GetGroupMembersCached(2, members, true));
    EXPECT_GT(members.size(), 1);
}

TEST_F(ItemsE2E, FailedLookupsLeaveNothingBehind)
{
    RecordingAnswerer answers;
    QString name;
    EXPECT_FALSE(GetUserGroupName(Session(), 987654, name));
    // Even a failed lookup leaves a text in the name, so a caller must go by the return value and
    // not by whether the name is empty.
    EXPECT_FALSE(name.isEmpty());

    VUserInfo user;
    // The last argument decides whether a failure opens a box. With false the error text is found
    // in the full name alone.
    EXPECT_FALSE(GetUserInfo(Session(), 987654, user, false));
    EXPECT_TRUE(user.GetFullName().startsWith(
        QStringLiteral("Ошибка при получении информации о пользователе/группе: {b}987654{n}\n")))
        << user.GetFullName().toStdString();
    EXPECT_TRUE(answers.texts.isEmpty());
    // Not kept: asked again, this time with a box.
    EXPECT_FALSE(GetUserInfo(Session(), 987654, user, true));
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts.first().contains(QStringLiteral("{b}987654{n}")));

    EXPECT_EQ(GetDocumentRecordCached(Session(), 987654), nullptr);
    // The record lookup opens a box and raises the count from 1 to 2. The folder name lookup that
    // follows opens none and reports through its text and return value.
    EXPECT_EQ(answers.texts.size(), 2);
    EXPECT_FALSE(GetFolderNameCached(987654, name));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(answers.texts.size(), 2);
}

TEST_F(ItemsE2E, FolderAndDocumentNamesComeFromTheServerOnce)
{
    const int32_t doc = NewDocumentWithFile(*m_setup, m_folder, QStringLiteral("Опись"), "текст");
    QString name;
    ASSERT_TRUE(GetFolderNameCached(m_folder, name));
    EXPECT_EQ(name, QStringLiteral("Рабочая"));
    ASSERT_TRUE(GetDocumentNameCached(doc, name));
    EXPECT_EQ(name, QStringLiteral("Опись"));
    const auto record = GetDocumentRecordCached(Session(), doc);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetName(), QStringLiteral("Опись"));
    // A copy each time: the caller's changes stay the caller's.
    record->SetName(QStringLiteral("изменено"));
    EXPECT_EQ(GetDocumentRecordCached(Session(), doc)->GetName(), QStringLiteral("Опись"));
}

TEST_F(ItemsE2E, MembershipAnswerFillsTheTablesAndTheRightsCheck)
{
    QList<VUserListEntry> entries;
    QList<VIdPair> memberships;
    VRequestStatus status;
    ASSERT_TRUE(Session()->GetUsersAndGroups(entries, memberships, status)) << status.GetText().toStdString();
    FillUserGroupCaches(entries, memberships);

    // Without the cache the server is asked and the table stays as it was.
    PutGroupMembersToCache(2, {});
    QList<VUserListEntry> asked;
    ASSERT_TRUE(GetGroupMembersCached(2, asked, false));
    EXPECT_TRUE(IsIdInList(m_petrova, &asked));
    QList<VUserListEntry> kept;
    ASSERT_TRUE(GetGroupMembersCached(2, kept, true));
    EXPECT_TRUE(kept.isEmpty());

    // Puts back the members of group 2, which was emptied above, because the directory is asked
    // for that group further down.
    FillUserGroupCaches(entries, memberships);
    ASSERT_TRUE(GetGroupMembersCached(-1, kept, true));
    EXPECT_FALSE(kept.isEmpty());

    InstallUserGroupDirectory();
    // Starts as true, so that the answer for a user is seen to change it.
    bool isGroup = true;
    ASSERT_TRUE(SubjectDirectory()->IsGroup(m_petrova, &isGroup));
    EXPECT_FALSE(isGroup);
    QList<int32_t> everyone;
    ASSERT_TRUE(SubjectDirectory()->GroupMembers(2, &everyone));
    EXPECT_TRUE(everyone.contains(m_petrova));
    QString name;
    ASSERT_TRUE(GetUserNameById(m_petrova, &name));
    EXPECT_EQ(name, QStringLiteral("petrova"));
    // The directory is set for the whole process and is taken out again for the tests that run
    // later.
    SetSubjectDirectory(nullptr);
}

} // namespace
