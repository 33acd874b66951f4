#pragma once

#include "vdocumentrecord.h"
#include "vtaskinfo.h"

#include <QDateTime>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimeEdit;
class VHistoryComboBox;

// Mode bits of the assignment sheet.
namespace VTaskSheetMode {
inline constexpr int Existing = 0x01;
inline constexpr int DocumentGiven = 0x10;
inline constexpr int DocumentFixed = 0x20;
} // namespace VTaskSheetMode

// Picks one user for a box of the sheet or of the search pages; true with
// the user's id. Tests replace it.
using VTaskUserPicker = std::function<bool(QWidget *parent, int32_t &userId)>;
void SetTaskUserPicker(VTaskUserPicker picker);
bool PickTaskUser(QWidget *parent, int32_t &userId);

// Fills a box with the "ListUsers" history (only entries that name a user),
// or puts one user at its top, selected.
void LoadTaskUserHistory(VHistoryComboBox *box);
bool PutTaskUser(VHistoryComboBox *box, int32_t userId);
int32_t SelectedTaskUser(VHistoryComboBox *box);

// Page "Поручение": what is ordered, to whom, by when.
class TaskPropMain : public QWidget
{
    Q_OBJECT
public:
    TaskPropMain(VTaskInfo &task, QString &text, const std::optional<VDocumentRecord> &document, int flags,
                 QWidget *parent = nullptr);
    void Init();
    bool StoreToRecord();
    bool SetExecutor(int32_t userId, bool addToBox);
    bool SetAuthor(int32_t userId, bool addToBox);
    void UpdateDaysLeft();

    // "Now" for the days-left text and the defaults (tests fix it).
    static void SetClock(std::function<QDateTime()> clock);
    static QDateTime Now();

    VHistoryComboBox *m_author = nullptr;
    VHistoryComboBox *m_executor = nullptr;
    VHistoryComboBox *m_directive = nullptr;
    QDateEdit *m_startDate = nullptr;
    QTimeEdit *m_startTime = nullptr;
    QCheckBox *m_deadlineCheck = nullptr;
    QDateEdit *m_deadlineDate = nullptr;
    QTimeEdit *m_deadlineTime = nullptr;
    QLabel *m_daysLeft = nullptr;
    QSlider *m_priority = nullptr;
    QLineEdit *m_workVolume = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_viaArchive = nullptr;
    QCheckBox *m_byMail = nullptr;
    QCheckBox *m_byPager = nullptr;
    QCheckBox *m_documentCheck = nullptr;
    QLineEdit *m_documentName = nullptr;
    QPushButton *m_openDocument = nullptr;
    QPushButton *m_gotoDocument = nullptr;
    QPushButton *m_documentCard = nullptr;
    QPushButton *m_pickExecutor = nullptr;
    QPushButton *m_pickAuthor = nullptr;

signals:
    void CtrlEnter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetDefaultDeadline();
    void ApplyRights();
    void SendNotice(int32_t delivery, const QString &text, const QString &failure);

    VTaskInfo &m_task;
    QString &m_callerText;
    std::optional<VDocumentRecord> m_document;
    int m_flags;
};

// Page "Иcполнение": state, percent done, hours spent and the report.
class TaskPropExecution : public QWidget
{
    Q_OBJECT
public:
    TaskPropExecution(VTaskInfo &task, QString &report, int flags, const QString &text, QWidget *parent = nullptr);
    void Init();
    bool StoreToRecord();
    // A percentage the user gave: over 100 beeps and becomes 100, the state
    // and the reporter follow it.
    void SetPercent(int32_t percent);
    int BeepCount() const { return m_beeps; }

    QComboBox *m_state = nullptr;
    QComboBox *m_percent = nullptr;
    QDateEdit *m_stateDate = nullptr;
    QTimeEdit *m_stateTime = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QCheckBox *m_notifyDone = nullptr;
    QLineEdit *m_hoursSpent = nullptr;
    QLabel *m_reporter = nullptr;
    QPushButton *m_message = nullptr;

signals:
    void CtrlEnter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnStateChosen(int index);
    // A message to the controller (the author without one) about this
    // assignment.
    void OnMessage();
    void ShowPercent(int32_t percent);
    void MakeCurrentUserReporter();

    VTaskInfo &m_task;
    QString &m_callerReport;
    int m_flags;
    QString m_text;
    int m_beeps = 0;
};

// Page "Контроль": controller, taking off control, remarks, history.
class TaskPropControl : public QWidget
{
    Q_OBJECT
public:
    TaskPropControl(VTaskInfo &task, int flags, QWidget *parent = nullptr);
    void Init();
    bool StoreToRecord();

    VHistoryComboBox *m_controller = nullptr;
    QPushButton *m_pickController = nullptr;
    QCheckBox *m_offControl = nullptr;
    QDateEdit *m_offDate = nullptr;
    QTimeEdit *m_offTime = nullptr;
    QPlainTextEdit *m_remarks = nullptr;
    QPushButton *m_history = nullptr;

signals:
    void CtrlEnter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowController();

    VTaskInfo &m_task;
    int m_flags;
};

// The modal sheet over the three pages.
class VTaskSheet : public QDialog
{
    Q_OBJECT
public:
    VTaskSheet(VTaskInfo &task, QString &text, QString &report, const std::optional<VDocumentRecord> &document,
               int flags, QWidget *parent = nullptr);

    QTabWidget *Tabs() const { return m_tabs; }
    TaskPropMain *MainPage() const { return m_main; }
    TaskPropExecution *ExecutionPage() const { return m_execution; }
    TaskPropControl *ControlPage() const { return m_control; }

public slots:
    void accept() override;

private:
    void OnPageShown(int index);
    bool StoreShownPages();

    QTabWidget *m_tabs = nullptr;
    TaskPropMain *m_main = nullptr;
    TaskPropExecution *m_execution = nullptr;
    TaskPropControl *m_control = nullptr;
    bool m_mainShown = false;
    bool m_executionShown = false;
    bool m_controlShown = false;
};

// Runs the sheet on the record and texts; the dialog's result (1 = OK).
int RunTaskSheet(VTaskInfo &task, QString &text, QString &report, const VDocumentRecord *item, int flags,
                 QWidget *parent);
// A new assignment (about item when given), stored with the server on OK.
int NewTask(const VDocumentRecord *item, QWidget *parent, int flags = 0);
// An assignment the caller fetched; stored on OK, the caller's values edited.
int EditTask(VTaskInfo &task, QString &text, QString &report, QWidget *parent);

// Called with each sheet right before it runs (tests drive it from here).
void SetTaskSheetObserver(std::function<void(VTaskSheet &sheet)> observer);
