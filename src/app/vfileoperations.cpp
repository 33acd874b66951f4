/*
 * Works on local files and folders through POSIX calls and Qt: deleting, backing up, renaming,
 * replacing, listing, comparing and wiping. A backup follows a fixed order: an older .BAK is moved
 * out of the way, the file itself is renamed to .BAK, and the result is made read-only.
 * VFileReplaceGuard sets the old file aside when it is constructed, can put it back with Restore,
 * and deletes the saved copy when it is destroyed. Low-level failures are passed along as errno
 * values, and a file already gone usually counts as success. The g_ variables are process-wide
 * state that the test setters change.
 */
#include "vfileoperations.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vfileholders.h"
#include "vfilenames.h"
#include "vmarkuptext.h"
#include "vwildcardmask.h"

#include "vio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

std::function<bool()> &BakSource()
{
    // A function-local static is built on first use, so a setter called during static
    // initialisation still finds a constructed object. It is returned by reference because
    // SetCreateBakOnRemoveSource assigns through it.
    static std::function<bool()> source;
    return source;
}

// Zero means the real clock is used, so a test cannot pin the tick to 0 itself.
uint32_t g_tickCountForTests = 0;
int g_renameFailures = 0;
int g_renameFailureError = 0;
bool g_trashUnavailable = false;

bool MoveToTrash(const QString &path)
{
    if (g_trashUnavailable)
        return false;
    QFile file(path);
    return file.moveToTrash();
}

QByteArray Native(const QString &path)
{
    // The returned bytes are a temporary. Inside a call such as ::lstat(Native(path).constData(),
    // ...) they live until the full expression ends; a pointer kept beyond that would dangle.
    return QFile::encodeName(path);
}

// Every rename of this layer goes through here, so tests can make the next
// ones fail the way a file held by another program makes them fail.
bool RenamePath(const QString &from, const QString &to)
{
    // Callers read errno after a false answer, so a simulated failure has to set it too. With a
    // count of 2, the next two renames fail with the chosen error and the third one reaches the
    // system.
    if (g_renameFailures > 0) {
        --g_renameFailures;
        errno = g_renameFailureError;
        return false;
    }
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

// ENOENT means the name is not there, ENOTDIR that a part of the path before it is not a folder.
// Either way there is nothing left to delete or rename, so callers treat the work as done.
bool IsMissingError(int code)
{
    return code == ENOENT || code == ENOTDIR;
}

// Backups of user edits are never deleted outright.
bool IsBakPath(const QString &path)
{
    return path.endsWith(QLatin1String(".BAK"), Qt::CaseInsensitive);
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone. FileExists
// follows the link and answers false there. Code looking for a free name needs this stricter test,
// since a dangling link still occupies the name.
bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(Native(path).constData(), &st) == 0;
}

// The template carries {b} and {n} markup, so path and error are escaped before they go in. Both
// are filled in by one arg call, so a "%2" inside a path is not taken for a placeholder.
QString FileErrorText(const QString &path, const QString &error)
{
    return QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n\n%2").arg(EscapeMarkup(path), EscapeMarkup(error));
}

// Any answer other than Retry counts as giving up, which ends the retry loops of the callers.
bool AskRetry(const QString &text)
{
    return AskUser(text, QString(), VMB::RetryCancel | VMB::IconHand) == VMB::IdRetry;
}

void ShowError(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// One attempt at deleting; answers 0 or an error code with its text.
int DeleteOnce(const QString &path, bool toTrash, QString *errorText)
{
    // Checked on every attempt, so a file that vanished while the user was looking at the retry
    // question ends the loop as a success.
    if (!Exists(path))
        return 0;
    if (toTrash) {
        QFile file(path);
        if (file.moveToTrash())
            return 0;
        *errorText = file.errorString();
        // moveToTrash answers only true or false, so EIO stands in as a general error code. It is
        // not one of the codes IsMissingError accepts, so the caller cannot mistake it for a file
        // already gone. The existence test covers a file that disappeared in spite of the reported
        // failure.
        return Exists(path) ? EIO : 0;
    }
    if (::unlink(Native(path).constData()) == 0)
        return 0;
    // Saved before the error text is built, because later calls may overwrite errno.
    const int code = errno;
    *errorText = qt_error_string(code);
    return code;
}

// Renames with Retry or Cancel (when ask) on any failure but a missing file.
// Answers 1 renamed, 0 missing, -1 failed.
int RenameForBackup(const QString &path, const QString &bakPath, bool ask)
{
    for (;;) {
        if (RenamePath(path, bakPath))
            return 1;
        const int code = errno;
        if (IsMissingError(code))
            return 0;
        if (!ask || !AskRetry(QStringLiteral("Ошибка при создании BAK-файла!\n\nФайл: %1\r\nОшибка: %2")
                                  .arg(EscapeMarkup(bakPath), EscapeMarkup(qt_error_string(code)))))
            return -1;
    }
}

// The first "<file>.<n>.BAK" that is free, for an older backup that cannot
// go to the trash.
QString FreeBackupName(const QString &bakPath)
{
    // Drops the four characters of ".BAK", so the argument must end with it. For "/a/x.txt.BAK"
    // the stem is "/a/x.txt" and the candidates are "/a/x.txt.1.BAK", "/a/x.txt.2.BAK" and so on.
    const QString stem = bakPath.chopped(4);
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1.%2.BAK").arg(stem).arg(n);
        if (!Exists(candidate))
            return candidate;
    }
}

// An older backup makes room for the new one: into the trash, or, where no
// trash can be had (no desktop, another file system), beside the file under
// a name of its own, so it is never lost. A failure of both asks Retry or
// Cancel when ask is set and fails quietly otherwise.
bool RemoveOldBackup(const QString &bakPath, bool ask)
{
    if (!Exists(bakPath))
        return true;
    // Must start as false, because SetFileReadOnly leaves it unwritten when the file turns out to
    // be missing.
    bool wasReadOnly = false;
    // Finished backups are read-only, so the protection is lifted before the move. The former
    // state is remembered so that a backup kept under a numbered name gets it back.
    if (!SetFileReadOnly(bakPath, false, &wasReadOnly))
        return false;
    for (;;) {
        if (MoveToTrash(bakPath) || !Exists(bakPath))
            return true;
        // Looked up again on each round, since the name that was free may have been taken while
        // the user was being asked.
        const QString kept = FreeBackupName(bakPath);
        if (RenamePath(bakPath, kept)) {
            if (wasReadOnly)
                SetFileReadOnly(kept, true);
            return true;
        }
        const int code = errno;
        if (IsMissingError(code))
            return true;
        if (!ask || !AskRetry(FileErrorText(bakPath, qt_error_string(code))))
            return false;
    }
}

uint32_t TickCount()
{
    // The count is cut to 32 bits and so wraps after about 49.7 days. That does no harm here: it
    // only seeds a name suffix, and the guard checks that name for being free.
    if (g_tickCountForTests)
        return g_tickCountForTests;
    // Milliseconds of the monotonic clock, as the system's tick count counts them.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

QFileInfoList ListEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
}

// A link to a folder is deliberately not a folder here. ListFolderTree therefore does not walk
// through it, which avoids endless loops, and DeleteFolderTree removes the link instead of the
// files behind it.
bool IsFolder(const QFileInfo &entry)
{
    return entry.isDir() && !entry.isSymLink();
}

bool MatchesFindPattern(const QString &name, const QString &mask)
{
    // "*.*" is taken to match every name, including one without a full stop such as "README",
    // which a literal reading of the mask would leave out.
    if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
        return true;
    return VWildcardMask::Match(mask, name);
}

} // namespace

void SetCreateBakOnRemoveSource(std::function<bool()> source)
{
    BakSource() = std::move(source);
}

bool CreateBakOnRemove()
{
    // An installed source takes precedence over the client settings. With neither a source nor a
    // settings instance the answer is false, so MakeBakFile makes no backup unless KeepBak is
    // given.
    if (const auto &source = BakSource())
        return source();
    const VClientSettings *settings = VClientSettings::Instance();
    return settings && settings->m_CreateBakOnRemove != 0;
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && ::access(Native(path).constData(), F_OK) == 0;
}

// Trims the path, lifts write protection and then deletes, repeating as long as Ask is set and the
// user chooses Retry. An empty path answers false, while a missing file answers true, so callers
// may delete without checking first.
bool DeletePath(const QString &path, int flags)
{
    QString target = path;
    TrimString(target);
    if (target.isEmpty())
        return false;
    if (!SetFileReadOnly(target, false))
        return false;
    // A .BAK file goes to the trash even when the caller did not pass Trash.
    const bool toTrash = (flags & VFileFlags::Trash) || IsBakPath(target);
    for (;;) {
        QString errorText;
        const int code = DeleteOnce(target, toTrash, &errorText);
        if (code == 0 || IsMissingError(code))
            return true;
        if (!(flags & VFileFlags::Ask))
            return false;
        if (!AskRetry(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n%2\nПовторить операцию или прервать?")
                          .arg(EscapeMarkup(target), EscapeMarkup(errorText))))
            return false;
    }
}

// Changes write permission and answers true when the wanted state holds or the file is missing.
// former reports the owner's write bit as it was before, and is not touched for a missing file.
// False means that the user declined to retry.
bool SetFileReadOnly(const QString &path, bool readOnly, bool *former)
{
    const QByteArray native = Native(path);
    struct stat st;
    for (;;) {
        if (::stat(native.constData(), &st) == 0)
            break;
        const int code = errno;
        if (IsMissingError(code))
            return true;
        if (!AskRetry(FileErrorText(path, qt_error_string(code))))
            return false;
    }
    if (former)
        *former = !(st.st_mode & S_IWUSR);
    // Protecting clears the write bits of owner, group and others, but unprotecting gives back
    // only the owner's. A file with mode 0664 becomes 0444 and then 0644, so a round trip does not
    // restore group write access.
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    // The mask 07777 removes the file type bits that st_mode also holds. When nothing would
    // change, chmod is skipped, so a file already in the wanted state cannot fail here for lack of
    // ownership.
    if ((mode & 07777) == (st.st_mode & 07777))
        return true;
    for (;;) {
        if (::chmod(native.constData(), mode & 07777) == 0)
            return true;
        if (!AskRetry(FileErrorText(path, qt_error_string(errno))))
            return false;
    }
}

// True means the caller may go on, not that a backup exists: NoBak, a switched-off setting and a
// file that vanished before the rename also answer true. An empty path or a file missing at the
// start answers false. After a real backup the file is no longer under its own name.
bool MakeBakFile(const QString &path, int flags)
{
    QString source = path;
    TrimString(source);
    if (source.isEmpty() || !FileExists(source))
        return false;
    if (flags & VFileFlags::NoBak)
        return true;
    if (!(flags & VFileFlags::KeepBak) && !CreateBakOnRemove())
        return true;
    const QString bakPath = source + QStringLiteral(".BAK");
    if (!RemoveOldBackup(bakPath, flags & VFileFlags::Ask))
        return false;
    const int renamed = RenameForBackup(source, bakPath, flags & VFileFlags::Ask);
    if (renamed <= 0)
        return renamed == 0;
    // No creation time can be set here, and the modification time is the
    // backup's own: it says when its content was written, so it stays.
    SetFileReadOnly(bakPath, true);
    return true;
}

bool MakeBakAndDelete(const QString &path, int flags)
{
    // When a backup was made, the rename has already taken the file away and DeletePath finds
    // nothing, which it counts as success. The deletion does real work when MakeBakFile succeeded
    // without renaming.
    return MakeBakFile(path, flags) && DeletePath(path, flags);
}

bool RenameLocalFile(const QString &path, const QString &newName)
{
    if (!IsValidFileName(newName)) {
        ShowError(FileErrorText(path, qt_error_string(EINVAL)));
        return false;
    }
    QString newPath = path;
    StripFileName(newPath);
    newPath += newName;
    if (newPath == path)
        return true;
    struct stat from;
    struct stat to;
    const bool targetExists = ::lstat(Native(newPath).constData(), &to) == 0;
    // Equal device and inode mean that both names lead to one file, as with a change of letter
    // case on a file system that ignores case. Without this test the code would offer to delete
    // the very file being renamed.
    const bool sameFile = targetExists && ::lstat(Native(path).constData(), &from) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    // A different file under the new name (on this file system also one
    // that differs only in letter case) is replaced only with the user's say.
    if (targetExists && !sameFile) {
        const int answer = AskUser(QStringLiteral("Файл {b}\"%1\"{n} переименовывается в файл {b}\"%2\"{n}, но такой "
                                                  "файл (%3) уже существует и его необходимо удалить. Продолжить?")
                                       .arg(EscapeMarkup(path), EscapeMarkup(newPath), EscapeMarkup(newPath)),
                                   QString(), VMB::YesNo | VMB::IconQuestion);
        if (answer != VMB::IdYes)
            return false;
        // NoBak makes the backup step a plain success, so the replaced file is deleted without a
        // copy. A .BAK file still goes to the trash through DeletePath.
        if (!MakeBakAndDelete(newPath, VFileFlags::Ask | VFileFlags::NoBak))
            return false;
    }
    if (RenamePath(path, newPath))
        return true;
    ShowError(FileErrorText(path, qt_error_string(errno)));
    return false;
}

// --- replace guard ------------------------------------------------------------------

void SetTrashUnavailableForTests(bool unavailable)
{
    g_trashUnavailable = unavailable;
}

void SetRenameFailuresForTests(int count, int error)
{
    g_renameFailures = count;
    g_renameFailureError = error;
}

void VFileReplaceGuard::SetTickCountForTests(uint32_t tickCount)
{
    g_tickCountForTests = tickCount;
}

// Frees the path for a new file by renaming the old one to a name with a hexadecimal tick suffix.
// If the rename fails a copy is tried, and in that case the old file also stays in place. When
// both fail the user is asked whether to cancel.
VFileReplaceGuard::VFileReplaceGuard(const QString &path)
    : m_path(path)
    , m_existed(FileExists(path) ? 1 : 0)
{
    if (!m_existed)
        return;
    uint32_t tick = TickCount();
    // Captures tick by reference, so calling it again after the increment gives the next name.
    // Tick 255 gives "<path>.FF", and if that is taken, "<path>.100".
    const auto savedName = [&] { return QStringLiteral("%1.%2").arg(m_path, QString::number(tick, 16).toUpper()); };
    m_savedPath = savedName();
    while (Exists(m_savedPath)) {
        ++tick;
        m_savedPath = savedName();
    }
    if (RenamePath(m_path, m_savedPath))
        return;
    if (QFile::copy(m_path, m_savedPath))
        return;
    const int answer = AskUser(
        QStringLiteral("Ошибка при создании временного файла.\r\n\r\nФайл: %1\r\n\r\nОтменить операцию?").arg(EscapeMarkup(m_savedPath)),
        QString(), VMB::YesNo | VMB::IconQuestion);
    // The question is whether to cancel, so Yes is the answer that marks the guard as failed;
    // Restore then refuses to touch the path.
    if (answer == VMB::IdYes)
        m_ok = 0;
}

VFileReplaceGuard::~VFileReplaceGuard()
{
    // A copy that could not be put back is the user's only old version, and
    // the message told the user where it is.
    if (m_existed && !m_savedPath.isEmpty() && !m_keepSaved)
        DeletePath(m_savedPath, VFileFlags::Ask);
}

bool VFileReplaceGuard::Restore()
{
    if (!m_ok)
        return false;
    // There was no file to begin with, so undoing means removing whatever has been written since.
    if (!m_existed) {
        DeletePath(m_path, 0);
        return true;
    }
    const bool deleted = DeletePath(m_path, VFileFlags::Ask);
    if (!deleted) {
        // Tells the destructor to leave the saved copy alone, since the old content has not gone
        // back under its own name.
        m_keepSaved = true;
        return false;
    }
    if (!RenamePath(m_savedPath, m_path)) {
        m_keepSaved = true;
        ShowError(QStringLiteral("Ошибка при восстановлении из временного файла.\r\n\r\nОшибка: %1\r\nФайлы: %2 --> %3")
                      .arg(EscapeMarkup(qt_error_string(errno)), EscapeMarkup(m_savedPath), EscapeMarkup(m_path)));
    }
    return deleted;
}

// --- status, size, CRC ------------------------------------------------------------------

bool GetFileSizeByFind(const QString &path, int64_t *size)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Without a wildcard the path is looked up directly. With one, the folder is listed in name
    // order and the first match decides, whether it is a file or a folder; a folder reports size
    // 0. size may be null when only existence matters.
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'))) {
        if (!info.exists())
            return false;
        if (size)
            *size = info.isDir() ? 0 : info.size();
        return true;
    }
    for (const QFileInfo &entry : ListEntries(info.path())) {
        if (VWildcardMask::Match(name, entry.fileName())) {
            if (size)
                *size = entry.isDir() ? 0 : entry.size();
            return true;
        }
    }
    return false;
}

bool GetFileStatusOrReport(const QString &path, VFileStatus &status)
{
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0) {
        ShowError(FileErrorText(path, qt_error_string(errno)));
        return false;
    }
    const QFileInfo info(path);
    status.created = info.birthTime();
    status.modified = info.lastModified();
    status.accessed = info.lastRead();
    status.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    status.attributes = (st.st_mode & S_IWUSR ? 0 : VFileStatus::ReadOnly)
        | (S_ISDIR(st.st_mode) ? VFileStatus::Directory : 0);
    status.fullName = info.absoluteFilePath();
    return true;
}

bool SetFileStatusOrReport(const QString &path, const VFileStatus &status)
{
    // Splits milliseconds into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns. An
    // invalid time keeps UTIME_OMIT, which tells utimensat to leave that timestamp as it is.
    const auto toSpec = [](const QDateTime &time) {
        struct timespec spec = {0, UTIME_OMIT};
        if (time.isValid()) {
            const qint64 ms = time.toMSecsSinceEpoch();
            spec.tv_sec = static_cast<time_t>(ms / 1000);
            spec.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
        }
        return spec;
    };
    // utimensat expects the access time first and the modification time second. The creation time
    // and size in status are not applied.
    const struct timespec times[2] = {toSpec(status.accessed), toSpec(status.modified)};
    if (::utimensat(AT_FDCWD, Native(path).constData(), times, 0) != 0) {
        ShowError(FileErrorText(path, qt_error_string(errno)));
        return false;
    }
    struct stat st;
    if (::stat(Native(path).constData(), &st) != 0) {
        ShowError(FileErrorText(path, qt_error_string(errno)));
        return false;
    }
    const bool readOnly = status.attributes & VFileStatus::ReadOnly;
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) != (st.st_mode & 07777) && ::chmod(Native(path).constData(), mode & 07777) != 0) {
        ShowError(FileErrorText(path, qt_error_string(errno)));
        return false;
    }
    return true;
}

bool CalcFileCRC(const QString &path, uint32_t *crc)
{
    // Cleared before the file is opened, so a caller that ignores a false answer reads 0 rather
    // than an old value.
    if (crc)
        *crc = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    uint32_t value = 0;
    QByteArray block(65535, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // The running value is passed back in, so the blocks form one checksum over the whole
        // file. An empty file keeps the value 0.
        value = CalcCRC32(block.constData(), got, value);
    }
    if (crc)
        *crc = value;
    return true;
}

// --- folders ---------------------------------------------------------------------------------

bool ListFolderTree(const QString &root, QStringList *files, QStringList *folders)
{
    if (!FileExists(root))
        return false;
    // The walk needs a folder list even when the caller does not want one, because that list is
    // also its queue.
    QStringList ownFolders;
    QStringList &list = folders ? *folders : ownFolders;
    list.clear();
    if (files)
        files->clear();
    list.append(root);
    // The list grows while it is read: subfolders are appended and visited later, so a parent
    // always stands before its children. DeleteFolderTree relies on this order.
    for (qsizetype i = 0; i < list.size(); ++i) {
        // A copy, not a reference, because appending to the list inside the loop may move its
        // elements.
        const QString folder = list.at(i);
        for (const QFileInfo &entry : ListEntries(folder)) {
            const QString name = entry.fileName();
            if (IsFolder(entry)) {
                // Folders whose names start with a full stop are neither listed nor entered. Files
                // with such names are listed.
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
    // Runs backwards because rmdir needs an empty folder. "/a", "/a/b", "/a/b/c" are removed as
    // "/a/b/c", "/a/b", "/a".
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        const QString &folder = folders.at(i);
        if (::rmdir(Native(folder).constData()) != 0) {
            ShowError(QStringLiteral("Ошибка при удалении директории {b}%1{n}\r\n%2").arg(EscapeMarkup(folder), EscapeMarkup(qt_error_string(errno))));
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
    // Counts the whole list, including entries the caller had put there before the call.
    return static_cast<int>(list.size());
}

int DeleteFilesInFolder(const QString &folder, const QString &mask)
{
    QString root = folder;
    TrimString(root);
    if (root.isEmpty() || mask.isEmpty())
        return 0;
    QStringList files;
    CollectFilesInFolder(files, root, mask);
    for (const QString &file : std::as_const(files))
        DeletePath(file, VFileFlags::Ask);
    // This is the number of files that matched, whether or not each deletion succeeded.
    return static_cast<int>(files.size());
}

int SplitPathComponents(const QString &path, QStringList &list)
{
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // A leading separator becomes an entry of its own, which is how an absolute path is told from
    // a relative one. "/a//b.doc" gives "/", "a", "b.doc": repeated separators produce no empty
    // parts.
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
    // The root entry does not count, so at least two named parts are needed: "/a" answers false
    // and leaves target alone, while "/a/b" goes on.
    if (parts.size() - (rooted ? 1 : 0) < 2)
        return false;
    target = parts.first();
    QString probe = parts.first();
    if (!rooted) {
        target += QLatin1Char('/');
        probe += QLatin1Char('/');
    }
    // Keeps the leading part of the path that exists. For "/a/b/c" where "/a" exists but "/a/b"
    // does not, target ends as "/a/" and the answer is still true. In a relative path the first
    // part is taken without a check.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        probe += parts.at(i);
        if (!Exists(probe))
            break;
        target += parts.at(i);
        if (i + 1 < parts.size())
            target += QLatin1Char('/');
        probe += QLatin1Char('/');
    }
    return true;
}

// --- further helpers ----------------------------------------------------------------------------

bool IsExistingFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    // Opening the file proves that it can be read, not merely that it is there. It is closed again
    // before IsFileHeldByOthers is asked.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    return !IsFileHeldByOthers(path);
}

int64_t GetDiskFreeBytes(const QString &path)
{
    const QStorageInfo storage(QFileInfo(path).absoluteFilePath());
    if (!storage.isValid())
        return 0;
    return storage.bytesAvailable() - 1;
}

// The return value says whether the comparison could be made, and equal carries the result. On
// false, equal is left unwritten. Files of different size are settled as unequal without reading
// them.
bool CompareFileContents(const QString &first, const QString &second, bool *equal)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    bool same = a.size() == b.size();
    constexpr qint64 kBlock = 65536;
    while (same) {
        const QByteArray x = a.read(kBlock);
        const QByteArray y = b.read(kBlock);
        if (a.error() != QFile::NoError || b.error() != QFile::NoError)
            return false;
        if (x != y)
            same = false;
        if (x.isEmpty())
            break;
    }
    if (equal)
        *equal = same;
    return true;
}

bool AppendFileAndDelete(const QString &target, const QString &source)
{
    QFile to(target);
    QFile from(source);
    // Existence is tested first because opening for ReadWrite would create a missing target.
    if (!to.exists() || !to.open(QIODevice::ReadWrite) || !from.open(QIODevice::ReadOnly))
        return false;
    to.seek(to.size());
    constexpr qint64 kBlock = 131072;
    for (;;) {
        const QByteArray block = from.read(kBlock);
        if (block.isEmpty())
            break;
        if (to.write(block) != block.size())
            return false;
    }
    from.close();
    to.close();
    return DeletePath(source, 0);
}

bool WipeAndDeleteFile(const QString &path, bool wipe)
{
    if (!wipe)
        return ::unlink(Native(path).constData()) == 0;
    // The new name stays in the same folder, so the rename does not have to cross file systems,
    // and it keeps the extension.
    QString folder = path;
    StripFileName(folder);
    QString extension;
    GetPathExtension(path, extension);
    const QString wipedPath = QStringLiteral("%1nuling_file_%2%3")
                                  .arg(folder)
                                  .arg(QRandomGenerator::global()->generate())
                                  .arg(extension);
    // Read before the rename, because afterwards nothing is left under the old path to measure.
    const qint64 length = QFileInfo(path).size();
    SetFileReadOnly(path, false);
    if (::rename(Native(path).constData(), Native(wipedPath).constData()) != 0)
        return ::unlink(Native(path).constData()) == 0;
    QFile file(wipedPath);
    // ReadWrite does not truncate, so the writes start at offset 0 and go over the existing
    // content.
    if (file.open(QIODevice::ReadWrite)) {
        quint32 noise[1024];
        QRandomGenerator::global()->fillRange(noise);
        // Whole blocks are written, so the last one may run past the old end: a length of 1500
        // takes two blocks, 2048 bytes.
        for (qint64 written = 0; written < length; written += 1024)
            file.write(reinterpret_cast<const char *>(noise), 1024);
        // flush hands Qt's own buffer to the system and fsync then pushes it to the device. In the
        // other order fsync would miss the bytes still held by QFile.
        file.flush();
        ::fsync(file.handle());
        file.close();
    }
    return ::unlink(Native(wipedPath).constData()) == 0;
}

// Makes the same backup as MakeBakFile but consults neither flags nor the setting, so an existing
// file is always to be renamed. A file that vanishes before the rename again counts as success.
bool MakeBakFileSimple(const QString &path, bool ask)
{
    QString source = path;
    TrimString(source);
    if (source.isEmpty() || !FileExists(source))
        return false;
    const QString bakPath = source + QStringLiteral(".BAK");
    if (!RemoveOldBackup(bakPath, ask))
        return false;
    const int renamed = RenameForBackup(source, bakPath, ask);
    if (renamed <= 0)
        return renamed == 0;
    SetFileReadOnly(bakPath, true);
    return true;
}
