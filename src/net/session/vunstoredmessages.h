#pragma once

#include "vmessage.h"

#include <QString>

#include <cstdint>

class VMessageFile;

// Records the message file could not take (a full disk, a file that cannot
// be written), held in memory in the order they came and written ahead of
// the next record or at the next check. The server marks a message
// delivered as it hands it over, so the program's memory is the only place
// such a message is left once its window closes. User-interface thread only.
namespace VUnstoredMessages {

// Appends the record after whatever is held for the same file; a record the
// file refuses is held, and so is one that would land before records still
// held. True when the record reached the file now; otherwise the file's
// LastError() says why.
bool Append(VMessageFile &file, VMessage &message, int32_t magic);
// Writes what is held for this file, oldest first; true when nothing is
// left held for it.
bool WriteHeld(VMessageFile &file);
// How many records are held for the file at that path.
int HeldCount(const QString &path);
// Drops everything held (a test's fresh start).
void ForgetAllForTests();

} // namespace VUnstoredMessages
