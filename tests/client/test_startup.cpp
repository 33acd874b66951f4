// The program's start-up, login, reconnection, command line and hand-over,
// against a real document server on loopback.

#include "cclientapp.h"
#include "clientview.h"
#include "cmainframe.h"
#include "interposer.h"
#include "scriptedanswerer.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vcolumnpresets.h"
#include "vconnectionprofile.h"
#include "vcontrolid.h"
#include "vdlgconnectionlost.h"
#include "vdlglogin.h"
#include "vfolderinfo.h"
#include "vfoldertreectrl.h"
#include "vfilechoosers.h"
#include "vinifile.h"
#include "vinstancemarker.h"
#include "vioexception.h"
#include "vnetio.h"
#include "vpanes.h"
#include "vprocessexit.h"
#include "vprotocol.h"
#include "vregkey.h"
#include "vserverkeypins.h"
#include "vserverpolicy.h"
#include "vserversession.h"
#include "vprogramkey.h"
#include "vstandinframe.h"
#include "vstatusbar.h"
#include "vstringtable.h"
#include "vterminationsignals.h"
#include "vuploadheader.h"
#include "vuserfiles.h"
#include "vversionsdialog.h"
#include "cversiontreectrl.h"
#include "vuserrecords.h"
#include "vworkdir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProfileName = QStringLiteral("Демо");
const QString kUser = QStringLiteral("ivanov");

CClientApplication *Application()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "tessivo";
        static char *argv[] = {name, nullptr};
        auto *app = new CClientApplication(argc, argv);
        CClientApplication::setFont(UiTest::FixedUiFont());
        CClientApplication::setStyle(QStringLiteral("Fusion"));
        (void)app;
    }
    return qobject_cast<CClientApplication *>(qApp);
}

// A socket listening on a free loopback port, for peers the tests play by
// hand; -1 when none could be had. Its port goes to port.
int LoopbackListener(uint16_t &port, int backlog)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, backlog) != 0) {
        ::close(listener);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// What the user reads names no class, method or system call of the program.
void ExpectNoInternalNames(const QString &text)
{
    EXPECT_FALSE(text.contains("::")) << text.toStdString();
    EXPECT_FALSE(text.contains("()")) << text.toStdString();
    EXPECT_FALSE(text.contains("connect")) << text.toStdString();
}

void Click(QWidget *dialog, int id)
{
    auto *button = FindControlAs<QPushButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// An object whose event handling talks to the server, as a window's does.
class RequestingObject : public QObject
{
public:
    explicit RequestingObject(VStandInFrame *frame) : m_frame(frame) {}
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            m_frame->RefreshFolders();
            return true;
        }
        return QObject::event(event);
    }

private:
    VStandInFrame *m_frame;
};

// The main window as the hand-over meets it: it may take its time over the
// commands handed to it, as it does while the user reads the script
// question or a message box.
class HandOverFrame : public VStandInFrame
{
public:
    int holdMs = 0;
    // The exits the process had already taken when the frame was asked to
    // keep what was typed into its panes, one entry per request.
    QList<int> exitsWhenEditsKept;
    const QList<int> *exits = nullptr;
    void KeepUnsavedEdits() override { exitsWhenEditsKept.append(exits ? int(exits->size()) : -1); }
    void PlayCommandLine() override
    {
        if (holdMs > 0) {
            // A dialog's own loop for that long.
            QEventLoop dialog;
            QTimer::singleShot(holdMs, &dialog, &QEventLoop::quit);
            dialog.exec();
        }
        VStandInFrame::PlayCommandLine();
    }
};

// The main window as the program's builds itself: its panes read the
// server while it is created, before any event is handled.
class ReadingFrame : public HandOverFrame
{
public:
    bool CreateAndShow(int showMode) override
    {
        RefreshFolders();
        return VStandInFrame::CreateAndShow(showMode);
    }
    // Its views read anew as soon as the client is logged in again.
    void OnConnectionRestored() override { RefreshFolders(); }
};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(Application(), nullptr);
        InstallStringTable();
        m_globals = std::make_unique<VClientGlobals>();
        m_work = TestEnv::MakeDir(QStringLiteral("work"));
        SetProcessExitHandler([this](int code) { m_exits.append(code); });
    }

    void TearDown() override
    {
        SetFileChooserHookForTests(nullptr);
        m_app.reset();
        VPaneControls::Clear();
        m_globals.reset();
        SetProcessExitHandler(nullptr);
        VClientContext::SetClosing(0);
    }

    VConnectionProfile Profile(const QString &name, int port) const
    {
        VConnectionProfile profile;
        profile.ProfileName = name;
        profile.UserName = kUser;
        profile.ConnectType = VConnectionProfile::SocketConnection;
        profile.SocketServer = QStringLiteral("127.0.0.1");
        profile.SocketPort = port;
        profile.EncryptionEnabled = 0;
        return profile;
    }

    // A work folder with a Profiles.ini of the given profiles.
    QString PrepareWorkFolder(const VConnectionProfileArray &profiles)
    {
        EXPECT_TRUE(WriteWorkDirSetting(m_work));
        const QString ini = m_work + QStringLiteral("/Profiles.ini");
        EXPECT_TRUE(SaveProfiles(ini, profiles));
        return ini;
    }

    CClientApp &App(bool readingFrame = false)
    {
        m_app = std::make_unique<CClientApp>([this, readingFrame] {
            auto frame = readingFrame ? std::make_unique<ReadingFrame>() : std::make_unique<HandOverFrame>();
            m_frame = frame.get();
            m_frame->exits = &m_exits;
            return frame;
        });
        return *m_app;
    }

    // The program's own main window, its folder tree and document list
    // built as the program builds them.
    CClientApp &AppWithMainWindow()
    {
        VFolderTreeCtrl::RegisterPaneControl();
        ClientView::RegisterAsPane();
        m_app = std::make_unique<CClientApp>([this] {
            auto frame = std::make_unique<CMainFrame>();
            m_mainWindow = frame.get();
            return frame;
        });
        return *m_app;
    }
    VFolderTreeCtrl *FolderTree() const
    {
        auto *pane = qobject_cast<VPaneView *>(m_mainWindow->GetPaneWindow(kPaneLeftView));
        return pane ? qobject_cast<VFolderTreeCtrl *>(pane->Control()) : nullptr;
    }
    ClientView *DocumentList() const
    {
        auto *pane = qobject_cast<VPaneView *>(m_mainWindow->GetPaneWindow(kPaneRightView));
        return pane ? qobject_cast<ClientView *>(pane->Control()) : nullptr;
    }
    // The user's settings as the last run left them: the folder it ended in,
    // and the sections given.
    void LastRunEndedIn(int32_t folder, const QString &more = QString())
    {
        const QString profile = m_work + QLatin1Char('/') + kUser;
        ASSERT_TRUE(QDir().mkpath(profile));
        ASSERT_TRUE(TestEnv::WriteFile(profile + QStringLiteral("/Client.ini"),
                                       (QStringLiteral("[Main]\r\nStartCount=3\r\nGotoHomeDirAtLogin=0\r\n"
                                                       "LastUsedFolder=%1\r\n")
                                            .arg(folder)
                                        + more)
                                           .toUtf8()));
    }
    // Whether the main window shows the folder: the list holds its rows, the
    // title names it and the status bar counts its documents.
    bool ShowsFolder(int32_t folder, const QString &name, int documents) const
    {
        const ClientView *list = DocumentList();
        return list && list->CurrentFolder() && list->CurrentFolder()->GetHFolder() == folder
               && list->GetItemCount() == documents
               && m_mainWindow->windowTitle().endsWith(QStringLiteral("[ %1 ]").arg(name))
               && m_mainWindow->StatusBar()->MessageText().startsWith(QStringLiteral("Документов: %1 ").arg(documents));
    }
    QString WindowState() const
    {
        const ClientView *list = DocumentList();
        return QStringLiteral("title \"%1\", status \"%2\", folder %3, rows %4")
            .arg(m_mainWindow->windowTitle(), m_mainWindow->StatusBar()->MessageText())
            .arg(list && list->CurrentFolder() ? list->CurrentFolder()->GetHFolder() : -1)
            .arg(list ? list->GetItemCount() : -1);
    }

    // A text document's card in the logged-in user's own folder, made on
    // the application's session.
    VDocumentRecord NewPersonalCard(const QString &name)
    {
        VDocumentRecord given;
        given.SetName(name);
        given.SetExtension(QStringLiteral(".txt"));
        given.SetHFolder(VClientContext::Instance()->UserHandle());
        VDocumentRecord stored;
        VRequestStatus status;
        EXPECT_TRUE(VClientContext::Instance()->ServerSession()->CreateDocument(given, stored, status))
            << status.GetText().toStdString();
        return stored;
    }

    // What a later start sends to the copy listening on name, from a thread
    // as from another process, while serve(done) runs this copy's events
    // until done() says the other side has finished. The copy's answer is
    // 1 when it took the options.
    static void HandOverFromAThread(const QString &name, const QStringList &arguments,
                                    const std::function<void(const std::function<bool()> &)> &serve)
    {
        VCommandLineInfo second;
        second.Parse(arguments);
        std::atomic<bool> finished{false};
        int32_t answer = 0;
        bool sent = false;
        std::thread sender([&] {
            sent = SendHandOver(name, second.Serialize(), &answer);
            finished = true;
        });
        serve([&] { return finished.load(); });
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(answer, 1);
    }

    // Starts logged in as the sample user through a profile file and the
    // password option.
    bool StartWithProfile(const QStringList &more = {})
    {
        const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
        return App().InitInstance(QStringList{"/Profile", ini, "/Password", ServerFixture::Password()} + more);
    }

    // Starts the program itself logged in as the sample user through a
    // profile file, told to say when its window has painted (paintedMode as
    // TESSIVO_STARTUP_PAINTED takes it).
    void StartClientProgram(QProcess &client, const QString &paintedMode, int port = 0,
                            const QString &loggingRules = QStringLiteral("tessivo.startup.info=true"),
                            const QStringList &more = {})
    {
        const QString ini = PrepareWorkFolder({Profile(kProfileName, port ? port : m_server.Server().Port())});
        client.setProgram(QStringLiteral(TESSIVO_CLIENT_PROGRAM));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Its leaks are not these tests' subject.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        environment.insert(QStringLiteral("TESSIVO_STARTUP_PAINTED"), paintedMode);
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), loggingRules);
        client.setProcessEnvironment(environment);
        client.setArguments(QStringList{"/Profile", ini, "/Password", "-", "/IgnorePrevInstance"} + more);
        client.start();
        ASSERT_TRUE(client.waitForStarted(10000));
        client.write((ServerFixture::Password() + QLatin1Char('\n')).toUtf8());
        client.closeWriteChannel();
    }

    ServerFixture m_server{false};
    std::unique_ptr<VClientGlobals> m_globals;
    std::unique_ptr<CClientApp> m_app;
    HandOverFrame *m_frame = nullptr;
    CMainFrame *m_mainWindow = nullptr;
    QString m_work;
    QList<int> m_exits;
};

} // namespace

TEST_F(StartupTest, LoginDialogLeadsToTheLoggedInWindow)
{
    PrepareWorkFolder({Profile(QStringLiteral("Другой"), 1), Profile(kProfileName, m_server.Server().Port())});
    ScriptedAnswerer answers;
    bool dialogSeen = false;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgLogin *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        EXPECT_EQ(dialog->windowTitle(), LoadResString(100) + ".  Вход в систему");
        dialog->ProfileCombo()->setCurrentIndex(1);
        EXPECT_EQ(dialog->ServerText(), QStringLiteral("Сервер: 127.0.0.1:%1").arg(m_server.Server().Port()));
        dialog->PasswordEdit()->setFocus();
        UiTest::TypeText(dialog->PasswordEdit(), ServerFixture::Password());
        dialog->grab().save(UiTest::ScreenshotPath(QStringLiteral("login_dialog.png")));
        Click(dialog, 1);
    });
    ASSERT_TRUE(App().InitInstance({})) << answers.LastText().toStdString();
    EXPECT_TRUE(dialogSeen);
    EXPECT_TRUE(answers.Questions().isEmpty()) << answers.LastText().toStdString();

    // Logged in: the window is up and the personal folder is the one the
    // server keeps for this user.
    ASSERT_NE(m_frame, nullptr);
    EXPECT_TRUE(m_frame->isVisible());
    VClientContext *context = VClientContext::Instance();
    auto check = m_server.Login({"TcpPlain", false, false}, kUser);
    ASSERT_TRUE(check->status.Succeeded());
    EXPECT_EQ(context->PersonalFolder(), PersonalFolder(*check));
    EXPECT_NE(context->PersonalFolder(), -1);
    EXPECT_EQ(context->UserHandle(), check->userHandle);
    EXPECT_GT(m_frame->FolderTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_frame->windowTitle().contains(kProfileName));

    // The chosen profile went to the front of Profiles.ini.
    VConnectionProfileArray stored;
    LoadProfiles(m_work + "/Profiles.ini", stored);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].ProfileName, kProfileName);

    // The profile folder exists and the standard views were written.
    EXPECT_TRUE(QFileInfo(m_work + "/" + kUser + "/LocalCache").isDir());
    VRegKey presets;
    EXPECT_EQ(presets.Open(VRegistry::CurrentUser,
                           "Software\\Orvant\\Tessivo ver 2\\Client\\" + kProfileName + "\\ClientStandardView",
                           VRegistry::KeyRead),
              VRegistry::Success);
    QString value;
    EXPECT_EQ(VRegistry::QueryString(presets.Handle(), "Проводник", &value), VRegistry::Success);
    EXPECT_EQ(value, DefaultColumnPresets().last().layout);
    EXPECT_TRUE(m_app->LoggedMarker().IsListening());

    m_frame->resize(820, 540);
    QTest::qWait(50);
    EXPECT_TRUE(m_frame->grab().save(UiTest::ScreenshotPath(QStringLiteral("main_window.png"))));
}

// The question about a new server key may stay open longer than the server
// waits for a login. Taking the key still ends logged in, without an error and
// without asking twice.
TEST_F(StartupTest, AKeyQuestionThatOutlastsTheServersLoginTimeEndsLoggedIn)
{
    VServerPolicy policy = ServerFixture::Policy();
    policy.loginMs = 500;
    ServerFixture server(true, policy);
    class SlowTrust : public VServerKeyTrust
    {
    public:
        int asked = 0;
        bool TrustFirstKey(const QString &, const QString &) override
        {
            ++asked;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return true;
        }
        bool AcceptChangedKey(const QString &, const QString &, const QString &) override
        {
            ++asked;
            return false;
        }
    } trust;
    VServerKeyTrust::SetInstance(&trust);
    VConnectionProfile profile = Profile(QStringLiteral("Новый ключ"), server.Server().Port());
    profile.EncryptionEnabled = 1;
    const QString ini = PrepareWorkFolder({profile});
    ScriptedAnswerer answers;
    const bool started = App().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()});
    VServerKeyTrust::SetInstance(nullptr);
    ASSERT_TRUE(started) << answers.LastText().toStdString();
    EXPECT_EQ(trust.asked, 1);
    EXPECT_TRUE(answers.Questions().isEmpty()) << answers.LastText().toStdString();
    ASSERT_NE(m_frame, nullptr);
    EXPECT_NE(VClientContext::Instance()->UserHandle(), VClientContext::kInvalidHandle);
    auto *net = dynamic_cast<VNetIO *>(VClientContext::Instance()->ServerSession()->Transport());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->IsSecure(), 1);
}

// A password given without a profile is offered in the login dialog, where
// the user picks the profile.
TEST_F(StartupTest, APasswordWithoutAProfileIsOfferedInTheLoginDialog)
{
    PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    ScriptedAnswerer answers;
    QString offered;
    bool dialogSeen = false;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgLogin *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        offered = dialog->PasswordEdit()->text();
        // Without the password the login would only be refused.
        Click(dialog, offered.isEmpty() ? 2 : 1);
    });
    ASSERT_TRUE(App().InitInstance({"/Password", ServerFixture::Password()})) << answers.LastText().toStdString();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(offered, ServerFixture::Password());
    EXPECT_TRUE(answers.Questions().isEmpty()) << answers.LastText().toStdString();
    ASSERT_NE(m_frame, nullptr);
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(StartupTest, RefusedPasswordAsksAgainForACommandLineProfile)
{
    const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    ScriptedAnswerer answers;
    int asked = 0;
    std::function<void(QWidget *)> type;
    type = [&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgLoginPassword *>(modal);
        ASSERT_NE(dialog, nullptr);
        ++asked;
        EXPECT_EQ(FindControlAs<QLineEdit>(dialog, VDlgLoginPassword::kUserId)->text(), kUser);
        dialog->PasswordEdit()->setFocus();
        UiTest::TypeText(dialog->PasswordEdit(), asked == 1 ? QStringLiteral("неверный") : ServerFixture::Password());
        if (asked == 1)
            UiTest::WhenModal(type);
        Click(dialog, 1);
    };
    UiTest::WhenModal(type);
    ASSERT_TRUE(App().InitInstance({"/Profile", ini}));
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.Questions().first().style & 0xF0, VMB::IconHand);
    EXPECT_NE(VClientContext::Instance()->PersonalFolder(), -1);
}

TEST_F(StartupTest, FailingStepsEndWithTheirMessage)
{
    ServerFixture closed(false);
    const int closedPort = closed.Server().Port();
    closed.Stop();
    struct Case
    {
        const char *name;
        std::function<QStringList(const QString &ini)> arguments;
        QString message;
    };
    const Case cases[] = {
        {"refused login",
         [](const QString &ini) { return QStringList{"/Profile", ini, "/Password", "wrong"}; }, QString()},
        {"missing profile file",
         [this](const QString &) { return QStringList{"/Profile", m_work + "/none.ini", "/Password", "x"}; },
         LoadResString(63682)},
        {"damaged profile file",
         [this](const QString &) {
             const QString damaged = m_work + "/damaged.ini";
             TestEnv::WriteFile(damaged, QByteArray("\xFF\xFE[Prof\x00iles\n=\x01\x02\n[[[", 20));
             return QStringList{"/Profile", damaged, "/Password", "x"};
         },
         LoadResString(63682)},
        {"unknown option", [](const QString &) { return QStringList{"/Bogus"}; }, LoadResString(64094)},
        {"usage", [](const QString &) { return QStringList{"/?"}; }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
        ScriptedAnswerer answers;
        bool dialogShown = false;
        UiTest::WhenModal([&](QWidget *modal) {
            dialogShown = true;
            modal->close();
        }, 300);
        EXPECT_FALSE(App().InitInstance(c.arguments(ini)));
        QTest::qWait(350);
        EXPECT_FALSE(dialogShown);
        ASSERT_GE(answers.Count(), 1);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(answers.Questions().first().text, c.message);
        }
        m_app.reset();
    }

    // A server that hangs up in the middle of the login, and one that is not
    // there at all: both name the server in their message.
    {
        uint16_t port = 0;
        const int listener = LoopbackListener(port, 1);
        ASSERT_GE(listener, 0);
        std::thread hangUp([listener] {
            const int peer = ::accept(listener, nullptr, nullptr);
            char greeting[4];
            ::recv(peer, greeting, sizeof greeting, 0);
            ::close(peer);
        });
        const QString ini = PrepareWorkFolder({Profile(kProfileName, port)});
        ScriptedAnswerer answers;
        EXPECT_FALSE(App().InitInstance({"/Profile", ini, "/Password", "x"}));
        hangUp.join();
        ::close(listener);
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_TRUE(answers.LastText().startsWith("Сервер не найден.")) << answers.LastText().toStdString();
        EXPECT_TRUE(answers.LastText().contains("127.0.0.1"));
        ExpectNoInternalNames(answers.LastText());
        m_app.reset();
    }
    const QString ini = PrepareWorkFolder({Profile(kProfileName, closedPort)});
    ScriptedAnswerer answers;
    EXPECT_FALSE(App().InitInstance({"/Profile", ini, "/Password", "x"}));
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().startsWith("Сервер не найден.\nВозможно, сеть неисправна"));
    EXPECT_TRUE(answers.LastText().contains("127.0.0.1"));
    // The system's reason, in the program's language, and nothing else.
    EXPECT_TRUE(answers.LastText().endsWith("Ошибка: Соединение отвергнуто")) << answers.LastText().toStdString();
    ExpectNoInternalNames(answers.LastText());
    EXPECT_TRUE(m_exits.isEmpty());
}

// A peer that answers the greeting with bytes of no meaning was found: the
// message says its answer could not be read, not that no server is there.
TEST_F(StartupTest, AnAnswerThatCannotBeReadIsToldAsSuch)
{
    uint16_t port = 0;
    const int listener = LoopbackListener(port, 1);
    ASSERT_GE(listener, 0);
    std::thread garbage([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        char greeting[76];
        ::recv(peer, greeting, sizeof greeting, MSG_WAITALL);
        const QByteArray noise(sizeof greeting, '\x5A');
        ::send(peer, noise.constData(), size_t(noise.size()), MSG_NOSIGNAL);
        char rest[16];
        while (::recv(peer, rest, sizeof rest, 0) > 0) {
        }
        ::close(peer);
    });
    const QString ini = PrepareWorkFolder({Profile(kProfileName, port)});
    ScriptedAnswerer answers;
    EXPECT_FALSE(App().InitInstance({"/Profile", ini, "/Password", "x"}));
    m_app.reset();
    garbage.join();
    ::close(listener);
    ASSERT_EQ(answers.Count(), 1);
    const QString text = answers.LastText();
    EXPECT_TRUE(text.startsWith("Ответ сервера {b}127.0.0.1{n} не удалось прочитать")) << text.toStdString();
    EXPECT_FALSE(text.contains("Сервер не найден")) << text.toStdString();
    ExpectNoInternalNames(text);
}

TEST_F(StartupTest, AServerThatNeverAnswersEndsTheLoginInTimeWhileEventsGoOn)
{
    // A peer whose kernel takes the connection and which never says a word.
    uint16_t port = 0;
    const int listener = LoopbackListener(port, 4);
    ASSERT_GE(listener, 0);
    const QString ini = PrepareWorkFolder({Profile(kProfileName, port)});

    VNetIO::SetDefaultHandshakeTimeout(1500);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    ScriptedAnswerer answers;
    QElapsedTimer clock;
    clock.start();
    const bool started = App().InitInstance({"/Profile", ini, "/Password", "x"});
    const qint64 spent = clock.elapsed();
    const int ticksDuringLogin = ticks;
    VNetIO::SetDefaultHandshakeTimeout(VNetIO::kDefaultHandshakeTimeout);
    ticker.stop();
    ::close(listener);

    EXPECT_FALSE(started);
    // Far below the read time-out of two minutes the wait would otherwise take.
    EXPECT_LT(spent, 30000);
    // The window thread went on handling its events while it waited.
    EXPECT_GE(ticksDuringLogin, 5);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().startsWith("Сервер не найден.")) << answers.LastText().toStdString();
    EXPECT_TRUE(answers.LastText().endsWith("Ошибка: Время соединения истекло")) << answers.LastText().toStdString();
    ExpectNoInternalNames(answers.LastText());
}

// The marker of a logged-in copy that cannot be made ends the start with
// the program's start-up error, before the main window.
TEST_F(StartupTest, ALoggedInMarkerThatCannotBeMadeEndsTheStartWithItsMessage)
{
    // Something else sits where the marker's socket would be.
    const QString blocked = InstanceSocketPath(LoadResString(63061) + QStringLiteral("_занято"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    ScriptedAnswerer answers;
    EXPECT_FALSE(StartWithProfile({"/Connection", "занято"}));
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_EQ(answers.LastText(), LoadResString(63060));
    EXPECT_EQ(m_frame, nullptr) << "no main window without the marker";
    QDir(blocked).removeRecursively();
}

TEST_F(StartupTest, UsageTextFollowsAnUnknownOption)
{
    PrepareWorkFolder({});
    ScriptedAnswerer answers;
    EXPECT_FALSE(App().InitInstance({"plain", "/Bogus"}));
    ASSERT_EQ(answers.Count(), 2);
    EXPECT_EQ(answers.Questions()[1].text, VCommandLineInfo::UsageText());
}

TEST_F(StartupTest, WithoutWorkFolderTheDialogComesFirstAndCancelEnds)
{
    // A damaged win.ini holds no work folder either.
    TestEnv::WriteFile(WinIniPath(), QByteArray("\x00\xFF[TESSIVO1\n\x01\x02=\xC0\n[", 16));
    ScriptedAnswerer answers;
    bool asked = false;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgWorkDirectory *>(modal);
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_TRUE(dialog->FolderEdit()->text().endsWith("Tessivo Client"));
        Click(dialog, 2);
    });
    EXPECT_FALSE(App().InitInstance({}));
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_exits, QList<int>{0});
    QString stored;
    EXPECT_FALSE(ReadWorkDirSetting(&stored));
}

TEST_F(StartupTest, WorkFolderChosenInTheDialogIsCreatedAndStored)
{
    const QString chosen = TestEnv::Root() + "/chosen/work";
    ScriptedAnswerer answers;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgWorkDirectory *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->FolderEdit()->setText(chosen);
        Click(dialog, 1);
    });
    // The login dialog that follows is cancelled: start-up ends there.
    UiTest::WhenModal([&](QWidget *modal) {
        if (auto *login = qobject_cast<VDlgLogin *>(modal))
            Click(login, 2);
    }, 6000);
    answers.Answer(1005);
    EXPECT_FALSE(App().InitInstance({}));
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    QString stored;
    ASSERT_TRUE(ReadWorkDirSetting(&stored));
    EXPECT_EQ(stored, chosen);
}

TEST_F(StartupTest, CacheThatCannotBeBuiltEndsAfterItsMessage)
{
    ScriptedAnswerer answers;
    const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    App().SetLocalCacheFactory([]() -> VOwnedPtr<VFileCacheInterface> { throw std::runtime_error("disk"); });
    EXPECT_FALSE(m_app->InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}));
    EXPECT_EQ(answers.LastText(), LoadResString(63324));
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(m_frame, nullptr);
}

TEST_F(StartupTest, LostConnectionReconnectsAndTheNextRequestWorks)
{
    ASSERT_TRUE(StartWithProfile());
    ScriptedAnswerer answers;
    const int refreshes = m_frame->RefreshCount();
    m_server.Stop();

    bool dialogSeen = false;
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgConnectionLost *>(modal);
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        // A second report while this one is handled is ignored.
        EXPECT_EQ(m_app->OnConnectionLost(QStringLiteral("again")), 0);
        EXPECT_TRUE(m_app->IsReconnecting());
        m_server.Restart();
        Click(dialog, VDlgConnectionLost::kReconnectId);
    });
    // The failure surfaces in event handling, as a window's request would.
    RequestingObject requester(m_frame);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&requester, &event);

    EXPECT_TRUE(dialogSeen);
    EXPECT_FALSE(m_app->IsReconnecting());
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_EQ(m_frame->RefreshCount(), refreshes + 2); // the failed one, then the restored view
    EXPECT_TRUE(m_frame->RefreshFolders());
    VFolderRecordArray folders;
    VRequestStatus status;
    EXPECT_TRUE(VClientContext::Instance()->ServerSession()->GetSubFolders(VClientContext::Instance()->UserHandle(),
                                                                            folders, status));
    EXPECT_FALSE(folders.isEmpty());
}

// "Структура версий" after the server restarted: the dialog's first request
// finds the connection gone; the client logs in again without a question
// (the server is back) and the dialog shows the document and its versions.
TEST_F(StartupTest, TheVersionsDialogAfterAServerRestartShowsTheVersions)
{
    ASSERT_TRUE(StartWithProfile());
    VServerSession *session = VClientContext::Instance()->ServerSession();
    ASSERT_NE(session, nullptr);
    const VDocumentRecord stored = NewPersonalCard(QStringLiteral("Приказ"));
    ASSERT_GT(stored.GetHDoc(), 0);
    VRequestStatus status;
    for (const int32_t flags : {int32_t(VUploadHeader::FlagFirstFile), int32_t(0)}) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(flags ? "первая" : "вторая");
        file.flush();
        file.seek(0);
        ASSERT_TRUE(session->PutDocumentFile(stored.GetHDoc(), file, QString(), QDateTime(), flags, status))
            << status.GetText().toStdString();
    }
    m_server.Restart();

    ScriptedAnswerer answers;
    bool asked = false;
    UiTest::WhenModal([&](QWidget *modal) {
        asked = true;
        modal->close();
    }, 300);
    const int32_t hDoc = stored.GetHDoc();
    int32_t flags = 0;
    VersionsDialog dialog(nullptr, nullptr, &hDoc, 2, &flags);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(350);
    EXPECT_FALSE(asked);
    EXPECT_EQ(answers.Count(), 0) << answers.LastText().toStdString();
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(dialog.IsSetUp());
    EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, VersionsDialog::kNameId)->text(), QStringLiteral("Приказ"));
    EXPECT_EQ(FindControlAs<QLineEdit>(&dialog, VersionsDialog::kActiveId)->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.List()->Tree().RowCount(), 2);
    dialog.reject();
}

// What the client prints to its terminal while a test runs. The server
// shares the test's process, but its log is the server's own terminal: how
// it saw the ended connection (closed or reset) is none of the client's.
class TerminalLines
{
public:
    TerminalLines()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category && QByteArrayView(context.category).startsWith("tessivo.server"))
                return;
            s_lines->append(text);
        });
    }
    ~TerminalLines()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList &Lines() const { return m_lines; }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// An administrator ends the user's connection: the client's next request
// logs in again by itself, without a question, and the broken connection's
// inner workings do not reach the terminal the client was started from.
TEST_F(StartupTest, AConnectionEndedByAnAdministratorIsTakenUpAgainWithoutALineOnTheTerminal)
{
    ASSERT_TRUE(StartWithProfile());
    ScriptedAnswerer answers;
    auto admin = m_server.Login({"admin over tcp", false, false}, QStringLiteral("admin"));
    ASSERT_TRUE(admin->status.Succeeded());
    QList<VConnectedUser> users;
    ASSERT_TRUE(admin->session->GetConnectedUsers(users, admin->status));
    const auto user = std::find_if(users.cbegin(), users.cend(),
                                   [](const VConnectedUser &u) { return u.GetUserName() == kUser; });
    ASSERT_NE(user, users.cend());
    ASSERT_TRUE(admin->session->DisconnectUser(user->GetUserId(), user->GetThreadId(), admin->status))
        << admin->status.GetText().toStdString();

    TerminalLines terminal;
    bool asked = false;
    UiTest::WhenModal([&](QWidget *modal) {
        asked = true;
        modal->close();
    }, 300);
    RequestingObject requester(m_frame);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&requester, &event);
    QTest::qWait(350);

    EXPECT_FALSE(asked);
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_TRUE(m_frame->RefreshFolders());
    EXPECT_EQ(terminal.Lines(), QStringList());
}

// A window that asks the server from an event handled while the windows are
// painted during an upload: the request is refused without a byte sent, which
// is no lost connection (no question, no new login in the middle of the
// upload), and the upload and the next requests go on.
TEST_F(StartupTest, ARequestRefusedDuringAnUploadIsNoLostConnection)
{
    ASSERT_TRUE(StartWithProfile());
    VServerSession *session = VClientContext::Instance()->ServerSession();
    ASSERT_NE(session, nullptr);
    const VDocumentRecord stored = NewPersonalCard(QStringLiteral("Отчёт"));
    ASSERT_GT(stored.GetHDoc(), 0);
    VRequestStatus status;
    const int refreshes = m_frame->RefreshCount();
    bool dialogSeen = false;
    UiTest::WhenModal([&](QWidget *modal) {
        dialogSeen = true;
        modal->close();
    }, 300);

    // Waiting when the upload starts; handled between its blocks.
    RequestingObject requester(m_frame);
    QCoreApplication::postEvent(&requester, new QEvent(QEvent::User));
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const QByteArray content(3 * int(VServerSession::kMinUploadBlock), 'r');
    file.write(content);
    file.flush();
    session->SetUploadBlockSize(VServerSession::kMinUploadBlock);
    EXPECT_TRUE(session->PutDocumentFile(stored.GetHDoc(), file, QString(), QDateTime(), VUploadHeader::FlagFirstFile,
                                         status))
        << status.GetText().toStdString();

    EXPECT_EQ(session->RefusedRequests(), 1);
    EXPECT_EQ(m_frame->RefreshCount(), refreshes + 1) << "the refused refresh only";
    EXPECT_FALSE(m_app->IsReconnecting());
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_EQ(VClientContext::Instance()->ServerSession(), session);
    QTest::qWait(350);
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(m_frame->RefreshFolders());
    QTemporaryFile back;
    ASSERT_TRUE(back.open());
    EXPECT_TRUE(session->GetDocumentFile(stored.GetHDoc(), 0, back, status)) << status.GetText().toStdString();
    back.seek(0);
    EXPECT_EQ(back.readAll(), content);
}

TEST_F(StartupTest, QuitInTheLostConnectionDialogEndsWithSettingsSaved)
{
    ASSERT_TRUE(StartWithProfile());
    ScriptedAnswerer answers;
    VClientSettings::Instance()->m_DigestCount = 42;
    m_server.Stop();
    UiTest::WhenModal([&](QWidget *modal) {
        ASSERT_NE(qobject_cast<VDlgConnectionLost *>(modal), nullptr);
        // Saved before the question.
        EXPECT_EQ(VProfile::GetInt(VClientSettings::Instance()->m_clientIniPath, "Main", "DigestCount", 0), 42);
        Click(modal, VDlgConnectionLost::kQuitId);
    });
    RequestingObject requester(m_frame);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&requester, &event);
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(m_frame->exitsWhenEditsKept, QList<int>{0}) << "what the panes hold is kept before the end";
}

TEST_F(StartupTest, LostConnectionWhileClosingEndsAtOnce)
{
    ASSERT_TRUE(StartWithProfile());
    m_server.Stop();
    VClientContext::SetClosing(1);
    bool dialogShown = false;
    UiTest::WhenModal([&](QWidget *modal) {
        dialogShown = true;
        modal->close();
    }, 300);
    EXPECT_EQ(m_app->OnConnectionLost("gone"), 0);
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(m_frame->exitsWhenEditsKept, QList<int>{0});
    QTest::qWait(350);
    EXPECT_FALSE(dialogShown);
}

TEST_F(StartupTest, SecondCopyHandsItsOptionsToTheFirst)
{
    ASSERT_TRUE(StartWithProfile());
    ASSERT_TRUE(m_app->LoggedMarker().IsListening());

    // A real second program, in the same user's environment.
    QProcess second;
    second.setProgram(QStringLiteral(TESSIVO_CLIENT_PROGRAM));
    // Its leaks are not this test's subject; its exit code is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    second.setProcessEnvironment(environment);
    second.setArguments({"/Script", "/tmp/start.ads", "/Command", "Открыть=[7]", "/Password", "hidden-secret"});
    second.start();
    ASSERT_TRUE(second.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    while (second.state() != QProcess::NotRunning && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();

    // The first copy played the command and holds the other options; the
    // password never travelled.
    EXPECT_EQ(m_frame->PlayedCommands(), QStringList{"Открыть=[7]"});
    QString script;
    EXPECT_TRUE(m_app->CommandLine().GetOption("Script", &script));
    EXPECT_EQ(script, "/tmp/start.ads");
    EXPECT_FALSE(m_app->CommandLine().HasOption("Password"));
    for (const VCommandLineOption &option : m_app->CommandLine().Options())
        EXPECT_FALSE(option.value.contains("hidden-secret"));
}

// Later starts hand over again and again, with a command, a script file or
// options only, while the running copy is idle or busy: inside a dialog when
// the hand-over comes, and taking longer over it than a silent peer may
// take. Each is answered, and the copy goes on listening; the sockets of
// finished hand-overs come to no harm when their time runs out.
TEST_F(StartupTest, RepeatedHandOversToAnIdleOrBusyCopyAreAllAnswered)
{
    ASSERT_TRUE(StartWithProfile());
    VInstanceListener &marker = m_app->LoggedMarker();
    ASSERT_TRUE(marker.IsListening());
    marker.SetReadTimeout(100);
    const QString script = TestEnv::MakeDir(QStringLiteral("handover")) + QStringLiteral("/run.ads");
    ASSERT_TRUE(TestEnv::WriteFile(script, "[Action]\r\nMESSAGE=готово\r\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));

    // Runs the hand-over while the copy is idle, or from inside a dialog;
    // done() says when the other side has finished.
    const auto serve = [](bool busy, const std::function<bool()> &done) {
        if (busy) {
            QDialog dialog;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
                if (done())
                    dialog.accept();
            });
            poll.start(20);
            dialog.exec();
        }
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto handOver = [&](const QStringList &arguments, bool busy) {
        HandOverFromAThread(marker.Name(), arguments,
                            [&](const std::function<bool()> &done) { serve(busy, done); });
    };
    // A real later start with a script file: it hands over without asking.
    const auto startSecond = [&](bool busy) {
        QProcess second;
        second.setProgram(QStringLiteral(TESSIVO_CLIENT_PROGRAM));
        second.setProcessEnvironment(environment);
        second.setArguments({"/Script", script});
        second.start();
        ASSERT_TRUE(second.waitForStarted(10000));
        serve(busy, [&] { return second.state() == QProcess::NotRunning; });
        ASSERT_EQ(second.state(), QProcess::NotRunning);
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    };

    QStringList expectedCommands;
    for (int round = 0; round < 3; ++round) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (busy ? " busy" : " idle"));
            m_frame->holdMs = busy ? 300 : 0;
            const QString command = QStringLiteral("MESSAGE=\"%1, %2\"").arg(round).arg(busy ? "занят" : "свободен");
            handOver({"/Command", command}, busy);
            expectedCommands << command;
            EXPECT_EQ(m_frame->PlayedCommands(), expectedCommands);

            handOver({"/MAX"}, busy);
            EXPECT_EQ(m_frame->PlayedCommands(), expectedCommands);

            startSecond(busy);
            QString given;
            EXPECT_TRUE(m_app->CommandLine().GetOption("Script", &given));
            EXPECT_EQ(given, script);
            EXPECT_TRUE(marker.IsListening());
        }
    }
    // The silence timers of the finished connections have long run out.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    handOver({}, false);
}

// Every file and folder of the client under the work folder and the
// configuration folder, with its mode, when group or others may reach it.
QStringList ReachableByOthers(const QStringList &roots)
{
    QStringList open;
    for (const QString &root : roots) {
        QStringList entries{root};
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        for (const QString &entry : entries) {
            struct stat info;
            if (::lstat(QFile::encodeName(entry).constData(), &info) == 0 && !S_ISLNK(info.st_mode)
                && (info.st_mode & 077) != 0)
                open << QStringLiteral("%1 %2").arg(entry).arg(info.st_mode & 0777, 0, 8);
        }
    }
    return open;
}

// A later start that switches to this copy brings its window back as it
// stood before it was minimised: minimised by the program, Qt keeps the
// window's maximised state beside; minimised by the window manager, it
// reports the window minimised alone.
TEST_F(StartupTest, AHandOverBringsAMinimisedWindowBackAsItStood)
{
    ASSERT_TRUE(StartWithProfile());
    VInstanceListener &marker = m_app->LoggedMarker();
    ASSERT_TRUE(marker.IsListening());
    QWidget *window = m_app->MainWidget();
    ASSERT_NE(window, nullptr);
    struct Case
    {
        const char *name;
        Qt::WindowState before;
        bool byWindowManager;
    };
    const Case cases[] = {{"maximised, minimised by the program", Qt::WindowMaximized, false},
                          {"maximised, minimised by the window manager", Qt::WindowMaximized, true},
                          {"normal, minimised by the window manager", Qt::WindowNoState, true},
                          {"normal, minimised by the program", Qt::WindowNoState, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window->setWindowState(c.before);
        window->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(window->isMaximized(), c.before == Qt::WindowMaximized);
        if (c.byWindowManager)
            window->setWindowState(Qt::WindowMinimized);
        else
            window->showMinimized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isMinimized());
        // What a later start sends once "Переключить" is chosen.
        HandOverFromAThread(marker.Name(), {"/Script", "/tmp/start.ads"}, [](const std::function<bool()> &done) {
            QElapsedTimer timer;
            timer.start();
            while (!done() && timer.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        });
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->isMaximized(), c.before == Qt::WindowMaximized);
    }
}

TEST_F(StartupTest, ClientFilesAndFoldersAreTheUsersAloneOldOnesTightenedAtStart)
{
    const mode_t before = ::umask(022);
    // What an earlier version left: everything readable by every local user.
    const QString config = VUserFiles::ConfigFolder();
    const QString profile = m_work + "/" + kUser;
    for (const QString &folder : {m_work, config, profile, profile + "/LocalCache", profile + "/HDocs"})
        QDir().mkpath(folder);
    for (const QString &file : {config + "/ServerKeys.ini", config + "/registry.ini", profile + "/Client.ini",
                                profile + "/FileCache.dat", profile + "/LocalCache/12.doc", profile + "/HDocs/12.hDoc",
                                profile + "/VMessage.log"})
        ASSERT_TRUE(TestEnv::WriteFile(file, "[x]\n"));
    for (const QString &folder : {m_work, config, profile, profile + "/LocalCache", profile + "/HDocs"})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_FALSE(ReachableByOthers({m_work, config}).isEmpty());

    ASSERT_TRUE(StartWithProfile());
    EXPECT_EQ(ReachableByOthers({m_work, config}), QStringList());
    EXPECT_TRUE(QFileInfo::exists(m_work + "/Profiles.ini"));
    EXPECT_TRUE(QFileInfo::exists(profile + "/Settings"));

    // And whatever the client makes from now on.
    const mode_t during = ::umask(0);
    ::umask(during);
    EXPECT_EQ(during, mode_t(077));
    VClientSettings::Instance()->Save();
    ASSERT_TRUE(TestEnv::WriteFile(profile + "/LocalCache/new/13.doc", "x"));
    EXPECT_EQ(ReachableByOthers({m_work, config}), QStringList());
    ::umask(before);
}

// A write killed midway leaves the writer's temporary file beside the file
// it replaced; the next start removes exactly those, never a file that only
// looks alike, a link, or one another copy of the program is writing now.
TEST_F(StartupTest, TheStartRemovesWhatKilledWritesLeftAndNothingElse)
{
    const QString profile = m_work + "/" + kUser;
    ASSERT_TRUE(QDir().mkpath(profile));
    const QStringList leftovers = {profile + "/Client.ini.tessivo-a1b2c3", profile + "/FileCache.dat.tessivo-000000",
                                   profile + "/OpenHistory.dat.tessivo-zz9z0q", profile + "/Messages.dat.tessivo-q0w9e8"};
    const QString beingWritten = profile + "/Client.ini.tessivo-busy00";
    const QStringList kept = {profile + "/Client.ini.bak",          profile + "/Client.ini.tessivo-ABCDEF",
                              profile + "/Client.ini.tessivo-abc",  profile + "/Client.ini.tessivo-a1b2c3d",
                              profile + "/Notes.txt.tessivo-a1b2c3", profile + "/Client.ini.a1b2c",
                              profile + "/xClient.ini.tessivo-a1b2c3", beingWritten};
    for (const QString &file : leftovers + kept)
        ASSERT_TRUE(TestEnv::WriteFile(file, "[Main]\n"));
    const QString elsewhere = TestEnv::MakeDir(QStringLiteral("elsewhere")) + "/target.ini";
    ASSERT_TRUE(TestEnv::WriteFile(elsewhere, "[x]\n"));
    const QString link = profile + "/Client.ini.tessivo-l1nk00";
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(link).constData()), 0);
    // Another copy of the program in the middle of its write.
    QProcess writer;
    writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$0\"; echo open; exec sleep 60"), beingWritten});
    ASSERT_TRUE(writer.waitForReadyRead(10000));

    ASSERT_TRUE(StartWithProfile());
    for (const QString &file : leftovers)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    for (const QString &file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TestEnv::ReadFile(elsewhere), QByteArray("[x]\n"));
    writer.kill();
    writer.waitForFinished();
}

// The exit writes Client.ini once, with every change of the run in it: the
// settings, the list of last folders (the folder this run started in), the
// list of last documents and the folders left open in the tree. A kill at any moment of the exit finds either
// the file of the start or the whole new one, never one without a list.
TEST_F(StartupTest, TheExitWritesClientIniOnceWithBothListsInIt)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    ASSERT_NO_FATAL_FAILURE(
        LastRunEndedIn(personal, QStringLiteral("[ListLastUsedDoc]\r\nStr0=Договор\r\nDat0=12\r\nStr1=Счёт\r\nDat1=13\r\n")));
    const QString profile = m_work + QLatin1Char('/') + kUser;
    const QString clientIni = profile + QStringLiteral("/Client.ini");

    ScriptedAnswerer answers;
    ASSERT_TRUE(AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    ASSERT_NE(m_mainWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DocumentList() && DocumentList()->CurrentFolder(); }, 5000))
        << WindowState().toStdString();

    // The tree keeps its open folders in the same file.
    VFolderTreeCtrl *tree = FolderTree();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem *archive = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int i = 0; i < tree->topLevelItemCount() && !archive; ++i) {
            if (tree->topLevelItem(i)->text(0).startsWith(QStringLiteral("Архив")))
                archive = tree->topLevelItem(i);
        }
        return archive != nullptr;
    }, 5000));
    archive->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return archive->childCount() > 0; }, 5000));

    // Every replacement of the file is a rename onto its name.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(profile).constData(), IN_MOVED_TO), 0);
    m_mainWindow->close();
    EXPECT_FALSE(m_mainWindow->isVisible()) << answers.LastText().toStdString();
    m_app.reset();
    m_mainWindow = nullptr;
    m_globals.reset();
    int writes = 0;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len > 0 && QByteArray(event->name) == "Client.ini")
                ++writes;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(writes, 1);

    VIniFile written(clientIni);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedFolder"), QStringLiteral("Str0")), QStringLiteral("Личное"));
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedFolder"), QStringLiteral("Dat0")), QString::number(personal));
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedDoc"), QStringLiteral("Str1")), QStringLiteral("Счёт"));
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedDoc"), QStringLiteral("Dat1")), QStringLiteral("13"));
    EXPECT_EQ(written.Value(QStringLiteral("Main"), QStringLiteral("LastUsedFolder")), QString::number(personal));
    EXPECT_FALSE(written.Value(QStringLiteral("ListExpandedTree"), QStringLiteral("0")).isEmpty())
        << written.ToText().toStdString();
}

// The program itself, ended by the system and killed the moment its exit
// first replaces Client.ini: what is on the disk then holds everything the
// run changed, the folder it listed and the documents of the earlier run.
TEST_F(StartupTest, AKillRightAfterTheExitsFirstWriteLeavesClientIniWhole)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal, QStringLiteral("[ListLastUsedDoc]\r\nStr0=Договор\r\nDat0=12\r\n")));
    const QString profile = m_work + QLatin1Char('/') + kUser;
    const QString clientIni = profile + QStringLiteral("/Client.ini");
    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClientProgram(client, QStringLiteral("say")));
    const QRegularExpression painted(QStringLiteral("^tessivo: start-up painted after \\d+ ms$"),
                                     QRegularExpression::MultilineOption);
    QString said;
    QElapsedTimer timer;
    timer.start();
    while (client.state() == QProcess::Running && timer.elapsed() < 120000 && !painted.match(said).hasMatch()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        said += QString::fromUtf8(client.readAllStandardError());
    }
    ASSERT_TRUE(painted.match(said).hasMatch()) << said.toStdString();

    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(profile).constData(), IN_MOVED_TO), 0);
    const pid_t pid = pid_t(client.processId());
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (char *at = buffer; at < buffer + length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(at);
                const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
                if (name == "Client.ini") {
                    ::kill(pid, SIGKILL);
                    killed = true;
                    return;
                }
                if (name == "watch-end")
                    return;
                at += sizeof(inotify_event) + event->len;
            }
        }
    });
    client.terminate();
    const bool ended = client.waitForFinished(60000);
    if (!ended)
        client.kill();
    // Wakes the watcher if the program ended without a write.
    const QString wake = TestEnv::MakeDir(QStringLiteral("wake")) + QStringLiteral("/watch-end");
    ::close(::open(QFile::encodeName(wake).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ::rename(QFile::encodeName(wake).constData(), QFile::encodeName(profile + "/watch-end").constData());
    killer.join();
    ::close(watch);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(killed);

    VIniFile written(clientIni);
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedFolder"), QStringLiteral("Dat0")), QString::number(personal))
        << written.ToText().toStdString();
    EXPECT_EQ(written.Value(QStringLiteral("ListLastUsedDoc"), QStringLiteral("Str0")), QStringLiteral("Договор"))
        << written.ToText().toStdString();
}

TEST_F(StartupTest, SettingsOnlyStartEditsTheChosenClientIni)
{
    const QString folder = TestEnv::MakeDir("settings-only");
    const QString clientIni = folder + "/Client.ini";
    VProfile::WriteInt(clientIni, "Main", "DigestCount", 17);
    PrepareWorkFolder({});
    static QString chosen;
    chosen = clientIni;
    SetFileChooserHookForTests([](const QString &, const QString &, const QStringList &) { return QStringList{chosen}; });

    ScriptedAnswerer answers({VMB::IdOk});
    uint32_t pages = 0;
    App().SetSettingsSheet([&](uint32_t flags) {
        pages = flags;
        EXPECT_EQ(VClientSettings::Instance()->m_DigestCount, 17);
        VClientSettings::Instance()->m_DigestCount = 23;
        return 1;
    });
    EXPECT_FALSE(m_app->InitInstance({"/Options"}));
    EXPECT_EQ(pages, 0x30000F3Cu);
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(VProfile::GetInt(clientIni, "Main", "DigestCount", 0), 23);
    ASSERT_EQ(answers.Count(), 2);
    EXPECT_EQ(answers.LastText(), LoadResString(63661));

    // Cancelled at the first question: nothing is loaded or written.
    m_app.reset();
    m_exits.clear();
    ScriptedAnswerer cancel({VMB::IdCancel});
    VProfile::WriteInt(clientIni, "Main", "DigestCount", 5);
    EXPECT_FALSE(App().InitInstance({"-options"}));
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(VProfile::GetInt(clientIni, "Main", "DigestCount", 0), 5);
}

// Asked to end (SIGTERM) while it waits for an answer that does not come:
// the client keeps what was typed into its panes, its layout and settings
// and ends there, without waiting for the read time-out and without a logout
// on the busy connection.
TEST_F(StartupTest, ASignalToEndWhileWaitingForTheServerSavesTheSettingsAndEnds)
{
    Interposer between(m_server.Server().Port());
    const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
    int handedToTheLoop = 0;
    VTerminationSignals termination([&handedToTheLoop](int) { ++handedToTheLoop; });
    ASSERT_TRUE(termination.IsActive());
    ScriptedAnswerer answers;
    ASSERT_TRUE(App().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    VClientSettings *settings = VClientSettings::Instance();
    settings->m_DigestCount = 42;
    // Without the signal the wait below would end only with this time-out.
    m_app->Transport()->SetReadTimeout(20000);

    // Every answer from the next request on is held back.
    const int next = between.RequestsAfterLogin() + 1;
    between.HoldFrom(next);
    std::thread system([&between, next] {
        // The request has left; the client is then waiting for its answer.
        if (between.WaitForRequest(next, 30000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(::getpid(), SIGTERM);
        }
    });
    bool waitEnded = false;
    try {
        m_frame->RefreshFolders();
    } catch (const VIOException &) {
        waitEnded = true;
    }
    system.join();
    EXPECT_TRUE(waitEnded);
    EXPECT_EQ(m_exits, QList<int>{128 + SIGTERM});
    EXPECT_EQ(m_frame->exitsWhenEditsKept, QList<int>{0}) << "what the panes hold is kept before the end";
    EXPECT_EQ(VProfile::GetInt(settings->m_clientIniPath, "Main", "DigestCount", 0), 42);
    // Taken where the client waited, not handed on to the event loop later.
    QCoreApplication::processEvents();
    EXPECT_EQ(handedToTheLoop, 0);
}

// Someone between client and server answers the start-up's first request
// after the login (the lookup of the personal folder) with a status word
// that is neither success nor failure. The client gives that connection up;
// the requests of the start-up that follow do not end the program: the user
// is told, the client logs in again and its window comes up and works.
TEST_F(StartupTest, AnAnswerThatCannotBeReadDuringTheStartEndsInAMessageAndTheWindow)
{
    for (const int32_t word : {0, 2, 3, 5, -1, 7}) {
        SCOPED_TRACE(word);
        Interposer between(m_server.Server().Port());
        // The first request after the login announces the client's version,
        // as part of the login.
        between.ReplaceStatus(2, word);
        const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
        ScriptedAnswerer answers;
        const bool started = App(true).InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()});
        ASSERT_TRUE(started) << answers.LastText().toStdString();
        EXPECT_TRUE(m_exits.isEmpty());
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_EQ(answers.LastText(), QStringLiteral("Неизвестный ответ от сервера."));
        ASSERT_NE(m_frame, nullptr);
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_GT(m_frame->FolderTree()->topLevelItemCount(), 0);
        EXPECT_TRUE(m_frame->RefreshFolders());
        m_app.reset();
        m_frame = nullptr;
    }
}

// Someone between client and server answers a window's request with a
// status word that is neither success nor failure, once the client is up.
// The session is given up like a lost connection: the user is told, the
// client logs in again, and the window's next requests are answered.
TEST_F(StartupTest, AnAnswerThatCannotBeReadLaterLeadsToTheReconnection)
{
    for (const int32_t word : {0, 2, 7}) {
        SCOPED_TRACE(word);
        Interposer between(m_server.Server().Port());
        const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
        ScriptedAnswerer answers;
        ASSERT_TRUE(App(true).InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
            << answers.LastText().toStdString();
        const int asked = answers.Count();
        between.ReplaceStatus(between.RequestsAfterLogin() + 1, word);
        RequestingObject requester(m_frame);
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&requester, &event);
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_app->IsReconnecting());
        EXPECT_TRUE(m_exits.isEmpty());
        // The next request of the window is answered, on a new connection.
        EXPECT_TRUE(m_frame->RefreshFolders()) << m_frame->statusBar()->currentMessage().toStdString();
        EXPECT_TRUE(m_frame->RefreshFolders()) << m_frame->statusBar()->currentMessage().toStdString();
        EXPECT_GT(m_frame->FolderTree()->topLevelItemCount(), 0);
        ASSERT_EQ(answers.Count(), asked + 1);
        EXPECT_EQ(answers.LastText(), QStringLiteral("Неизвестный ответ от сервера."));
        m_app.reset();
        m_frame = nullptr;
    }
}

// The connection breaks under a window's request, and again under the first
// request of the views that read anew once the client has logged in again:
// the second loss is not mended silently but asked about, with its reason,
// and "Подключиться" brings the window back to work.
TEST_F(StartupTest, AConnectionLostAgainRightAfterTheReconnectionIsAskedAbout)
{
    Interposer between(m_server.Server().Port());
    const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
    ScriptedAnswerer answers;
    ASSERT_TRUE(App(true).InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    const int before = between.RequestsAfterLogin();
    // The window's request, then after the new login the client's version
    // and the views' first request.
    between.HangUpAt(before + 1);
    between.HangUpAt(before + 3);
    const int refreshes = m_frame->RefreshCount();
    QString reason;
    int loginsAsked = 0;
    UiTest::WhenModal(
        [&](QWidget *modal) {
            auto *dialog = qobject_cast<VDlgConnectionLost *>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            reason = FindControlAs<QLineEdit>(dialog, VDlgConnectionLost::kErrorId)->text();
            loginsAsked = between.Logins();
            Click(dialog, VDlgConnectionLost::kReconnectId);
        },
        20000);
    RequestingObject requester(m_frame);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&requester, &event);
    // The window's, the views' that failed, and the views' once connected again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame->RefreshCount() >= refreshes + 3; }, 20000));
    EXPECT_EQ(loginsAsked, 2);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Ошибка: ")) && reason.size() > 8) << reason.toStdString();
    EXPECT_FALSE(m_app->IsReconnecting());
    EXPECT_TRUE(m_exits.isEmpty());
    EXPECT_TRUE(m_frame->RefreshFolders());
    EXPECT_GT(m_frame->FolderTree()->topLevelItemCount(), 0);
}

namespace {

// A server that fails the same way at every connection.
struct RepeatedFault
{
    const char *name;
    std::function<void(Interposer &)> apply;
    // The failure comes once the main window is up (else during the start).
    bool windowFirst;
    // What the question says; empty: any reason.
    QString reason;
};

const RepeatedFault kRepeatedFaults[] = {
    // The folder list's count follows its status word; the document list
    // has no status word before its length.
    {"folder list unreadable", [](Interposer &between) { between.SpoilAnswersTo(VOperation::GetSubFolders, 4); }, false,
     QStringLiteral("Ошибка: Недопустимое число элементов")},
    {"document list unreadable",
     [](Interposer &between) { between.SpoilAnswersTo(VOperation::GetFolderDocumentList, 0); }, true,
     QStringLiteral("Ошибка: Недопустимая длина данных")},
    {"closed right after the login", [](Interposer &between) { between.CloseAfterLogin(); }, false, QString()},
    {"closed at the folder request", [](Interposer &between) { between.HangUpOn(VOperation::GetSubFolders); }, false,
     QString()},
};

} // namespace

// A server whose folder list or document list cannot be read at any
// connection, or which closes every connection right after the login or at
// the folder request: the client logs in again by itself once, and when the
// same failure follows it asks, naming it, rather than logging in again and
// again. "Подключиться" logs in once more and asks again; "Завершить работу"
// ends the client.
TEST_F(StartupTest, AFailureThatFollowsEveryLoginIsAskedAboutAfterOneReconnection)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    ASSERT_GT(NewDocumentWithFile(*owner, personal, QStringLiteral("Отчёт"), "отчёт"), 0);
    for (const RepeatedFault &fault : kRepeatedFaults) {
        SCOPED_TRACE(fault.name);
        Interposer between(m_server.Server().Port());
        fault.apply(between);
        // A client that logs in again and again meets a server gone instead.
        between.RefuseAfterLogins(6);
        const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
        ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal));
        ScriptedAnswerer answers;
        QList<int> loginsAsked;
        QStringList reasons;
        std::function<void(QWidget *)> answer = [&](QWidget *modal) {
            auto *dialog = qobject_cast<VDlgConnectionLost *>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            loginsAsked << between.Logins();
            reasons << FindControlAs<QLineEdit>(dialog, VDlgConnectionLost::kErrorId)->text();
            if (loginsAsked.size() == 1) {
                UiTest::WhenModal(answer, 10000);
                Click(dialog, VDlgConnectionLost::kReconnectId);
            } else {
                Click(dialog, VDlgConnectionLost::kQuitId);
            }
        };
        UiTest::WhenModal(answer, 10000);
        const bool started =
            AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()});
        EXPECT_EQ(started, fault.windowFirst) << answers.LastText().toStdString();
        if (started)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !m_exits.isEmpty(); }, 20000));
        EXPECT_EQ(m_exits, QList<int>{0});
        EXPECT_EQ(loginsAsked, (QList<int>{2, 3}));
        ASSERT_EQ(reasons.size(), 2);
        for (const QString &reason : std::as_const(reasons)) {
            if (fault.reason.isEmpty())
                EXPECT_TRUE(reason.startsWith(QStringLiteral("Ошибка: ")) && reason.size() > 8) << reason.toStdString();
            else
                EXPECT_EQ(reason, fault.reason);
        }
        EXPECT_TRUE(answers.Questions().isEmpty()) << answers.LastText().toStdString();
        m_app.reset();
        m_mainWindow = nullptr;
        m_exits.clear();
    }
}

// A server that stops answering once the client is up: when the configured
// wait is over the client says so in the lost connection's question, without
// a silent login first; "Завершить работу" ends it.
TEST_F(StartupTest, AServerThatStopsAnsweringIsAskedAboutAfterTheWaitWithoutLoggingInAgain)
{
    Interposer between(m_server.Server().Port());
    between.RefuseAfterLogins(4);
    const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
    ScriptedAnswerer answers;
    ASSERT_TRUE(App(true).InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    constexpr int kWaitMs = 1500;
    m_app->Transport()->SetReadTimeout(kWaitMs);
    between.HoldFrom(between.RequestsAfterLogin() + 1);
    int loginsAsked = -1;
    QString reason;
    qint64 askedAfter = -1;
    QElapsedTimer clock;
    UiTest::WhenModal(
        [&](QWidget *modal) {
            auto *dialog = qobject_cast<VDlgConnectionLost *>(modal);
            ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
            askedAfter = clock.elapsed();
            loginsAsked = between.Logins();
            reason = FindControlAs<QLineEdit>(dialog, VDlgConnectionLost::kErrorId)->text();
            Click(dialog, VDlgConnectionLost::kQuitId);
        },
        30000);
    clock.start();
    RequestingObject requester(m_frame);
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&requester, &event);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_exits.isEmpty(); }, 10000));
    EXPECT_EQ(loginsAsked, 1);
    EXPECT_EQ(reason, QStringLiteral("Ошибка: Время соединения истекло"));
    EXPECT_GE(askedAfter, kWaitMs);
    EXPECT_EQ(m_exits, QList<int>{0});
    EXPECT_EQ(m_frame->exitsWhenEditsKept, QList<int>{0});
    EXPECT_TRUE(answers.Questions().isEmpty()) << answers.LastText().toStdString();
}

// The program itself against a server that fails the same way at every
// connection before its main window is up: SIGTERM ends it within two
// seconds while it logs in again and while its question is open. (Under the
// main window the list is read anew after a reconnection only when it kept
// its folder, which depends on when the failure came: the next test raises
// the signal there in-process.)
TEST_F(StartupTest, ASignalToEndEndsTheProgramWhileItConnectsAgainOrAsks)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    ASSERT_GT(NewDocumentWithFile(*owner, personal, QStringLiteral("Отчёт"), "отчёт"), 0);
    const QString asking = QStringLiteral("asking whether to connect again");
    for (const RepeatedFault &fault : kRepeatedFaults) {
        if (fault.windowFirst)
            continue;
        for (const bool atQuestion : {false, true}) {
            SCOPED_TRACE(testing::Message() << fault.name << (atQuestion ? ", question open" : ", second login"));
            Interposer between(m_server.Server().Port());
            fault.apply(between);
            between.RefuseAfterLogins(6);
            ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal));
            QProcess client;
            ASSERT_NO_FATAL_FAILURE(StartClientProgram(client, QStringLiteral("say"), between.Port(),
                                                       QStringLiteral("tessivo.client.info=true")));
            QString said;
            const auto reached = [&] {
                said += QString::fromUtf8(client.readAllStandardError());
                return atQuestion ? said.contains(asking) : between.Logins() >= 2;
            };
            QElapsedTimer clock;
            clock.start();
            while (client.state() == QProcess::Running && !reached() && clock.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool atPoint = reached();
            EXPECT_TRUE(atPoint) << said.toStdString();
            ASSERT_EQ(client.state(), QProcess::Running) << said.toStdString();
            ::kill(pid_t(client.processId()), SIGTERM);
            clock.restart();
            while (client.state() != QProcess::NotRunning && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 ended = clock.elapsed();
            EXPECT_EQ(client.state(), QProcess::NotRunning);
            EXPECT_LT(ended, 2000) << said.toStdString();
            if (client.state() != QProcess::NotRunning) {
                client.kill();
                client.waitForFinished(10000);
            }
            m_exits.clear();
        }
    }
}

// SIGTERM while the lost connection's question is open over the main window:
// the window is told to end in order, the question goes and the client ends
// without asking again.
TEST_F(StartupTest, ASignalToEndWhileTheQuestionIsOpenOverTheWindowEndsTheClient)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    ASSERT_GT(NewDocumentWithFile(*owner, personal, QStringLiteral("Отчёт"), "отчёт"), 0);
    Interposer between(m_server.Server().Port());
    between.SpoilAnswersTo(VOperation::GetFolderDocumentList, 0);
    between.RefuseAfterLogins(6);
    const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
    ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal));
    // As the program's main has it.
    VTerminationSignals termination([](int signalNumber) {
        if (CMainFrame *frame = CMainFrame::Instance(); frame && !frame->IsClosing())
            frame->QuitInOrder(0);
        else
            ADD_FAILURE() << "signal " << signalNumber << " with the main window ending";
    });
    ASSERT_TRUE(termination.IsActive());
    ScriptedAnswerer answers;
    int questions = 0;
    int questionsAtTheEnd = -1;
    qint64 endedAfter = -1;
    QElapsedTimer sinceSignal;
    // The process ends at its first exit; here the test goes on past it.
    SetProcessExitHandler([&](int code) {
        if (m_exits.isEmpty()) {
            questionsAtTheEnd = questions;
            endedAfter = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        }
        m_exits.append(code);
    });
    std::function<void(QWidget *)> answer = [&](QWidget *modal) {
        auto *dialog = qobject_cast<VDlgConnectionLost *>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        if (++questions == 1) {
            UiTest::WhenModal(answer, 20000);
            sinceSignal.start();
            ::kill(::getpid(), SIGTERM);
        } else {
            Click(dialog, VDlgConnectionLost::kQuitId);
        }
    };
    UiTest::WhenModal(answer, 20000);
    ASSERT_TRUE(AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_exits.isEmpty(); }, 20000));
    EXPECT_EQ(questionsAtTheEnd, 1);
    EXPECT_GE(endedAfter, 0);
    EXPECT_LT(endedAfter, 2000);
    ASSERT_FALSE(m_exits.isEmpty());
    EXPECT_EQ(m_exits.first(), 0);
    EXPECT_EQ(between.Logins(), 2);
    // What the test lets go on past the end closes its question.
    QTest::qWait(100);
}

// The program itself, led by a link document on its command line to a text
// document of 32 MB, which its preview pane shows: SIGTERM while the pane
// makes the text ready ends it within five seconds, through its ending path
// (the settings written to Client.ini), with the signal's exit code.
TEST_F(StartupTest, ASignalToEndEndsTheProgramWhileThePaneLaysOutALargeText)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    QByteArray text;
    text.reserve(32 * 1024 * 1024 + 128);
    // One line of words, as a text exported without line breaks: the pane
    // shows it in parts.
    for (int word = 0; text.size() < 32 * 1024 * 1024; ++word)
        text += "Word" + QByteArray::number(word) + ' ';
    const int32_t large = NewDocumentWithFile(*owner, personal, QStringLiteral("Большой"), text, QStringLiteral(".txt"));
    ASSERT_GT(large, 0);
    ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal));
    const QString clientIni = m_work + QLatin1Char('/') + kUser + QStringLiteral("/Client.ini");
    const QString link = m_work + QStringLiteral("/large.ads");
    ASSERT_TRUE(TestEnv::WriteFile(link, QStringLiteral("[OpenInterface]\r\nGotoDocument (%1)\r\n").arg(large).toLatin1()));

    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClientProgram(client, QStringLiteral("say"), 0,
                                               QStringLiteral("tessivo.client.info=true"), {"/Script", link}));
    const QString layingOut = QStringLiteral("preview: laying out a text of");
    QString said;
    QElapsedTimer clock;
    clock.start();
    while (client.state() == QProcess::Running && !said.contains(layingOut) && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        said += QString::fromUtf8(client.readAllStandardError());
    }
    ASSERT_TRUE(said.contains(layingOut)) << said.toStdString();
    ASSERT_TRUE(TestEnv::WriteFile(clientIni, QByteArray()));
    ::kill(pid_t(client.processId()), SIGTERM);
    clock.restart();
    while (client.state() != QProcess::NotRunning && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ended = clock.elapsed();
    said += QString::fromUtf8(client.readAllStandardError());
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished(10000);
    }
    EXPECT_LT(ended, 5000) << said.toStdString();
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 128 + SIGTERM);
    // The ending path wrote the settings again.
    EXPECT_EQ(VProfile::GetInt(clientIni, QStringLiteral("Main"), QStringLiteral("LastUsedFolder"), -1), personal);
}

// A start into the folder the last run ended in, a folder with documents:
// the window's title names the folder and the status bar counts its
// documents, as after a click on it.
TEST_F(StartupTest, AStartIntoAFolderWithDocumentsNamesItAndCountsItsDocuments)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    ASSERT_GT(NewDocumentWithFile(*owner, personal, QStringLiteral("Отчёт"), "отчёт"), 0);
    ASSERT_GT(NewDocumentWithFile(*owner, personal, QStringLiteral("План"), "план"), 0);
    int32_t documents = 0;
    ASSERT_TRUE(owner->session->GetDocumentCount(personal, documents, owner->status));
    const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(personal));

    ScriptedAnswerer answers;
    ASSERT_TRUE(AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    ASSERT_NE(m_mainWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(personal, QStringLiteral("Личное"), documents); }, 5000))
        << WindowState().toStdString();
}

// A folder clicked in the tree after the server restarted: the client logs
// in again without a question, and the list, the title and the status bar
// show the folder the tree shows.
TEST_F(StartupTest, AFolderClickedAfterTheConnectionWasLostIsListedOnceConnectedAgain)
{
    auto owner = m_server.Login({"tcp", false, false}, kUser);
    ASSERT_TRUE(owner->status.Succeeded());
    const int32_t personal = PersonalFolder(*owner);
    ASSERT_GE(personal, 0);
    VFolderRecord trial;
    ASSERT_TRUE(owner->session->CreateFolder(personal, QStringLiteral("Проба"), trial, owner->status));
    ASSERT_GT(NewDocumentWithFile(*owner, trial.GetHFolder(), QStringLiteral("Черновик"), "черновик"), 0);
    for (const char *name : {"Отчёт", "План"})
        ASSERT_GT(NewDocumentWithFile(*owner, personal, QString::fromUtf8(name), "текст"), 0);
    int32_t documents = 0;
    ASSERT_TRUE(owner->session->GetDocumentCount(personal, documents, owner->status));
    const QString ini = PrepareWorkFolder({Profile(kProfileName, m_server.Server().Port())});
    ASSERT_NO_FATAL_FAILURE(LastRunEndedIn(trial.GetHFolder()));
    ScriptedAnswerer answers;
    ASSERT_TRUE(AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const ClientView *list = DocumentList();
            return list && list->CurrentFolder() && list->CurrentFolder()->GetHFolder() == trial.GetHFolder();
        },
        5000))
        << WindowState().toStdString();
    const int questions = answers.Count();

    m_server.Restart();
    VFolderTreeCtrl *tree = FolderTree();
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem *node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !node; ++it) {
        const VFolderInfo *info = VFolderTreeBase::ItemData(*it);
        if (info && info->Handle() == personal)
            node = *it;
    }
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsFolder(personal, QStringLiteral("Личное"), documents); }, 10000))
        << WindowState().toStdString();
    const VFolderInfo *chosen = VFolderTreeBase::ItemData(tree->currentItem());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->Handle(), personal);
    EXPECT_EQ(answers.Count(), questions) << answers.LastText().toStdString();
    EXPECT_TRUE(m_exits.isEmpty());
}

// The connection given up at the start under an answer that could not be
// read: once the client is connected again, its folder tree shows the
// user's personal folder, as after a normal start.
TEST_F(StartupTest, AfterAnUnreadableAnswerAtTheStartTheTreeShowsThePersonalFolder)
{
    Interposer between(m_server.Server().Port());
    between.ReplaceStatus(2, 7);
    const QString ini = PrepareWorkFolder({Profile(kProfileName, between.Port())});
    ScriptedAnswerer answers;
    ASSERT_TRUE(AppWithMainWindow().InitInstance({"/Profile", ini, "/Password", ServerFixture::Password()}))
        << answers.LastText().toStdString();
    EXPECT_TRUE(std::any_of(answers.Questions().cbegin(), answers.Questions().cend(),
                            [](const ScriptedAnswerer::Question &question) {
                                return question.text == QStringLiteral("Неизвестный ответ от сервера.");
                            }))
        << answers.LastText().toStdString();
    VFolderTreeCtrl *tree = FolderTree();
    ASSERT_NE(tree, nullptr);
    const auto topFolders = [tree] {
        QStringList names;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            names << tree->topLevelItem(i)->text(0);
        return names;
    };
    const auto personalShown = [&] {
        QCoreApplication::processEvents();
        return std::any_of(topFolders().cbegin(), topFolders().cend(),
                           [](const QString &name) { return name.startsWith(QStringLiteral("Личное")); });
    };
    EXPECT_TRUE(QTest::qWaitFor(personalShown, 5000)) << topFolders().join(", ").toStdString();
    EXPECT_NE(VClientContext::Instance()->PersonalFolder(), VClientContext::kInvalidHandle);
}

// A refused password and a server that cannot be reached: the user is told
// each time in a box, and nothing reaches the terminal the client was
// started from.
TEST_F(StartupTest, AFailedLoginIsToldInABoxAndNotOnTheTerminal)
{
    uint16_t closedPort = 0;
    const int listener = LoopbackListener(closedPort, 1);
    ASSERT_GE(listener, 0);
    ::close(listener);
    TerminalLines terminal;
    ScriptedAnswerer answers;
    for (const int port : {int(m_server.Server().Port()), int(closedPort)}) {
        SCOPED_TRACE(port);
        const int before = answers.Count();
        const QString ini = PrepareWorkFolder({Profile(kProfileName, port)});
        EXPECT_FALSE(App().InitInstance({"/Profile", ini, "/Password", QStringLiteral("неверный пароль")}));
        EXPECT_GT(answers.Count(), before) << "the user is told";
        m_app.reset();
    }
    // The test's own window system says it cannot raise a window; the
    // desktop's can.
    QStringList lines = terminal.Lines();
    lines.removeAll(QStringLiteral("This plugin does not support raise()"));
    EXPECT_EQ(lines, QStringList());
}

// Asked for it in its environment, the program says on its standard error
// when its main window has painted the folder tree and the start folder's
// list, and then ends in order: starts are timed by that line. The line
// comes after both panes were filled.
TEST_F(StartupTest, TheProgramSaysWhenItsWindowIsPaintedWithTheTreeAndTheListAndEnds)
{
    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClientProgram(client, QStringLiteral("exit")));
    QElapsedTimer timer;
    timer.start();
    while (client.state() != QProcess::NotRunning && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(client.state(), QProcess::NotRunning);
    const QString said = QString::fromUtf8(client.readAllStandardError());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << said.toStdString();

    const QRegularExpression line(QStringLiteral("^tessivo: start-up painted after \\d+ ms$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch painted = line.match(said);
    ASSERT_TRUE(painted.hasMatch()) << said.toStdString();
    for (const QString &step : {QStringLiteral("tree: filled"), QStringLiteral("list: fill ended")}) {
        const qsizetype at = said.indexOf(step);
        EXPECT_GE(at, 0) << step.toStdString() << "\n" << said.toStdString();
        EXPECT_LT(at, painted.capturedStart()) << step.toStdString();
    }
    EXPECT_EQ(said.count(line), 1);
    // Then once the whole window has stayed unchanged: its last paint, no
    // earlier than the panes'.
    const QRegularExpression settledLine(QStringLiteral("^tessivo: start-up settled after (\\d+) ms$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch settled = settledLine.match(said);
    ASSERT_TRUE(settled.hasMatch()) << said.toStdString();
    EXPECT_GT(settled.capturedStart(), painted.capturedStart());
    const QRegularExpressionMatch paintedMs =
        QRegularExpression(QStringLiteral("painted after (\\d+) ms")).match(said);
    EXPECT_GE(settled.captured(1).toLongLong(), paintedMs.captured(1).toLongLong());
}

// A start maps none of the libraries that show PDF pages, build, read and
// send mail, reach the keyring or write spreadsheet files: their modules
// are loaded when one of those is first used.
TEST_F(StartupTest, AStartMapsNoLibraryOfPdfPagesMailTheKeyringOrSpreadsheets)
{
    QProcess client;
    ASSERT_NO_FATAL_FAILURE(StartClientProgram(client, QStringLiteral("say")));
    const QRegularExpression line(QStringLiteral("^tessivo: start-up painted after \\d+ ms$"),
                                  QRegularExpression::MultilineOption);
    QString said;
    QByteArray maps;
    QElapsedTimer timer;
    timer.start();
    while (client.state() == QProcess::Running && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        said += QString::fromUtf8(client.readAllStandardError());
        if (line.match(said).hasMatch()) {
            QFile mapped(QStringLiteral("/proc/%1/maps").arg(client.processId()));
            if (mapped.open(QIODevice::ReadOnly))
                maps = mapped.readAll();
            break;
        }
    }
    client.terminate();
    if (!client.waitForFinished(30000))
        client.kill();
    ASSERT_TRUE(line.match(said).hasMatch()) << said.toStdString();
    // The window's own libraries are there: the map was read in time.
    ASSERT_TRUE(maps.contains("libQt6Widgets.so")) << maps.toStdString();

    const char *const absent[] = {
        "libpoppler", "libopenjp2", "libnss3",           // PDF pages
        "libgmime", "libgpgme",                          // mail messages
        "libcurl", "libssh2", "libldap",                 // SMTP
        "libqt6keychain",                                // the keyring
        "libxlsxwriter", "libminizip",                   // spreadsheet files
        "tessivo-pdf", "tessivo-mail", "tessivo-smtp", "tessivo-keyring", "tessivo-xlsx",
    };
    for (const char *library : absent)
        EXPECT_FALSE(maps.contains(library)) << library;
    // The modules wait beside the program for their first use.
    const QString folder = QFileInfo(QStringLiteral(TESSIVO_CLIENT_PROGRAM)).absolutePath();
    for (const char *module : {"tessivo-pdf", "tessivo-mail", "tessivo-smtp", "tessivo-keyring", "tessivo-xlsx"})
        EXPECT_TRUE(QFileInfo(QStringLiteral("%1/%2.so").arg(folder, QLatin1String(module))).isFile()) << module;
}
