#pragma once

#include <QString>

class QWidget;
class VTaskInfo;
class VTaskReportCtrl;

// What the assignment windows do with a row, alike in each of them.

// Asks 'Удалить поручение "text"?' and deletes the row's assignment on the
// server; neighbour gets the row to select afterwards. True when deleted.
bool DeleteTaskOfRow(VTaskReportCtrl &list, int row, const QString &questionText, VTaskInfo &neighbour);
// Fetches the row's assignment afresh and opens the sheet on it; true when
// the sheet ended with OK (edited then holds the stored record).
bool EditTaskOfRow(VTaskReportCtrl &list, int row, QWidget *parent, VTaskInfo &edited);
// Sends the main window to the row's document; false (after saying so) when
// the assignment has none.
bool GoToTaskDocument(VTaskReportCtrl &list, int row);

// The help page of an assignment window (its template id), else the contents.
void ShowTaskHelp(int templateId, const QString &title);
