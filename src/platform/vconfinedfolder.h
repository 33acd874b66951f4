#pragma once

#include "vfilewriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// A folder outside the program's own, opened once and then used only
// through its descriptor: the file is created, renamed, stamped and
// removed relative to it, so a folder on the way swapped for a link after
// the folder was checked cannot carry the write (or the removal) elsewhere.
// The folder is opened beneath a root the caller trusts (an allowed
// folder, the folder the user chose), and no link is followed on the way:
// both are given as checked, with every link already resolved, so a link
// met now was put there since.
class VConfinedFolder
{
public:
    VConfinedFolder() = default;
    ~VConfinedFolder();
    VConfinedFolder(VConfinedFolder &&other) noexcept;
    VConfinedFolder &operator=(VConfinedFolder &&other) noexcept;
    VConfinedFolder(const VConfinedFolder &) = delete;
    VConfinedFolder &operator=(const VConfinedFolder &) = delete;

    // Opens folder, which must be root or lie below it (absolute paths).
    // With create, the missing folders below root are made on the way. On
    // failure IsOpen() is false and Error() has the errno: ELOOP or
    // ENOTDIR for a link met on the way, EXDEV for a folder not beneath
    // root.
    bool Open(const QString &root, const QString &folder, bool create = false);
    void Close();

    bool IsOpen() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }
    int Error() const { return m_error; }
    const QString &Path() const { return m_path; }
    QString FilePath(const QString &name) const;
    // Whether the errno means a link or a way out met on the way.
    static bool IsLeadingOut(int error);

    // Replaces or creates the file name inside the folder (a temporary
    // file beside it, renamed over it once every byte is down).
    VWriteResult WriteFile(const QString &name, const QByteArray &data,
                           VWriteDurability durability = VWriteDurability::Synced) const;
    // The kind of what is under the name, never following a link: 0 when
    // nothing is there, else the st_mode; errno on failure in *error.
    unsigned Mode(const QString &name, int *error = nullptr) const;
    bool IsLink(const QString &name) const;
    bool IsFile(const QString &name) const;
    // Whether a plain file (no link) is under the name, with its
    // modification time.
    bool FileStatus(const QString &name, QDateTime *modified = nullptr) const;
    // The errno, or 0. A link under the name is removed or renamed itself,
    // never what it leads to. Every name of these calls is a plain name: one
    // with a separator, "." or ".." is refused with EINVAL.
    int Remove(const QString &name) const;
    int Rename(const QString &from, const QString &to) const;
    // A second name (a hard link) for the file from; file systems without
    // hard links (FAT, many network shares) refuse it.
    int Link(const QString &from, const QString &to) const;
    // The modification time of a file (not through a link).
    int SetModified(const QString &name, const QDateTime &time) const;
    // Clears or sets the write permission bits of a file (not through a link).
    int SetReadOnly(const QString &name, bool readOnly) const;

    // Opens the file for reading only when a plain file (no link, no device)
    // is under the name: the descriptor (the caller closes it), or -1 with
    // the errno in *error (ELOOP for a link, EINVAL for another kind).
    int OpenFileForReading(const QString &name, int *error = nullptr) const;
    // The same for a file in a folder below this one (relative, as a page
    // names the pictures beside it): no link is followed on the way, and a
    // path that is absolute or climbs out is refused with EXDEV.
    int OpenFileBelowForReading(const QString &relative, int *error = nullptr) const;
    // Moves the file from this folder to to inside target (this one too),
    // never through a link; a file under to is replaced. The errno, or 0.
    int RenameInto(const QString &from, const VConfinedFolder &target, const QString &to) const;
    // Copies the file of this folder over to inside target, whole or not at
    // all, with its modification time and permission bits (a read-only
    // copy stays read-only). The errno, or 0.
    int CopyInto(const QString &from, const VConfinedFolder &target, const QString &to) const;

    // Test hook: the kernel's way past links (openat2) answers with this
    // errno, as a sandbox or an older kernel would; 0: as the kernel does.
    static void SetOpenat2RefusalForTests(int error);

    // Called with the folder asked for, between the caller's check and the
    // opening, so a test can change what lies on the way.
    static void SetBeforeOpenHookForTests(std::function<void(const QString &)> hook);
    // Called with the file's path once a file was put in place inside a
    // folder opened so (by WriteFile, or by a writer on the descriptor that
    // says so through Written), so a test can change what lies on the way
    // before the steps that follow the write.
    static void SetAfterWriteHookForTests(std::function<void(const QString &)> hook);
    void Written(const QString &name) const;

private:
    int m_descriptor = -1;
    int m_error = 0;
    QString m_path;
};
