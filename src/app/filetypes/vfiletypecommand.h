#pragma once

#include <QString>
#include <QStringList>

// Which program handles a file type, asked in one place: the registry
// store's classes first (the types the program registers itself), then the
// desktop's applications. Nothing here starts a program; the answers are
// argument lists, never shell strings.

// The program and arguments that run the verb on the file (the type's
// default verb when verb is empty); an empty verb or "open" falls back to the
// desktop's default handler. Empty when nothing handles the type.
QStringList FileTypeCommandLine(const QString &file, const QString &verb);

// The command line of a verb (the type's default verb when verb is empty)
// for an extension, as registered: field codes and all.
bool VerbCommand(const QString &extension, const QString &verb, QString *command);

// The command line of the desktop's text editor, field codes and all; empty
// without one.
QString TextEditorCommand();

// Whether an application is registered for files with the extension: a verb
// of its type in the registry store, else an application of the desktop.
bool HasAssociatedProgram(const QString &extension);
