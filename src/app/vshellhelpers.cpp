#include "vshellhelpers.h"

#include "vaskuser.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vquestions.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>

namespace {

QString &OpenProgram()
{
    static QString program = QStringLiteral("xdg-open");
    return program;
}

bool StartOpener(const QString &target)
{
    return QProcess::startDetached(OpenProgram(), {target});
}

QString ReplaceSystemRoot(QString text)
{
    const qsizetype at = text.indexOf(QStringLiteral("%SYSTEMROOT%"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, 12, QProcessEnvironment::systemEnvironment().value(QStringLiteral("SYSTEMROOT")));
    return text;
}

// The XDG places that say which application opens which type.
QStringList MimeAppsLists()
{
    QStringList files;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        files << dir + QStringLiteral("/applications/mimeapps.list");
        files << dir + QStringLiteral("/applications/mimeinfo.cache");
    }
    return files;
}

bool HasApplicationFor(const QMimeType &type)
{
    QStringList names = type.allAncestors();
    names.prepend(type.name());
    for (const QString &file : MimeAppsLists()) {
        if (!QFileInfo::exists(file))
            continue;
        for (const QString &section : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations"),
                                       QStringLiteral("MIME Cache")}) {
            for (const QString &name : names) {
                const QString entries = VProfile::GetString(file, section, name);
                const QStringList desktops = entries.split(u';', Qt::SkipEmptyParts);
                for (const QString &desktop : desktops) {
                    if (!QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop.trimmed()).isEmpty())
                        return true;
                }
            }
        }
    }
    return false;
}

} // namespace

QString ShellOpenProgram()
{
    return OpenProgram();
}

void SetShellOpenProgram(const QString &program)
{
    OpenProgram() = program;
}

bool OpenWithShell(const QString &path)
{
    if (StartOpener(path))
        return true;
    ShowLastError(ENOENT);
    return false;
}

bool ShellExecuteVerb(const QString & /*verb*/, const QString &file, const QString &parameters, const QString &folder)
{
    const QFileInfo info(file);
    bool started = false;
    if (info.isFile() && info.isExecutable())
        started = QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters), folder);
    else
        started = StartOpener(file);
    if (started)
        return true;
    AskUser(QStringLiteral("Ошибка открытия документа {b}%1 %2{n}\n%3")
                .arg(EscapeMarkup(file), EscapeMarkup(parameters), EscapeMarkup(FormatSystemError(ENOENT))),
            QString(), VMB::Ok | VMB::IconHand);
    return false;
}

bool RunCommandLine(const QString &program, const QString &commandLine, const QString &folder)
{
    const QString exe = ReplaceSystemRoot(program);
    QStringList args = QProcess::splitCommand(ReplaceSystemRoot(commandLine));
    const QString dir = ReplaceSystemRoot(folder);
    QString run = exe;
    if (run.isEmpty()) {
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
    return StartOpener(folder);
}

bool HasAssociatedProgram(const QString &extension)
{
    if (extension.isEmpty())
        return false;
    QString ext = extension;
    const qsizetype dot = ext.lastIndexOf(u'.');
    if (dot >= 0)
        ext = ext.mid(dot + 1);
    if (ext.isEmpty())
        return false;
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    return HasApplicationFor(type);
}

bool GetOleServerOfType(const QString & /*path*/, QString * /*server*/)
{
    return false;
}

QString MakeTempFileName(const QString &prefix)
{
    QTemporaryFile file(QDir::tempPath() + u'/' + prefix + QStringLiteral("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
