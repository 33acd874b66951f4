// Feeds one connection's bytes to the server's request dispatch over a real
// socket: the descriptor exchange, then requests of any kind. No input may
// crash the server, hang it or make it allocate without bound. The first
// byte chooses whether the input runs after a valid login (as a user or as
// the administrator), so the fuzzer reaches the operations behind it.
#include "varchive.h"
#include "vpasswordhash.h"
#include "vsamplearchive.h"
#include "vserverconnection.h"
#include "vserverguards.h"
#include "vsqlite.h"

#include "vbytebuffer.h"
#include "vhandshake.h"
#include "vloginrecord.h"
#include "vnetpipeio.h"
#include "vprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kPassword = QStringLiteral("fuzz");

// One sample archive for the whole run; what inputs change in it stays.
const QString &DataFolder()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString data = QDir(folder.path()).filePath(QStringLiteral("archive"));
        VArchive::Create(data, QStringLiteral("admin"), kPassword);
        {
            VArchive archive(data);
            VSampleArchive::Fill(archive, kPassword);
        }
        // A cheap hash keeps a login from costing most of each run.
        VSqlDatabase db;
        db.Open(VArchive::DatabasePath(data), false);
        db.Prepare("UPDATE subjects SET password_hash = ?1 WHERE password_hash IS NOT NULL")
            .Bind(1, VPasswordHash::Make(kPassword, 1))
            .Run();
        return data;
    }();
    return path;
}

QByteArray LoginPrefix(const QString &user)
{
    VByteBuffer buffer;
    VHandshake plain;
    plain.Write(buffer);
    buffer.PutInt32(VOperation::Login);
    VLoginRecord login;
    login.userName = user;
    login.password = kPassword;
    login.language = 1;
    login.clientValue = 260;
    login.Write(buffer);
    return buffer.Written();
}

// Writes the input, then reads and drops whatever the server answers until
// it closes its end.
void Peer(int descriptor, QByteArray input)
{
    qsizetype sent = 0;
    bool writing = true;
    char sink[65536];
    for (;;) {
        pollfd entry{descriptor, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&entry, 1, 10000) <= 0)
            break;
        if (writing && (entry.revents & POLLOUT)) {
            const ssize_t n = ::send(descriptor, input.constData() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            if (n < 0 || sent >= input.size()) {
                ::shutdown(descriptor, SHUT_WR);
                writing = false;
            }
        }
        if (entry.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(descriptor, sink, sizeof sink, 0);
            if (n <= 0)
                break;
        }
    }
    ::close(descriptor);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("tessivo.*=false"));
    DataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray input;
    switch (data[0] % 3) {
    case 1: input = LoginPrefix(QStringLiteral("ivanov")); break;
    case 2: input = LoginPrefix(QStringLiteral("admin")); break;
    default: break;
    }
    input.append(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    std::thread peer(Peer, ends[1], input);
    {
        VNetPipeIO transport(VAcceptedConnection{ends[0]});
        VServerPolicy policy;
        // The whole input is there at once: any wait is for bytes that never come.
        policy.handshakeMs = 2000;
        policy.idleMs = 2000;
        policy.requestMs = 2000;
        VServerGuards guards;
        guards.policy = &policy;
        guards.address = QStringLiteral("fuzz");
        VServerConnection connection(DataFolder(), true, transport, nullptr, 0, &guards);
        connection.Run();
    }
    peer.join();
    return 0;
}
