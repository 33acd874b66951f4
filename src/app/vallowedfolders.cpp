/*
 * Decides whether a folder lies inside a set of root folders by comparing cleaned absolute paths
 * as text. Folders under test pass through Resolved first, so a link is judged by where it leads.
 * RootOf does the matching, Contains only asks whether it found a root, and Add stores folders in
 * the resolved form that RootOf later compares. IsProgramFolder is a separate test that RootOf
 * does not consult, so one folder can pass both.
 */
#include "vallowedfolders.h"

#include "vclientsettings.h"
#include "vuserfiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsWithin(const QString &folder, const QString &root)
{
    if (root.isEmpty())
        return false;
    // The root "/" is handled here because adding a slash to it below would give "//", which no
    // cleaned path starts with.
    if (folder == root || root == QLatin1String("/"))
        return true;
    // The added slash makes the match end at a whole folder name: "/data/work2" is not within
    // "/data/work".
    return folder.startsWith(root + QLatin1Char('/'));
}

// The first folder below the work folder on the way to the folder; empty when
// the folder does not lie below it.
QString ChildOfWorkFolder(const QString &folder, const QString &workFolder)
{
    if (workFolder.isEmpty() || !folder.startsWith(workFolder + QLatin1Char('/')))
        return {};
    // With work folder "/w", the folder "/w/a/b" leaves "a/b", whose first part gives "/w/a".
    const QString rest = folder.mid(workFolder.size() + 1);
    return workFolder + QLatin1Char('/') + rest.section(QLatin1Char('/'), 0, 0);
}

} // namespace

namespace VAllowedFolders {

QString Resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList missing;
    // canonicalFilePath gives nothing for a path that does not exist, so missing parts are cut off
    // the end and put back later. For "/w/a/new/x", where only "/w/a" exists and links to
    // "/srv/a", the parts "new" and "x" are set aside and the result is "/srv/a/new/x".
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/") && !existing.isEmpty()) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString &part : std::as_const(missing))
        resolved = QDir(resolved).filePath(part);
    return QDir::cleanPath(resolved);
}

QStringList Roots()
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        return {};
    QStringList roots;
    if (!settings->m_workFolder.isEmpty())
        roots.append(settings->m_workFolder);
    roots += settings->m_AllowedFolders;
    return roots;
}

bool Contains(const QString &folder, const QStringList &extraRoots)
{
    return !RootOf(folder, extraRoots).isEmpty();
}

QString RootOf(const QString &folder, const QStringList &extraRoots)
{
    // Without this an empty path would resolve to the current directory.
    if (folder.isEmpty())
        return {};
    const QString resolved = Resolved(folder);
    // The first match wins, not the deepest: the caller's roots come first, then the work folder,
    // then the allowed folders.
    QStringList own = extraRoots;
    QStringList allowed;
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        own.append(settings->m_workFolder);
        allowed = settings->m_AllowedFolders;
    }
    for (const QString &root : std::as_const(own)) {
        if (root.trimmed().isEmpty())
            continue;
        const QString base = Resolved(root.trimmed());
        if (IsWithin(resolved, base))
            return base;
    }
    for (const QString &root : std::as_const(allowed)) {
        const QString trimmed = root.trimmed();
        // Cleaned but not resolved, unlike the roots above; a relative entry is passed over.
        if (!trimmed.isEmpty() && QDir::isAbsolutePath(trimmed) && IsWithin(resolved, QDir::cleanPath(trimmed)))
            return QDir::cleanPath(trimmed);
    }
    return {};
}

bool IsProgramFolder(const QString &folder, const QStringList &extraOwn)
{
    if (folder.isEmpty())
        return false;
    const QString resolved = Resolved(folder);
    QStringList below = extraOwn;
    below.append(VUserFiles::ConfigFolder());
    QString workFolder;
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        below.append(settings->m_profileFolder);
        if (!settings->m_workFolder.trimmed().isEmpty())
            workFolder = Resolved(settings->m_workFolder.trimmed());
    }
    // These folders count together with everything below them, while the work folder further down
    // needs a finer test.
    for (const QString &own : std::as_const(below)) {
        if (!own.trimmed().isEmpty() && IsWithin(resolved, Resolved(own.trimmed())))
            return true;
    }
    if (workFolder.isEmpty())
        return false;
    if (resolved == workFolder)
        return true;
    // Every profile of the work folder keeps its Client.ini in its folder.
    const QString child = ChildOfWorkFolder(resolved, workFolder);
    // For "/w/ann/docs/x" the file looked for is "/w/ann/Client.ini"; without it the folder is not
    // the program's own, though it lies in the work folder.
    return !child.isEmpty() && QFileInfo(child + QStringLiteral("/Client.ini")).isFile();
}

bool Add(const QString &folder)
{
    VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        return false;
    // Resolving before the lookup keeps two spellings of one folder from being stored twice.
    const QString resolved = Resolved(folder);
    if (!settings->m_AllowedFolders.contains(resolved))
        settings->m_AllowedFolders.append(resolved);
    if (settings->IsLoaded())
        settings->Save();
    return true;
}

} // namespace VAllowedFolders
