#include "vlistexport.h"
#include "vdiagnostics.h"

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "vaskuser.h"
#include "vclientsettings.h"
#include "vdlgexcelexport.h"
#include "vdlgprogress.h"
#include "vfiletypecommand.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "voverduereport.h"
#include "vstringtable.h"
#include "vxlsxwriter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <QtDebug>

#include <cstdlib>

namespace {

constexpr int kProgressTextId = 63329;
constexpr int kExportFailedId = 63327;

VHookSlot<std::function<bool(QWidget *, VListExportOptions &)>> &OptionsAskerSlot()
{
    static VHookSlot<std::function<bool(QWidget *, VListExportOptions &)>> slot;
    return slot;
}

VHookSlot<std::function<bool(const QString &)>> &FileOpenerSlot()
{
    static VHookSlot<std::function<bool(const QString &)>> slot;
    return slot;
}

VHookSlot<std::function<QString()>> &TargetFolderSlot()
{
    static VHookSlot<std::function<QString()>> slot;
    return slot;
}

void RegisterTexts()
{
    AddMissingResStrings({
        {kProgressTextId, u"Экспорт табличных данных в MS Excel...."},
        {kExportFailedId, u"Ошибка при экспорте правого вида в Excel: "},
        {64025, u"неизвестная ошибка"},
    });
}

bool AskOptions(QWidget *parent, VListExportOptions &options)
{
    if (const auto asker = OptionsAskerSlot().Get())
        return asker(parent, options);
    VDlgExcelExport dialog(parent, &options.keepFormatting, &options.keepBanding, &options.wrapLines);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

namespace VListExport {

QString TargetFolder()
{
    if (const auto folder = TargetFolderSlot().Get())
        return folder();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

QString FileNameAt(const QDateTime &moment)
{
    return QStringLiteral("Экспорт-%1.xlsx").arg(moment.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

void ExportToExcel(CReportCtrl *list)
{
    if (!list)
        return;
    RegisterTexts();
    VListExportOptions options;
    if (!AskOptions(list, options))
        return;

    VExportRun run(*list, LoadResString(kProgressTextId), "list export:");
    const QString path = run.ReserveFile(TargetFolder(), FileNameAt(QDateTime::currentDateTime()));
    if (path.isEmpty())
        return;
    run.Step();
    // Rows go to the file as they are read: a long list is not held twice.
    VXlsxWriter writer;
    bool written = writer.Open(path, true);
    const VSheet sheet = BuildListSheet(*list, options, VListBanding::FromSettings(), [&run] { run.Step(); }, {},
                                        [&](const VSheet &done, int row) {
                                            return written = written && writer.WriteRow(done, row);
                                        });
    if (!written || !writer.Close(sheet))
        return run.FailToWrite(path, writer.Error());
    run.Finish(path);
}

VExportRun::VExportRun(CReportCtrl &list, const QString &progressText, const char *logName)
    : m_rows(list.GetItemCount())
    , m_logName(logName)
{
    m_progress = new VDlgProgress(m_rows + 7, list.window());
    m_progress->SetText(progressText);
    m_progress->SetProgress(m_counter);
    m_progress->show();
}

VExportRun::~VExportRun()
{
    Close();
}

void VExportRun::Step()
{
    ++m_counter;
    // The bar moves in visible steps; redrawing it for every row of a long
    // list would cost more than the rows.
    if (m_progress && (m_counter % 512 == 0 || m_counter >= m_rows))
        m_progress->SetProgress(m_counter);
}

void VExportRun::Close()
{
    if (m_progress)
        m_progress->DestroyWindow();
}

QString VExportRun::ReserveFile(const QString &folder, const QString &fileName)
{
    QString error;
    // Without the part of the program that writes workbooks no file is made.
    if (!XlsxWriterAvailable(&error)) {
        Fail(EscapeMarkup(error));
        return QString();
    }
    const QString path = ReserveNewFile(folder, fileName, &error);
    if (path.isEmpty()) {
        Fail(QStringLiteral("Не удалось создать файл в папке {b}%1{n}: %2")
                 .arg(EscapeMarkup(QDir::toNativeSeparators(folder)), EscapeMarkup(error)));
    }
    return path;
}

void VExportRun::FailToWrite(const QString &path, const QString &reason)
{
    // What was written of the file is of no use to anybody.
    QFile::remove(path);
    Fail(QStringLiteral("Не удалось записать файл {b}%1{n}: %2")
             .arg(EscapeMarkup(QDir::toNativeSeparators(path)), EscapeMarkup(reason)));
}

void VExportRun::Fail(const QString &markedReason)
{
    Close();
    qCWarning(lcDiagnostics).noquote() << m_logName << StripMarkup(markedReason);
    AskUser(QStringLiteral("Экспорт в Excel невозможен.\n") + markedReason, QString(), VMB::IconHand);
}

namespace {

// The file was written but not opened: the user learns why and where it lies.
void TellNotOpened(const char *logName, const QString &path, const QString &reason)
{
    qCWarning(lcDiagnostics).noquote() << logName << path << "written, not opened:" << reason;
    const QFileInfo file(path);
    AskUser(QStringLiteral("Список записан в файл {b}%1{n}, но открыть его не удалось: %3.\nФайл находится в папке "
                           "{b}%2{n}.")
                .arg(EscapeMarkup(file.fileName()), EscapeMarkup(QDir::toNativeSeparators(file.absolutePath())),
                     EscapeMarkup(reason)),
            QString(), VMB::IconExclamation);
}

const QString kNoSpreadsheetProgram = QStringLiteral("не найдена программа для работы с таблицами");

// Whether a program of the office suite runs now (its lock beside a file
// is stale otherwise).
bool OfficeSuiteRunning()
{
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed().startsWith("soffice"))
            return true;
    }
    return false;
}

// What the program opened for the file leaves behind once it has ended: its
// temporary folders (in the private folder it was given as its temporary
// folder) and, when no program of the suite runs any more, the lock it kept
// beside the file.
void RemoveLeftovers(const QString &path, const QString &privateTemp)
{
    if (!privateTemp.isEmpty())
        QDir(privateTemp).removeRecursively();
    const QFileInfo file(path);
    const QString lock = file.absolutePath() + QStringLiteral("/.~lock.") + file.fileName() + QLatin1Char('#');
    if (QFileInfo(lock).isFile() && !QFileInfo(lock).isSymLink() && !OfficeSuiteRunning())
        QFile::remove(lock);
}

// The office suite takes a while to show its window: the pointer says that
// something is on its way until that window (or any other) takes the
// focus, the program ends, or a minute has passed.
class VOpeningCursor : public QObject
{
public:
    explicit VOpeningCursor(QObject *parent)
        : QObject(parent)
    {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                Restore();
        });
        QTimer::singleShot(60000, this, [this] { Restore(); });
    }
    ~VOpeningCursor() override { Restore(); }
    void Restore()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
        m_shown = false;
    }

private:
    bool m_shown = true;
};

// Runs the command of the file's type. The desktop's opener tells by its exit
// status whether a program took the file: a failed start or an exit with an
// error reaches failed from the event loop, with the reason.
bool StartOpener(const QString &path, std::function<void(const QString &reason)> failed)
{
    QStringList commandLine = FileTypeCommandLine(path, QString());
    if (commandLine.isEmpty())
        return false;
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(commandLine.takeFirst());
    process->setArguments(commandLine);
    process->setWorkingDirectory(QFileInfo(path).absolutePath());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The program's temporary folders go into a folder of its own, removed
    // when it ends.
    QString privateTemp;
    {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tessivo-open-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            privateTemp = QFile::decodeName(pattern);
    }
    if (!privateTemp.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), privateTemp);
        process->setProcessEnvironment(environment);
    }
    auto *cursor = new VOpeningCursor(process);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed, cursor, privateTemp](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         cursor->Restore();
                         if (!privateTemp.isEmpty())
                             QDir(privateTemp).removeRecursively();
                         failed(kNoSpreadsheetProgram);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed, cursor, path, privateTemp](int exitCode, QProcess::ExitStatus status) {
                         cursor->Restore();
                         RemoveLeftovers(path, privateTemp);
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed(QStringLiteral("программа открытия файлов завершилась с ошибкой (код %1)")
                                        .arg(status == QProcess::NormalExit ? exitCode : -1));
                         process->deleteLater();
                     });
    process->start();
    return true;
}

} // namespace

void VExportRun::Finish(const QString &path)
{
    Close();
    const char *logName = m_logName;
    const auto failed = [logName, path](const QString &reason) { TellNotOpened(logName, path, reason); };
    if (!OpenFile(path, failed))
        failed(kNoSpreadsheetProgram);
}

bool OpenFile(const QString &path, std::function<void(const QString &reason)> failedLater)
{
    if (const auto opener = FileOpenerSlot().Get())
        return opener(path);
    return StartOpener(path, std::move(failedLater));
}

void Install()
{
    RegisterTexts();
    CReportCtrl::SetExcelExportHandler([](CReportCtrl *list) { ExportToExcel(list); });
    CReportCtrl::SetOverdueReportHandler([](CReportCtrl *list) { VOverdueReport::Export(list); });
}

void SetOptionsAsker(std::function<bool(QWidget *, VListExportOptions &)> asker)
{
    OptionsAskerSlot().Set(std::move(asker));
}

void SetFileOpener(std::function<bool(const QString &)> opener)
{
    FileOpenerSlot().Set(std::move(opener));
}

void SetTargetFolder(std::function<QString()> folder)
{
    TargetFolderSlot().Set(std::move(folder));
}

} // namespace VListExport
