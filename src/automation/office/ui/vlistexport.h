#pragma once

#include "vsheet.h"

#include <QString>

#include <functional>

class CReportCtrl;
class QDateTime;
class QWidget;

// The three choices of an export (1 on, 0 off); every export starts with
// all three on.
struct VListExportOptions
{
    int keepFormatting = 1;
    int keepBanding = 1;
    int wrapLines = 1;
};

// How the list bands its rows (Client.ini [Main]).
struct VListBanding
{
    int enabled = 1;
    int step = 2; // a data row whose index is not a multiple of it is banded; 0 or less: none
    uint32_t colorRef = 14347479;

    static VListBanding FromSettings();
};

// Where the list goes on its sheet (0-based rows) and the colour of the
// data cells' borders (0xRRGGBB).
struct VListSheetPlacement
{
    int headerRow = 1;
    int firstDataRow = 2;
    int32_t rowBorder = 0xC0C0C0;
};

// The list as the user sees it, as a sheet: row 2 the captions of the
// shown columns in their order, from row 3 every row in its order, with the
// row looks, banding, the owner's cell texts and the column widths. step is
// called once per unit of progress (as many as rows + 3).
VSheet BuildListSheet(CReportCtrl &list, const VListExportOptions &options, const VListBanding &banding,
                      const std::function<void()> &step = {}, const VListSheetPlacement &placement = {});

// Command 32785 of every list: asks the options (dialog 118), writes the
// list to "Экспорт-YYYYMMDD-HHMMSS.xlsx" in the user's documents folder and
// opens it with the desktop's program for spreadsheets.
namespace VListExport {

void ExportToExcel(CReportCtrl *list);
// Makes every list answer command 32785 with ExportToExcel, and 32995 with
// the overdue report.
void Install();
// Opens a written file with the desktop's program; false when none took it.
bool OpenFile(const QString &path);

// The folder the files go to: the user's documents folder.
QString TargetFolder();
// The name of a file made at the given moment.
QString FileNameAt(const QDateTime &moment);

// Replace the options dialog, the opening of the written file and the target
// folder (tests). Empty: the real ones.
void SetOptionsAsker(std::function<bool(QWidget *parent, VListExportOptions &options)> asker);
void SetFileOpener(std::function<bool(const QString &path)> opener);
void SetTargetFolder(std::function<QString()> folder);

} // namespace VListExport
