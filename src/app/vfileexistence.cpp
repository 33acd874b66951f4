/*
 * Answers the program's questions about whether a path is there, from a plain lookup that follows
 * links to a check that really opens the file.
 */
#include "vfileexistence.h"

#include "vfileholders.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const QString &path)
{
    return !path.isEmpty() && ::access(QFile::encodeName(path).constData(), F_OK) == 0;
}

bool PathEntryExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    // QFileInfo follows links, so a link to a folder is refused too.
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    return !IsFileHeldByOthers(path);
}
