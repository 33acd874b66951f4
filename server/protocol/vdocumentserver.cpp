#include "vdocumentserver.h"

#include "varchive.h"
#include "vserverconnection.h"
#include "vserverkey.h"
#include "vsqlitemap.h"

#include "vnetio.h"
#include "vnetlistener.h"

#include <QDir>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcServer, "tessivo.server")

// The host and port of a TCP peer; false when the system cannot say.
bool PeerHostPort(int descriptor, QString &host, uint16_t &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    host = QString::fromLatin1(text);
    return true;
}

// What the connected-users list shows as the client computer.
QString PeerName(int descriptor, int32_t type)
{
    if (type != VConnectionTable::Tcp)
        return QStringLiteral("локальное подключение");
    QString host;
    uint16_t port = 0;
    if (!PeerHostPort(descriptor, host, port))
        return QString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// The client's address as the per-address limits count it: the host part
// only, every local-socket client alike.
QString PeerAddress(int descriptor, int32_t type)
{
    if (type != VConnectionTable::Tcp)
        return QStringLiteral("local");
    QString host;
    uint16_t port = 0;
    return PeerHostPort(descriptor, host, port) ? host : QString();
}

} // namespace

VDocumentServer::VDocumentServer(Options options) : m_options(std::move(options))
{
    m_options.dataFolder = QDir(m_options.dataFolder).absolutePath();
}

VDocumentServer::~VDocumentServer()
{
    Stop();
}

QString VDocumentServer::ListenFailureText(const QString &error, int32_t code, int port)
{
    constexpr int32_t kPermissionDenied = 10013;
    if (code != kPermissionDenied || port <= 0 || port >= 1024)
        return error;
    // The protocol's default port 60 is one of them.
    return QStringLiteral("%1\nports below 1024 need root or the CAP_NET_BIND_SERVICE capability; "
                          "choose another port with --port N (for example --port 6060) and give it to the clients")
        .arg(error);
}

void VDocumentServer::Start()
{
    {
        VArchive archive(m_options.dataFolder);
        archive.CleanUploadFolder();
        if (const int orphans = archive.RemoveOrphanContent())
            qCInfo(lcServer) << "removed" << orphans << "content files of interrupted uploads";
        m_mapKeep = std::make_unique<VSqliteSharedMapKeep>(
            VArchive::DatabasePath(m_options.dataFolder).toUtf8().constData());
        m_textsMapKeep = std::make_unique<VSqliteSharedMapKeep>(
            VArchive::TextsPath(m_options.dataFolder).toUtf8().constData());
    }
    m_keyPair = VServerKey::LoadOrCreate(m_options.dataFolder);
    if (m_options.tcp) {
        m_tcp = std::make_unique<VNetListener>();
        const int32_t code = m_tcp->ListenTcp(m_options.listenAddress, static_cast<uint16_t>(m_options.port));
        if (code != 0)
            throw std::runtime_error(ListenFailureText(m_tcp->ErrorText(), code, m_options.port).toStdString());
        m_port = m_tcp->Port();
    }
    if (!m_options.pipeName.isEmpty()) {
        m_pipe = std::make_unique<VNetListener>();
        if (m_pipe->ListenPipe(m_options.pipeName) != 0)
            throw std::runtime_error(m_pipe->ErrorText().toStdString());
    }
    m_stopping = false;
    m_throttle.SetStopping(false);
    m_snapshotThread = std::thread([this] { ReleaseSnapshots(); });
    // The archive's pages enter the shared mapping while the first clients
    // log in: a long first list no longer faults them in one by one (the
    // texts' file is left to the searches that read it).
    m_populateThread = std::thread([this] { m_mapKeep->Populate(m_stopping); });
    if (m_tcp)
        m_acceptThreads.emplace_back([this, listener = m_tcp.get()] { AcceptLoop(listener, VConnectionTable::Tcp); });
    if (m_pipe)
        m_acceptThreads.emplace_back(
            [this, listener = m_pipe.get()] { AcceptLoop(listener, VConnectionTable::NamedPipe); });
}

void VDocumentServer::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    m_throttle.SetStopping(true);
    if (m_snapshotThread.joinable())
        m_snapshotThread.join();
    if (m_populateThread.joinable())
        m_populateThread.join();
    for (VNetListener *listener : {m_tcp.get(), m_pipe.get()}) {
        if (listener)
            listener->Interrupt();
    }
    for (std::thread &thread : m_acceptThreads)
        thread.join();
    m_acceptThreads.clear();
    m_tcp.reset();
    m_pipe.reset();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        for (const auto &connection : m_connections) {
            const int descriptor = connection->descriptor.load();
            if (descriptor >= 0)
                ::shutdown(descriptor, SHUT_RDWR);
        }
        connections.swap(m_connections);
    }
    for (const auto &connection : connections) {
        if (connection->thread.joinable())
            connection->thread.join();
    }
    m_mapKeep.reset();
    m_textsMapKeep.reset();
}

QString VDocumentServer::PipePath() const
{
    return m_pipe ? m_pipe->LocalPath() : QString();
}

QByteArray VDocumentServer::PublicKey() const
{
    return VServerKey::PublicPart(m_keyPair);
}

int VDocumentServer::ActiveConnections() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &connection : m_connections)
        count += connection->finished ? 0 : 1;
    return count;
}

void VDocumentServer::ReleaseSnapshots()
{
    // Changes stay in the write-ahead log until a checkpoint copies them
    // into the database file, and while the log holds anything every read
    // of a page looks it up there first. The library copies only once the
    // log has grown to a thousand pages; this thread copies soon after any
    // change, at most once a second, so between bursts of changes reads
    // skip the log.
    constexpr auto kCheckpointPause = std::chrono::seconds(1);
    VSqlDatabase checkpointer;
    bool checkpointing = true;
    uint64_t checkpointed = VSqlDatabase::Commits();
    auto lastCheckpoint = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_stopSignal.wait_for(lock, VArchive::kKeptSnapshot);
        for (const auto &connection : m_connections) {
            if (connection->served)
                connection->served->ReleaseIdleSnapshot();
        }
        const uint64_t commits = VSqlDatabase::Commits();
        const auto now = std::chrono::steady_clock::now();
        if (!checkpointing || commits == checkpointed || now - lastCheckpoint < kCheckpointPause || m_stopping)
            continue;
        lastCheckpoint = now;
        lock.unlock();
        try {
            if (!checkpointer.IsOpen())
                VArchive::OpenDatabase(checkpointer, m_options.dataFolder);
            // A reader still on an older snapshot keeps part of the log:
            // the next round tries again. Once the log is copied the
            // connection goes: while any connection to the file is open the
            // library keeps the descriptors of every other one closed
            // meanwhile (closing them would drop the process's locks on the
            // file), so a connection held for good would keep those of all
            // past clients open.
            if (checkpointer.CheckpointPassive()) {
                checkpointed = commits;
                checkpointer.Close();
            }
        } catch (const std::exception &error) {
            qCWarning(lcServer) << "checkpoints stop:" << error.what();
            checkpointing = false;
        }
        lock.lock();
    }
}

void VDocumentServer::ReapFinished()
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void VDocumentServer::AcceptLoop(VNetListener *listener, int32_t type)
{
    while (!m_stopping) {
        int32_t code = 0;
        std::unique_ptr<VNetIO> transport = listener->AcceptTransport(-1, &code);
        if (m_stopping)
            break;
        if (!transport) {
            // Out of descriptors and the like: wait a little, then go on.
            qCWarning(lcServer).noquote() << listener->ErrorText();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        ReapFinished();
        if (ActiveConnections() >= kMaxConnections) {
            qCWarning(lcServer) << "too many connections; one refused";
            continue;
        }
        // One address may not take the slots every other client needs.
        const QString address = PeerAddress(transport->Descriptor(), type);
        if (!m_limits.Admit(address)) {
            qCWarning(lcServer).noquote() << "too many connections from" << address << "- one refused";
            continue;
        }
        auto connection = std::make_unique<Connection>();
        Connection *raw = connection.get();
        raw->descriptor = transport->Descriptor();
        const int32_t id = m_table.Add(transport->Descriptor(), type, PeerName(transport->Descriptor(), type));
        std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(connection));
        raw->thread = std::thread([this, raw, id, address, moved = transport.release()]() mutable {
            Serve(raw, std::unique_ptr<VNetIO>(moved), id, address);
        });
    }
}

void VDocumentServer::Serve(Connection *connection, std::unique_ptr<VNetIO> transport, int32_t id,
                            const QString &address)
{
    VServerGuards guards;
    guards.policy = &m_options.policy;
    guards.mail = &m_options.mail;
    guards.limits = &m_limits;
    guards.throttle = &m_throttle;
    guards.address = address;
    guards.keyPair = m_keyPair;
    try {
        VServerConnection served(m_options.dataFolder, m_options.encryption, *transport, &m_table, id, &guards);
        // Listed while it lives, so quiet connections give their snapshots up.
        struct Listed
        {
            VDocumentServer &server;
            Connection *connection;
            ~Listed()
            {
                std::lock_guard lock(server.m_mutex);
                connection->served = nullptr;
            }
        } listed{*this, connection};
        {
            std::lock_guard lock(m_mutex);
            connection->served = &served;
        }
        served.Run();
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << "connection ended:" << error.what();
    }
    m_table.Remove(id);
    {
        // Stop may be shutting this descriptor down; closing happens after.
        std::lock_guard lock(m_mutex);
        connection->descriptor = -1;
    }
    transport.reset();
    connection->finished = true;
}
