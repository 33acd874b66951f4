#pragma once

#include <QString>

#include <cstdint>

// Paths and files that callers of the external commands name. A caller's
// path must be absolute; it is used in its canonical form (symbolic links
// of its folders resolved, "." and ".." gone). The files the client writes
// for a caller never follow a symbolic link in their last part, a new file
// is created exclusively, and only a regular file is written over.
namespace OpenInterfaceFiles {

// The canonical form of an absolute path whose folder exists (the file
// itself need not); empty when the path is relative or its folder missing.
QString CanonicalCallerPath(const QString &path);

// Writes the bytes into the file: a missing file is created exclusively and
// private, an existing regular file of the user's is truncated first
// (VCallerPaths::OpenForWriting). On failure false, with the system's error
// number (errno) in osError and, when the client itself refused the path,
// the reason in refusal.
bool WriteCallerFile(const QString &path, const QByteArray &bytes, int &osError, QString *refusal = nullptr);

// One line per id, "<id>\r\n", in the given order.
QByteArray IdLines(const QList<int32_t> &ids);

} // namespace OpenInterfaceFiles
