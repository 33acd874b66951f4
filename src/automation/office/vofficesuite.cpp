#include "vofficesuite.h"

#include "vmodules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kHelperName = QStringLiteral("tessivo-office-helper.py");

QString &HelperOverride()
{
    static QString path;
    return path;
}

} // namespace

namespace VOfficeSuite {

void SetHelperPathForTests(const QString &path)
{
    HelperOverride() = path;
}

QStringList HelperFolders(const QString &programFolder, bool withSourceTree)
{
    QStringList folders = VModules::DataFolders(programFolder);
#ifdef TESSIVO_SOURCE_TOOLS
    // The test build runs its programs from the build tree, where the
    // helper is also found in the source tree it was built from.
    if (withSourceTree)
        folders.append(QStringLiteral(TESSIVO_SOURCE_TOOLS));
#else
    Q_UNUSED(withSourceTree);
#endif
    return folders;
}

QString FindHelper(const QStringList &folders, QString *refusal)
{
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).filePath(kHelperName);
        if (!QFileInfo(candidate).isFile())
            continue;
        // A script that someone else could have put or changed would run
        // as the user: it is passed over, and the next place is looked in.
        QString reason;
        QString told;
        if (!VModules::IsTrustedPart(candidate, &reason, &told)) {
            qWarning().noquote() << "office helper not used:" << reason;
            if (refusal && refusal->isEmpty())
                *refusal = told;
            continue;
        }
        return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

QString HelperPath(QString *refusal)
{
    const QString &given = HelperOverride();
    if (given.isEmpty())
        return FindHelper(HelperFolders(VModules::ProgramFolder(), true), refusal);
    // A helper put in place for a run is held to the installed one's rule.
    QString reason;
    QString told;
    if (QFileInfo(given).isFile() && !VModules::IsTrustedPart(given, &reason, &told)) {
        qWarning().noquote() << "office helper not used:" << reason;
        if (refusal)
            *refusal = told;
        return QString();
    }
    return given;
}

bool IsAvailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() || !QFileInfo(kPython).isExecutable()
        || HelperPath().isEmpty())
        return false;
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import uno")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

Result RunHelper(const QStringList &arguments, int timeoutMs, const std::function<void(const QString &)> &onStep)
{
    Result result;
    QString refusal;
    const QString helper = HelperPath(&refusal);
    // An installed helper that someone else could have changed is not run,
    // and the user learns which file stopped it rather than being sent to
    // install a suite that is there.
    if (helper.isEmpty() && !refusal.isEmpty()) {
        result.error = QStringLiteral("помощник LibreOffice не запущен: %1, его мог изменить другой пользователь. "
                                      "Переустановите программу.")
                           .arg(refusal);
        return result;
    }
    if (helper.isEmpty() || !QFileInfo(helper).isFile() ||
        QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        result.error = QStringLiteral("не установлен пакет LibreOffice (soffice) или его помощник");
        return result;
    }
    // The suite keeps its settings in a private folder of this run, so that
    // a suite the user has open is neither used nor disturbed.
    QTemporaryDir profile;
    if (!profile.isValid()) {
        result.error = profile.errorString();
        return result;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSIVO_OFFICE_PROFILE"), profile.path());
    process.setProcessEnvironment(environment);
    process.setProgram(kPython);
    process.setArguments(QStringList{helper} + arguments);
    // Its own process group: on a time-out the suite it started ends with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    QString buffered;
    auto takeLines = [&] {
        buffered += QString::fromUtf8(process.readAllStandardOutput());
        qsizetype end;
        while ((end = buffered.indexOf(QLatin1Char('\n'))) >= 0) {
            const QString line = buffered.left(end).trimmed();
            buffered.remove(0, end + 1);
            if (line.startsWith(QStringLiteral("STEP "))) {
                result.steps << line.mid(5);
                if (onStep)
                    onStep(line.mid(5));
            } else if (line.startsWith(QStringLiteral("CHANGES "))) {
                result.changes = line.mid(8).toInt();
            }
        }
    };
    process.start();
    if (!process.waitForStarted(10000)) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    constexpr int kSliceMs = 100;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(kSliceMs))
            takeLines();
        // The window keeps painting while the suite works.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (clock.elapsed() >= timeoutMs && process.state() != QProcess::NotRunning) {
            result.timedOut = true;
            ::kill(-pid_t(pid), SIGKILL);
            process.waitForFinished(5000);
            break;
        }
    }
    takeLines();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        ::kill(-pid_t(pid), SIGKILL); // whatever the helper left behind
    const QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (result.timedOut)
        result.error = QStringLiteral("LibreOffice не ответил за %1 с").arg(timeoutMs / 1000);
    else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        result.error = errors.isEmpty() ? QString() : errors.last().trimmed();
    else
        result.ok = true;
    return result;
}

Result Compare(const QString &newer, const QString &older, const QString &result, bool acceptFirst, bool acceptSecond,
               const std::function<void(const QString &)> &onStep)
{
    // Absolute paths: no file name is ever taken for an option.
    auto absolute = [](const QString &path) { return QFileInfo(path).absoluteFilePath(); };
    QStringList arguments{QStringLiteral("compare"), absolute(newer), absolute(older), absolute(result)};
    if (acceptFirst)
        arguments << QStringLiteral("--accept-first");
    if (acceptSecond)
        arguments << QStringLiteral("--accept-second");
    return RunHelper(arguments, kTimeoutMs, onStep);
}

Result ConvertToPdf(const QString &source, const QString &pdf, double left, double top, double right, double bottom,
                    const std::function<void(const QString &)> &onStep)
{
    auto number = [](double value) { return QString::number(value, 'f', 3); };
    return RunHelper({QStringLiteral("pdf"), QFileInfo(source).absoluteFilePath(), QFileInfo(pdf).absoluteFilePath(),
                      number(left), number(top), number(right), number(bottom)},
                     kTimeoutMs, onStep);
}

Result ConvertToPdf(const QString &source, const QString &pdf, const std::function<void(const QString &)> &onStep)
{
    return RunHelper({QStringLiteral("pdf"), QFileInfo(source).absoluteFilePath(), QFileInfo(pdf).absoluteFilePath()},
                     kTimeoutMs, onStep);
}

} // namespace VOfficeSuite
