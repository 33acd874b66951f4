#pragma once

#include "creportctrl.h"
#include "vwindowmessages.h"
#include "vtasklists.h"
#include "vtaskinfo.h"
#include "vdocumentrecord.h"
#include "vtasklistreading.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class VRequestStatus;

// The report control of every assignment list: its columns come from the
// assignment column table, each row keeps its own copy of the assignment,
// and the cells, colours and styles follow the record.
class VTaskReportCtrl : public CReportCtrl, public VMessageTarget, private VTaskListReading::Receiver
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
    // Lists what the query finds as it arrives: the first rows (a screenful
    // at least, a short list whole) before this returns, the rest from the
    // event loop while the program takes input, then TasksListed. A list
    // still arriving is dropped first. False with the server's text in
    // status when the query is refused: the rows stay as they were. Throws
    // VIOException when the connection fails.
    bool ListTasks(const VTaskFilter &filter, VRequestStatus &status, const QDateTime &now = QDateTime());
    // A list of ListTasks is still arriving.
    bool IsListing() const { return m_reading != nullptr; }
    // The rows ListTasks reads before it returns, at the least.
    static constexpr int kFirstRows = 256;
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
    // The list of ListTasks is whole; or, not whole, it was broken off by
    // a failed connection and its rows are gone.
    void TasksListed(bool whole);

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;
    // Dates, numbers and priorities sort by value, not by their texts.
    int CompareItems(int column, int rowA, int rowB) override;
    bool MakeSortKeys(int column, VReportSortKeys &keys) override;
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

private:
    // VTaskListReading::Receiver.
    VTaskInfo *NextRecord() override;
    void RecordRead() override;
    void RecordsArrived() override;
    void ListEnded(const VIOException *failure) override;
    // The list ends: the documents of the rows are looked up, the cells
    // built while it arrived are built again, a chosen order applied.
    void FinishListing();

    // Sets the moment of the colours and makes room for count more rows.
    void BeginRows(const QDateTime &now, int count);
    // Adds the row of an assignment whose document was looked up.
    void AddTaskRow(std::unique_ptr<VTaskInfo> record);
    // Reads the document the assignment names (and its verdict when the
    // set shows it); a failure is told in a box.
    void LookUpDocument(const VTaskInfo &task);
    // Every column of the set, as cells waiting to be built.
    uint64_t AllCells() const;
    // A user's name for a cell, remembered for the list. While a list
    // arrives only a name the cache keeps is at hand (a request would wait
    // for the list's end); the others come when the list is whole.
    QString UserNameOf(int32_t userId);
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
    std::optional<VTaskColourClock> m_clock;
    QHash<int32_t, QString> m_userNames;
    // The list of ListTasks while it arrives, the record the next one is
    // read into, and the rows whose cells were built meanwhile.
    std::unique_ptr<VTaskListReading> m_reading;
    std::unique_ptr<VTaskInfo> m_nextTask;
    std::vector<int> m_builtWhileArriving;
    // When the page was last painted while the list arrived, and whether it
    // was full then.
    QElapsedTimer m_lastRowsShown;
    bool m_rowsOnPageFull = false;
};
