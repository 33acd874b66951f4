#include "vfilewriter.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<int(VFileStep, const QString &)> &FaultHook()
{
    static std::function<int(VFileStep, const QString &)> hook;
    return hook;
}

// What a file system that keeps no Unix permissions (FAT, some network
// shares) answers a change of mode with.
bool IsModeUnsupported(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// Writes every byte or returns the errno of the write that failed; a write
// that moves nothing is a full disk.
int WriteAll(int descriptor, const char *data, qint64 size, const QString &name)
{
    if (const int fault = VFileWriter::InjectedFault(VFileStep::Write, name))
        return fault;
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
    }
    return 0;
}

// The temporary file's name: the target's (or a fixed one for a long name),
// a mark of this writer and six random letters or digits, so that what a
// killed write leaves behind is told from any file a user names so.
constexpr char kTemporaryMark[] = ".tessivo-";
constexpr int kTemporaryRandomLength = 6;

QByteArray TemporaryBase(const QByteArray &name)
{
    return name.size() > 200 ? QByteArray(".tessivo") : name;
}

QByteArray TemporaryName(const QByteArray &name)
{
    constexpr quint64 kCombinations = 36ull * 36 * 36 * 36 * 36 * 36;
    const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64() % kCombinations, 36)
                                  .rightJustified(kTemporaryRandomLength, '0');
    return TemporaryBase(name) + kTemporaryMark + random;
}

// Splits a path into its folder and its last name.
void SplitPath(const QString &path, QByteArray &folder, QByteArray &name)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int slash = encoded.lastIndexOf('/');
    if (slash < 0) {
        folder = ".";
        name = encoded;
    } else {
        folder = slash == 0 ? QByteArray("/") : encoded.left(slash);
        name = encoded.mid(slash + 1);
    }
}

int OpenFolder(const QByteArray &folder)
{
    for (;;) {
        const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0 || errno != EINTR)
            return descriptor;
    }
}

bool IsPlainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

} // namespace

// --- VSafeFile ---------------------------------------------------------------------

VSafeFile::VSafeFile(const QString &path)
    : m_name(path)
{
}

VSafeFile::VSafeFile(int folderDescriptor, const QString &name)
    : m_name(name)
    , m_folder(folderDescriptor)
{
}

VSafeFile::~VSafeFile()
{
    if (!m_committed)
        Cancel();
    if (m_ownsFolder && m_folder >= 0)
        ::close(m_folder);
}

void VSafeFile::Fail(int error)
{
    if (m_error == 0)
        m_error = error ? error : EIO;
    setErrorString(QString::fromLocal8Bit(::strerror(m_error)));
}

bool VSafeFile::open(OpenMode mode)
{
    if (isOpen() || m_committed || (mode & QIODevice::ReadOnly) || !(mode & QIODevice::WriteOnly)
        || (mode & QIODevice::Append)) {
        Fail(EINVAL);
        return false;
    }
    QByteArray name = QFile::encodeName(m_name);
    if (m_folder < 0) {
        QByteArray folder;
        SplitPath(m_name, folder, name);
        m_folder = OpenFolder(folder);
        if (m_folder < 0) {
            Fail(errno);
            return false;
        }
        m_ownsFolder = true;
    }
    if (!IsPlainName(name)) {
        Fail(name.isEmpty() ? ENOENT : EINVAL);
        return false;
    }
    m_target = name;
    // The target may not be a folder; anything else at the name (a file, a
    // link) is replaced by the rename.
    struct stat target;
    if (::fstatat(m_folder, name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(target.st_mode)) {
        Fail(EISDIR);
        return false;
    }
    // Beside the target, so that the rename stays in one file system. Only
    // the owner may read it while it is written; it gets its final mode at
    // the commit.
    if (const int fault = VFileWriter::InjectedFault(VFileStep::Open, m_name)) {
        Fail(fault);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate = TemporaryName(name);
        const int descriptor = ::openat(m_folder, candidate.constData(),
                                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            m_temporaryName = candidate;
            return QIODevice::open(mode | QIODevice::Unbuffered);
        }
        if (errno != EEXIST && errno != EINTR) {
            Fail(errno);
            return false;
        }
    }
    Fail(EEXIST);
    return false;
}

qint64 VSafeFile::readData(char *, qint64)
{
    return -1;
}

qint64 VSafeFile::writeData(const char *data, qint64 size)
{
    if (m_error != 0 || m_descriptor < 0) {
        Fail(EBADF);
        return -1;
    }
    if (const int error = WriteAll(m_descriptor, data, size, m_name)) {
        Fail(error);
        return -1;
    }
    return size;
}

int VSafeFile::WriteFrom(int descriptor)
{
    char buffer[65536];
    while (m_error == 0) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno != EINTR)
                Fail(errno);
            continue;
        }
        if (got == 0)
            break;
        if (write(buffer, got) != got && m_error == 0)
            Fail(EIO);
    }
    return m_error;
}

VWriteResult VSafeFile::Commit(VWriteDurability durability)
{
    if (m_committed)
        return {};
    if (m_descriptor < 0 && m_error == 0)
        Fail(EBADF);
    if (m_error == 0) {
        struct stat target;
        const QByteArray &name = m_target;
        const bool replacing =
            ::fstatat(m_folder, name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode);
        // A replaced file keeps its permission bits; a new one gets what the
        // umask allows, as an ordinary new file would.
        mode_t mode = replacing ? mode_t(target.st_mode & 07777)
            : m_newMode >= 0    ? mode_t(m_newMode) & 07777
                                : mode_t(VFileWriter::NewFileMode());
        if (m_mode >= 0)
            mode = mode_t(m_mode) & 07777;
        // The group first: a change of group clears the set-id bits that
        // the mode then puts back.
        if (replacing)
            KeepGroup(target.st_gid);
        if (m_error == 0)
            SetFileMode(mode, m_mode >= 0 || (!replacing && m_newMode >= 0));
        if (m_error == 0 && durability == VWriteDurability::Synced) {
            int error = VFileWriter::InjectedFault(VFileStep::Sync, m_name);
            if (error == 0 && ::fsync(m_descriptor) != 0)
                error = errno;
            if (error != 0)
                Fail(error);
        }
        // Some file systems report a failed write only when the file is closed.
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        const int closeFault = VFileWriter::InjectedFault(VFileStep::Close, m_name);
        if (::close(descriptor) != 0 && m_error == 0 && errno != EINTR)
            Fail(errno);
        if (closeFault != 0)
            Fail(closeFault);
        if (m_error == 0) {
            int error = VFileWriter::InjectedFault(VFileStep::Rename, m_name);
            if (error == 0
                && ::renameat(m_folder, m_temporaryName.constData(), m_folder, name.constData()) != 0)
                error = errno;
            if (error != 0)
                Fail(error);
        }
        if (m_error == 0) {
            m_committed = true;
            m_temporaryName.clear();
            // The new name reaches the disk too; a folder that cannot be
            // synced (some file systems refuse) still holds the new file.
            if (durability == VWriteDurability::Synced)
                ::fsync(m_folder);
            QIODevice::close();
            return {};
        }
    }
    const int error = m_error;
    Cancel();
    m_error = error;
    return {error};
}

void VSafeFile::KeepGroup(unsigned group)
{
    struct stat written;
    if (::fstat(m_descriptor, &written) != 0) {
        Fail(errno);
        return;
    }
    if (written.st_gid == gid_t(group))
        return;
    // Given where the user belongs to the group (or may give any); a
    // refusal leaves the user's own group, as any new file would have.
    int error = VFileWriter::InjectedFault(VFileStep::Chown, m_name);
    if (error == 0 && ::fchown(m_descriptor, uid_t(-1), gid_t(group)) != 0)
        error = errno;
    if (error != 0 && error != EPERM && error != EINVAL && !IsModeUnsupported(error))
        Fail(error);
}

void VSafeFile::SetFileMode(unsigned mode, bool asked)
{
    int error = VFileWriter::InjectedFault(VFileStep::Chmod, m_name);
    if (error == 0 && ::fchmod(m_descriptor, mode_t(mode)) != 0)
        error = errno;
    if (error == 0)
        return;
    // A file system that keeps no modes of its own (FAT) still takes the
    // file: refusing would fail every save there. A mode the caller asked
    // for to keep the file from others must hold, though.
    struct stat written;
    if (IsModeUnsupported(error) && ::fstat(m_descriptor, &written) == 0
        && (!asked || (written.st_mode & ~mode_t(mode) & 077) == 0))
        return;
    Fail(error);
}

void VSafeFile::Cancel()
{
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    if (!m_temporaryName.isEmpty() && m_folder >= 0)
        ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    m_temporaryName.clear();
    if (isOpen())
        QIODevice::close();
}

// --- whole files -------------------------------------------------------------------

namespace VFileWriter {

namespace {

VWriteResult WriteThrough(VSafeFile &file, const QByteArray &data, VWriteDurability durability)
{
    if (!file.open(QIODevice::WriteOnly))
        return {file.Error()};
    if (file.write(data) != data.size()) {
        const int error = file.Error() ? file.Error() : EIO;
        file.Cancel();
        return {error};
    }
    return file.Commit(durability);
}

} // namespace

VWriteResult WriteFile(const QString &path, const QByteArray &data, VWriteDurability durability)
{
    VSafeFile file(path);
    return WriteThrough(file, data, durability);
}

VWriteResult WriteFileAt(int folderDescriptor, const QString &name, const QByteArray &data,
                         VWriteDurability durability)
{
    VSafeFile file(folderDescriptor, name);
    return WriteThrough(file, data, durability);
}

VWriteResult AppendToFile(const QString &path, const QByteArray &record, VWriteDurability durability)
{
    if (const int fault = InjectedFault(VFileStep::Open, path))
        return {fault};
    int descriptor;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return {errno};
    // Held from the length taken to the cut: another appender's record
    // added in between would otherwise go with the cut. A file system
    // without locks still takes the record.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat before;
    if (::fstat(descriptor, &before) != 0) {
        const int error = errno;
        ::close(descriptor);
        return {error};
    }
    int error = WriteAll(descriptor, record.constData(), record.size(), path);
    if (error == 0 && durability == VWriteDurability::Synced) {
        error = InjectedFault(VFileStep::Sync, path);
        if (error == 0 && ::fdatasync(descriptor) != 0)
            error = errno;
    }
    if (error != 0) {
        // Half a record would spoil every record after it; what cannot be
        // cut back is left for the reader, which checks every record.
        const int cut = ::ftruncate(descriptor, before.st_size);
        Q_UNUSED(cut);
        ::close(descriptor);
        return {error};
    }
    const int closeFault = InjectedFault(VFileStep::Close, path);
    if (::close(descriptor) != 0 && errno != EINTR)
        return {errno};
    return {closeFault};
}

// The permission bits a new file gets: what the umask leaves of 0666. The
// umask is read from the kernel's status of the process, since asking
// umask() means setting it for every thread for a moment.
unsigned NewFileMode()
{
    static const mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("Umask:")) {
                    bool ok = false;
                    const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                    if (ok)
                        return mode_t(value & 0777);
                }
            }
        }
        return mode_t(022);
    }();
    return 0666 & ~mask;
}


VWriteResult CopyFile(const QString &source, VSafeFile &target, VWriteDurability durability)
{
    int descriptor;
    do {
        descriptor = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return {errno};
    const VWriteResult result = CopyFile(descriptor, target, durability);
    ::close(descriptor);
    return result;
}

VWriteResult CopyFile(int source, VSafeFile &target, VWriteDurability durability)
{
    VWriteResult result;
    if (!target.open(QIODevice::WriteOnly))
        result = {target.Error()};
    else if (const int error = target.WriteFrom(source); error != 0)
        result = {error};
    else
        result = target.Commit(durability);
    if (!result)
        target.Cancel();
    return result;
}

unsigned WritableMode(unsigned mode)
{
    const unsigned writable = S_IWUSR | S_IWGRP | S_IWOTH;
    return mode | (writable & NewFileMode()) | S_IWUSR;
}

void SetFaultHookForTests(std::function<int(VFileStep, const QString &)> hook)
{
    FaultHook() = std::move(hook);
}

int InjectedFault(VFileStep step, const QString &name)
{
    return FaultHook() ? FaultHook()(step, name) : 0;
}

} // namespace VFileWriter

bool VFileWriter::IsTemporaryNameFor(const QString &name, const QString &target)
{
    const QByteArray prefix = TemporaryBase(QFile::encodeName(target)) + kTemporaryMark;
    const QByteArray encoded = QFile::encodeName(name);
    if (encoded.size() != prefix.size() + kTemporaryRandomLength || !encoded.startsWith(prefix))
        return false;
    return std::all_of(encoded.cbegin() + prefix.size(), encoded.cend(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}
