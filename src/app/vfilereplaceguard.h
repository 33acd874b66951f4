#pragma once

#include <QString>

#include <cstdint>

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

