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

// Opens a file the client writes for a caller: an existing regular file is
// emptied, a missing one created exclusively; a link or any other kind of
// entry is refused. The descriptor (to be closed by the caller), or -1 with
// errno set.
int OpenForWriting(const QString &path, int newFileMode = 0644);

} // namespace VCallerPaths
