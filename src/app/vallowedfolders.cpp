#include "vallowedfolders.h"

#include "vclientsettings.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The path with every part that exists resolved to what it really is, the
// rest as given.
QString Resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QStringList missing;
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

bool IsWithin(const QString &folder, const QString &root)
{
    if (root.isEmpty())
        return false;
    if (folder == root || root == QLatin1String("/"))
        return true;
    return folder.startsWith(root + QLatin1Char('/'));
}

} // namespace

namespace VAllowedFolders {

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
    if (folder.isEmpty())
        return false;
    const QString resolved = Resolved(folder);
    for (const QString &root : Roots() + extraRoots) {
        if (!root.trimmed().isEmpty() && IsWithin(resolved, Resolved(root.trimmed())))
            return true;
    }
    return false;
}

bool Add(const QString &folder)
{
    VClientSettings *settings = VClientSettings::Instance();
    if (!settings)
        return false;
    const QString cleaned = QDir::cleanPath(folder);
    if (!settings->m_AllowedFolders.contains(cleaned))
        settings->m_AllowedFolders.append(cleaned);
    if (settings->IsLoaded())
        settings->Save();
    return true;
}

} // namespace VAllowedFolders
