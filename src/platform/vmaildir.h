#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A mail store in Maildir form (the folders new/, cur/ and tmp/). It is
// only read: no file is renamed, moved or written, so nothing is marked read.
struct VMaildirEntry
{
    QString path;
    bool unread = false;   // in new/, or in cur/ without the S (seen) flag
    QDateTime delivered;   // the file's modification time
};

// Whether the folder looks like a Maildir (has cur/ or new/).
bool IsMaildir(const QString &folder);
// The messages of the folder, oldest delivery first; unreadOnly keeps the
// unread ones. Entries whose name starts with "." are skipped.
QList<VMaildirEntry> ListMaildir(const QString &folder, bool unreadOnly);
// Whether a cur/ file name carries the S flag (":2,<flags>").
bool MaildirNameIsSeen(const QString &fileName);
