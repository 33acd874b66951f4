#include "vfilechanges.h"

#include "vaskuser.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vfilecalls.h"
#include "vfilenames.h"
#include "vfilewriter.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"
#include "vtrash.h"
#include "vsystemerrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

using namespace VFileCalls;

namespace {

std::function<bool()> &BakSource()
{
    static std::function<bool()> source;
    return source;
}

// Backups of user edits are never deleted outright.
bool IsBakPath(const QString &path)
{
    return path.endsWith(QLatin1String(".BAK"), Qt::CaseInsensitive);
}

// One attempt at deleting; answers 0 or an error code with its text.
int DeleteOnce(const QString &path, bool toTrash, QString *errorText)
{
    if (!PathEntryExists(path))
        return 0;
    if (toTrash) {
        if (VTrash::MoveToTrash(path, nullptr, errorText))
            return 0;
        return PathEntryExists(path) ? EIO : 0;
    }
    if (::unlink(Native(path).constData()) == 0)
        return 0;
    const int code = errno;
    *errorText = FormatSystemError(code);
    return code;
}

// Renames with Retry or Cancel (when ask) on any failure but a missing file.
// Answers 1 renamed, 0 missing, -1 failed.
int RenameForBackup(const QString &path, const QString &bakPath, bool ask)
{
    for (;;) {
        if (Rename(path, bakPath))
            return 1;
        const int code = errno;
        if (IsMissingError(code))
            return 0;
        if (!ask || !AskRetry(QStringLiteral("Ошибка при создании BAK-файла!\n\nФайл: %1\r\nОшибка: %2")
                                  .arg(EscapeMarkup(bakPath), EscapeMarkup(FormatSystemError(code)))))
            return -1;
    }
}

// The first "<file>.<n>.BAK" that is free, for an older backup that cannot
// go to the trash.
QString FreeBackupName(const QString &bakPath)
{
    const QString stem = bakPath.chopped(4);
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1.%2.BAK").arg(stem).arg(n);
        if (!PathEntryExists(candidate))
            return candidate;
    }
}

// An older backup makes room for the new one: into the trash, or, where no
// trash can be had (no desktop, another file system), beside the file under
// a name of its own, so it is never lost. A failure of both asks Retry or
// Cancel when ask is set and fails quietly otherwise.
bool RemoveOldBackup(const QString &bakPath, bool ask)
{
    if (!PathEntryExists(bakPath))
        return true;
    bool wasReadOnly = false;
    if (!SetFileReadOnly(bakPath, false, &wasReadOnly))
        return false;
    for (;;) {
        if (MoveToTrash(bakPath) || !PathEntryExists(bakPath))
            return true;
        const QString kept = FreeBackupName(bakPath);
        if (Rename(bakPath, kept)) {
            if (wasReadOnly)
                SetFileReadOnly(kept, true);
            return true;
        }
        const int code = errno;
        if (IsMissingError(code))
            return true;
        if (!ask || !AskRetry(ErrorText(bakPath, FormatSystemError(code))))
            return false;
    }
}

} // namespace

void SetCreateBakOnRemoveSource(std::function<bool()> source)
{
    BakSource() = std::move(source);
}

bool CreateBakOnRemove()
{
    if (const auto &source = BakSource())
        return source();
    const VClientSettings *settings = VClientSettings::Instance();
    return settings && settings->m_CreateBakOnRemove != 0;
}

bool DeletePath(const QString &path, int flags)
{
    QString target = path;
    TrimString(target);
    if (target.isEmpty())
        return false;
    // A link goes as it is (removing it needs no right on what it leads to).
    struct stat entry;
    const bool link = ::lstat(Native(target).constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (!link && !SetFileReadOnly(target, false))
        return false;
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

bool SetFileReadOnly(const QString &path, bool readOnly, bool *former)
{
    const QByteArray native = Native(path);
    // The mode is changed on what was opened, never through a name looked up
    // again: a link put under the name at any moment is not followed.
    int handle = -1;
    for (;;) {
        handle = ::open(native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (handle >= 0)
            break;
        const int code = errno;
        if (IsMissingError(code))
            return true;
        if (!AskRetry(ErrorText(path, FormatSystemError(code))))
            return false;
    }
    const auto close = qScopeGuard([handle] { ::close(handle); });
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    // A link is not the file it names: whatever it leads to is left as it is.
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (former)
        *former = !(st.st_mode & S_IWUSR);
    const mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) == (st.st_mode & 07777))
        return true;
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(handle);
    for (;;) {
        if (::chmod(opened.constData(), mode & 07777) == 0)
            return true;
        int code = errno;
        // Without /proc the file is opened once more, again without
        // following a link, and changed through that handle.
        if (code == ENOENT && S_ISREG(st.st_mode)) {
            const int file = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (file < 0) {
                code = errno;
                if (code == ELOOP)
                    return false;
            } else {
                struct stat again;
                const bool same = ::fstat(file, &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
                const int changed = same ? ::fchmod(file, mode & 07777) : -1;
                code = errno;
                ::close(file);
                // Another file under the name by now: it is not the one asked about.
                if (!same)
                    return false;
                if (changed == 0)
                    return true;
            }
        }
        if (!AskRetry(ErrorText(path, FormatSystemError(code))))
            return false;
    }
}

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
    return MakeBakFile(path, flags) && DeletePath(path, flags);
}

bool RenameLocalFile(const QString &path, const QString &newName)
{
    if (!VNameValidator::Accepts(VNameValidator::Kind::FileName, newName)) {
        ShowError(ErrorText(path, FormatSystemError(EINVAL)));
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
        if (!MakeBakAndDelete(newPath, VFileFlags::Ask | VFileFlags::NoBak))
            return false;
    }
    if (Rename(path, newPath))
        return true;
    ShowError(ErrorText(path, FormatSystemError(errno)));
    return false;
}

bool RenameLocalFileIn(const VConfinedFolder &folder, const QString &name, const QString &newName)
{
    const QString path = folder.FilePath(name);
    if (!VNameValidator::Accepts(VNameValidator::Kind::FileName, newName)
        || !VNameValidator::Accepts(VNameValidator::Kind::FileName, name)) {
        ShowError(ErrorText(path, FormatSystemError(EINVAL)));
        return false;
    }
    if (newName == name)
        return true;
    const QString newPath = folder.FilePath(newName);
    struct stat from;
    struct stat to;
    const bool targetExists = ::fstatat(folder.Descriptor(), Native(newName).constData(), &to, AT_SYMLINK_NOFOLLOW) == 0;
    const bool sameFile = targetExists
        && ::fstatat(folder.Descriptor(), Native(name).constData(), &from, AT_SYMLINK_NOFOLLOW) == 0
        && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    if (targetExists && !sameFile) {
        // Replacing is never the default: Enter keeps the other file.
        const int answer = AskUser(QStringLiteral("Файл {b}\"%1\"{n} переименовывается в файл {b}\"%2\"{n}, но такой "
                                                  "файл (%3) уже существует и его необходимо удалить. Продолжить?")
                                       .arg(EscapeMarkup(path), EscapeMarkup(newPath), EscapeMarkup(newPath)),
                                   QString(), VMB::YesNo | VMB::IconQuestion, 1);
        if (answer != VMB::IdYes)
            return false;
        // The rename below replaces it in one step; a folder in its place
        // is not removed with it.
        if (S_ISDIR(to.st_mode)) {
            ShowError(ErrorText(newPath, FormatSystemError(EISDIR)));
            return false;
        }
    }
    if (const int error = folder.Rename(name, newName); error != 0) {
        ShowError(ErrorText(path, FormatSystemError(error)));
        return false;
    }
    return true;
}

bool AppendFileAndDelete(const QString &target, const QString &source)
{
    QFile from(source);
    const QByteArray native = Native(target);
    struct stat before;
    if (::stat(native.constData(), &before) != 0 || !from.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kBlock = 131072;
    QByteArray block = from.read(kBlock);
    while (!block.isEmpty()) {
        const QByteArray next = from.read(kBlock);
        // The source goes once the last block is in: that block is forced
        // to the disk (and every block before it with it), or a failure a
        // network file system reports only later would lose both.
        const VWriteDurability durability = next.isEmpty() ? VWriteDurability::Synced : VWriteDurability::Flushed;
        const VWriteResult appended = VFileWriter::AppendToFile(target, block, durability);
        block = next;
        if (!appended) {
            // The target goes back to what it was, not to half the source.
            [[maybe_unused]] const int cut = ::truncate(native.constData(), before.st_size);
            errno = appended.error;
            return false;
        }
    }
    from.close();
    return DeletePath(source, 0);
}

bool WipeAndDeleteFile(const QString &path, bool wipe)
{
    // The folder as it is now, opened once: the file is renamed, overwritten
    // and removed only through it, never through a link met on the way or
    // put under either name meanwhile.
    const QFileInfo info(path);
    const QString folderPath = QFileInfo(info.absolutePath()).canonicalFilePath();
    VConfinedFolder folder;
    if (folderPath.isEmpty() || !folder.Open(folderPath, folderPath))
        return false;
    return WipeAndDeleteFileIn(folder, info.fileName(), wipe);
}

bool WipeAndDeleteFileIn(const VConfinedFolder &folder, const QString &name, bool wipe)
{
    if (!wipe)
        return folder.Remove(name) == 0;
    QString extension;
    GetPathExtension(name, extension);
    const QString wipedName =
        QStringLiteral("nuling_file_%1%2").arg(QRandomGenerator::global()->generate()).arg(extension);
    // Only a plain file is overwritten: what a link leads to is not ours.
    if (!folder.IsFile(name))
        return folder.Remove(name) == 0;
    folder.SetReadOnly(name, false);
    if (folder.Rename(name, wipedName) != 0)
        return folder.Remove(name) == 0;
    const int file = ::openat(folder.Descriptor(), QFile::encodeName(wipedName).constData(),
                              O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode)) {
        quint32 noise[1024];
        QRandomGenerator::global()->fillRange(noise);
        for (qint64 written = 0; written < st.st_size; written += qint64(sizeof noise)) {
            const qint64 part = std::min<qint64>(qint64(sizeof noise), st.st_size - written);
            if (::write(file, noise, size_t(part)) != part)
                break;
        }
        ::fsync(file);
    }
    if (file >= 0)
        ::close(file);
    return folder.Remove(wipedName) == 0;
}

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

bool WriteBufferToFile(const QString &path, const QByteArray &data, bool append)
{
    // Appended, the record goes on whole or not at all; replaced, the old
    // file stays whole until the new one is complete.
    const VWriteResult written = append ? VFileWriter::AppendToFile(path, data) : VFileWriter::WriteFile(path, data);
    if (written)
        return true;
    // A file that could not be made or opened fails before any byte moves;
    // everything else is a failure of the write itself.
    const QString text = IsOpeningError(written.error) ? QStringLiteral("Ошибка открытия файла для записи\r\n(файл: %1)").arg(path)
                                 : QStringLiteral("Ошибка при записи в файл %1").arg(path);
    AskUser(text + QStringLiteral("\r\n\r\n") + FormatSystemError(written.error), QString(), VMB::Ok | VMB::IconHand);
    return false;
}
