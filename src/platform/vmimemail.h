#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Mail messages as bytes (RFC 5322 with MIME), built and read through GMime.
// Texts go in and come out as UTF-8; headers with other letters are encoded
// as the standards say (encoded words, RFC 2231 file names).

struct VMimeAttachment
{
    QString fileName;  // the name the receiver sees (no folders)
    QString mimeType;  // empty: guessed from the name
    QByteArray data;
};

struct VOutgoingMail
{
    QString fromName;
    QString fromAddress; // a plain address
    QStringList to;      // plain addresses
    QString subject;
    QString text;      // the covering text, sent as text/plain
    QList<VMimeAttachment> attachments;
    QDateTime date;    // invalid: now
};

// The whole message with CR LF line ends, ready for SMTP; empty when the
// sender or a recipient is no plain address (IsPlainMailAddress). Line
// breaks and other control characters in the subject and the names become
// blanks, and every header parameter (file names above all) that is not
// plain printable text is encoded, so no text of the mail can start a
// header or a part of its own.
QByteArray BuildMimeMessage(const VOutgoingMail &mail);

struct VIncomingMail
{
    QString subject;
    QString fromName;
    QString fromAddress;
    QDateTime date;     // invalid when the message has none
    QString text;       // the plain body (an HTML-only body reduced to text)
    QString html;       // the HTML body when the message has one
    QList<VMimeAttachment> attachments;
};

// Parses one message; false when the bytes are no message at all.
bool ParseMimeMessage(const QByteArray &bytes, VIncomingMail &mail);

// Whether messages can be built and read here: false, with the user's text
// of why, when the module that does it cannot be loaded (both calls above
// then fail).
bool MimeMailAvailable(QString *userText = nullptr);
