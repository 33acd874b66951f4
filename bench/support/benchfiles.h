#pragma once

// What the transfer benchmarks share: a document server on loopback, a
// sample file of pseudo-random bytes, byte-for-byte comparison, and the
// eviction of a run's files from the page cache.

#include "benchsetup.h"

#include "varchive.h"
#include "vdocumentserver.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace BenchFiles {

// A server on a free loopback port over the archive in data.
inline std::unique_ptr<VDocumentServer> StartServer(const QString &data)
{
    auto server = std::make_unique<VDocumentServer>(BenchServerOptions(data));
    server->Start();
    return server;
}

// A new archive in data whose administrator is "admin", holding one empty
// document in its root folder; the document's handle.
inline int32_t CreateArchiveWithDocument(const QString &data, const QString &password, const QString &name,
                                         const QString &extension)
{
    VArchive::Create(data, QStringLiteral("admin"), password);
    VArchive archive(data);
    VArchiveDocument given;
    given.folderId = archive.RootFolder();
    given.name = name;
    given.extension = extension;
    return archive.CreateDocument(given, VCaller{archive.FindSubject(QStringLiteral("admin")), true}).id;
}

// The same pseudo-random bytes on every run; false when the file cannot be written.
inline bool WriteSample(const QString &path, int64_t total)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    uint32_t x = 12345;
    for (int64_t written = 0; written < total; written += block.size()) {
        for (char &c : block) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        const int64_t size = std::min<int64_t>(block.size(), total - written);
        if (file.write(block.constData(), size) != size)
            return false;
    }
    return true;
}

inline bool SameFiles(const QString &a, const QString &b)
{
    QFile x(a), y(b);
    if (!x.open(QIODevice::ReadOnly) || !y.open(QIODevice::ReadOnly) || x.size() != y.size())
        return false;
    QByteArray p(1 << 20, Qt::Uninitialized), q(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = x.read(p.data(), p.size());
        if (n != y.read(q.data(), q.size()))
            return false;
        if (n <= 0)
            return n == 0;
        if (std::memcmp(p.constData(), q.constData(), size_t(n)) != 0)
            return false;
    }
}

// Every file below the folder leaves the page cache: written pages are
// synced first, since only clean pages can be dropped.
inline void DropFromPageCache(const QString &folder)
{
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const int fd = ::open(QFile::encodeName(files.next()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

} // namespace BenchFiles
