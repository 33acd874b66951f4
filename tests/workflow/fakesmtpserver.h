/*
 * Runs an SMTP conversation over a QTcpServer: bytes from a socket collect in m_buffers, and
 * OnRead consumes them by the line, or by the whole message, as m_step directs. Tests read the
 * public fields afterwards to see what a client sent. Buffers are kept per socket, but the step,
 * the login name and the records are shared, so conversations must follow one another and not
 * overlap. Signals drive all of it, so the owning thread has to process events while a client
 * talks.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// Enough of an SMTP server for the mail tests, on loopback in this process:
// it greets, takes a login (AUTH PLAIN or LOGIN) when one is configured,
// and records the envelope and the message of every DATA.
class FakeSmtpServer : public QObject
{
public:
    // An empty user means the EHLO reply offers no AUTH.
    explicit FakeSmtpServer(QString user = {}, QString password = {})
        : m_user(std::move(user)), m_password(std::move(password))
    {
        // Port 0 lets the system pick a free port, which Url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRead(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("220 fake ESMTP\r\n");
            }
        });
    }

    QString Url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString from;
    QStringList recipients;
    QByteArray message;
    int messages = 0;
    // Every command line the server was given, in order (not the message).
    QList<QByteArray> commands;
    // Holds the result of the latest login check; MAIL and RCPT are answered without looking at
    // it.
    bool loggedIn = false;
    bool rejectRecipients = false;
    // A server that never answers DATA: the transfer hangs until stopped.
    bool stallData = false;
    // A server that hangs up on DATA without a word.
    bool hangUpOnData = false;

private:
    enum class Step { Commands, Data, AuthPlain, AuthUser, AuthPassword };

    void Reply(QTcpSocket *socket, const QByteArray &line) { socket->write(line + "\r\n"); }

    // Compares exactly, letter case included, and leaves the change of m_step to the caller.
    void CheckLogin(QTcpSocket *socket, const QString &user, const QString &password)
    {
        loggedIn = user == m_user && password == m_password;
        Reply(socket, loggedIn ? "235 ok" : "535 bad credentials");
    }

    void OnRead(QTcpSocket *socket)
    {
        // TCP may cut a line anywhere, so an unfinished tail waits here for the next readyRead.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            if (m_step == Step::Data) {
                // For "x\r\n.\r\n" end is 1: the message keeps 3 bytes, "x\r\n", and all 6 leave
                // the buffer.
                const qsizetype end = buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                message = buffer.left(end + 2);
                buffer.remove(0, end + 5);
                ++messages;
                m_step = Step::Commands;
                Reply(socket, "250 queued");
                continue;
            }
            const qsizetype eol = buffer.indexOf("\r\n");
            if (eol < 0)
                return;
            const QByteArray line = buffer.left(eol);
            buffer.remove(0, eol + 2);
            const QByteArray upper = line.toUpper();
            // Answers to a login challenge arrive in other steps and are not recorded.
            if (m_step == Step::Commands)
                commands.append(line);
            if (m_step == Step::AuthPlain) {
                // The decoded text is identity, NUL, user, NUL, password, hence parts 1 and 2;
                // value() gives an empty array for a missing part.
                const QList<QByteArray> parts = QByteArray::fromBase64(line).split('\0');
                CheckLogin(socket, QString::fromUtf8(parts.value(1)), QString::fromUtf8(parts.value(2)));
                m_step = Step::Commands;
            } else if (m_step == Step::AuthUser) {
                m_loginUser = QString::fromUtf8(QByteArray::fromBase64(line));
                Reply(socket, "334 UGFzc3dvcmQ6");
                m_step = Step::AuthPassword;
            } else if (m_step == Step::AuthPassword) {
                CheckLogin(socket, m_loginUser, QString::fromUtf8(QByteArray::fromBase64(line)));
                m_step = Step::Commands;
            } else if (upper.startsWith("EHLO")) {
                // A dash after 250 announces another reply line, and a blank marks the last one.
                Reply(socket, m_user.isEmpty() ? "250 fake" : "250-fake\r\n250 AUTH PLAIN LOGIN");
            } else if (upper.startsWith("HELO")) {
                Reply(socket, "250 fake");
            } else if (upper.startsWith("AUTH PLAIN")) {
                // The client may send the credentials on the AUTH line itself or wait for the 334
                // challenge.
                const QByteArray initial = line.mid(10).trimmed();
                if (initial.isEmpty()) {
                    Reply(socket, "334 ");
                    m_step = Step::AuthPlain;
                } else {
                    const QList<QByteArray> parts = QByteArray::fromBase64(initial).split('\0');
                    CheckLogin(socket, QString::fromUtf8(parts.value(1)), QString::fromUtf8(parts.value(2)));
                }
            } else if (upper.startsWith("AUTH LOGIN")) {
                Reply(socket, "334 VXNlcm5hbWU6");
                m_step = Step::AuthUser;
            } else if (upper.startsWith("MAIL FROM:")) {
                from = QString::fromUtf8(line.mid(10).trimmed());
                // MAIL starts a new envelope, so recipients of the previous one must not linger.
                recipients.clear();
                Reply(socket, "250 ok");
            } else if (upper.startsWith("RCPT TO:")) {
                if (rejectRecipients) {
                    Reply(socket, "550 no such user");
                } else {
                    recipients.append(QString::fromUtf8(line.mid(8).trimmed()));
                    Reply(socket, "250 ok");
                }
            } else if (upper == "DATA") {
                if (stallData)
                    continue;
                if (hangUpOnData) {
                    socket->abort();
                    return;
                }
                m_step = Step::Data;
                Reply(socket, "354 go on");
            } else if (upper == "QUIT") {
                Reply(socket, "221 bye");
                // Unlike abort(), this sends the pending 221 before it closes.
                socket->disconnectFromHost();
                return;
            } else {
                Reply(socket, "250 ok");
            }
        }
    }

    QTcpServer m_server;
    QString m_user;
    QString m_password;
    QString m_loginUser;
    Step m_step = Step::Commands;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
