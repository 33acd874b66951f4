#pragma once

#include <QString>
#include <QStringList>

// The tree below root, breadth first; folders whose names begin with "." are
// neither listed nor entered, and links are listed as files. False when the
// root does not exist.
bool ListFolderTree(const QString &root, QStringList *files, QStringList *folders);
// Deletes the tree (after asking, with ask); true when it is gone or never was.
bool DeleteFolderTree(const QString &root, bool ask);
// Appends the files of one folder that the mask selects ("*.*" and "*" take
// all) and whose names do not begin with "."; answers the list's count.
int CollectFilesInFolder(QStringList &list, const QString &folder, const QString &mask);
// Deletes the files CollectFilesInFolder finds; answers how many it found.
int DeleteFilesInFolder(const QString &folder, const QString &mask);
// The path with every component after the root in its short form; there are
// no short names here, so it is the path as far as it exists. False for a
// path of fewer than two components.
bool GetShortPathForm(const QString &path, QString &target);
// Appends the components of a path (the root "/" first for an absolute
// path); answers the list's count.
int SplitPathComponents(const QString &path, QStringList &list);
