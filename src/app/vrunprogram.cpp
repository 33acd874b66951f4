#include "vrunprogram.h"

#include "vaskuser.h"
#include "vdesktopapps.h"
#include "vfileholders.h"
#include "vfilenames.h"
#include "vfiletypecommand.h"
#include "vfilewatchsink.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "vsystemerrors.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace {

// The system's text for a file without an application for the action.
const QString kNoAssociation =
    QStringLiteral("Для указанного файла нет сопоставленного приложения для выполнения данной операции.");

// The system's text when no desktop application edits text.
const QString kNoTextEditor =
    QStringLiteral("Не установлено приложение для просмотра и редактирования текстовых документов.");

enum class WindowsProgram { None, TextEditor, Shell };

// Settings made on Windows, and the defaults of the text pages, name Windows'
// own programs, with or without their folder.
WindowsProgram WindowsProgramOf(const QString &file)
{
    const QString name = file.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
    if (name.compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0)
        return WindowsProgram::TextEditor;
    if (name.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0)
        return WindowsProgram::Shell;
    return WindowsProgram::None;
}

// What stands for Windows' program here: its text editor is the desktop's,
// its shell opens the file in the application of its type, and a file of a
// type without one in the text editor. Empty when the desktop has neither.
QStringList StandInCommandLine(WindowsProgram windows, const QString &file)
{
    if (windows == WindowsProgram::Shell) {
        QString extension;
        GetPathExtension(file, extension);
        if (HasAssociatedProgram(extension)) {
            const QStringList opened = FileTypeCommandLine(file, QString());
            if (!opened.isEmpty())
                return opened;
        }
    }
    const QString editor = TextEditorCommand();
    return editor.isEmpty() ? QStringList() : VDesktopApps::ExpandCommand(editor, file);
}

// A program named by the caller: a path to an executable file, or a name
// found on the search path; Windows' own programs have their stand-ins.
QStringList ProgramCommandLine(const QString &file, const QString &parameters, bool *isProgram)
{
    *isProgram = false;
    QString program;
    if (file.contains(QLatin1Char('/'))) {
        const QFileInfo info(file);
        if (info.isFile() && info.isExecutable())
            program = info.absoluteFilePath();
    } else {
        program = QStandardPaths::findExecutable(file);
    }
    if (program.isEmpty()) {
        const WindowsProgram windows = WindowsProgramOf(file);
        if (windows == WindowsProgram::None)
            return {};
        *isProgram = true;
        return StandInCommandLine(windows, parameters);
    }
    *isProgram = true;
    QStringList args{program};
    // The parameters are one argument, however many blanks they hold.
    if (!parameters.isEmpty())
        args << parameters;
    return args;
}

// Windows' own programs are never named to the user: the document is.
void ReportStartFailure(const QString &file, const QString &parameters, const QString &error)
{
    const QString started =
        WindowsProgramOf(file) != WindowsProgram::None && QStandardPaths::findExecutable(file).isEmpty()
            ? parameters
            : file + QLatin1Char(' ') + parameters;
    AskUser(QStringLiteral("Ошибка открытия документа {b}%1{n}\n%2").arg(EscapeMarkup(started), EscapeMarkup(error)),
            QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

QString NoAssociatedProgramText()
{
    return kNoAssociation;
}

bool NamesWindowsProgram(const QString &program)
{
    return WindowsProgramOf(program) != WindowsProgram::None;
}

// Whether the file is started as a program of its own rather than opened by
// the application of its type.
bool StartsAsProgram(const QString &verb, const QString &file)
{
    if (!verb.isEmpty())
        return false;
    bool isProgram = false;
    ProgramCommandLine(file, QString(), &isProgram);
    return isProgram;
}

bool StartDetachedQuietly(const QString &program, const QStringList &arguments, const QString &folder, int64_t *pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!process.startDetached(&started))
        return false;
    if (pid)
        *pid = started;
    return true;
}

bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error)
{
    QStringList commandLine;
    if (StartsAsProgram(verb, file)) {
        bool isProgram = false;
        commandLine = ProgramCommandLine(file, parameters, &isProgram);
        if (commandLine.isEmpty() && WindowsProgramOf(file) != WindowsProgram::None) {
            if (error)
                *error = kNoTextEditor;
            return false;
        }
    } else {
        if (verb.isEmpty() && QFileInfo::exists(file))
            commandLine = FileTypeCommandLine(file, QString());
        else if (!verb.isEmpty())
            commandLine = FileTypeCommandLine(file, verb);
        // A document's parameters go to its application after the file,
        // split as a command line is, never read by a shell; the desktop's
        // default handler takes the file alone.
        const bool desktopOpener =
            !commandLine.isEmpty() && QFileInfo(commandLine.first()).fileName() == QLatin1String("xdg-open");
        if (!commandLine.isEmpty() && !desktopOpener)
            commandLine << QProcess::splitCommand(parameters);
    }
    if (commandLine.isEmpty()) {
        const bool missing = !QFileInfo::exists(file) && QStandardPaths::findExecutable(file).isEmpty();
        if (error)
            *error = missing ? FormatSystemError(ENOENT) : kNoAssociation;
        return false;
    }
    const QString program = commandLine.takeFirst();
    int64_t started = 0;
    if (!StartDetachedQuietly(program, commandLine, folder, &started)) {
        if (error) {
            const bool found = QFileInfo(program).isExecutable() || !QStandardPaths::findExecutable(program).isEmpty();
            *error = FormatSystemError(found ? EACCES : ENOENT);
            if (!folder.isEmpty() && !QFileInfo(folder).isDir())
                *error = FormatSystemError(ENOENT) + QStringLiteral(": ") + folder;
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
    int64_t pid = 0;
    QString error;
    if (!StartWithShell(verb, file, parameters, folder, &pid, &error)) {
        ReportStartFailure(file, parameters, error);
        return false;
    }
    // The document handed over: the file opened by its type, else the
    // program's parameter.
    const QString watched = StartsAsProgram(verb, file) ? parameters : file;
    if (!watched.isEmpty()) {
        RegisterStartedProgram(watched, pid);
        if (VFileWatchSink *sink = VFileWatchSink::Instance())
            sink->Watch(watched, watchContext);
    }
    return true;
}

namespace {

VHookSlot<VScriptFileRunner> &ScriptFileRunnerSlot()
{
    static VHookSlot<VScriptFileRunner> slot;
    return slot;
}

} // namespace

void SetScriptFileRunner(VScriptFileRunner runner)
{
    ScriptFileRunnerSlot().Set(std::move(runner));
}

bool RunScriptFileHere(const QString &path)
{
    const VScriptFileRunner runner = ScriptFileRunnerSlot().Get();
    return runner && runner(path);
}
