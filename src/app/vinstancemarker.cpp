#include "vinstancemarker.h"

#include "vnamevalidator.h"
#include "vprivatefolder.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TSVH");
constexpr int kHeaderBytes = 8;
constexpr char kSilenceTimerName[] = "tessivoSilence";

} // namespace

QString InstanceSocketName(const QString &base, const QString &suffix)
{
    return suffix.isEmpty() ? base : base + QLatin1Char('_') + suffix;
}

QString InstanceSocketPath(const QString &name)
{
    // Never a shared folder: whoever may create files there could listen
    // in our place and take the hand-over, password prompt and all.
    const QString folder = VPrivateFolder::RuntimeFolder();
    if (folder.isEmpty())
        return QString();
    // The name may come from the command line: it stays one file name, its
    // separators and a bare "." or ".." made harmless rather than refused
    // (the copy that reads the same option must find the same socket).
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (VNameValidator::Check(VNameValidator::Kind::SocketName, safe).reason == VNameValidator::Reason::DotName)
        safe = QStringLiteral("_");
    return QDir(folder).filePath(safe);
}

namespace {

// Connects only to a socket of ours whose listener runs as this user.
bool ConnectToOwnCopy(QLocalSocket &socket, const QString &name, int timeoutMs)
{
    const QString path = InstanceSocketPath(name);
    if (path.isEmpty() || VPrivateFolder::InspectSocket(path) != VPrivateFolder::Entry::OwnSocket)
        return false;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!VPrivateFolder::IsOwnPeer(int(socket.socketDescriptor()))) {
        qWarning("tessivo: the listener on %s runs as another user; nothing handed over", qPrintable(path));
        socket.abort();
        return false;
    }
    return true;
}

} // namespace

bool IsInstanceListening(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    const bool connected = ConnectToOwnCopy(socket, name, timeoutMs);
    socket.abort();
    return connected;
}

bool SendHandOver(const QString &name, const QByteArray &options, int32_t *answer, int timeoutMs)
{
    QLocalSocket socket;
    if (!ConnectToOwnCopy(socket, name, timeoutMs))
        return false;
    QByteArray message = kMagic;
    const quint32 length = qToLittleEndian(static_cast<quint32>(options.size()));
    message.append(reinterpret_cast<const char *>(&length), 4);
    message.append(options);
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < 4) {
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(timeoutMs))
            return false;
        reply.append(socket.read(4 - reply.size()));
    }
    if (answer)
        *answer = qFromLittleEndian<qint32>(reply.constData());
    socket.disconnectFromServer();
    return true;
}

VInstanceListener::VInstanceListener(QObject *parent)
    : QObject(parent)
{
}

VInstanceListener::~VInstanceListener()
{
    Close();
}

VInstanceListener::Result VInstanceListener::Listen(const QString &name)
{
    Close();
    m_problem.clear();
    QString refused;
    if (VPrivateFolder::RuntimeFolder(&refused).isEmpty()) {
        m_problem = QStringLiteral("Папка \"%1\" для связи между копиями программы принадлежит другому пользователю "
                                   "или доступна другим пользователям. Программа не может работать безопасно, пока "
                                   "эта папка не удалена.")
                        .arg(refused);
        qWarning("tessivo: runtime folder %s refused: not a private folder of this user", qPrintable(refused));
        return Result::Failed;
    }
    const QString path = InstanceSocketPath(name);
    if (VPrivateFolder::InspectSocket(path) == VPrivateFolder::Entry::Foreign) {
        // Not ours to remove: it may be another user's or a trap.
        m_problem = QStringLiteral("Файл \"%1\" принадлежит другому пользователю или не является каналом программы. "
                                   "Он оставлен на месте; удалите его, чтобы продолжить.")
                        .arg(path);
        qWarning("tessivo: %s is not a socket of this user; left alone", qPrintable(path));
        return Result::Failed;
    }
    if (IsInstanceListening(name))
        return Result::TakenByOther;
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return Result::Failed;
    }
    m_name = name;
    connect(m_server, &QLocalServer::newConnection, this, &VInstanceListener::OnNewConnection);
    return Result::Listening;
}

void VInstanceListener::Close()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
    m_name.clear();
}

bool VInstanceListener::IsListening() const
{
    return m_server && m_server->isListening();
}

void VInstanceListener::OnNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A peer that connects and then says nothing is dropped.
        auto *silence = new QTimer(socket);
        silence->setObjectName(QString::fromLatin1(kSilenceTimerName));
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, &QLocalSocket::abort);
        silence->start(m_readTimeoutMs);
    }
}

void VInstanceListener::OnReadyRead(QLocalSocket *socket)
{
    if (socket->property("tessivoDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    const QByteArray header = socket->peek(kHeaderBytes);
    const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
    if (!header.startsWith(kMagic) || length > VCommandLineInfo::kMaxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->read(kHeaderBytes);
    const QByteArray payload = socket->read(length);
    socket->setProperty("tessivoDone", true);
    VCommandLineOptions options;
    if (!VCommandLineInfo::Deserialize(payload, &options)) {
        socket->abort();
        return;
    }
    // The peer has spoken and now waits for the answer as long as it likes.
    if (auto *silence = socket->findChild<QTimer *>(QString::fromLatin1(kSilenceTimerName)))
        silence->stop();
    // The handler may run dialogs for as long as the user takes, and the
    // peer may hang up meanwhile, which deletes its socket. So it never runs
    // inside the socket's own signal, which would return into a deleted
    // socket: it runs from the event loop, one hand-over at a time.
    m_pending.append({socket, options});
    QMetaObject::invokeMethod(this, &VInstanceListener::RunHandOvers, Qt::QueuedConnection);
}

void VInstanceListener::RunHandOvers()
{
    // A hand-over that arrives while another one's dialogs are open waits
    // for it: the options of one are never replaced halfway by the next.
    if (m_handling)
        return;
    const QPointer<VInstanceListener> alive(this);
    // A lost connection to the server may end a handler by an exception;
    // the next hand-over must still run.
    struct Handling
    {
        QPointer<VInstanceListener> listener;
        Handling(VInstanceListener *owner) : listener(owner) { owner->m_handling = true; }
        ~Handling()
        {
            if (!listener)
                return;
            listener->m_handling = false;
            if (!listener->m_pending.isEmpty())
                QMetaObject::invokeMethod(listener, &VInstanceListener::RunHandOvers, Qt::QueuedConnection);
        }
    } handling(this);
    while (alive && !m_pending.isEmpty()) {
        const PendingHandOver next = m_pending.takeFirst();
        const qint32 answer = qToLittleEndian<qint32>(m_handler ? m_handler(next.options) : 0);
        if (QLocalSocket *socket = next.socket) {
            socket->write(reinterpret_cast<const char *>(&answer), 4);
            socket->flush();
            socket->disconnectFromServer();
        }
    }
}
