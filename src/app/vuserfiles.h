#pragma once

#include <QString>
#include <QStringList>

// The client's own files (settings, profiles, pinned server keys, the
// registry store, the cache and its copies of documents, logs) are the
// user's alone: other local users may neither read nor list them.
namespace VUserFiles {

// Every file and folder the process makes from now on gets no rights for
// group and others.
void RestrictNewFiles();

// Takes the group and other rights off each path, and with recursive off
// everything below a folder. Only entries of this user are touched; links
// are neither changed nor followed; missing paths are skipped.
void Tighten(const QStringList &paths, bool recursive);

// Removes what writes killed midway left beside each of these files: the
// writer's temporary files of that very name, regular files of this user
// that no other process holds open (another copy of the program may be
// writing right now). Nothing else is touched. The paths removed.
QStringList RemoveLeftoverWrites(const QStringList &files);

// The folder of the per-user configuration files (registry store, server
// key pins).
QString ConfigFolder();

} // namespace VUserFiles
