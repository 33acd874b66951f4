#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The desktop's applications database: desktop entries (".desktop" files in
// the applications folders of the XDG data folders), the user's and the
// system's choices in mimeapps.list, and the MIME database. The program reads
// from it which applications open a file type and how to start them.

struct VDesktopAction
{
    QString id;
    QString name;
    QString exec;
};

struct VDesktopEntry
{
    QString id;   // desktop file id, e.g. "org.example.Editor.desktop"
    QString path; // the file it was read from
    QString name; // localised where the entry has a translation
    QString exec;
    QString tryExec;
    QString icon;
    QStringList mimeTypes;
    QList<VDesktopAction> actions;
    bool hidden = false;
    bool terminal = false; // runs in a terminal; the program does not start such entries
};

// A verb of a file type as the desktop offers it: "Open" is the default
// application, "Edit" and "Print" that application's actions of those names,
// and every other application is a verb named by its desktop id.
struct VDesktopVerb
{
    QString name;
    QString text;
    QString command; // a desktop Exec line
};

struct VDesktopFileType
{
    QString mimeType;
    QString description;
    QString defaultVerb;
    QList<VDesktopVerb> verbs;
};

namespace VDesktopApps {

// Reads one desktop entry file; false when it is not an application entry.
bool ReadEntry(const QString &path, const QString &id, VDesktopEntry *entry);
// The installed entry of a desktop id (the first data folder that has it).
bool FindEntry(const QString &id, VDesktopEntry *entry);
// The applications for a MIME type, most preferred first, and the desktop id
// of the default one (empty when there is none). Applications for the
// type's parent types follow those of the type itself.
QList<VDesktopEntry> ApplicationsFor(const QString &mimeType, QString *defaultId = nullptr);
// The MIME type of an extension (with or without its dot) and its verbs;
// false when the MIME database does not know the extension.
bool FileTypeForExtension(const QString &extension, VDesktopFileType *type);
// The description of the extension's MIME type; empty when unknown.
QString DescriptionOfExtension(const QString &extension);

// Splits a command line (a desktop Exec line or a command in the registry's
// form) into program and arguments and puts the file in place of its field
// code ("%f", "%F", "%u", "%U", "%1"); the file is appended when there is none.
// entry (may be null) supplies "%i", "%c" and "%k". No shell is involved.
QStringList ExpandCommand(const QString &command, const QString &file, const VDesktopEntry *entry = nullptr);
// The command line without its field codes (for keeping it as a plain program).
QString StripFieldCodes(const QString &command);
// Quotes one argument for an Exec line.
QString QuoteExecArgument(const QString &argument);

} // namespace VDesktopApps
