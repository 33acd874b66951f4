/*
 * Examines paths given by other programs before anything is written there. OpenFolderForWriting
 * first walks the path as given through UntrustedPathReason, then opens the canonical folder, and
 * finally looks at the entry under the file's name through the open folder. The order matters: the
 * walk needs the links still unresolved, and the last look must concern the very folder that will
 * be written to. Resolve and ForeignEntryReason only look and open nothing.
 */
#include "vcallerpaths.h"

#include "vconfinedfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VCallerPaths {

Resolved Resolve(const QString &path)
{
    Resolved resolved;
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return resolved;
    resolved.absolute = true;
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    const QString folder = info.absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // Only the folder is resolved; the name is joined back as it stands, so a link in the last
    // part stays visible to lstat. When the folder is missing the cleaned path is kept, and the
    // kind comes out as Missing.
    resolved.path = clean == QLatin1String("/") ? clean
                    : canonicalFolder.isEmpty()  ? clean
                                                 : QDir(canonicalFolder).filePath(info.fileName());
    struct stat st {};
    if (::lstat(QFile::encodeName(resolved.path).constData(), &st) != 0)
        resolved.kind = Kind::Missing;
    else if (S_ISREG(st.st_mode))
        resolved.kind = Kind::RegularFile;
    else if (S_ISDIR(st.st_mode))
        resolved.kind = Kind::Directory;
    else
        resolved.kind = Kind::Other;
    return resolved;
}

namespace {

// Others than the user may add, remove or rename entries of the folder.
bool WritableByOthers(const struct stat &st)
{
    // Under the sticky bit only the owner of an entry, the owner of the folder or root may rename
    // or remove it, so a folder like /tmp with mode 1777 passes.
    if (st.st_mode & S_ISVTX)
        return false;
    // Group writing counts only when the group is not the process's own effective group.
    return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
}

QString ForeignFileText(const QString &path)
{
    return QStringLiteral("Файл %1 принадлежит другому пользователю.").arg(path);
}

bool TrustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

} // namespace

// Keeps the folder reached so far in current and the parts still to walk in pending. An empty
// answer also covers a relative path, a missing part and a part that is no folder; refusing those
// is left to the steps that follow.
QString UntrustedFolderReason(const QString &folder)
{
    if (!QDir::isAbsolutePath(folder))
        return QString();
    // The path is walked part by part, each link read and its target walked
    // in turn, so that every link met on the way is seen, not only the
    // final folder.
    QStringList pending = folder.split(u'/', Qt::SkipEmptyParts);
    QString current = QStringLiteral("/");
    int links = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Links are replaced by their targets before they enter current, so its parent by text
            // is also its real parent. The parent of the root is the root.
            current = QFileInfo(current).path();
            continue;
        }
        const QString next = current == QLatin1String("/") ? current + part : current + u'/' + part;
        const QByteArray native = QFile::encodeName(next);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0)
            return QString(); // nothing there: the write itself fails and says so
        if (S_ISLNK(st.st_mode)) {
            if (!TrustedOwner(st.st_uid))
                return QStringLiteral("Папка %1 на пути к файлу является символической ссылкой другого пользователя.")
                    .arg(next);
            // readlink adds no ending zero, so only the size it returns tells how much of the
            // buffer counts.
            QByteArray target(4096, '\0');
            const ssize_t size = ::readlink(native.constData(), target.data(), size_t(target.size()));
            // The count ends the walk for links that point in a circle: the 41st link is refused.
            if (size <= 0 || ++links > 40)
                return QStringLiteral("Путь %1 ведет по слишком длинной цепочке ссылок.").arg(folder);
            const QString text = QFile::decodeName(target.left(size));
            // A relative target goes on from the folder that holds the link, so current stays as
            // it is. For /a/l/c with l pointing to ../x, the parts left to walk are .., x and c,
            // which leads to /x/c.
            if (QDir::isAbsolutePath(text))
                current = QStringLiteral("/");
            pending = text.split(u'/', Qt::SkipEmptyParts) + pending;
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return QString();
        if (WritableByOthers(st))
            return QStringLiteral("В папку %1 на пути к файлу могут писать другие пользователи.").arg(next);
        current = next;
    }
    return QString();
}

QString UntrustedPathReason(const QString &given)
{
    const qsizetype slash = given.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    // The path is cut as text and not cleaned first: cleaning would drop a link followed by .. and
    // the walk would never see it. A file directly under the root has the root as its folder.
    return UntrustedFolderReason(slash == 0 ? QStringLiteral("/") : given.left(slash));
}

// lstat looks at the entry itself, so for a link it is the link's own owner that counts.
QString ForeignEntryReason(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid == ::geteuid())
        return QString();
    return ForeignFileText(path);
}

int OpenFolderForWriting(const QString &path, VConfinedFolder &folder, QString &name, QString *refusal)
{
    if (refusal)
        refusal->clear();
    const auto refuse = [&](const QString &reason, int error) {
        if (refusal)
            *refusal = reason;
        return error;
    };
    const QString reason = UntrustedPathReason(path);
    if (!reason.isEmpty())
        return refuse(reason, EACCES);
    // The folder as it was just looked at, opened once without following a
    // link: one swapped in on the way since then fails the opening instead
    // of carrying the file elsewhere.
    const QFileInfo given(QDir::cleanPath(path));
    const QString folderPath = QFileInfo(given.absolutePath()).canonicalFilePath();
    if (folderPath.isEmpty() || !folder.Open(folderPath, folderPath)) {
        const int error = folderPath.isEmpty() ? ENOENT : folder.Error();
        // Other errors go back as they are, with no reason of our own. For these the path is
        // walked again, to name what stands in the way now; if nothing is found, the text says
        // that the path changed.
        if (!VConfinedFolder::IsLeadingOut(error))
            return error;
        const QString now = UntrustedPathReason(path);
        return refuse(now.isEmpty() ? QStringLiteral("Путь %1 изменился во время записи: файл не записан.").arg(path)
                                    : now,
                      error);
    }
    name = given.fileName();
    int error = 0;
    const unsigned mode = folder.Mode(name, &error);
    if (error != 0)
        return error;
    // Mode 0 without an error means that the name is free.
    if (mode == 0)
        return 0;
    if (S_ISLNK(mode))
        return ELOOP;
    if (!S_ISREG(mode))
        return EINVAL;
    // Replaced, another user's file would leave its owner our bytes under
    // the name they read from.
    struct stat st {};
    // Asked through the open folder's descriptor and not by path, so the answer is about the
    // folder that will be written to.
    if (::fstatat(folder.Descriptor(), QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (st.st_uid != ::geteuid())
        return refuse(ForeignFileText(path), EPERM);
    return 0;
}

} // namespace VCallerPaths
