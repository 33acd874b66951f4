#include "vuserfiles.h"

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace VUserFiles {

namespace {

// Whether the entry is a real folder (not a link), after tightening it.
bool TightenOne(const QString &path)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    if (info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(native.constData(), info.st_mode & 07700);
    return S_ISDIR(info.st_mode);
}

} // namespace

void RestrictNewFiles()
{
    ::umask(077);
}

void Tighten(const QStringList &paths, bool recursive)
{
    for (QString path : paths) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (path.isEmpty() || !TightenOne(path) || !recursive)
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
