#pragma once

#include <QString>

#include <cstdint>

class VConfinedFolder;

// Paths that another program hands to a command. They must be absolute; the
// folders on the way are resolved, the last part is taken as it stands (a
// symbolic link there is refused, never followed).
namespace VCallerPaths {

enum class Kind {
    Missing,     // nothing at that path
    RegularFile, // a plain file
    Directory,   // a directory
    Other,       // a symbolic link, a device, a socket, ...
};

struct Resolved
{
    bool absolute = false; // false: a relative path (nothing else is filled)
    QString path;          // the canonical folder of the entry joined with its name
    Kind kind = Kind::Missing;
};

// Looks at the path without following a link in its last part.
Resolved Resolve(const QString &path);

// Why the client will not write into this folder for a caller; empty when
// it may. Every folder on the way is looked at as the system walks it: a
// symbolic link owned by another user (not root) is refused, and so is a
// folder others may write into without the sticky rule (they could put a
// link of theirs in place of a folder or file of the path).
QString UntrustedFolderReason(const QString &folder);
// The same for the folder of a path as a caller gave it (before any of its
// links were resolved).
QString UntrustedPathReason(const QString &given);

// Why an entry at the path must not be reused for a caller (it belongs to
// another user); empty when nothing is there or it is the user's own.
QString ForeignEntryReason(const QString &path);

// Opens the folder of a file the client writes for a caller and judges
// what is at the file's name: nothing, or a regular file of the user's
// own, may be replaced; a link, any other kind of entry, a file of another
// user or a folder on the way that cannot be trusted is refused. 0 with the
// folder open and the file's plain name in name, or the errno and, for a
// refusal of the client's own, its reason in refusal.
int OpenFolderForWriting(const QString &path, VConfinedFolder &folder, QString &name, QString *refusal = nullptr);

} // namespace VCallerPaths
