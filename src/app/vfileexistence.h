#pragma once

#include <QString>

// The three ways the program asks whether a file is there; they differ in
// what counts.

// True when the path names an existing file or folder the links lead to.
bool FileExists(const QString &path);
// True when the path itself is there, even as a link whose target is gone:
// what a rename or delete would find.
bool PathEntryExists(const QString &path);
// True for a file (not a folder) that can be read and no other program holds.
bool IsExistingFile(const QString &path);
