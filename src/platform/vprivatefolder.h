#pragma once

#include <QString>

// Folders and sockets only this user may reach. Local sockets that carry a
// login, a profile or a script live in such a folder: a folder another user
// made first, or one that is a symbolic link, would let that user listen in
// our place.
namespace VPrivateFolder {

// A real folder (not a link) owned by us that nobody else may enter or
// list (no group or other bits).
bool IsPrivateFolder(const QString &path);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is private, else
// <cache>/tessivo-run-<host> in the user's own cache folder, else (no usable
// home, or a path too long for a socket) <temp>/tessivo-<uid>; made 0700
// when missing. Checked again at every call. Empty when none can be
// trusted; refused then names the folder that was refused.
QString RuntimeFolder(QString *refused = nullptr);

// What lies at the path: nothing, a socket of ours, or something else (a
// file of another user, a link, a plain file) that must be left alone.
enum class Entry { Missing, OwnSocket, Foreign };
Entry InspectSocket(const QString &path);

// Whether the peer process of a connected local socket runs as this user.
bool IsOwnPeer(int descriptor);

} // namespace VPrivateFolder
