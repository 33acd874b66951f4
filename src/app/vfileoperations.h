#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The program's layer over the file system for document files, working
// copies and cache folders. Operations that can fail because another program
// holds a file take flags and, with VFileFlags::Ask, offer Retry or Cancel
// with the system's error text; without it they fail quietly. A missing file
// counts as already deleted. "Read-only" is the absence of write permission.
namespace VFileFlags {
inline constexpr int Ask = 1;     // on failure ask Retry or Cancel
inline constexpr int Trash = 2;   // into the trash instead of deleting
inline constexpr int KeepBak = 4; // keep a ".BAK" copy even when the setting is off
inline constexpr int NoBak = 8;   // never keep a ".BAK" copy
} // namespace VFileFlags

// The setting that asks for ".BAK" copies before a file is removed: [Main]
// CreateBakOnRemove of the settings (off without settings). A source set here
// takes its place (tests).
void SetCreateBakOnRemoveSource(std::function<bool()> source);
bool CreateBakOnRemove();

// True when the path names an existing file or folder.
bool FileExists(const QString &path);
// True when the path is gone afterwards. Flags Ask and Trash. A ".BAK" copy
// is always moved to the trash, never deleted outright.
bool DeletePath(const QString &path, int flags);
// Sets or clears the read-only state; true on success or when the file does
// not exist. former receives the state before.
bool SetFileReadOnly(const QString &path, bool readOnly, bool *former = nullptr);
// True when the caller may go on; when a backup is wanted (KeepBak, or the
// setting without NoBak) renames the file to its path plus ".BAK", read-only,
// stamped with the current time. An older backup goes to the trash.
bool MakeBakFile(const QString &path, int flags);
// MakeBakFile, then DeletePath with the same flags; false also for a missing file.
bool MakeBakAndDelete(const QString &path, int flags);
// Renames the file within its folder; asks before replacing another file.
bool RenameLocalFile(const QString &path, const QString &newName);

// Kept on the stack around a download that overwrites a local file: moves
// the current file aside (to "<path>.<hex tick count>") and puts it back on
// Restore; the copy is deleted when the guard ends, unless it could not be
// put back.
class VFileReplaceGuard
{
public:
    explicit VFileReplaceGuard(const QString &path);
    ~VFileReplaceGuard();
    VFileReplaceGuard(const VFileReplaceGuard &) = delete;
    VFileReplaceGuard &operator=(const VFileReplaceGuard &) = delete;

    bool IsOk() const { return m_ok != 0; }
    // After a failed download: removes the new file and brings the old one back.
    bool Restore();
    const QString &SavedPath() const { return m_savedPath; }

    // Test hook: the tick count the next guard starts from (0: the system's).
    static void SetTickCountForTests(uint32_t tickCount);

private:
    QString m_path;
    QString m_savedPath;
    int m_ok = 1;
    int m_existed = 0;
    bool m_keepSaved = false;
};

// Status of a file as the status calls read and write it. Creation time is
// read where the file system keeps it and never written.
struct VFileStatus
{
    QDateTime created;
    QDateTime modified;
    QDateTime accessed;
    int64_t size = 0;
    uint32_t attributes = 0; // ReadOnly, Directory
    QString fullName;

    static constexpr uint32_t ReadOnly = 0x01;
    static constexpr uint32_t Directory = 0x10;
};

// True and the size of the first file the path (which may hold wildcards in
// its name) finds.
bool GetFileSizeByFind(const QString &path, int64_t *size);
// Read or write a file's status; a failure is reported to the user.
bool GetFileStatusOrReport(const QString &path, VFileStatus &status);
bool SetFileStatusOrReport(const QString &path, const VFileStatus &status);
// CRC-32 of the whole file; false and 0 when it cannot be read.
bool CalcFileCRC(const QString &path, uint32_t *crc);

// The tree below root, breadth first; folders whose names begin with "." are
// neither listed nor entered, and links are listed as files. False when the
// root does not exist.
bool ListFolderTree(const QString &root, QStringList *files, QStringList *folders);
// Deletes the tree (after asking, with ask); true when it is gone or never was.
bool DeleteFolderTree(const QString &root, bool ask);
// Appends the files of one folder that the mask selects ("*.*" and "*" take
// all) and whose names do not begin with "."; answers the list's count.
int CollectFilesInFolder(QStringList &list, const QString &folder, const QString &mask);
// Deletes the files CollectFilesInFolder finds; answers how many it found.
int DeleteFilesInFolder(const QString &folder, const QString &mask);
// The path with every component after the root in its short form; there are
// no short names here, so it is the path as far as it exists. False for a
// path of fewer than two components.
bool GetShortPathForm(const QString &path, QString &target);
// Appends the components of a path (the root "/" first for an absolute
// path); answers the list's count.
int SplitPathComponents(const QString &path, QStringList &list);

// Test hook: the next count renames of this layer fail with the error.
void SetRenameFailuresForTests(int count, int error);
// Test hook: while set, no file can go to the trash (no desktop, another
// file system).
void SetTrashUnavailableForTests(bool unavailable);

// Further helpers.
bool IsExistingFile(const QString &path);
// Free bytes for the user on the file system of the path, less one; 0 on failure.
int64_t GetDiskFreeBytes(const QString &path);
bool CompareFileContents(const QString &first, const QString &second, bool *equal);
bool AppendFileAndDelete(const QString &target, const QString &source);
// With wipe, overwrites the content with random bytes under a new name first.
bool WipeAndDeleteFile(const QString &path, bool wipe);
// MakeBakFile with a backup always wanted and no time stamp.
bool MakeBakFileSimple(const QString &path, bool ask);
