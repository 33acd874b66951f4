// Searching assignments.

#include "vdlgtasks.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vdlgtaskssimple.h"
#include "vhistorycombobox.h"
#include "vserversession.h"
#include "vtaskactions.h"
#include "vtasklists.h"
#include "vtaskreportctrl.h"
#include "vtasksheet.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// An empty result stands for having no settings. Callers test for it before they read or write
// history or column layout.
QString ClientIni()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

// Makes a tick box and its date picker, both children of page, which owns them. The struct carries
// only the pointers, so copying it is cheap. The format is the date format plus " H:mm", so seven
// minutes past nine reads 9:07, with no leading zero on the hour.
VTaskDateCondition MakeCondition(QWidget *page, const QString &label)
{
    VTaskDateCondition condition;
    condition.check = new QCheckBox(label, page);
    condition.picker = new VDateTimeEdit(page);
    condition.picker->setCalendarPopup(true);
    condition.picker->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), condition.picker->locale()) +
                                       QStringLiteral(" H:mm"));
    return condition;
}

// Takes two neighbouring cells, so a from/to pair on one row uses columns 0 and 2.
void AddCondition(QGridLayout *grid, int row, int column, const VTaskDateCondition &condition)
{
    grid->addWidget(condition.check, row, column);
    grid->addWidget(condition.picker, row, column + 1);
}

// The picker gets a sensible moment to start from, but the condition stays out of the search until
// its box is ticked.
void ResetCondition(const VTaskDateCondition &condition, const QDateTime &moment)
{
    condition.check->setChecked(false);
    condition.picker->setDateTime(moment);
}

// An unticked condition writes nothing, so its slot keeps whatever the filter held. OnShow
// therefore has to clear the filter before storing, or a date from the previous search would
// remain in force.
void StoreCondition(VTaskFilter &filter, int32_t offset, const VTaskDateCondition &condition)
{
    if (condition.check->isChecked())
        filter.SetTime(offset, VServerTime(condition.picker->dateTime()));
}

} // namespace

// Index of the last page used, shared by all search windows and kept until the program exits. The
// reference lets callers assign to it directly.
int &TaskSearchTab()
{
    static int tab = 0;
    return tab;
}

// Shows a user by name but keeps the id as the value. The name is read-only, so the two change
// only together, through SetUser and Clear.
VTaskUserField::VTaskUserField(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name = new QLineEdit(this);
    m_name->setReadOnly(true);
    m_pick = new QPushButton(QStringLiteral("..."), this);
    m_pick->setToolTip(QStringLiteral("Пользователи"));
    m_pick->setMaximumWidth(32);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then open the
    // user picker instead of starting the search.
    m_pick->setAutoDefault(false);
    layout->addWidget(m_name);
    layout->addWidget(m_pick);
    // Cancelling the choice clears a user chosen before.
    connect(m_pick, &QPushButton::clicked, this, [this] {
        int32_t user = 0;
        if (PickTaskUser(this, user))
            SetUser(user);
        else
            Clear();
    });
}

void VTaskUserField::SetUser(int32_t userId)
{
    m_userId = userId;
    m_name->setText(VTaskReportCtrl::GetTaskUserName(userId));
}

void VTaskUserField::Clear()
{
    // Zero stands for no user, and OnShow passes it on to the filter as it is.
    m_userId = 0;
    m_name->clear();
}

QWidget *DlgTasks::MakeTaskPage()
{
    auto *page = new QWidget(m_tabs);
    SetControlId(page, 463);
    auto *form = new QFormLayout(page);
    m_author = new VTaskUserField(page);
    form->addRow(QStringLiteral("Автор:"), m_author);
    m_directive = new VHistoryComboBox(page);
    m_directive->setEditable(true);
    // Typing stops one character short of the filter's field size. The content box below has no
    // such limit, so OnShow cuts its text instead.
    m_directive->lineEdit()->setMaxLength(VTaskFilter::kTextField - 1);
    form->addRow(QStringLiteral("Директива:"), m_directive);
    m_content = new VHistoryComboBox(page);
    m_content->setEditable(true);
    form->addRow(QStringLiteral("Содержание:"), m_content);
    const QString file = ClientIni();
    // With no ini file both boxes still work but start without stored entries.
    if (!file.isEmpty()) {
        m_directive->InitHistory(file, QStringLiteral("ListTaskDirective"), false);
        m_content->InitHistory(file, QStringLiteral("TaskContentSavedString"), false);
    }
    // Has to follow InitHistory, since before it the count would be zero even for a user with
    // saved entries. The samples appear only when nothing was saved.
    if (m_directive->count() == 0) {
        for (const char16_t *seed : {u"Ознакомиться", u"Дать информацию", u"Выполнить"})
            m_directive->AddToHistory(QString::fromUtf16(seed));
    }
    return page;
}

QWidget *DlgTasks::MakeExecutionPage()
{
    auto *page = new QWidget(m_tabs);
    SetControlId(page, 462);
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Назначенный исполнитель:"), page), 0, 0);
    m_executor = new VTaskUserField(page);
    grid->addWidget(m_executor, 0, 1, 1, 3);
    m_doneBy = new QCheckBox(QStringLiteral("Выполнено:"), page);
    m_reporter = new VTaskUserField(page);
    grid->addWidget(m_doneBy, 1, 0);
    grid->addWidget(m_reporter, 1, 1, 1, 3);
    m_doneFrom = MakeCondition(page, QStringLiteral("c:"));
    m_doneTo = MakeCondition(page, QStringLiteral("по:"));
    AddCondition(grid, 2, 0, m_doneFrom);
    AddCondition(grid, 2, 2, m_doneTo);
    // A second name for the same box, not a fifth state. Ticking either is ticking both.
    m_stateDone = m_doneBy;
    m_stateInProgress = new QCheckBox(QStringLiteral("Выполняется"), page);
    m_stateRefused = new QCheckBox(QStringLiteral("Отказ"), page);
    m_unfinished = new QCheckBox(QStringLiteral("Невыполненные"), page);
    grid->addWidget(m_stateInProgress, 3, 0);
    grid->addWidget(m_stateRefused, 3, 1);
    grid->addWidget(m_unfinished, 3, 2);
    // The four states exclude one another.
    const QList<QCheckBox *> states = {m_doneBy, m_stateInProgress, m_stateRefused, m_unfinished};
    for (QCheckBox *state : states) {
        // The list is captured by value because the local one is gone once the page is built.
        // Ticking "Отказ" while "Выполняется" is on unticks the latter, which fires this handler
        // again with on false; that call skips the loop, so the chain ends there. Unticking does
        // not select another state, so having none chosen is possible.
        connect(state, &QCheckBox::toggled, this, [this, state, states](bool on) {
            if (on) {
                for (QCheckBox *other : states) {
                    if (other != state)
                        other->setChecked(false);
                }
            }
            // Runs on ticking and on unticking, so the reporter field follows m_doneBy even when
            // another state has switched it off.
            m_reporter->setEnabled(m_doneBy->isChecked());
        });
    }
    // No box has toggled yet, so the handler has not set this.
    m_reporter->setEnabled(false);
    return page;
}

// Three from/to pairs, one to a row. Every bound has its own box, so a range may be open at either
// end.
QWidget *DlgTasks::MakeTermsPage()
{
    auto *page = new QWidget(m_tabs);
    SetControlId(page, 461);
    auto *grid = new QGridLayout(page);
    m_createdFrom = MakeCondition(page, QStringLiteral("Создано с:"));
    m_createdTo = MakeCondition(page, QStringLiteral("по:"));
    m_startFrom = MakeCondition(page, QStringLiteral("Начало работ с:"));
    m_startTo = MakeCondition(page, QStringLiteral("по:"));
    m_deadlineFrom = MakeCondition(page, QStringLiteral("Контрольный срок с:"));
    m_deadlineTo = MakeCondition(page, QStringLiteral("по:"));
    AddCondition(grid, 0, 0, m_createdFrom);
    AddCondition(grid, 0, 2, m_createdTo);
    AddCondition(grid, 1, 0, m_startFrom);
    AddCondition(grid, 1, 2, m_startTo);
    AddCondition(grid, 2, 0, m_deadlineFrom);
    AddCondition(grid, 2, 2, m_deadlineTo);
    return page;
}

// The off-control dates work independently of the user chosen above them; either can be searched
// for alone.
QWidget *DlgTasks::MakeControlPage()
{
    auto *page = new QWidget(m_tabs);
    SetControlId(page, 460);
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Ответственный:"), page), 0, 0);
    m_controller = new VTaskUserField(page);
    grid->addWidget(m_controller, 0, 1, 1, 3);
    m_offFrom = MakeCondition(page, QStringLiteral("Снято с контроля c:"));
    m_offTo = MakeCondition(page, QStringLiteral("по:"));
    AddCondition(grid, 1, 0, m_offFrom);
    AddCondition(grid, 1, 2, m_offTo);
    grid->addWidget(new QLabel(QStringLiteral("Комментарии:"), page), 2, 0);
    m_remarks = new QLineEdit(page);
    // The query keeps 254 characters of a text: no more can be typed.
    m_remarks->setMaxLength(VTaskFilter::kTextField - 1);
    grid->addWidget(m_remarks, 2, 1, 1, 3);
    return page;
}

// Builds pages, buttons and list first, then restores the remembered state, and connects the
// handlers that record that state last. The order matters: ClearPages and UpdateButtons use
// widgets made earlier, and a recording handler connected too soon would overwrite what is about
// to be restored.
DlgTasks::DlgTasks(QWidget *parent)
    : QDialog(parent)
{
    SetControlId(this, 539);
    setWindowTitle(QStringLiteral("Поручения"));
    auto *layout = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    SetControlId(m_tabs, 3694);
    m_tabs->addTab(MakeTaskPage(), QStringLiteral("Поручение"));
    m_tabs->addTab(MakeExecutionPage(), QStringLiteral("Исполнение"));
    m_tabs->addTab(MakeTermsPage(), QStringLiteral("Сроки"));
    m_tabs->addTab(MakeControlPage(), QStringLiteral("Контроль"));
    // Key presses that a field does not use travel up to its page, where eventFilter catches them.
    // One filter per page thus covers the fields on it.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->widget(i)->installEventFilter(this);
    layout->addWidget(m_tabs, 0, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    // The inner click handler copies id because it outlives this helper. With auto-default off,
    // the default button set below keeps that role while the focus moves between buttons.
    const auto addButton = [&](const QString &text, int id) {
        auto *button = new QPushButton(text, this);
        SetControlId(button, id);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        buttons->addWidget(button);
        return button;
    };
    QPushButton *show = addButton(QStringLiteral("Показать"), VTaskCommand::Refresh);
    show->setDefault(true);
    addButton(QStringLiteral("Очистить"), VTaskCommand::Clear);
    addButton(QStringLiteral("Новое"), VTaskCommand::New);
    // These act on a selected task, so UpdateButtons switches them as a group.
    m_rowButtons = {addButton(QStringLiteral("Удалить"), VTaskCommand::Delete),
                    addButton(QStringLiteral("Свойства"), VTaskCommand::Properties),
                    addButton(QStringLiteral("Перейти"), VTaskCommand::GoTo)};
    buttons->addStretch();
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, 9);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { ShowTaskHelp(539, windowTitle()); });
    buttons->addWidget(help);
    layout->addLayout(buttons, 0, 2, 2, 1);
    m_list = new VTaskReportCtrl(this);
    SetControlId(m_list, 3391);
    m_list->SetupColumns(BuildTaskColumns(0));
    // In a scrolling view, mouse events arrive at the viewport and not at the control, so the
    // context menu needs a filter here in addition to the key filter on the list.
    m_list->viewport()->installEventFilter(this);
    // The selection is read once the control has finished changing it.
    connect(m_list, &VTaskReportCtrl::SelectionChanged, this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    // Queued, so the editor, which may lead to a new listing, opens after the list has finished
    // handling the double click.
    connect(m_list, &VTaskReportCtrl::DoubleClicked, this, [this] { Properties(); }, Qt::QueuedConnection);
    connect(m_list, &VTaskReportCtrl::TasksListed, this, &DlgTasks::TasksListed);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1, 0, 1, 2);
    m_count = new QLabel(this);
    SetControlId(m_count, 3684);
    layout->addWidget(m_count, 2, 0);
    m_preview = new QCheckBox(QStringLiteral("Текст поручения"), this);
    SetControlId(m_preview, 3264);
    layout->addWidget(m_preview, 2, 1);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    // Columns must be set up before a layout can be applied to them. A result other than 1 means
    // that no stored layout was taken and the defaults are shown. Without an ini file neither step
    // runs and the columns stay as SetupColumns left them.
    if (!ClientIni().isEmpty() && m_list->ReadLayout(QStringLiteral("DlgTasks"), QStringLiteral("Columns")) != 1)
        m_list->ShowDefaultColumns();
    ClearPages();
    // The index is forced into 0 to 3, so 7 would open the last page and -1 the first.
    m_tabs->setCurrentIndex(qBound(0, TaskSearchTab(), 3));
    // Connected only now because adding the first page already changes the current index, which
    // would have reset the remembered page to 0.
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) { TaskSearchTab() = index; });
    m_preview->setChecked(TaskPreviewShown());
    // Set directly, as the toggled handler is not connected yet and would not fire for an
    // unchanged box anyway.
    m_list->EnablePreview(TaskPreviewShown());
    connect(m_preview, &QCheckBox::toggled, this, [this](bool on) {
        TaskPreviewShown() = on;
        m_list->EnablePreview(on);
    });
    UpdateButtons();
    resize(820, 560);
}

DlgTasks::~DlgTasks() = default;

// accept, reject and closing the window all end up here, which makes it the one place to save the
// column layout. The flag limits the write to the first call.
void DlgTasks::done(int result)
{
    if (!m_layoutSaved) {
        m_layoutSaved = true;
        if (!ClientIni().isEmpty())
            m_list->WriteLayout(QStringLiteral("DlgTasks"), QStringLiteral("Columns"));
    }
    QDialog::done(result);
}

// Resets the input fields only. The list and m_filter stay as they are, so the tasks on screen
// still belong to the last search. Entries in the two history boxes are kept; just their current
// text goes.
void DlgTasks::ClearPages()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_author->Clear();
    m_directive->setCurrentIndex(-1);
    m_directive->setEditText(QString());
    m_content->setCurrentIndex(-1);
    m_content->setEditText(QString());
    m_executor->Clear();
    m_reporter->Clear();
    for (QCheckBox *state : {m_doneBy, m_stateInProgress, m_stateRefused, m_unfinished})
        state->setChecked(false);
    m_reporter->setEnabled(false);
    // At noon on 10 June the done range becomes 12 March to 10 June, both at noon. The off-control
    // range at the end gets the same span.
    ResetCondition(m_doneTo, now);
    ResetCondition(m_doneFrom, now.addDays(-90));
    // These ranges end a day ahead. On 10 June they run from 12 May to 11 June, 30 days apart.
    const QDateTime tomorrow = now.addDays(1);
    for (const VTaskDateCondition *to : {&m_createdTo, &m_startTo, &m_deadlineTo})
        ResetCondition(*to, tomorrow);
    for (const VTaskDateCondition *from : {&m_createdFrom, &m_startFrom, &m_deadlineFrom})
        ResetCondition(*from, tomorrow.addDays(-30));
    m_controller->Clear();
    m_remarks->clear();
    ResetCondition(m_offTo, now);
    ResetCondition(m_offFrom, now.addDays(-90));
}

// Turns the pages into a fresh filter and starts the search. m_filter keeps the result, so that
// ListTasks can repeat the same search after an edit.
void DlgTasks::OnShow()
{
    // Needed because unticked dates and an unticked reporter write nothing below; without it they
    // would inherit values from the previous search.
    m_filter.Clear();
    // Page "Поручение".
    m_directive->AddToHistory(m_directive->currentText().left(255));
    m_content->AddToHistory(m_content->currentText().left(255));
    m_filter.SetText(VTaskFilter::kDirective, VTaskFilter::kTextField, m_directive->currentText().left(255));
    m_filter.SetText(VTaskFilter::kContent, VTaskFilter::kTextField, m_content->currentText().left(255));
    m_filter.SetInt32(VTaskFilter::kAuthorId, m_author->UserId());
    // Page "Исполнение".
    m_filter.SetInt32(VTaskFilter::kExecutorId, m_executor->UserId());
    // A user may still stand in the disabled reporter field after its box was unticked, so the box
    // decides and not the field.
    if (m_doneBy->isChecked())
        m_filter.SetInt32(VTaskFilter::kReporterId, m_reporter->UserId());
    // As the boxes exclude one another, at most one of these bits is set, and none when no state
    // is chosen.
    int32_t flags = 0;
    if (m_doneBy->isChecked())
        flags |= VTaskFilter::StateDone;
    if (m_stateInProgress->isChecked())
        flags |= VTaskFilter::StateInProgress;
    if (m_stateRefused->isChecked())
        flags |= VTaskFilter::StateRefused;
    if (m_unfinished->isChecked())
        flags |= VTaskFilter::Unfinished;
    m_filter.SetFlags(flags);
    // The done dates depend on their own boxes alone and are stored even if "Выполнено" is not
    // ticked.
    StoreCondition(m_filter, VTaskFilter::kDoneFrom, m_doneFrom);
    StoreCondition(m_filter, VTaskFilter::kDoneTo, m_doneTo);
    // Page "Сроки".
    StoreCondition(m_filter, VTaskFilter::kCreatedFrom, m_createdFrom);
    StoreCondition(m_filter, VTaskFilter::kCreatedTo, m_createdTo);
    StoreCondition(m_filter, VTaskFilter::kStartFrom, m_startFrom);
    StoreCondition(m_filter, VTaskFilter::kStartTo, m_startTo);
    StoreCondition(m_filter, VTaskFilter::kDeadlineFrom, m_deadlineFrom);
    StoreCondition(m_filter, VTaskFilter::kDeadlineTo, m_deadlineTo);
    // Page "Контроль".
    m_filter.SetInt32(VTaskFilter::kControllerId, m_controller->UserId());
    StoreCondition(m_filter, VTaskFilter::kOffControlFrom, m_offFrom);
    StoreCondition(m_filter, VTaskFilter::kOffControlTo, m_offTo);
    m_filter.SetText(VTaskFilter::kRemarks, VTaskFilter::kTextField, m_remarks->text());
    ListTasks();
}

// Starts a listing with the current m_filter and remembers which task to select when it is done.
// The end is reported through TasksListed, so the selection cannot be made here. Without a session
// nothing happens and the old rows stay.
void DlgTasks::ListTasks(const VTaskInfo &select)
{
    if (!VClientContext::CurrentSession())
        return;
    const WaitCursor wait;
    VRequestStatus status;
    // Set before the call, so it is in place even if the list reports its end before the call
    // returns.
    m_selectWhenListed = select;
    if (!m_list->ListTasks(m_filter, status)) {
        // Dropped on failure, or the next successful listing would select a task that belonged to
        // this one.
        m_selectWhenListed = VTaskInfo();
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    // Only a listing still under way blanks the count. If it has already ended, TasksListed has
    // written the total, and clearing would erase it.
    if (m_list->IsListing()) {
        m_count->clear();
        UpdateButtons();
    }
}

// A listing that did not run to its end gives neither a total nor a selection, since both could be
// wrong for a partial list.
void DlgTasks::TasksListed(bool whole)
{
    if (whole)
        m_count->setText(QStringLiteral("Всего поручений: %1").arg(m_list->GetItemCount()));
    else
        m_count->clear();
    // Id 0 is what an empty VTaskInfo carries when no task was asked for, as after the Show
    // button.
    if (whole && m_selectWhenListed.GetId().GetId() != 0)
        m_list->SelectTaskInList(m_selectWhenListed);
    // Used up by this listing whichever way it ended, so it cannot affect a later one.
    m_selectWhenListed = VTaskInfo();
    UpdateButtons();
}

// A negative index means that nothing is selected; row 0 is a valid row, hence the test with >= 0.
void DlgTasks::UpdateButtons()
{
    const bool selected = m_list->GetFirstSelectedItem() >= 0;
    for (QPushButton *button : m_rowButtons)
        button->setEnabled(selected);
}

// Shared by the push buttons and the list's context menu, which both pass a command id. An id
// without a case is ignored. The two exports are handed on to the list.
void DlgTasks::RunCommand(int command)
{
    switch (command) {
    case VTaskCommand::Refresh: OnShow(); break;
    case VTaskCommand::Clear: ClearPages(); break;
    case VTaskCommand::New: NewTask(nullptr, this); break;
    case VTaskCommand::Delete: DeleteSelected(); break;
    case VTaskCommand::Properties: Properties(); break;
    case VTaskCommand::GoTo: GoToDocument(); break;
    case ID_EXPORT_TO_EXCEL: m_list->OnCommand(ID_EXPORT_TO_EXCEL); break;
    case ID_EXPORT_OVERDUE_REPORT: m_list->OnCommand(ID_EXPORT_OVERDUE_REPORT); break;
    default: break;
    }
}

// After a successful edit the search is run again and the edited task selected in it. It uses
// m_filter from the last Show, so changes made on the pages since then have no effect. If the
// edited task no longer matches, it may be absent from the new list.
void DlgTasks::Properties()
{
    const int row = m_list->GetFirstSelectedItem();
    if (row < 0)
        return;
    VTaskInfo edited;
    if (EditTaskOfRow(*m_list, row, this, edited))
        ListTasks(edited);
}

// The row may have no task, which gives null and is skipped. m_selectAfter is filled during the
// deletion and names the task to select next.
void DlgTasks::DeleteRow(int row)
{
    const VTaskInfo *task = m_list->TaskOfRow(row);
    if (task && DeleteTaskOfRow(*m_list, row, task->GetDirective(), m_selectAfter))
        m_list->SelectTaskInList(m_selectAfter);
}

void DlgTasks::DeleteSelected()
{
    // Read once before the loop, because each deletion moves the selection.
    const QList<int> rows = m_list->SelectedRows();
    // Works from the end so that removals do not shift rows still to come. With rows 2, 5 and 7,
    // deleting 2 first would turn 5 into 4, whereas deleting 7 first leaves 2 and 5 in place. This
    // relies on the rows being in ascending order.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        DeleteRow(*it);
    UpdateButtons();
}

// The window closes only if the jump succeeded; otherwise the search results stay available.
void DlgTasks::GoToDocument()
{
    const int row = m_list->GetFirstSelectedItem();
    if (row >= 0 && GoToTaskDocument(*m_list, row))
        close();
}

// Serves three kinds of object: the list's viewport for the right-click menu, the list for its
// keys, and, as the remaining case, the tab pages. Returning true swallows the event; the rest
// goes on to QDialog.
bool DlgTasks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("Экспорт в MS Excel..."))->setData(ID_EXPORT_TO_EXCEL);
            menu.addAction(QStringLiteral("Перечень просроченных в MS Excel..."))->setData(ID_EXPORT_OVERDUE_REPORT);
            // Dismissing the menu returns null and runs nothing. Each action carries its command
            // id as data, so no comparison of texts is needed.
            if (QAction *chosen = menu.exec(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()))
                RunCommand(chosen->data().toInt());
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Properties();
            // Without this the key would go on to the dialog, where Enter presses the default
            // button and starts a new search over the editor's result.
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            // The key removes the first selected row only, while the delete button goes through
            // the whole selection.
            const int row = m_list->GetFirstSelectedItem();
            if (row >= 0)
                DeleteRow(row);
            UpdateButtons();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Enter on a page shows; Esc on a page closes the window.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnShow();
            // The search has just been started, and letting Enter through would press the default
            // Show button and start it a second time.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
