#pragma once

#include "vlistsheet.h"

#include <QPointer>
#include <QString>

#include <functional>

class CReportCtrl;
class QDateTime;
class QWidget;
class VDlgProgress;

// Command 32785 of every list: asks the options (dialog 118), writes the
// list to "Экспорт-YYYYMMDD-HHMMSS.xlsx" in the user's documents folder and
// opens it with the desktop's program for spreadsheets.
namespace VListExport {

void ExportToExcel(CReportCtrl *list);
// Makes every list answer command 32785 with ExportToExcel, and 32995 with
// the overdue report.
void Install();
// Opens a written file with the program of its type; false when there is
// none. When the desktop's opener ends with an error later, failedLater gets
// the reason from the event loop.
bool OpenFile(const QString &path, std::function<void(const QString &reason)> failedLater);

// The folder the files go to: the user's documents folder.
QString TargetFolder();
// The name of a file made at the given moment.
QString FileNameAt(const QDateTime &moment);

// The progress window of a file written from a list's rows, and the end of
// it: the user told what went wrong and where (the log tagged with logName),
// or the file opened for the user.
class VExportRun
{
public:
    VExportRun(CReportCtrl &list, const QString &progressText, const char *logName);
    ~VExportRun();
    VExportRun(const VExportRun &) = delete;
    VExportRun &operator=(const VExportRun &) = delete;

    // A new file of that name (or a numbered one) in the folder; empty after
    // the failure has been shown.
    QString ReserveFile(const QString &folder, const QString &fileName);
    // One step more: the rows, then a few for the file.
    void Step();
    // The file could not be written: it is removed and the reason shown.
    void FailToWrite(const QString &path, const QString &reason);
    // The export cannot go on; the reason is marked-up text.
    void Fail(const QString &markedReason);
    // The file is written: the window goes and the file is opened; when no
    // program takes it, the user is told where it lies.
    void Finish(const QString &path);

private:
    void Close();

    QPointer<VDlgProgress> m_progress;
    int m_rows = 0;
    int m_counter = 1;
    const char *m_logName = "";
};

// Replace the options dialog, the opening of the written file and the target
// folder (tests). Empty: the real ones.
void SetOptionsAsker(std::function<bool(QWidget *parent, VListExportOptions &options)> asker);
void SetFileOpener(std::function<bool(const QString &path)> opener);
void SetTargetFolder(std::function<QString()> folder);

} // namespace VListExport
