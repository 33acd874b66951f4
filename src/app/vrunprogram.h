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

// Starts a program of the user's as StartDetachedQuietly does, in a session
// of its own, and returns at once: false when it cannot be started. Its end
// is seen from the event loop, never waited for; an end with a status other
// than 0 (-1 when a signal ended it) calls failed there. A program that runs
// on when the client ends goes on running.
bool StartWatchedQuietly(const QString &program, const QStringList &arguments, const QString &folder,
                         std::function<void(int status)> failed, int64_t *pid = nullptr);

// The start itself, as RunProgram makes it, without telling the user or the
// file watcher: false and the system's text of the failure in error. Only
// the desktop's opener (the fallback for a type without an application of
// its own) tells by its exit whether an application took the file: with
// failedLater it is watched, and an exit with an error calls failedLater
// from the event loop with the system's text of it.
bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error, std::function<void(const QString &error)> failedLater = {});

// Opens the file in the application of its type without waiting: false and
// the reason in error when nothing can open it; a desktop opener that fails
// later calls failedLater with the reason.
bool OpenInApplication(const QString &path, QString *error, std::function<void(const QString &error)> failedLater);


// A script file (".ads") the program opens itself, from the archive, is
// played by this running client, through the same checks as a script from
// the command line, rather than started as a copy of the program. The
// script player sets the runner; false when none is set or it declines.
using VScriptFileRunner = std::function<bool(const QString &path)>;
void SetScriptFileRunner(VScriptFileRunner runner);
bool RunScriptFileHere(const QString &path);
