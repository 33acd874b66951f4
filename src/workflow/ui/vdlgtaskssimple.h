#pragma once

#include "vtaskinfo.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class VTaskReportCtrl;

// Commands of the assignment windows.
namespace VTaskCommand {
inline constexpr int Refresh = 3599;
inline constexpr int New = 32849;
inline constexpr int Delete = 32808;
inline constexpr int Properties = 32860;
inline constexpr int GoTo = 32838;
inline constexpr int Clear = 310;
inline constexpr int Done = 40003;
inline constexpr int Refuse = 40004;
} // namespace VTaskCommand

// "Поручения": the current user's assignments of one kind (to carry out,
// on control, given out), or modally the history of one assignment or the
// assignments about one document.
class DlgTasksSimple : public QDialog
{
    Q_OBJECT
public:
    // flags: 0x80 incoming, 0x200 on control, 0x10000000 outgoing, 0 for the
    // modal modes (task: history; document reference: document mode).
    DlgTasksSimple(QWidget *parent, int32_t flags, const VTaskInfo *task, bool modal, const QString &document);
    ~DlgTasksSimple() override;

    void ListTasks();
    void RunCommand(int command);
    // The query as it was last sent.
    const VTaskFilter &Filter() const { return m_filter; }
    VTaskReportCtrl *List() const { return m_list; }
    QLabel *CountText() const { return m_count; }
    QSpinBox *DayField() const { return m_days; }
    bool IsModalMode() const { return m_modal; }

    // Opens a modeless window of a kind on the main window.
    static DlgTasksSimple *Show(QWidget *parent, int32_t flags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void Properties();
    void DeleteSelected();
    void DeleteRow(int row);
    void GoToDocument();
    void MarkSelected(bool done);
    void UpdateButtons();
    void ShowContextMenu(const QPoint &global);
    QString LayoutKey() const;

    int32_t m_flags = 0;
    bool m_modal = false;
    QString m_document;
    VTaskFilter m_filter;
    VTaskInfo m_selectAfter;
    int32_t m_user = 0;
    int m_received = 0;
    VTaskReportCtrl *m_list = nullptr;
    QLabel *m_count = nullptr;
    QSpinBox *m_days = nullptr;
    QCheckBox *m_preview = nullptr;
    QList<QPushButton *> m_rowButtons;
    bool m_layoutSaved = false;
};

// The check "Текст поручения", shared by the assignment windows for the run.
bool &TaskPreviewShown();
