#pragma once

#include "vdocumentserver.h"
#include "vnetpipeio.h"
#include "vnetsocketio.h"
#include "vserversession.h"

#include <QString>

#include <memory>

// How a test client reaches the server.
struct TestTransport
{
    const char *name;
    bool pipe;
    bool encrypted;
};

// A logged-in (or not yet) client: its transport and session.
struct TestClient
{
    std::unique_ptr<VNetIO> io;
    std::unique_ptr<VServerSession> session;
    int32_t userId = 0;
    int32_t userHandle = -1;
    VRequestStatus status;
};

// A sample archive served by a document server inside the test process, on a
// free loopback port and on a local socket.
class ServerFixture
{
public:
    static const QString &Password();
    // The server's policy less the disk reserve: the machine running the
    // tests may have little free space, and the reserve has tests of its own.
    static VServerPolicy Policy();

    explicit ServerFixture(bool encryption = true, const VServerPolicy &policy = Policy());
    ~ServerFixture();

    VDocumentServer &Server() { return *m_server; }
    const QString &DataFolder() const { return m_data; }
    QString PipeName() const { return m_pipeName; }

    // Opens a transport of the given kind; the session is not logged in.
    // Stops the server, ending every connection, and starts it again on the
    // same port and local socket.
    void Stop();
    void Restart();
    // Restarts the server with these mail settings (none at first).
    void RestartWithMail(const VServerMailSettings &mail);

    std::unique_ptr<TestClient> Connect(const TestTransport &transport);
    // Connects and logs in; the status says how the login went.
    std::unique_ptr<TestClient> Login(const TestTransport &transport, const QString &user,
                                      const QString &password = Password());

private:
    QString m_data;
    QString m_pipeName;
    bool m_encryption = true;
    int m_port = 0;
    VServerPolicy m_policy;
    VServerMailSettings m_mail;
    std::unique_ptr<VDocumentServer> m_server;
};

// The top folder "Архив" as the client sees it, or -1.
int32_t ArchiveRoot(TestClient &client);
// The client's "Личное" folder among the folders of its home, or -1.
int32_t PersonalFolder(TestClient &client);
// A new document in folder with content as its first file; its handle, or -1.
int32_t NewDocumentWithFile(TestClient &client, int32_t folder, const QString &name, const QByteArray &content,
                            const QString &extension = QStringLiteral(".txt"));
// The bytes of the document's active version as the server sends them; a
// failed download fails the test.
QByteArray DocumentContent(VServerSession &session, int32_t hDoc);
