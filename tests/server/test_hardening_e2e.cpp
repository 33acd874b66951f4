// The server against hostile clients: slots an address cannot monopolise,
// a key exchange a man in the middle cannot read, moves that grant nothing,
// slowed-down guessing, a disk reserve, private files and refused fields.

#include "serverfixture.h"

#include "testenv.h"
#include "varchive.h"
#include "vciphersession.h"
#include "vcryptlibrary.h"
#include "vfilewriter.h"
#include "vkeyfingerprint.h"
#include "vloginthrottle.h"
#include "vmodules.h"
#include "vnetlistener.h"
#include "vserverkey.h"
#include "vserverkeypins.h"
#include "vuploadheader.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

const TestTransport kTcp{"TcpPlain", false, false};
const TestTransport kTcpEncrypted{"TcpEncrypted", false, true};

// --- raw connections from another loopback address ---------------------------------

// A TCP connection to the server on 127.0.0.1 from the given loopback
// address, which Linux routes without any set-up; -1 when it failed.
int ConnectFrom(const char *sourceAddress, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, sourceAddress, &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// A plain connection from the given loopback address, not logged in; the
// status tells when it could not be made.
std::unique_ptr<TestClient> ConnectClientFrom(const char *sourceAddress, int port)
{
    auto client = std::make_unique<TestClient>();
    client->io = std::make_unique<VNetSocketIO>(VAcceptedConnection{ConnectFrom(sourceAddress, port)});
    client->session = std::make_unique<VServerSession>(client->io.get());
    if (client->io->RequestEncryption(0) != 0)
        client->status.Set(-1, QStringLiteral("no connection from %1").arg(QLatin1String(sourceAddress)));
    return client;
}

// A login over a plain connection from the given loopback address.
std::unique_ptr<TestClient> LoginFrom(const char *sourceAddress, int port, const QString &user,
                                      const QString &password = ServerFixture::Password())
{
    auto client = ConnectClientFrom(sourceAddress, port);
    if (client->status.Succeeded())
        client->session->Login(user, password, 1, 260, client->userId, client->userHandle, client->status);
    return client;
}

// A connection made with plain system calls from 127.0.0.2.
class RawConnection
{
public:
    explicit RawConnection(int port) : m_fd(ConnectFrom("127.0.0.2", port)) {}
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }

    bool Send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // A plain connection descriptor; reads the server's answer.
    bool Handshake()
    {
        QByteArray descriptor(76, '\0');
        std::memcpy(descriptor.data(), "hSGN", 4);
        if (!Send(descriptor))
            return false;
        QByteArray answer(76, '\0');
        int got = 0;
        while (got < 76) {
            const ssize_t n = ::recv(m_fd, answer.data() + got, 76 - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<int>(n);
        }
        return answer.startsWith("hSGN");
    }
    // True once the server has closed the connection, waiting at most
    // milliseconds; whatever it sends before is dropped.
    bool ClosedWithin(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        char buffer[256];
        while (timer.elapsed() < milliseconds) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

// True once the peer of the descriptor has closed, waiting at most milliseconds.
bool PeerClosedWithin(int descriptor, int milliseconds)
{
    pollfd entry{descriptor, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0)
        return false;
    char byte = 0;
    return ::recv(descriptor, &byte, 1, MSG_PEEK) == 0;
}

QByteArray Int32(int32_t value)
{
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

TEST(HardeningTest, AnAddressHoldingAllItMayHoldLeavesOtherClientsTheirSlots)
{
    VServerPolicy policy = ServerFixture::Policy();
    policy.handshakeMs = 1500;
    policy.idleMs = 1500;
    policy.requestMs = 1500;
    policy.maxPerAddress = 8;
    policy.maxUnauthenticatedPerAddress = 4;
    ServerFixture fixture(false, policy);
    const int port = fixture.Server().Port();

    // The attacker's share: two connections that never finish the
    // descriptor, one that finished it and idles, one that trickles a request.
    RawConnection silent(port);
    RawConnection half(port);
    RawConnection idle(port);
    RawConnection trickling(port);
    ASSERT_TRUE(silent.IsOpen() && half.IsOpen() && idle.IsOpen() && trickling.IsOpen());
    ASSERT_TRUE(half.Send(QByteArray("hSGN", 4)));
    ASSERT_TRUE(idle.Handshake());
    ASSERT_TRUE(trickling.Handshake());
    ASSERT_TRUE(trickling.Send(Int32(1) + Int32(100000)));

    // One more from the same address is turned away at once.
    RawConnection surplus(port);
    ASSERT_TRUE(surplus.IsOpen());
    EXPECT_TRUE(surplus.ClosedWithin(1000));

    // Another address gets in meanwhile.
    auto client = fixture.Login(kTcp, QStringLiteral("ivanov"));
    EXPECT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();

    // A byte every 100 ms keeps every read short, yet the request as a whole
    // runs out of time: the connection ends long before 100000 bytes arrive.
    bool trickleEnded = false;
    for (int i = 0; i < 200 && !trickleEnded; ++i) {
        if (!trickling.Send(QByteArray(1, 'x')))
            trickleEnded = true;
        else
            trickleEnded = trickling.ClosedWithin(100);
    }
    EXPECT_TRUE(trickleEnded);
    EXPECT_TRUE(silent.ClosedWithin(10000));
    EXPECT_TRUE(half.ClosedWithin(10000));
    EXPECT_TRUE(idle.ClosedWithin(10000));

    // The logged-in client idled too: the server closes it as well, and the
    // address that held everything may connect again.
    EXPECT_TRUE(PeerClosedWithin(client->io->Descriptor(), 10000));
    RawConnection again(port);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_TRUE(again.Handshake());
}

// --- the key exchange and the pinned server key --------------------------------------

// Sits between a client and the server and answers each side with keys of
// its own, as an active attacker would. Counts every byte the client sends
// after the key exchange.
class KeyProxy
{
public:
    explicit KeyProxy(int serverPort) : m_serverPort(serverPort)
    {
        EXPECT_EQ(m_listener.ListenTcp(QStringLiteral("127.0.0.1"), 0), 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~KeyProxy() { Finish(); }
    int Port() const { return m_listener.Port(); }
    // Waits until the client has gone; the bytes it sent after the exchange.
    int64_t Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_bytes;
    }
    bool Encrypted() const { return m_encrypted; }

private:
    void Run()
    {
        int32_t code = 0;
        std::unique_ptr<VNetIO> client = m_listener.AcceptTransport(10000, &code);
        if (!client)
            return;
        VNetSocketIO server;
        server.SetThrowOnError(0);
        server.SetCryptEngine(std::make_unique<VCipherSession>());
        server.Open(QStringLiteral("127.0.0.1"), m_serverPort, 1);
        client->SetThrowOnError(0);
        client->SetCryptEngine(std::make_unique<VCipherSession>());
        if (client->AcceptEncryption(1) != 0)
            return;
        m_encrypted = client->IsSecure() != 0;
        // Whatever the client sends now would be readable here.
        char byte = 0;
        client->SetReadTimeout(10000);
        while (client->Recv(&byte, 1) == 0)
            ++m_bytes;
    }

    int m_serverPort;
    VNetListener m_listener;
    std::atomic<int64_t> m_bytes{0};
    std::atomic<bool> m_encrypted{false};
    std::thread m_thread;
};

std::unique_ptr<TestClient> PinnedLogin(int port, VServerKeyPins &pins, const QString &user = QStringLiteral("ivanov"))
{
    auto client = std::make_unique<TestClient>();
    auto socket = std::make_unique<VNetSocketIO>();
    socket->Open(QStringLiteral("127.0.0.1"), port, 1);
    client->io = std::move(socket);
    client->session = std::make_unique<VServerSession>(client->io.get());
    client->session->SetServerKeyPins(&pins, QStringLiteral("Архив"));
    client->session->Login(user, ServerFixture::Password(), 1, 260, client->userId, client->userHandle,
                           client->status);
    return client;
}

// Answers the key questions as a user would, and notes what was asked.
class ScriptedTrust : public VServerKeyTrust
{
public:
    bool acceptChanged = false;
    QString asked;
    bool TrustFirstKey(const QString &, const QString &fingerprint) override
    {
        asked = fingerprint;
        return true;
    }
    bool AcceptChangedKey(const QString &, const QString &, const QString &offered) override
    {
        asked = offered;
        return acceptChanged;
    }
};

TEST(HardeningTest, TheFirstLoginPinsTheServerKeyAndAManInTheMiddleGetsNoPassword)
{
    ServerFixture fixture;
    VServerKeyPins pins(TestEnv::MakeDir(QStringLiteral("pins")) + QStringLiteral("/ServerKeys.ini"));
    ScriptedTrust trust;
    VServerKeyTrust::SetInstance(&trust);

    // First use: the key is shown and pinned; it is the server's stored key.
    auto direct = PinnedLogin(fixture.Server().Port(), pins);
    ASSERT_TRUE(direct->status.Succeeded()) << direct->status.GetText().toStdString();
    const QString fingerprint = VKeyFingerprint(fixture.Server().PublicKey());
    EXPECT_EQ(trust.asked, fingerprint);
    EXPECT_EQ(pins.PinnedFingerprint(QStringLiteral("Архив")), fingerprint);
    EXPECT_EQ(pins.Check(QStringLiteral("Архив"), fixture.Server().PublicKey()), VServerKeyPins::Verdict::Known);

    // Through the proxy the connection is encrypted, but with the proxy's key:
    // the client refuses and nothing at all reaches the proxy.
    {
        KeyProxy proxy(fixture.Server().Port());
        auto intercepted = PinnedLogin(proxy.Port(), pins);
        EXPECT_EQ(intercepted->status.Code(), -1);
        EXPECT_TRUE(intercepted->status.GetText().contains(QStringLiteral("Ключ сервера изменился")))
            << intercepted->status.GetText().toStdString();
        EXPECT_TRUE(intercepted->status.GetText().contains(fingerprint));
        intercepted->io->Close();
        EXPECT_EQ(proxy.Finish(), 0);
    }

    // The pinned key survives the refusal; the real server still gets in.
    EXPECT_EQ(pins.PinnedFingerprint(QStringLiteral("Архив")), fingerprint);
    EXPECT_TRUE(PinnedLogin(fixture.Server().Port(), pins)->status.Succeeded());
    VServerKeyTrust::SetInstance(nullptr);
}

TEST(HardeningTest, AChangedServerKeyIsRefusedUntilTheUserAcceptsItDeliberately)
{
    ServerFixture first;
    ServerFixture second;
    VServerKeyPins pins(TestEnv::MakeDir(QStringLiteral("pins")) + QStringLiteral("/ServerKeys.ini"));
    ScriptedTrust trust;
    VServerKeyTrust::SetInstance(&trust);
    ASSERT_TRUE(PinnedLogin(first.Server().Port(), pins)->status.Succeeded());

    auto refused = PinnedLogin(second.Server().Port(), pins);
    EXPECT_EQ(refused->status.Code(), -1);
    EXPECT_EQ(trust.asked, VKeyFingerprint(second.Server().PublicKey()));
    EXPECT_EQ(pins.Check(QStringLiteral("Архив"), first.Server().PublicKey()), VServerKeyPins::Verdict::Known);

    // Accepting in the question replaces the pin.
    trust.acceptChanged = true;
    EXPECT_TRUE(PinnedLogin(second.Server().Port(), pins)->status.Succeeded());
    EXPECT_EQ(pins.Check(QStringLiteral("Архив"), second.Server().PublicKey()), VServerKeyPins::Verdict::Known);

    // So does forgetting the pin: the next login pins afresh.
    trust.acceptChanged = false;
    ASSERT_TRUE(pins.Forget(QStringLiteral("Архив")));
    EXPECT_TRUE(PinnedLogin(first.Server().Port(), pins)->status.Succeeded());
    EXPECT_EQ(pins.Check(QStringLiteral("Архив"), first.Server().PublicKey()), VServerKeyPins::Verdict::Known);
    VServerKeyTrust::SetInstance(nullptr);

    // The key is the one kept in the data folder, across restarts.
    EXPECT_EQ(VServerKey::PublicPart(VServerKey::LoadOrCreate(first.DataFolder())), first.Server().PublicKey());
}

// The key a first start makes is forced to the disk before its name
// appears; a start whose key cannot be made whole stops and leaves no key
// file behind (the next start makes one).
TEST(HardeningTest, TheServerKeyIsSyncedBeforeItIsNamedAndAFailedOneLeavesNothing)
{
    QStringList steps;
    QString keyPath;
    const auto record = [&](VFileStep step, const QString &target) {
        if (!target.endsWith(QStringLiteral("server.key")))
            return 0;
        keyPath = target;
        steps.append(QString::number(int(step)));
        return 0;
    };
    VFileWriter::SetFaultHookForTests(record);
    {
        ServerFixture fixture;
        ASSERT_EQ(QFileInfo(VServerKey::FilePath(fixture.DataFolder())).size(), VCryptEngine::kKeyPairSize);
    }
    VFileWriter::SetFaultHookForTests({});
    ASSERT_FALSE(keyPath.isEmpty());
    const qsizetype sync = steps.indexOf(QString::number(int(VFileStep::Sync)));
    const qsizetype rename = steps.indexOf(QString::number(int(VFileStep::Rename)));
    EXPECT_GE(sync, 0);
    EXPECT_LT(sync, rename);

    for (const VFileStep failing : {VFileStep::Write, VFileStep::Sync, VFileStep::Close}) {
        keyPath.clear();
        VFileWriter::SetFaultHookForTests([&](VFileStep step, const QString &target) {
            if (!target.endsWith(QStringLiteral("server.key")))
                return 0;
            keyPath = target;
            return step == failing ? EIO : 0;
        });
        EXPECT_THROW(ServerFixture fixture, std::runtime_error);
        VFileWriter::SetFaultHookForTests({});
        ASSERT_FALSE(keyPath.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(keyPath));
        EXPECT_EQ(QDir(QFileInfo(keyPath).absolutePath()).entryList({QStringLiteral("server.key*")}, QDir::Files),
                  QStringList());
    }
}

TEST(HardeningTest, WithoutTheEncryptionLibraryAProfileAskingForEncryptionSendsNoPassword)
{
    ServerFixture fixture;
    // A library its group may write to could be another user's code: it is
    // not loaded, and the user reads which file and why rather than that
    // none is installed.
    const QString grouped = TestEnv::MakeDir(QStringLiteral("groupwritable"));
    const QString library = grouped + QStringLiteral("/libcelmask.so");
    ASSERT_TRUE(QFile::copy(QDir(VModules::ProgramFolder()).filePath(QStringLiteral("libcelmask.so")), library));
    struct stat info;
    ASSERT_TRUE(::chown(QFile::encodeName(library).constData(), uid_t(-1), 65534) == 0
                && ::stat(QFile::encodeName(library).constData(), &info) == 0
                && ::chmod(QFile::encodeName(library).constData(), (info.st_mode & 07777) | S_IWGRP) == 0)
        << "the test runs as root to give a file to another group";
    const struct
    {
        const char *name;
        QString folder;
        QString told;
    } cases[] = {
        {"none there", TestEnv::MakeDir(QStringLiteral("nolibrary")), QStringLiteral("Библиотека шифрования не найдена")},
        {"one its group may write to", grouped,
         QStringLiteral("Библиотека шифрования не загружена: файл %1 доступен для записи группе").arg(library)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VCryptLibrary::SetSearchFolders({c.folder});
        KeyProxy proxy(fixture.Server().Port());
        {
            auto client = std::make_unique<VNetSocketIO>();
            client->Open(QStringLiteral("127.0.0.1"), proxy.Port(), 1);
            EXPECT_EQ(client->EncryptionOutcome(), VEncryptionOutcome::LibraryMissing);
            VServerSession session(client.get());
            int32_t userId = 0;
            int32_t handle = 0;
            VRequestStatus status;
            EXPECT_FALSE(session.Login(QStringLiteral("ivanov"), ServerFixture::Password(), 1, 260, userId, handle, status));
            EXPECT_EQ(status.Code(), -1);
            EXPECT_TRUE(status.GetText().startsWith(c.told)) << status.GetText().toStdString();
            client->Close();
        }
        VCryptLibrary::SetSearchFolders({});
        // The proxy saw the plain descriptor and then nothing.
        EXPECT_EQ(proxy.Finish(), 0);
        EXPECT_FALSE(proxy.Encrypted());
    }
}

// --- moves -------------------------------------------------------------------------

int32_t FolderNamed(TestClient &client, int32_t parent, const QString &name)
{
    int32_t found = -1;
    EXPECT_TRUE(client.session->FindFolderByName(parent, name, found, client.status))
        << client.status.GetText().toStdString();
    return found;
}

// Rights that leave the object to ivanov alone.
VAccessRights OnlyFor(int32_t user)
{
    VAccessRights rights;
    for (int32_t bit = 1; bit <= 256; bit <<= 1)
        rights.GetRightArray(bit)->append(VRightEntry(user, VRightEntry::Granted));
    return rights;
}

TEST(HardeningTest, MovingSharedContentIntoAPersonalFolderGrantsNothing)
{
    ServerFixture fixture(false);
    auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
    auto petrova = fixture.Login(kTcp, QStringLiteral("petrova"));
    ASSERT_TRUE(ivanov->status.Succeeded() && petrova->status.Succeeded());
    const int32_t root = ArchiveRoot(*ivanov);
    const int32_t incoming = FolderNamed(*ivanov, root, QStringLiteral("Входящие"));
    const int32_t outgoing = FolderNamed(*ivanov, root, QStringLiteral("Исходящие"));
    const int32_t personal = PersonalFolder(*ivanov);
    int32_t letter = -1;
    ASSERT_TRUE(ivanov->session->FindDocumentByName(outgoing, QStringLiteral("Ответ ООО «Север»"), letter,
                                                    ivanov->status));

    // The shared class lets users move (delete here, create there) but not
    // change rights; after the move the rights are what they were.
    ASSERT_TRUE(ivanov->session->MoveFolder(incoming, root, personal, ivanov->status))
        << ivanov->status.GetText().toStdString();
    ASSERT_TRUE(ivanov->session->MoveDocument(letter, outgoing, personal, ivanov->status))
        << ivanov->status.GetText().toStdString();
    for (const VURL &object : {VURL().MakeFolder(incoming), VURL().MakeDocument(letter, 0)}) {
        VRequestStatus status;
        EXPECT_FALSE(ivanov->session->SetObjectAccessRights(object, OnlyFor(ivanov->userId), status));
        EXPECT_EQ(status.Code(), 405);
    }

    // Petrova still sees and reads both where they now lie.
    VFolderRecord folder;
    EXPECT_TRUE(petrova->session->GetFolder(incoming, folder, petrova->status)) << petrova->status.GetText().toStdString();
    VDocumentRecord document;
    EXPECT_TRUE(petrova->session->GetDocument(letter, 0, document, petrova->status))
        << petrova->status.GetText().toStdString();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    EXPECT_TRUE(petrova->session->GetDocumentFile(letter, 0, file, petrova->status));

    // What is his own still moves and takes new rights freely.
    VFolderRecord mine;
    ASSERT_TRUE(ivanov->session->CreateFolder(personal, QStringLiteral("Черновики"), mine, ivanov->status));
    EXPECT_TRUE(ivanov->session->SetObjectAccessRights(VURL().MakeFolder(mine.GetHFolder()), OnlyFor(ivanov->userId),
                                                       ivanov->status))
        << ivanov->status.GetText().toStdString();
}

TEST(HardeningTest, MovingOutOfAFolderNeedsTheRightToDeleteThere)
{
    ServerFixture fixture(false);
    auto admin = fixture.Login(kTcp, QStringLiteral("admin"));
    auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
    const int32_t root = ArchiveRoot(*admin);
    VFolderRecord box;
    ASSERT_TRUE(admin->session->CreateFolder(root, QStringLiteral("Почта"), box, admin->status));
    const int32_t doc = NewDocumentWithFile(*admin, box.GetHFolder(), QStringLiteral("Письмо"), "текст");
    // Users may see and create in the box but not delete from it; the
    // document itself grants ivanov everything.
    VAccessRights rights;
    for (int32_t bit = 1; bit <= 256; bit <<= 1) {
        if (bit != VAccessRights::ROND && bit != VAccessRights::RONCS)
            rights.GetRightArray(bit)->append(VRightEntry(2, VRightEntry::Granted));
    }
    ASSERT_TRUE(admin->session->SetObjectAccessRights(VURL().MakeFolder(box.GetHFolder()), rights, admin->status));
    ASSERT_TRUE(admin->session->SetObjectAccessRights(VURL().MakeDocument(doc, 0), OnlyFor(ivanov->userId),
                                                      admin->status));
    VRequestStatus status;
    EXPECT_FALSE(ivanov->session->MoveDocument(doc, box.GetHFolder(), PersonalFolder(*ivanov), status));
    EXPECT_EQ(status.Code(), 405);
}

// --- guessing ----------------------------------------------------------------------

// A plain server that lets an address fail twice on an account, then has it
// wait a second, and locks it out for a minute after the third failure. The
// server's clock for logins moves only when the test moves elapsedMs.
class GuessingFixture
{
public:
    explicit GuessingFixture(int maxAccountDelayMs = VServerPolicy().maxAccountDelayMs)
        : server(false, Policy(maxAccountDelayMs))
    {
        const auto start = VLoginThrottle::Clock::now();
        server.Server().LoginThrottle().SetClock(
            [this, start] { return start + std::chrono::milliseconds(elapsedMs.load()); });
    }

    std::atomic<int64_t> elapsedMs{0};
    ServerFixture server;

private:
    static VServerPolicy Policy(int maxAccountDelayMs)
    {
        VServerPolicy policy = ServerFixture::Policy();
        policy.freeFailures = 2;
        policy.firstDelayMs = 1000;
        policy.maxDelayMs = 1000;
        policy.lockoutFailures = 3;
        policy.lockoutMs = 60000;
        policy.maxAccountDelayMs = maxAccountDelayMs;
        return policy;
    }
};

TEST(HardeningTest, GuessingWaitsAfterFailuresAndTheRealUserGetsInAfterTheLockout)
{
    GuessingFixture guessing;
    ServerFixture &fixture = guessing.server;
    std::atomic<int64_t> &elapsedMs = guessing.elapsedMs;
    const QString wrong = QStringLiteral("не тот пароль");

    // Each guess on a fresh connection, as a guesser would reconnect.
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    // Now the next attempt must wait: even the right password is not looked at.
    auto early = fixture.Login(kTcp, QStringLiteral("petrova"));
    EXPECT_EQ(early->status.Code(), 103);
    EXPECT_TRUE(early->status.GetText().contains(QStringLiteral("Повторите через 1 с")))
        << early->status.GetText().toStdString();
    elapsedMs += 1000;
    // The third failure locks the account for a while.
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    elapsedMs += 30000;
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("petrova"))->status.Code(), 103);
    elapsedMs += 30000;
    auto real = fixture.Login(kTcp, QStringLiteral("petrova"));
    EXPECT_TRUE(real->status.Succeeded()) << real->status.GetText().toStdString();
    // The success cleared the count: one more slip costs no wait.
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    EXPECT_TRUE(fixture.Login(kTcp, QStringLiteral("petrova"))->status.Succeeded());

    // The burst left two lines in the work log (its start and the lock), and
    // a name with a line feed forges none.
    EXPECT_EQ(fixture.Login(kTcp, QStringLiteral("x\nВход в систему"), wrong)->status.Code(), 101);
    VArchive archive(fixture.DataFolder());
    VArchiveLogQuery query;
    query.operation = 500;
    int refusals = 0;
    for (const VArchiveEvent &event : archive.Events(query, VCaller{1, true})) {
        EXPECT_FALSE(event.text.contains(QLatin1Char('\n'))) << event.text.toStdString();
        EXPECT_FALSE(event.text.contains(wrong));
        if (event.text.startsWith(QStringLiteral("Отказ во входе")))
            ++refusals;
    }
    EXPECT_EQ(refusals, 4); // two of the burst, one after the success, one for the unknown name
}

TEST(HardeningTest, AGuesserLocksOnlyItsOwnAddressOutAndTheRealUserGetsInFromAnother)
{
    GuessingFixture guessing(300);
    ServerFixture &fixture = guessing.server;
    std::atomic<int64_t> &elapsedMs = guessing.elapsedMs;
    const int port = fixture.Server().Port();
    const QString wrong = QStringLiteral("не тот пароль");

    // The guesser on 127.0.0.1 is slowed down, then locked out.
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"), wrong)->status.Code(), 103);
    elapsedMs += 1000;
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"), wrong)->status.Code(), 101);
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"))->status.Code(), 103);

    // The real user on 127.0.0.2 gets in meanwhile, held back no longer
    // than the account's ceiling allows.
    QElapsedTimer timer;
    timer.start();
    auto real = LoginFrom("127.0.0.2", port, QStringLiteral("petrova"));
    EXPECT_TRUE(real->status.Succeeded()) << real->status.GetText().toStdString();
    EXPECT_GE(timer.elapsed(), 300);
    // The other accounts of the guesser's address are not touched, and its
    // lock on the account outlasts the real user's success.
    EXPECT_TRUE(LoginFrom("127.0.0.1", port, QStringLiteral("ivanov"))->status.Succeeded());
    EXPECT_EQ(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"))->status.Code(), 103);
    elapsedMs += 60000;
    EXPECT_TRUE(LoginFrom("127.0.0.1", port, QStringLiteral("petrova"))->status.Succeeded());

    // The work log names the address that was locked out.
    VArchive archive(fixture.DataFolder());
    VArchiveLogQuery query;
    query.operation = 500;
    QStringList locks;
    for (const VArchiveEvent &event : archive.Events(query, VCaller{1, true})) {
        if (event.text.contains(QStringLiteral("заблокирован")))
            locks << event.text;
    }
    ASSERT_EQ(locks.size(), 1);
    EXPECT_TRUE(locks[0].contains(QStringLiteral("127.0.0.1"))) << locks[0].toStdString();
}

// --- the login deadline -------------------------------------------------------------

TEST(HardeningTest, AConnectionThatDoesNotLogInInTimeIsClosedWhateverItAsks)
{
    VServerPolicy policy = ServerFixture::Policy();
    policy.loginMs = 1000;
    ServerFixture fixture(false, policy);
    const int port = fixture.Server().Port();

    auto member = fixture.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_TRUE(member->status.Succeeded()) << member->status.GetText().toStdString();
    RawConnection silent(port);
    RawConnection chatty(port);
    ASSERT_TRUE(silent.IsOpen() && chatty.IsOpen());
    ASSERT_TRUE(silent.Handshake());
    ASSERT_TRUE(chatty.Handshake());

    // Echo requests, which need no login, keep coming and do not help.
    bool chattyClosed = false;
    for (int i = 0; i < 100 && !chattyClosed; ++i)
        chattyClosed = !chatty.Send(Int32(1) + Int32(0)) || chatty.ClosedWithin(100);
    EXPECT_TRUE(chattyClosed);
    EXPECT_TRUE(silent.ClosedWithin(10000));

    // The logged-in client is past the login time and is served on.
    QString text;
    VRequestStatus status;
    EXPECT_TRUE(member->session->GetServerText(0, text, status));
    EXPECT_FALSE(text.isEmpty());
}

TEST(HardeningTest, ALoginBegunInTimeIsAnsweredEvenWhenHeldBackPastTheLoginTime)
{
    VServerPolicy policy = ServerFixture::Policy();
    policy.loginMs = 3000;
    policy.freeFailures = 1;
    policy.firstDelayMs = 3000;
    policy.maxDelayMs = 3000;
    policy.maxAccountDelayMs = 3000;
    ServerFixture fixture(false, policy);
    const auto start = VLoginThrottle::Clock::now();
    fixture.Server().LoginThrottle().SetClock([&] { return start; });
    const int port = fixture.Server().Port();
    // A guesser elsewhere has the account's logins held back for 3 s.
    EXPECT_EQ(LoginFrom("127.0.0.2", port, QStringLiteral("petrova"), QStringLiteral("не тот"))->status.Code(), 101);

    // Half the login time is gone when the real user's login comes.
    auto client = ConnectClientFrom("127.0.0.1", port);
    ASSERT_TRUE(client->status.Succeeded()) << client->status.GetText().toStdString();
    QThread::msleep(1500);
    EXPECT_TRUE(client->session->Login(QStringLiteral("petrova"), ServerFixture::Password(), 1, 260, client->userId,
                                       client->userHandle, client->status))
        << client->status.GetText().toStdString();
    EXPECT_GT(PersonalFolder(*client), 0);
}

// --- disk reserve, quota and private files --------------------------------------------

int32_t NewDocument(TestClient &client, int32_t folder, const QString &name)
{
    VDocumentRecord given;
    given.SetName(name);
    given.SetExtension(QStringLiteral(".txt"));
    given.SetHFolder(folder);
    VDocumentRecord stored;
    EXPECT_TRUE(client.session->CreateDocument(given, stored, client.status)) << client.status.GetText().toStdString();
    return stored.GetHDoc();
}

bool Upload(TestClient &client, int32_t doc, const QByteArray &content, VRequestStatus &status)
{
    QTemporaryFile file;
    if (!file.open() || file.write(content) != content.size() || !file.flush())
        return false;
    file.seek(0);
    return client.session->PutDocumentFile(doc, file, QString(), QDateTime(), VUploadHeader::FlagFirstFile, status);
}

TEST(HardeningTest, UploadsBeyondTheReserveOrTheQuotaAreRefusedWithNothingLeftBehind)
{
    struct Case
    {
        const char *name;
        int64_t reserve;
        int64_t quota;
        const char *text;
    };
    const Case cases[] = {
        {"reserve", int64_t(1) << 60, 0, "Недостаточно места"},
        {"quota", 0, 1000, "Превышен объем"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VServerPolicy policy;
        policy.reserveBytes = c.reserve;
        policy.reservePercent = 0;
        policy.userQuotaBytes = c.quota;
        ServerFixture fixture(false, policy);
        auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
        const int32_t doc = NewDocument(*ivanov, PersonalFolder(*ivanov), QStringLiteral("Большой файл"));
        VRequestStatus status;
        EXPECT_FALSE(Upload(*ivanov, doc, QByteArray(4000, 'z'), status));
        EXPECT_EQ(status.Code(), 410);
        EXPECT_TRUE(status.GetText().contains(QString::fromUtf8(c.text))) << status.GetText().toStdString();
        VArchive archive(fixture.DataFolder());
        EXPECT_TRUE(QDir(archive.UploadFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(archive.File(doc, 0).path.isEmpty());
        // The connection goes on, and a small file within the limits lands.
        if (c.quota > 0) {
            VRequestStatus small;
            EXPECT_TRUE(Upload(*ivanov, doc, QByteArray(100, 'z'), small)) << small.GetText().toStdString();
        }
    }
}

TEST(HardeningTest, AnUploadTheServerCannotStoreIsRefusedAndTheNextRequestIsAnsweredAtOnce)
{
    ServerFixture fixture(false);
    auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*ivanov);
    const int32_t doc = NewDocument(*ivanov, personal, QStringLiteral("Без места"));
    // A file where the folder for incoming uploads should be: the server
    // cannot create the upload's temporary file there.
    VArchive archive(fixture.DataFolder());
    const QString incoming = archive.UploadFolder();
    ASSERT_TRUE(QDir(incoming).removeRecursively());
    ASSERT_TRUE(TestEnv::WriteFile(incoming, "not a folder"));
    // A server that still waited for blocks would leave the next request
    // unanswered until this timeout.
    ivanov->io->SetReadTimeout(10000);
    VRequestStatus status;
    EXPECT_FALSE(Upload(*ivanov, doc, QByteArray(4000, 'z'), status));
    EXPECT_EQ(status.Code(), 500);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(PersonalFolder(*ivanov), personal);
    EXPECT_LT(timer.elapsed(), 9000);
    // With the folder back, the same connection uploads.
    ASSERT_TRUE(QFile::remove(incoming));
    ASSERT_TRUE(QDir().mkpath(incoming));
    VRequestStatus again;
    EXPECT_TRUE(Upload(*ivanov, doc, QByteArray(100, 'z'), again)) << again.GetText().toStdString();
}

TEST(HardeningTest, TheDataFolderIsPrivateToTheServer)
{
    ServerFixture fixture(false);
    auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
    ASSERT_GT(NewDocumentWithFile(*ivanov, PersonalFolder(*ivanov), QStringLiteral("Отчет"), "содержимое"), 0);
    const auto modeOf = [](const QString &path) {
        struct stat info{};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(fixture.DataFolder()), 0700u);
    int files = 0;
    QDirIterator it(fixture.DataFolder(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool folder = QFileInfo(path).isDir();
        EXPECT_EQ(modeOf(path), folder ? 0700u : 0600u) << path.toStdString();
        files += folder ? 0 : 1;
    }
    EXPECT_TRUE(QFileInfo::exists(VArchive::DatabasePath(fixture.DataFolder())));
    EXPECT_TRUE(QFileInfo::exists(VServerKey::FilePath(fixture.DataFolder())));
    EXPECT_GT(files, 3);
}

// --- fields --------------------------------------------------------------------------

TEST(HardeningTest, HostileFieldsAreRefusedWhereTheyComeIn)
{
    ServerFixture fixture(false);
    auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
    const int32_t personal = PersonalFolder(*ivanov);
    struct Case
    {
        const char *what;
        QString name;
        QString extension;
        QString workingDir;
        bool accepted;
    };
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const Case cases[] = {
        {"plain", QStringLiteral("Письмо"), QStringLiteral(".docx"), QStringLiteral("C:\\Работа\\Письма"), true},
        {"linux folder", QStringLiteral("Письмо 2"), QStringLiteral("tar.gz"), QStringLiteral("/home/ivanov/docs"), true},
        {"share", QStringLiteral("Письмо 3"), QString(), QStringLiteral("\\\\server\\share\\dir"), true},
        {"extension with NUL", QStringLiteral("Письмо"), nul, QString(), false},
        {"extension climbing", QStringLiteral("Письмо"), QStringLiteral("/../../"), QString(), false},
        {"huge extension", QStringLiteral("Письмо"), QString(100000, QLatin1Char('x')), QString(), false},
        {"name with slash", QStringLiteral("../../etc/passwd"), QStringLiteral(".txt"), QString(), false},
        {"name dot dot", QStringLiteral(".."), QStringLiteral(".txt"), QString(), false},
        {"name with line feed", QStringLiteral("a\nb"), QStringLiteral(".txt"), QString(), false},
        {"relative folder", QStringLiteral("Письмо"), QStringLiteral(".txt"), QStringLiteral("../../../../etc"), false},
        {"climbing folder", QStringLiteral("Письмо"), QStringLiteral(".txt"), QStringLiteral("C:\\Work\\..\\..\\Windows"), false},
        {"climbing linux folder", QStringLiteral("Письмо"), QStringLiteral(".txt"), QStringLiteral("/srv/../etc"), false},
        {"dots inside the name", QStringLiteral("Отчет..итог"), QStringLiteral(".txt"), QString(), true},
        {"hidden file name", QStringLiteral(".bash_profile"), QString(), QString(), false},
        {"hidden after a blank", QStringLiteral(" .profile"), QString(), QString(), false},
        {"outside the code page", QStringLiteral("Важный ★"), QStringLiteral(".txt"), QString(), false},
        {"question mark", QStringLiteral("Что?"), QStringLiteral(".txt"), QString(), false},
        {"device name", QStringLiteral("con"), QStringLiteral(".txt"), QString(), false},
        {"extension outside the code page", QStringLiteral("Письмо"), QStringLiteral(".т★"), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VDocumentRecord given;
        given.SetName(c.name);
        given.SetExtension(c.extension);
        given.SetWorkingDir(c.workingDir);
        given.SetHFolder(personal);
        VDocumentRecord stored;
        VRequestStatus status;
        EXPECT_EQ(ivanov->session->CreateDocument(given, stored, status), c.accepted) << status.GetText().toStdString();
        if (!c.accepted) {
            EXPECT_EQ(status.Code(), 204);
        } else {
            EXPECT_EQ(stored.GetExtension(), c.extension);
        }
        // The same working folders, set on a folder (every case with one is
        // refused for it, if refused).
        VRequestStatus folderStatus;
        if (!c.workingDir.isEmpty()) {
            EXPECT_EQ(ivanov->session->SetFolderWorkingDir(personal, c.workingDir, folderStatus), c.accepted);
        }
    }
    // A rename is held to the same rule, and the refused name is not stored.
    const int32_t doc = NewDocument(*ivanov, personal, QStringLiteral("Обычный"));
    for (const QString &name : {QStringLiteral("Важный ★"), QStringLiteral(".bashrc"), QStringLiteral("a?b")}) {
        SCOPED_TRACE(name.toStdString());
        VRequestStatus status;
        EXPECT_FALSE(ivanov->session->RenameDocument(doc, 0, name, status));
        EXPECT_EQ(status.Code(), 204);
    }
    VDocumentRecord stored;
    ASSERT_TRUE(ivanov->session->GetDocument(doc, 0, stored, ivanov->status));
    EXPECT_EQ(stored.GetName(), QStringLiteral("Обычный"));
    // The wire carries "★" as "?", which the same rule refuses: what the
    // server would have stored is never the name that was typed.
    VRequestStatus starStatus;
    EXPECT_FALSE(ivanov->session->RenameDocument(doc, 0, QStringLiteral("Важный ★"), starStatus));
    EXPECT_TRUE(starStatus.GetText().contains(QStringLiteral("запрещенные символы"))) << starStatus.GetText().toStdString();
}

TEST(HardeningTest, OnlyAdministratorsSetConstantsUnlessTheServerOpensThem)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "opened to users" : "default");
        VServerPolicy policy = ServerFixture::Policy();
        policy.usersSetConstants = open;
        ServerFixture fixture(false, policy);
        auto admin = fixture.Login(kTcp, QStringLiteral("admin"));
        auto ivanov = fixture.Login(kTcp, QStringLiteral("ivanov"));
        EXPECT_TRUE(admin->session->SetConstant(QStringLiteral("Версия"), QStringLiteral("1"), admin->status));
        VRequestStatus status;
        EXPECT_EQ(ivanov->session->SetConstant(QStringLiteral("Версия"), QStringLiteral("2"), status), open);
        if (!open) {
            EXPECT_EQ(status.Code(), 405);
        }
        QString value;
        EXPECT_TRUE(ivanov->session->GetConstant(QStringLiteral("Версия"), value, ivanov->status));
        EXPECT_EQ(value, open ? QStringLiteral("2") : QStringLiteral("1"));
    }
}

} // namespace
