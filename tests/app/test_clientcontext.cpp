#include "vclientcontext.h"

#include "recordinganswerer.h"
#include "testenv.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vinifile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>

#include "vservertime.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What the deleters of the owned objects saw, in order.
QStringList g_deleted;
// Client.ini as it was when the server session was deleted.
QByteArray g_iniAtSessionDeletion;
QString g_iniPath;

// The context owns objects of classes it only declares; the tests hand it
// stand-ins through the same deleter mechanism the real creators use.
int g_sessionStandIn;
int g_cacheStandIn;
int g_profileStandIn;

// The pointer is merely the address of a static int and must not be dereferenced; the deleter
// frees nothing. It reads the ini file at the moment of deletion, which shows whether the settings
// had been saved by then.
VOwnedPtr<VServerSession> SessionStandIn()
{
    return VOwnedPtr<VServerSession>(reinterpret_cast<VServerSession *>(&g_sessionStandIn), [](VServerSession *) {
        g_deleted.append(QStringLiteral("session"));
        g_iniAtSessionDeletion = TestEnv::ReadFile(g_iniPath);
    });
}

VOwnedPtr<VFileCacheInterface> CacheStandIn()
{
    return VOwnedPtr<VFileCacheInterface>(reinterpret_cast<VFileCacheInterface *>(&g_cacheStandIn),
                                       [](VFileCacheInterface *) { g_deleted.append(QStringLiteral("cache")); });
}

VOwnedPtr<VConnectionProfile> ProfileStandIn()
{
    return VOwnedPtr<VConnectionProfile>(reinterpret_cast<VConnectionProfile *>(&g_profileStandIn),
                                         [](VConnectionProfile *) { g_deleted.append(QStringLiteral("profile")); });
}

// Writes one entry per call with its arguments, so a single list comparison checks the calls,
// their values and their order.
class StatusBar : public VStatusBarInterface
{
public:
    void ClearMessageText() override { log.append(QStringLiteral("clear")); }
    void SetMessageText(const QString &text) override { log.append(QStringLiteral("text ") + text); }
    void SetMessageTextId(int32_t id) override { log.append(QStringLiteral("id %1").arg(id)); }
    void SetProgress(int32_t mode, int32_t value) override { log.append(QStringLiteral("progress %1 %2").arg(mode).arg(value)); }
    void SetPaneState(int32_t pane, int32_t state) override { log.append(QStringLiteral("state %1 %2").arg(pane).arg(state)); }
    void SetPaneText(int32_t pane, const QString &text) override { log.append(QStringLiteral("pane %1 ").arg(pane) + text); }
    QStringList log;
};

class MainWindowStandIn : public VMessageTarget
{
public:
    // Returns lParam for one message and 0 for the others, so a sender that gets its own value
    // back knows that the answer came from this handler.
    VLResult HandleWindowMessage(VMessageId id, VWParam, VLParam lParam) override
    {
        received.append(id);
        // Holds the result for the latest message only, and needs a living QCoreApplication.
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        return id == RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT ? lParam : 0;
    }
    QList<VMessageId> received;
    bool onUiThread = false;
};

// Calls each forwarding method once, so that the same sequence can run without and with a status
// bar.
void DriveStatusBar(VClientContext &context)
{
    context.ClearStatusText();
    context.SetStatusText(QStringLiteral("Готово"));
    context.SetStatusTextId(63000);
    context.SetProgress(1, 100);
    context.SetPaneState(2, 1);
    context.SetPaneText(3, QStringLiteral("Иванов"));
}

TEST(ClientContextTest, StatusBarCallsAreForwardedOnlyOnceThereIsAStatusBar)
{
    VClientContext context;
    DriveStatusBar(context); // during login: nothing happens, nothing fails

    StatusBar bar;
    context.SetStatusBar(&bar);
    DriveStatusBar(context);
    // Exactly one set of entries is expected: the calls made before the bar was set are dropped,
    // not kept and replayed.
    EXPECT_EQ(bar.log, (QStringList{QStringLiteral("clear"), QStringLiteral("text Готово"), QStringLiteral("id 63000"),
                                    QStringLiteral("progress 1 100"), QStringLiteral("state 2 1"),
                                    QStringLiteral("pane 3 Иванов")}));
}

TEST(ClientContextTest, StartsEmptyAndDeletesTheSessionBeforeTheCache)
{
    g_deleted.clear();
    {
        VClientContext context;
        EXPECT_EQ(context.UserHandle(), -1);
        EXPECT_EQ(context.PersonalFolder(), -1);
        EXPECT_EQ(context.LoginConstant(), 260);
        EXPECT_EQ(context.ServerSession(), nullptr);
        EXPECT_EQ(context.FileCache(), nullptr);
        EXPECT_EQ(context.MainWindow(), nullptr);
        // Without a main window a send is answered with 0.
        EXPECT_EQ(context.SendToMainWindow(RWM_TEST), 0);

        // Set in the reverse of the expected deletion order, profile first and session last.
        context.SetCurrentProfile(ProfileStandIn());
        context.SetFileCache(CacheStandIn());
        context.SetServerSession(SessionStandIn());
        // A new login attempt deletes the old session first.
        context.DeleteServerSession();
        EXPECT_EQ(g_deleted, QStringList{QStringLiteral("session")});
        context.SetServerSession(SessionStandIn());
        // Forgets the deletion made by the explicit call, so the list below holds only what the
        // context's destructor does.
        g_deleted.clear();
    }
    EXPECT_EQ(g_deleted, (QStringList{QStringLiteral("session"), QStringLiteral("cache"), QStringLiteral("profile")}));
}

TEST(ClientContextTest, GlobalsSaveTheSettingsBeforeTheContextGoes)
{
    const QString work = TestEnv::MakeDir();
    g_deleted.clear();
    {
        VClientGlobals globals;
        EXPECT_EQ(VClientContext::Instance(), &globals.Context());
        EXPECT_EQ(VClientSettings::Instance(), &globals.Settings());
        EXPECT_NE(RWM_TEST, 0u); // registered first of all

        VClientSettings &settings = globals.Settings();
        // These are ASSERTs because the ini path read below depends on both calls.
        ASSERT_TRUE(settings.ReadWorkDirectory(work));
        ASSERT_TRUE(settings.SetProfileFolder(QStringLiteral("user"), 0, true));
        // Must be stored before the block ends, since the session's deleter reads the file through
        // it.
        g_iniPath = settings.m_clientIniPath;
        // Changed in memory only; the test makes no call to save it, so the value can reach the
        // file only when the globals are destroyed.
        settings.m_StartCount = 12;
        globals.Context().SetServerSession(SessionStandIn());
        globals.Context().SetFileCache(CacheStandIn());
    }
    EXPECT_EQ(VClientContext::Instance(), nullptr);
    EXPECT_EQ(VClientSettings::Instance(), nullptr);
    EXPECT_EQ(g_deleted, (QStringList{QStringLiteral("session"), QStringLiteral("cache")}));
    // The file already held the new value when the session was deleted, so saving came before the
    // context let go of its objects.
    EXPECT_TRUE(g_iniAtSessionDeletion.contains("StartCount=12\n"));
}

TEST(ClientContextTest, MainWindowIsReachedFromAWorkerThreadThroughTheContext)
{
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    // The application object has to exist before the worker sends, because the message is handled
    // on its thread.
    QCoreApplication app(argc, argv);
    RegisterClientMessages();

    VClientContext context;
    MainWindowStandIn frame;
    context.SetMainWindow(reinterpret_cast<VMainFrameInterface *>(&frame), &frame);

    // Only done is polled across threads. veto is a plain variable, which is enough because it is
    // read after join.
    std::atomic<bool> done = false;
    VLResult veto = 0;
    std::thread watcher([&] {
        // The worker waits here for the handler's answer from the main thread. The main thread
        // must therefore run its event loop first; joining at once would leave both waiting.
        veto = context.SendToMainWindow(RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT, 0, 5);
        done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done)
            loop.quit();
    });
    // Checks every millisecond whether the worker is done; the single shot ends the loop after
    // five seconds in any case.
    poll.start(1);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    watcher.join();
    EXPECT_EQ(veto, 5);
    EXPECT_TRUE(frame.onUiThread);

    EXPECT_TRUE(context.PostToMainWindow(RWM_MAINFRAME_SETCAPTION));
    // Posting only queues the message: the count is still 1, from the earlier send, until
    // processEvents delivers the second.
    EXPECT_EQ(frame.received.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.received.last(), RWM_MAINFRAME_SETCAPTION);

    context.SetMainWindow(nullptr, nullptr);
    // The same message and value gave 5 before; 0 shows that the handler is no longer reached.
    EXPECT_EQ(context.SendToMainWindow(RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT, 0, 5), 0);
}

TEST(ClientContextTest, TimeZoneIsReadFromTheZoneRules)
{
    // Winter and summer are meant for the northern hemisphere, which is why Sydney is expected to
    // be on daylight time in January.
    const int64_t winter = QDateTime(QDate(2021, 1, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const int64_t summer = QDateTime(QDate(2021, 7, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    struct Case
    {
        const char *zone;
        int64_t at;
        VTimeZoneInfo expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", winter, {-60, 0, -60, VTimeZoneInfo::StandardTime}},
        {"Europe/Berlin", summer, {-60, 0, -60, VTimeZoneInfo::DaylightTime}},
        {"Australia/Sydney", winter, {-600, 0, -60, VTimeZoneInfo::DaylightTime}},
        {"America/New_York", winter, {300, 0, -60, VTimeZoneInfo::StandardTime}},
        {"UTC", summer, {0, 0, 0, VTimeZoneInfo::NoDaylightSaving}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        const VTimeZoneInfo info = VTimeZoneInfo::FromZone(QTimeZone(c.zone), c.at);
        EXPECT_EQ(info.bias, c.expected.bias);
        EXPECT_EQ(info.standardBias, c.expected.standardBias);
        EXPECT_EQ(info.daylightBias, c.expected.daylightBias);
        EXPECT_EQ(info.state, c.expected.state);
    }
    // A fixed offset of three hours east has no daylight rules: 10800 seconds become -180 minutes.
    const VTimeZoneInfo fixed = VTimeZoneInfo::FromZone(QTimeZone(3 * 3600), summer);
    EXPECT_EQ(fixed.bias, -180);
    EXPECT_EQ(fixed.state, VTimeZoneInfo::NoDaylightSaving);
}

TEST(ClientContextTest, AZoneTheSystemCannotReportIsAnnouncedOnce)
{
    // Created before the context so that it would also catch a question asked by the context's
    // constructor.
    RecordingAnswerer answerer;
    VClientContext context; // the system zone of the test machine is readable
    EXPECT_TRUE(answerer.texts.isEmpty());
    EXPECT_NE(context.TimeZoneResult(), -1);

    // A default-constructed QTimeZone is invalid and stands for a zone that cannot be read.
    context.ReadTimeZone(QTimeZone());
    EXPECT_EQ(context.TimeZoneResult(), -1);
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(answerer.texts[0].startsWith(QStringLiteral("Неправильный часовой пояс. Ошибка ")));
    // Masks out the icon part of the style, leaving the button bits out of the comparison.
    EXPECT_EQ(answerer.styles[0] & 0xF0, VMB::IconHand);
    EXPECT_FALSE(VServerTime::TimeZone().isValid()) << "server times then travel unshifted";

    const QTimeZone moscow(QByteArrayLiteral("Europe/Moscow"));
    // A later successful read replaces the invalid zone, so the failure is not permanent.
    context.ReadTimeZone(moscow);
    EXPECT_EQ(VServerTime::TimeZone(), moscow) << "server times follow the zone that was read";
}

TEST(ClientContextTest, ProcessFlagsAreSharedWithWorkerThreads)
{
    VClientContext::SetClosing(1);
    VClientContext::SetExternalCommandsReady(1);
    int32_t seen = 0;
    std::thread worker([&] { seen = VClientContext::Closing() + VClientContext::ExternalCommandsReady(); });
    worker.join();
    // Each flag adds 1, so 2 means that the worker saw both values set on the main thread.
    EXPECT_EQ(seen, 2);
    // The flags belong to the class and outlive this test, so they are put back to 0.
    VClientContext::SetClosing(0);
    VClientContext::SetExternalCommandsReady(0);
    EXPECT_EQ(VClientContext::Quiet(), 0);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
}

TEST(ClientMessagesTest, EveryNameIsRegisteredOnceWithItsOwnId)
{
    RegisterClientMessages();
    const QStringList names = ClientMessageNames();
    // The count, the last name and the offset 125 below go together and change when a message is
    // added to the list.
    ASSERT_EQ(names.size(), 126);
    EXPECT_EQ(names.first(), QStringLiteral("RWM_TEST"));
    EXPECT_EQ(names.last(), QStringLiteral("RWM_ADD_TO_OI_REFRESH"));

    QSet<VMessageId> ids;
    for (const QString &name : names) {
        const VMessageId id = VWindowMessages::Register(name); // already registered: the same id
        // 0xC000 to 0xFFFF is the range Windows uses for registered window messages.
        EXPECT_GE(id, 0xC000u) << name.toStdString();
        EXPECT_LE(id, 0xFFFFu) << name.toStdString();
        EXPECT_EQ(VWindowMessages::Name(id), name);
        ids.insert(id);
    }
    // A set drops duplicates, so its full size proves that no two names share an id.
    EXPECT_EQ(ids.size(), 126);
    // Registered in the list's order.
    EXPECT_EQ(VWindowMessages::Name(RWM_TEST + 1), QStringLiteral("RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES"));
    // The ids are consecutive: with 126 names, the last lies 125 above the first.
    EXPECT_EQ(RWM_ADD_TO_OI_REFRESH, RWM_TEST + 125);

    // Registering the whole list again must leave the id variables unchanged.
    const VMessageId before = RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE;
    RegisterClientMessages();
    EXPECT_EQ(RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE, before);
}

TEST(ClientMessagesTest, SecondCopyGetsTheSameIds)
{
    RegisterClientMessages();
    // Another program that registers the list, as a second copy of the client does.
    QProcess copy;
    copy.start(QStringLiteral(TESSIVO_PRINT_MESSAGE_IDS), {});
    // Also false when the program could not be started, so a missing helper fails here and not at
    // the comparison.
    ASSERT_TRUE(copy.waitForFinished(10000));
    const QString output = QString::fromLocal8Bit(copy.readAllStandardOutput());
    // The helper prints both ids in decimal, as arg does here; contains leaves room for the line
    // end.
    EXPECT_TRUE(output.contains(QStringLiteral("IDS %1 %2")
                                    .arg(RWM_TEST)
                                    .arg(RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE)))
        << output.toStdString();
}

} // namespace
