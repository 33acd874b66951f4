#include "vcallerfiles.h"

#include "vcallerpaths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OpenInterfaceFiles {

QString CanonicalCallerPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty())
        return QString();
    return folder == QLatin1String("/") ? folder + info.fileName() : folder + u'/' + info.fileName();
}

bool WriteCallerFile(const QString &path, const QByteArray &bytes, int &osError, QString *refusal)
{
    osError = 0;
    // A new file is the caller's and the user's only.
    const int fd = VCallerPaths::OpenForWriting(path, refusal);
    if (fd < 0) {
        osError = errno;
        return false;
    }
    bool written = true;
    qsizetype done = 0;
    while (written && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            written = false;
        else
            done += n;
    }
    if (!written)
        osError = errno;
    if (::close(fd) != 0 && written) {
        osError = errno;
        written = false;
    }
    return written;
}

QByteArray IdLines(const QList<int32_t> &ids)
{
    QByteArray bytes;
    for (const int32_t id : ids)
        bytes += QByteArray::number(id) + "\r\n";
    return bytes;
}

} // namespace OpenInterfaceFiles
