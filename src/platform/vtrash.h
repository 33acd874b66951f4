#pragma once

#include <QString>

// Moving a file to the desktop's trash. QFile::moveToTrash alone is not
// trusted: when the home trash folder cannot be made it "succeeds" by moving
// the file into files/ under the current directory. Here the home trash is
// made first, and a file that did not land in a trash is put back and the
// move reported as failed, so the caller never loses track of it.
namespace VTrash {

// True when the file is now in a trash; trashedPath (optional) gets where.
// On failure the file is where it was and errorText says why.
bool MoveToTrash(const QString &path, QString *trashedPath = nullptr, QString *errorText = nullptr);

// The home trash folder the moves above prefer ($XDG_DATA_HOME/Trash).
QString HomeTrashFolder();

} // namespace VTrash
