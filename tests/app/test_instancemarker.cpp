// The per-user sockets through which a later start finds the running copy
// and hands it its options.

#include "qstringprinter.h"
#include "vinstancemarker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <atomic>
#include <thread>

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
