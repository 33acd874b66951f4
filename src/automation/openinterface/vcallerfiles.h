#pragma once

#include "vconfinedfolder.h"

#include <QString>

#include <cerrno>
#include <cstdint>
#include <memory>

// Paths and files that callers of the external commands name. A caller's
// path must be absolute; it is used in its canonical form (symbolic links
// of its folders resolved, "." and ".." gone). The files the client writes
// for a caller never follow a symbolic link in their last part, a new file
// is created exclusively, and only a regular file is written over.
namespace OpenInterfaceFiles {

// The canonical form of an absolute path whose folder exists (the file
// itself need not); empty when the path is relative or its folder missing.
QString CanonicalCallerPath(const QString &path);

// Writes the bytes into the file, replaced whole: the old file stays as it
// was until every byte is down. A new file is private to the user; an
// existing regular file of the user's keeps its mode
// (VCallerPaths::OpenFolderForWriting judges the path). On failure false,
// with the system's error number in osError and, when the client itself
// refused the path, the reason in refusal.
bool WriteCallerFile(const QString &path, const QByteArray &bytes, int &osError, QString *refusal = nullptr);

// A file for a caller written in pieces, under the rules of
// WriteCallerFile: nothing reaches the caller's path before Commit().
class VCallerFile
{
public:
    // 0, or the errno (and the client's own reason in refusal).
    int Open(const QString &path, QString *refusal = nullptr);
    // False once any write failed; Error() then has its errno.
    bool Write(const QByteArray &bytes);
    // 0, or the errno of the first failure.
    int Commit();
    int Error() const { return m_file ? m_file->Error() : EBADF; }

private:
    VConfinedFolder m_folder;
    std::unique_ptr<VSafeFile> m_file;
};

// One line per id, "<id>\r\n", in the given order.
QByteArray IdLines(const QList<int32_t> &ids);

} // namespace OpenInterfaceFiles
