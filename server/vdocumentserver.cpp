/*
 * Accepts clients on a TCP port, a local pipe or both, and serves each one on a thread of its own.
 * Start opens the listeners and gives each an AcceptLoop thread; the loop hands an accepted
 * transport to Serve, which runs a VServerConnection until it ends. m_mutex guards m_connections,
 * which the accept threads and Stop share. A finished connection stays in that list until
 * ReapFinished joins its thread when another client is accepted, or until Stop.
 */
#include "vdocumentserver.h"

#include "varchive.h"
#include "vserverconnection.h"

#include "vnetio.h"
#include "vnetlistener.h"

#include <QDir>
#include <QLoggingCategory>

#include <sys/socket.h>

#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcServer, "tessivo.server")

} // namespace

VDocumentServer::VDocumentServer(Options options) : m_options(std::move(options))
{
    m_options.dataFolder = QDir(m_options.dataFolder).absolutePath();
}

VDocumentServer::~VDocumentServer()
{
    Stop();
}

void VDocumentServer::Start()
{
    {
        VArchive archive(m_options.dataFolder);
        // Runs before either listener opens, so no client of this server can be uploading yet; the
        // archive is closed again at the end of this block.
        archive.CleanUploadFolder();
    }
    if (m_options.tcp) {
        m_tcp = std::make_unique<VNetListener>();
        if (m_tcp->ListenTcp(m_options.listenAddress, static_cast<uint16_t>(m_options.port)) != 0)
            throw std::runtime_error(m_tcp->ErrorText().toStdString());
        m_port = m_tcp->Port();
    }
    if (!m_options.pipeName.isEmpty()) {
        m_pipe = std::make_unique<VNetListener>();
        if (m_pipe->ListenPipe(m_options.pipeName) != 0)
            throw std::runtime_error(m_pipe->ErrorText().toStdString());
    }
    // Must be cleared before the threads start: an AcceptLoop that saw true would return at once.
    m_stopping = false;
    for (VNetListener *listener : {m_tcp.get(), m_pipe.get()}) {
        if (listener)
            m_acceptThreads.emplace_back([this, listener] { AcceptLoop(listener); });
    }
}

void VDocumentServer::Stop()
{
    m_stopping = true;
    for (VNetListener *listener : {m_tcp.get(), m_pipe.get()}) {
        if (listener)
            listener->Interrupt();
    }
    // Once the accept threads are joined nothing adds to m_connections, so the list taken below is
    // complete.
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
        // The list is emptied under the lock but its threads are joined outside it, because Serve
        // needs m_mutex to finish.
        connections.swap(m_connections);
    }
    for (const auto &connection : connections) {
        if (connection->thread.joinable())
            connection->thread.join();
    }
}

QString VDocumentServer::PipePath() const
{
    return m_pipe ? m_pipe->LocalPath() : QString();
}

int VDocumentServer::ActiveConnections() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto &connection : m_connections)
        count += connection->finished ? 0 : 1;
    return count;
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

void VDocumentServer::AcceptLoop(VNetListener *listener)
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
        auto connection = std::make_unique<Connection>();
        Connection *raw = connection.get();
        raw->descriptor = transport->Descriptor();
        // Held across both steps: Serve needs this lock before it sets finished, so ReapFinished
        // never joins a thread not yet stored in raw->thread.
        std::lock_guard lock(m_mutex);
        m_connections.push_back(std::move(connection));
        raw->thread = std::thread([this, raw, moved = transport.release()]() mutable {
            Serve(raw, std::unique_ptr<VNetIO>(moved));
        });
    }
}

void VDocumentServer::Serve(Connection *connection, std::unique_ptr<VNetIO> transport)
{
    try {
        VServerConnection served(m_options.dataFolder, m_options.encryption, *transport);
        served.Run();
    } catch (const std::exception &error) {
        qCWarning(lcServer).noquote() << "connection ended:" << error.what();
    }
    {
        // Stop may be shutting this descriptor down; closing happens after.
        std::lock_guard lock(m_mutex);
        // From here Stop skips this connection, so it cannot shut down a number the system has
        // reused after the close.
        connection->descriptor = -1;
    }
    transport.reset();
    // Set last, so the join in ReapFinished waits only for this thread to return.
    connection->finished = true;
}
