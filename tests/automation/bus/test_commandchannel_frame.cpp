/*
 * Tests the command channel as the program sets it up, started through VCommandChannelUi over a
 * main window. Requests come from tessivo-send over the bus, except in the last test, which calls
 * the command dispatcher directly. The frame is started before the channel, and an ini entry that
 * should affect the start is written before both. The tests watch the frame's refresh list, the
 * messages its hub delivers, and what the test server and the message answers recorded.
 */
#include "bussend.h"
#include "framefixture.h"
#include "qstringprinter.h"
#include "vclientmessages.h"
#include "vcommandchannel.h"
#include "vcommandchannelui.h"
#include "vinifile.h"
#include "vopeninterface.h"
#include "vprocessexit.h"
#include "vscriptingui.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>

namespace {

// Asks the bus daemon itself, so the result does not rest on what the channel believes. Without a
// connection to the bus it is false.
bool NameOnBus()
{
    QDBusConnectionInterface *daemon = QDBusConnection::sessionBus().interface();
    return daemon && daemon->isServiceRegistered(QString::fromLatin1(VCommandChannel::kServiceName)).value();
}

// The client's service as the program starts it, over a main window.
class ChannelFrame : public FrameTest
{
protected:
    void SetUp() override
    {
        if (!OnPrivateBus())
            GTEST_SKIP() << "needs a private session bus (run through ctest)";
        FrameTest::SetUp();
        StartQtBusThread();
        const QString profile = TestEnv::MakeDir(QStringLiteral("profile"));
        // Both paths are set before a test starts the channel, which finds its switch in the ini
        // file and keeps its log in the profile folder.
        Settings().m_profileFolder = profile + QLatin1Char('/');
        Settings().m_clientIniPath = profile + QStringLiteral("/Client.ini");
        VScriptingUi::Install();
    }
    void TearDown() override
    {
        if (!OnPrivateBus())
            return;
        // The channel goes first, so that no request can arrive while the dispatcher and the frame
        // behind it are taken down.
        m_channel.reset();
        VCommandChannelUi::RemoveDispatcherTies();
        VScriptingUi::Uninstall();
        FrameTest::TearDown();
    }
    std::unique_ptr<VCommandChannel> m_channel;
};

TEST_F(ChannelFrame, RefreshesAskedForOverTheBusRunInOrderWhenTheClientIsNextActivated)
{
    CMainFrame &f = StartFrame();
    m_channel = VCommandChannelUi::Start();
    ASSERT_TRUE(m_channel);
    ASSERT_TRUE(NameOnBus());
    // Not ready while a server request runs, ready otherwise.
    EXPECT_EQ(Send({QStringLiteral("--ready")}).out, QStringLiteral("1"));
    server->busy = true;
    EXPECT_EQ(Send({QStringLiteral("--ready")}).out, QStringLiteral("0"));
    server->busy = false;

    Subscriber view;
    // The id -1 is delivered as this message, while a folder number goes out as
    // RWM_REFRESH_BY_HANDLE with the number in lParam.
    f.Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_REFRESH, &view);
    f.Hub().SubscribeMessage(RWM_REFRESH_BY_HANDLE, &view);
    for (const char *folder : {"7", "-1", "7", "12", "-1"})
        EXPECT_EQ(Send({QStringLiteral("--refresh"), QString::fromLatin1(folder)}).status, 0) << folder;
    // Repeats are merged and the first place is kept: 7, -1, 7, 12, -1 becomes 7, -1, 12. Nothing
    // is delivered until the refresh is run.
    EXPECT_EQ(f.OpenInterfaceRefreshList(), (QList<int32_t>{7, -1, 12}));
    EXPECT_TRUE(view.calls.isEmpty());

    f.RunOpenInterfaceRefresh();
    ASSERT_EQ(view.calls.size(), 3);
    EXPECT_EQ(view.calls.at(0).id, RWM_REFRESH_BY_HANDLE);
    EXPECT_EQ(view.calls.at(0).lParam, 7);
    EXPECT_EQ(view.calls.at(1).id, RWM_EV_BOSSWINDOW_REFRESH);
    EXPECT_EQ(view.calls.at(2).id, RWM_REFRESH_BY_HANDLE);
    EXPECT_EQ(view.calls.at(2).lParam, 12);
    EXPECT_TRUE(f.OpenInterfaceRefreshList().isEmpty());

    // The log in the profile folder has the refresh requests too.
    QFile log(VCommandChannelUi::AuditLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Five entries although the list held three: the log has each request, the repeated ones
    // included.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(QStringLiteral("AddToRefresh(")), 5);
}

TEST_F(ChannelFrame, SwitchedOffTheServiceIsNotOnTheBus)
{
    ASSERT_TRUE(VProfile::WriteInt(Settings().m_clientIniPath, QStringLiteral("OpenInterface"),
                                   QStringLiteral("Enabled"), 0));
    StartFrame();
    EXPECT_FALSE(VCommandChannelUi::IsEnabled());
    m_channel = VCommandChannelUi::Start();
    EXPECT_FALSE(m_channel);
    EXPECT_FALSE(NameOnBus());
    const SendResult sent = Send({QStringLiteral("CloseClient()")});
    // Status 2, as no client holds the name; the missing log file below shows that the request was
    // not even recorded.
    EXPECT_EQ(sent.status, 2);
    EXPECT_TRUE(sent.out.isEmpty());
    EXPECT_FALSE(QFile::exists(VCommandChannelUi::AuditLogPath()));
}

// CloseClient with an argument: the process ends at once, without a
// question, an answer, a save of the settings or a logout.
TEST_F(ChannelFrame, CloseClientWithAnArgumentEndsAtOnceWithoutSavingOrLoggingOut)
{
    StartFrame();
    // Changed settings that a save would write out; the ini file must still be missing at the end.
    Settings().m_ShowCheckedDocsOnExit = 1;
    Settings().m_StartCount = 9;
    QList<int> exits;
    // Takes the place of the process's end, so the call below returns and the test can look at
    // what is left.
    SetProcessExitHandler([&exits](int code) { exits << code; });

    int restore = 1;
    // Starts as true so that the false checked below can only come from the command.
    bool answered = true;
    EXPECT_EQ(ExecuteOpenInterfaceCommand(QStringLiteral("CloseClient(сейчас)"), restore, answered), QString());
    // The handler refers to the local list exits, so it must be removed before the test returns.
    SetProcessExitHandler(nullptr);
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_FALSE(answered);
    EXPECT_EQ(answers->Count(), 0) << answers->LastText().toStdString();
    EXPECT_EQ(server->logouts, 0);
    EXPECT_FALSE(QFile::exists(Settings().m_clientIniPath));
    EXPECT_FALSE(frame->IsClosing());
}

} // namespace
