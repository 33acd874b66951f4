#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct VIncomingMail;

// Copying the messages of the Inbox (a Maildir) into the archive: each
// message becomes an HTML document in "Импортированная почта" of the user's
// personal folder, each attachment a document in its subfolder
// "Присоединенные файлы", linked under the message document. The Maildir is
// only read.

inline constexpr const char *kImportedMailFolder = "Импортированная почта";
inline constexpr const char *kAttachedFilesFolder = "Присоединенные файлы";

// The HTML page of one message, UTF-8 with its charset declared; every text
// from the mail is escaped and the links to attachments percent-encoded.
QByteArray BuildMailPage(const VIncomingMail &mail, const QString &documentName, const QStringList &attachmentNames,
                         const QString &iconFolder);
// The folder whose "icons/document.gif" the pages show beside an attached
// file: the user's data folder of the program, the picture written there
// when it is missing. Empty when it cannot be written.
QString MailIconFolder();
// The received date as the page shows it: "yyyy/MM/dd HH:mm".
QString MailDateText(const QDateTime &date);
// A name from a mail made safe for a file in one folder: no folders, no
// control or forbidden characters, no leading dots; fallback when nothing is left.
QString SafeAttachmentFileName(const QString &name, const QString &fallback);
// The document name of a message: its subject or "Без заголовка", made a file name.
QString MailDocumentName(const QString &subject);

struct VMailImportCounts
{
    int messages = 0;      // message documents made
    int attachments = 0;   // attachment documents made
    bool stopped = false;  // an error ended the import early
};

// The largest message file the import reads; a larger one is left in the
// Maildir and named to the user at the end.
inline constexpr qint64 kMaxMailMessageBytes = 64 * 1024 * 1024;

// progress(count read, text) after each message read.
VMailImportCounts ImportMaildirInbox(const QString &maildir, bool unreadOnly, int32_t personalFolder,
                                     const std::function<void(int, const QString &)> &progress = {});
