// Assignment rows on the report control.

#include "vtaskreportctrl.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocumentrecord.h"
#include "vserversession.h"
#include "vurl.h"

#include <QPainter>

namespace {

// The pictures are drawn here: the program ships no icon files for them.
QPixmap DrawIcon(int32_t icon)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case VTaskIcon::HighPriority:
    case VTaskIcon::PriorityHeader:
    case 608:
    case 610: {
        const QColor colour = icon == VTaskIcon::HighPriority ? QColor(220, 0, 0) : QColor(90, 90, 90);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRectF(6.5, 2, 3, 8));
        painter.drawEllipse(QRectF(6.5, 11.5, 3, 3));
        break;
    }
    case VTaskIcon::LowPriority: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 90, 200));
        const QPointF arrow[] = {{8, 14}, {3, 8}, {6, 8}, {6, 2}, {10, 2}, {10, 8}, {13, 8}};
        painter.drawPolygon(arrow, 7);
        break;
    }
    case VTaskIcon::DocumentHeader:
    case VTaskIcon::DocumentAttached: {
        painter.setPen(QColor(60, 60, 60));
        painter.setBrush(icon == VTaskIcon::DocumentAttached ? QColor(255, 255, 210) : QColor(240, 240, 240));
        const QPointF page[] = {{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}};
        painter.drawPolygon(page, 5);
        painter.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 6.5));
        painter.drawLine(QPointF(5.5, 9), QPointF(10.5, 9));
        painter.drawLine(QPointF(5.5, 11.5), QPointF(9, 11.5));
        break;
    }
    default:
        break;
    }
    return picture;
}

constexpr int32_t kIcons[] = {608, 610, VTaskIcon::PriorityHeader, VTaskIcon::HighPriority, VTaskIcon::LowPriority,
                              VTaskIcon::DocumentHeader, VTaskIcon::DocumentAttached};

VServerSession *Session()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->ServerSession() : nullptr;
}

} // namespace

VTaskReportCtrl::VTaskReportCtrl(QWidget *parent)
    : CReportCtrl(parent, 0x11A)
{
    SetNotifyTarget(this);
    SetImageList(&Images());
    InsertColor(0, QColor(255, 0, 0));
    InsertColor(1, QColor(0, 180, 0));
}

VTaskReportCtrl::~VTaskReportCtrl()
{
    // The base empties the rows after this part is gone: it tells nobody.
    SetNotifyTarget(nullptr);
    DeleteAllItems();
}

intptr_t VTaskReportCtrl::OnReflectNotify(VReportNotifyInfo &info)
{
    if (info.code == RCN_SELECTIONCHANGED)
        emit SelectionChanged();
    return 0;
}

// The mouse codes come only to the notify target, which the list is itself.
VLResult VTaskReportCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto notify = ReadMessage<&kWmNotify>(id, wParam, lParam)) {
        if (notify->lParam && notify->lParam->code == RCN_LBUTTONDBLCLK && notify->lParam->row >= 0)
            emit DoubleClicked();
    }
    return 0;
}

const VImageList &VTaskReportCtrl::Images()
{
    static const VImageList images = [] {
        VImageList list;
        for (const int32_t icon : kIcons)
            list.images.append(DrawIcon(icon));
        return list;
    }();
    return images;
}

int VTaskReportCtrl::ImageIndex(int32_t icon)
{
    for (int i = 0; i < int(std::size(kIcons)); ++i) {
        if (kIcons[i] == icon)
            return i;
    }
    return -1;
}

void VTaskReportCtrl::SetupColumns(const QList<VTaskColumnDef> &columns)
{
    DeleteAllColumns();
    m_columns = columns;
    for (int i = 0; i < int(columns.size()); ++i) {
        const VTaskColumnDef &column = columns.at(i);
        VReportColumnInfo info;
        info.format = uint32_t(column.align == 1 ? HDF_RIGHT : column.align == 2 ? HDF_CENTER : HDF_LEFT) | HDF_STRING;
        info.width = column.width;
        info.caption = TaskColumnHeaderText(column);
        if (column.column == VTaskColumn::Percent) {
            info.minWidth = 50;
            info.maxWidth = 500;
        }
        const int32_t headerIcon = column.kind == VTaskColumnKind::PriorityIcon   ? VTaskIcon::PriorityHeader
                                   : column.kind == VTaskColumnKind::DocumentIcon ? VTaskIcon::DocumentHeader
                                                                                  : 0;
        if (headerIcon) {
            info.format = (info.format & ~HDF_STRING) | HDF_IMAGE;
            info.image = ImageIndex(headerIcon);
        }
        InsertColumn(i, info, i == int(columns.size()) - 1);
    }
    ShowDefaultColumns();
}

void VTaskReportCtrl::ShowDefaultColumns()
{
    DeactivateAllColumns();
    int position = 0;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns.at(i).shown)
            ModifyColumn(i, position++, TaskColumnHeaderText(m_columns.at(i)), m_columns.at(i).width);
    }
}

int VTaskReportCtrl::DefinitionOf(int32_t columnId) const
{
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns.at(i).column == columnId)
            return i;
    }
    return -1;
}

VTaskInfo *VTaskReportCtrl::TaskOfRow(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<VTaskInfo *>(GetItemData(row));
}

void VTaskReportCtrl::ClearTasks()
{
    DeleteAllItems();
    m_records.clear();
}

void VTaskReportCtrl::DeleteTaskRow(int row)
{
    VTaskInfo *record = TaskOfRow(row);
    DeleteItem(row);
    std::erase_if(m_records, [record](const std::unique_ptr<VTaskInfo> &kept) { return kept.get() == record; });
}

int VTaskReportCtrl::FillTaskList(const QList<VTaskInfo> &tasks, const QDateTime &now)
{
    m_now = now.isValid() ? now : QDateTime::currentDateTime();
    VServerSession *session = Session();
    int added = 0;
    ReserveItems(GetItemCount() + int(tasks.size()));
    for (const VTaskInfo &task : tasks) {
        auto copy = std::make_unique<VTaskInfo>(task);
        VDocumentRecord document;
        bool hasDocument = false;
        if (const int32_t hDoc = TaskDocumentHandle(task); hDoc > 0 && session) {
            VRequestStatus status;
            if (session->GetDocumentInfo(hDoc, 0, document, status))
                hasDocument = true;
            else if (status.Code() != 402)
                AskUser(status.GetText(), QString(), VMB::Ok);
        }
        const int row = AddItem();
        VReportItemInfo info;
        info.row = row;
        info.mask = RCIF_PARAM | RCIF_PREVIEWTEXT | RCIF_PREVIEWLINES | RCIF_ROWFLAGS;
        info.itemData = reinterpret_cast<intptr_t>(copy.get());
        info.previewText = task.GetListText();
        info.previewLines = 3;
        switch (TaskRowStyle(task.GetState())) {
        case VTaskRowStyle::Bold: info.rowFlags = RCRF_BOLD; break;
        case VTaskRowStyle::Grey: info.rowFlags = RCRF_GRAYED; break;
        case VTaskRowStyle::GreyStruck: info.rowFlags = RCRF_GRAYED | RCRF_STRIKEOUT; break;
        case VTaskRowStyle::Plain: info.rowFlags = 0; break;
        }
        const int colour = TaskRowColour(task, m_now);
        if (colour >= 0) {
            info.mask |= RCIF_TEXTCOLOR;
            info.textColor = colour;
        }
        SetItem(info);
        m_records.push_back(std::move(copy));
        for (int i = 0; i < int(m_columns.size()); ++i) {
            if (IsActiveColumn(i))
                TaskColumnText(row, m_columns.at(i).column, hasDocument ? &document : nullptr);
        }
        ++added;
    }
    UpdateScrollBars();
    return added;
}

void VTaskReportCtrl::TaskColumnText(int row, int32_t columnId, const VDocumentRecord *document)
{
    VTaskInfo *task = TaskOfRow(row);
    const int definition = DefinitionOf(columnId);
    if (!task || definition < 0)
        return;
    VReportItemInfo info;
    info.row = row;
    info.column = definition;
    info.mask = RCIF_TEXT;
    if (columnId == VTaskColumn::Report) {
        // The report travels only with the single assignment.
        VServerSession *session = Session();
        VTaskInfo fresh;
        QString text;
        QString report;
        VRequestStatus status;
        if (session && session->GetTask(VURL().MakeTask(task->GetId()), fresh, text, report, status)) {
            *task = fresh;
            info.text = report;
        }
    } else {
        info.text = ::TaskCellText(columnId, *task, document, GetTaskUserName, m_now);
    }
    if (columnId == VTaskColumn::Priority) {
        if (const int32_t icon = TaskPriorityIcon(task->GetPriority()); icon >= 0) {
            info.mask |= RCIF_IMAGE;
            info.image = ImageIndex(icon);
        }
    } else if (columnId == VTaskColumn::Document && task->GetDocument().IsSet()) {
        info.mask |= RCIF_IMAGE;
        info.image = ImageIndex(VTaskIcon::DocumentAttached);
    } else if (columnId == VTaskColumn::Percent) {
        info.mask |= RCIF_PROGRESS;
        info.progress = qBound(0, task->GetPercentDone(), 100);
    }
    SetItem(info);
}

QString VTaskReportCtrl::GetTaskUserName(int32_t userId)
{
    QString name;
    VServerSession *session = Session();
    if (userId == 0 || !session)
        return name;
    VRequestStatus status;
    if (!session->GetUserNameCached(userId, name, status))
        name.clear();
    return name;
}

bool VTaskReportCtrl::CopySelectedTask(int row, VTaskInfo &target) const
{
    const VTaskInfo *task = TaskOfRow(row);
    if (!task)
        return false;
    target = *task;
    return true;
}

void VTaskReportCtrl::SelectNeighbourTask(int row, VTaskInfo &target) const
{
    const int position = FindItem(row);
    if (position < 0)
        return;
    int neighbour = RowAt(position + 1);
    if (neighbour < 0)
        neighbour = RowAt(position - 1);
    if (neighbour >= 0)
        CopySelectedTask(neighbour, target);
    else
        target = VTaskInfo();
}

void VTaskReportCtrl::SelectTaskInList(const VTaskInfo &task)
{
    if (task.GetId().GetId() == 0)
        return;
    for (int row = 0; row < GetItemCount(); ++row) {
        const VTaskInfo *record = TaskOfRow(row);
        if (record && record->GetId() == task.GetId()) {
            const int position = FindItem(row);
            DeselectAllItems();
            SelectItems(position, position, 0);
            SetFocusedItem(position);
            EnsureVisible(row, false);
            return;
        }
    }
}

QList<int> VTaskReportCtrl::SelectedRows()
{
    QList<int> rows;
    for (int row = GetNextSelectedItem(-1); row >= 0; row = GetNextSelectedItem(row))
        rows.append(row);
    return rows;
}
