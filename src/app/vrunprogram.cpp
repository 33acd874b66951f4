#include "vrunprogram.h"

#include "vaskuser.h"
#include "vdesktopapps.h"
#include "vfileholders.h"
#include "vfilenames.h"
#include "vfiletypecommand.h"
#include "vfilewatchsink.h"
#include "vhooks.h"
#include "vmarkuptext.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace {

// The system's text for a file without an application for the action.
const QString kNoAssociation =
    QStringLiteral("Для указанного файла нет сопоставленного приложения для выполнения данной операции.");

// A program named by the caller: a path to an executable file, or a name
// found on the search path; Windows' own editor stands for the desktop's
// text editor.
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
    AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                .arg(EscapeMarkup(file), EscapeMarkup(parameters), EscapeMarkup(error)),
            QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

QString NoAssociatedProgramText()
{
    return kNoAssociation;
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

bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error)
{
    QStringList commandLine;
    if (StartsAsProgram(verb, file)) {
        bool isProgram = false;
        commandLine = ProgramCommandLine(file, parameters, &isProgram);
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
            *error = missing ? qt_error_string(ENOENT) : kNoAssociation;
        return false;
    }
    const QString program = commandLine.takeFirst();
    qint64 started = 0;
    if (!QProcess::startDetached(program, commandLine, folder, &started)) {
        if (error) {
            const bool found = QFileInfo(program).isExecutable() || !QStandardPaths::findExecutable(program).isEmpty();
            *error = qt_error_string(found ? EACCES : ENOENT);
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
