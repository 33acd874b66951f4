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

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// One started program, until its end is seen. Its process descriptor
// becomes readable when it ends; without one (an old kernel) it is looked at
// a few times a second. Either way the window's thread never waits for it.
class VProgramWatch : public QObject
{
public:
    VProgramWatch(pid_t pid, std::function<void(int status)> failed)
        : QObject(QCoreApplication::instance()), m_pid(pid), m_failed(std::move(failed))
    {
        m_fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_fd >= 0) {
            auto *notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { Look(); });
        } else {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { Look(); });
            timer->start(250);
        }
    }
    ~VProgramWatch() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void Look()
    {
        if (m_done)
            return;
        int raw = 0;
        const pid_t ended = ::waitpid(m_pid, &raw, WNOHANG);
        if (ended == 0)
            return;
        m_done = true;
        const int status = ended < 0 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const std::function<void(int)> failed = std::move(m_failed);
        deleteLater();
        if (status != 0 && failed)
            failed(status);
    }

    pid_t m_pid;
    int m_fd = -1;
    bool m_done = false;
    std::function<void(int status)> m_failed;
};

// The desktop's opener: 2 the file is missing, every other error (no
// application, the application failed) is the type's lack of one.
QString OpenerFailureText(int status)
{
    return status == 2 ? FormatSystemError(ENOENT) : kNoAssociation;
}

bool IsDesktopOpener(const QString &program)
{
    return QFileInfo(program).fileName() == QLatin1String("xdg-open");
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

bool StartWatchedQuietly(const QString &program, const QStringList &arguments, const QString &folder,
                         std::function<void(int status)> failed, int64_t *pid)
{
    QString path = program;
    if (!program.contains(QLatin1Char('/')))
        path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    const QByteArray file = QFile::encodeName(path);
    QList<QByteArray> bytes{file};
    for (const QString &argument : arguments)
        bytes.append(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const QByteArray directory = QFile::encodeName(folder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!directory.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // A session of its own: the terminal's Ctrl+C and hang-up are the
    // client's, not the program's; and the signals the client set aside are
    // the program's to have again.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t started = 0;
    const int error = ::posix_spawn(&started, file.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return false;
    }
    // Without an event loop there is nobody to tell later.
    if (QCoreApplication::instance())
        new VProgramWatch(started, std::move(failed));
    if (pid)
        *pid = started;
    return true;
}

bool OpenInApplication(const QString &path, QString *error, std::function<void(const QString &error)> failedLater)
{
    return StartWithShell(QString(), path, QString(), QFileInfo(path).absolutePath(), nullptr, error,
                          std::move(failedLater));
}

bool StartWithShell(const QString &verb, const QString &file, const QString &parameters, const QString &folder,
                    int64_t *pid, QString *error, std::function<void(const QString &error)> failedLater)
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
    const bool watched = failedLater && IsDesktopOpener(program);
    const auto startedOk = watched ? StartWatchedQuietly(program, commandLine, folder,
                                                         [failedLater](int status) {
                                                             failedLater(OpenerFailureText(status));
                                                         },
                                                         &started)
                                   : StartDetachedQuietly(program, commandLine, folder, &started);
    if (!startedOk) {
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
    const auto failedLater = [file, parameters](const QString &later) { ReportStartFailure(file, parameters, later); };
    if (!StartWithShell(verb, file, parameters, folder, &pid, &error, failedLater)) {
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
