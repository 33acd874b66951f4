/*
 * Lists the messages of a Maildir folder from file names and modification times alone, taking the
 * read state from the directory and the flags in the name.
 */
#include "vmaildir.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool IsMaildir(const QString &folder)
{
    const QDir dir(folder);
    return !folder.isEmpty() && (dir.exists(QStringLiteral("cur")) || dir.exists(QStringLiteral("new")));
}

bool MaildirNameIsSeen(const QString &fileName)
{
    // For "1.a:2,FS" info is 3, so the flags searched are "FS"; a name without ":2," counts as
    // unseen.
    const qsizetype info = fileName.lastIndexOf(QLatin1String(":2,"));
    if (info < 0)
        return false;
    return fileName.mid(info + 3).contains(QLatin1Char('S'));
}

QList<VMaildirEntry> ListMaildir(const QString &folder, bool unreadOnly)
{
    QList<VMaildirEntry> entries;
    for (const QString &sub : {QStringLiteral("new"), QStringLiteral("cur")}) {
        const bool inNew = sub == QLatin1String("new");
        const QFileInfoList files =
            QDir(QDir(folder).filePath(sub)).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &file : files) {
            if (file.fileName().startsWith(QLatin1Char('.')))
                continue;
            VMaildirEntry entry;
            entry.path = file.absoluteFilePath();
            // A file in "new" is unread whatever flags its name carries.
            entry.unread = inNew || !MaildirNameIsSeen(file.fileName());
            entry.delivered = file.lastModified();
            if (unreadOnly && !entry.unread)
                continue;
            entries.append(entry);
        }
    }
    // Oldest first; being stable, the sort leaves equal times in listing order, "new" before
    // "cur", then by name.
    std::stable_sort(entries.begin(), entries.end(), [](const VMaildirEntry &a, const VMaildirEntry &b) {
        return a.delivered < b.delivered;
    });
    return entries;
}
