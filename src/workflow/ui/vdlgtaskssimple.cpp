// The current user's assignments of one kind.

#include "vdlgtaskssimple.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vserversession.h"
#include "vtaskactions.h"
#include "vtasklists.h"
#include "vtaskreportctrl.h"
#include "vtasksheet.h"
#include "vurl.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Only an exact match picks a caption, so a combination of flags falls to the default. Document
// mode also runs with flags 0 and therefore shares the history caption.
QString CaptionOf(int32_t flags)
{
    switch (flags) {
    case VTaskListKind::Incoming: return QStringLiteral("Поручения на сегодня");
    case VTaskListKind::OnControl: return QStringLiteral("Поручения, поступившие на контроль");
    case VTaskListKind::Outgoing: return QStringLiteral("Исходящие поручения");
    case 0: return QStringLiteral("История поручения");
    default: return QStringLiteral("Поручения");
    }
}

} // namespace

// The reference gives access to one function-local static: a write through it decides how the next
// window starts, and each run of the program begins with the text shown.
bool &TaskPreviewShown()
{
    static bool shown = true;
    return shown;
}

// The order matters here: the mode's query is set first, the controls and the saved column layout
// follow, and only then does ListTasks fill the list, since it reads m_days and writes to m_list
// and m_count.
DlgTasksSimple::DlgTasksSimple(QWidget *parent, int32_t flags, const VTaskInfo *task, bool modal,
                               const QString &document)
    : QDialog(parent)
    , m_flags(flags)
    , m_modal(modal)
    , m_document(document)
{
    SetControlId(this, 540);
    setWindowTitle(QStringLiteral("Поручения"));
    const VClientContext *context = VClientContext::Instance();
    // Without a client context the user is 0, and the three user modes then query for id 0.
    m_user = context ? context->UserId() : 0;
    if (task)
        m_selectAfter = *task;
    // The query of the mode.
    m_filter.Clear();
    // The mode's part of the query is set once; later ListTasks calls replace only the two
    // start-time bounds. With flags 0 a document reference takes precedence over a task, and with
    // neither the filter stays cleared.
    if (flags == VTaskListKind::Incoming) {
        m_filter.SetFlags(VTaskFilter::Incoming);
        m_filter.SetInt32(VTaskFilter::kExecutorId, m_user);
    } else if (flags == VTaskListKind::OnControl) {
        m_filter.SetFlags(VTaskFilter::OnControl);
        m_filter.SetInt32(VTaskFilter::kControllerId, m_user);
    } else if (flags == VTaskListKind::Outgoing) {
        m_filter.SetInt32(VTaskFilter::kAuthorId, m_user);
    } else if (!document.isEmpty()) {
        m_filter.SetText(VTaskFilter::kDocument, VTaskFilter::kDocumentField, document);
    } else if (task) {
        m_filter.SetInt32(VTaskFilter::kId, task->GetId().GetId());
    }

    auto *layout = new QGridLayout(this);
    m_list = new VTaskReportCtrl(this);
    SetControlId(m_list, 3391);
    m_list->SetupColumns(BuildTaskColumns(flags));
    m_list->EnableViewSettings(false);
    m_list->EnablePreview(TaskPreviewShown());
    m_list->viewport()->installEventFilter(this);
    // The selection is read once the control has finished changing it.
    connect(m_list, &VTaskReportCtrl::SelectionChanged, this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    // Queued like the selection, so the modal properties dialog does not open inside the control's
    // own double-click handling.
    connect(m_list, &VTaskReportCtrl::DoubleClicked, this, [this] {
        if (m_flags != 0)
            Properties();
    }, Qt::QueuedConnection);
    // The filter sits on both objects because Qt delivers mouse events to the viewport but key
    // events to the list itself; eventFilter tells them apart by the watched object.
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 0, 0, 1, 3);
    auto *buttons = new QVBoxLayout;
    const auto addButton = [&](const QString &text, int id) {
        auto *button = new QPushButton(text, this);
        SetControlId(button, id);
        // QDialog gives Enter to an auto-default button, which would compete with opening the
        // selected assignment.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] { RunCommand(id); });
        buttons->addWidget(button);
        return button;
    };
    QPushButton *refresh = addButton(QStringLiteral("Обновить"), VTaskCommand::Refresh);
    QPushButton *add = addButton(QStringLiteral("Новое"), VTaskCommand::New);
    QPushButton *remove = addButton(QStringLiteral("Удалить"), VTaskCommand::Delete);
    QPushButton *properties = addButton(QStringLiteral("Свойства"), VTaskCommand::Properties);
    QPushButton *goTo = addButton(QStringLiteral("Перейти"), VTaskCommand::GoTo);
    // These three need a selected row; UpdateButtons switches them together.
    m_rowButtons = {remove, properties, goTo};
    buttons->addStretch();
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, 9);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, [this] { ShowTaskHelp(540, windowTitle()); });
    buttons->addWidget(help);
    layout->addLayout(buttons, 0, 3);
    m_count = new QLabel(this);
    SetControlId(m_count, 3684);
    layout->addWidget(m_count, 1, 0);
    auto *range = new QHBoxLayout;
    auto *before = new QLabel(QStringLiteral("за"), this);
    m_days = new QSpinBox(this);
    SetControlId(m_days, 3315);
    // Both -1 and 0 mean no time limit, see ListTasks.
    m_days->setRange(-1, 9999);
    auto *after = new QLabel(QStringLiteral("дней"), this);
    range->addWidget(before);
    range->addWidget(m_days);
    range->addWidget(after);
    range->addStretch();
    layout->addLayout(range, 1, 1);
    m_preview = new QCheckBox(QStringLiteral("Текст поручения"), this);
    SetControlId(m_preview, 3264);
    m_preview->setChecked(TaskPreviewShown());
    layout->addWidget(m_preview, 1, 2);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(0, 1);
    connect(m_preview, &QCheckBox::toggled, this, [this](bool on) {
        TaskPreviewShown() = on;
        m_list->EnablePreview(on);
    });
    const VClientSettings *settings = VClientSettings::Instance();
    // The value is set before the handler is connected, so loading it does not write it back to
    // the settings. A later change is only stored there; the list follows at the next ListTasks.
    m_days->setValue(settings ? settings->m_dateIntervalTasks : 0);
    connect(m_days, &QSpinBox::valueChanged, this, [](int value) {
        if (VClientSettings *settings = VClientSettings::Instance())
            settings->m_dateIntervalTasks = value;
    });
    if (m_flags == 0 && !m_document.isEmpty()) {
        // Document mode keeps its commands; only the history is read-only.
    } else if (m_flags == 0) {
        // In modal mode this disabling lasts, because UpdateButtons returns at once there. The day
        // field goes as well, since ListTasks applies no day limit when the flags are 0.
        for (QPushButton *button : {refresh, add, remove, properties})
            button->setEnabled(false);
        before->hide();
        m_days->hide();
        after->hide();
    }
    const VClientSettings *ini = VClientSettings::Instance();
    // Any result other than 1 from ReadLayout brings the default columns. With no ini path neither
    // call is made and the columns stay as SetupColumns left them.
    if (ini && !ini->m_clientIniPath.isEmpty()) {
        if (m_list->ReadLayout(QStringLiteral("DlgTasksSimple"), LayoutKey()) != 1)
            m_list->ShowDefaultColumns();
    }
    resize(760, 420);
    ListTasks();
    // Selecting needs the rows that ListTasks has just filled in. UpdateButtons follows explicitly
    // because ListTasks returns early without a session or when the request fails.
    m_list->SelectTaskInList(m_selectAfter);
    UpdateButtons();
    setWindowTitle(CaptionOf(m_flags));
}

DlgTasksSimple::~DlgTasksSimple() = default;

// The window deletes itself when closed, so the returned pointer must not be used after that.
DlgTasksSimple *DlgTasksSimple::Show(QWidget *parent, int32_t flags)
{
    auto *dialog = new DlgTasksSimple(parent, flags, nullptr, false, QString());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    return dialog;
}

// The history and document modes have no key of their own: they read and write the layout of the
// outgoing list.
QString DlgTasksSimple::LayoutKey() const
{
    if (m_flags == VTaskListKind::Incoming)
        return QStringLiteral("columnsIncoming");
    if (m_flags == VTaskListKind::OnControl)
        return QStringLiteral("columnsOnControl");
    return QStringLiteral("columnsOutgoing");
}

// Accepting, rejecting and closing a QDialog all end here. The flag keeps a repeated call from
// writing the layout twice.
void DlgTasksSimple::done(int result)
{
    if (!m_layoutSaved) {
        m_layoutSaved = true;
        const VClientSettings *ini = VClientSettings::Instance();
        if (ini && !ini->m_clientIniPath.isEmpty())
            m_list->WriteLayout(QStringLiteral("DlgTasksSimple"), LayoutKey());
    }
    QDialog::done(result);
}

// Sends m_filter with fresh time bounds and rebuilds the list. The old rows are cleared only after
// the request succeeds, so a failure leaves the previous list and count on screen.
void DlgTasksSimple::ListTasks()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    const WaitCursor wait;
    const int days = m_days->value();
    // The range runs from the given number of days back to one day ahead. With 7 days at noon on
    // 10 March, the upper bound is noon on 11 March and the lower one is 8 days before that, noon
    // on 3 March.
    if (m_flags != 0 && days != 0 && days != -1) {
        const QDateTime to = QDateTime::currentDateTime().addDays(1);
        m_filter.SetTime(VTaskFilter::kStartTo, VServerTime(to));
        m_filter.SetTime(VTaskFilter::kStartFrom, VServerTime(to.addDays(-(days + 1))));
    } else {
        // m_filter is kept between calls, so default times must replace the bounds of an earlier
        // query.
        m_filter.SetTime(VTaskFilter::kStartTo, VServerTime());
        m_filter.SetTime(VTaskFilter::kStartFrom, VServerTime());
    }
    QList<VTaskInfo> tasks;
    VRequestStatus status;
    if (!session->GetTasks(m_filter, tasks, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    m_received = int(tasks.size());
    m_list->ClearTasks();
    const int filled = m_list->FillTaskList(tasks);
    m_list->viewport()->update();
    m_count->setText(QStringLiteral("Всего поручений: %1").arg(filled));
    UpdateButtons();
}

// In modal mode the buttons keep the state the constructor gave them, whatever is selected; the
// row commands check the selection themselves.
void DlgTasksSimple::UpdateButtons()
{
    if (m_modal)
        return;
    const bool selected = m_list->GetFirstSelectedItem() >= 0;
    for (QPushButton *button : m_rowButtons)
        button->setEnabled(selected);
}

// The buttons and the context menu both end here. Ids without a case, such as VTaskCommand::Clear,
// are ignored.
void DlgTasksSimple::RunCommand(int command)
{
    switch (command) {
    case VTaskCommand::Refresh: ListTasks(); break;
    case VTaskCommand::New: NewTask(nullptr, this); break;
    case VTaskCommand::Delete: DeleteSelected(); break;
    case VTaskCommand::Properties: Properties(); break;
    case VTaskCommand::GoTo: GoToDocument(); break;
    case VTaskCommand::Done: MarkSelected(true); break;
    case VTaskCommand::Refuse: MarkSelected(false); break;
    case ID_EXPORT_TO_EXCEL: m_list->OnCommand(ID_EXPORT_TO_EXCEL); break;
    case ID_EXPORT_OVERDUE_REPORT: m_list->OnCommand(ID_EXPORT_OVERDUE_REPORT); break;
    default: break;
    }
}

void DlgTasksSimple::Properties()
{
    const int row = m_list->GetFirstSelectedItem();
    if (row < 0)
        return;
    VTaskInfo edited;
    // A true result means the list has to be read again; the edited assignment is then found anew
    // in it, because ListTasks clears the rows and with them the selection.
    if (EditTaskOfRow(*m_list, row, this, edited)) {
        ListTasks();
        m_list->SelectTaskInList(edited);
        UpdateButtons();
    }
}

void DlgTasksSimple::DeleteRow(int row)
{
    const VTaskInfo *task = m_list->TaskOfRow(row);
    if (!task)
        return;
    if (DeleteTaskOfRow(*m_list, row, task->GetListText(), m_selectAfter))
        m_list->SelectTaskInList(m_selectAfter);
}

void DlgTasksSimple::DeleteSelected()
{
    const QList<int> rows = m_list->SelectedRows();
    // The rows are taken from the back so that a deletion does not shift those still to come. With
    // rows 2 and 5 selected, deleting 2 first would turn row 5 into row 4.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        DeleteRow(*it);
    m_count->setText(QStringLiteral("Всего поручений: %1").arg(m_list->GetItemCount()));
    UpdateButtons();
}

void DlgTasksSimple::GoToDocument()
{
    const int row = m_list->GetFirstSelectedItem();
    // The window closes only when the jump succeeds; otherwise it stays open with its selection.
    if (row >= 0 && GoToTaskDocument(*m_list, row))
        close();
}

// Marks each selected assignment as done or refused on the server. An error is reported for its
// row and the loop goes on with the others.
void DlgTasksSimple::MarkSelected(bool done)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    const QList<int> rows = m_list->SelectedRows();
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        VTaskInfo *task = m_list->TaskOfRow(*it);
        if (!task)
            continue;
        QString text;
        QString report;
        VRequestStatus status;
        // The row's entry is overwritten with the server's current data, and the text and report
        // are fetched too, because CreateTask below sends the whole assignment back.
        if (!session->GetTask(VURL().MakeTask(task->GetId()), *task, text, report, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok);
            continue;
        }
        // Only the state changes: the reporter and every other field stay.
        task->SetState(done ? VTaskInfo::Done : VTaskInfo::Refused);
        task->SetStateDate(VServerTime::Now());
        // A refusal leaves the percentage as the server had it.
        if (done)
            task->SetPercentDone(100);
        if (!session->CreateTask(*task, text, report, status))
            AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
    }
    // Reading the list again replaces the entries changed in place above, including those whose
    // storing failed.
    ListTasks();
}

// Each action carries its command id as data, which goes to RunCommand. With flags 0 the menu
// offers only the exports and the jump to the document, and that jump needs an assignment with a
// positive document handle.
void DlgTasksSimple::ShowContextMenu(const QPoint &global)
{
    const int row = m_list->GetFirstSelectedItem();
    const bool selected = row >= 0;
    const VTaskInfo *task = m_list->TaskOfRow(row);
    QMenu menu(this);
    const auto add = [&](const QString &text, int id, bool enabled) {
        QAction *action = menu.addAction(text);
        action->setData(id);
        action->setEnabled(enabled);
    };
    add(QStringLiteral("Экспорт в MS Excel..."), ID_EXPORT_TO_EXCEL, true);
    add(QStringLiteral("Перечень просроченных в MS Excel..."), ID_EXPORT_OVERDUE_REPORT, true);
    menu.addSeparator();
    if (m_flags != 0) {
        add(QStringLiteral("Новое"), VTaskCommand::New, true);
        add(QStringLiteral("Удалить"), VTaskCommand::Delete, selected);
        menu.addSeparator();
        add(QStringLiteral("Выполнить"), VTaskCommand::Done, selected);
        add(QStringLiteral("Отказаться"), VTaskCommand::Refuse, selected);
        menu.addSeparator();
        add(QStringLiteral("Свойства"), VTaskCommand::Properties, selected);
    }
    add(QStringLiteral("Перейти на документ"), VTaskCommand::GoTo, selected && task && TaskDocumentHandle(*task) > 0);
    // exec returns null when the menu is dismissed, and no command runs then.
    if (QAction *chosen = menu.exec(global))
        RunCommand(chosen->data().toInt());
}

void DlgTasksSimple::keyPressEvent(QKeyEvent *event)
{
    // Enter, the window's OK, opens the selected assignment.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base call keeps QDialog from passing Enter to a default button.
        // Other keys, Escape among them, still get their usual handling.
        Properties();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool DlgTasksSimple::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport()) {
        // The menu opens on release, after the press has already gone to the list. The event is
        // not consumed and continues to the base class.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            ShowContextMenu(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        }
    } else if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (m_flags != 0 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            Properties();
            // Consuming the key matters: passed on, Enter could travel up to keyPressEvent and
            // open the properties a second time.
            return true;
        }
        if (m_flags != 0 && key->key() == Qt::Key_Delete) {
            const int row = m_list->GetFirstSelectedItem();
            if (row >= 0) {
                DeleteRow(row);
                UpdateButtons();
            }
            // Delete is consumed even when no row is selected.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
