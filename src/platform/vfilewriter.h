#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Every file the program writes goes through here. The bytes go to a
// temporary file beside the target, every write, the flush and (where the
// data matter) the sync are checked, and only then is the temporary file
// renamed over the target. On any failure the old file stays byte for byte
// as it was, the temporary file is removed, and the caller gets the
// system's error number. QSaveFile is not enough: Qt keeps a small write in
// its buffer, and when the flush at commit fails on a full disk it still
// renames the empty temporary file over the target.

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
// record or nothing; a part written before a failure is cut back off.
VWriteResult AppendToFile(const QString &path, const QByteArray &record,
                          VWriteDurability durability = VWriteDurability::Flushed);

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

    QString m_name;
    int m_folder = -1;
    bool m_ownsFolder = false;
    int m_descriptor = -1;
    QByteArray m_target;
    QByteArray m_temporaryName;
    int m_error = 0;
    bool m_committed = false;
    int m_mode = -1;
};
