#pragma once

#include <QString>

// The data folder holds password hashes and every stored document: nobody
// but the server's own account may read it. Folders are made 0700 and files
// 0600 whatever the umask of whoever started the server.
namespace VPrivateFiles {

// Creates the folder and any missing parents as 0700 (existing parents are
// left alone); false when it cannot be made.
bool MakeFolder(const QString &path);
// Sets 0700 on a folder, 0600 on a file; false when that fails.
bool RestrictFolder(const QString &path);
bool RestrictFile(const QString &path);
// Creates an empty file as 0600 unless it exists (then only restricts it).
bool CreateFile(const QString &path);

} // namespace VPrivateFiles
