/*
 * Finds the command that opens a file or extension, asking the registry store's classes first and
 * the desktop's applications second. VerbCommand holds that order, and FileTypeCommandLine expands
 * its result into program and arguments, with xdg-open as the last resort for plain opening.
 * TextEditorCommand asks the desktop alone. HasAssociatedProgram goes through the same two sources
 * but only asks whether they offer something.
 */
#include "vfiletypecommand.h"

#include "vdesktopapps.h"
#include "vfilenames.h"
#include "vregistryvalues.h"
#include "vregkey.h"

#include <QStandardPaths>

#include <utility>

namespace {

// The command of a verb (the type's default verb when verb is empty) that our
// registry store's classes hold for an extension.
bool RegisteredCommand(const QString &extension, const QString &verb, QString *command)
{
    bool ok = false;
    const QString typeName = ReadDefaultValue(VRegistry::ClassesRoot, extension, &ok);
    if (!ok || typeName.isEmpty())
        return false;
    QString name = verb;
    if (name.isEmpty()) {
        name = ReadDefaultValue(VRegistry::ClassesRoot, typeName + QStringLiteral("\\Shell"), &ok);
        if (!ok || name.isEmpty())
            name = QStringLiteral("Open");
    }
    *command = ReadDefaultValue(VRegistry::ClassesRoot,
                                typeName + QStringLiteral("\\Shell\\") + name + QStringLiteral("\\Command"), &ok);
    // A verb whose command is empty counts as not registered, so VerbCommand goes on to the
    // desktop.
    return ok && !command->isEmpty();
}

// The command of a verb from the desktop's applications; empty verb: the
// default application.
bool DesktopCommand(const QString &extension, const QString &verb, QString *command)
{
    VDesktopFileType type;
    if (!VDesktopApps::FileTypeForExtension(extension, &type))
        return false;
    const QString name = verb.isEmpty() ? type.defaultVerb : verb;
    for (const VDesktopVerb &candidate : std::as_const(type.verbs)) {
        // The name is empty when the type has no default application; nothing matches then.
        // Besides Open, Edit and Print, a desktop id is a valid verb here.
        if (!name.isEmpty() && candidate.name.compare(name, Qt::CaseInsensitive) == 0) {
            *command = candidate.command;
            return true;
        }
    }
    return false;
}

// The registry store's word: the extension's type has at least one verb.
bool TypeHasRegisteredVerb(const QString &extension)
{
    VRegKey extKey;
    if (extKey.Open(VRegistry::ClassesRoot, extension, VRegistry::KeyRead) != VRegistry::Success)
        return false;
    QString type;
    if (VRegistry::QueryString(extKey, QString(), &type) != VRegistry::Success || type.isEmpty())
        return false;
    VRegKey shell;
    if (shell.Open(VRegistry::ClassesRoot, type + QStringLiteral("\\shell"), VRegistry::KeyRead)
        != VRegistry::Success)
        return false;
    QString first;
    // The first subkey is enough to know that a verb exists; its command is not looked at.
    return VRegistry::EnumKey(shell, 0, &first) == VRegistry::Success;
}

} // namespace

bool VerbCommand(const QString &extension, const QString &verb, QString *command)
{
    return RegisteredCommand(extension, verb, command) || DesktopCommand(extension, verb, command);
}

// ApplicationsFor puts the default first, so this is the default editor's Exec line with its field
// codes still in it, or an empty string when there is no editor.
QString TextEditorCommand()
{
    QString defaultId;
    const QList<VDesktopEntry> apps = VDesktopApps::ApplicationsFor(QStringLiteral("text/plain"), &defaultId);
    return apps.isEmpty() ? QString() : apps.first().exec;
}

QStringList FileTypeCommandLine(const QString &file, const QString &verb)
{
    QString extension;
    GetPathExtension(file, extension);
    QString command;
    // No entry is passed, so "%i", "%c" and "%k" add nothing to the arguments.
    if (!extension.isEmpty() && VerbCommand(extension, verb, &command))
        return VDesktopApps::ExpandCommand(command, file);
    // xdg-open can only open, so any other verb without a command ends in an empty list.
    if (verb.isEmpty() || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return {opener, file};
    }
    return {};
}

bool HasAssociatedProgram(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    // Accepts "txt", ".txt" and "name.txt" alike by keeping what follows the last dot; a trailing
    // dot leaves nothing and gives false.
    QString ext = extension;
    const qsizetype dot = ext.lastIndexOf(u'.');
    if (dot >= 0)
        ext = ext.mid(dot + 1);
    if (ext.isEmpty())
        return false;
    if (TypeHasRegisteredVerb(u'.' + ext))
        return true;
    VDesktopFileType type;
    if (!VDesktopApps::FileTypeForExtension(ext, &type))
        return false;
    // A known MIME type is not enough, as FileTypeForExtension also succeeds for types that no
    // application opens.
    return !VDesktopApps::ApplicationsFor(type.mimeType).isEmpty();
}
