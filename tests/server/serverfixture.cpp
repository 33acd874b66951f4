/*
 * Runs a real document server over a sample archive and gives tests clients connected to it. The
 * constructor creates and fills the archive, then starts the server; a restart puts a new server
 * on the same folder, port and pipe name, so a test can look at what outlives the old one. Connect
 * opens a transport with a session on it, and Login also signs a user in. The functions at the end
 * use such a client or session to find folders and move document content.
 */
#include "serverfixture.h"

#include "varchive.h"
#include "vpasswordhash.h"
#include "vconnectionprofile.h"
#include "vprofiletransport.h"
#include "vuploadheader.h"
#include "vsamplearchive.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <atomic>

const QString &ServerFixture::Password()
{
    // The test archives' passwords need not resist guessing: a lower work
    // factor keeps hashing them from taking most of every test that makes an
    // archive (the sanitizers slow the hash's many small allocations).
    static const QString password = [] {
        // Runs once per process, on the first call. The constructor gets the password from here
        // before it calls Create, so the lower count is already set when the administrator's
        // password is hashed.
        VPasswordHash::SetNewHashIterations(1000);
        return QStringLiteral("пароль-для-тестов");
    }();
    return password;
}

VServerPolicy ServerFixture::Policy()
{
    VServerPolicy policy;
    policy.reserveBytes = 0;
    policy.reservePercent = 0;
    return policy;
}

ServerFixture::ServerFixture(bool encryption, const VServerPolicy &policy)
    : m_policy(policy)
{
    // Numbers the fixtures of this process, so that two alive at once have different folders and
    // pipe names, such as archive1 and archive2.
    static std::atomic<int> counter{0};
    const int n = ++counter;
    m_data = TestEnv::MakeDir(QStringLiteral("archive%1").arg(n));
    VArchive::Create(m_data, QStringLiteral("admin"), Password());
    {
        // The inner scope closes the archive before the server opens the same folder.
        VArchive archive(m_data);
        VSampleArchive::Fill(archive, Password());
    }
    m_pipeName = QStringLiteral("TessivoTest%1").arg(n);
    VDocumentServer::Options options;
    options.dataFolder = m_data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system pick a free port. The real number is known only after Start, which is
    // why m_port is read last.
    options.port = 0;
    options.pipeName = m_pipeName;
    options.encryption = encryption;
    options.policy = policy;
    m_server = std::make_unique<VDocumentServer>(options);
    m_server->Start();
    m_encryption = encryption;
    m_port = m_server->Port();
}

void ServerFixture::Stop()
{
    // The server object stays, and the destructor or Restart will call Stop on it again, so Stop
    // must accept a repeated call.
    m_server->Stop();
}

void ServerFixture::Restart()
{
    // The old server object lives until the assignment below, after the new one is constructed.
    // Stopping it first frees the port and the pipe name.
    m_server->Stop();
    VDocumentServer::Options options;
    options.dataFolder = m_data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    // The port found at the first start, not 0, so the address stays the same across restarts.
    options.port = m_port;
    options.pipeName = m_pipeName;
    options.encryption = m_encryption;
    options.policy = m_policy;
    options.mail = m_mail;
    m_server = std::make_unique<VDocumentServer>(options);
    m_server->Start();
}

void ServerFixture::RestartWithMail(const VServerMailSettings &mail)
{
    // Kept in the fixture, so later plain restarts use these settings too.
    m_mail = mail;
    Restart();
}

ServerFixture::~ServerFixture()
{
    m_server->Stop();
}

std::unique_ptr<TestClient> ServerFixture::Connect(const TestTransport &transport)
{
    auto client = std::make_unique<TestClient>();
    VConnectionProfile profile;
    // Pipe name and port are both filled in; this field decides which of them is used.
    profile.ConnectType = transport.pipe ? VConnectionProfile::PipeConnection : VConnectionProfile::SocketConnection;
    profile.PipeName = m_pipeName;
    profile.BuildPipePath();
    profile.SocketPort = m_server->Port();
    profile.EncryptionEnabled = transport.encrypted ? 1 : 0;
    profile.Language = 1;
    int32_t code = 0;
    client->io = OpenProfileTransport(profile, &code);
    // The session gets a bare pointer while the client owns the transport, so io must stay alive
    // as long as the session is used.
    client->session = std::make_unique<VServerSession>(client->io.get());
    return client;
}

std::unique_ptr<TestClient> ServerFixture::Login(const TestTransport &transport, const QString &user,
                                                 const QString &password)
{
    auto client = Connect(transport);
    // The outcome is left in client->status and not asserted, so a test can also try a login that
    // should be refused.
    client->session->Login(user, password, 1, 260, client->userId, client->userHandle, client->status);
    return client;
}

int32_t ArchiveRoot(TestClient &client)
{
    VFolderRecordArray roots;
    // Parent -1 asks for the top-level folders. The same number as a return value means that the
    // folder was not found.
    EXPECT_TRUE(client.session->GetSubFolders(-1, roots, client.status));
    for (const VFolderRecord &folder : roots) {
        if (folder.GetName() == QStringLiteral("Архив"))
            return folder.GetHFolder();
    }
    return -1;
}

int32_t PersonalFolder(TestClient &client)
{
    VFolderRecordArray roots;
    // Needs a client that has logged in, since userHandle is filled by Login. A failed request is
    // recorded as a test failure; a missing folder only gives -1.
    if (!client.session->GetSubFolders(client.userHandle, roots, client.status)) {
        ADD_FAILURE() << "home folders: " << client.status.GetText().toStdString();
        return -1;
    }
    for (const VFolderRecord &folder : roots) {
        if (folder.GetName() == QStringLiteral("Личное"))
            return folder.GetHFolder();
    }
    return -1;
}

int32_t NewDocumentWithFile(TestClient &client, int32_t folder, const QString &name, const QByteArray &content,
                            const QString &extension)
{
    VDocumentRecord given;
    given.SetName(name);
    given.SetExtension(extension);
    given.SetHFolder(folder);
    VDocumentRecord stored;
    // Every failure from here on is recorded and returns -1, but the test keeps running, so the
    // caller should check the id before using it.
    if (!client.session->CreateDocument(given, stored, client.status)) {
        ADD_FAILURE() << "create " << name.toStdString() << ": " << client.status.GetText().toStdString();
        return -1;
    }
    QTemporaryFile file;
    // A short write counts as a failure, and the flush moves buffered bytes to disk before the
    // upload.
    if (!file.open() || file.write(content) != content.size() || !file.flush()) {
        ADD_FAILURE() << "no temporary file";
        return -1;
    }
    if (!client.session->PutDocumentFile(stored.GetHDoc(), file, QString(), QDateTime(), VUploadHeader::FlagFirstFile,
                                         client.status)) {
        ADD_FAILURE() << "upload " << name.toStdString() << ": " << client.status.GetText().toStdString();
        return -1;
    }
    return stored.GetHDoc();
}

QByteArray DocumentContent(VServerSession &session, int32_t hDoc)
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    VRequestStatus status;
    EXPECT_TRUE(session.GetDocumentFile(hDoc, 0, file, status)) << status.GetText().toStdString();
    // readAll starts at the current position, which writing the download moves to the end; without
    // the seek the result would be empty.
    file.seek(0);
    return file.readAll();
}
