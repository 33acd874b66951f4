/*
 * Moves a file to the trash and then checks where it landed. MoveToTrash prepares the home trash,
 * lets Qt move the file, and judges the resulting path by its folder names. If the file is not in
 * a trash, it tries to rename it back to its old path, clears the leftovers and reports the move
 * as failed.
 */
#include "vtrash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace {

bool MakePrivateFolder(const QString &path)
{
    // A folder that exists keeps its permissions; only one made here gets 0700.
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

// A trash keeps its files in ".../Trash/files", ".../.Trash-UID/files" or
// ".../.Trash/UID/files".
bool IsInTrash(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute())
        return false;
    const QDir files = info.absoluteDir();
    if (files.dirName() != QLatin1String("files"))
        return false;
    QDir trash = files;
    if (!trash.cdUp())
        return false;
    const QString name = trash.dirName();
    if (name == QLatin1String("Trash") || name.startsWith(QLatin1String(".Trash-")))
        return true;
    // Reached for ".Trash/UID/files": trash now stands at UID, so one more step up must give
    // ".Trash".
    return trash.cdUp() && trash.dirName() == QLatin1String(".Trash");
}

} // namespace

namespace VTrash {

QString HomeTrashFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QLatin1String("/Trash");
}

bool MoveToTrash(const QString &path, QString *trashedPath, QString *errorText)
{
    // Made absolute at the start, since this path is also the target when the file is put back.
    const QString source = QFileInfo(path).absoluteFilePath();
    const QString home = HomeTrashFolder();
    if (!home.isEmpty()) {
        // The results are not needed: where the file lands decides below.
        MakePrivateFolder(home + QLatin1String("/files"));
        MakePrivateFolder(home + QLatin1String("/info"));
    }
    QFile file(source);
    if (!file.moveToTrash()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // After a successful move Qt sets the file name to the new place.
    const QString landed = QFileInfo(file.fileName()).absoluteFilePath();
    if (IsInTrash(landed)) {
        if (trashedPath)
            *trashedPath = landed;
        return true;
    }
    // Put it back where the caller expects it; remove the stray info file.
    const bool restored = ::rename(QFile::encodeName(landed).constData(), QFile::encodeName(source).constData()) == 0;
    QDir strayFiles = QFileInfo(landed).absoluteDir();
    QDir strayTop = strayFiles;
    if (strayTop.cdUp()) {
        QFile::remove(strayTop.filePath(QLatin1String("info/") + QFileInfo(landed).fileName() + QLatin1String(".trashinfo")));
        // rmdir removes only empty folders, so folders with other content stay.
        strayTop.rmdir(QStringLiteral("info"));
        strayTop.rmdir(QStringLiteral("files"));
    }
    if (errorText)
        *errorText = restored ? QStringLiteral("Корзина недоступна")
                              : QStringLiteral("Корзина недоступна; файл оказался в %1").arg(landed);
    return false;
}

} // namespace VTrash
