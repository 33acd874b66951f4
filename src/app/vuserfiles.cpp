#include "vuserfiles.h"

#include "vfileholders.h"
#include "vfilewriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace VUserFiles {

namespace {

// Whether the entry is a real folder (not a link), after tightening it;
// wasOpen tells whether others could reach it before.
bool TightenOne(const QString &path, bool *wasOpen = nullptr)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    if (wasOpen)
        *wasOpen = (info.st_mode & 077) != 0;
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), info.st_mode & 07700);
    return S_ISDIR(info.st_mode);
}

} // namespace

QStringList RemoveLeftoverWrites(const QStringList &files)
{
    QStringList removed;
    for (const QString &file : files) {
        const QFileInfo target(file);
        const QDir folder = target.absoluteDir();
        const QStringList names =
            folder.entryList({target.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            if (!VFileWriter::IsTemporaryNameFor(name, target.fileName()))
                continue;
            const QString path = folder.filePath(name);
            struct stat info;
            if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
                || info.st_uid != ::geteuid() || IsFileHeldByOthers(path))
                continue;
            if (::unlink(QFile::encodeName(path).constData()) == 0)
                removed.append(path);
        }
    }
    return removed;
}

void RestrictNewFiles()
{
    ::umask(077);
}

void Tighten(const QStringList &paths, bool recursive)
{
    for (QString path : paths) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        bool wasOpen = false;
        // A folder that was already the user's alone keeps what lies below it
        // from others, and what the client made since is private: only a
        // folder found open is walked, so a large cache costs no walk at
        // every start.
        if (path.isEmpty() || !TightenOne(path, &wasOpen) || !recursive || !wasOpen)
            continue;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            TightenOne(it.next());
    }
}

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Tessivo");
}

} // namespace VUserFiles
