#include "vconfinedfolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

namespace {

std::function<void(const QString &)> &BeforeOpenHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(const QString &)> &AfterWriteHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

int &Openat2RefusalForTests()
{
    static int error = 0;
    return error;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A name inside the folder, never a path: a separator (or a climb) would
// take the call past the folder that was checked.
bool PlainName(const QString &name, QByteArray &encoded)
{
    encoded = QFile::encodeName(name);
    if (encoded.isEmpty() || encoded == "." || encoded == ".." || encoded.contains('/')) {
        errno = encoded.isEmpty() ? ENOENT : EINVAL;
        return false;
    }
    return true;
}

// The parts of a clean relative path; empty for ".", nullopt-like false
// for one that climbs.
bool SplitRelative(const QString &relative, QStringList &parts)
{
    parts.clear();
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return false;
        parts.append(part);
    }
    return true;
}

// openat2 where the kernel has it (5.6 and later); -1 with ENOSYS otherwise.
int OpenNoLinks(int base, const QByteArray &relative, bool beneath)
{
    if (Openat2RefusalForTests() != 0) {
        errno = Openat2RefusalForTests();
        return -1;
    }
#ifdef SYS_openat2
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (beneath ? RESOLVE_BENEATH : 0);
    const long descriptor = ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
    return int(descriptor);
#else
    Q_UNUSED(base);
    Q_UNUSED(relative);
    Q_UNUSED(beneath);
    errno = ENOSYS;
    return -1;
#endif
}

// One part at a time, none of them a link; missing ones made when asked.
// Takes over base (closed on return).
int WalkNoLinks(int base, const QStringList &parts, bool create)
{
    int current = base;
    for (const QString &part : parts) {
        const QByteArray name = QFile::encodeName(part);
        int next = ::openat(current, name.constData(), kFolderFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && create) {
            if (::mkdirat(current, name.constData(), 0777) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(current);
                errno = error;
                return -1;
            }
            next = ::openat(current, name.constData(), kFolderFlags | O_NOFOLLOW);
        }
        const int error = errno;
        ::close(current);
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
    }
    return current;
}

// Opens the parts below base without following a link: openat2 first, one
// part at a time where it is missing or folders are to be made. A sandbox
// (a container's seccomp filter) may answer a call it does not know with
// EPERM, and an older kernel may not know the size of the request (E2BIG):
// both are a missing openat2.
int OpenBelow(int base, const QStringList &parts, bool beneath, bool create)
{
    if (parts.isEmpty())
        return ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    const int descriptor = OpenNoLinks(base, QFile::encodeName(parts.join(QLatin1Char('/'))), beneath);
    if (descriptor >= 0)
        return descriptor;
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG && !(create && errno == ENOENT))
        return -1;
    const int copy = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return -1;
    return WalkNoLinks(copy, parts, create);
}

} // namespace

VConfinedFolder::~VConfinedFolder()
{
    Close();
}

VConfinedFolder::VConfinedFolder(VConfinedFolder &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_error(other.m_error)
    , m_path(std::move(other.m_path))
{
}

VConfinedFolder &VConfinedFolder::operator=(VConfinedFolder &&other) noexcept
{
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_error = other.m_error;
        m_path = std::move(other.m_path);
    }
    return *this;
}

void VConfinedFolder::Close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

bool VConfinedFolder::IsLeadingOut(int error)
{
    return error == ELOOP || error == ENOTDIR || error == EXDEV;
}

bool VConfinedFolder::Open(const QString &root, const QString &folder, bool create)
{
    Close();
    m_error = 0;
    m_path = QDir::cleanPath(folder);
    const QString base = QDir::cleanPath(root);
    if (BeforeOpenHook())
        BeforeOpenHook()(m_path);
    QStringList rootParts;
    QStringList folderParts;
    const bool below = m_path == base || base == QLatin1String("/")
        || m_path.startsWith(base + QLatin1Char('/'));
    if (!QDir::isAbsolutePath(base) || !QDir::isAbsolutePath(m_path) || !below
        || !SplitRelative(base.mid(1), rootParts)
        || !SplitRelative(m_path.mid(base.size()), folderParts)) {
        m_error = EXDEV;
        return false;
    }
    const int top = ::open("/", kFolderFlags);
    if (top < 0) {
        m_error = errno;
        return false;
    }
    // The root itself was checked as it is now, links resolved: none may
    // lie on its way either.
    const int rootDescriptor = OpenBelow(top, rootParts, false, false);
    int error = errno;
    ::close(top);
    if (rootDescriptor < 0) {
        m_error = error ? error : EACCES;
        return false;
    }
    m_descriptor = OpenBelow(rootDescriptor, folderParts, true, create);
    error = errno;
    ::close(rootDescriptor);
    if (m_descriptor < 0) {
        m_error = error ? error : EACCES;
        return false;
    }
    return true;
}

QString VConfinedFolder::FilePath(const QString &name) const
{
    return m_path == QLatin1String("/") ? m_path + name : m_path + QLatin1Char('/') + name;
}

VWriteResult VConfinedFolder::WriteFile(const QString &name, const QByteArray &data,
                                        VWriteDurability durability) const
{
    if (m_descriptor < 0)
        return {m_error ? m_error : EBADF};
    const VWriteResult result = VFileWriter::WriteFileAt(m_descriptor, name, data, durability);
    if (result)
        Written(name);
    return result;
}

void VConfinedFolder::Written(const QString &name) const
{
    if (AfterWriteHook())
        AfterWriteHook()(FilePath(name));
}

unsigned VConfinedFolder::Mode(const QString &name, int *error) const
{
    struct stat info;
    QByteArray plain;
    if (!PlainName(name, plain)) {
        if (error)
            *error = errno;
        return 0;
    }
    if (::fstatat(m_descriptor, plain.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (error)
            *error = 0;
        return info.st_mode;
    }
    if (error)
        *error = errno == ENOENT ? 0 : errno;
    return 0;
}

bool VConfinedFolder::IsLink(const QString &name) const
{
    return S_ISLNK(Mode(name));
}

bool VConfinedFolder::IsFile(const QString &name) const
{
    return S_ISREG(Mode(name));
}

bool VConfinedFolder::FileStatus(const QString &name, QDateTime *modified) const
{
    struct stat info;
    QByteArray plain;
    if (m_descriptor < 0 || !PlainName(name, plain)
        || ::fstatat(m_descriptor, plain.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(info.st_mode))
        return false;
    if (modified)
        *modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    return true;
}

int VConfinedFolder::Remove(const QString &name) const
{
    QByteArray plain;
    if (!PlainName(name, plain))
        return errno;
    return ::unlinkat(m_descriptor, plain.constData(), 0) == 0 ? 0 : errno;
}

int VConfinedFolder::Rename(const QString &from, const QString &to) const
{
    QByteArray plainFrom;
    QByteArray plainTo;
    if (!PlainName(from, plainFrom) || !PlainName(to, plainTo))
        return errno;
    return ::renameat(m_descriptor, plainFrom.constData(), m_descriptor, plainTo.constData()) == 0 ? 0 : errno;
}

int VConfinedFolder::Link(const QString &from, const QString &to) const
{
    QByteArray plainFrom;
    QByteArray plainTo;
    if (!PlainName(from, plainFrom) || !PlainName(to, plainTo))
        return errno;
    if (const int fault = VFileWriter::InjectedFault(VFileStep::Link, to))
        return fault;
    // Without AT_SYMLINK_FOLLOW a link under from is linked itself.
    return ::linkat(m_descriptor, plainFrom.constData(), m_descriptor, plainTo.constData(), 0) == 0 ? 0 : errno;
}

int VConfinedFolder::SetModified(const QString &name, const QDateTime &time) const
{
    QByteArray plain;
    if (!PlainName(name, plain))
        return errno;
    const qint64 ms = time.toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000L}};
    return ::utimensat(m_descriptor, plain.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int VConfinedFolder::SetReadOnly(const QString &name, bool readOnly) const
{
    // fchmodat cannot refuse a link: the file is opened without following
    // one and changed through its descriptor.
    QByteArray plain;
    if (!PlainName(name, plain))
        return errno;
    const int file = ::openat(m_descriptor, plain.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return errno;
    struct stat info;
    int error = 0;
    if (::fstat(file, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = ELOOP;
    } else {
        const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
        mode_t mode = info.st_mode & 07777;
        if (readOnly)
            mode &= ~writable;
        else
            mode = mode_t(VFileWriter::WritableMode(mode));
        // An O_PATH descriptor takes no fchmod: the change goes through
        // the descriptor's own entry, which names this very file.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file);
        if (::chmod(self.constData(), mode) != 0)
            error = errno;
    }
    ::close(file);
    return error;
}

namespace {

// A name inside a folder: never a path, never a way up.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

namespace {

// The plain file name inside the folder open as folder, for reading.
int OpenPlainFileAt(int folder, const QString &name, int *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = code;
        return -1;
    };
    if (!IsPlainName(name))
        return fail(EINVAL);
    // O_NONBLOCK: a pipe put under the name must not stop the program here.
    const int file = ::openat(folder, QFile::encodeName(name).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return fail(errno);
    struct stat info;
    if (::fstat(file, &info) != 0) {
        const int code = errno;
        ::close(file);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file);
        return fail(EINVAL);
    }
    const int flags = ::fcntl(file, F_GETFL);
    if (flags >= 0)
        ::fcntl(file, F_SETFL, flags & ~O_NONBLOCK);
    if (error)
        *error = 0;
    return file;
}

} // namespace

int VConfinedFolder::OpenFileForReading(const QString &name, int *error) const
{
    if (m_descriptor < 0) {
        if (error)
            *error = m_error ? m_error : EBADF;
        return -1;
    }
    return OpenPlainFileAt(m_descriptor, name, error);
}

int VConfinedFolder::OpenFileBelowForReading(const QString &relative, int *error) const
{
    const auto fail = [error](int code) {
        if (error)
            *error = code;
        return -1;
    };
    if (m_descriptor < 0)
        return fail(m_error ? m_error : EBADF);
    QStringList parts;
    if (relative.startsWith(QLatin1Char('/')) || !SplitRelative(relative, parts))
        return fail(EXDEV);
    if (parts.isEmpty())
        return fail(EINVAL);
    const QString name = parts.takeLast();
    if (parts.isEmpty())
        return OpenPlainFileAt(m_descriptor, name, error);
    const int folder = OpenBelow(m_descriptor, parts, true, false);
    if (folder < 0)
        return fail(errno ? errno : EACCES);
    const int file = OpenPlainFileAt(folder, name, error);
    ::close(folder);
    return file;
}

int VConfinedFolder::RenameInto(const QString &from, const VConfinedFolder &target, const QString &to) const
{
    if (m_descriptor < 0 || target.m_descriptor < 0)
        return EBADF;
    if (!IsPlainName(from) || !IsPlainName(to))
        return EINVAL;
    return ::renameat(m_descriptor, QFile::encodeName(from).constData(), target.m_descriptor,
                      QFile::encodeName(to).constData())
            == 0
        ? 0
        : errno;
}

int VConfinedFolder::CopyInto(const QString &from, const VConfinedFolder &target, const QString &to) const
{
    if (target.m_descriptor < 0)
        return EBADF;
    int error = 0;
    const int source = OpenFileForReading(from, &error);
    if (source < 0)
        return error;
    struct stat info;
    if (::fstat(source, &info) != 0) {
        error = errno;
        ::close(source);
        return error;
    }
    VSafeFile out(target.m_descriptor, to);
    // The copy gets the source's bits whether it is new or replaces a file:
    // a read-only copy stays one, and no reopening is needed to stamp it.
    out.SetMode(int(info.st_mode & 0777));
    if (!out.open(QIODevice::WriteOnly)) {
        ::close(source);
        return out.Error() ? out.Error() : EACCES;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t read = ::read(source, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            error = errno;
            break;
        }
        if (read == 0)
            break;
        if (out.write(buffer, read) != read) {
            error = out.Error() ? out.Error() : EIO;
            break;
        }
    }
    ::close(source);
    if (error != 0)
        return error;
    // Forced to the disk: a move removes its source once the copy is done.
    if (const VWriteResult written = out.Commit(VWriteDurability::Synced); !written)
        return written.error;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    return ::utimensat(target.m_descriptor, QFile::encodeName(to).constData(), times, AT_SYMLINK_NOFOLLOW) == 0
        ? 0
        : errno;
}

void VConfinedFolder::SetBeforeOpenHookForTests(std::function<void(const QString &)> hook)
{
    BeforeOpenHook() = std::move(hook);
}

void VConfinedFolder::SetOpenat2RefusalForTests(int error)
{
    Openat2RefusalForTests() = error;
}

void VConfinedFolder::SetAfterWriteHookForTests(std::function<void(const QString &)> hook)
{
    AfterWriteHook() = std::move(hook);
}
