#include "vprivatefolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VPrivateFolder {

bool IsPrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

namespace {

// Room left in a socket address for the longest socket name the program
// makes in the folder.
constexpr int kLongestFolder = 107 - 40;

// A folder of ours that only we can change: not a link, not writable by
// anybody else unless the sticky rule keeps them from our entries.
bool IsSafeParent(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    return (info.st_mode & S_ISVTX) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder made 0700 when missing; empty unless it is then private.
QString MadePrivate(const QString &path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return IsPrivateFolder(path) ? path : QString();
}

// A folder in the user's own cache folder, one per machine (a home may be
// shared by several): nobody else can make it first.
QString HomeRuntimeFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    QString host = QSysInfo::machineHostName();
    host = host.left(24).replace(u'/', u'_');
    if (host.isEmpty() || host.startsWith(u'.'))
        host = QStringLiteral("localhost");
    const QString folder = cache + QStringLiteral("/tessivo-run-") + host;
    if (QFile::encodeName(folder).size() > kLongestFolder)
        return QString();
    QDir().mkpath(cache);
    if (!IsSafeParent(cache))
        return QString();
    return MadePrivate(folder);
}

} // namespace

QString RuntimeFolder(QString *refused)
{
    if (refused)
        refused->clear();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsPrivateFolder(runtime))
        return runtime;
    // Without a private runtime folder, a place in the user's home: one in
    // the shared temporary folder could be made first by another user, who
    // would keep every copy of the program from starting.
    const QString home = HomeRuntimeFolder();
    if (!home.isEmpty())
        return home;
    const QString own = QDir::tempPath() + QStringLiteral("/tessivo-%1").arg(::geteuid());
    if (!MadePrivate(own).isEmpty())
        return own;
    if (refused)
        *refused = own;
    return QString();
}

Entry InspectSocket(const QString &path)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0)
        return Entry::Missing;
    return S_ISSOCK(info.st_mode) && info.st_uid == ::geteuid() ? Entry::OwnSocket : Entry::Foreign;
}

bool IsOwnPeer(int descriptor)
{
    struct ucred credentials{};
    socklen_t size = sizeof credentials;
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && size == sizeof credentials && credentials.uid == ::geteuid();
}

} // namespace VPrivateFolder
