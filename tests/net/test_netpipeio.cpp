/*
 * Drives the local pipe transport against a server function on another thread, over a Unix domain
 * socket reached by a Windows-style pipe path. The fixture opens the listener first, PeerThread
 * then runs the server's side, and the client's Open meets the server's AcceptEncryption before
 * any data flows. Promises put the two threads in order where timing matters. The tests without
 * the fixture cover the edges: paths that lead nowhere, calls on an unopened pipe, and a listener
 * whose name is taken or whose wait ends without a client.
 */
#include "vnetpipeio.h"

#include "netpeer.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kPipeName = QStringLiteral("TessivoTest");
// The client's form of kPipeName. Its last part must stay equal to that name, or Open finds no
// socket.
const QString kPipePath = QStringLiteral("\\\\.\\pipe\\TessivoTest");

class NetPipeTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_listener.ListenPipe(kPipeName), 0) << m_listener.ErrorText().toStdString(); }

    VNetListener m_listener;
};

// Records the size of every write the pipe makes.
class RecordingPipe : public VNetPipeIO
{
public:
    std::vector<int32_t> pieces;

protected:
    int64_t WritePiece(const void *data, int32_t n, int *error) override
    {
        // Notes the size asked for, before the base class writes, so a short or failed write still
        // counts as one piece.
        pieces.push_back(n);
        return VNetPipeIO::WritePiece(data, n, error);
    }
};

TEST_F(NetPipeTest, LocalSocketLivesInTheRuntimeFolder)
{
    EXPECT_EQ(m_listener.LocalPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/TessivoTest"));
    EXPECT_EQ(QFileInfo(m_listener.LocalPath()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
              QFile::Permissions());
}

TEST_F(NetPipeTest, LargeWriteGoesOutInPiecesOf65535)
{
    // 131071 bytes: two full pieces and a single byte over, so a split that is off by one changes
    // the list of pieces.
    constexpr int32_t size = 65535 * 2 + 1;
    QByteArray received;
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.AcceptEncryption(0);
        received.resize(size);
        io.GetBytes(received.data(), size);
    });
    QByteArray data(size, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide 65535: the second piece starts at
    // value 24, not 0, so swapped or repeated pieces show up in the comparison.
    for (int32_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i % 251);
    RecordingPipe pipe;
    ASSERT_EQ(pipe.Open(kPipePath, 0), 0);
    pipe.PutBytes(data.constData(), size);
    // The list is compared whole, so Open must not have added an entry of its own.
    EXPECT_EQ(pipe.pieces, (std::vector<int32_t>{65535, 65535, 1}));
    EXPECT_EQ(peer.Failure(), "");
    EXPECT_EQ(received, data);
}

TEST_F(NetPipeTest, PeerClosingGivesConnectionClosedInRussian)
{
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.AcceptEncryption(0);
        io.Close();
    });
    VNetPipeIO pipe;
    pipe.SetMessageLanguage(VIOErrors::Russian);
    ASSERT_EQ(pipe.Open(kPipePath, 0), 0);
    try {
        int32_t value = 0;
        pipe.Get(value);
        FAIL() << "no exception";
    } catch (const VIOException &error) {
        EXPECT_EQ(error.Code(), VIOErrors::ConnectionClosed);
        EXPECT_EQ(error.Text(), QStringLiteral("Соединение закрыто"));
        // Text() is the bare message, while Where() puts the place in front; only the message
        // follows the chosen language.
        EXPECT_EQ(error.Where(), QStringLiteral("VNetPipeIO::RecvData(): Соединение закрыто"));
    }
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(NetPipeTest, EncryptedRoundTripOverThePipe)
{
    PeerThread peer(m_listener, [&](VNetIO &io) {
        // The engine has to be in place before AcceptEncryption, which negotiates with it.
        io.SetCryptEngine(std::make_unique<VCipherSession>());
        io.AcceptEncryption(1);
        QString text;
        io.GetString(text);
        io.PutString(text + QStringLiteral("!"));
        // More than four pieces of 65535 bytes, and one byte more than a multiple of eight, so the
        // last cipher block is only partly filled.
        QByteArray big(300001, Qt::Uninitialized);
        io.GetBytes(big.data(), big.size());
        io.PutBytes(big.constData(), big.size());
    });
    VNetPipeIO pipe;
    ASSERT_EQ(pipe.Open(kPipePath, 1), 0);
    EXPECT_EQ(pipe.IsSecure(), 1);
    EXPECT_EQ(pipe.TransportKind(), VNetIO::KindPipe);
    pipe.PutString(QStringLiteral("привет"));
    QString answer;
    pipe.GetString(answer);
    EXPECT_EQ(answer, QStringLiteral("привет!"));
    QByteArray big(300001, 'q');
    big[7] = 'z';
    pipe.PutBytes(big.constData(), big.size());
    QByteArray back(big.size(), Qt::Uninitialized);
    pipe.GetBytes(back.data(), back.size());
    EXPECT_EQ(back, big);
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(NetPipeTest, CheckDataSeesWaitingBytesAndAPeerThatLeft)
{
    std::promise<void> sent;
    // Keeps the peer connected until the client has seen both the waiting and the empty state; the
    // five-second limit lets the thread end even if the test stops early.
    std::promise<void> leave;
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.AcceptEncryption(0);
        io.Put(int32_t(1));
        sent.set_value();
        leave.get_future().wait_for(std::chrono::seconds(5));
        io.Close();
    });
    VNetPipeIO pipe;
    pipe.SetThrowOnError(0);
    ASSERT_EQ(pipe.Open(kPipePath, 0), 0);
    ASSERT_EQ(sent.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    int32_t waiting = 0;
    EXPECT_EQ(pipe.CheckData(&waiting), 0);
    // A yes-or-no flag, not a size: four bytes are waiting here.
    EXPECT_EQ(waiting, 1);
    int32_t value = 0;
    pipe.Get(value);
    EXPECT_EQ(pipe.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 0);
    leave.set_value();
    // Without the join the check could run before the peer has closed, and would still find a
    // quiet but open connection.
    peer.Join();
    EXPECT_EQ(pipe.CheckData(&waiting), VIOErrors::ConnectionClosed);
}

struct PathCase
{
    const char *path;
    int32_t code;
    // Null where only the start of the error text is compared.
    const char *text;
};

TEST(NetPipeErrors, PathsThatReachNoLocalPipeFail)
{
    // Only the path naming another machine gives 67. The names \"..\" and \"a/b\" would leave the
    // runtime folder or go below it if simply appended, so they must fail like a pipe nobody
    // serves.
    const PathCase cases[] = {
        {"\\\\server\\pipe\\Tessivo", 67, "VNetPipeIO::Open()->WaitNamedPipe(): Network name not found"},
        {"\\\\.\\pipe\\NobodyListens", 2, nullptr},
        {"\\\\.\\pipe\\..", 2, nullptr},
        {"\\\\.\\pipe\\a/b", 2, nullptr},
        {"\\\\.\\pipe\\", 2, nullptr},
        {"\\\\.\\mailslot\\Tessivo", 2, nullptr},
        {"C:\\Tessivo", 2, nullptr},
    };
    for (const PathCase &c : cases) {
        VNetPipeIO pipe;
        pipe.SetThrowOnError(0);
        EXPECT_EQ(pipe.Open(QString::fromLatin1(c.path), 0), c.code) << c.path;
        if (c.text)
            EXPECT_EQ(pipe.ErrorText(), QString::fromLatin1(c.text));
        else
            EXPECT_TRUE(pipe.ErrorText().startsWith(QStringLiteral("VNetPipeIO::Open()->WaitNamedPipe(): "))) << c.path;
        EXPECT_EQ(pipe.Descriptor(), -1);
    }
    VNetPipeIO pipe;
    pipe.SetThrowOnError(0);
    EXPECT_EQ(pipe.Close(), VIOErrors::PipeNotOpened);
    EXPECT_EQ(pipe.ErrorText(), QStringLiteral("VNetPipeIO::Close(): Pipe not opened"));
    char byte = 0;
    EXPECT_EQ(pipe.PutBytes(&byte, 1), VIOErrors::PipeNotOpened);
    EXPECT_EQ(pipe.ErrorText(), QStringLiteral("VNetIO::Put()->VNetPipeIO::Send(): Pipe not opened"));
}

TEST(NetPipeListener, StaleSocketIsReplacedButALiveServerIsNot)
{
    const QString path = VNetPipeIO::LocalSocketPath(QStringLiteral("Stale"));
    {
        // A socket file left by a server that died.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // The zeroed address supplies the terminating null that is not copied here.
        std::memcpy(address.sun_path, native.constData(), native.size());
        // Binding creates the file, and closing the descriptor does not remove it, which leaves a
        // name with nobody behind it.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
    }
    VNetListener first;
    ASSERT_EQ(first.ListenPipe(QStringLiteral("Stale")), 0) << first.ErrorText().toStdString();
    VNetListener second;
    EXPECT_EQ(second.ListenPipe(QStringLiteral("Stale")), 10048);
    // The refused second listener must not have removed the socket file of the first.
    EXPECT_TRUE(QFileInfo::exists(path));
    first.Close();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(NetPipeListener, AcceptTimesOutAndCanBeInterrupted)
{
    VNetListener listener;
    ASSERT_EQ(listener.ListenPipe(QStringLiteral("Quiet")), 0);
    VAcceptedConnection connection;
    EXPECT_EQ(listener.Accept(20, &connection), VIOErrors::TimedOut);
    // Interrupt may run before or after Accept begins to wait. 10004 is expected either way, so an
    // early interrupt must not be lost.
    std::thread waker([&] { listener.Interrupt(); });
    EXPECT_EQ(listener.Accept(5000, &connection), 10004);
    waker.join();
    EXPECT_EQ(connection.descriptor, -1);
}

} // namespace
