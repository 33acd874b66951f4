#include "vmodules.h"
#include "vdiagnostics.h"

#include "vhooks.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QtDebug>

#include <mutex>

namespace {

VHookSlot<QStringList> &FoldersSlot()
{
    static VHookSlot<QStringList> slot;
    return slot;
}

// Modules are asked for from the windows' thread and from the server's
// connection threads.
std::mutex g_lock;
QHash<QString, void *> g_loaded; // by path

} // namespace

namespace VModules {

QStringList DefaultFolders()
{
    static const QStringList folders = [] {
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (executable.isEmpty())
            return QStringList();
        const QString folder = QFileInfo(executable).absolutePath();
        return QStringList{folder, QDir::cleanPath(folder + QStringLiteral("/../lib/tessivo"))};
    }();
    return folders;
}

QStringList SearchFolders()
{
    const QStringList folders = FoldersSlot().Get();
    return folders.isEmpty() ? DefaultFolders() : folders;
}

void SetSearchFolders(const QStringList &folders)
{
    FoldersSlot().Set(folders);
}

void *Load(const QString &name, int version, QString *error)
{
    const QString fileName = name + QStringLiteral(".so");
    const QStringList folders = SearchFolders();
    std::lock_guard lock(g_lock);
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        const auto known = g_loaded.constFind(path);
        if (known != g_loaded.constEnd())
            return known.value();
    }
    // A copy that cannot be loaded gives way to one further on; the first
    // reason is the one told.
    QString reason;
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        if (!library.load()) {
            if (reason.isEmpty())
                reason = library.errorString();
            continue;
        }
        const auto entry = reinterpret_cast<EntryFunction>(library.resolve(kModuleEntry));
        void *module = entry ? entry(version) : nullptr;
        if (!module) {
            if (reason.isEmpty())
                reason = entry ? QStringLiteral("%1: the module does not offer interface version %2").arg(path).arg(version)
                               : library.errorString();
            continue;
        }
        g_loaded.insert(path, module);
        return module;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("%1 not found in %2").arg(fileName, folders.join(QStringLiteral(", ")));
    qCWarning(lcDiagnostics).noquote() << "module" << name << "not loaded:" << reason;
    if (error)
        *error = reason;
    return nullptr;
}

QString UnavailableText(const QString &name)
{
    return QStringLiteral("Не загружен модуль программы «%1»: его файл отсутствует или поврежден. "
                          "Переустановите программу.")
        .arg(name);
}

} // namespace VModules
