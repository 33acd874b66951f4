#pragma once

#include <QList>
#include <QString>

#include <cstdint>

class VConfinedFolder;

// Whether another program holds a file. There is no sharing mode to test
// here, so three signals stand in for it: another process has the file open,
// an editor's lock file lies beside it, or the program we started for it is
// still running. The user can always end an edit by hand when an editor
// leaves none of them behind.

// Codes of the answer.
namespace VFileHold {
inline constexpr int Free = 0;
inline constexpr int Sharing = 32; // another program holds the file
inline constexpr int Lock = 33;    // another program has locked a part of it
} // namespace VFileHold

// 0 when the file is free (or cannot be opened for another reason, after one
// retry a second later), 32 when another program holds it, 33 when another
// process has a lock on it. Safe to call from any thread.
int CanOpenExclusively(const QString &path);
// The same for a plain file under the name inside the folder, never through
// a link (a link or another kind of file there counts as free): the form for
// a document's local copy, whose folder may be swapped for a link since it
// was opened.
int CanOpenExclusively(const VConfinedFolder &folder, const QString &name);

// The three signals, without opening the file or waiting.
bool IsFileHeldByOthers(const QString &path);

// The editor lock files that may lie beside a file: ".~lock.NAME#", "~$NAME",
// ".NAME.swp", ".#NAME".
QStringList EditorLockFilesFor(const QString &path);

// Remembers the process started for a file (by the program starter); while it
// runs the file counts as held.
void RegisterStartedProgram(const QString &path, int64_t pid);

// The processes started for a file that still run.
QList<int64_t> StartedProgramIds(const QString &path);
