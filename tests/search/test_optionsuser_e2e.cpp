/*
 * Drives the settings sheet against a live server, entering it directly with a user record,
 * through the admin dialogs' user properties call and through a main frame command. Opening the
 * sheet blocks until it is closed, so each test first arms a handler with UiTest::WhenModal that
 * edits and closes the window, and then makes the call that opens it. Results are judged from
 * several sides: the return value, the caller's record, the settings, and the record fetched anew
 * through a server session, so that a cached copy can't pass for a stored one. The scripted
 * answerer shared by the tests shows which messages the user would have seen.
 */
#include "docsfixture.h"
#include "vadminitemtree.h"
#include "vadminviews.h"
#include "framefixture.h"

#include "testenv.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vinifile.h"
#include "vpropertysheet.h"
#include "vsearchui.h"
#include "vsettingssheet.h"
#include "vuserinfopage.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QFile>
#include <QTabWidget>

namespace {

// The sample archive on a real server, loaded settings, and the questions
// scripted.
class OptionsUserE2E : public DocsE2E
{
protected:
    void SetUp() override
    {
        UiTest::App();
        DocsE2E::SetUp();
        // A fatal assertion in the base SetUp() leaves only that function, so without this check
        // the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // Static state that an earlier test in the same process may have left is reset before the
        // settings are read.
        VProfile::DropCache();
        SetRememberedSettingsPage(0);
        ASSERT_TRUE(m_globals.Settings().ReadWorkDirectory(TestEnv::MakeDir(QStringLiteral("work"))));
        ASSERT_TRUE(m_globals.Settings().SetProfileFolder(QStringLiteral("admin"), 0, true));
    }

    int32_t UserId(const QString &name)
    {
        // A failed lookup is recorded without stopping the test and the caller still gets an id
        // back, so a test that must stop checks for a positive id itself.
        int32_t id = -1;
        VRequestStatus status;
        EXPECT_TRUE(Session().FindUserByName(name, id, status)) << status.GetText().toStdString();
        return id;
    }
    // The record as the server has it now (not from the caches).
    VUserInfo ServerRecord(int32_t id)
    {
        VUserInfo user;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetUser(id, user, status)) << status.GetText().toStdString();
        return user;
    }
    int RunUserSheet(VUserInfo *user, const QString &groupName)
    {
        VSettingsSheetParams params;
        params.flags = VSettingsSheetParams::kUser;
        params.user = user;
        params.groupName = groupName;
        UiTest::WhenModal([](QWidget *window) {
            // Any other modal window is closed, so that an unexpected one ends in a failed
            // expectation rather than in a modal loop that nobody leaves.
            if (auto *sheet = qobject_cast<VPropertySheet *>(window))
                sheet->Button(VPropertySheet::IdOk)->click();
            else
                window->close();
        });
        return ShowSettingsSheet(params);
    }

    ScriptedAnswerer m_answers;
};

} // namespace

TEST_F(OptionsUserE2E, OkSendsTheUserRecordUnlessANewUserJoinsAGroup)
{
    const int32_t ivanov = UserId(QStringLiteral("ivanov"));
    ASSERT_GT(ivanov, 0);
    VUserInfo cached;
    // Puts the old record into the cache on purpose. Without this read, the reread at the end
    // would be fetched fresh anyway and prove nothing about the cache.
    ASSERT_TRUE(GetUserInfo(&Session(), ivanov, cached, false));

    VUserInfo user = ServerRecord(ivanov);
    user.SetFullName(QStringLiteral("Иванов Пётр Сергеевич"));
    EXPECT_EQ(RunUserSheet(&user, QStringLiteral("Бухгалтерия")), 1);
    EXPECT_NE(ServerRecord(ivanov).GetFullName(), user.GetFullName()); // the caller sends it

    // The same record with the same new name is passed again; only the empty group name differs,
    // so that alone decides whether OK sends the record.
    EXPECT_EQ(RunUserSheet(&user, QString()), 1);
    EXPECT_EQ(ServerRecord(ivanov).GetFullName(), QStringLiteral("Иванов Пётр Сергеевич"));
    // The caches forgot the old record.
    VUserInfo reread;
    ASSERT_TRUE(GetUserInfo(&Session(), ivanov, reread, false));
    EXPECT_EQ(reread.GetFullName(), QStringLiteral("Иванов Пётр Сергеевич"));
    EXPECT_EQ(m_answers.Count(), 0);
}

TEST_F(OptionsUserE2E, TheUserItemsShowTheirCardOnTheSheetsUserPage)
{
    VAdminViews::RegisterDialogs();
    VOptionsUi::Install();
    const int32_t ivanov = UserId(QStringLiteral("ivanov"));
    VUserInfo record = ServerRecord(ivanov);
    QString caption;
    QList<int> templates;
    // The locals captured by reference stay valid because the handler runs inside the
    // UserProperties() call below, and they are read after it has returned.
    UiTest::WhenModal([&](QWidget *window) {
        auto *sheet = qobject_cast<VPropertySheet *>(window);
        if (!sheet) {
            window->close();
            return;
        }
        caption = sheet->windowTitle();
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            templates << sheet->GetPage(i)->TemplateId();
        sheet->SetActivePage(0);
        FindControlAs<QLineEdit>(sheet->GetPage(0), VUserPropertiesPage::kFullNameId)
            ->setText(QStringLiteral("Иванов Иван Иванович"));
        sheet->Button(VPropertySheet::IdOk)->click();
    });
    ASSERT_NE(VAdminDialogs::Instance(), nullptr);
    EXPECT_TRUE(VAdminDialogs::Instance()->UserProperties(record, 1, QStringLiteral("Бухгалтерия")));
    // Comparing with a one-element list checks two things at once: that the sheet has a single
    // page and that it is the user page.
    EXPECT_EQ(templates, QList<int>{VUserPropertiesPage::kTemplateId});
    EXPECT_EQ(caption, QStringLiteral("Добавление пользователя в группу <Бухгалтерия>"));
    // The edit comes back through the caller's own record, without a fetch from the server.
    EXPECT_EQ(record.GetFullName(), QStringLiteral("Иванов Иван Иванович"));
    // The dialogs are reached through a static instance, so they are taken out by hand; otherwise
    // later tests in the process would find them.
    VOptionsUi::Uninstall();
    VAdminDialogs::SetInstance(nullptr);
}

TEST_F(OptionsUserE2E, ARejectedRecordIsReportedAndTheSheetStillAnswersOk)
{
    const int32_t petrova = UserId(QStringLiteral("petrova"));
    ASSERT_GT(petrova, 0);
    // Read before the session is swapped, so the record and its old name are fetched under the
    // first login.
    VUserInfo user = ServerRecord(petrova);
    const QString before = user.GetFullName();
    // ivanov may change only his own card.
    std::unique_ptr<TestClient> ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    Context().DeleteServerSession();
    Context().SetUserId(ivanov->userId);
    // release() hands the session over to the context, while the test client keeps the connection
    // under it. The client therefore has to outlive the session.
    Context().SetServerSession(VAdoptOwned(ivanov->session.release()));

    user.SetFullName(QStringLiteral("Чужая карточка"));
    EXPECT_EQ(RunUserSheet(&user, QString()), 1);
    ASSERT_EQ(m_answers.Count(), 1);
    EXPECT_TRUE(m_answers.LastText().startsWith(QStringLiteral("Ошибка при попытке изменить свойства группы.\n")))
        << m_answers.LastText().toStdString();
    // Being longer than the fixed first line, the message also carries a reason after it.
    EXPECT_GT(m_answers.LastText().size(), QStringLiteral("Ошибка при попытке изменить свойства группы.\n").size());
    EXPECT_EQ(user.GetFullName(), QStringLiteral("Чужая карточка"));

    // The context now works as ivanov, so a separate admin login reads what the server really
    // holds.
    std::unique_ptr<TestClient> admin = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    VUserInfo stored;
    VRequestStatus status;
    ASSERT_TRUE(admin->session->GetUser(petrova, stored, status));
    EXPECT_EQ(stored.GetFullName(), before);
    Context().DeleteServerSession(); // before ivanov's connection goes
}

// "Сервис" → "Параметры...": the current user's record, the six pages,
// and after OK the settings saved and the windows told.
TEST_F(OptionsUserE2E, TheOptionsCommandSavesTheSettingsAndTellsTheWindows)
{
    const std::unique_ptr<CMainFrame> shown = ShownFrameWithServerFlags(Session().ServerFlags());
    CMainFrame &frame = *shown;
    Subscriber listener;
    frame.Hub().SubscribeMessage(RWM_OPTIONS_CHANGED, &listener);
    VSearchUi::Install();

    QStringList tabs;
    QString caption;
    auto change = [&](bool ok) {
        // ok is captured by value because the handler runs after change() has returned, when its
        // parameter no longer exists. Each call arms one run, so change() comes before every
        // command.
        UiTest::WhenModal([&, ok](QWidget *window) {
            auto *sheet = qobject_cast<VPropertySheet *>(window);
            if (!sheet) {
                window->close();
                return;
            }
            caption = sheet->windowTitle();
            tabs.clear();
            for (int i = 0; i < sheet->TabControl()->count(); ++i)
                tabs << sheet->TabControl()->tabText(i);
            sheet->TabControl()->setCurrentIndex(0);
            // The click toggles the box. The cancelled run leaves the setting at 0, so the second
            // run again goes from 0 to 1.
            FindControlAs<QAbstractButton>(sheet->GetActivePage(), 3453)->click(); // "Отображать папку "Шаблоны""
            sheet->Button(ok ? VPropertySheet::IdOk : VPropertySheet::IdCancel)->click();
        });
    };
    change(false);
    frame.OnCommand(32854);
    EXPECT_EQ(caption, QStringLiteral("Параметры"));
    EXPECT_EQ(tabs.size(), 6);
    EXPECT_EQ(listener.Count(RWM_OPTIONS_CHANGED), 0);
    EXPECT_EQ(m_globals.Settings().m_ShowTemplateFolder, 0);

    change(true);
    frame.OnCommand(32854);
    EXPECT_EQ(listener.Count(RWM_OPTIONS_CHANGED), 1);
    EXPECT_EQ(m_globals.Settings().m_ShowTemplateFolder, 1);
    // Checks the stored profile entry besides the field in memory, since a setting that was merely
    // applied would be lost at the next start.
    EXPECT_EQ(VProfile::GetString(m_globals.Settings().m_clientIniPath, QStringLiteral("Main"),
                                  QStringLiteral("ShowTemplateFolder")),
              QStringLiteral("1"));

    // The user's own card on its page: OK sends the changed card once, and
    // what reaches the server is the change.
    const int32_t self = Context().UserId();
    UiTest::WhenModal([](QWidget *window) {
        auto *sheet = qobject_cast<VPropertySheet *>(window);
        if (!sheet) {
            window->close();
            return;
        }
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            // The page is found by its template id, so the test doesn't depend on its position
            // among the tabs.
            if (sheet->GetPage(i)->TemplateId() == VUserPropertiesPage::kTemplateId) {
                sheet->SetActivePage(i);
                FindControlAs<QLineEdit>(sheet->GetPage(i), VUserPropertiesPage::kFullNameId)
                    ->setText(QStringLiteral("Администратор архива"));
            }
        }
        sheet->Button(VPropertySheet::IdOk)->click();
    });
    frame.OnCommand(32854);
    EXPECT_EQ(ServerRecord(self).GetFullName(), QStringLiteral("Администратор архива"));
    VSearchUi::Uninstall();
    // The listener is declared after the frame and so is destroyed before it; the hub has to drop
    // the pointer first.
    frame.Hub().UnsubscribeMessage(RWM_OPTIONS_CHANGED, &listener);
}
