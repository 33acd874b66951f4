/*
 * Window-side helpers that open files, folders and command lines and tell the user about most
 * failures. OpenWithShell and ShellExecuteVerb leave the start to StartWithShell and differ in the
 * message they show; RunCommandLine builds its own argument list and reports only by its result.
 * OpenFolderInExplorer picks a file manager from the desktop's applications.
 */
#include "vshellhelpers.h"

#include "vaskuser.h"
#include "vdesktopapps.h"
#include "vmarkuptext.h"
#include "vstringtable.h"
#include "vregkey.h"
#include "vrunprogram.h"
#include "vsystemerrors.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>

namespace {

QString ReplaceSystemRoot(QString text)
{
    // Only the first occurrence is replaced, in any letter case; 12 is the length of
    // "%SYSTEMROOT%". An unset variable leaves an empty string in its place.
    const qsizetype at = text.indexOf(QStringLiteral("%SYSTEMROOT%"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, 12, QProcessEnvironment::systemEnvironment().value(QStringLiteral("SYSTEMROOT")));
    return text;
}

void ReportOpenFailure(const QString &file, const QString &parameters, const QString &error)
{
    // File names and error texts are escaped so that braces in them are not read as markup such as
    // {b}.
    AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                .arg(EscapeMarkup(file), EscapeMarkup(parameters), EscapeMarkup(error)),
            QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

bool OpenWithShell(const QString &path)
{
    // Serves both an immediate failure and one the desktop's opener reports later from the event
    // loop.
    const auto report = [](const QString &error) {
        AskUser(FormatResString(63424, {ENOENT, EscapeMarkup(error)}), QString(), VMB::Ok | VMB::IconHand);
    };
    QString error;
    if (StartWithShell(QString(), path, QString(), QString(), nullptr, &error, report))
        return true;
    report(error);
    return false;
}

bool ShellExecuteVerb(const QString &verb, const QString &file, const QString &parameters, const QString &folder)
{
    // The strings are captured by value because a late failure can call this after the function
    // has returned.
    const auto report = [file, parameters](const QString &error) { ReportOpenFailure(file, parameters, error); };
    QString error;
    if (StartWithShell(verb, file, parameters, folder, nullptr, &error, report))
        return true;
    report(error);
    return false;
}

bool RunCommandLine(const QString &program, const QString &commandLine, const QString &folder)
{
    // With program "/usr/bin/foo", both "foo -x" and "/usr/bin/foo -x" start it with the single
    // argument "-x". With an empty program, "foo -x" starts foo the same way.
    const QString exe = ReplaceSystemRoot(program);
    QStringList args = QProcess::splitCommand(ReplaceSystemRoot(commandLine));
    const QString dir = ReplaceSystemRoot(folder);
    QString run = exe;
    if (run.isEmpty()) {
        // Neither a program nor a first word: there is nothing to start.
        if (args.isEmpty())
            return false;
        run = args.takeFirst();
    } else if (!args.isEmpty() && (args.first() == exe || args.first() == QFileInfo(exe).fileName())) {
        // A command line that repeats the program names it as its first word.
        args.removeFirst();
    }
    return QProcess::startDetached(run, args, dir);
}

bool OpenFolderInExplorer(const QString &folder)
{
    // The desktop's file manager: the program its applications name for
    // folders, started on the folder itself. Without one the user is told;
    // the desktop's general opener would only fill the terminal with its
    // complaints.
    QStringList commandLine;
    // Takes the first application whose command expands to something; entries with an empty result
    // are passed over.
    for (const VDesktopEntry &manager : VDesktopApps::ApplicationsFor(QStringLiteral("inode/directory"))) {
        commandLine = VDesktopApps::ExpandCommand(manager.exec, folder, &manager);
        if (!commandLine.isEmpty())
            break;
    }
    if (commandLine.isEmpty()) {
        AskUser(QStringLiteral("Папку {b}%1{n} открыть не удалось: не найдена программа для просмотра папок "
                               "(файловый менеджер).")
                    .arg(EscapeMarkup(QDir::toNativeSeparators(folder))),
                QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    const QString program = commandLine.takeFirst();
    if (StartDetachedQuietly(program, commandLine, folder))
        return true;
    // The start gives only a bool, so the reason is worked out afterwards: a program that can be
    // found gives EACCES, otherwise ENOENT.
    const bool found = QFileInfo(program).isExecutable() || !QStandardPaths::findExecutable(program).isEmpty();
    ReportOpenFailure(folder, QString(), FormatSystemError(found ? EACCES : ENOENT));
    return false;
}

bool GetOleServerOfType(const QString & /*path*/, QString * /*server*/)
{
    return false;
}

QString MakeTempFileName(const QString &prefix)
{
    QTemporaryFile file(QDir::tempPath() + u'/' + prefix + QStringLiteral("XXXXXX.tmp"));
    // The file must outlive this object, whose destructor would otherwise delete it; removing it
    // is up to the caller.
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
