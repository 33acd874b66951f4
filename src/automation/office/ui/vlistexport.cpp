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
    const struct {
        int id;
        const char16_t *text;
    } texts[] = {
        {kProgressTextId, u"Экспорт табличных данных в MS Excel...."},
        {kCannotExportId, u"Экспорт в Excel невозможен.\nОшибка при попытке создать объект Excel.Application:\n%s"},
        {kExportFailedId, u"Ошибка при экспорте правого вида в Excel: "},
        {64025, u"неизвестная ошибка"},
    };
    for (const auto &entry : texts) {
        if (!HasResString(entry.id))
            SetResString(entry.id, QString::fromUtf16(entry.text));
    }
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

    const int rows = list->GetItemCount();
    QPointer<VDlgProgress> progress = new VDlgProgress(rows + 7, list->window());
    progress->SetText(LoadResString(kProgressTextId));
    int counter = 1;
    progress->SetProgress(counter);
    progress->show();
    auto step = [&] {
        ++counter;
        // The bar moves in visible steps; redrawing it for every row of a
        // long list would cost more than the rows.
        if (progress && (counter % 512 == 0 || counter >= rows))
            progress->SetProgress(counter);
    };
    auto closeProgress = [&] {
        if (progress)
            progress->DestroyWindow();
    };

    auto report = [&](const QString &reason) {
        closeProgress();
        qWarning().noquote() << "list export:" << reason;
        QString text = LoadResString(kCannotExportId);
        text.replace(QStringLiteral("%s"), reason.left(255));
        AskUser(EscapeMarkup(text), QString(), VMB::IconHand);
    };

    QString error;
    const QString path = ReserveNewFile(TargetFolder(), FileNameAt(QDateTime::currentDateTime()), &error);
    if (path.isEmpty())
        return report(error);
    step();
    // Rows go to the file as they are read: a long list is not held twice.
    VXlsxWriter writer;
    bool written = writer.Open(path, true);
    const VSheet sheet = BuildListSheet(*list, options, VListBanding::FromSettings(), step, {},
                                        [&](const VSheet &done, int row) {
                                            return written = written && writer.WriteRow(done, row);
                                        });
    if (!written || !writer.Close(sheet))
        return report(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), writer.Error()));
    closeProgress();
    if (!OpenFile(path))
        report(QStringLiteral("файл %1 записан, но не открыт: нет программы для таблиц")
                   .arg(QDir::toNativeSeparators(path)));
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
