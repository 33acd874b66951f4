/*
 * Lists the hidden columns of a report control and lets the user drag one onto the report's header
 * to show it. Fill makes one entry for each hidden column that CanList accepts and stores the
 * report's own column index in it. A left press starts a drag through BeginDrag, mouse moves keep
 * the drop position current in Dragging, and a left release ends it in Dropped. A live m_dragWnd
 * is the sign that a drag is on: the mouse and key handlers test it to choose between the drag and
 * the normal list behaviour.
 */
#include "vcolumnchooserlist.h"

#include "creportctrl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Each entry looks like a raised push button.
class ChooserDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The frame is drawn in layers: light top and left edges, then the shadow edges, which take
    // over the corners they share, then a dark line one pixel further in at the bottom and right.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &pal = option.palette;
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, pal.color(QPalette::Button));
        painter->setPen(pal.color(QPalette::Light));
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(pal.color(QPalette::Shadow));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->setPen(pal.color(QPalette::Dark));
        painter->drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        painter->drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
        // Keeps two pixels clear on each side, so the selection fill does not paint over the
        // frame.
        const QRect inner = r.adjusted(2, 2, -2, -2);
        QColor text = pal.color(QPalette::ButtonText);
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(inner, pal.color(QPalette::Dark));
            text = pal.color(QPalette::Light);
        }
        painter->setPen(text);
        const QString caption = index.data().toString();
        // The caption gets two more pixels left and right, and the eliding width must match: a row
        // 120 wide gives an inner width of 116 and 112 for the text.
        painter->drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(caption, Qt::ElideRight, inner.width() - 4));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Four pixels are for the frame above and below and two are spare, so a font 16 high gives
        // a row of 22.
        size.setHeight(option.fontMetrics.height() + 2 + 4);
        return size;
    }
};

} // namespace

VColumnChooserList::VColumnChooserList(QWidget *parent)
    : QListWidget(parent)
{
    // The view does not take ownership of a delegate, so the list is made its parent to have it
    // deleted.
    setItemDelegate(new ChooserDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // Qt's own item dragging stays off because the mouse handlers below run the drag themselves.
    setDragEnabled(false);
}

VColumnChooserList::~VColumnChooserList()
{
    // This also reaches the report's header, so a report that is still set must be alive when the
    // list is destroyed.
    CancelDrag();
}

// The old entries hold column indexes of the previous report, so they are dropped at once. The
// list stays empty until Fill is called; with a null report Fill and BeginDrag do nothing.
void VColumnChooserList::SetReportCtrl(CReportCtrl *report)
{
    m_report = report;
    clear();
}

bool VColumnChooserList::CanList(int) const
{
    return true;
}

void VColumnChooserList::Fill()
{
    clear();
    if (!m_report)
        return;
    for (int column = 0; column < m_report->GetColumnCount(); ++column) {
        const VReportColumnDef *def = m_report->GetColumn(column);
        // The test on shown comes first, so CanList is asked about hidden columns only.
        if (def->shown || !CanList(column))
            continue;
        auto *entry = new QListWidgetItem(def->caption, this);
        // Row numbers and column numbers differ: if columns 1 and 3 of four are hidden, rows 0 and
        // 1 carry 1 and 3.
        entry->setData(Qt::UserRole, column);
    }
}

bool VColumnChooserList::BeginDrag(const QPoint &globalPoint)
{
    if (count() == 0 || !m_report)
        return false;
    // itemAt expects viewport coordinates, while the drag works in global ones throughout.
    QListWidgetItem *entry = itemAt(viewport()->mapFromGlobal(globalPoint));
    if (!entry)
        return false;
    m_dragColumn = entry->data(Qt::UserRole).toInt();
    const QRect itemRect = visualItemRect(entry);
    VHeaderItem item;
    item.width = itemRect.width();
    item.text = entry->text();
    item.format = HDF_STRING;
    CFlatHeaderCtrl *header = m_report->Header();
    // The floating window is as wide as the entry but as high as the header it is to be dropped
    // on.
    m_dragWnd = new VHeaderDragWnd(header, -2, item, QSize(itemRect.width(), header->height()));
    m_dragWnd->CentreOn(globalPoint);
    m_dragWnd->show();
    // Both rectangles are taken once, in global coordinates, and Dragging compares the pointer
    // with them for the whole drag.
    m_chooserRect = QRect(mapToGlobal(QPoint(0, 0)), size());
    m_headerRect = QRect(header->mapToGlobal(QPoint(0, 0)), header->size());
    // No position is known until Dragging has asked the header, so a plain click ends with -1 and
    // activates no column.
    m_dropPosition = -1;
    return true;
}

void VColumnChooserList::Dragging(const QPoint &globalPoint)
{
    if (!m_dragWnd || !m_report)
        return;
    m_dragWnd->CentreOn(globalPoint);
    if (m_chooserRect.contains(globalPoint)) {
        setCursor(Qt::DragMoveCursor);
        return;
    }
    m_dropPosition = m_report->Header()->SetHotDividerFromPoint(globalPoint);
    setCursor(m_headerRect.contains(globalPoint) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

// Shared by Escape, by a drop and by the destructor. It may be called with no drag under way,
// since deleting a null window does nothing.
void VColumnChooserList::CancelDrag()
{
    if (m_report)
        m_report->Header()->SetHotDivider(-1);
    delete m_dragWnd;
    m_dragWnd = nullptr;
    unsetCursor();
}

void VColumnChooserList::Dropped(const QPoint &)
{
    const int position = m_dropPosition;
    const int column = m_dragColumn;
    // The drag is taken down before the column is activated, so the floating window and the
    // header's divider mark are gone by then; position and column were copied first.
    CancelDrag();
    if (!m_report)
        return;
    if (position >= 0)
        m_report->ActivateColumn(column, position);
    m_report->SetLayoutChanged(true);
    m_report->viewport()->update();
}

void VColumnChooserList::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so the pressed entry is already selected when the drag starts.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        BeginDrag(event->globalPosition().toPoint());
}

void VColumnChooserList::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragWnd) {
        Dragging(event->globalPosition().toPoint());
        // The base class does not see moves during a drag; otherwise the selection would follow
        // the pointer through the list.
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void VColumnChooserList::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button leaves the drag running.
    if (m_dragWnd && event->button() == Qt::LeftButton) {
        Dropped(event->globalPosition().toPoint());
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void VColumnChooserList::keyPressEvent(QKeyEvent *event)
{
    if (m_dragWnd && event->key() == Qt::Key_Escape) {
        CancelDrag();
        return;
    }
    QListWidget::keyPressEvent(event);
}
