/*
 * Reads and writes file sizes, times and attributes, and checks contents by CRC-32 or by
 * comparison. The two status functions show their errors to the user themselves, while the size,
 * CRC and comparison functions just return false. Both public CRC functions open the file in their
 * own way and hand it to the same CalcCRC loop, which reads block by block so that a large file
 * need not fit in memory.
 */
#include "vfilestatus.h"
#include "vconfinedfolder.h"

#include "vfilecalls.h"
#include "vwildcardmask.h"

#include "vio.h"
#include "vsystemerrors.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>

using namespace VFileCalls;

bool GetFileSizeByFind(const QString &path, int64_t *size)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        if (!info.exists())
            return false;
        if (size)
            *size = info.isDir() ? 0 : info.size();
        return true;
    }
    // Wildcards work in the name alone; the folder part is taken literally. The first match in the
    // order of ListEntries wins, so "*.txt" with several matches gives one size, not a sum.
    for (const QFileInfo &entry : ListEntries(info.path())) {
        if (VWildcardMask::Match(name, entry.fileName())) {
            if (size)
                *size = entry.isDir() ? 0 : entry.size();
            return true;
        }
    }
    return false;
}

bool GetFileStatusOrReport(const QString &path, VFileStatus &status)
{
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0) {
        ShowError(ErrorText(path, FormatSystemError(errno)));
        return false;
    }
    const QFileInfo info(path);
    status.created = info.birthTime();
    status.modified = info.lastModified();
    status.accessed = info.lastRead();
    status.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    // ReadOnly reflects the owner's write bit, not whether this process may write.
    status.attributes = (st.st_mode & S_IWUSR ? 0 : VFileStatus::ReadOnly)
        | (S_ISDIR(st.st_mode) ? VFileStatus::Directory : 0);
    status.fullName = info.absoluteFilePath();
    return true;
}

bool SetFileStatusOrReport(const QString &path, const VFileStatus &status)
{
    const auto toSpec = [](const QDateTime &time) {
        // UTIME_OMIT leaves a time untouched, so an invalid date changes nothing. A valid one is
        // split: 1500 ms gives 1 s and 500000000 ns.
        struct timespec spec = {0, UTIME_OMIT};
        if (time.isValid()) {
            const qint64 ms = time.toMSecsSinceEpoch();
            spec.tv_sec = static_cast<time_t>(ms / 1000);
            spec.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
        }
        return spec;
    };
    const struct timespec times[2] = {toSpec(status.accessed), toSpec(status.modified)};
    if (::utimensat(AT_FDCWD, Native(path).constData(), times, 0) != 0) {
        ShowError(ErrorText(path, FormatSystemError(errno)));
        return false;
    }
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0) {
        ShowError(ErrorText(path, FormatSystemError(errno)));
        return false;
    }
    const bool readOnly = status.attributes & VFileStatus::ReadOnly;
    // Setting ReadOnly takes the write bit from owner, group and others (0664 becomes 0444);
    // clearing it gives back the owner's alone (0444 becomes 0644).
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(Native(path).constData(), mode & 07777) != 0) {
        ShowError(ErrorText(path, FormatSystemError(errno)));
        return false;
    }
    return true;
}

namespace {

bool CalcCRC(QFile &file, uint32_t *crc)
{
    // The CRC of one block continues from the value of the block before; an empty file gives 0.
    // The result is stored at the end, so a read error leaves the 0 the callers put there.
    uint32_t value = 0;
    QByteArray block(65535, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        value = CalcCRC32(block.constData(), got, value);
    }
    if (crc)
        *crc = value;
    return true;
}

} // namespace

bool CalcFileCRC(const QString &path, uint32_t *crc)
{
    if (crc)
        *crc = 0;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && CalcCRC(file, crc);
}

bool CalcFileCRC(const VConfinedFolder &folder, const QString &name, uint32_t *crc)
{
    if (crc)
        *crc = 0;
    int error = 0;
    const int handle = folder.OpenFileForReading(name, &error);
    if (handle < 0) {
        errno = error;
        return false;
    }
    QFile file;
    // The QFile owns the handle once open succeeds; until then it has to be closed here. errno is
    // set after the close, which may change it.
    if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(handle);
        errno = EIO;
        return false;
    }
    if (!CalcCRC(file, crc)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool CompareFileContents(const QString &first, const QString &second, bool *equal)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    // Files of different size are settled here without reading.
    bool same = a.size() == b.size();
    constexpr qint64 kBlock = 65536;
    while (same) {
        const QByteArray x = a.read(kBlock);
        const QByteArray y = b.read(kBlock);
        // A failed read also returns an empty array, so without this check two failures would pass
        // for the end of equal files.
        if (a.error() != QFile::NoError || b.error() != QFile::NoError)
            return false;
        if (x != y)
            same = false;
        if (x.isEmpty())
            break;
    }
    if (equal)
        *equal = same;
    return true;
}
