#pragma once

#include "vfileexistence.h"

#include <QByteArray>
#include <QString>

#include <functional>

class VConfinedFolder;

// The program's layer over the file system for document files, working
// copies and cache folders. Operations that can fail because another program
// holds a file take flags and, with VFileFlags::Ask, offer Retry or Cancel
// with the system's error text; without it they fail quietly. A missing file
// counts as already deleted. "Read-only" is the absence of write permission.
namespace VFileFlags {
inline constexpr int Ask = 1;     // on failure ask Retry or Cancel
inline constexpr int Trash = 2;   // into the trash instead of deleting
inline constexpr int KeepBak = 4; // keep a ".BAK" copy even when the setting is off
inline constexpr int NoBak = 8;   // never keep a ".BAK" copy
} // namespace VFileFlags

// The setting that asks for ".BAK" copies before a file is removed: [Main]
// CreateBakOnRemove of the settings (off without settings). A source set here
// takes its place (tests).
void SetCreateBakOnRemoveSource(std::function<bool()> source);
bool CreateBakOnRemove();

// True when the path is gone afterwards. Flags Ask and Trash. A ".BAK" copy
// is always moved to the trash, never deleted outright.
bool DeletePath(const QString &path, int flags);
// Sets or clears the read-only state; true on success or when the file does
// not exist. former receives the state before. A link is never followed:
// false, and what it leads to keeps its state.
bool SetFileReadOnly(const QString &path, bool readOnly, bool *former = nullptr);
// True when the caller may go on; when a backup is wanted (KeepBak, or the
// setting without NoBak) renames the file to its path plus ".BAK", read-only,
// stamped with the current time. An older backup goes to the trash.
bool MakeBakFile(const QString &path, int flags);
// MakeBakFile, then DeletePath with the same flags; false also for a missing file.
bool MakeBakAndDelete(const QString &path, int flags);
// Renames the file within its folder; asks before replacing another file.
bool RenameLocalFile(const QString &path, const QString &newName);
// The same inside a folder opened once (a document's local copy): the
// file name is renamed to newName there, and a different file under
// newName is replaced only with the user's say; nothing is looked up by
// path, so a folder swapped for a link since it was opened is never
// reached through.
bool RenameLocalFileIn(const VConfinedFolder &folder, const QString &name, const QString &newName);
// MakeBakFile with a backup always wanted and no time stamp.
bool MakeBakFileSimple(const QString &path, bool ask);
// Appends the source file to the target, then deletes the source.
bool AppendFileAndDelete(const QString &target, const QString &source);
// With wipe, overwrites the content with random bytes under a new name first.
bool WipeAndDeleteFile(const QString &path, bool wipe);
// The same for the file name inside a folder opened once.
bool WipeAndDeleteFileIn(const VConfinedFolder &folder, const QString &name, bool wipe);
// Writes (or appends) bytes to a file; a failure is reported and answers
// false. A rewrite replaces the file in one step.
bool WriteBufferToFile(const QString &path, const QByteArray &data, bool append);
