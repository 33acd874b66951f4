/*
 * Lists the assignments attached to one document and lets the user add, edit and delete them. The
 * constructor ties m_query to the document once; RefreshList only renews the time bounds in it,
 * asks the session and refills m_list, which happens on each activation of the page and after
 * adding or editing. Deleting works on the rows already loaded and recounts them without a new
 * request. The column layout is read in OnInitDialog and written by the destructor, provided it
 * was read.
 */
#include "vdlgincomingpropexecuting.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgtaskssimple.h"
#include "vdocumenticons.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vtaskactions.h"
#include "vtaskreportctrl.h"
#include "vtasksheet.h"
#include "vuihelpers.h"
#include "vurl.h"
#include "vwaitcursor.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using K = VTaskColumnKind;

// The fields follow the order of VTaskColumnDef. The caption is a plain UTF-16 pointer so that the
// table can be constexpr; Columns() makes a QString of it.
struct PageColumn
{
    K kind;
    int32_t captionId;
    const char16_t *caption;
    int32_t column;
    int32_t width;
    int32_t align;
    bool shown;
};

constexpr PageColumn kPageColumns[] = {
    {K::Text, 63200, u"Исполнитель@Исполнитель поручения", 67, 100, 0, true},
    {K::Text, 63219, u"Контролер@Контролер поручения", 79, 100, 0, false},
    {K::Text, 63188, u"Поручение", 77, 100, 0, true},
    {K::Text, 63231, u"Содержание", 61, 200, 0, true},
    {K::Date, 63186, u"Контрольный срок@Дата окончания выполнения поручения", 68, 100, 0, true},
    {K::Text, 63227, u"Состояние@Состояние поручения", 69, 100, 2, true},
    {K::PriorityIcon, 63232, u"Приоритет@Приоритет поручения", 51, 21, 2, true},
    {K::DocumentIcon, 63230, u"Присоединенный документ@Присоединенный документ", 52, 17, 2, true},
    {K::Number, 63203, u"hTask", 60, 14, 1, false},
    {K::Text, 63199, u"Автор@Автор поручения", 62, 100, 0, true},
    {K::Date, 63184, u"Создано@Дата создания поручения", 63, 100, 0, false},
    {K::Date, 63226, u"Начало@Дата начала задания", 64, 100, 0, true},
    {K::Text, 64130, u"Осталось дней", 78, 100, 0, false},
    {K::Number, 63218, u"Приоритет@Приоритет поручения", 65, 100, 2, false},
    {K::Number, 63195, u"Объем работы@Объем работы", 66, 70, 1, true},
    {K::Number, 63215, u"Выполнено@Выполнено (%)", 70, 90, 2, true},
    {K::Date, 63209, u"Отмечено", 71, 100, 0, false},
    {K::Text, 63207, u"Документ", 72, 120, 0, false},
    {K::Text, 63202, u"Реальный исполнитель@Реальный исполнитель поручения", 73, 100, 0, false},
    {K::Text, 63194, u"Завершено", 74, 70, 0, false},
    {K::Number, 63234, u"Тип", 75, 50, 1, false},
};

// Serves as both names under which the layout is read and written. Changing it would leave the
// layouts users have already saved unfound.
const QString kLayoutName = QStringLiteral("DlgIncomingPropExecuting");

QString UpperFirst(QString text)
{
    // Indexing the first character of an empty string is not allowed, so an empty name is returned
    // as it is.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Without settings or a path to the client's INI file there is nowhere to keep a layout, so both
// reading and saving ask this first.
bool CanKeepLayout()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings && !settings->m_clientIniPath.isEmpty();
}

} // namespace

QList<VTaskColumnDef> DlgIncomingPropExecuting::Columns()
{
    QList<VTaskColumnDef> columns;
    for (const PageColumn &row : kPageColumns)
        columns.append({row.kind, row.captionId, QString::fromUtf16(row.caption), row.column, row.width, row.align,
                        row.shown});
    return columns;
}

// The record is kept as a pointer and used again at every refresh and for new assignments, so it
// must stay valid while the page is in use.
DlgIncomingPropExecuting::DlgIncomingPropExecuting(VDocumentRecord *record, QWidget *parent)
    : VPropertyPage(kTemplateId, QStringLiteral("Исполнение"), parent)
    , m_record(record)
{
    m_query.Clear();
    m_query.SetText(VTaskFilter::kDocument, VTaskFilter::kDocumentField,
                    VURL().MakeDocument(m_record->GetHDoc(), 0).GetText());
    m_query.SetInt32(VTaskFilter::kWireSize - 4, 0);

    m_icon = new QLabel(this);
    m_icon->setGeometry(10, 10, 32, 32);
    SetControlId(m_icon, kIconId);
    m_name = new QLineEdit(this);
    m_name->setGeometry(52, 14, 538, 24);
    m_name->setReadOnly(true);
    SetControlId(m_name, kNameId);
    m_list = new VTaskReportCtrl(this);
    m_list->setGeometry(10, 50, 580, 330);
    SetControlId(m_list, kListId);
    m_list->SetupColumns(Columns());
    m_count = new QLabel(this);
    m_count->setGeometry(10, 386, 300, 24);
    SetControlId(m_count, kCountId);
    m_preview = new QCheckBox(QStringLiteral("Текст поручения"), this);
    m_preview->setGeometry(10, 414, 200, 24);
    SetControlId(m_preview, kPreviewId);
    auto *add = new QPushButton(QStringLiteral("Новое"), this);
    add->setGeometry(274, 414, 100, 26);
    SetControlId(add, kNewId);
    m_delete = new QPushButton(QStringLiteral("Удалить"), this);
    m_delete->setGeometry(382, 414, 100, 26);
    SetControlId(m_delete, kDeleteId);
    m_properties = new QPushButton(QStringLiteral("Свойства"), this);
    m_properties->setGeometry(490, 414, 100, 26);
    SetControlId(m_properties, kPropertiesId);
    // An auto-default button would react to Enter in a dialog, while here Enter in the list opens
    // the properties through eventFilter.
    for (QPushButton *button : {add, m_delete, m_properties})
        button->setAutoDefault(false);
    setMinimumSize(600, 450);

    connect(add, &QPushButton::clicked, this, &DlgIncomingPropExecuting::OnNew);
    connect(m_delete, &QPushButton::clicked, this, &DlgIncomingPropExecuting::OnDelete);
    connect(m_properties, &QPushButton::clicked, this, &DlgIncomingPropExecuting::OnProperties);
    // The choice is written through a reference to a flag kept outside the page, and OnInitDialog
    // reads it back for the next page. clicked fires for the user's clicks only, so the setChecked
    // call there does not come back here.
    connect(m_preview, &QCheckBox::clicked, this, [this](bool checked) {
        TaskPreviewShown() = checked;
        m_list->EnablePreview(checked);
    });
    // Queued, so that the handlers run after the list has finished with its own event.
    // OnProperties may clear and refill the list, which should not happen in the middle of its
    // mouse handling.
    connect(m_list, &VTaskReportCtrl::SelectionChanged, this, [this] { UpdateButtons(); }, Qt::QueuedConnection);
    connect(m_list, &VTaskReportCtrl::DoubleClicked, this, &DlgIncomingPropExecuting::OnProperties,
            Qt::QueuedConnection);
    m_list->installEventFilter(this);
}

DlgIncomingPropExecuting::~DlgIncomingPropExecuting()
{
    // The list is a child widget and is destroyed later, by the base class, so its columns can
    // still be read here.
    SaveLayout();
}

void DlgIncomingPropExecuting::OnInitDialog()
{
    const VDocumentIconInfo info = DocumentIconInfo(*m_record);
    m_icon->setPixmap(GetDocumentIcon(&info, QString()).pixmap(32, 32));
    if (CanKeepLayout()) {
        // A layout refused whole is dropped through the program's own INI
        // engine, so that Client.ini keeps its form and is rewritten safely.
        if (!m_list->ReadLayoutOrForget(kLayoutName, kLayoutName))
            m_list->ShowDefaultColumns();
        // Allows SaveLayout to write. A page that was created but never initialised must not
        // replace the stored layout with the columns it was built with.
        m_layoutRead = true;
    }
    m_preview->setChecked(TaskPreviewShown());
    m_list->EnablePreview(TaskPreviewShown());
}

void DlgIncomingPropExecuting::SaveLayout()
{
    if (m_layoutRead && CanKeepLayout())
        m_list->WriteLayout(kLayoutName, kLayoutName);
}

bool DlgIncomingPropExecuting::OnSetActive()
{
    RefreshList();
    // Needed although RefreshList updates the buttons too: it returns early without a session or
    // when the request fails.
    UpdateButtons();
    return VPropertyPage::OnSetActive();
}

void DlgIncomingPropExecuting::UpdateButtons()
{
    const bool selected = m_list->GetFirstSelectedItem() >= 0;
    m_delete->setEnabled(selected);
    m_properties->setEnabled(selected);
}

void DlgIncomingPropExecuting::RefreshList()
{
    SetTextFromStart(m_name, UpperFirst(m_record->GetName()));
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    const WaitCursor wait;
    const VClientSettings *settings = VClientSettings::Instance();
    const int days = settings ? settings->m_dateIntervalTasks : 0;
    // Both 0 and -1 mean no limit. Otherwise the range ends one day ahead of now and spans the
    // given number of days: with 7 it runs from six days ago to tomorrow at the same time.
    if (days != 0 && days != -1) {
        const QDateTime end = QDateTime::currentDateTime().addDays(1);
        m_query.SetTime(VTaskFilter::kStartTo, VServerTime(end));
        m_query.SetTime(VTaskFilter::kStartFrom, VServerTime(end.addDays(-days)));
    } else {
        // The query lives as long as the page, so bounds from an earlier refresh have to be
        // cleared explicitly.
        m_query.SetTime(VTaskFilter::kStartTo, VServerTime());
        m_query.SetTime(VTaskFilter::kStartFrom, VServerTime());
    }
    QList<VTaskInfo> tasks;
    VRequestStatus status;
    // On failure the rows and the count from the last successful request stay on display. The
    // status text is escaped so that characters such as < in it appear as written.
    if (!session->GetTasks(m_query, tasks, status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok);
        return;
    }
    m_list->ClearTasks();
    m_list->FillTaskList(tasks);
    m_list->viewport()->update();
    m_count->setText(QStringLiteral("Всего поручений: %1").arg(tasks.size()));
    UpdateButtons();
}

void DlgIncomingPropExecuting::OnNew()
{
    // Attached to this document for good.
    NewTask(m_record, this, 0x20);
    // The outcome of NewTask is not looked at, so the list is reloaded after a cancelled dialog as
    // well.
    RefreshList();
}

// Serves the button, a double click and Enter, so it checks for itself that a row is selected.
void DlgIncomingPropExecuting::OnProperties()
{
    const int row = m_list->GetFirstSelectedItem();
    if (row < 0)
        return;
    m_list->CopySelectedTask(row, m_selected);
    VTaskInfo edited;
    if (EditTaskOfRow(*m_list, row, this, edited)) {
        RefreshList();
        // After the reload the old row number may belong to another assignment, so the edited one
        // is looked up by its data.
        m_list->SelectTaskInList(edited);
        UpdateButtons();
    }
}

// Deletes one row and, on success, moves the selection to m_selected. The callers update the count
// and the buttons.
void DlgIncomingPropExecuting::DeleteRow(int row)
{
    VTaskInfo *task = m_list->TaskOfRow(row);
    if (!task)
        return;
    const int content = m_list->DefinitionOf(VTaskColumn::Content);
    // The content column gives the text handed to the deletion; when the list has no such column
    // the index is negative and the assignment's own list text is used.
    const QString text = content >= 0 ? m_list->GetItemText(row, content) : task->GetListText();
    if (DeleteTaskOfRow(*m_list, row, text, m_selected))
        m_list->SelectTaskInList(m_selected);
}

void DlgIncomingPropExecuting::OnDelete()
{
    const QList<int> rows = m_list->SelectedRows();
    // Goes from the last entry to the first, so that with rows in ascending order a removal does
    // not shift those still to come. With rows 2 and 5, removing 2 first would turn 5 into 4. The
    // list of rows is a copy, so the selection changes made by DeleteRow do not affect it.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        DeleteRow(*it);
    m_count->setText(QStringLiteral("Всего поручений: %1").arg(m_list->GetItemCount()));
    UpdateButtons();
}

// Handles Delete and Enter before the list sees them; other keys and events go to the base class.
bool DlgIncomingPropExecuting::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete) {
            const int row = m_list->GetFirstSelectedItem();
            if (row >= 0) {
                DeleteRow(row);
                m_count->setText(QStringLiteral("Всего поручений: %1").arg(m_list->GetItemCount()));
                UpdateButtons();
            }
            // Delete is consumed even when no row is selected, so it goes no further than this
            // filter.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnProperties();
            return true;
        }
    }
    return VPropertyPage::eventFilter(watched, event);
}
