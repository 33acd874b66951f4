#pragma once

#include <QString>
#include <QStringList>

// The folders the program writes the files of documents into without asking:
// the work folder (the cache and the profiles lie below it) and the folders
// the user allowed, kept in Client.ini as [AllowedFolders] Folder0,
// Folder1, ... A document's working folder comes from the server, where
// anyone with the right to change the document sets it; a folder outside
// these is written to only after the user accepted it by its full path.
namespace VAllowedFolders {

// The work folder and the allowed folders; empty without settings.
QStringList Roots();
// Whether the folder is one of the roots or lies below one, or below one of
// the extra roots given. Paths are compared cleaned, with symbolic links
// resolved as far as they exist, so a link inside a root cannot lead out.
bool Contains(const QString &folder, const QStringList &extraRoots = {});
// Remembers the folder among the allowed ones and writes Client.ini at once
// (when a profile is loaded). False without settings.
bool Add(const QString &folder);

} // namespace VAllowedFolders
