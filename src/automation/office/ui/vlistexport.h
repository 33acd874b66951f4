#pragma once

#include "vlistsheet.h"

#include <QString>

#include <functional>

class CReportCtrl;
class QDateTime;
class QWidget;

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
