#include "vlistexport.h"

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "vaskuser.h"
#include "vclientsettings.h"
#include "vdlgexcelexport.h"
#include "vdlgprogress.h"
#include "vhooks.h"
#include "vmarkuptext.h"
#include "voverduereport.h"
#include "vstringtable.h"
#include "vxlsxwriter.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

namespace {

constexpr int kProgressTextId = 63329;
constexpr int kCannotExportId = 63855;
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
        {kCannotExportId, u"Экспорт в Excel невозможен.\nОшибка при попытке создать объект Excel.Application:\n%s"},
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

    VExportRun run(*list, LoadResString(kProgressTextId), kCannotExportId, "list export:");
    QString error;
    const QString path = ReserveNewFile(TargetFolder(), FileNameAt(QDateTime::currentDateTime()), &error);
    if (path.isEmpty())
        return run.Fail(error);
    run.Step();
    // Rows go to the file as they are read: a long list is not held twice.
    VXlsxWriter writer;
    bool written = writer.Open(path, true);
    const VSheet sheet = BuildListSheet(*list, options, VListBanding::FromSettings(), [&run] { run.Step(); }, {},
                                        [&](const VSheet &done, int row) {
                                            return written = written && writer.WriteRow(done, row);
                                        });
    if (!written || !writer.Close(sheet))
        return run.Fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
    run.Finish(path);
}

VExportRun::VExportRun(CReportCtrl &list, const QString &progressText, int cannotExportId, const char *logName)
    : m_rows(list.GetItemCount())
    , m_cannotExportId(cannotExportId)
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

void VExportRun::Fail(const QString &reason)
{
    Close();
    qWarning().noquote() << m_logName << reason;
    QString text = LoadResString(m_cannotExportId);
    text.replace(QStringLiteral("%s"), reason.left(255));
    AskUser(EscapeMarkup(text), QString(), VMB::IconHand);
}

void VExportRun::Finish(const QString &path)
{
    Close();
    if (!OpenFile(path))
        Fail(QStringLiteral("файл %1 записан, но не открыт: нет программы для таблиц").arg(QDir::toNativeSeparators(path)));
}

bool OpenFile(const QString &path)
{
    if (const auto opener = FileOpenerSlot().Get())
        return opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
