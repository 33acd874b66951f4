#pragma once

#include "vtaskinfo.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class VHistoryComboBox;
class VTaskReportCtrl;

// A user chosen on a search page: a read-only name and its pick button.
class VTaskUserField : public QWidget
{
    Q_OBJECT
public:
    explicit VTaskUserField(QWidget *parent = nullptr);
    int32_t UserId() const { return m_userId; }
    void SetUser(int32_t userId);
    void Clear();
    QLineEdit *Name() const { return m_name; }
    QPushButton *PickButton() const { return m_pick; }

private:
    QLineEdit *m_name = nullptr;
    QPushButton *m_pick = nullptr;
    int32_t m_userId = 0;
};

// A date condition of a search page: a picker with its check box.
struct VTaskDateCondition
{
    QCheckBox *check = nullptr;
    QDateTimeEdit *picker = nullptr;
};

// "Поручения": searching assignments by any conditions of four pages, and
// working with the assignments found.
class DlgTasks : public QDialog
{
    Q_OBJECT
public:
    explicit DlgTasks(QWidget *parent = nullptr);
    ~DlgTasks() override;

    // "Показать": the pages' conditions into the query, then the list.
    void OnShow();
    // The query again: the first rows are shown at once, the count when
    // the list is whole; select (when given) is selected then.
    void ListTasks(const VTaskInfo &select = VTaskInfo());
    void ClearPages();
    void RunCommand(int command);

    const VTaskFilter &Filter() const { return m_filter; }
    VTaskReportCtrl *List() const { return m_list; }
    QTabWidget *Tabs() const { return m_tabs; }
    QLabel *CountText() const { return m_count; }
    QCheckBox *PreviewCheck() const { return m_preview; }

    // The controls of the pages, in the order of the pages.
    VTaskUserField *m_author = nullptr;
    VHistoryComboBox *m_directive = nullptr;
    VHistoryComboBox *m_content = nullptr;
    VTaskUserField *m_executor = nullptr;
    QCheckBox *m_doneBy = nullptr;
    VTaskUserField *m_reporter = nullptr;
    VTaskDateCondition m_doneFrom;
    VTaskDateCondition m_doneTo;
    QCheckBox *m_stateDone = nullptr;
    QCheckBox *m_stateInProgress = nullptr;
    QCheckBox *m_stateRefused = nullptr;
    QCheckBox *m_unfinished = nullptr;
    VTaskDateCondition m_createdFrom;
    VTaskDateCondition m_createdTo;
    VTaskDateCondition m_startFrom;
    VTaskDateCondition m_startTo;
    VTaskDateCondition m_deadlineFrom;
    VTaskDateCondition m_deadlineTo;
    VTaskUserField *m_controller = nullptr;
    VTaskDateCondition m_offFrom;
    VTaskDateCondition m_offTo;
    QLineEdit *m_remarks = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    QWidget *MakeTaskPage();
    QWidget *MakeExecutionPage();
    QWidget *MakeTermsPage();
    QWidget *MakeControlPage();
    void Properties();
    void DeleteSelected();
    void DeleteRow(int row);
    void GoToDocument();
    void UpdateButtons();
    void TasksListed(bool whole);

    VTaskFilter m_filter;
    VTaskInfo m_selectAfter;
    VTaskInfo m_selectWhenListed;
    QTabWidget *m_tabs = nullptr;
    VTaskReportCtrl *m_list = nullptr;
    QLabel *m_count = nullptr;
    QCheckBox *m_preview = nullptr;
    QList<QPushButton *> m_rowButtons;
    bool m_layoutSaved = false;
};

// The tab the next search window opens on (shared for the run).
int &TaskSearchTab();
