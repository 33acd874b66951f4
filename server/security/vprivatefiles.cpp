/*
 * Creates folders and files that only their owner may use, through POSIX calls, and reports
 * failure as false.
 */
#include "vprivatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VPrivateFiles {

bool MakeFolder(const QString &path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // An existing folder is a success and keeps its permissions.
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !MakeFolder(parent))
        return false;
    // Another process may create the folder first; the check below then tells a folder from a file
    // of that name.
    if (::mkdir(QFile::encodeName(absolute).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(absolute).isDir();
}

bool RestrictFolder(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

bool RestrictFile(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

bool CreateFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    // The mode given to open applies only to a new file, so an existing one, whose contents stay,
    // is restricted here.
    return RestrictFile(path);
}

} // namespace VPrivateFiles
