#pragma once

#include <QString>

// Where the program's work folder is kept: WIN.INI (our win.ini in the
// user's config folder), section "TESSIVO1", key "WorkDir"; when that has
// none, the value "WorkDir" of HKEY_CURRENT_USER\SOFTWARE\Orvant\Tessivo ver 2
// in our registry store.

QString WinIniPath();
// The stored work folder, trimmed; false when none is stored.
bool ReadWorkDirSetting(QString *path);
// Stores the work folder (win.ini first, the registry when that fails); when
// both fail tells the user and answers false.
bool WriteWorkDirSetting(const QString &path);
// Whether a typed work folder can be used: an absolute path whose every part
// is a valid file name. The message (always set) names the path for the
// user; callers show it only on failure.
bool IsValidWorkFolderPath(const QString &path, QString *message);
// Where the program's files for this user live: the stored
// "ProgramFilesDir" when there is one, otherwise the user's data folder
// (XDG_DATA_HOME, ~/.local/share), so that the proposed work folder is one
// the user may write.
QString GetProgramFilesDir();
