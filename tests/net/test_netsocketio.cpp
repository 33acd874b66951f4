/*
 * Checks the TCP transport over loopback: the handshake that settles encryption, the bytes that
 * reach the wire, timeouts, error texts and batches. In most tests a PeerThread runs the server's
 * function while the test body is the client; both must make matching calls in the same order,
 * because raw byte runs carry no length of their own. Where the handshake itself is to be broken,
 * plain sockets take the place of one end. Results written by the peer's function are read only
 * after peer.Failure(), a join or a future.
 */
#include "vnetsocketio.h"

#include "netpeer.h"
#include "testenv.h"
#include "vhandshake.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <chrono>
#include <future>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

class NetSocketTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which Port() then reports to the client.
    void SetUp() override { ASSERT_EQ(m_listener.ListenTcp(kLoopback, 0), 0) << m_listener.ErrorText().toStdString(); }
    uint16_t Port() const { return m_listener.Port(); }

    VNetListener m_listener;
};

// A raw TCP connection to the listener, bypassing the transports.
int RawConnect(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The caller owns the returned descriptor and must close it; on failure the socket is closed
    // here and -1 comes back.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Builds the bytes of a handshake descriptor. Only the signature and the encryption wish are set,
// the rest keeps the defaults of VHandshake.
QByteArray Descriptor(uint32_t signature, int32_t wants)
{
    VHandshake descriptor;
    descriptor.signature = signature;
    descriptor.wantsEncryption = wants;
    VByteBuffer buffer;
    descriptor.Write(buffer);
    return buffer.Written();
}

// The server end of the echo used below: int32 count, then that many bytes,
// answered with the bytes reversed and a string.
void Echo(VNetIO &io)
{
    int32_t count = 0;
    io.Get(count);
    QByteArray bytes(count, Qt::Uninitialized);
    io.GetBytes(bytes.data(), count);
    // Reversing proves that the server really decoded the bytes: data merely sent back as it came
    // would not pass.
    std::reverse(bytes.begin(), bytes.end());
    io.PutBytes(bytes.constData(), count);
    io.PutString(QStringLiteral("ответ"));
}

// The client's half of Echo. One call uses up exactly one Echo on the server, so a server function
// must run Echo as often as this is called on its connection.
void ExpectEchoWorks(VNetIO &io, int32_t count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // For a count of 13 the bytes run 1, 8, 15 up to 85, and the server's answer starts with 85.
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    io.Put(count);
    io.PutBytes(bytes.constData(), count);
    QByteArray back(count, Qt::Uninitialized);
    io.GetBytes(back.data(), count);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, bytes);
    QString answer;
    io.GetString(answer);
    EXPECT_EQ(answer, QStringLiteral("ответ"));
}

// One pairing of client and server settings with the result expected. The secure flag holds for
// both ends, while clientOutcome gives the client's reason for ending up encrypted or plain.
struct HandshakeCase
{
    const char *name;
    int32_t clientMode;
    const char *clientLibrary; // "real", "none" or "incomplete"
    int32_t serverMode;
    // Handed with serverVersion to the server's NamedCipher, so the server can announce a cipher
    // or version other than the client's.
    const char *serverIdentifier;
    int serverVersion;
    bool secure;
    VEncryptionOutcome clientOutcome;
};

// Encryption needs both wishes, a usable client library, equal versions and equal first four
// identifier characters. \"CMSK another cipher name\" therefore still agrees, while \"CMSX\"
// differs in the fourth character and ends plain. Every refusal leaves a working plain connection,
// not an error.
const HandshakeCase kHandshakeCases[] = {
    {"both want", 1, "real", 1, VCipherSession::kIdentifier, 1, true, VEncryptionOutcome::Agreed},
    {"server declines", 1, "real", 0, VCipherSession::kIdentifier, 1, false, VEncryptionOutcome::NotAgreed},
    {"client declines", 0, "real", 1, VCipherSession::kIdentifier, 1, false, VEncryptionOutcome::NotRequested},
    {"same first four characters", 1, "real", 1, "CMSK another cipher name", 1, true, VEncryptionOutcome::Agreed},
    {"differ within four characters", 1, "real", 1, "CMSX X25519 AES-128-CTR", 1, false, VEncryptionOutcome::NotAgreed},
    {"versions differ", 1, "real", 1, VCipherSession::kIdentifier, 2, false, VEncryptionOutcome::NotAgreed},
    {"library absent", 1, "none", 1, VCipherSession::kIdentifier, 1, false, VEncryptionOutcome::LibraryMissing},
    {"library incomplete", 1, "incomplete", 1, VCipherSession::kIdentifier, 1, false, VEncryptionOutcome::LibraryMissing},
};

// GoogleTest finds this by argument lookup and prints the case name in messages instead of the raw
// bytes of the struct.
void PrintTo(const HandshakeCase &c, std::ostream *out)
{
    *out << c.name;
}

class HandshakeMatrix : public NetSocketTest, public ::testing::WithParamInterface<HandshakeCase>
{
};

TEST_P(HandshakeMatrix, BothEndsAgreeAndTalk)
{
    const HandshakeCase &c = GetParam();
    QStringList folders;
    if (QLatin1String(c.clientLibrary) == QLatin1String("none"))
        folders = {TestEnv::MakeDir(QStringLiteral("nolibrary"))};
    else if (QLatin1String(c.clientLibrary) == QLatin1String("incomplete"))
        folders = {QStringLiteral(TESSIVO_INCOMPLETE_CELMASK_DIR)};
    // Lives until the end of the test body, so the client's Open below runs with these folders in
    // place; for \"real\" the list stays empty.
    LibraryFolders search(folders);

    // Written on the peer's thread and read here, hence atomic. A value still at -1 means the
    // server did not get through AcceptEncryption.
    std::atomic<int32_t> serverSecure{-1};
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.SetCryptEngine(std::make_unique<NamedCipher>(c.serverIdentifier, c.serverVersion));
        io.AcceptEncryption(c.serverMode);
        serverSecure = io.IsSecure();
        Echo(io);
    });

    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), c.clientMode), 0);
    EXPECT_EQ(client.IsOpen(), 1);
    EXPECT_EQ(client.IsSecure(), c.secure ? 1 : 0);
    EXPECT_EQ(client.EncryptionOutcome(), c.clientOutcome);
    // True only for a client that asked: \"client declines\" is plain as well, but gives false.
    EXPECT_EQ(client.EndedPlainAgainstRequest(), c.clientMode == 1 && !c.secure);
    // 13 bytes do not fill whole eight-byte blocks, so the encrypted cases also exercise padding.
    ExpectEchoWorks(client, 13);
    EXPECT_EQ(peer.Failure(), "");
    EXPECT_EQ(serverSecure.load(), c.secure ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandshakeMatrix, ::testing::ValuesIn(kHandshakeCases),
                         [](const ::testing::TestParamInfo<HandshakeCase> &info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names. Names in the table must still differ after the replacement,
                             // as duplicates are rejected.
                             for (char &ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// What each Put costs on the wire, seen under the server's transport.
struct WireCase
{
    int32_t mode;
    std::vector<int32_t> puts;
    // Bytes after the handshake, padding included.
    int expectedBytes;
};

void PrintTo(const WireCase &c, std::ostream *out)
{
    *out << "mode " << c.mode << ", puts";
    for (int32_t size : c.puts)
        *out << ' ' << size;
}

class WireSizes : public NetSocketTest, public ::testing::WithParamInterface<WireCase>
{
};

TEST_P(WireSizes, EncryptedPutsArePaddedToEightBytes)
{
    const WireCase &c = GetParam();
    QByteArray wire;
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.SetCryptEngine(std::make_unique<VCipherSession>());
        // The server is always willing, so the client's mode alone decides whether the connection
        // is encrypted.
        io.AcceptEncryption(1);
        wire = ReadRawUntilClosed(io);
    });
    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), c.mode), 0);
    QByteArray plain;
    for (int32_t size : c.puts) {
        const QByteArray bytes(size, 'x');
        plain += bytes;
        client.PutBytes(bytes.constData(), size);
    }
    // The server reads until the connection closes, so the client has to close before the
    // collected bytes can be checked.
    client.Close();
    EXPECT_EQ(peer.Failure(), "");
    EXPECT_EQ(wire.size(), c.expectedBytes);
    // An empty array counts as contained in any other, so the case with a single empty Put has to
    // be left out.
    if (c.mode == 1 && !plain.isEmpty()) {
        EXPECT_FALSE(wire.contains(plain)) << "plain text on an encrypted connection";
    }
    if (c.mode == 0) {
        EXPECT_EQ(wire, plain) << "a plain connection carries no key material";
    }
}

// Padding is counted for each Put by itself: 13 bytes take 16, 16 take no extra block, and 0 take
// nothing. Puts of 1, 7, 8 and 9 cost 40 bytes, where the same 25 bytes in one Put would cost 32.
INSTANTIATE_TEST_SUITE_P(Cases, WireSizes,
                         ::testing::Values(WireCase{1, {13}, 16}, WireCase{1, {16}, 16}, WireCase{1, {0}, 0},
                                           WireCase{1, {1, 7, 8, 9}, 8 + 8 + 8 + 16},
                                           WireCase{0, {13}, 13}, WireCase{0, {0, 5}, 5}),
                         [](const ::testing::TestParamInfo<WireCase> &info) {
                             std::string name = info.param.mode ? "encrypted" : "plain";
                             for (int32_t size : info.param.puts)
                                 name += "_" + std::to_string(size);
                             return name;
                         });

TEST_F(NetSocketTest, LargeEncryptedTransferRoundTripsInBothDirections)
{
    // The fixed seed gives the same sizes and data on every run, so a failure can be repeated.
    QRandomGenerator random(42);
    std::vector<int32_t> sizes;
    for (int i = 0; i < 120; ++i)
        sizes.push_back(static_cast<int32_t>(random.bounded(1, 200000)));
    QByteArray data(200000, Qt::Uninitialized);
    for (char &ch : data)
        ch = static_cast<char>(random.generate());

    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.SetCryptEngine(std::make_unique<VCipherSession>());
        io.AcceptEncryption(1);
        QByteArray buffer(200000, Qt::Uninitialized);
        // No size goes over the wire: both ends walk the same list, which must not change while
        // the peer runs.
        for (int32_t size : sizes) {
            io.GetBytes(buffer.data(), size);
            io.PutBytes(buffer.constData(), size);
        }
    });
    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), 1), 0);
    ASSERT_EQ(client.IsSecure(), 1);
    uint64_t total = 0;
    QByteArray back(200000, Qt::Uninitialized);
    for (int32_t size : sizes) {
        client.PutBytes(data.constData(), size);
        client.GetBytes(back.data(), size);
        ASSERT_EQ(std::memcmp(back.constData(), data.constData(), size), 0) << "size " << size;
        total += size;
    }
    // The counters hold the bytes asked for, without the padding or the handshake.
    EXPECT_EQ(client.BytesSent(), total);
    EXPECT_EQ(client.BytesReceived(), total);
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(NetSocketTest, ReopenAfterEncryptedConnectionToRefusingPeerIsPlain)
{
    int connection = 0;
    PeerThread peer(
        m_listener,
        [&](VNetIO &io) {
            io.SetCryptEngine(std::make_unique<VCipherSession>());
            // The counter lives outside the function because the function runs once for each of
            // the two connections: the first is offered encryption, the second is refused it.
            io.AcceptEncryption(connection++ == 0 ? 1 : 0);
            Echo(io);
        },
        2);
    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), 1), 0);
    EXPECT_EQ(client.IsSecure(), 1);
    ExpectEchoWorks(client, 21);
    ASSERT_EQ(client.Close(), 0);
    EXPECT_EQ(client.IsOpen(), 0);

    ASSERT_EQ(client.Open(kLoopback, Port(), 1), 0);
    // The same object was encrypted a moment ago, so Close or Open must have dropped that state;
    // otherwise the client would go on encrypting towards a plain server.
    EXPECT_EQ(client.IsSecure(), 0);
    EXPECT_TRUE(client.EndedPlainAgainstRequest());
    ExpectEchoWorks(client, 21);
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(NetSocketTest, WrongSignatureFromServerFailsOpenAndLeavesSocketToClose)
{
    // Given its full size before the thread starts, because recv fills it in place. The test reads
    // it only after the join.
    QByteArray clientDescriptor(VHandshake::kWireSize, 0);
    std::thread peer([&] {
        VAcceptedConnection accepted;
        ASSERT_EQ(m_listener.Accept(5000, &accepted), 0);
        ::recv(accepted.descriptor, clientDescriptor.data(), clientDescriptor.size(), MSG_WAITALL);
        const QByteArray bad = Descriptor(0x12345678, 1);
        ::send(accepted.descriptor, bad.constData(), bad.size(), 0);
        // Waits for the client to close. If the server closed first, the client could report a
        // lost connection instead of the bad signature.
        char rest;
        ::recv(accepted.descriptor, &rest, 1, 0);
        ::close(accepted.descriptor);
    });
    VNetSocketIO client;
    client.SetThrowOnError(0);
    EXPECT_EQ(client.Open(kLoopback, Port(), 1), VIOErrors::BadHandshakeSignature);
    EXPECT_EQ(client.ErrorText(), QStringLiteral("VNetSocketIO::Open()->VNetSocketIO::RequestEncryption(): Bad handshake signature"));
    // Unlike a failed connect, which leaves -1, a failed handshake keeps the descriptor although
    // IsOpen() is 0. The caller still has to call Close.
    EXPECT_GE(client.Descriptor(), 0);
    EXPECT_EQ(client.IsOpen(), 0);
    EXPECT_EQ(client.Close(), 0);
    peer.join();

    // What the client sent: "hSGN", wants 1, the first 4 characters of the
    // cipher identifier and nothing else, the version.
    const QByteArray expected = WireBytes().Raw(QByteArray("hSGN")).I32(1).Text(QStringLiteral("CMSK"), 64).I32(1);
    EXPECT_EQ(clientDescriptor.toHex(), expected.toHex());
}

TEST_F(NetSocketTest, WrongSignatureFromClientFailsAcceptBeforeAnythingIsSent)
{
    std::promise<int32_t> serverCode;
    PeerThread peer(m_listener, [&](VNetIO &io) {
        // With exceptions on, a throw from AcceptEncryption would skip set_value and the test
        // would get no code.
        io.SetThrowOnError(0);
        serverCode.set_value(io.AcceptEncryption(1));
        io.Close();
    });
    const int fd = RawConnect(Port());
    ASSERT_GE(fd, 0);
    const QByteArray bad = Descriptor(0x4E475369, 1);
    ::send(fd, bad.constData(), bad.size(), 0);
    std::future<int32_t> code = serverCode.get_future();
    ASSERT_EQ(code.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(code.get(), VIOErrors::BadHandshakeSignature);
    char byte;
    // Zero from recv means an orderly close with nothing sent before it; a server that had already
    // sent its own descriptor would give 1.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "the server answered a stranger";
    ::close(fd);
}

TEST_F(NetSocketTest, SilentPeerFailsWithTimeOutInsteadOfHanging)
{
    // Row 0: the peer never sends its descriptor; row 1: it goes quiet after
    // the handshake.
    for (const bool handshake : {false, true}) {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        PeerThread peer(m_listener, [&](VNetIO &io) {
            if (handshake)
                io.AcceptEncryption(0);
            // Holds the connection open in silence, so the client can fail only by its own timeout
            // and not because the peer closed.
            released.wait_for(std::chrono::seconds(5));
        });
        VNetSocketIO client;
        client.SetThrowOnError(0);
        // Set before Open, since in the first round the wait that runs out is inside Open.
        client.SetReadTimeout(150);
        const auto start = std::chrono::steady_clock::now();
        int32_t code = 0;
        QString expected;
        if (handshake) {
            ASSERT_EQ(client.Open(kLoopback, Port(), 0), 0);
            int32_t value = 0;
            code = client.Get(value);
            expected = QStringLiteral("VIO::Get( TClass )->VNetIO::Get()->VNetSocketIO::Recv()->"
                                      "VNetSocketIO::RecvData()->recv(): Connection timed out");
        } else {
            code = client.Open(kLoopback, Port(), 0);
            expected = QStringLiteral("VNetSocketIO::Open()->VNetSocketIO::RequestEncryption()->recv(): Connection timed out");
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(code, VIOErrors::TimedOut) << "handshake " << handshake;
        EXPECT_EQ(client.ErrorText(), expected);
        // Ten milliseconds of slack below the 150 set. The upper limit of three seconds stays
        // under the peer's five, so a read that ended only when the peer left would fail the
        // check.
        EXPECT_GE(waited, std::chrono::milliseconds(140));
        EXPECT_LT(waited, std::chrono::seconds(3));
        // Lets the peer's function return at once instead of sitting out its five seconds.
        release.set_value();
        EXPECT_EQ(peer.Failure(), "");
    }
}

TEST_F(NetSocketTest, PeerClosingShowsOnNextReadWithFullChainOfPlaces)
{
    for (const int32_t mode : {0, 1}) {
        PeerThread peer(m_listener, [&](VNetIO &io) {
            io.SetCryptEngine(std::make_unique<VCipherSession>());
            io.AcceptEncryption(mode);
            io.Close();
        });
        VNetSocketIO client;
        client.SetThrowOnError(0);
        // Open still succeeds, because the peer closes only after the handshake; the loss is
        // noticed by the first read after it.
        ASSERT_EQ(client.Open(kLoopback, Port(), mode), 0);
        QString text;
        EXPECT_EQ(client.GetString(text), VIOErrors::ConnectionClosed);
        // An encrypted read passes through one more layer, which adds its own place to the chain.
        const QString secure = mode ? QStringLiteral("VNetSocketIO::SecureRecvData()->") : QString();
        EXPECT_EQ(client.ErrorText(), QStringLiteral("VIO::GetString( CString )->VIO::Get( TClass )->VNetIO::Get()->"
                                                     "VNetSocketIO::Recv()->")
                      + secure + QStringLiteral("VNetSocketIO::RecvData(): Connection closed"));
        EXPECT_EQ(peer.Failure(), "");
    }
}

TEST_F(NetSocketTest, ProgressPhasesAndCountersCoverPutAndGetButNotTheHandshake)
{
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.AcceptEncryption(0);
        char bytes[3];
        io.GetBytes(bytes, 3);
        io.PutBytes(bytes, 3);
    });
    std::vector<int32_t> phases;
    VNetSocketIO client;
    // Installed before Open, so that any call made during the handshake would be caught by the
    // check for an empty list.
    client.SetProgressCallback([&](int32_t phase) { phases.push_back(phase); });
    ASSERT_EQ(client.Open(kLoopback, Port(), 0), 0);
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(client.BytesSent(), 0u);
    char bytes[3] = {1, 2, 3};
    client.PutBytes(bytes, 3);
    client.GetBytes(bytes, 3);
    // PutBytes gives 3 and 4, GetBytes gives 1 and 2; the order of the list is the order of the
    // two calls.
    EXPECT_EQ(phases, (std::vector<int32_t>{3, 4, 1, 2}));
    EXPECT_EQ(client.BytesSent(), 3u);
    EXPECT_EQ(client.BytesReceived(), 3u);
    EXPECT_EQ(client.TransportKind(), VNetIO::KindSocket);
    EXPECT_EQ(client.PeerDescription(), QStringLiteral("-= UNKNOWN =-"));
    EXPECT_EQ(peer.Failure(), "");
}

TEST_F(NetSocketTest, CheckDataAndSelectSeeWaitingInput)
{
    std::promise<void> sent;
    std::promise<void> done;
    PeerThread peer(m_listener, [&](VNetIO &io) {
        io.AcceptEncryption(0);
        io.Put(int32_t(5));
        sent.set_value();
        done.get_future().wait_for(std::chrono::seconds(5));
    });
    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), 0), 0);
    int32_t ready = -1;
    // The peer has finished its Put by then, so Select and CheckData are not asked too early.
    ASSERT_EQ(sent.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(client.Select(1 | 2, 2, &ready), 0);
    // Two flags were asked for, and only this one comes back while input waits.
    EXPECT_EQ(ready, 2);
    int32_t waiting = 0;
    EXPECT_EQ(client.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 1);
    int32_t value = 0;
    client.Get(value);
    EXPECT_EQ(client.CheckData(&waiting), 0);
    EXPECT_EQ(waiting, 0);
    done.set_value();
    EXPECT_EQ(peer.Failure(), "");
}

TEST(NetSocketErrors, FailuresCarryTheirCodesAndPlaces)
{
    // Opening and closing a listener yields a port number on which nobody listens any more, so
    // connecting to it is refused.
    VNetListener closed;
    ASSERT_EQ(closed.ListenTcp(kLoopback, 0), 0);
    const uint16_t freePort = closed.Port();
    closed.Close();

    VNetSocketIO io;
    io.SetThrowOnError(0);
    EXPECT_EQ(io.Open(kLoopback, freePort, 0), VIOErrors::ConnectionRefused);
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VNetSocketIO::Open()->connect(): Connection refused"));
    EXPECT_EQ(io.Descriptor(), -1) << "a failed connect keeps no socket";

    EXPECT_EQ(io.Open(QString(), 60, 0), 11001);
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VNetSocketIO::Open()->gethostbyname(): Host not found"));

    // Closing an unopened socket gives SocketClosed, while sending or selecting on it gives
    // SocketNotOpened.
    EXPECT_EQ(io.Close(), VIOErrors::SocketClosed);
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VNetSocketIO::Close(): Unknown system error"));

    EXPECT_EQ(io.PutString(QStringLiteral("abc")), VIOErrors::SocketNotOpened);
    // The chain runs from the outermost call to the innermost, with the message last.
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VIO::PutString( CString )->VIO::Put( TClass )->VNetIO::Put()->"
                                             "VNetSocketIO::Send(): Socket not opened"));
    int32_t ready = 0;
    EXPECT_EQ(io.Select(1, 0, &ready), VIOErrors::SocketNotOpened);

    // The language applies to failures from here on and changes the message only; the places stay
    // as they are.
    io.SetMessageLanguage(VIOErrors::Russian);
    EXPECT_EQ(io.Open(kLoopback, freePort, 0), VIOErrors::ConnectionRefused);
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VNetSocketIO::Open()->connect(): Соединение отвергнуто"));

    io.SetThrowOnError(1);
    try {
        io.Open(kLoopback, freePort, 0);
        FAIL() << "no exception";
    } catch (const VIOException &error) {
        EXPECT_EQ(error.Code(), VIOErrors::ConnectionRefused);
        // The exception carries the same text that ErrorText() gives when exceptions are off.
        EXPECT_EQ(error.Where(), QStringLiteral("VNetSocketIO::Open()->connect(): Соединение отвергнуто"));
    }
}

// The encryption library keeps one set of session keys for the whole
// process, and the program does open a second encrypted connection while
// logged in (the connection test of the profiles dialog). Neither may garble
// the other, before or after the second one goes.
TEST_F(NetSocketTest, ASecondEncryptedConnectionLeavesTheFirstOneTalking)
{
    VNetListener second;
    ASSERT_EQ(second.ListenTcp(kLoopback, 0), 0) << second.ErrorText().toStdString();
    const auto serve = [](int rounds) {
        // Captures the number of rounds by value, because the peer's thread uses it after serve
        // has returned.
        return [rounds](VNetIO &io) {
            // A garbled count could make the server wait for bytes that do not come; the limit
            // turns that into a failure.
            io.SetReadTimeout(5000);
            io.SetCryptEngine(std::make_unique<VCipherSession>());
            io.AcceptEncryption(1);
            for (int i = 0; i < rounds; ++i)
                Echo(io);
        };
    };
    // Three rounds for the echoes of 29, 31 and 45 bytes on the first connection, and two for
    // those of 17 and 40 on the second. A changed number of echoes below needs a change here.
    PeerThread firstPeer(m_listener, serve(3));
    PeerThread secondPeer(second, serve(2));

    VNetSocketIO first;
    first.SetReadTimeout(5000);
    ASSERT_EQ(first.Open(kLoopback, Port(), 1), 0);
    ASSERT_EQ(first.IsSecure(), 1);
    ExpectEchoWorks(first, 29);
    {
        VNetSocketIO other;
        other.SetReadTimeout(5000);
        ASSERT_EQ(other.Open(kLoopback, second.Port(), 1), 0);
        ASSERT_EQ(other.IsSecure(), 1);
        // The first connection talks right after the second one's handshake, the moment when its
        // keys could have been replaced.
        ExpectEchoWorks(first, 31);
        ExpectEchoWorks(other, 17);
        ExpectEchoWorks(other, 40);
        other.Close();
    }
    // Repeated once the second connection is closed and destroyed, since its cleanup could also
    // disturb the keys.
    ExpectEchoWorks(first, 45);
    first.Close();
    EXPECT_EQ(firstPeer.Failure(), "");
    EXPECT_EQ(secondPeer.Failure(), "");
}

TEST(NetSocketConnect, ServerThatNeverTakesTheConnectionTimesOut)
{
    // A listener whose backlog is full drops further connection requests,
    // as an unreachable host would.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a filler that finds the queue full would otherwise hang the test
        // itself. The fillers stay open until the timed attempt is over, to keep their places.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        fillers.push_back(fd);
    }
    VNetSocketIO io;
    io.SetThrowOnError(0);
    io.SetConnectTimeout(200);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(io.Open(kLoopback, ntohs(address.sin_port), 0), VIOErrors::TimedOut);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(io.ErrorText(), QStringLiteral("VNetSocketIO::Open()->connect(): Connection timed out"));
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    // Shows that the limit set above was applied, as the system's own connect timeout is far
    // longer.
    EXPECT_LT(waited, std::chrono::seconds(3));
    for (int fd : fillers)
        ::close(fd);
    ::close(listening);
}

TEST_F(NetSocketTest, SecondOpenOnOpenSocketFails)
{
    PeerThread peer(m_listener, [&](VNetIO &io) { io.AcceptEncryption(0); });
    VNetSocketIO client;
    ASSERT_EQ(client.Open(kLoopback, Port(), 0), 0);
    // Exceptions are turned off only now, so a failure of the first Open would still throw.
    client.SetThrowOnError(0);
    EXPECT_EQ(client.Open(kLoopback, Port(), 0), VIOErrors::SocketAlreadyOpened);
    // No connect() in the chain: the call is refused before it reaches the network.
    EXPECT_EQ(client.ErrorText(), QStringLiteral("VNetSocketIO::Open(): Socket already opened"));
    EXPECT_EQ(peer.Failure(), "");
}

} // namespace

// A batch holds what is put until Flush or the next receive, and the peer
// reads exactly what single Puts would have carried, padding included.
TEST_F(NetSocketTest, ABatchLeavesWholeBeforeTheNextReceiveWithTheBytesOfSinglePuts)
{
    // Sizes below, at and above one cipher block, plus two large ones. They total 270034 bytes;
    // padded one by one they take 270056, padded as one run 270040, so a batch that padded only
    // once would put the reader out of step.
    const std::vector<int32_t> sizes{4, 13, 1, 70000, 8, 5, 200000, 3};
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        VNetListener listener;
        ASSERT_EQ(listener.ListenTcp(kLoopback, 0), 0);
        PeerThread peer(listener, [&](VNetIO &io) {
            io.SetCryptEngine(std::make_unique<VCipherSession>());
            io.AcceptEncryption(1);
            // The first round leaves its batch for the Get of the second round to send. The second
            // round has no receive after it, so it must call Flush.
            for (int round = 0; round < 2; ++round) {
                int32_t asked = 0;
                io.Get(asked);
                io.BeginBatch();
                for (const int32_t size : sizes) {
                    // The letter follows from the size, for example 13 gives 'n', so the client
                    // can work out the expected bytes without being sent them.
                    const QByteArray bytes(size, static_cast<char>('a' + size % 26));
                    io.PutBytes(bytes.constData(), size);
                }
                // Put last, so the client reaches it only if the sizes before it were read in
                // step. The rounds ask 0 and 10 and expect 1 and 11, which ties the answer to its
                // own round.
                io.Put(asked + 1);
                if (round == 0)
                    continue; // the next Get must send the batch first
                io.Flush();
            }
        });
        VNetSocketIO client;
        client.SetReadTimeout(20000); // a batch that never left fails instead of hanging
        ASSERT_EQ(client.Open(kLoopback, listener.Port(), mode), 0);
        for (int32_t round = 0; round < 2; ++round) {
            client.Put(round * 10);
            for (const int32_t size : sizes) {
                QByteArray bytes(size, Qt::Uninitialized);
                client.GetBytes(bytes.data(), size);
                EXPECT_EQ(bytes, QByteArray(size, static_cast<char>('a' + size % 26))) << size;
            }
            int32_t answer = 0;
            client.Get(answer);
            EXPECT_EQ(answer, round * 10 + 1);
        }
        EXPECT_EQ(peer.Failure(), "");
    }
}
