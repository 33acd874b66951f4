#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

// Every file the program writes goes through here. The bytes go to a
// temporary file beside the target, every write, the flush and (where the
// data matter) the sync are checked, and only then is the temporary file
// renamed over the target. On any failure the old file stays byte for byte
// as it was, the temporary file is removed, and the caller gets the
// system's error number. QSaveFile is not enough: Qt keeps a small write in
// its buffer, and when the flush at commit fails on a full disk it still
// renames the empty temporary file over the target.
//
// A replaced file keeps its permission bits and, where the user may give
// it, its group. What a rename cannot carry is lost: the new file is a new
// inode, so other hard links to the old one keep the old content, and its
// access control lists and extended attributes are not copied.

// What the caller asks of a finished file.
enum class VWriteDurability {
    // Written and closed without error, then renamed: survives the program,
    // not necessarily a power cut.
    Flushed,
    // Forced to the disk before the rename, and the rename itself after it.
    Synced,
};

// The outcome of a write: 0, or the errno of the step that failed.
struct [[nodiscard]] VWriteResult
{
    int error = 0;

    bool Ok() const { return error == 0; }
    explicit operator bool() const { return error == 0; }
};

// The system calls of a write that a test may make fail.
enum class VFileStep {
    Open,  // the temporary file, or the file appended to
    Write,
    Chown, // the group of a replaced file
    Chmod,
    Sync,
    Close,
    Rename,
    Link, // a hard link inside a folder (VConfinedFolder::Link)
};

class VSafeFile;

namespace VFileWriter {

// Replaces (or creates) the file at path with data. A link at the path is
// replaced, never followed; a new file gets the mode the umask allows, a
// replaced one keeps its permissions.
VWriteResult WriteFile(const QString &path, const QByteArray &data,
                       VWriteDurability durability = VWriteDurability::Synced);

// The same inside a folder already open (a descriptor opened with
// O_DIRECTORY): name is a plain name, without a separator. The caller keeps
// the descriptor; nothing is resolved by path again.
VWriteResult WriteFileAt(int folderDescriptor, const QString &name, const QByteArray &data,
                         VWriteDurability durability = VWriteDurability::Synced);

// Appends one record to the file at path (made when missing): the whole
// record or nothing; a part written before a failure is cut back off. The
// file is locked (flock) from the append to the cut, so a record another
// appender adds meanwhile is never cut with it. Ask Synced where losing the
// record matters: a network file system may report a failed write only at
// the close, when the record can no longer be cut back.
VWriteResult AppendToFile(const QString &path, const QByteArray &record,
                          VWriteDurability durability = VWriteDurability::Flushed);

// Copies the file at source through target (a VSafeFile not yet opened, of
// either form, its mode rules set): the target's name holds either its old
// file or the whole copy. The errno of the open, the read or the write that
// failed, never a guess.
VWriteResult CopyFile(const QString &source, VSafeFile &target,
                      VWriteDurability durability = VWriteDurability::Synced);
// The same from a file already opened for reading (read from where it
// stands; the caller closes it).
VWriteResult CopyFile(int source, VSafeFile &target, VWriteDurability durability = VWriteDurability::Synced);

// The permission bits a new file gets: what the umask leaves of 0666.
unsigned NewFileMode();
// mode with the write bits added that a new file would get (the owner's
// always): a file made read-only for viewing given back to the user.
unsigned WritableMode(unsigned mode);

// Test hook: called before each step with the name of the file the step
// is for (the target, not the temporary name); an errno it returns makes
// the step fail with it as the system would have, 0 lets the step run.
void SetFaultHookForTests(std::function<int(VFileStep, const QString &)> hook);
// The errno the hook asks for at this step, or 0 (for the platform's other
// callers of these system calls).
int InjectedFault(VFileStep step, const QString &name);
// Whether name (a plain name) is one this writer gives the temporary file of
// target (a plain name) while writing it: such a file outlives only a write
// that was killed midway.
bool IsTemporaryNameFor(const QString &name, const QString &target);

} // namespace VFileWriter

// A file written in pieces (a stream, a download, a QTextStream) under the
// same rules: nothing reaches the target until Commit() succeeds. Every
// write goes straight to the temporary file (no buffer that could hide a
// failure) and the first failure is kept: later writes are refused and
// Commit() returns it. Destroyed without a successful Commit(), the
// temporary file is removed and the target is left alone.
class VSafeFile : public QIODevice
{
public:
    explicit VSafeFile(const QString &path);
    // Inside a folder already open; the descriptor must outlive this object.
    VSafeFile(int folderDescriptor, const QString &name);
    ~VSafeFile() override;

    VSafeFile(const VSafeFile &) = delete;
    VSafeFile &operator=(const VSafeFile &) = delete;

    // Opens the temporary file (QIODevice::WriteOnly, with Text or not); the
    // errno of a failure is then Error().
    bool open(OpenMode mode) override;
    VWriteResult Open() { return {open(QIODevice::WriteOnly) ? 0 : m_error}; }

    // Checks every write so far, syncs where asked, renames into place.
    VWriteResult Commit(VWriteDurability durability = VWriteDurability::Synced);
    // Drops the temporary file; the target stays as it was.
    void Cancel();

    // The permission bits the finished file gets whether it is new or
    // replaces one (a file made private for its reader), instead of the
    // usual rule; -1: the usual rule.
    void SetMode(int mode) { m_mode = mode; }
    // The permission bits a new file gets instead of what the umask
    // allows; a replaced file still keeps its own. -1: the usual rule.
    void SetNewFileMode(int mode) { m_newMode = mode; }
    // Writes what is left of the open file descriptor (a copy): 0, or the
    // errno of the read or the write that failed, which is kept as for any
    // write.
    int WriteFrom(int descriptor);
    // The errno of the first failure, or 0.
    int Error() const { return m_error; }
    // The target's path (the name inside the folder for the folder form).
    QString TargetName() const { return m_name; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void Fail(int error);
    void KeepGroup(unsigned group);
    void SetFileMode(unsigned mode, bool asked);

    QString m_name;
    int m_folder = -1;
    bool m_ownsFolder = false;
    int m_descriptor = -1;
    QByteArray m_target;
    QByteArray m_temporaryName;
    int m_error = 0;
    bool m_committed = false;
    int m_mode = -1;
    int m_newMode = -1;
};
