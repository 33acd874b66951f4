/*
 * Reads a local file through the VIO interface with plain POSIX calls. Open comes first and sets
 * m_fd, where -1 means closed; GetBytes then advances the descriptor's own offset, from which
 * ReadableBound works out what is left. Failures go through Fail with a VIOErrors code or an errno
 * value.
 */
#include "vfileio.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

VFileIO::~VFileIO()
{
    if (m_fd >= 0) {
        // An exception leaving a destructor would end the program, hence the guard around Close.
        VIOThrowGuard quiet(*this, 0);
        Close();
    }
}

int32_t VFileIO::Open(const QString &fileName, uint32_t creationDisposition, uint32_t access, uint32_t shareMode)
{
    Q_UNUSED(shareMode);
    ClearError();
    // A second Open does not replace the file; Close has to come first.
    if (m_fd >= 0)
        return Fail("VNetFileIO::Open(): ", VIOErrors::FileAlreadyOpened);

    // Files are written whole through the one writer (a buffer stream,
    // then VFileWriter): this stream only reads, and makes no file.
    if ((access & VFileOpen::GenericWrite) || creationDisposition != VFileOpen::OpenExisting)
        return Fail("VNetFileIO::Open()->CreateFile(): ", EINVAL);
    // O_CLOEXEC keeps the descriptor from programs started later by exec.
    const int flags = O_RDONLY | O_CLOEXEC;
    const QByteArray path = QFile::encodeName(fileName);
    int fd;
    do {
        fd = ::open(path.constData(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail("VNetFileIO::Open()->CreateFile(): ", errno);
    m_fd = fd;
    return 0;
}

int32_t VFileIO::PutBytes(const void *, int32_t)
{
    ClearError();
    if (m_fd < 0)
        return Fail("VNetFileIO::Send(): ", VIOErrors::FileNotOpened);
    return Fail("VNetFileIO::Send()->WriteFile(): ", EBADF);
}

int32_t VFileIO::GetBytes(void *data, int32_t n)
{
    ClearError();
    if (m_fd < 0)
        return Fail("VNetFileIO::Recv(): ", VIOErrors::FileNotOpened);
    Progress(5);
    ssize_t got;
    do {
        // A negative count reads nothing and then fails the length check below.
        got = ::read(m_fd, data, n < 0 ? 0 : static_cast<size_t>(n));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return Fail("VNetFileIO::Recv()->ReadFile(): ", errno);
    Progress(6);
    // With 5 bytes left and 8 asked for, the 5 are already in data and the offset has moved, yet
    // the call fails.
    if (got != n)
        return Fail("VNetFileIO::Recv(): ", VIOErrors::CantReceiveBlock);
    return 0;
}

int32_t VFileIO::Close()
{
    ClearError();
    if (m_fd < 0)
        return Fail("VNetFileIO::Close(): ", VIOErrors::FileNotOpened);
    const int fd = m_fd;
    m_fd = -1; // the descriptor is gone whatever close() says
    // EINTR is not retried: the number may already belong to a file another thread has opened.
    if (::close(fd) != 0 && errno != EINTR)
        return Fail("VNetFileIO::Close()->CloseHandle(): ", errno);
    return 0;
}

int32_t VFileIO::CheckData(int32_t *waiting)
{
    ClearError();
    if (m_fd < 0)
        return Fail("VNetFileIO::CheckData(): ", VIOErrors::FileNotOpened);
    struct stat info;
    if (::fstat(m_fd, &info) != 0)
        return Fail("VNetFileIO::CheckData()->filelength(): ", errno);
    if (waiting)
        *waiting = info.st_size != 0 ? 1 : 0;
    return 0;
}

int64_t VFileIO::ReadableBound() const
{
    if (m_fd < 0)
        return 0;
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0)
        return -1;
    // Size 100 at offset 40 gives 60; a file cut shorter than the offset gives 0, not a negative
    // count.
    return qMax<int64_t>(0, info.st_size - position);
}
