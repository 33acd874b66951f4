/*
 * Finds the program's optional modules as shared libraries, checks who could have changed them,
 * loads them and remembers them for the life of the process. Load goes through the search folders
 * in order: a module already loaded is returned at once, otherwise the first copy that passes
 * IsTrustedPart and offers the wanted interface is taken. Loaded modules and reasons for refusal
 * share one lock. After a failed Load, UnavailableText turns the remembered reason into a message
 * for the user.
 */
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
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Built on first use, so it does not depend on the order in which static objects of other files
// are initialised.
VHookSlot<QStringList> &FoldersSlot()
{
    static VHookSlot<QStringList> slot;
    return slot;
}

// Modules are asked for from the windows' thread and from the server's
// connection threads.
std::mutex g_lock;
// A null result is not stored, so a module that failed is looked for again on the next request.
QHash<QString, void *> g_loaded; // by path
// Why the last load of a module (by name) passed over a copy another user
// could have changed, in the user's words; told with its unavailability.
QHash<QString, QString> g_refused;

// Gives "root, uid 0" for a known user and "uid 1234" when no account has that number.
QString UserText(uid_t uid)
{
    // sysconf answers -1 when the system names no limit; the fixed size then stands in. The _r
    // call writes into this buffer and not into static storage, which other threads could
    // overwrite.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd *found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("%1, uid %2").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

QString GroupText(gid_t gid)
{
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct group entry;
    struct group *found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("%1 (gid %2)").arg(QString::fromLocal8Bit(found->gr_name)).arg(gid);
    return QStringLiteral("gid %1").arg(gid);
}

} // namespace

namespace VModules {

QString ProgramFolder()
{
    // Resolved once through the link to the running executable, so neither the working directory
    // nor a symbolic link used to start the program matters. It is empty when the link cannot be
    // resolved.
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
    // For a program in /usr/bin these are /usr/bin and /usr/lib/tessivo, searched in that order.
    return {folder, QDir::cleanPath(folder + QStringLiteral("/../lib/tessivo"))};
}

QStringList DataFolders(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return {};
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/../share/tessivo"))};
}

// Examines the file first and then the folder that holds it. The first test that fails decides and
// fills both reasons, one for the log and one for the user; on success neither is touched.
bool IsTrustedPart(const QString &path, QString *reason, QString *userReason)
{
    // Both texts go in with a single arg call, so a "%1" within a path is not taken for a
    // placeholder.
    const auto refuse = [&](const QString &why, const QString &told) {
        if (reason)
            *reason = QStringLiteral("%1: %2").arg(path, why);
        if (userReason)
            *userReason = told;
        return false;
    };
    const uid_t user = ::getuid();
    const auto foreign = [user](const struct stat &info) { return info.st_uid != 0 && info.st_uid != user; };
    // Root's group holds no one who is not root already; any other group
    // with write access lets its members put their own code in its place.
    const auto groupWritable = [](const struct stat &info) { return (info.st_mode & S_IWGRP) && info.st_gid != 0; };
    const auto modeText = [](const struct stat &info) {
        // The mask drops the file type bits; four octal digits remain, such as "0664".
        return QStringLiteral("%1").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
    };
    struct stat file;
    // lstat looks at the link itself, so a symbolic link in place of the module fails the regular
    // file test below.
    if (::lstat(QFile::encodeName(path).constData(), &file) != 0)
        return refuse(QStringLiteral("not found"), QStringLiteral("файл %1 не найден").arg(path));
    if (!S_ISREG(file.st_mode))
        return refuse(QStringLiteral("not a regular file"), QStringLiteral("%1 не является обычным файлом").arg(path));
    if (foreign(file))
        return refuse(QStringLiteral("owned by user %1").arg(file.st_uid),
                      QStringLiteral("файл %1 принадлежит другому пользователю (%2)").arg(path, UserText(file.st_uid)));
    if (file.st_mode & S_IWOTH)
        return refuse(QStringLiteral("writable by others"),
                      QStringLiteral("файл %1 доступен для записи всем пользователям (права %2)").arg(path, modeText(file)));
    if (groupWritable(file))
        return refuse(QStringLiteral("writable by group %1").arg(file.st_gid),
                      QStringLiteral("файл %1 доступен для записи группе %2 (права %3)")
                          .arg(path, GroupText(file.st_gid), modeText(file)));
    // The folder counts as much as the file: whoever may write to it can put another file under
    // the same name, whatever the file's own mode says. Here stat follows links, so a linked
    // folder is judged by its target.
    const QString folderPath = QFileInfo(path).absolutePath();
    struct stat folder;
    if (::stat(QFile::encodeName(folderPath).constData(), &folder) != 0)
        return refuse(QStringLiteral("its folder cannot be read"),
                      QStringLiteral("каталог %1 недоступен").arg(folderPath));
    if (foreign(folder))
        return refuse(QStringLiteral("its folder %1 is owned by user %2").arg(folderPath).arg(folder.st_uid),
                      QStringLiteral("каталог %1 принадлежит другому пользователю (%2)")
                          .arg(folderPath, UserText(folder.st_uid)));
    if (folder.st_mode & S_IWOTH)
        return refuse(QStringLiteral("its folder %1 is writable by others").arg(folderPath),
                      QStringLiteral("каталог %1 доступен для записи всем пользователям (права %2)")
                          .arg(folderPath, modeText(folder)));
    if (groupWritable(folder))
        return refuse(QStringLiteral("its folder %1 is writable by group %2").arg(folderPath).arg(folder.st_gid),
                      QStringLiteral("каталог %1 доступен для записи группе %2 (права %3)")
                          .arg(folderPath, GroupText(folder.st_gid), modeText(folder)));
    return true;
}

QStringList SearchFolders()
{
    // An empty list stands for the default folders, not for searching nowhere.
    const QStringList folders = FoldersSlot().Get();
    return folders.isEmpty() ? DefaultFolders() : folders;
}

void SetSearchFolders(const QStringList &folders)
{
    FoldersSlot().Set(folders);
}

// Returns the module, or null with the reason in error. The lock is held from the first lookup to
// the end, so two threads cannot load the same module at once. The module's entry function runs
// under it too and must not call Load or UnavailableText, as the mutex is not recursive.
void *Load(const QString &name, int version, QString *error)
{
    const QString fileName = name + QStringLiteral(".so");
    const QStringList folders = SearchFolders();
    std::lock_guard lock(g_lock);
    // All folders are checked for a loaded copy before any file is tried, so a copy in use from a
    // later folder wins over a file that has since appeared in an earlier one.
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        const auto known = g_loaded.constFind(path);
        if (known != g_loaded.constEnd())
            return known.value();
    }
    // A copy that cannot be loaded gives way to one further on; the first
    // reason is the one told.
    QString reason;
    // Filled only by refused copies, while reason also takes load errors. This is how
    // UnavailableText can tell the two cases apart.
    QString told;
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        // A missing file gives no reason of its own; if no folder has one, the "not found" text
        // below is used.
        if (!QFileInfo(path).isFile())
            continue;
        QString untrusted;
        QString untrustedTold;
        // This has to come before loading, because loading a library already runs its
        // initialisers.
        if (!IsTrustedPart(path, &untrusted, &untrustedTold)) {
            if (reason.isEmpty())
                reason = untrusted;
            if (told.isEmpty())
                told = untrustedTold;
            continue;
        }
        // The QLibrary object ends with this pass of the loop, but its destructor does not unload
        // the library, so the module pointer stays valid.
        QLibrary library(path);
        if (!library.load()) {
            if (reason.isEmpty())
                reason = library.errorString();
            continue;
        }
        const auto entry = reinterpret_cast<EntryFunction>(library.resolve(kModuleEntry));
        void *module = entry ? entry(version) : nullptr;
        // Either the entry symbol is missing, and the library's error tells that, or the entry
        // function returned null for this version.
        if (!module) {
            if (reason.isEmpty())
                reason = entry ? QStringLiteral("%1: the module does not offer interface version %2").arg(path).arg(version)
                               : library.errorString();
            continue;
        }
        g_loaded.insert(path, module);
        g_refused.remove(name);
        return module;
    }
    if (reason.isEmpty())
        reason = QStringLiteral("%1 not found in %2").arg(fileName, folders.join(QStringLiteral(", ")));
    // Replaces what an earlier attempt left: without a refusal this time, the old text must not be
    // shown any more.
    if (told.isEmpty())
        g_refused.remove(name);
    else
        g_refused.insert(name, told);
    qCWarning(lcDiagnostics).noquote() << "module" << name << "not loaded:" << reason;
    if (error)
        *error = reason;
    return nullptr;
}

QString UnavailableText(const QString &name)
{
    QString refused;
    {
        // The lock covers only the copy; the message is put together after it is released.
        std::lock_guard lock(g_lock);
        refused = g_refused.value(name);
    }
    if (!refused.isEmpty())
        return QStringLiteral("Не загружен модуль программы «%1»: %2, его мог изменить другой пользователь. "
                              "Переустановите программу.")
            .arg(name, refused);
    return QStringLiteral("Не загружен модуль программы «%1»: его файл отсутствует или поврежден. "
                          "Переустановите программу.")
        .arg(name);
}

} // namespace VModules
