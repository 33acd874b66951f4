#pragma once

#include "vmessage.h"

#include <QList>
#include <QString>

#include <cstdint>

// One record of the message file with where it starts.
struct VMessageFileEntry
{
    qint64 position = -1;
    int32_t magic = 0;
    VMessage message = VMessage::Blank();

    bool IsReceived() const { return magic == VMessage::kMagicReceived; }
    bool IsSent() const { return magic == VMessage::kMagicSent; }
    bool IsDeleted() const { return magic == VMessage::kMagicDeleted; }
};
Q_DECLARE_TYPEINFO(VMessageFileEntry, Q_RELOCATABLE_TYPE);

// The local history of sent and received messages: records one after
// another, no header. Records are only ever appended; deleting one changes
// its magic in place so later records keep their positions. Reading stops at
// the first record that cannot be read, so a damaged tail never hides the
// records before it.
class VMessageFile
{
public:
    explicit VMessageFile(const QString &path) : m_path(path) {}

    const QString &Path() const { return m_path; }
    // Where a damaged tail is set aside before the file is repaired; a copy
    // set aside earlier is never overwritten, the next one gets a number.
    QString DamagedPath() const { return m_path + QStringLiteral(".damaged"); }
    // Where the last Append set the damaged file aside; empty when it found
    // nothing damaged.
    const QString &LastSetAsidePath() const { return m_setAside; }
    // Whether bytes follow the last readable record.
    bool HasDamagedTail() const;

    // Appends one record at the end, creating the file. When the file has a
    // tail that cannot be read (an earlier run stopped mid-write), the whole
    // file is first copied to DamagedPath() and the file rewritten without
    // the tail, so the new record stays reachable. A record that cannot be
    // written whole is cut off again. The message keeps its trimmed text.
    bool Append(VMessage &message, int32_t magic);
    // Every readable record in file order; deleted ones only when asked.
    QList<VMessageFileEntry> List(bool withDeleted = false) const;
    bool MarkDeleted(qint64 position);
    // Replaces the whole file with these records, in order (temporary file
    // and rename); positions in the entries are not used.
    bool Rewrite(const QList<VMessageFileEntry> &entries);
    // Drops the deleted records (a damaged tail is set aside first).
    bool Compact();
    // The errno of the last failed Append, Rewrite or Compact.
    int LastError() const { return m_error; }

private:
    // Byte offset where the readable records end.
    qint64 ReadableEnd() const;
    // Sets a damaged tail aside (a copy of the whole file) and rewrites the
    // file without it; true when there was none.
    bool RepairTail();

    // The first free name for a copy of a damaged file.
    QString FreeDamagedPath() const;

    bool Fail(int error);

    QString m_path;
    QString m_setAside;
    int m_error = 0;
};
