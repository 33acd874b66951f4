#pragma once

#include <QString>
#include <QStringList>

// Starting programs and the desktop's default applications for the windows.
// Programs are started with an argument list, never through a shell, so a
// name or a path cannot become a command (the starts themselves are
// StartWithShell's).

// Opens a file or folder in the application the desktop chooses; a failure
// is reported to the user.
bool OpenWithShell(const QString &path);
// Runs a verb on a file (see StartWithShell); a failure shows
// "Ошибка открытия документа ..." and answers false.
bool ShellExecuteVerb(const QString &verb, const QString &file, const QString &parameters, const QString &folder);
// Starts a program with a command line (split into arguments as a shell
// would, without running one); "%SYSTEMROOT%" takes the variable's value.
// Without a program the first word of the command line is the program.
bool RunCommandLine(const QString &program, const QString &commandLine, const QString &folder);
// Shows a folder in the desktop's file manager.
bool OpenFolderInExplorer(const QString &folder);
// Embedding servers do not exist on this system: always false.
bool GetOleServerOfType(const QString &path, QString *server);
// A new empty file in the temporary folder, its name beginning with prefix
// (created exclusively, so the name cannot be taken over); empty on failure.
QString MakeTempFileName(const QString &prefix);
