#pragma once

#include "vregistry.h"

#include <QString>

// The file types the program registers: the ".ads" type in the registry
// store at every start (volatile keys), the types' descriptions, and the
// desktop's own association of ".ads" files. Which program handles a type is
// vfiletypecommand.h's; the verbs a user chooses from, vfiletypeverbs.h's.

// A file type as the program registers it.
struct VFileTypeInfo
{
    QString extension;    // with its full stop
    QString description;
    QString typeName;     // empty: the extension without its full stop plus "File"
    QString openCommand;
    QString editCommand;
    QString openVerb;     // empty: "Open"
    QString editVerb;     // empty: "Edit"
    QString openVerbText;
    QString editVerbText;
    QString iconFile;
    int iconIndex = 0;
};

LONG RegisterScriptFileType();
LONG RegisterFileType(const VFileTypeInfo &info);
LONG RegisterShellVerb(HKEY typeKey, const QString &verb, const QString &command, const QString &verbText,
                       bool isDefault);

// The description of the path's file type: "File" and true without an
// extension; the registry store's or the MIME database's description and
// true; else e.g. "XYZ File" and false.
bool ReadFileTypeDescription(const QString &path, QString &description);

// The desktop's own association of ".ads" files with the program: a MIME type
// and a desktop entry in the user's data folder. Written only when the user
// allows it (the options offer it); RegisterScriptFileType never does.
// False with errno when a file could not be written (an old one stays whole).
bool InstallDesktopIntegration(const QString &programPath);
bool RemoveDesktopIntegration();
