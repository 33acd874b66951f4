#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class VDocumentRecord;

// Starts a program: with a verb, the verb's command of the file's type (the
// registry store's classes first, then the desktop's applications; "open"
// falls back to the desktop's default handler); without one, the file itself
// when it is a program, with the parameters as its one argument, else the
// file's default application. A document's application gets the parameters
// after the file, split as a command line. Reports a failure to the user.
// After a start the document (the file opened by its type, else the
// program's parameters) is handed to the file watcher with the watch context
// and counts as held while the started process runs.
bool RunProgram(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                const VDocumentRecord *watchContext);

// The system's text for a file or an address that no application takes for
// the action.
QString NoAssociatedProgramText();

// Whether the program is one of Windows' own that RunProgram replaces here
// ("notepad.exe": the desktop's text editor; "explorer.exe": the application
// of the file's type, else the text editor), with or without its folder.
bool NamesWindowsProgram(const QString &program);

// Starts a program of the user's (a document's application, a file
// manager) on its own, its input, output and error output going nowhere:
// what it says on a terminal is not the client's to show, and a failure to
// start is told by the caller. The process id goes to pid when given.
bool StartDetachedQuietly(const QString &program, const QStringList &arguments, const QString &folder,
                          int64_t *pid = nullptr);

// The start itself, as RunProgram makes it, without telling the user or the
// file watcher: false and the system's text of the failure in error.
bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error);


// A script file (".ads") the program opens itself, from the archive, is
// played by this running client, through the same checks as a script from
// the command line, rather than started as a copy of the program. The
// script player sets the runner; false when none is set or it declines.
using VScriptFileRunner = std::function<bool(const QString &path)>;
void SetScriptFileRunner(VScriptFileRunner runner);
bool RunScriptFileHere(const QString &path);
