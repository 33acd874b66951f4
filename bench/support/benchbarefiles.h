#pragma once

// Floors of file work, made with nothing but system calls: the least the
// same reading or writing costs without the program's own writer around it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

// The bytes written to a temporary file beside path, synced and renamed
// over it, as a durable replacement of a file is made; false on any failure.
inline bool BenchBareWrite(const QString &path, const QByteArray &data, bool sync)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".bare";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    if (sync)
        ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(temporary.constData(), target.constData()) == 0;
}

inline bool BenchBareDurableWrite(const QString &path, const QByteArray &data)
{
    return BenchBareWrite(path, data, true);
}

// The whole file's bytes, read with bare system calls (empty when it cannot
// be read).
inline QByteArray BenchBareRead(const QString &path)
{
    QByteArray bytes;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char block[65536];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;)
        bytes.append(block, got);
    ::close(fd);
    return bytes;
}
