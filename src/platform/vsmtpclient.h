#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Sends one finished message over SMTP with libcurl. The transfer runs on a
// worker thread while the calling thread keeps its events going, so windows
// stay painted and a server in the same process can answer.
struct VSmtpRequest
{
    QString server;       // "smtp://host[:port]" or "smtps://host[:port]"; a bare host means smtp://host
    QString user;         // empty: no login
    QString password;     // never written anywhere
    QString from;         // the envelope sender: a plain address
    QStringList recipients; // plain addresses
    QByteArray message;   // CR LF line ends
    int timeoutSeconds = 60;
    // Send on the calling thread without running its events: for a thread
    // with no event loop to keep going (a server's connection).
    bool onThisThread = false;
};

struct VSmtpResult
{
    bool ok = false;
    bool cancelled = false;
    int curlCode = 0;
    long smtpCode = 0;    // the server's last reply code, when it gave one
    QString detail;       // libcurl's text, for the log
    // Set when the sender or a recipient was no plain address: nothing
    // was sent, not even a connection made.
    QString refusedAddress;
    // Set, with the user's text, when the part of the program that sends
    // could not be loaded: nothing was sent.
    QString unavailable;
};

// Whether text (blanks around it aside) is a plain mail address: a local
// part, "@" and a domain, with no blanks, control characters, "<", ">", ","
// or ";". Only such an address goes into an envelope or a header, so none
// can carry a command, a parameter or a second address of its own.
bool IsPlainMailAddress(const QString &text);

// The server address as libcurl takes it ("smtp://" added to a bare host).
QString NormalizeSmtpServer(const QString &server);
// Whether a server may get a password without TLS: only the local machine.
bool IsLoopbackSmtpServer(const QString &server);

// progress(sent, total) is called on the calling thread; cancel, when set,
// stops the transfer. A request whose sender or recipients are not all
// plain addresses is refused before anything is sent.
VSmtpResult SendSmtpMessage(const VSmtpRequest &request, const std::function<void(qint64, qint64)> &progress = {},
                            const std::atomic<bool> *cancel = nullptr);
