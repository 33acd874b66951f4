// The login, password, work-folder and file-server dialogs, and the
// change-password and generator dialogs against a real server.

#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vconnectionprofile.h"
#include "vcontrolid.h"
#include "vdlglogin.h"
#include "vdlgpasswords.h"
#include "vfilechoosers.h"
#include "vownedptr.h"
#include "vprocessexit.h"
#include "vstringtable.h"
#include "vworkdir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

// Presses the button with the given control id; 1 is Ok and 2 is Cancel in these dialogs. A failed
// ASSERT_NE returns only from this helper: the failure is recorded, but the calling test goes on
// with its next line.
void Click(QWidget *dialog, int id)
{
    auto *button = FindControlAs<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

QLineEdit *Edit(QWidget *dialog, int id)
{
    return FindControlAs<QLineEdit>(dialog, id);
}

// Adds to what the field already holds: typing "я" and then "z" leaves "яz". A test that needs a
// different value in a filled field calls setText or clear first.
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    UiTest::TypeText(edit, text);
}

// Builds a socket profile without a password. The port is only a placeholder for tests that read
// or show the address; ChangePasswordTest replaces it with the port of its running server.
VConnectionProfile Profile(const QString &name, const QString &user)
{
    VConnectionProfile profile;
    profile.ProfileName = name;
    profile.UserName = user;
    profile.ConnectType = VConnectionProfile::SocketConnection;
    profile.SocketServer = QStringLiteral("127.0.0.1");
    profile.SocketPort = 6060;
    return profile;
}

// Stands for the desktop's browser: takes the addresses it is asked to open.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can tell both that nothing was opened and that exactly
    // one address was.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot through the meta-object by the string "Open", so a rename
    // has to be made in the setUrlHandler call too; the compiler would not notice a mismatch.
    void Open(const QUrl &url) { opened << url; }
};

// Gives each test its own work folder and profiles file, and replaces what would leave the
// process: the exit call, and in single tests the file chooser, the locale source and the
// file-server connector. The dialogs reach the profiles file through the settings in m_globals, so
// SetUp has to fill these in before a test builds a dialog.
class LoginDialogsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }

    void SetUp() override
    {
        InstallStringTable();
        m_dir = TestEnv::MakeDir(QStringLiteral("work"));
        m_ini = m_dir + QStringLiteral("/Profiles.ini");
        m_globals.Settings().m_profilesIniPath = m_ini;
        m_globals.Settings().m_workFolder = m_dir + QStringLiteral("/");
        // Records the exit code and returns, so a test can go on to examine a dialog that asked
        // the program to end.
        SetProcessExitHandler([this](int code) { m_exits << code; });
    }

    void TearDown() override
    {
        // The hooks outlive a single test, while their lambdas refer to this fixture or to locals
        // of the test body. Left in place, they would be called with dangling references by the
        // next test.
        SetProcessExitHandler(nullptr);
        VDlgLogin::SetLocaleSourceForTests(nullptr);
        VDlgFileServerLogin::SetConnector(nullptr);
        SetFileChooserHookForTests(nullptr);
    }

    // Looks the profile up anew on each call, because a dialog may have put another one into the
    // context since the last call.
    VConnectionProfile &Current() { return *VClientContext::Instance()->CurrentProfile(); }

    QString m_dir;
    QString m_ini;
    VClientGlobals m_globals;
    QList<int> m_exits;
};

} // namespace

// Each pass picks the profile that is not at the front and expects it there afterwards. Pass 1
// uses Ok and turns Первый, Второй into Второй, Первый; pass 2 starts from that stored order,
// picks Первый, leaves with Cancel and expects it back at the front.
TEST_F(LoginDialogsTest, ChosenProfileBecomesCurrentAndMovesToTheFrontEvenOnCancel)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {Profile("Первый", "ivanov"), Profile("Второй", "petrova")}));
    for (const int button : {1, 2}) {
        SCOPED_TRACE(button);
        VDlgLogin dialog;
        dialog.show();
        ASSERT_EQ(dialog.ProfileCombo()->count(), 2);
        EXPECT_EQ(ControlId(dialog.ProfileCombo()), VDlgLogin::kProfileId);
        const int other = dialog.ProfileCombo()->findText(button == 1 ? "Второй" : "Первый");
        dialog.ProfileCombo()->setCurrentIndex(other);
        Type(dialog.PasswordEdit(), "пароль-1");
        Click(&dialog, button);
        EXPECT_FALSE(dialog.isVisible());

        // Read back from the file, so the order checked is the stored one and not the dialog's own
        // list.
        VConnectionProfileArray stored;
        LoadProfiles(m_ini, stored);
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[0].ProfileName, button == 1 ? "Второй" : "Первый");
        EXPECT_EQ(Current().ProfileName, stored[0].ProfileName);
        EXPECT_EQ(Current().Password, "пароль-1");
        // The password is kept in memory only.
        EXPECT_FALSE(TestEnv::ReadFile(m_ini).contains("пароль-1"));
    }
}

// A click on the picture of the login dialog opens the product's news page
// in the desktop's browser.
TEST_F(LoginDialogsTest, ThePictureOpensTheNewsPage)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {Profile("Первый", "ivanov")}));
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "Open");
    VDlgLogin dialog;
    dialog.show();
    QWidget *picture = FindControl(&dialog, VDlgLogin::kPictureId);
    ASSERT_NE(picture, nullptr);
    // The right button goes first, while the list is still empty; after the left click it could no
    // longer be told which button had opened the page.
    QTest::mouseClick(picture, Qt::RightButton);
    EXPECT_TRUE(browser.opened.isEmpty()) << "only the left button";
    QTest::mouseClick(picture, Qt::LeftButton);
    // Unregistered before the checks and while browser is still alive, so no later test can reach
    // a destroyed object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl(LoadResString(64036))});
    // The comparison above would also hold if both sides were the same malformed address, hence
    // the separate check. value(0) yields an empty, invalid QUrl when nothing was opened, instead
    // of reading past the end.
    EXPECT_TRUE(browser.opened.value(0).isValid());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(LoginDialogsTest, NoProfileLetsTheUserGiveUp)
{
    // No profiles file has been saved, so the dialog asks its question while it is being
    // constructed. The scripted answer therefore has to be in place before the dialog; 1005 is the
    // answer that gives up, 1004 in the next test the one that leads to the file chooser.
    ScriptedAnswerer answers({1005});
    VDlgLogin dialog;
    EXPECT_TRUE(dialog.Abandoned());
    // Giving up ends the program with code 0, here only noted by the handler from SetUp.
    EXPECT_EQ(m_exits, QList<int>{0});
    ASSERT_EQ(answers.Count(), 1);
    ASSERT_EQ(answers.Questions()[0].buttons.size(), 3);
    EXPECT_EQ(answers.Questions()[0].buttons[1].text, "Пролистать");
}

TEST_F(LoginDialogsTest, NoProfileCanTakeAnotherProfilesFile)
{
    const QString elsewhere = TestEnv::MakeDir("elsewhere");
    const QString other = elsewhere + "/Profiles.ini";
    ASSERT_TRUE(SaveProfiles(other, {Profile("Чужой", "petrova")}));
    // A static can be read by the lambda without a capture. It is assigned in a separate statement
    // because a static's initializer runs only once per process, which would keep an old path if
    // the test were repeated.
    static QString chosen;
    chosen = other;
    SetFileChooserHookForTests([](const QString &, const QString &, const QStringList &) { return QStringList{chosen}; });
    ScriptedAnswerer answers({1004});
    VDlgLogin dialog;
    EXPECT_FALSE(dialog.Abandoned());
    ASSERT_EQ(dialog.Profiles().size(), 1);
    // The choice has two effects: the settings point to the chosen file, and the stored work
    // directory becomes the folder of that file, without its name.
    EXPECT_EQ(m_globals.Settings().m_profilesIniPath, other);
    QString stored;
    ASSERT_TRUE(ReadWorkDirSetting(&stored));
    EXPECT_EQ(stored, elsewhere);
}

TEST_F(LoginDialogsTest, LayoutIndicatorsFollowTheInputLanguage)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {Profile("Первый", "ivanov")}));
    // The lambda holds this variable by reference, so assigning to it is what switches the layout
    // below. It is declared before the dialog and thus destroyed after it, which keeps the
    // reference valid as long as the dialog may ask.
    QLocale locale(QLocale::Russian, QLocale::Russia);
    VDlgLogin::SetLocaleSourceForTests([&] { return locale; });
    VDlgLogin dialog;
    dialog.show();
    EXPECT_EQ(dialog.IndicatorText(), "Рус");
    // The indicator says what it shows, and the dialog's OK is written as
    // in the program's other dialogs.
    QWidget *indicator = FindControl(&dialog, VDlgLogin::kIndicatorId);
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->toolTip(), "Язык раскладки клавиатуры");
    EXPECT_EQ(FindControlAs<QPushButton>(&dialog, 1)->text(), "Ok");
    locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // No event is sent here: the dialog has to notice the new language by itself within the
    // waiting time. The later switches send KeyboardLayoutChange, and since sendEvent is
    // synchronous their result is checked at once.
    EXPECT_TRUE(UiTest::WaitFor([&] { return dialog.IndicatorText() == "LAT"; }));
    // A desktop without a language of its own types Latin letters.
    locale = QLocale::c();
    dialog.activateWindow();
    QEvent change(QEvent::KeyboardLayoutChange);
    QCoreApplication::sendEvent(&dialog, &change);
    EXPECT_EQ(dialog.IndicatorText(), "LAT");
    // The text was already LAT when the C locale was first set. Going through Russian makes the
    // second switch to C a visible change.
    locale = QLocale(QLocale::Russian, QLocale::Russia);
    QCoreApplication::sendEvent(&dialog, &change);
    EXPECT_EQ(dialog.IndicatorText(), "Рус");
    locale = QLocale::c();
    QCoreApplication::sendEvent(&dialog, &change);
    EXPECT_EQ(dialog.IndicatorText(), "LAT");
    EXPECT_EQ(dialog.ServerText(), "Сервер: 127.0.0.1:6060");
    dialog.reject();

    // The password dialog tells by the last letter typed.
    VClientContext::Instance()->SetCurrentProfile(VAdoptOwned(new VConnectionProfile(Profile("Первый", "ivanov"))));
    // The user name shown comes from the context's current profile, which therefore has to be set
    // before this dialog is built.
    VDlgLoginPassword password;
    password.show();
    EXPECT_EQ(FindControl(&password, VDlgLoginPassword::kIndicatorId)->toolTip(), "Язык раскладки клавиатуры");
    EXPECT_EQ(FindControlAs<QPushButton>(&password, 1)->text(), "Ok");
    EXPECT_EQ(Edit(&password, VDlgLoginPassword::kUserId)->text(), "ivanov");
    Type(password.PasswordEdit(), "я");
    EXPECT_EQ(password.IndicatorText(), "Рус");
    Type(password.PasswordEdit(), "z");
    EXPECT_EQ(password.IndicatorText(), "LAT");
    Click(&password, 1);
    // Both letters are in the stored password, in typing order: the second Type added to the
    // field.
    EXPECT_EQ(Current().Password, "яz");
}

// The indicator beside the password shows a keyboard's picture and, beside
// it, the language's letters, which still follow the layout.
TEST_F(LoginDialogsTest, TheLayoutIndicatorShowsAKeyboardBesideTheLanguage)
{
    ASSERT_TRUE(SaveProfiles(m_ini, {Profile("Первый", "ivanov")}));
    QLocale locale = QLocale::c();
    VDlgLogin::SetLocaleSourceForTests([&] { return locale; });
    VDlgLogin dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *indicator = Edit(&dialog, VDlgLogin::kIndicatorId);
    ASSERT_NE(indicator, nullptr);
    // The indicator is a line edit and its picture an action added to it. Qt shows such an action
    // as a QToolButton child of the field, which is why the picture is looked up among the
    // children below.
    ASSERT_EQ(indicator->actions().size(), 1);
    EXPECT_FALSE(indicator->actions()[0]->icon().isNull());
    const QList<QToolButton *> pictures = indicator->findChildren<QToolButton *>();
    ASSERT_EQ(pictures.size(), 1);
    QToolButton *picture = pictures[0];
    ASSERT_TRUE(picture->isVisible());
    // The picture is painted: its place holds more than the field's colour.
    const QImage shown = indicator->grab().toImage();
    // The button's geometry is relative to the field, as is the grabbed image, so the rectangle
    // can index the pixels directly. Counting only inside it keeps the dark strokes of the letters
    // out of the sum.
    const QRect place = picture->geometry();
    int dark = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x)
            dark += qGray(shown.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GE(dark, 12) << "the keyboard's keys are drawn";
    // The letters have their room beside the picture, and the field its tip.
    const int room = indicator->width() - place.right() - 4;
    EXPECT_GE(room, indicator->fontMetrics().horizontalAdvance(QStringLiteral("Рус")));
    EXPECT_EQ(indicator->toolTip(), "Язык раскладки клавиатуры");
    EXPECT_EQ(indicator->actions()[0]->toolTip(), "Язык раскладки клавиатуры");
    // Although it is a line edit, the indicator must neither stop the Tab key on its way nor
    // accept typing.
    EXPECT_EQ(indicator->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(indicator->isReadOnly());
    EXPECT_EQ(dialog.IndicatorText(), "LAT");
    locale = QLocale(QLocale::Russian, QLocale::Russia);
    EXPECT_TRUE(UiTest::WaitFor([&] { return dialog.IndicatorText() == "Рус"; }));
    // A click on the picture changes nothing and leaves the focus where it was.
    auto *password = Edit(&dialog, VDlgLogin::kPasswordId);
    password->setFocus();
    QTest::mouseClick(picture, Qt::LeftButton);
    // The dialog's own focusWidget names the child that has or would get the focus, so the check
    // does not depend on the window being active on the desktop.
    EXPECT_EQ(dialog.focusWidget(), password);
    EXPECT_EQ(dialog.IndicatorText(), "Рус");
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

// Follows one string through two dialogs. A blank value brings up the proposed folder, Ok writes
// the field back through the pointer, and Cancel empties the string even though it held a folder
// before.
TEST_F(LoginDialogsTest, WorkFolderDialogProposesAndAppendsTheProgramName)
{
    QString folder = "  ";
    {
        VDlgWorkDirectory dialog(nullptr, &folder);
        dialog.show();
        EXPECT_EQ(dialog.FolderEdit()->text(), GetProgramFilesDir() + "/Tessivo Client");
        // A folder the user owns, under the home folder.
        EXPECT_TRUE(dialog.FolderEdit()->text().startsWith(QDir::homePath() + "/")) << dialog.FolderEdit()->text().toStdString();
        static QString pick;
        // Picking the programs folder itself gets the program's name appended, so the field shows
        // a folder below it. The pick that follows lies elsewhere and is taken unchanged.
        pick = GetProgramFilesDir();
        SetFileChooserHookForTests([](const QString &, const QString &, const QStringList &) { return QStringList{pick}; });
        Click(&dialog, VDlgWorkDirectory::kBrowseId);
        EXPECT_EQ(dialog.FolderEdit()->text(), GetProgramFilesDir() + "/Tessivo Client");
        pick = TestEnv::Root() + "/mine";
        Click(&dialog, VDlgWorkDirectory::kBrowseId);
        EXPECT_EQ(dialog.FolderEdit()->text(), TestEnv::Root() + "/mine");
        Click(&dialog, 1);
    }
    EXPECT_EQ(folder, TestEnv::Root() + "/mine");
    {
        VDlgWorkDirectory dialog(nullptr, &folder);
        dialog.show();
        Click(&dialog, 2);
    }
    EXPECT_TRUE(folder.isEmpty());
}

// The connector refuses the first call and accepts the second, so a single dialog goes through
// both outcomes. The user name may reach the profiles file only after the second.
TEST_F(LoginDialogsTest, FileServerLoginKeepsTheUserNameOnlyAfterSuccess)
{
    VConnectionProfile profile = Profile("Первый", "ivanov");
    profile.ConnectType = VConnectionProfile::PipeConnection;
    profile.PipeServer = "server1";
    // The profile has to be in the file beforehand, because the test reads the remembered user
    // name back from there.
    ASSERT_TRUE(SaveProfiles(m_ini, {profile}));
    ScriptedAnswerer answers;
    uint32_t code = 0;
    int calls = 0;
    VDlgFileServerLogin::SetConnector([&](const QString &resource, const QString &user, const QString &) {
        // The profile holds the bare server name; the dialog turns "server1" into the UNC form
        // \\server1 before it connects.
        EXPECT_EQ(resource, "\\\\server1");
        EXPECT_EQ(user, "domain-user");
        // The first call returns EACCES and later ones 0, which stands for success; the dialog
        // hands the same value out through code.
        return ++calls == 1 ? uint32_t(EACCES) : 0u;
    });
    VDlgFileServerLogin dialog(nullptr, &profile, &code);
    dialog.show();
    Edit(&dialog, VDlgFileServerLogin::kUserId)->setText("domain-user");
    Type(Edit(&dialog, VDlgFileServerLogin::kPasswordId), "x");
    Click(&dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(code, uint32_t(EACCES));
    EXPECT_TRUE(answers.LastText().startsWith("Ошибка при попытке подключения к файл-серверу:"));
    VConnectionProfileArray stored;
    LoadProfiles(m_ini, stored);
    EXPECT_TRUE(stored[0].PrevNTLoginUserName.isEmpty());

    // Nothing is typed again: the refused attempt must leave the user name in place, which the
    // connector checks on this second call.
    Click(&dialog, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(code, 0u);
    // Emptied so that no entry from the earlier load can satisfy the next check.
    stored.clear();
    LoadProfiles(m_ini, stored);
    EXPECT_EQ(stored[0].PrevNTLoginUserName, "domain-user");
}

TEST_F(LoginDialogsTest, GeneratorShowsEightCharacterPasswords)
{
    VDlgGeneratePassword dialog;
    dialog.show();
    auto *shown = FindControlAs<QLabel>(&dialog, VDlgGeneratePassword::kPasswordId);
    ASSERT_NE(shown, nullptr);
    // A copy of the text, needed because the next click rewrites the label.
    const QString first = shown->text();
    EXPECT_EQ(first.size(), 8);
    EXPECT_EQ(first, dialog.Password());
    Click(&dialog, VDlgGeneratePassword::kNextId);
    EXPECT_EQ(shown->text().size(), 8);
    EXPECT_NE(shown->text(), first);
    // The permitted range is 0x21 to 0x7D, that is printable ASCII without the space and the
    // tilde.
    for (QChar ch : shown->text()) {
        EXPECT_GE(ch.unicode(), u'!');
        EXPECT_LE(ch.unicode(), u'}');
    }
}

// Adds a running server and a logged-in session to the login fixture. A test calls LogIn first,
// since the dialog takes the profile, the user id and the session from the client context.
class ChangePasswordTest : public LoginDialogsTest
{
protected:
    // Puts a logged-in session into the context, as the login does.
    void LogIn(const QString &user)
    {
        m_client = m_server.Login({"TcpPlain", false, false}, user);
        ASSERT_TRUE(m_client->status.Succeeded());
        VClientContext *context = VClientContext::Instance();
        VConnectionProfile profile = Profile("Первый", user);
        // Replaces the placeholder 6060, so that the address the dialog shows is that of the
        // running server.
        profile.SocketPort = m_server.Server().Port();
        profile.Password = ServerFixture::Password();
        context->SetCurrentProfile(VAdoptOwned(new VConnectionProfile(profile)));
        context->SetUserId(m_client->userId);
        context->SetUserHandle(m_client->userHandle);
        // release passes ownership of the session to the context. m_client keeps the user id and
        // handle but no longer has a session to use.
        context->SetServerSession(VAdoptOwned(m_client->session.release()));
    }

    void TearDown() override
    {
        // The context would otherwise keep the session beyond this fixture, whose server goes away
        // with it. The session is therefore deleted here, before any member is destroyed.
        VClientContext::Instance()->DeleteServerSession();
        LoginDialogsTest::TearDown();
    }

    // Declared before m_client and thus destroyed after it, so the server outlasts its client.
    ServerFixture m_server{false};
    std::unique_ptr<TestClient> m_client;
};

TEST_F(ChangePasswordTest, ServerChecksTheOldPasswordAndTheNewOneWorks)
{
    LogIn("ivanov");
    // One answer for each message in turn: the mismatch, the server's refusal, the question about
    // an empty password (No), and an Ok left for the successful change.
    ScriptedAnswerer answers({VMB::IdOk, VMB::IdOk, VMB::IdNo, VMB::IdOk});
    VDlgChangePassword dialog(VClientContext::Instance()->UserId());
    ASSERT_TRUE(dialog.IsUsable());
    dialog.show();
    EXPECT_EQ(Edit(&dialog, VDlgChangePassword::kUserId)->text(), "ivanov");
    EXPECT_EQ(Edit(&dialog, VDlgChangePassword::kResourceId)->text(),
              QStringLiteral("127.0.0.1:%1").arg(m_server.Server().Port()));
    EXPECT_FALSE(Edit(&dialog, VDlgChangePassword::kServerId)->text().isEmpty());
    EXPECT_TRUE(Edit(&dialog, VDlgChangePassword::kOldId)->isVisible());

    // New password and confirmation differ: both emptied, dialog open.
    Type(Edit(&dialog, VDlgChangePassword::kOldId), ServerFixture::Password());
    Type(Edit(&dialog, VDlgChangePassword::kNewId), "новый-1");
    Type(Edit(&dialog, VDlgChangePassword::kConfirmId), "новый-2");
    Click(&dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(answers.LastText(), LoadResString(63622));
    EXPECT_TRUE(Edit(&dialog, VDlgChangePassword::kNewId)->text().isEmpty());
    EXPECT_TRUE(Edit(&dialog, VDlgChangePassword::kConfirmId)->text().isEmpty());

    // A wrong old password is refused by the server.
    Edit(&dialog, VDlgChangePassword::kOldId)->setText("неверный");
    Type(Edit(&dialog, VDlgChangePassword::kNewId), "новый-1");
    Type(Edit(&dialog, VDlgChangePassword::kConfirmId), "новый-1");
    Click(&dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(answers.Count(), 2);
    EXPECT_TRUE(Edit(&dialog, VDlgChangePassword::kOldId)->text().isEmpty());
    // The password in the current profile changes only once the server has accepted the new one,
    // so it still matches the account after a refusal.
    EXPECT_EQ(Current().Password, ServerFixture::Password());

    // An empty new password declined: nothing changes, the dialog stays.
    Edit(&dialog, VDlgChangePassword::kOldId)->setText(ServerFixture::Password());
    Edit(&dialog, VDlgChangePassword::kNewId)->clear();
    Edit(&dialog, VDlgChangePassword::kConfirmId)->clear();
    Click(&dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(answers.LastText(), LoadResString(63296));
    EXPECT_EQ(Current().Password, ServerFixture::Password());

    // The old password is not entered again: it has to survive the declined question for this
    // attempt to succeed.
    Type(Edit(&dialog, VDlgChangePassword::kNewId), "новый-1");
    Type(Edit(&dialog, VDlgChangePassword::kConfirmId), "новый-1");
    Click(&dialog, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Current().Password, "новый-1");

    // Fresh logins ask the server itself. Without a password argument Login uses the fixture's
    // original one, which must now be refused.
    EXPECT_TRUE(m_server.Login({"TcpPlain", false, false}, "ivanov", "новый-1")->status.Succeeded());
    EXPECT_FALSE(m_server.Login({"TcpPlain", false, false}, "ivanov")->status.Succeeded());
}

TEST_F(ChangePasswordTest, AnotherUsersPasswordNeedsNoOldPassword)
{
    LogIn("admin");
    // This login serves to learn her user id and to show that the account works before the change.
    auto petrova = m_server.Login({"TcpPlain", false, false}, "petrova");
    ASSERT_TRUE(petrova->status.Succeeded());
    ScriptedAnswerer answers;
    VDlgChangePassword dialog(petrova->userId);
    dialog.show();
    // isVisible is false for every child of a hidden window, so the check says something only
    // after show().
    EXPECT_FALSE(Edit(&dialog, VDlgChangePassword::kOldId)->isVisible());
    EXPECT_FALSE(FindControl(&dialog, VDlgChangePassword::kOldLabelId)->isVisible());
    EXPECT_EQ(Edit(&dialog, VDlgChangePassword::kUserId)->text(), "petrova");
    Type(Edit(&dialog, VDlgChangePassword::kNewId), "другой");
    Type(Edit(&dialog, VDlgChangePassword::kConfirmId), "другой");
    Click(&dialog, 1);
    EXPECT_FALSE(dialog.isVisible()) << answers.LastText().toStdString();
    // The administrator's own password stays.
    EXPECT_EQ(Current().Password, ServerFixture::Password());
    EXPECT_TRUE(m_server.Login({"TcpPlain", false, false}, "petrova", "другой")->status.Succeeded());
}

TEST_F(ChangePasswordTest, ALongUserNameIsShownFromItsBeginning)
{
    // A user just created by the administrator still bears his long
    // temporary name when his password is set.
    LogIn("admin");
    VServerSession *session = VClientContext::Instance()->ServerSession();
    const QString name = QStringLiteral("Временный пользователь № 1957747793-424238335");
    // Filled in by CreateUserOrGroup and then handed to the dialog as the user whose password is
    // set.
    int32_t id = 0;
    VRequestStatus status;
    ASSERT_TRUE(session->CreateUserOrGroup(0, name, 0, id, status)) << status.GetText().toStdString();
    ScriptedAnswerer answers;
    VDlgChangePassword dialog(id);
    dialog.show();
    QLineEdit *user = Edit(&dialog, VDlgChangePassword::kUserId);
    ASSERT_EQ(user->text(), name);
    // A precondition of the test: a name that fits into the field would be shown whole wherever
    // the cursor stood.
    ASSERT_GT(user->fontMetrics().horizontalAdvance(name), user->width());
    // QLineEdit scrolls to keep the cursor in view, and setText leaves the cursor at the end.
    // Position 0 is what brings the beginning of a long text into sight.
    EXPECT_EQ(user->cursorPosition(), 0);
    for (const int id : {VDlgChangePassword::kResourceId, VDlgChangePassword::kServerId})
        EXPECT_EQ(Edit(&dialog, id)->cursorPosition(), 0) << id;
}

#include "test_login.moc"
