#include "vinstancemarker.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace {

const QByteArray kMagic = QByteArrayLiteral("TSVH");
constexpr int kHeaderBytes = 8;

} // namespace

QString InstanceSocketName(const QString &base, const QString &suffix)
{
    return suffix.isEmpty() ? base : base + QLatin1Char('_') + suffix;
}

QString InstanceSocketPath(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // The name may come from the command line: it stays one file name.
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        safe = QStringLiteral("_");
    return QDir(folder).filePath(safe);
}

bool IsInstanceListening(const QString &name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath(name));
    const bool connected = socket.waitForConnected(timeoutMs);
    socket.abort();
    return connected;
}

bool SendHandOver(const QString &name, const QByteArray &options, int32_t *answer, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath(name));
    if (!socket.waitForConnected(timeoutMs))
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
    if (IsInstanceListening(name))
        return Result::TakenByOther;
    const QString path = InstanceSocketPath(name);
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
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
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
    // The handler may run dialogs; the peer may vanish meanwhile.
    QPointer<QLocalSocket> guard(socket);
    const qint32 answer = qToLittleEndian<qint32>(m_handler ? m_handler(options) : 0);
    if (!guard)
        return;
    socket->write(reinterpret_cast<const char *>(&answer), 4);
    socket->flush();
    socket->disconnectFromServer();
}
