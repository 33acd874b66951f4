#pragma once

#include <QString>

#include <cstdint>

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

// Opens a file the client writes for a caller: a missing one is created
// exclusively and private (the mode, less the umask), an existing regular
// file of the user's own is emptied; a link, any other kind of entry, a file
// of another user or a folder on the way that cannot be trusted is refused.
// The descriptor (to be closed by the caller), or -1 with errno set and, for
// a refusal of the client's own, its reason in refusal.
int OpenForWriting(const QString &path, QString *refusal = nullptr, int newFileMode = 0600);

} // namespace VCallerPaths
