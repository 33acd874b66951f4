/*
 * Lists a report's hidden columns as button-like entries and lets the user drag one onto the
 * report's header. Fill stores the column number in each entry, and BeginDrag picks it up when the
 * left button goes down. While m_dragWnd is set a drag is on, and the mouse handlers pass moves to
 * Dragging and the release to Dropped, which shows the column at the last position the header's
 * marker gave. CancelDrag clears up after a drop, on Escape and on destruction. SetReportCtrl only
 * empties the list, so Fill has to be called after it.
 */
#include "vcolumnchooserlist.h"

#include "vreportcolumnhost.h"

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
        // Two pixels in from each side, so that the selection fill leaves the raised edges drawn
        // above untouched.
        const QRect inner = r.adjusted(2, 2, -2, -2);
        QColor text = pal.color(QPalette::ButtonText);
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(inner, pal.color(QPalette::Dark));
            text = pal.color(QPalette::Light);
        }
        painter->setPen(text);
        const QString caption = index.data().toString();
        // The text area is four pixels narrower than inner, and the caption is shortened to that
        // same width.
        painter->drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(caption, Qt::ElideRight, inner.width() - 4));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Four of the extra pixels are the edges that paint keeps free, two above and two below;
        // the other two are spare room for the text.
        size.setHeight(option.fontMetrics.height() + 2 + 4);
        return size;
    }
};

} // namespace

VColumnChooserList::VColumnChooserList(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new ChooserDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view take one entry's size for all, which holds because the height depends on the
    // font alone.
    setUniformItemSizes(true);
    // Qt's own item dragging stays off, as the mouse handlers below run the drag themselves.
    setDragEnabled(false);
}

VColumnChooserList::~VColumnChooserList()
{
    // Removes the floating picture and the header's marker if the list goes away in the middle of
    // a drag.
    CancelDrag();
}

void VColumnChooserList::SetReportCtrl(VReportColumnHost *report)
{
    m_report = report;
    // The QPointer turns null when the window is destroyed, and ReportCtrl() then gives none
    // instead of the stale m_report.
    m_reportWindow = report ? report->RowsWindow() : nullptr;
    clear();
}

bool VColumnChooserList::CanList(int) const
{
    return true;
}

void VColumnChooserList::Fill()
{
    clear();
    const VReportColumnHost *report = ReportCtrl();
    if (!report)
        return;
    for (int column = 0; column < report->GetColumnCount(); ++column) {
        const VReportColumnDef *def = report->GetColumn(column);
        if (def->shown || !CanList(column))
            continue;
        auto *entry = new QListWidgetItem(def->caption, this);
        // An entry's row is not its column number: with column 0 shown and 1 and 2 hidden, row 0
        // stands for column 1.
        entry->setData(Qt::UserRole, column);
    }
}

bool VColumnChooserList::BeginDrag(const QPoint &globalPoint)
{
    if (count() == 0 || !ReportCtrl())
        return false;
    // itemAt expects viewport coordinates, while the drag works in screen points throughout.
    QListWidgetItem *entry = itemAt(viewport()->mapFromGlobal(globalPoint));
    if (!entry)
        return false;
    m_dragColumn = entry->data(Qt::UserRole).toInt();
    const QRect itemRect = visualItemRect(entry);
    m_dragWnd = ReportCtrl()->MakeColumnDragPicture(entry->text(), itemRect.width());
    CentreDragPicture(globalPoint);
    m_dragWnd->show();
    const QWidget *header = ReportCtrl()->HeaderWindow();
    // Both rectangles are taken once in screen coordinates and are not updated while the drag
    // lasts.
    m_chooserRect = QRect(mapToGlobal(QPoint(0, 0)), size());
    m_headerRect = QRect(header->mapToGlobal(QPoint(0, 0)), header->size());
    // Forgets the position of an earlier drag, so that a plain click without any move shows no
    // column.
    m_dropPosition = -1;
    return true;
}

void VColumnChooserList::Dragging(const QPoint &globalPoint)
{
    if (!m_dragWnd || !ReportCtrl())
        return;
    CentreDragPicture(globalPoint);
    if (m_chooserRect.contains(globalPoint)) {
        setCursor(Qt::DragMoveCursor);
        return;
    }
    m_dropPosition = ReportCtrl()->ShowHeaderDropMarker(globalPoint);
    setCursor(m_headerRect.contains(globalPoint) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void VColumnChooserList::CentreDragPicture(const QPoint &globalPoint)
{
    m_dragWnd->move(globalPoint - QPoint(m_dragWnd->width() / 2, m_dragWnd->height() / 2));
}

void VColumnChooserList::CancelDrag()
{
    // The report may have gone during the drag; the picture and the cursor are still cleared up.
    // Calling this with no drag on is harmless, as deleting a null pointer does nothing.
    if (ReportCtrl())
        ReportCtrl()->HideHeaderDropMarker();
    delete m_dragWnd;
    m_dragWnd = nullptr;
    unsetCursor();
}

void VColumnChooserList::Dropped(const QPoint &)
{
    const int position = m_dropPosition;
    const int column = m_dragColumn;
    CancelDrag();
    VReportColumnHost *report = ReportCtrl();
    if (!report)
        return;
    // A negative position means that there is no gap to drop into.
    if (position >= 0)
        report->ActivateColumn(column, position);
    report->SetLayoutChanged(true);
    report->RowsWindow()->update();
}

void VColumnChooserList::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so that the pressed entry is selected before the drag starts.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        BeginDrag(event->globalPosition().toPoint());
}

void VColumnChooserList::mouseMoveEvent(QMouseEvent *event)
{
    // Moves during a drag are kept from the base class, which would otherwise change the selection
    // as the mouse passes over entries.
    if (m_dragWnd) {
        Dragging(event->globalPosition().toPoint());
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void VColumnChooserList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragWnd && event->button() == Qt::LeftButton) {
        Dropped(event->globalPosition().toPoint());
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void VColumnChooserList::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only while a drag is on; otherwise it keeps its usual meaning.
    if (m_dragWnd && event->key() == Qt::Key_Escape) {
        CancelDrag();
        return;
    }
    QListWidget::keyPressEvent(event);
}
