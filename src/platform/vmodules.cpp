#include "vmodules.h"
#include "vdiagnostics.h"

#include "vhooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QtDebug>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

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

QString ProgramFolder()
{
    static const QString folder = [] {
        const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
    }();
    return folder;
}

QStringList DefaultFolders()
{
    const QString folder = ProgramFolder();
    if (folder.isEmpty())
        return {};
    return {folder, QDir::cleanPath(folder + QStringLiteral("/../lib/tessivo"))};
}

QStringList DataFolders(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return {};
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/tessivo"))};
}

bool IsTrustedPart(const QString &path, QString *reason)
{
    const auto refuse = [&](const QString &why) {
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(path, why);
        return false;
    };
    const uid_t user = ::getuid();
    const auto foreign = [user](const struct stat &info) { return info.st_uid != 0 && info.st_uid != user; };
    struct stat file;
    if (::lstat(QFile::encodeName(path).constData(), &file) != 0)
        return refuse(QStringLiteral("not found"));
    if (!S_ISREG(file.st_mode))
        return refuse(QStringLiteral("not a regular file"));
    if (foreign(file))
        return refuse(QStringLiteral("owned by user %1").arg(file.st_uid));
    if (file.st_mode & S_IWOTH)
        return refuse(QStringLiteral("writable by others"));
    const QString folderPath = QFileInfo(path).absolutePath();
    struct stat folder;
    if (::stat(QFile::encodeName(folderPath).constData(), &folder) != 0)
        return refuse(QStringLiteral("its folder cannot be read"));
    if (foreign(folder))
        return refuse(QStringLiteral("its folder %1 is owned by user %2").arg(folderPath).arg(folder.st_uid));
    if (folder.st_mode & S_IWOTH)
        return refuse(QStringLiteral("its folder %1 is writable by others").arg(folderPath));
    return true;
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
        QString untrusted;
        if (!IsTrustedPart(path, &untrusted)) {
            if (reason.isEmpty())
                reason = untrusted;
            continue;
        }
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
