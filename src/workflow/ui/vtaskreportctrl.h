#pragma once

#include "creportctrl.h"
#include "vwindowmessages.h"
#include "vtasklists.h"
#include "vtaskinfo.h"
#include "vdocumentrecord.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// The report control of every assignment list: its columns come from the
// assignment column table, each row keeps its own copy of the assignment,
// and the cells, colours and styles follow the record.
class VTaskReportCtrl : public CReportCtrl, public VMessageTarget
{
    Q_OBJECT
public:
    explicit VTaskReportCtrl(QWidget *parent = nullptr);
    ~VTaskReportCtrl() override;

    // Makes the header of the column set: every definition of the table,
    // the shown ones active in table order.
    void SetupColumns(const QList<VTaskColumnDef> &columns);
    void ShowDefaultColumns();
    const QList<VTaskColumnDef> &Columns() const { return m_columns; }
    // The definition index of a column id; -1 when the set has none.
    int DefinitionOf(int32_t columnId) const;

    // Adds one row per record; returns the number of rows added. now is the
    // moment the deadline colours are measured against (invalid: the clock).
    int FillTaskList(const QList<VTaskInfo> &tasks, const QDateTime &now = QDateTime());
    // Removes every row and its record.
    void ClearTasks();
    // Removes one row and its record.
    void DeleteTaskRow(int row);

    // The record of a row, or null.
    VTaskInfo *TaskOfRow(int row) const;
    bool CopySelectedTask(int row, VTaskInfo &target) const;
    void SelectNeighbourTask(int row, VTaskInfo &target) const;
    void SelectTaskInList(const VTaskInfo &task);
    // Every selected row, first to last.
    QList<int> SelectedRows();

    // The row's cell of a column id from its record (and the document).
    void TaskColumnText(int row, int32_t columnId, const VDocumentRecord *document);

    // The user's name, empty for 0 or when the server cannot tell.
    static QString GetTaskUserName(int32_t userId);
    // The images of the assignment lists, and the index of an icon there.
    static const VImageList &Images();
    static int ImageIndex(int32_t icon);

signals:
    // After the selection changed by any means, and on a double click.
    void SelectionChanged();
    void DoubleClicked();

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;
    // Dates, numbers and priorities sort by value, not by their texts.
    int CompareItems(int column, int rowA, int rowB) override;
    bool MakeSortKeys(int column, VReportSortKeys &keys) override;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

private:
    void BuildTaskCell(int row, int definition);
    bool SortsByValue(int definition) const;
    int64_t SortValue(int row, int definition) const;

    QList<VTaskColumnDef> m_columns;
    std::vector<std::unique_ptr<VTaskInfo>> m_records;
    // The documents of the rows that name one.
    std::unordered_map<const VTaskInfo *, VDocumentRecord> m_documents;
    // The verdicts of those documents, where the set shows "Решение".
    std::unordered_map<const VTaskInfo *, QString> m_verdicts;
    QDateTime m_now;
};
