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

// The path with every part that exists resolved to what it really is (links
// followed), the rest as given, cleaned.
QString Resolved(const QString &path);
// The work folder and the allowed folders; empty without settings.
QStringList Roots();
// Whether the folder, resolved, is the work folder or one the user allowed,
// or lies below one, or below one of the extra roots given. The work folder
// and the extra roots are the program's own and are resolved too; a folder
// the user allowed is taken as it was remembered (resolved when it was
// allowed), so a link re-pointed later does not carry the permission along.
bool Contains(const QString &folder, const QStringList &extraRoots = {});
// The root that Contains finds for the folder (resolved as compared), or
// empty.
QString RootOf(const QString &folder, const QStringList &extraRoots = {});
// Whether the folder, resolved, is one of the program's own: the work folder
// itself (Profiles.ini, ZOZE.INI and the logs lie there), a profile folder
// (one with a Client.ini) with everything below it, the configuration folder,
// or one of the extra folders given (the cache). No document is ever written
// there through its working folder.
bool IsProgramFolder(const QString &folder, const QStringList &extraOwn = {});
// Remembers the folder, resolved, among the allowed ones and writes
// Client.ini at once (when a profile is loaded). False without settings.
bool Add(const QString &folder);

} // namespace VAllowedFolders
