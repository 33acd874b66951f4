/*
 * Lays out the overdue report around the list's own table and writes it to an xlsx file. Build
 * lets BuildListSheet place the captions and rows lower on the sheet, then fills the free rows
 * above and between them and adjusts styles. Export ties this to a VExportRun, which reserves the
 * file, shows the progress and either opens the result or reports the failure.
 */
#include "voverduereport.h"

#include "cflatheaderctrl.h"
#include "creportctrl.h"
#include "vaskuser.h"
#include "vautomationlog.h"
#include "vdlgprogress.h"
#include "vlistexport.h"
#include "vmarkuptext.h"
#include "vreportdrawing.h"
#include "vstringtable.h"
#include "vxlsxwriter.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QtDebug>

namespace VOverdueReport {

using namespace VReportDrawing;

QString DepartmentName()
{
    return QStringLiteral("Канцелярия");
}

VSheet Build(CReportCtrl &list, const QDate &asOf, const std::function<void()> &step)
{
    auto advance = [&] {
        if (step)
            step();
    };
    // The table is moved down to make room: captions in row 10, data from row 15. No row callback
    // is passed below, because the captions' row is restyled after the list has been read and must
    // not have been released.
    VListSheetPlacement placement;
    placement.headerRow = kHeaderRow;
    placement.firstDataRow = kFirstDataRow;
    placement.rowBorder = 0x000000;
    // Every option on; the rows as the list export writes them.
    VSheet sheet = BuildListSheet(list, VListExportOptions(), VListBanding::FromSettings(), advance, placement);
    const int columns = int(list.Header()->GetOrderArray().size());
    // With no columns shown, the ranges below would end at column -1 and the merged cells would
    // span nothing.
    if (columns == 0)
        return sheet;

    SetMergedCell(sheet, kTitleRow, QStringLiteral("Перечень"), true, 12, columns, 1, kAlignCentre, 0);
    SetMergedCell(sheet, kTitleRow + 1, QStringLiteral("документов и поручений, сроки исполнения которых истекли"),
                  false, 9, columns, 1, kAlignCentre, 0);
    // For 5 March 2024 the line reads "по состоянию на 05.03.2024 г.".
    SetMergedCell(sheet, kTitleRow + 2,
                  QStringLiteral("по состоянию на %1 г.").arg(asOf.toString(QStringLiteral("dd.MM.yyyy"))), true, 9,
                  columns, 1, kAlignCentre, 0);
    // The captions with black borders.
    sheet.ModifyStyle(kHeaderRow, 0, kHeaderRow, columns - 1, [](VSheetStyle &style) {
        style.bold = true;
        style.borderColour = 0x000000;
    });
    SetMergedCell(sheet, kDepartmentRow, DepartmentName(), true, 9, columns, 1, kAlignCentre, 0);
    // Covers rows 11 to 13: the department's name in row 12 with an empty row on either side.
    sheet.ModifyStyle(kHeaderRow + 1, 0, kNumbersRow - 1, columns - 1,
                      [](VSheetStyle &style) { style.fill = 0xC0C0C0; });
    // Column numbers start at 1, so three columns show 1, 2, 3.
    for (int i = 0; i < columns; ++i)
        SetCell(sheet, i, kNumbersRow, QString::number(i + 1), true, 9);
    sheet.ModifyStyle(kNumbersRow, 0, kNumbersRow, columns - 1,
                      [](VSheetStyle &style) { style.hAlign = VSheetStyle::HCentre; });
    // Wrapping is always on in the report.
    sheet.landscape = true;
    sheet.repeatFirstRow = kHeaderRow;
    sheet.repeatLastRow = kHeaderRow;
    advance();
    return sheet;
}

void Export(CReportCtrl *list)
{
    if (!list)
        return;
    VListExport::VExportRun run(*list, LoadResString(63329), "overdue report:");
    const QString name = QStringLiteral("Просроченные-%1.xlsx")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The file is reserved before the list is read, so a folder that cannot be used is found out
    // before the long part.
    const QString path = run.ReserveFile(VListExport::TargetFolder(), name);
    // The run has already shown the reason.
    if (path.isEmpty())
        return;
    const VSheet sheet = Build(*list, QDate::currentDate(), [&run] { run.Step(); });
    QString error;
    if (!WriteXlsx(sheet, path, &error))
        return run.FailToWrite(path, error);
    run.Finish(path);
}

} // namespace VOverdueReport
