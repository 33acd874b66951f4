/*
 * The constructor starts a thread that creates the listening server and handles its sockets, and
 * it returns once the port is stored. That thread serves one connection at a time, line by line,
 * and appends each message to a list under a mutex; the test's thread copies the list out. The
 * destructor raises the stop flag and joins the thread.
 */
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <mutex>
#include <thread>

// An SMTP sink on loopback with a thread of its own, for a server that sends
// mail from its connection threads while the test's thread waits for the
// answer: it greets, says yes to everything and keeps each message.
class ThreadedSmtpSink
{
public:
    // refuse: every RCPT TO is answered 550.
    explicit ThreadedSmtpSink(bool refuse = false) : m_refuse(refuse)
    {
        std::atomic<bool> ready{false};
        m_thread = std::thread([this, &ready] {
            // Created inside the thread because Qt sockets must be used from the thread they live
            // in. The blocking waitFor calls stand in for an event loop.
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            m_port = server.serverPort();
            ready = true;
            while (!m_stop) {
                // The 50 ms limit bounds how long an idle sink takes to notice the stop flag.
                if (!server.waitForNewConnection(50))
                    continue;
                while (QTcpSocket *socket = server.nextPendingConnection()) {
                    Serve(*socket);
                    delete socket;
                }
            }
        });
        while (!ready)
            std::this_thread::yield();
    }
    ~ThreadedSmtpSink()
    {
        m_stop = true;
        // With a silent client still connected, this can wait until the five-second read timeout
        // in ReadLine runs out.
        m_thread.join();
    }

    QString Url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(m_port); }
    struct Mail
    {
        QString from;
        QStringList recipients;
        QByteArray data;
    };
    QList<Mail> Received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Takes one line without its CRLF and keeps the rest for the next call: "DATA\r\nab" yields
    // "DATA" and leaves "ab" in the buffer.
    bool ReadLine(QTcpSocket &socket, QByteArray &buffer, QByteArray &line)
    {
        for (;;) {
            const qsizetype eol = buffer.indexOf("\r\n");
            if (eol >= 0) {
                line = buffer.left(eol);
                buffer.remove(0, eol + 2);
                return true;
            }
            if (m_stop || !socket.waitForReadyRead(5000))
                return false;
            buffer += socket.readAll();
        }
    }
    void Reply(QTcpSocket &socket, const QByteArray &line)
    {
        socket.write(line + "\r\n");
        socket.waitForBytesWritten(5000);
    }
    void Serve(QTcpSocket &socket)
    {
        Reply(socket, "220 sink ESMTP");
        QByteArray buffer, line;
        Mail mail;
        while (ReadLine(socket, buffer, line)) {
            const QByteArray upper = line.toUpper();
            if (upper.startsWith("MAIL FROM:")) {
                mail = Mail();
                // The command is matched in upper case, but the address comes from the original
                // line to keep its case. "MAIL FROM:<a@b>" gives "<a@b>", brackets included.
                mail.from = QString::fromUtf8(line.mid(10).trimmed());
                Reply(socket, "250 ok");
            } else if (upper.startsWith("RCPT TO:")) {
                if (m_refuse) {
                    Reply(socket, "550 no such user");
                } else {
                    mail.recipients.append(QString::fromUtf8(line.mid(8).trimmed()));
                    Reply(socket, "250 ok");
                }
            } else if (upper == "DATA") {
                Reply(socket, "354 go on");
                QByteArray data;
                while (ReadLine(socket, buffer, line) && line != ".")
                    data += line + "\r\n";
                mail.data = data;
                {
                    // Stored before the reply, so a client that has read "250 queued" can count on
                    // Received() holding the message.
                    std::lock_guard lock(m_mutex);
                    m_received.append(mail);
                }
                Reply(socket, "250 queued");
            } else if (upper == "QUIT") {
                Reply(socket, "221 bye");
                return;
            } else {
                Reply(socket, "250 ok");
            }
        }
    }

    bool m_refuse = false;
    std::atomic<bool> m_stop{false};
    std::atomic<quint16> m_port{0};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Mail> m_received;
};
