/*
 * Runs the work log dialog against a server fixture and compares its rows with what GetLog returns
 * for the same question. SetUp hands an administrator's session to the client context, and other
 * users log in beside it to leave entries in the log. The dialog loads through a settling clock,
 * so Settle has to run after showing it or pressing the generate button and before the rows are
 * read. The choosers for user and object are process-wide hooks that a test sets and clears again.
 * Texts and row pictures are checked without a server.
 */
#include "adminsupport.h"
#include "serverfixture.h"
#include "uitestsupport.h"
#include "vaskuser.h"

#include "vadminlistctrl.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vfolderrecords.h"
#include "vframeservices.h"
#include "vlogviewdlg.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"
#include "vworklog.h"
#include "vworklogitems.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

TEST(WorkLogTexts, LevelsAndOperationsHaveTheirTextsAndUnknownOnesSaySo)
{
    EXPECT_EQ(GetLogDetailLevelText(3), QStringLiteral("Все протоколы"));
    // 7 is no level, and 1 below is no operation. Each lookup answers with a text saying so
    // instead of an empty string.
    EXPECT_EQ(GetLogDetailLevelText(7), QStringLiteral("Неверный ID в уровне детализации протоколов"));
    EXPECT_EQ(LogOperations().size(), 20);
    EXPECT_EQ(LogOperations().first(), 204);
    EXPECT_EQ(GetLogOperationText(102), QStringLiteral("Удаление папки"));
    EXPECT_EQ(GetLogOperationText(1), QStringLiteral("Неверный Ид. в номере операции при просмотре протоколов"));
}

class WorkLogE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }
    void SetUp() override
    {
        ClearUserGroupCaches();
        m_admin = m_server.Login(kTcp, QStringLiteral("admin"));
        // A failed login ends SetUp here, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(m_admin->status.Succeeded());
        m_globals.Context().SetUserId(m_admin->userId);
        // The context takes the session over, so m_admin->session is empty from here on and tests
        // reach the session through the context.
        m_globals.Context().SetServerSession(VAdoptOwned(m_admin->session.release()));
    }
    void TearDown() override
    {
        m_globals.Context().DeleteServerSession();
        ClearUserGroupCaches();
    }
    // Reads column 236 of the rows in their shown order. It holds the event text, so the result
    // can be compared with GetText of the log records.
    QStringList Events(VAdminListCtrl *list)
    {
        QStringList events;
        for (int row = 0; row < list->GetItemCount(); ++row)
            events << list->RowItem(row)->GetColumnText(236);
        return events;
    }

    // Declared first and so destroyed last: the globals and the clients below still hold
    // connections to it.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_admin;
    SettlingListClock m_clock;
};

TEST_F(WorkLogE2E, AFoldersLogShowsWhatWasDoneThereAndTheFiltersExcludeEachOther)
{
    // Work done by another session: a folder made, a document made in it
    // and deleted again.
    auto ivanov = m_server.Login(kTcp, QStringLiteral("ivanov"));
    // The context's session belongs to the administrator, so ivanov works through his own client
    // and the log names him as the doer.
    const int32_t personal = PersonalFolder(*ivanov);
    VFolderRecord folder;
    ASSERT_TRUE(ivanov->session->CreateFolder(personal, QStringLiteral("Отчёты"), folder, ivanov->status));
    const int32_t doc = NewDocumentWithFile(*ivanov, folder.GetHFolder(), QStringLiteral("Сводка"), "текст");
    ASSERT_TRUE(ivanov->session->DeleteDocument(folder.GetHFolder(), doc, ivanov->status)) << ivanov->status.GetText().toStdString();

    // What the server answers for the folder, read directly.
    QList<VLogRecord> direct;
    VRequestStatus status;
    // Level 3 and period 10 are the same as in the dialog's query below; with others the two lists
    // could differ. It is asked after the work is done, so both see the same entries.
    ASSERT_TRUE(m_globals.Context().ServerSession()->GetLog(VURL().MakeFolder(folder.GetHFolder()), VURL(), 3, 10, 0,
                                                            direct, status));
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(direct.isEmpty());

    VWorkLogQuery query;
    query.object = VURL().MakeFolder(folder.GetHFolder());
    query.detailLevel = 3;
    query.period = 10;
    LogViewDlg dialog(query, nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, LogViewDlg::kObjectId)->text(), QStringLiteral("Папка: Отчёты"));
    VAdminListCtrl *list = dialog.List();
    // Stops here on a wrong count, because row 0 is read further down.
    ASSERT_EQ(list->GetItemCount(), direct.size());
    QStringList expected;
    for (const VLogRecord &record : direct)
        expected << record.GetText();
    EXPECT_EQ(Events(list), expected);
    EXPECT_EQ(list->Columns().size(), 3);
    EXPECT_EQ(dialog.Root()->GetKey(), QStringLiteral("LogItemsRoot#F"));
    EXPECT_EQ(list->RowItem(0)->GetColumnText(234), QStringLiteral("ivanov"));

    // Choosing an operation blanks the level, and the other way round.
    dialog.Operation()->setCurrentIndex(dialog.Operation()->findData(102));
    // Blank means the entry whose data is 0, and this 0 is also what reaches the root and the
    // settings below.
    EXPECT_EQ(dialog.Detail()->currentData().toInt(), 0);
    dialog.Detail()->setCurrentIndex(dialog.Detail()->findData(3));
    EXPECT_EQ(dialog.Operation()->currentData().toInt(), 0);
    // Chosen again, because picking level 3 has just set the operation back to 0. The log is then
    // generated with operation 102 and level 0.
    dialog.Operation()->setCurrentIndex(dialog.Operation()->findData(102));
    FindControlAs<QLineEdit>(&dialog, LogViewDlg::kPeriodId)->setText(QStringLiteral("7"));
    QTest::mouseClick(FindControlAs<QPushButton>(&dialog, LogViewDlg::kGenerateId), Qt::LeftButton);
    m_clock.Settle();
    EXPECT_EQ(dialog.Root()->DetailLevel(), 0);
    EXPECT_EQ(dialog.Root()->Operation(), 102);
    EXPECT_EQ(dialog.Root()->Period(), 7);
    dialog.reject();

    // The choices are remembered for the next opening.
    const VClientSettings *settings = VClientSettings::Instance();
    // The dialog was closed with reject, and the choices are kept all the same.
    EXPECT_EQ(settings->m_LogOperation, 102);
    EXPECT_EQ(settings->m_LogDetailLevel, 0);
    EXPECT_EQ(settings->m_LogPeriod, 7);
}

// The log is fetched under the busy notice; a user picked whose name cannot
// be read leaves the previous user, a cancelled choice clears it.
TEST_F(WorkLogE2E, AUsersLogListsHisLoginUnderTheBusyNoticeAndAnUnreadablePickKeepsHim)
{
    // The login itself leaves the entry that the dialog must list, so petrova does no further
    // work.
    auto petrova = m_server.Login(kTcp, QStringLiteral("petrova"));
    BusyNotices busy;
    VWorkLogQuery query;
    query.userId = petrova->userId;
    query.detailLevel = 3;
    query.period = 10;
    LogViewDlg dialog(query, nullptr, &m_clock);
    dialog.show();
    m_clock.Settle();
    EXPECT_FALSE(FindControlAs<QLineEdit>(&dialog, LogViewDlg::kUserId)->text().isEmpty());
    QList<VLogRecord> direct;
    VRequestStatus status;
    ASSERT_TRUE(m_globals.Context().ServerSession()->GetLog(VURL(), VURL().MakeUser(petrova->userId), 3, 10, 0, direct,
                                                            status));
    ASSERT_FALSE(direct.isEmpty());
    EXPECT_EQ(dialog.List()->GetItemCount(), direct.size());
    // One load shows one notice, and the count of open notices is back at 0 afterwards.
    EXPECT_EQ(busy.texts, QStringList{QStringLiteral("Идет сбор информации о протоколах работы с документом (папкой)...")});
    EXPECT_EQ(busy.open, 0);

    auto *field = FindControlAs<QLineEdit>(&dialog, LogViewDlg::kUserId);
    const QString petrovaName = field->text();
    struct Case
    {
        const char *how;
        bool chosen;
        int32_t subject;
        QString name; // in the field afterwards
        VURL user;    // asked for afterwards
    };
    // One dialog serves both cases, so their order matters: the first must leave petrova in place
    // and the second clears her. Reversed, the first would find no user to keep.
    const Case cases[] = {
        {"a user who does not exist", true, 987654, petrovaName, VURL().MakeUser(petrova->userId)},
        {"the choice cancelled", false, 0, QString(), VURL()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        SetLogSubjectChooser([&](QWidget *, int32_t &subject) {
            subject = c.subject;
            return c.chosen;
        });
        YesAnswers answers;
        QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, LogViewDlg::kChooseUserId), Qt::LeftButton);
        // The field changes with the pick itself, while the root's user is read only after the
        // generate button and Settle.
        EXPECT_EQ(field->text(), c.name);
        QTest::mouseClick(FindControlAs<QPushButton>(&dialog, LogViewDlg::kGenerateId), Qt::LeftButton);
        m_clock.Settle();
        EXPECT_EQ(dialog.Root()->User().GetText(), c.user.GetText());
    }
    // The last chooser refers to a case of the finished loop, so it must not stay installed.
    SetLogSubjectChooser({});
    dialog.reject();

    // Neither object nor user: nothing is asked until "Сформировать".
    LogViewDlg empty(VWorkLogQuery{}, nullptr, &m_clock);
    empty.show();
    m_clock.Settle();
    EXPECT_EQ(empty.List()->GetItemCount(), 0);
    empty.reject();
}

TEST_F(WorkLogE2E, ALongUserOrObjectNameShowsItsBeginningInItsField)
{
    // A user and a folder whose names are far wider than their fields.
    VServerSession *session = m_globals.Context().ServerSession();
    VRequestStatus status;
    int32_t sidorov = 0;
    const QString login = QStringLiteral("sidorov_petr_aleksandrovich_planning_department");
    ASSERT_TRUE(session->CreateUserOrGroup(0, login, 0, sidorov, status)) << status.GetText().toStdString();
    VUserInfo card;
    // The card is read first and only its full name changed, so SetUser writes the other fields
    // back as they were.
    ASSERT_TRUE(session->GetUser(sidorov, card, status));
    const QString fullName = QStringLiteral("Сидоров Пётр Александрович, заместитель начальника отдела планирования");
    card.SetFullName(fullName);
    ASSERT_TRUE(session->SetUser(sidorov, card, status)) << status.GetText().toStdString();
    // PersonalFolder needs a client that still holds its session. m_admin gave its own away in
    // SetUp, so the administrator logs in a second time.
    auto owner = m_server.Login(kTcp, QStringLiteral("admin"));
    VFolderRecord folder;
    const QString folderName = QStringLiteral("Договоры поставки оборудования и запасных частей за второе полугодие");
    ASSERT_TRUE(owner->session->CreateFolder(PersonalFolder(*owner), folderName, folder, owner->status));
    const VURL folderRef = VURL().MakeFolder(folder.GetHFolder());

    // Both choosers give the same answer throughout the loop. They are reached only in the cases
    // that press a choose button; the other cases set the query instead.
    SetLogSubjectChooser([&](QWidget *, int32_t &subject) {
        subject = sidorov;
        return true;
    });
    SetLogObjectChooser([&](QWidget *, VURL &object) {
        object = folderRef;
        return true;
    });
    struct Case
    {
        const char *how;
        bool opened; // given when the viewer opens, else picked with the button
        int field;
        int chooser;
        QString expected;
    };
    const Case cases[] = {
        // Given, the user is shown by his name; picked, by his full name.
        {"user given", true, LogViewDlg::kUserId, 0, login},
        {"object given", true, LogViewDlg::kObjectId, 0, QStringLiteral("Папка: ") + folderName},
        {"user picked", false, LogViewDlg::kUserId, LogViewDlg::kChooseUserId, fullName},
        {"object picked", false, LogViewDlg::kObjectId, LogViewDlg::kChooseObjectId,
         QStringLiteral("Папка: ") + folderName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        VWorkLogQuery query;
        query.period = 10;
        if (c.opened && c.field == LogViewDlg::kUserId)
            query.userId = sidorov;
        if (c.opened && c.field == LogViewDlg::kObjectId)
            query.object = folderRef;
        // A new dialog per case, so a name picked in one case cannot show up in the next.
        LogViewDlg dialog(query, nullptr, &m_clock);
        dialog.show();
        m_clock.Settle();
        if (!c.opened)
            QTest::mouseClick(FindControlAs<QAbstractButton>(&dialog, c.chooser), Qt::LeftButton);
        auto *field = FindControlAs<QLineEdit>(&dialog, c.field);
        ASSERT_EQ(field->text(), c.expected);
        // Makes the next check mean something: a name that fits its field shows its first letter
        // wherever the cursor stands.
        ASSERT_GT(field->fontMetrics().horizontalAdvance(c.expected), field->width());
        // The field shows the name from its first letter, not its tail.
        EXPECT_EQ(field->cursorPosition(), 0);
        dialog.reject();
    }
    SetLogSubjectChooser({});
    SetLogObjectChooser({});
}

TEST(WorkLogRows, ARowShowsThePictureOfTheKindOfObjectItNames)
{
    struct Case
    {
        const char *what;
        VURL object;
        int image;
    };
    // The document and the folder have pictures of their own; a user and an empty reference both
    // get the log entry picture, as does the root below.
    const Case cases[] = {
        {"a document", VURL().MakeDocument(41, 0), VAdminImage::ListDocument},
        {"a folder", VURL().MakeFolder(40), VAdminImage::ListFolder},
        {"a user", VURL().MakeUser(5), VAdminImage::ListLogEntry},
        {"nothing", VURL(), VAdminImage::ListLogEntry},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VLogRecord record;
        record.SetObject(c.object);
        EXPECT_EQ(LogItemListItem(record).GetImageIndex(), c.image);
    }
    EXPECT_EQ(LogItemsRoot().GetImageIndex(), VAdminImage::ListLogEntry);
}

} // namespace
