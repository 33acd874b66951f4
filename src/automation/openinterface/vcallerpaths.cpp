#include "vcallerpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VCallerPaths {

Resolved Resolve(const QString &path)
{
    Resolved resolved;
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return resolved;
    resolved.absolute = true;
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    const QString folder = info.absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    resolved.path = clean == QLatin1String("/") ? clean
                    : canonicalFolder.isEmpty()  ? clean
                                                 : QDir(canonicalFolder).filePath(info.fileName());
    struct stat st {};
    if (::lstat(QFile::encodeName(resolved.path).constData(), &st) != 0)
        resolved.kind = Kind::Missing;
    else if (S_ISREG(st.st_mode))
        resolved.kind = Kind::RegularFile;
    else if (S_ISDIR(st.st_mode))
        resolved.kind = Kind::Directory;
    else
        resolved.kind = Kind::Other;
    return resolved;
}

int OpenForWriting(const QString &path, int newFileMode)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(newFileMode));
    if (fd >= 0 || errno != EEXIST)
        return fd;
    fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace VCallerPaths
