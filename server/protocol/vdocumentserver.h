#pragma once

#include "vconnectionlimits.h"
#include "vconnectiontable.h"
#include "vloginthrottle.h"
#include "vservermailsettings.h"
#include "vserverpolicy.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class VNetIO;
class VServerConnection;
class VSqliteSharedMapKeep;
class VNetListener;

// The document server: listens on TCP and on a local socket, and serves each
// connection on a thread of its own with a database connection of its own.
// A connection that breaks the protocol or vanishes ends alone; the others
// go on.
class VDocumentServer
{
public:
    struct Options
    {
        QString dataFolder;
        bool tcp = true;
        QString listenAddress = QStringLiteral("0.0.0.0");
        int port = 60; // 0: any free port (see Port())
        QString pipeName; // empty: no local socket
        bool encryption = true; // agree to encryption when a client asks
        VServerPolicy policy;
        VServerMailSettings mail;
    };

    // Connections beyond this are closed at once, so a flood of clients
    // cannot take every thread and descriptor of the machine.
    static constexpr int kMaxConnections = 512;

    explicit VDocumentServer(Options options);
    ~VDocumentServer();
    VDocumentServer(const VDocumentServer &) = delete;
    VDocumentServer &operator=(const VDocumentServer &) = delete;

    // Opens the archive (refusing a newer schema), clears leftovers of
    // interrupted uploads and starts listening. Throws std::runtime_error.
    void Start();
    // What a failed TCP listen reports: the transport's error, with a hint at
    // --port when a port below 1024 needed privileges.
    static QString ListenFailureText(const QString &error, int32_t code, int port);
    // Stops listening, ends every connection and waits for their threads.
    void Stop();

    const QString &DataFolder() const { return m_options.dataFolder; }
    QString ListenAddress() const { return m_options.listenAddress; }
    int Port() const { return m_port; }
    // The socket file of the local socket, empty without one.
    QString PipePath() const;
    int ActiveConnections() const;
    // The public key clients pin (128 bytes), once started.
    QByteArray PublicKey() const;
    // The live connections, for the connected-users list.
    VConnectionTable &Connections() { return m_table; }
    VLoginThrottle &LoginThrottle() { return m_throttle; }

private:
    struct Connection
    {
        std::thread thread;
        std::atomic<int> descriptor{-1};
        std::atomic<bool> finished{false};
        VServerConnection *served = nullptr; // under m_mutex
    };

    void AcceptLoop(VNetListener *listener, int32_t type);
    // Ends the read snapshots connections keep between requests once they
    // are too old to reuse, so quiet clients hold back no checkpoint, and
    // checkpoints the write-ahead log soon after changes.
    void ReleaseSnapshots();
    void Serve(Connection *connection, std::unique_ptr<VNetIO> transport, int32_t id, const QString &address);
    void ReapFinished();

    Options m_options;
    int m_port = 0;
    std::unique_ptr<VNetListener> m_tcp;
    std::unique_ptr<VNetListener> m_pipe;
    std::list<std::thread> m_acceptThreads;
    std::thread m_snapshotThread;
    std::thread m_populateThread;
    std::condition_variable m_stopSignal;
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::atomic<bool> m_stopping{false};
    VConnectionTable m_table;
    VConnectionLimits m_limits{m_options.policy};
    VLoginThrottle m_throttle{m_options.policy};
    QByteArray m_keyPair;
    // The archive's pages stay mapped while the server runs.
    std::unique_ptr<VSqliteSharedMapKeep> m_mapKeep;
    std::unique_ptr<VSqliteSharedMapKeep> m_textsMapKeep;
};
