// The per-user sockets through which a later start finds the running copy
// and hands it its options.

#include "qstringprinter.h"
#include "testenv.h"
#include "vinstancemarker.h"
#include "vcommandlineinfo.h"
#include "vprivatefolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QCoreApplication *App()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    return QCoreApplication::instance();
}

// Runs the sender on a thread of its own while this thread's event loop
// serves the listener, as two processes would.
bool HandOverFromThread(const QString &name, const QByteArray &message, int32_t *answer)
{
    std::atomic<bool> done{false};
    bool sent = false;
    std::thread sender([&] {
        sent = SendHandOver(name, message, answer, 5000);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    sender.join();
    return sent;
}

void SendRaw(const QString &name, const QByteArray &bytes)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath(name));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForDisconnected(10);
    }
}

// Sets an environment variable for one scope (unset when the value is null)
// and puts the old value back.
class EnvScope
{
public:
    EnvScope(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

QString OwnFallback(const QString &temp)
{
    return temp + QStringLiteral("/tessivo-%1").arg(::geteuid());
}

} // namespace

TEST(InstanceMarker, NamesCarryTheConnectionSuffix)
{
    EXPECT_EQ(InstanceSocketName(kLoggedSocketBase, ""), "Tessivo_Client_Logged");
    EXPECT_EQ(InstanceSocketName(kRunningSocketBase, "Test"), "Tessivo_Client_Running_Test");
    EXPECT_EQ(QFileInfo(InstanceSocketPath("a/../b")).fileName(), "a_.._b");
}

TEST(InstanceMarker, SecondListenerFindsTheFirstAndOwnerOnlySocket)
{
    App();
    VInstanceListener first;
    ASSERT_EQ(first.Listen("Tessivo_Client_Running"), VInstanceListener::Result::Listening);
    EXPECT_TRUE(IsInstanceListening("Tessivo_Client_Running"));
    EXPECT_FALSE(IsInstanceListening("Tessivo_Client_Running_Other"));

    VInstanceListener second;
    EXPECT_EQ(second.Listen("Tessivo_Client_Running"), VInstanceListener::Result::TakenByOther);
    EXPECT_FALSE(second.IsListening());
    // A copy with another "Connection" value is not the same copy.
    EXPECT_EQ(second.Listen("Tessivo_Client_Running_Other"), VInstanceListener::Result::Listening);

    const QFileInfo socket(InstanceSocketPath("Tessivo_Client_Running"));
    ASSERT_TRUE(socket.exists());
    EXPECT_FALSE(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    first.Close();
    EXPECT_FALSE(IsInstanceListening("Tessivo_Client_Running"));
    // A socket file left behind by a copy that died does not block the next.
    VInstanceListener third;
    EXPECT_EQ(third.Listen("Tessivo_Client_Running"), VInstanceListener::Result::Listening);
}

TEST(InstanceMarker, HandsOverOptionsAndSurvivesBadMessages)
{
    App();
    VInstanceListener running;
    ASSERT_EQ(running.Listen("Tessivo_Client_Logged"), VInstanceListener::Result::Listening);
    QList<VCommandLineOptions> received;
    running.SetHandler([&](const VCommandLineOptions &options) {
        received.append(options);
        return 1;
    });

    // Garbage, a wrong tag, a length past the limit, a damaged body, and a
    // peer that says nothing: each only ends its own connection.
    SendRaw("Tessivo_Client_Logged", QByteArray("hello world"));
    SendRaw("Tessivo_Client_Logged", QByteArray("XXXX\x04\x00\x00\x00\x00\x00\x00\x00", 12));
    SendRaw("Tessivo_Client_Logged", QByteArray("TSVH\xFF\xFF\xFF\x7F", 8) + QByteArray(64, 'a'));
    SendRaw("Tessivo_Client_Logged", QByteArray("TSVH\x05\x00\x00\x00\x01\x00\x00\x00\x09", 13));
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(running.IsListening());

    VCommandLineInfo info;
    info.SetOptions({{"Command", "Открыть=[12]"}, {"Password", "never"}, {"Script", "/tmp/s.ads"}});
    int32_t answer = 0;
    ASSERT_TRUE(HandOverFromThread("Tessivo_Client_Logged", info.Serialize(), &answer));
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(received.size(), 1);
    const VCommandLineOptions expected = {{"Command", "Открыть=[12]"}, {"Script", "/tmp/s.ads"}};
    EXPECT_EQ(received.first(), expected);

    int32_t none = 0;
    EXPECT_FALSE(SendHandOver("Tessivo_Client_Logged_Nobody", info.Serialize(), &none, 500));
}

// The running copy may take its time over a hand-over (the user answers the
// script question, a message box is open): the peer may give up and hang up
// meanwhile, and a silent peer's time runs out. Neither may take the
// listener down, and hand-overs that come in the meantime wait their turn.
TEST(InstanceMarker, ASlowHandOverOutlivesItsPeerAndTheNextWaitsItsTurn)
{
    App();
    VInstanceListener running;
    ASSERT_EQ(running.Listen("Tessivo_Client_Logged"), VInstanceListener::Result::Listening);
    running.SetReadTimeout(100);
    int depth = 0;
    int deepest = 0;
    QStringList received;
    std::atomic<int> peersDone{0};
    running.SetHandler([&](const VCommandLineOptions &options) {
        ++depth;
        deepest = std::max(deepest, depth);
        received.append(options.value(0).value);
        // A dialog's own loop, until the peers have given up and the silent
        // peer's time is over.
        QEventLoop dialog;
        QElapsedTimer timer;
        timer.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            if ((peersDone >= 2 && timer.elapsed() >= 300) || timer.elapsed() > 10000)
                dialog.quit();
        });
        poll.start(10);
        dialog.exec();
        --depth;
        return 1;
    });

    VCommandLineInfo first;
    first.SetOptions({{"Command", "MESSAGE=первая"}});
    VCommandLineInfo second;
    second.SetOptions({{"Command", "MESSAGE=вторая"}});
    std::thread impatient([&] {
        int32_t answer = 0;
        SendHandOver("Tessivo_Client_Logged", first.Serialize(), &answer, 300);
        ++peersDone;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SendHandOver("Tessivo_Client_Logged", second.Serialize(), &answer, 300);
        ++peersDone;
    });
    std::thread silent([] {
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath("Tessivo_Client_Logged"));
        socket.waitForConnected(2000);
        socket.waitForDisconnected(2000); // dropped by the listener
    });
    QElapsedTimer timer;
    timer.start();
    while ((received.size() < 2 || depth > 0) && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    impatient.join();
    silent.join();
    EXPECT_EQ(received, (QStringList{"MESSAGE=первая", "MESSAGE=вторая"}));
    EXPECT_EQ(deepest, 1) << "one hand-over at a time";
    EXPECT_TRUE(running.IsListening());

    // The copy answers the next one as before.
    running.SetHandler([](const VCommandLineOptions &) { return 7; });
    int32_t answer = 0;
    ASSERT_TRUE(HandOverFromThread("Tessivo_Client_Logged", first.Serialize(), &answer));
    EXPECT_EQ(answer, 7);
}

// Another local user who made the runtime folder first (or made it a link,
// or left it open to all) must never get the hand-over, nor keep the user's
// copies from finding each other: they meet in a folder of the user's own
// home instead, which nobody else can make first.
TEST(InstanceMarker, PlantedRuntimeFolderIsPassedByAndTheHandOverStaysPrivate)
{
    App();
    const QString name = QStringLiteral("Tessivo_Client_Logged");
    struct Planted
    {
        const char *what;
        std::function<void(const QString &runtime, const QString &fallback)> plant;
        bool needsRoot;
    };
    const auto openFolder = [](const QString &path) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0777);
    };
    const auto givenAway = [](const QString &path) {
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    };
    const auto linkToShared = [](const QString &path) {
        const QString shared = path + QStringLiteral("-shared");
        QDir().mkpath(shared);
        ::chmod(QFile::encodeName(shared).constData(), 0777);
        ASSERT_TRUE(QFile::link(shared, path));
    };
    const Planted cases[] = {
        {"folders left open to everybody", [&](const QString &r, const QString &f) { openFolder(r); openFolder(f); },
         false},
        {"folders that are links to a shared folder",
         [&](const QString &r, const QString &f) { linkToShared(r); linkToShared(f); }, false},
        {"folders owned by another user", [&](const QString &r, const QString &f) { givenAway(r); givenAway(f); },
         true},
    };
    int index = 0;
    for (const Planted &planted : cases) {
        SCOPED_TRACE(planted.what);
        if (planted.needsRoot && ::geteuid() != 0) {
            std::printf("skipped: making a folder of another user needs root\n");
            continue;
        }
        const QString temp = TestEnv::MakeDir(QStringLiteral("planted%1").arg(index));
        const QString cache = TestEnv::MakeDir(QStringLiteral("c%1").arg(index++));
        const QString runtime = temp + QStringLiteral("/runtime");
        const QString fallback = OwnFallback(temp);
        planted.plant(runtime, fallback);
        EnvScope tmp("TMPDIR", temp);
        EnvScope xdg("XDG_RUNTIME_DIR", runtime);
        EnvScope cacheHome("XDG_CACHE_HOME", cache);

        // The attacker listens at every place a copy might look.
        std::vector<std::unique_ptr<QLocalServer>> traps;
        for (const QString &folder : {runtime, fallback, temp, temp + QStringLiteral("/runtime-root")}) {
            auto trap = std::make_unique<QLocalServer>();
            trap->setSocketOptions(QLocalServer::WorldAccessOption);
            QDir().mkpath(folder);
            trap->listen(folder + QLatin1Char('/') + name);
            traps.push_back(std::move(trap));
        }

        const QString path = InstanceSocketPath(name);
        ASSERT_TRUE(path.startsWith(cache + QStringLiteral("/tessivo-run-"))) << path.toStdString();
        EXPECT_TRUE(VPrivateFolder::IsPrivateFolder(QFileInfo(path).path()));
        VInstanceListener listener;
        ASSERT_EQ(listener.Listen(name), VInstanceListener::Result::Listening) << listener.Problem().toStdString();
        QList<VCommandLineOptions> received;
        listener.SetHandler([&](const VCommandLineOptions &options) {
            received.append(options);
            return 1;
        });
        EXPECT_TRUE(IsInstanceListening(name, 500));
        VCommandLineInfo info;
        info.SetOptions({{"Script", "/tmp/s.ads"}});
        int32_t answer = 0;
        EXPECT_TRUE(HandOverFromThread(name, info.Serialize(), &answer));
        EXPECT_EQ(received.size(), 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (const auto &trap : traps)
            EXPECT_FALSE(trap->hasPendingConnections()) << trap->fullServerName().toStdString();
    }

    // Without a home folder to use (its cache folder open to everybody),
    // the temporary folder's own one serves; planted there too, nothing
    // listens or connects and the user is told which folder was refused.
    const QString temp = TestEnv::MakeDir(QStringLiteral("nohome"));
    const QString openCache = TestEnv::MakeDir(QStringLiteral("opencache"));
    ::chmod(QFile::encodeName(openCache).constData(), 0777);
    EnvScope tmp("TMPDIR", temp);
    EnvScope xdg("XDG_RUNTIME_DIR", QString());
    EnvScope cacheHome("XDG_CACHE_HOME", openCache);
    {
        VInstanceListener listener;
        ASSERT_EQ(listener.Listen(name), VInstanceListener::Result::Listening);
        EXPECT_EQ(InstanceSocketPath(name), OwnFallback(temp) + QLatin1Char('/') + name);
        EXPECT_EQ(QFileInfo(OwnFallback(temp)).permissions()
                      & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                          | QFile::ExeUser),
                  QFile::Permissions());
        EXPECT_TRUE(IsInstanceListening(name));
    }
    QDir(OwnFallback(temp)).removeRecursively();
    ::mkdir(QFile::encodeName(OwnFallback(temp)).constData(), 0777);
    ::chmod(QFile::encodeName(OwnFallback(temp)).constData(), 0777);
    EXPECT_TRUE(InstanceSocketPath(name).isEmpty());
    VInstanceListener listener;
    EXPECT_EQ(listener.Listen(name), VInstanceListener::Result::Failed);
    EXPECT_TRUE(listener.Problem().contains(OwnFallback(temp))) << listener.Problem().toStdString();
}

// Something in our folder that is not our socket (a file, a link to
// another user's socket) is left where it is and reported, never removed.
TEST(InstanceMarker, ForeignEntryInTheRuntimeFolderIsLeftAloneAndReported)
{
    App();
    const QString other = TestEnv::MakeDir(QStringLiteral("elsewhere"));
    QLocalServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(other + QStringLiteral("/sock")));
    struct Entry
    {
        const char *name;
        std::function<void(const QString &path)> make;
    };
    const Entry entries[] = {
        {"Tessivo_Client_Running_File", [](const QString &path) { TestEnv::WriteFile(path, "x"); }},
        {"Tessivo_Client_Running_Link", [&](const QString &path) { QFile::link(other + QStringLiteral("/sock"), path); }},
    };
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.name);
        const QString path = InstanceSocketPath(entry.name);
        entry.make(path);
        ASSERT_TRUE(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
        VInstanceListener listener;
        EXPECT_EQ(listener.Listen(entry.name), VInstanceListener::Result::Failed);
        EXPECT_TRUE(listener.Problem().contains(path)) << listener.Problem().toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
        EXPECT_FALSE(IsInstanceListening(entry.name, 500));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(elsewhere.hasPendingConnections());
        QFile::remove(path);
    }
}
