/*
 * Walks folders to list or delete their contents, and takes paths apart. ListFolderTree puts a
 * parent before its children, and DeleteFolderTree relies on that order: it deletes the files,
 * then removes the folders from the end of the list. DeleteFilesInFolder works on one folder,
 * through CollectFilesInFolder. GetShortPathForm builds on SplitPathComponents and its leading "/"
 * entry.
 */
#include "vfoldertree.h"

#include "vaskuser.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfilenames.h"
#include "vmarkuptext.h"
#include "vwildcardmask.h"
#include "vsystemerrors.h"

#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <utility>

using namespace VFileCalls;

namespace {

bool IsFolder(const QFileInfo &entry)
{
    // isDir follows links, so a link to a folder needs the second test; it keeps the walk from
    // leaving the tree or running in circles.
    return entry.isDir() && !entry.isSymLink();
}

bool MatchesFindPattern(const QString &name, const QString &mask)
{
    // These masks take names without a dot too, such as "README".
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    return VWildcardMask::Match(mask, name);
}

} // namespace

bool ListFolderTree(const QString &root, QStringList *files, QStringList *folders)
{
    if (!FileExists(root))
        return false;
    QStringList ownFolders;
    QStringList &list = folders ? *folders : ownFolders;
    list.clear();
    if (files)
        files->clear();
    list.append(root);
    // The list is also the queue: folders appended below are visited in later rounds. With a and b
    // in root and c in a, it becomes root, root/a, root/b, root/a/c.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A copy, because append may move the list's storage.
        const QString folder = list.at(i);
        for (const QFileInfo &entry : ListEntries(folder)) {
            const QString name = entry.fileName();
            if (IsFolder(entry)) {
                if (!name.startsWith(QLatin1Char('.')))
                    list.append(folder + QLatin1Char('/') + name);
            } else if (files) {
                files->append(folder + QLatin1Char('/') + name);
            }
        }
    }
    return true;
}

bool DeleteFolderTree(const QString &root, bool ask)
{
    QStringList files;
    QStringList folders;
    if (!ListFolderTree(root, &files, &folders))
        return true;
    if (ask && AskUser(QStringLiteral("Удалить каталог {b}%1{n}?").arg(EscapeMarkup(root)), QString(), VMB::YesNo | VMB::IconQuestion)
            != VMB::IdYes)
        return false;
    for (const QString &file : std::as_const(files)) {
        if (!DeletePath(file, VFileFlags::Ask))
            return false;
    }
    // rmdir needs an empty folder, so children go first: root/a/c before root/a. The first failure
    // stops the work, and what is already deleted stays deleted.
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString &folder = folders.at(i);
        if (::rmdir(Native(folder).constData()) != 0) {
            ShowError(QStringLiteral("Ошибка при удалении директории {b}%1{n}\r\n%2").arg(EscapeMarkup(folder), EscapeMarkup(FormatSystemError(errno))));
            return false;
        }
    }
    return true;
}

int CollectFilesInFolder(QStringList &list, const QString &folder, const QString &mask)
{
    for (const QFileInfo &entry : ListEntries(folder)) {
        const QString name = entry.fileName();
        if (IsFolder(entry) || name.startsWith(QLatin1Char('.')) || !MatchesFindPattern(name, mask))
            continue;
        list.append(folder + QLatin1Char('/') + name);
    }
    return static_cast<int>(list.size());
}

int DeleteFilesInFolder(const QString &folder, const QString &mask)
{
    QString root = folder;
    TrimString(root);
    // An empty folder name would turn into paths directly below "/", since names are joined to it
    // with a slash.
    if (root.isEmpty() || mask.isEmpty())
        return 0;
    QStringList files;
    CollectFilesInFolder(files, root, mask);
    for (const QString &file : std::as_const(files))
        DeletePath(file, VFileFlags::Ask);
    return static_cast<int>(files.size());
}

int SplitPathComponents(const QString &path, QStringList &list)
{
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // For "/usr//lib/" the list gets "/", "usr" and "lib": a run of separators counts as one, and
    // a trailing one adds nothing.
    if (!path.isEmpty() && isSeparator(path.at(0)))
        list.append(QStringLiteral("/"));
    qsizetype i = 0;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < path.size() && !isSeparator(path.at(i)))
            ++i;
        if (i > start)
            list.append(path.mid(start, i - start));
    }
    return static_cast<int>(list.size());
}

bool GetShortPathForm(const QString &path, QString &target)
{
    QStringList parts;
    SplitPathComponents(path, parts);
    const bool rooted = !parts.isEmpty() && parts.first() == QLatin1String("/");
    if (parts.size() - (rooted ? 1 : 0) < 2)
        return false;
    target = parts.first();
    QString probe = parts.first();
    // The root entry is its own slash; a relative first component needs one added, and is taken
    // over without being looked up.
    if (!rooted) {
        target += QLatin1Char('/');
        probe += QLatin1Char('/');
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        probe += parts.at(i);
        // For "/usr/lib/none/x" with "none" missing, target stays "/usr/lib/", trailing slash
        // included.
        if (!PathEntryExists(probe))
            break;
        target += parts.at(i);
        if (i + 1 < parts.size())
            target += QLatin1Char('/');
        probe += QLatin1Char('/');
    }
    return true;
}
