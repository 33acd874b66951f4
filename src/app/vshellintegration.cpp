/*
 * Ties the client to the desktop: it registers file types and sounds in the registry store,
 * installs a MIME type and desktop entry for scripts, plays event sounds and starts programs. A
 * start first turns verb and file into an argument list, from the store's classes, then the
 * desktop's applications, then xdg-open, and runs it detached. The registration functions write
 * the same keys that the lookups read, so key layout must change on both sides together. The sound
 * player, the watch sink and the program's key are process-wide and set without locking.
 */
#include "vshellintegration.h"

#include "vaskuser.h"
#include "vmarkuptext.h"
#include "vdesktopapps.h"
#include "vfileholders.h"
#include "vfilenames.h"

#include "vregkey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace {

const QString kSoundKey = QStringLiteral("AppEvents\\Schemes\\Apps\\Tessivo");
const QString kMessageEvent = QStringLiteral("Сообщение");
const QString kSearchDoneEvent = QStringLiteral("Окончание поиска");
const QString kSoundFolder = QStringLiteral("/usr/share/sounds/freedesktop/stereo/");
// The MIME package and the desktop entry must both carry this type, or the desktop cannot link
// "*.ads" files to the client.
const QString kScriptMimeType = QStringLiteral("application/x-tessivo-script");
const QString kScriptDescription = QStringLiteral("Скрипт-файл Tessivo");
// The system's text for a file without an application for the action.
const QString kNoAssociation =
    QStringLiteral("Для указанного файла нет сопоставленного приложения для выполнения данной операции.");

// Longest default value ReadDefaultValue returns, in characters; anything beyond is cut off.
constexpr qsizetype kValueChars = 259;

QString &ProgramKey()
{
    // Built on the first call and handed out by reference, so SetProgramRegistryKey can assign
    // through it.
    static QString key = QStringLiteral("Software\\Orvant\\Tessivo ver 2\\Client");
    return key;
}

// Plays through the first sound player the desktop has.
class DesktopSounds final : public VEventSounds
{
public:
    void Beep() override { PlayFile(kSoundFolder + QStringLiteral("bell.oga")); }

    // True means that a player was started, not that the sound was heard.
    bool PlayFile(const QString &path) override
    {
        if (!QFileInfo(path).isFile())
            return false;
        // Tried in this order; the option, where there is one, goes before the path, since
        // canberra-gtk-play takes the file as the value of "-f".
        const struct
        {
            const char *program;
            const char *option;
        } players[] = {{"pw-play", nullptr}, {"paplay", nullptr}, {"canberra-gtk-play", "-f"}, {"aplay", "-q"}};
        for (const auto &player : players) {
            const QString program = QStandardPaths::findExecutable(QLatin1String(player.program));
            if (program.isEmpty())
                continue;
            QStringList args;
            if (player.option)
                args << QLatin1String(player.option);
            args << path;
            // The first player found settles the result; later ones are used only when the earlier
            // ones are not installed.
            return QProcess::startDetached(program, args);
        }
        return false;
    }
};

DesktopSounds g_desktopSounds;
// Null selects the desktop player above. Neither this object nor the watch sink is owned here, so
// whoever sets one keeps it alive until it is replaced.
VEventSounds *g_sounds = nullptr;
VFileWatchSink *g_watchSink = nullptr;

QString ProgramPath()
{
    // The path is available from Qt only once the application object exists; before that the
    // kernel's link to the running executable gives it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

LONG CreateVolatile(VRegKey &key, HKEY parent, const QString &subKey, uint32_t *disposition = nullptr)
{
    // Opens the key if it is there and creates it otherwise; disposition, when given, tells which
    // of the two happened.
    return key.Create(parent, subKey, QString(), VRegistry::OptionVolatile, VRegistry::KeyAllAccess, disposition);
}

// Reads the unnamed value of a key. The ok flag must not be null: it separates a value that is
// absent from one that is empty, a difference PlayEventSound relies on.
QString ReadDefaultValue(HKEY parent, const QString &subKey, bool *ok)
{
    VRegKey key;
    QString value;
    *ok = key.Open(parent, subKey, VRegistry::KeyRead) == VRegistry::Success
        && VRegistry::QueryString(key, QString(), &value) == VRegistry::Success;
    return value.left(kValueChars);
}

// The command of a verb (the type's default verb when verb is empty) that our
// registry store's classes hold for an extension.
bool RegisteredCommand(const QString &extension, const QString &verb, QString *command)
{
    // The lookup takes up to three steps. For ".ads" as RegisterScriptFileType stores it: ".ads"
    // gives "adsFile", "adsFile\Shell" gives the default verb "Open", and
    // "adsFile\Shell\Open\Command" gives the command.
    bool ok = false;
    const QString typeName = ReadDefaultValue(VRegistry::ClassesRoot, extension, &ok);
    if (!ok || typeName.isEmpty())
        return false;
    QString name = verb;
    if (name.isEmpty()) {
        // A type without a default verb of its own falls back to "Open".
        name = ReadDefaultValue(VRegistry::ClassesRoot, typeName + QStringLiteral("\\Shell"), &ok);
        if (!ok || name.isEmpty())
            name = QStringLiteral("Open");
    }
    *command = ReadDefaultValue(VRegistry::ClassesRoot,
                                typeName + QStringLiteral("\\Shell\\") + name + QStringLiteral("\\Command"), &ok);
    return ok && !command->isEmpty();
}

// The command of a verb from the desktop's applications; empty verb: the
// default application.
bool DesktopCommand(const QString &extension, const QString &verb, QString *command)
{
    VDesktopFileType type;
    if (!VDesktopApps::FileTypeForExtension(extension, &type))
        return false;
    // The default verb can be empty as well; the check in the loop then keeps it from matching a
    // verb without a name.
    const QString name = verb.isEmpty() ? type.defaultVerb : verb;
    for (const VDesktopVerb &candidate : std::as_const(type.verbs)) {
        if (!name.isEmpty() && candidate.name.compare(name, Qt::CaseInsensitive) == 0) {
            *command = candidate.command;
            return true;
        }
    }
    return false;
}

// The arguments that start the file's type's verb on it.
QStringList VerbCommandLine(const QString &file, const QString &verb)
{
    QString extension;
    GetPathExtension(file, extension);
    QString command;
    // The desktop is asked only when the store has no command. Once either has one, its expansion
    // is the answer, and xdg-open is not tried.
    if (!extension.isEmpty()
        && (RegisteredCommand(extension, verb, &command) || DesktopCommand(extension, verb, &command)))
        return VDesktopApps::ExpandCommand(command, file);
    // xdg-open can only open, so any other verb without a command, such as "Print", ends with the
    // empty list that callers take as "no application".
    if (verb.isEmpty() || verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return {opener, file};
    }
    return {};
}

// The command of the first application for plain text, still with its field codes:
// ProgramCommandLine expands them, RegisterScriptFileType strips them. Empty when there is none.
QString TextEditorCommand()
{
    QString defaultId;
    const QList<VDesktopEntry> apps = VDesktopApps::ApplicationsFor(QStringLiteral("text/plain"), &defaultId);
    return apps.isEmpty() ? QString() : apps.first().exec;
}

// A program named by the caller: a path to an executable file, or a name
// found on the search path; Windows' own editor stands for the desktop's
// text editor.
QStringList ProgramCommandLine(const QString &file, const QString &parameters, bool *isProgram)
{
    *isProgram = false;
    QString program;
    // A slash makes it a path, which is never searched for; without one, only the search path
    // counts, not the current folder.
    if (file.contains(QLatin1Char('/'))) {
        const QFileInfo info(file);
        // A file that is not executable leaves isProgram false, and StartWithShell then treats it
        // as a document.
        if (info.isFile() && info.isExecutable())
            program = info.absoluteFilePath();
    } else {
        program = QStandardPaths::findExecutable(file);
        // The replacement applies only when no program of that name is on the search path. The
        // parameters become the file the editor opens.
        if (program.isEmpty() && file.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0) {
            const QString editor = TextEditorCommand();
            if (!editor.isEmpty()) {
                *isProgram = true;
                return VDesktopApps::ExpandCommand(editor, parameters);
            }
        }
    }
    if (program.isEmpty())
        return {};
    *isProgram = true;
    QStringList args{program};
    // The parameters are one argument, however many blanks they hold.
    if (!parameters.isEmpty())
        args << parameters;
    return args;
}

void ReportStartFailure(const QString &file, const QString &parameters, const QString &error)
{
    // All three texts are inserted by one arg call, so a "%2" inside a file name stays as it is.
    // Escaping does the same for braces.
    AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                .arg(EscapeMarkup(file), EscapeMarkup(parameters), EscapeMarkup(error)),
            QString(), VMB::Ok | VMB::IconHand);
}

bool WriteTextFile(const QString &path, const QString &text)
{
    // The user's data folders may not exist yet, and opening the file does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The text goes to a temporary file that replaces the target only on commit, so a failed write
    // leaves the previous file whole. Commit also reports errors from the write above it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

void UpdateMimeDatabase(const QString &mimeFolder)
{
    // Without the tool the files stay installed and only the refresh is skipped.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    process.start(tool, {mimeFolder});
    // Blocks the caller for at most 10 seconds; a tool still running then is killed when the
    // process object goes out of scope.
    process.waitForFinished(10000);
}

QString DataHome()
{
    // The user's own data folder, usually ~/.local/share, so no administrator rights are needed.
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

// --- sounds and watcher -------------------------------------------------------------------

VEventSounds *VEventSounds::Instance()
{
    // Never null, so callers use the result without a check; setting null brings the desktop
    // player back.
    return g_sounds ? g_sounds : &g_desktopSounds;
}

void VEventSounds::SetInstance(VEventSounds *sounds)
{
    g_sounds = sounds;
}

VFileWatchSink *VFileWatchSink::Instance()
{
    // May be null, which means that nobody watches files; RunProgram checks for it.
    return g_watchSink;
}

void VFileWatchSink::SetInstance(VFileWatchSink *sink)
{
    g_watchSink = sink;
}

// --- library version -----------------------------------------------------------------------

uint32_t GetDllVersion(const QString &library)
{
    // The layout is shared with the library's DllGetVersion: five 32-bit fields in this order,
    // with size filled in by the caller.
    struct DllVersionInfo
    {
        uint32_t size;
        uint32_t major;
        uint32_t minor;
        uint32_t build;
        uint32_t platform;
    };
    using DllGetVersionProc = int32_t (*)(DllVersionInfo *);
    QLibrary lib(library);
    // A result of 0 covers a library that does not load, one without the function and one whose
    // call fails.
    if (!lib.load())
        return 0;
    uint32_t version = 0;
    if (const auto proc = reinterpret_cast<DllGetVersionProc>(lib.resolve("DllGetVersion"))) {
        DllVersionInfo info{sizeof(DllVersionInfo), 0, 0, 0, 0};
        // A negative result is a failure. Major goes into the high half and minor into the low
        // one: 6 and 10 give 0x0006000A.
        if (proc(&info) >= 0)
            version = (info.major << 16) | (info.minor & 0xFFFF);
    }
    // Only after the call, since proc points into the loaded library.
    lib.unload();
    return version;
}

// --- registration ----------------------------------------------------------------------------

LONG RegisterShellVerb(HKEY typeKey, const QString &verb, const QString &command, const QString &verbText,
                       bool isDefault)
{
    // Creates Shell, the verb and its Command under the type's key. The first error ends the work
    // and is returned; keys written before it stay.
    VRegKey shell;
    LONG result = CreateVolatile(shell, typeKey, QStringLiteral("Shell"));
    // The default value of Shell names the verb that RegisteredCommand takes when none is asked
    // for.
    if (result == VRegistry::Success && isDefault)
        result = shell.SetStringValue(verb, QString());
    if (result != VRegistry::Success)
        return result;
    VRegKey verbKey;
    result = CreateVolatile(verbKey, shell, verb);
    if (result != VRegistry::Success)
        return result;
    if (!verbText.isEmpty()) {
        result = verbKey.SetStringValue(verbText, QString());
    } else {
        // Clears a text left by an earlier registration; that there was none is no error.
        result = VRegistry::DeleteValue(verbKey, QString());
        if (result == VRegistry::FileNotFound)
            result = VRegistry::Success;
    }
    if (result != VRegistry::Success)
        return result;
    VRegKey commandKey;
    result = CreateVolatile(commandKey, verbKey, QStringLiteral("Command"));
    if (result != VRegistry::Success)
        return result;
    // The file's placeholder is added here, in quotes so that a path with blanks stays one
    // argument. The command passed in must therefore not hold one of its own.
    return commandKey.SetStringValue(command + QStringLiteral(" \"%1\""), QString());
}

LONG RegisterFileType(const VFileTypeInfo &info)
{
    // The extension is expected with its dot: ".ads" without a type name becomes "adsFile".
    const QString typeName = info.typeName.isEmpty() ? info.extension.mid(1) + QStringLiteral("File") : info.typeName;
    VRegKey extensionKey;
    // The extension's key only points to the type's key; description, icon and verbs all belong to
    // the latter.
    LONG result = CreateVolatile(extensionKey, VRegistry::ClassesRoot, info.extension);
    if (result == VRegistry::Success)
        result = extensionKey.SetStringValue(typeName, QString());
    if (result != VRegistry::Success)
        return result;
    VRegKey typeKey;
    result = CreateVolatile(typeKey, VRegistry::ClassesRoot, typeName);
    if (result == VRegistry::Success)
        result = typeKey.SetStringValue(info.description, QString());
    if (result != VRegistry::Success)
        return result;
    QString iconSource;
    // The last candidate that is not empty wins, so the icon file goes before the open command,
    // and that before the edit command.
    for (const QString *candidate : {&info.editCommand, &info.openCommand, &info.iconFile}) {
        if (!candidate->isEmpty())
            iconSource = *candidate;
    }
    if (!iconSource.isEmpty()) {
        VRegKey iconKey;
        result = CreateVolatile(iconKey, typeKey, QStringLiteral("DefaultIcon"));
        if (result == VRegistry::Success)
            result = iconKey.SetStringValue(QStringLiteral("%1,%2").arg(iconSource).arg(info.iconIndex), QString());
        if (result != VRegistry::Success)
            return result;
    }
    // Only the open verb is made the default; edit has to be asked for by name.
    if (!info.openCommand.isEmpty()) {
        result = RegisterShellVerb(typeKey, info.openVerb.isEmpty() ? QStringLiteral("Open") : info.openVerb,
                                   info.openCommand, info.openVerbText, true);
        if (result != VRegistry::Success)
            return result;
    }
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
    // The field codes are removed because RegisterShellVerb appends its own "%1". An empty command
    // registers no Edit verb.
    info.editCommand = VDesktopApps::StripFieldCodes(TextEditorCommand());
    info.openVerb = QStringLiteral("Open");
    info.editVerb = QStringLiteral("Edit");
    info.openVerbText = QStringLiteral("Выполнить");
    info.editVerbText = QStringLiteral("Изменить");
    info.iconFile = program;
    info.iconIndex = -657;
    // The type name is left empty, so RegisterFileType derives "adsFile" from the extension.
    return RegisterFileType(info);
}

QString DefaultMessageSound()
{
    return kSoundFolder + QStringLiteral("message-new-instant.oga");
}

LONG RegisterSoundEvents()
{
    VRegKey app;
    LONG result = CreateVolatile(app, VRegistry::CurrentUser, kSoundKey);
    if (result == VRegistry::Success)
        result = app.SetStringValue(QStringLiteral("Tessivo"), QString());
    if (result != VRegistry::Success)
        return result;
    // A sound the user has chosen is never overwritten while the key lives.
    const struct
    {
        QString event;
        // The empty sound for a finished search is a real value: PlayEventSound stays silent on it
        // instead of beeping.
        QString sound;
    } events[] = {{kMessageEvent, DefaultMessageSound()}, {kSearchDoneEvent, QString()}};
    for (const auto &e : events) {
        VRegKey key;
        uint32_t disposition = 0;
        result = CreateVolatile(key, app, e.event + QStringLiteral("\\.current"), &disposition);
        // An existing key is left alone, even when its sound is empty, because the user may have
        // chosen silence.
        if (result == VRegistry::Success && disposition == VRegistry::CreatedNewKey)
            result = key.SetStringValue(e.sound, QString());
        if (result != VRegistry::Success)
            return result;
    }
    return VRegistry::Success;
}

void PlayEventSound(int event)
{
    // Other event numbers make no sound at all.
    if (event != VSoundEvent::Message && event != VSoundEvent::SearchDone)
        return;
    const QString name = event == VSoundEvent::Message ? kMessageEvent : kSearchDoneEvent;
    bool ok = false;
    const QString sound = ReadDefaultValue(VRegistry::CurrentUser, kSoundKey + QLatin1Char('\\') + name
                                                                       + QStringLiteral("\\.current"),
                                           &ok);
    VEventSounds *sounds = VEventSounds::Instance();
    // No value at all means the events were not registered, and a beep stands in. An empty value
    // is silence, and a file that cannot be played ends in a beep too.
    if (!ok) {
        sounds->Beep();
        return;
    }
    if (!sound.isEmpty() && !sounds->PlayFile(sound))
        sounds->Beep();
}

// --- starting programs ---------------------------------------------------------------------------

bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error)
{
    QStringList commandLine;
    // Without a verb the file may itself be a program, and only if it is not does its type's
    // application come in. With a verb the type decides at once, even for an executable file.
    if (verb.isEmpty()) {
        bool isProgram = false;
        commandLine = ProgramCommandLine(file, parameters, &isProgram);
        // The existence check keeps a mistyped program name from being passed to xdg-open.
        if (!isProgram && QFileInfo::exists(file))
            commandLine = VerbCommandLine(file, QString());
    } else {
        commandLine = VerbCommandLine(file, verb);
    }
    if (commandLine.isEmpty()) {
        // Tells a file that is nowhere to be found from one that is there but has no application
        // for the verb.
        const bool missing = !QFileInfo::exists(file) && QStandardPaths::findExecutable(file).isEmpty();
        if (error)
            *error = missing ? qt_error_string(ENOENT) : kNoAssociation;
        return false;
    }
    // The list is not empty here; what remains after taking the program is its arguments.
    const QString program = commandLine.takeFirst();
    qint64 started = 0;
    if (!QProcess::startDetached(program, commandLine, folder, &started)) {
        if (error) {
            // The failed start gives no reason, so it is worked out: EACCES for a program that can
            // be found, ENOENT for one that cannot.
            const bool found = QFileInfo(program).isExecutable() || !QStandardPaths::findExecutable(program).isEmpty();
            *error = qt_error_string(found ? EACCES : ENOENT);
            // A working folder that does not exist takes precedence over that guess and is named
            // in the text.
            if (!folder.isEmpty() && !QFileInfo(folder).isDir())
                *error = qt_error_string(ENOENT) + QStringLiteral(": ") + folder;
        }
        return false;
    }
    if (pid)
        *pid = started;
    return true;
}

bool RunProgram(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                const VDocumentRecord *watchContext)
{
    // Stays 0 unless the start succeeds, and is used only after that.
    int64_t pid = 0;
    QString error;
    if (!StartWithShell(verb, file, parameters, folder, &pid, &error)) {
        ReportStartFailure(file, parameters, error);
        return false;
    }
    // Running "notepad.exe" without a verb and with "/tmp/a.txt" as parameters follows
    // "/tmp/a.txt"; with a verb it is the file itself. A program started without parameters leaves
    // nothing to follow.
    const QString watched = verb.isEmpty() ? parameters : file;
    if (!watched.isEmpty()) {
        RegisterStartedProgram(watched, pid);
        if (VFileWatchSink *sink = VFileWatchSink::Instance())
            sink->Watch(watched, watchContext);
    }
    return true;
}

// --- descriptions and the program's key -------------------------------------------------------------

bool ReadFileTypeDescription(const QString &path, QString &description)
{
    // Fills description on every path, from the store's classes, then the desktop, then the
    // extension. False marks only the made-up text.
    QString extension;
    GetPathExtension(path, extension);
    if (extension.isEmpty()) {
        description = QStringLiteral("File");
        return true;
    }
    bool ok = false;
    const QString typeName = ReadDefaultValue(VRegistry::ClassesRoot, extension, &ok);
    // An extension whose type has no description is not the end; the desktop is asked next.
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
    // For example, ".xyz" becomes "XYZ File".
    description = extension.mid(1).toUpper() + QStringLiteral(" File");
    return false;
}

void SetProgramRegistryKey(const QString &keyPath)
{
    // Affects later calls of ProgramRegistryKey and DeleteRegistrySection only; nothing is moved
    // from the old key.
    ProgramKey() = keyPath;
}

QString ProgramRegistryKey()
{
    return ProgramKey();
}

LONG DeleteRegistrySection(const QString &subKey)
{
    VRegKey key;
    // The section is relative to the current program key. If that key cannot be opened, there is
    // nothing to delete.
    if (key.Open(VRegistry::CurrentUser, ProgramKey(), VRegistry::KeyAllAccess) == VRegistry::Success)
        key.DeleteKeyTree(subKey);
    return 0;
}

// --- the desktop's association -----------------------------------------------------------------------

bool InstallDesktopIntegration(const QString &programPath)
{
    // The glob gives "*.ads" files their type; the desktop entry below then names the client as a
    // program for that type.
    const QString package = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"%1\">\n"
        "    <comment>%2</comment>\n"
        "    <glob pattern=\"*.ads\" weight=\"60\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n")
                                .arg(kScriptMimeType, kScriptDescription);
    // "%f" is the desktop entry's code for a single file, where the registry's command has "%1".
    QString exec = VDesktopApps::QuoteExecArgument(programPath) + QStringLiteral(" /Script %f");
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); // the file's own escaping of string values
    // NoDisplay keeps the entry out of the menus while it still serves as a handler for the type.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Tessivo\n"
                                         "Comment=%1\n"
                                         "Exec=%2\n"
                                         "MimeType=%3;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(kScriptDescription, exec, kScriptMimeType);
    // The entry is written only after the package has been; a package already written stays if the
    // entry fails.
    if (!WriteTextFile(MimePackagePath(), package) || !WriteTextFile(DesktopEntryPath(), entry))
        return false;
    // Has to follow the writing, as the tool builds its database from the package files. Its
    // outcome does not change the result.
    UpdateMimeDatabase(DataHome() + QStringLiteral("/mime"));
    return true;
}

bool RemoveDesktopIntegration()
{
    bool ok = true;
    for (const QString &path : {MimePackagePath(), DesktopEntryPath()}) {
        // A file that is not there counts as removed, so a repeated call succeeds. A failure on
        // one file does not stop the removal of the other.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            ok = false;
    }
    // Run even after a failure, so that the database matches the packages that are left.
    UpdateMimeDatabase(DataHome() + QStringLiteral("/mime"));
    return ok;
}
