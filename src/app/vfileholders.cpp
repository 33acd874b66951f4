#include "vfileholders.h"

#include "vconfinedfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

struct StartedProgram
{
    int64_t pid = 0;
    QByteArray startTime; // tells a reused process id from ours
};

struct StartedPrograms
{
    QMutex mutex;
    QHash<QString, QList<StartedProgram>> byPath;
};

StartedPrograms &Started()
{
    static StartedPrograms programs;
    return programs;
}

QString Key(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Field 22 of /proc/<pid>/stat (the start time) and whether the process is a
// zombie; empty when the process is gone.
QByteArray ProcessStartTime(int64_t pid, bool *zombie)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold blanks; fields follow the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return {};
    if (zombie)
        *zombie = fields.at(0) == "Z" || fields.at(0) == "X";
    return fields.at(19);
}

// The programs started for the file that still run; the ended ones are forgotten.
QList<int64_t> RunningStartedPrograms(const QString &path)
{
    StartedPrograms &programs = Started();
    QMutexLocker lock(&programs.mutex);
    auto it = programs.byPath.find(Key(path));
    if (it == programs.byPath.end())
        return {};
    QList<int64_t> running;
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        bool zombie = false;
        const StartedProgram &program = it->at(i);
        const QByteArray start = ProcessStartTime(program.pid, &zombie);
        if (start.isEmpty() || zombie || start != program.startTime)
            it->removeAt(i);
        else
            running.append(program.pid);
    }
    if (it->isEmpty())
        programs.byPath.erase(it);
    return running;
}

bool IsStartedProgramRunning(const QString &path)
{
    return !RunningStartedPrograms(path).isEmpty();
}

// Whether another process has a descriptor on the file whose real path is
// target (as /proc shows the descriptors' files).
bool IsOpenByAnotherProcess(const QByteArray &target)
{
    if (target.isEmpty())
        return false;
    const QByteArray self = QByteArray::number(static_cast<qint64>(::getpid()));
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(proc);
        if (!entry)
            break;
        const char *name = entry->d_name;
        if (name[0] < '0' || name[0] > '9' || self == name)
            continue;
        const QByteArray fdFolder = QByteArray("/proc/") + name + "/fd";
        DIR *fds = ::opendir(fdFolder.constData());
        if (!fds)
            continue; // another user's process, or gone
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            char link[4096];
            const QByteArray linkPath = fdFolder + '/' + fd->d_name;
            const ssize_t length = ::readlink(linkPath.constData(), link, sizeof link);
            if (length == target.size() && std::memcmp(link, target.constData(), size_t(length)) == 0) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

bool IsOpenByAnotherProcess(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && IsOpenByAnotherProcess(QFile::encodeName(canonical));
}

// A record lock or a whole-file lock that another process holds, as the
// kernel lists it in /proc/locks ("1: POSIX ADVISORY WRITE 1234 08:01:5678 0 EOF").
bool IsLockedByAnotherProcess(const struct stat &st)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray inode = QByteArray::number(static_cast<qulonglong>(st.st_ino));
    const qint64 self = ::getpid();
    while (!locks.atEnd()) {
        const QList<QByteArray> fields = locks.readLine().simplified().split(' ');
        // A lock that blocks another shows "->" as an extra second field.
        const qsizetype shift = fields.size() > 1 && fields.at(1) == "->" ? 1 : 0;
        if (fields.size() < 6 + shift)
            continue;
        const QList<QByteArray> id = fields.at(5 + shift).split(':');
        if (id.size() != 3 || id.at(2) != inode)
            continue;
        if (id.at(0).toUInt(nullptr, 16) != major(st.st_dev) || id.at(1).toUInt(nullptr, 16) != minor(st.st_dev))
            continue;
        if (fields.at(4 + shift).toLongLong() != self)
            return true;
    }
    return false;
}

bool IsLockedByAnotherProcess(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && IsLockedByAnotherProcess(st);
}

bool HasEditorLockFile(const QString &path)
{
    for (const QString &lockFile : EditorLockFilesFor(path)) {
        struct stat st;
        // Some editors' lock is a dangling link, so the link itself counts.
        if (::lstat(QFile::encodeName(lockFile).constData(), &st) == 0)
            return true;
    }
    return false;
}

QStringList EditorLockNamesFor(const QString &name)
{
    return {QStringLiteral(".~lock.") + name + QLatin1Char('#'), QStringLiteral("~$") + name,
            QLatin1Char('.') + name + QStringLiteral(".swp"), QStringLiteral(".#") + name};
}

} // namespace

QStringList EditorLockFilesFor(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    QStringList files = EditorLockNamesFor(info.fileName());
    for (QString &file : files)
        file.prepend(folder);
    return files;
}

bool IsFileHeldByOthers(const QString &path)
{
    return IsOpenByAnotherProcess(path) || IsLockedByAnotherProcess(path) || HasEditorLockFile(path)
        || IsStartedProgramRunning(path);
}

int CanOpenExclusively(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    for (bool retry = true;; retry = false) {
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            if (IsOpenByAnotherProcess(path) || HasEditorLockFile(path) || IsStartedProgramRunning(path))
                return VFileHold::Sharing;
            if (IsLockedByAnotherProcess(path))
                return VFileHold::Lock;
            return VFileHold::Free;
        }
        if (!retry)
            return VFileHold::Free;
        QThread::msleep(1000);
    }
}

int CanOpenExclusively(const VConfinedFolder &folder, const QString &name)
{
    for (bool retry = true;; retry = false) {
        int error = 0;
        const int fd = folder.OpenFileForReading(name, &error);
        if (fd >= 0) {
            // The file's own path and identity, from the descriptor: what
            // the other processes' descriptors and locks are compared with.
            struct stat st;
            const bool known = ::fstat(fd, &st) == 0;
            char real[4096];
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            const ssize_t length = ::readlink(self.constData(), real, sizeof real);
            ::close(fd);
            const QByteArray target = length > 0 ? QByteArray(real, length) : QByteArray();
            bool lockFile = false;
            for (const QString &lock : EditorLockNamesFor(name))
                lockFile = lockFile || folder.Mode(lock) != 0;
            if (IsOpenByAnotherProcess(target) || lockFile || IsStartedProgramRunning(folder.FilePath(name)))
                return VFileHold::Sharing;
            if (known && IsLockedByAnotherProcess(st))
                return VFileHold::Lock;
            return VFileHold::Free;
        }
        // A link or a file of another kind under the name is no file an
        // editor holds; waiting would not change it.
        if (!retry || error == ELOOP || error == EINVAL || error == ENOENT || error == EBADF)
            return VFileHold::Free;
        QThread::msleep(1000);
    }
}

QList<int64_t> StartedProgramIds(const QString &path)
{
    return RunningStartedPrograms(path);
}

void RegisterStartedProgram(const QString &path, int64_t pid)
{
    if (pid <= 0)
        return;
    StartedProgram program;
    program.pid = pid;
    program.startTime = ProcessStartTime(pid, nullptr);
    if (program.startTime.isEmpty())
        return;
    StartedPrograms &programs = Started();
    QMutexLocker lock(&programs.mutex);
    programs.byPath[Key(path)].append(program);
}
