/*
 * Registers file types in the registry store's classes and, separately, writes the desktop's own
 * association for script files. RegisterScriptFileType fills one VFileTypeInfo and hands it to
 * RegisterFileType, which writes the extension key, the type key, the icon and then the verbs
 * through RegisterShellVerb, stopping at the first error and returning its code. Keys written
 * before an error stay. InstallDesktopIntegration and RemoveDesktopIntegration touch no registry
 * keys: they work on two files in the user's data folder and then refresh the MIME database.
 */
#include "vfiletypes.h"
#include "vfilewriter.h"

#include "vdesktopapps.h"
#include "vfiletypecommand.h"
#include "vfilenames.h"
#include "vregistryvalues.h"
#include "vregkey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace {

// The MIME package defines this type and the desktop entry claims it in MimeType=, so both must
// use the same string or the desktop won't link them.
const QString kScriptMimeType = QStringLiteral("application/x-tessivo-script");
const QString kScriptDescription = QStringLiteral("Скрипт-файл Tessivo");

QString ProgramPath()
{
    // applicationFilePath() needs an application object; before one exists, the path comes from
    // the link the Linux kernel keeps to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool WriteTextFile(const QString &path, const QString &text)
{
    // The result of mkpath is not looked at: if the folder can't be made, the write below fails
    // and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const VWriteResult written = VFileWriter::WriteFile(path, text.toUtf8());
    if (!written)
        errno = written.error; // the caller tells why
    return written.Ok();
}

// Takes the folder above "packages", as the tool expects. Its outcome is not reported, so callers
// succeed even where the tool is missing or fails.
void UpdateMimeDatabase(const QString &mimeFolder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.start(tool, {mimeFolder});
    // The wait is needed because destroying a QProcess kills a program still running; ten seconds
    // bound how long the caller can be held up.
    process.waitForFinished(10000);
}

// The generic location has no application name in it, so "mime" and "applications" below it are
// the folders the desktop itself searches.
QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString MimePackagePath()
{
    return DataHome() + QStringLiteral("/mime/packages/tessivo-script.xml");
}

QString DesktopEntryPath()
{
    return DataHome() + QStringLiteral("/applications/tessivo-script.desktop");
}

} // namespace

LONG RegisterShellVerb(HKEY typeKey, const QString &verb, const QString &command, const QString &verbText,
                       bool isDefault)
{
    VRegKey shell;
    LONG result = CreateVolatileKey(shell, typeKey, QStringLiteral("Shell"));
    // The default verb is the unnamed value of the Shell key, which VFileTypeVerbs::Load reads
    // back as m_defaultVerb.
    if (result == VRegistry::Success && isDefault)
        result = shell.SetStringValue(verb, QString());
    if (result != VRegistry::Success)
        return result;
    VRegKey verbKey;
    result = CreateVolatileKey(verbKey, shell, verb);
    if (result != VRegistry::Success)
        return result;
    if (!verbText.isEmpty()) {
        result = verbKey.SetStringValue(verbText, QString());
    } else {
        // Without a text, one left from an earlier registration is removed so that it can't
        // outlive the change; finding none to remove counts as success.
        result = VRegistry::DeleteValue(verbKey, QString());
        if (result == VRegistry::FileNotFound)
            result = VRegistry::Success;
    }
    if (result != VRegistry::Success)
        return result;
    VRegKey commandKey;
    result = CreateVolatileKey(commandKey, verbKey, QStringLiteral("Command"));
    if (result != VRegistry::Success)
        return result;
    // The file's placeholder is added here, in quotes, so commands must come without one: "prog
    // /Script" is stored as prog /Script "%1".
    return commandKey.SetStringValue(command + QStringLiteral(" \"%1\""), QString());
}

LONG RegisterFileType(const VFileTypeInfo &info)
{
    // The extension must start with its full stop, as the first character is dropped: ".ads"
    // without a type name gives "adsFile".
    const QString typeName = info.typeName.isEmpty() ? info.extension.mid(1) + QStringLiteral("File") : info.typeName;
    VRegKey extensionKey;
    LONG result = CreateVolatileKey(extensionKey, VRegistry::ClassesRoot, info.extension);
    if (result == VRegistry::Success)
        result = extensionKey.SetStringValue(typeName, QString());
    if (result != VRegistry::Success)
        return result;
    VRegKey typeKey;
    result = CreateVolatileKey(typeKey, VRegistry::ClassesRoot, typeName);
    if (result == VRegistry::Success)
        result = typeKey.SetStringValue(info.description, QString());
    if (result != VRegistry::Success)
        return result;
    QString iconSource;
    // The last candidate that isn't empty wins, so iconFile goes before openCommand, and
    // openCommand before editCommand.
    for (const QString *candidate : {&info.editCommand, &info.openCommand, &info.iconFile}) {
        if (!candidate->isEmpty())
            iconSource = *candidate;
    }
    if (!iconSource.isEmpty()) {
        VRegKey iconKey;
        result = CreateVolatileKey(iconKey, typeKey, QStringLiteral("DefaultIcon"));
        if (result == VRegistry::Success)
            result = iconKey.SetStringValue(QStringLiteral("%1,%2").arg(iconSource).arg(info.iconIndex), QString());
        if (result != VRegistry::Success)
            return result;
    }
    if (!info.openCommand.isEmpty()) {
        result = RegisterShellVerb(typeKey, info.openVerb.isEmpty() ? QStringLiteral("Open") : info.openVerb,
                                   info.openCommand, info.openVerbText, true);
        if (result != VRegistry::Success)
            return result;
    }
    // An empty command writes no verb, and does not remove an Edit verb already in the store.
    if (!info.editCommand.isEmpty()) {
        result = RegisterShellVerb(typeKey, info.editVerb.isEmpty() ? QStringLiteral("Edit") : info.editVerb,
                                   info.editCommand, info.editVerbText, false);
    }
    return result;
}

LONG RegisterScriptFileType()
{
    const QString program = ProgramPath();
    VFileTypeInfo info;
    info.extension = QStringLiteral(".ads");
    info.description = kScriptDescription;
    // The program's path is quoted: commands are split into arguments at
    // blanks, and the path may hold some.
    info.openCommand = VDesktopApps::QuoteExecArgument(program) + QStringLiteral(" /Script");
    // Field codes are stripped because RegisterShellVerb appends its own "%1"; otherwise the file
    // could be passed twice.
    info.editCommand = VDesktopApps::StripFieldCodes(TextEditorCommand());
    info.openVerb = QStringLiteral("Open");
    info.editVerb = QStringLiteral("Edit");
    info.openVerbText = QStringLiteral("Выполнить");
    info.editVerbText = QStringLiteral("Изменить");
    info.iconFile = program;
    info.iconIndex = -657;
    return RegisterFileType(info);
}

bool ReadFileTypeDescription(const QString &path, QString &description)
{
    QString extension;
    GetPathExtension(path, extension);
    if (extension.isEmpty()) {
        description = QStringLiteral("File");
        return true;
    }
    // The store is asked in two steps, extension to type name and type name to description. If
    // either is missing or empty, the desktop is asked next.
    bool ok = false;
    const QString typeName = ReadDefaultValue(VRegistry::ClassesRoot, extension, &ok);
    if (ok && !typeName.isEmpty()) {
        const QString text = ReadDefaultValue(VRegistry::ClassesRoot, typeName, &ok);
        if (ok && !text.isEmpty()) {
            description = text;
            return true;
        }
    }
    const QString desktop = VDesktopApps::DescriptionOfExtension(extension);
    if (!desktop.isEmpty()) {
        description = desktop;
        return true;
    }
    description = extension.mid(1).toUpper() + QStringLiteral(" File");
    return false;
}

bool InstallDesktopIntegration(const QString &programPath)
{
    // The weight of 60 lies above the standard's default of 50, so this type wins "*.ads" over a
    // type that claims it with the default weight.
    const QString package = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%1\">\n"
        "    <comment>%2</comment>\n"
        "    <glob pattern=\"*.ads\" weight=\"60\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n")
                                .arg(kScriptMimeType, kScriptDescription);
    // %f is added after quoting, so it stays a field code and doesn't become part of the quoted
    // path.
    QString exec = VDesktopApps::QuoteExecArgument(programPath) + QStringLiteral(" /Script %f");
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); // the file's own escaping of string values
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tessivo\n"
                                         "Comment=%1\n"
                                         "Exec=%2\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(kScriptDescription, exec, kScriptMimeType);
    // The || stops at the first failed write, so no later write can replace the errno the caller
    // reads.
    if (!WriteTextFile(MimePackagePath(), package) || !WriteTextFile(DesktopEntryPath(), entry))
        return false;
    UpdateMimeDatabase(DataHome() + QStringLiteral("/mime"));
    return true;
}

// A file that isn't there counts as removed, and failing on one doesn't keep the other from being
// tried. The database is refreshed in either case, so that it drops a type whose package is gone.
bool RemoveDesktopIntegration()
{
    bool ok = true;
    for (const QString &path : {MimePackagePath(), DesktopEntryPath()}) {
        if (QFileInfo::exists(path) && !QFile::remove(path))
            ok = false;
    }
    UpdateMimeDatabase(DataHome() + QStringLiteral("/mime"));
    return ok;
}
