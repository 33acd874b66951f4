#include "vfilereader.h"

#include "vconfinedfolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VFileReader {

namespace {

VReadResult Outcome(VReadResult::Outcome outcome, int error = 0)
{
    VReadResult result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

// Hands an open descriptor to a QFile named name; the descriptor is the
// QFile's from then on, or closed when it cannot be.
std::unique_ptr<QFile> AdoptDescriptor(int descriptor, const QString &name, VReadResult &result)
{
    auto file = std::make_unique<QFile>(name);
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result = Outcome(VReadResult::Failed, EIO);
        ::close(descriptor);
        return nullptr;
    }
    result = Outcome(VReadResult::Done);
    return file;
}

} // namespace

std::unique_ptr<QFile> OpenRegularFile(const QString &path, VReadResult *why)
{
    VReadResult scratch;
    VReadResult &result = why ? *why : scratch;
    result = Outcome(VReadResult::Failed, ENOENT);
    if (path.isEmpty())
        return nullptr;
    const QByteArray native = QFile::encodeName(path);
    int descriptor = -1;
    do {
        // O_NONBLOCK: a FIFO without a writer is not waited for; whatever
        // the name turns out to be, the open returns at once.
        descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // A link at the name fails with ELOOP under O_NOFOLLOW; a socket, or
        // a device without its driver, with ENXIO or ENODEV.
        const int code = errno;
        const bool special = code == ELOOP || code == ENXIO || code == ENODEV;
        result = Outcome(special ? VReadResult::NotRegular : VReadResult::Failed, code);
        return nullptr;
    }
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        result = Outcome(VReadResult::Failed, errno);
        ::close(descriptor);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        result = Outcome(VReadResult::NotRegular);
        ::close(descriptor);
        return nullptr;
    }
    // Reads of a regular file never wait; the flag goes all the same, so that
    // no reader mistakes a short read for the end.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return AdoptDescriptor(descriptor, path, result);
}

std::unique_ptr<QFile> OpenRegularFileIn(const VConfinedFolder &folder, const QString &relative, VReadResult *why)
{
    VReadResult scratch;
    VReadResult &result = why ? *why : scratch;
    int error = 0;
    const int descriptor = folder.OpenFileBelowForReading(relative, &error);
    if (descriptor < 0) {
        // A link at the name or on the way, or something other than a file.
        const bool special = error == ELOOP || error == EINVAL || error == ENOTDIR || error == ENXIO
            || error == ENODEV;
        result = Outcome(special ? VReadResult::NotRegular : VReadResult::Failed, error);
        return nullptr;
    }
    return AdoptDescriptor(descriptor, folder.FilePath(relative), result);
}

VReadResult ReadOpenFile(QFile &file, qint64 limit)
{
    const qint64 size = file.size();
    if (size > limit)
        return Outcome(VReadResult::TooLarge);
    // One byte more than the file had: a file that grew past the limit
    // meanwhile is refused rather than cut.
    QByteArray bytes = file.read(size + 1);
    if (bytes.size() > size && bytes.size() <= limit)
        bytes += file.read(limit + 1 - bytes.size());
    if (bytes.size() > limit)
        return Outcome(VReadResult::TooLarge);
    if (file.error() != QFileDevice::NoError)
        return Outcome(VReadResult::Failed, EIO);
    VReadResult result = Outcome(VReadResult::Done);
    result.bytes = std::move(bytes);
    return result;
}

VReadResult ReadRegularFileIn(const VConfinedFolder &folder, const QString &relative, qint64 limit)
{
    VReadResult result;
    const std::unique_ptr<QFile> file = OpenRegularFileIn(folder, relative, &result);
    return file ? ReadOpenFile(*file, limit) : result;
}

VReadResult ReadRegularFile(const QString &path, qint64 limit)
{
    VReadResult result;
    const std::unique_ptr<QFile> file = OpenRegularFile(path, &result);
    if (!file)
        return result;
    return ReadOpenFile(*file, limit);
}

} // namespace VFileReader
