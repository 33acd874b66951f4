/*
 * Paints a report's column header and turns mouse actions on it into width changes, reordering,
 * sort clicks and column settings. m_items and m_ex run in parallel by item index, while m_order
 * lists those indexes from left to right; a position is a place in m_order. A press records the
 * item and the zone hit, moves then track a divider or drag a floating copy with a drop marker,
 * and the release finishes what the press began. Widths and clicks reach the report through
 * m_report, which is null after DetachReport.
 */
#include "cflatheaderctrl.h"

#include "vdlgrenamecolumn.h"
#include "vdlgviewsettings.h"

#include "vclientsettings.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolTip>

namespace {

// The zone reaches to both sides of a divider: for a column ending at 100, x from 96 to 103 hits
// it.
constexpr int kDividerZone = 4;

bool SetColumnsEnabled()
{
    // Without a settings object the user may change the columns.
    const VClientSettings *settings = VClientSettings::Instance();
    return !settings || settings->m_EnableSetColumns != 0;
}

} // namespace

CFlatHeaderCtrl::CFlatHeaderCtrl(VReportColumnHost *report, QWidget *parent)
    : QWidget(parent)
    , m_report(report)
{
    // paintEvent fills the whole widget itself, so Qt need not erase it first. A paint that left
    // gaps would show old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are needed with no button down too, to change the cursor over a divider.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    LoadColours();
    m_viewSettings = new VDlgViewSettings(this, report);
}

// A report that goes before its header has to call this first, as both the header and the settings
// window hold its pointer.
void CFlatHeaderCtrl::DetachReport()
{
    m_report = nullptr;
    m_viewSettings->SetList(nullptr);
}

CFlatHeaderCtrl::~CFlatHeaderCtrl()
{
    // The drag window has no parent and the override cursor belongs to the application, so neither
    // would go with the header. This also repaints the report, which must therefore be alive or
    // detached by now.
    EndDrag(true);
    delete m_viewSettings;
}

void CFlatHeaderCtrl::LoadColours()
{
    const QPalette pal = palette();
    m_highlight = pal.color(QPalette::Light);
    m_shadow = pal.color(QPalette::Dark);
    m_face = pal.color(QPalette::Button);
    m_text = pal.color(QPalette::ButtonText);
}

void CFlatHeaderCtrl::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        LoadColours();
    QWidget::changeEvent(event);
}

// --- items ----------------------------------------------------------------------------------------

int CFlatHeaderCtrl::InsertItem(int index, const VHeaderItem &item, int order)
{
    if (index < 0)
        return -1;
    index = qMin(index, GetItemCount());
    m_ex.insert(index, VHeaderItemEx());
    m_items.insert(index, item);
    // Entries from index on move up, so that they keep naming the same items. Inserting at 1 turns
    // the order 2, 0, 1 into 3, 0, 2 before the new 1 is placed.
    for (int &entry : m_order) {
        if (entry >= index)
            ++entry;
    }
    // An order that is negative or past the end puts the item last.
    if (order < 0 || order > m_order.size())
        order = int(m_order.size());
    m_order.insert(order, index);
    update();
    RepaintReport();
    return index;
}

bool CFlatHeaderCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_ex.removeAt(index);
    m_items.removeAt(index);
    // The item leaves the order before the rest is renumbered; afterwards its neighbour would
    // carry the same number. Deleting 1 from 3, 1, 0, 2 leaves 3, 0, 2, which becomes 2, 0, 1.
    m_order.removeOne(index);
    for (int &entry : m_order) {
        if (entry > index)
            --entry;
    }
    // The sort mark stays with its column, and goes when that column is the one deleted.
    if (m_sortColumn == index)
        m_sortColumn = -1;
    else if (m_sortColumn > index)
        --m_sortColumn;
    update();
    RepaintReport();
    return true;
}

bool CFlatHeaderCtrl::GetItem(int index, VHeaderItem *item) const
{
    if (index < 0 || index >= GetItemCount())
        return false;
    if (item)
        *item = m_items.at(index);
    return true;
}

bool CFlatHeaderCtrl::SetItemText(int index, const QString &text)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items[index].text = text;
    update();
    return true;
}

intptr_t CFlatHeaderCtrl::ItemParam(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items.at(index).lParam : -1;
}

bool CFlatHeaderCtrl::SetItemParam(int index, intptr_t lParam)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items[index].lParam = lParam;
    return true;
}

// The limits of the item's VHeaderItemEx are not applied here; callers that want them bound the
// width first. The report is told even when the width stays the same.
bool CFlatHeaderCtrl::SetItemWidth(int index, int width)
{
    if (index < 0 || index >= GetItemCount())
        return false;
    m_items[index].width = qMax(0, width);
    update();
    NotifyWidthChanged(index);
    return true;
}

int CFlatHeaderCtrl::ItemWidth(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items.at(index).width : 0;
}

void CFlatHeaderCtrl::NotifyWidthChanged(int index)
{
    if (m_report)
        m_report->OnHeaderItemChanged(index);
}

// Accepts only a full permutation of the item indexes: with three items 2, 0, 1 passes and 0, 0, 2
// is refused. Painting and hit testing use the entries as indexes without checking them.
bool CFlatHeaderCtrl::SetOrderArray(const QList<int> &order)
{
    if (order.size() != m_items.size())
        return false;
    QList<int> seen = order;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < seen.size(); ++i) {
        if (seen.at(i) != i)
            return false;
    }
    m_order = order;
    update();
    return true;
}

int CFlatHeaderCtrl::OrderToIndex(int order) const
{
    return order >= 0 && order < m_order.size() ? m_order.at(order) : -1;
}

int CFlatHeaderCtrl::IndexToOrder(int index) const
{
    return int(m_order.indexOf(index));
}

// The left edge is the sum of the widths standing before the item in visible order. An index that
// is not in the order gives a null rectangle.
QRect CFlatHeaderCtrl::GetItemRect(int index) const
{
    int x = 0;
    for (int item : m_order) {
        const int w = m_items.at(item).width;
        if (item == index)
            return QRect(x, 0, w, height());
        x += w;
    }
    return QRect();
}

int CFlatHeaderCtrl::TotalWidth() const
{
    int total = 0;
    for (const VHeaderItem &item : m_items)
        total += item.width;
    return total;
}

// A divider wins over the header area, and a later divider over an earlier one. With widths 100, 0
// and 50, x = 101 first hits the divider of the first column, then that of the zero-width one,
// which is returned and can so be pulled open again. The zone right of an edge belongs to the
// column on its left.
int CFlatHeaderCtrl::HitTest(const QPoint &point, int *flags) const
{
    int hitFlags = HHT_NOWHERE;
    int hitItem = -1;
    if (point.y() >= 0 && point.y() < height()) {
        int x = 0;
        for (int item : m_order) {
            const int right = x + m_items.at(item).width;
            if (point.x() >= right - kDividerZone && point.x() < right + kDividerZone) {
                hitItem = item;
                hitFlags = HHT_ONDIVIDER;
            } else if (hitFlags != HHT_ONDIVIDER && point.x() >= x && point.x() < right) {
                hitItem = item;
                hitFlags = HHT_ONHEADER;
            }
            x = right;
        }
    }
    if (flags)
        *flags = hitFlags;
    return hitItem;
}

int CFlatHeaderCtrl::LayoutHeight() const
{
    return fontMetrics().height() + 8;
}

bool CFlatHeaderCtrl::SetProperty(int number, intptr_t value)
{
    switch (number) {
    case 1: m_margin = int(value); break;
    case 2:
        // Two 16-bit halves travel in one value: 0x00050008 sets width 8 and height 5.
        m_sortMarkWidth = int(value & 0xFFFF);
        m_sortMarkHeight = int((value >> 16) & 0xFFFF);
        break;
    case 3: m_widenedLayout = int(value); break;
    case 4: m_dragOutCursor = int(value); break;
    // The value is a widget pointer here. The header does not own it, so it has to stay valid
    // while drags can start.
    case 5: m_chooser = reinterpret_cast<QWidget *>(value); break;
    default: return false;
    }
    update();
    return true;
}

bool CFlatHeaderCtrl::GetItemEx(int index, VHeaderItemEx *ex) const
{
    if (index < 0 || index >= m_ex.size())
        return false;
    if (ex)
        *ex = m_ex.at(index);
    return true;
}

bool CFlatHeaderCtrl::SetItemEx(int index, const VHeaderItemEx &ex)
{
    if (index < 0 || index >= m_ex.size() || index >= m_items.size())
        return false;
    int width = m_items.at(index).width;
    const int old = width;
    if (ex.flags & HIEF_CONTENTWIDTH)
        width = ContentWidth(m_items.at(index), ex);
    // The limits count only when the maximum is not below the minimum; a reversed pair means no
    // limits. A fixed width is not bounded at all.
    if (!(ex.flags & HIEF_FIXEDWIDTH) && ex.maxWidth >= ex.minWidth)
        width = qBound(ex.minWidth, width, ex.maxWidth);
    // Stored before the width is set, because that call notifies the report, which then finds the
    // new limits if it reads them back.
    m_ex[index] = ex;
    if (width != old)
        SetItemWidth(index, width);
    return true;
}

// One margin stands before the first part and one after each part. With a margin of 4, an image 16
// wide and a caption 50 wide: 4 + 16 + 4 + 50 + 4 = 78.
int CFlatHeaderCtrl::ContentWidth(const VHeaderItem &item, const VHeaderItemEx &ex) const
{
    int width = m_margin;
    if ((item.format & HDF_IMAGE) && m_images && item.image >= 0)
        width += m_images->ImageSize().width() + m_margin;
    if ((item.format & HDF_BITMAP) && !item.bitmap.isNull())
        width += item.bitmap.width() + m_margin;
    if (ex.flags & HIEF_SORTMARKWIDTH)
        width += m_sortMarkWidth + m_margin;
    if (item.format & HDF_STRING)
        width += fontMetrics().horizontalAdvance(item.text) + m_margin;
    return width;
}

void CFlatHeaderCtrl::SetSortColumn(int item, int direction)
{
    m_sortColumn = item;
    m_sortDirection = direction;
    update();
}

int CFlatHeaderCtrl::GetSortColumn(int *direction) const
{
    if (direction)
        *direction = m_sortDirection;
    return m_sortColumn;
}

void CFlatHeaderCtrl::SetImageList(const VImageList *images)
{
    m_images = images;
    update();
}

void CFlatHeaderCtrl::RepaintReport()
{
    if (m_report && m_report->RowsWindow())
        m_report->RowsWindow()->update();
}

// --- painting -------------------------------------------------------------------------------------

void CFlatHeaderCtrl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_face);
    painter.setFont(font());
    int x = 0;
    for (int pos = 0; pos < m_order.size(); ++pos) {
        const int index = m_order.at(pos);
        const VHeaderItem &item = m_items.at(index);
        const QRect itemRect(x, 0, item.width, height());
        x += item.width;
        if (item.width <= 0)
            continue;
        const QRect inner = itemRect.adjusted(m_margin, 0, -m_margin, 0);
        DrawItem(painter, inner, item, index == m_sortColumn, m_sortDirection);
        // XOR with white inverts the pressed item's pixels, and stops once the press becomes a
        // drag. The composition mode has to be put back, since the divider lines are drawn next.
        if (m_buttonDown && !m_dragging && m_pressItem == index && (m_pressFlags & HHT_ONHEADER)) {
            painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            painter.fillRect(itemRect, Qt::white);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        // The last column gets no divider; the frame below closes it.
        if (pos + 1 < m_order.size()) {
            painter.setPen(m_shadow);
            painter.drawLine(itemRect.right(), 2, itemRect.right(), height() - 3);
            painter.setPen(m_highlight);
            painter.drawLine(itemRect.right() + 1, 2, itemRect.right() + 1, height() - 3);
        }
    }
    // The frame ends at the last column, not at the widget's right edge, and is left out when the
    // columns have no width.
    if (x > 0) {
        painter.setPen(m_highlight);
        painter.drawLine(0, 0, x - 1, 0);
        painter.drawLine(0, 0, 0, height() - 1);
        painter.setPen(m_shadow);
        painter.drawLine(0, height() - 1, x - 1, height() - 1);
        painter.drawLine(x - 1, 0, x - 1, height() - 1);
    }
}

// A nonzero direction puts the tip on top, zero puts it at the bottom. With a width of 8 the tip
// stands at x + 3.
void CFlatHeaderCtrl::DrawSortMark(QPainter &painter, int x, int y, int direction) const
{
    const int w = m_sortMarkWidth;
    const int h = m_sortMarkHeight;
    const int mid = x + (w - 1) / 2;
    if (direction) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(mid + 1, y, x + w - 1, y + h - 1);
        painter.drawLine(x + w - 1, y + h - 1, x, y + h - 1);
        painter.setPen(m_shadow);
        painter.drawLine(mid, y, x, y + h - 1);
    } else {
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(mid + 1, y + h - 1, x + w - 1, y);
        painter.setPen(m_shadow);
        painter.drawLine(mid, y + h - 1, x, y);
        painter.drawLine(x, y, x + w, y);
    }
}

// Each part takes its room by moving left or right inwards: the image, the bitmap, the sort mark,
// and the caption gets what remains, elided. The floating drag window draws through this as well,
// so a change here shows in both.
void CFlatHeaderCtrl::DrawItem(QPainter &painter, const QRect &rect, const VHeaderItem &item, bool isSortColumn,
                               int direction) const
{
    if (rect.width() <= 0)
        return;
    const uint32_t align = item.format & HDF_JUSTIFYMASK;
    int left = rect.left();
    // QRect::right() is the last pixel inside, so one more makes right - left the true width.
    int right = rect.right() + 1;
    const int top = rect.top();
    const int h = rect.height();
    painter.save();
    painter.setClipRect(rect);

    // Image first from the left in every alignment.
    if ((item.format & HDF_IMAGE) && m_images && item.image >= 0 && item.image < m_images->Count()) {
        const QSize size = m_images->ImageSize();
        const int w = qMin(size.width(), right - left);
        if (w <= 0) {
            // Each way out after save() has to restore the painter, or the clip would stay on for
            // the next item.
            painter.restore();
            return;
        }
        const QPixmap &image = m_images->images.at(item.image);
        painter.drawPixmap(QRect(left, top + (h - size.height()) / 2, w, size.height()), image,
                           QRect(0, 0, w, size.height()));
        left += w + m_margin;
    }
    const bool hasBitmap = (item.format & HDF_BITMAP) && !item.bitmap.isNull();
    if (hasBitmap) {
        const int w = item.bitmap.width();
        // Left-aligned and centred captions get the bitmap on the right; a right-aligned one gets
        // it on the left unless the format flag asks for the right. A bitmap wider than the room
        // left is not drawn.
        const bool onRight = align == HDF_LEFT || align == HDF_CENTER || (item.format & HDF_BITMAP_ON_RIGHT);
        if (right - left >= w) {
            if (onRight) {
                painter.drawPixmap(right - w, top + (h - item.bitmap.height()) / 2, item.bitmap);
                right -= w + m_margin;
            } else {
                painter.drawPixmap(left, top + (h - item.bitmap.height()) / 2, item.bitmap);
                left += w + m_margin;
            }
        }
    }
    int markX = -1;
    // The mark's room is taken off before the caption is elided, so a long caption cannot run
    // under it. With left alignment the mark follows the text, whose end is not known yet, and -2
    // puts off the choice.
    if (isSortColumn && right - left >= m_sortMarkWidth) {
        if (align == HDF_LEFT) {
            markX = -2; // placed after the caption
            right -= m_sortMarkWidth + m_margin;
        } else {
            markX = right - m_sortMarkWidth;
            right -= m_sortMarkWidth + m_margin;
        }
    }
    int captionRight = left;
    if ((item.format & HDF_STRING) && right > left) {
        painter.setPen(m_text);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        flags |= align == HDF_RIGHT ? Qt::AlignRight : align == HDF_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
        const QString shown = painter.fontMetrics().elidedText(item.text, Qt::ElideRight, right - left);
        painter.drawText(QRect(left, top, right - left, h), flags, shown);
        captionRight = left + painter.fontMetrics().horizontalAdvance(shown);
    }
    // A caption from 4 that is 50 wide ends at 54, so with a margin of 4 the mark starts at 58.
    // With no visible caption it starts at left.
    if (markX == -2)
        markX = (captionRight > left ? captionRight + m_margin : left);
    if (markX >= 0) {
        const int y = top + (h - m_sortMarkHeight - 1) / 2;
        DrawSortMark(painter, markX, y, direction);
    }
    painter.restore();
}

bool CFlatHeaderCtrl::ShowViewSettings()
{
    if (!SetColumnsEnabled())
        return false;
    m_viewSettings->show();
    m_viewSettings->raise();
    m_viewSettings->activateWindow();
    return true;
}

// --- mouse ----------------------------------------------------------------------------------------

void CFlatHeaderCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (!SetColumnsEnabled())
            return;
        // A plain right click shows or hides the settings window; with Ctrl held it renames the
        // column under the pointer.
        if (!(event->modifiers() & Qt::ControlModifier)) {
            m_viewSettings->setVisible(!m_viewSettings->isVisible());
            return;
        }
        int flags = 0;
        const int item = HitTest(point, &flags);
        if (item >= 0 && m_report) {
            // lParam holds the report's column number, which need not equal the item index.
            const int column = int(m_items.at(item).lParam);
            const VReportColumnDef *def = m_report->GetColumn(column);
            if (!def)
                return;
            VDlgRenameColumn dialog(def->caption, this);
            if (dialog.exec() == QDialog::Accepted) {
                // The caption is kept twice, in the report's column and in the header item, so
                // both are changed.
                m_report->SetColumnCaption(column, dialog.Name());
                SetItemText(item, dialog.Name());
            }
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonDown = true;
    m_pressPoint = point;
    m_pressItem = HitTest(point, &m_pressFlags);
    if (m_pressItem < 0)
        return;
    if (m_pressFlags & HHT_ONHEADER) {
        update();
        return;
    }
    if (m_pressFlags & HHT_ONDIVIDER) {
        if (m_ex.at(m_pressItem).flags & HIEF_FIXEDWIDTH) {
            // With no pressed item, the moves and the release that follow do nothing.
            m_pressItem = -1;
            return;
        }
        // Keeps the distance between pointer and edge, so the edge does not jump on the first
        // move. Pressing at 98 with the edge at 100 gives -2, and moving to 110 puts the edge at
        // 112.
        m_trackOffset = point.x() - (GetItemRect(m_pressItem).right() + 1);
        m_tracking = true;
    }
}

void CFlatHeaderCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (!m_buttonDown) {
        // A fixed column's divider keeps the arrow: it cannot be dragged.
        int flags = 0;
        const int item = HitTest(point, &flags);
        const bool sizable = item >= 0 && (flags & HHT_ONDIVIDER) && !(m_ex.at(item).flags & HIEF_FIXEDWIDTH);
        setCursor(sizable ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    if (m_pressItem < 0)
        return;
    if (m_tracking) {
        const QRect itemRect = GetItemRect(m_pressItem);
        int width = point.x() - m_trackOffset - itemRect.left();
        const VHeaderItemEx &ex = m_ex.at(m_pressItem);
        // Here too a reversed pair of limits means none. The floor of 0 below holds in either
        // case.
        if (ex.maxWidth >= ex.minWidth)
            width = qBound(ex.minWidth, width, ex.maxWidth);
        width = qMax(0, width);
        if (width != m_items.at(m_pressItem).width)
            SetItemWidth(m_pressItem, width);
        // repaint() draws at once, so the rows keep up with the edge while the mouse moves.
        if (m_report)
            m_report->RowsWindow()->repaint();
        return;
    }
    if (!(m_pressFlags & HHT_ONHEADER))
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (!m_dragging) {
        const int dx = QApplication::startDragDistance();
        // The press stays a click inside this square: with a start distance of 10, up to 10 pixels
        // each way do not begin a drag.
        const QRect still(m_pressPoint.x() - dx, m_pressPoint.y() - dx, 2 * dx + 1, 2 * dx + 1);
        if (still.contains(point))
            return;
        const QRect itemRect = GetItemRect(m_pressItem);
        m_dragWnd = new VHeaderDragWnd(this, m_pressItem, m_items.at(m_pressItem), itemRect.size());
        m_dragWnd->move(mapToGlobal(itemRect.topLeft()));
        m_dragWnd->show();
        // Taken once per drag, in global coordinates. Without a visible chooser it stays empty and
        // contains no point, so that zone cannot be reached.
        m_chooserRect = QRect();
        if (m_chooser && m_chooser->window()->isVisible())
            m_chooserRect = QRect(m_chooser->mapToGlobal(QPoint(0, 0)), m_chooser->size());
        m_dragging = true;
        // Focus brings Escape to keyPressEvent, which cancels the drag. The NoFocus policy keeps
        // out focus by click and Tab, not this call.
        setFocus(Qt::MouseFocusReason);
        update();
    }
    m_dragWnd->CentreOn(global);
    int flags = 0;
    const int hit = HitTest(point, &flags);
    int position = -1;
    if (hit >= 0) {
        const QRect r = GetItemRect(hit);
        // The left half of an item means before it, the right half after it: over the right half
        // of position 2 the drop position is 3.
        position = IndexToOrder(hit) + (point.x() > r.center().x() ? 1 : 0);
        m_dropZone = 0;
    } else if (m_chooserRect.contains(global)) {
        m_dropZone = 1;
    } else {
        m_dropZone = -1;
    }
    UpdateDragCursor(m_dropZone);
    // The gaps on both sides of the dragged column would leave it where it is, so they show no
    // marker. For a column at position 2 these are 2 and 3.
    const int own = IndexToOrder(m_pressItem);
    if (position == own || position == own + 1)
        position = -1;
    if (position != m_hotDivider)
        SetHotDivider(position);
    RepaintReport();
}

void CFlatHeaderCtrl::UpdateDragCursor(int zone)
{
    const Qt::CursorShape shape = zone == -1 ? Qt::ForbiddenCursor : Qt::ArrowCursor;
    // Override cursors form a stack. One is pushed per drag and then changed in place, so the
    // single restore in EndDrag is enough.
    if (!m_cursorOverridden) {
        QApplication::setOverrideCursor(shape);
        m_cursorOverridden = true;
    } else {
        QApplication::changeOverrideCursor(shape);
    }
}

void CFlatHeaderCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const bool wasDown = m_buttonDown;
    m_buttonDown = false;
    // The width was applied during the moves, so ending the tracking is all that remains.
    if (m_tracking) {
        m_tracking = false;
        m_pressItem = -1;
        return;
    }
    if (!wasDown || m_pressItem < 0 || !(m_pressFlags & HHT_ONHEADER)) {
        m_pressItem = -1;
        return;
    }
    const int item = m_pressItem;
    if (m_dragging) {
        // The report is asked first, and only an answer of 0 lets the header move the column.
        // EndDrag comes last because it clears m_hotDivider, the target of the move.
        const int answer = m_report ? m_report->OnHeaderEndDrag(item) : 0;
        if (answer == 0 && m_hotDivider >= 0)
            MoveColumn(IndexToOrder(item), m_hotDivider);
        EndDrag(false);
    } else {
        int flags = 0;
        const int hit = HitTest(point, &flags);
        update();
        m_pressItem = -1;
        // A click counts only when the button goes up over the same item's header area. The press
        // state is cleared first, so whatever the report does in answer finds no item pressed.
        if (hit == item && (flags & HHT_ONHEADER) && m_report)
            m_report->OnHeaderItemClick(item);
    }
    m_pressItem = -1;
}

void CFlatHeaderCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int flags = 0;
    const int item = HitTest(event->position().toPoint(), &flags);
    if (item >= 0 && (flags & HHT_ONDIVIDER)) {
        if (!(m_ex.at(item).flags & HIEF_FIXEDWIDTH))
            AutoFitColumn(item);
        return;
    }
    // Qt sends a double click in place of the second press, so it is treated as one; otherwise two
    // quick clicks would reach the report as a single click.
    mousePressEvent(event);
}

void CFlatHeaderCtrl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_dragging) {
        EndDrag(true);
        // Clearing the press makes the later button release count as neither a drop nor a click.
        m_buttonDown = false;
        m_pressItem = -1;
        return;
    }
    QWidget::keyPressEvent(event);
}

// A drop and a cancel clean up alike; the flag is not read. It may also be called with no drag
// running.
void CFlatHeaderCtrl::EndDrag(bool)
{
    delete m_dragWnd;
    m_dragWnd = nullptr;
    m_dragging = false;
    SetHotDivider(-1);
    if (m_cursorOverridden) {
        QApplication::restoreOverrideCursor();
        m_cursorOverridden = false;
    }
    update();
    RepaintReport();
}

// toPosition is a gap in the old order, from 0 before the first column to n after the last, and
// must stay in that range. Moving 0 to gap 3 turns A, B, C, D into B, C, A, D; moving 3 to gap 1
// gives A, D, B, C.
void CFlatHeaderCtrl::MoveColumn(int fromPosition, int toPosition)
{
    const QList<int> old = m_order;
    const int n = int(old.size());
    if (fromPosition < 0 || fromPosition >= n)
        return;
    QList<int> moved;
    moved.reserve(n);
    int next = 0;
    for (int i = 0; i < n; ++i) {
        if ((fromPosition < toPosition && toPosition == i + 1) || (fromPosition >= toPosition && i == toPosition)) {
            moved.append(old.at(fromPosition));
            continue;
        }
        // The moved column is passed over where it stood, as it goes in at the target.
        if (next == fromPosition)
            ++next;
        moved.append(old.at(next++));
    }
    SetOrderArray(moved);
}

QString CFlatHeaderCtrl::ToolTipText(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QString();
    const VHeaderItem &item = m_items.at(index);
    return item.tip.isEmpty() ? item.text : item.tip;
}

bool CFlatHeaderCtrl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int flags = 0;
        const int item = HitTest(help->pos(), &flags);
        const QString tip = ToolTipText(item);
        // The rectangle bounds the tip to its item: Qt hides it when the pointer leaves that area.
        if (!tip.isEmpty())
            QToolTip::showText(help->globalPos(), tip, this, GetItemRect(item));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// --- drop marker ----------------------------------------------------------------------------------

int CFlatHeaderCtrl::DropPositionAt(const QPoint &point) const
{
    int flags = 0;
    const int item = HitTest(point, &flags);
    if (item < 0)
        return -1;
    const QRect r = GetItemRect(item);
    return IndexToOrder(item) + (point.x() > r.center().x() ? 1 : 0);
}

int CFlatHeaderCtrl::SetHotDividerFromPoint(const QPoint &globalPoint)
{
    return SetHotDivider(DropPositionAt(mapFromGlobal(globalPoint)));
}

int CFlatHeaderCtrl::SetHotDivider(int position)
{
    // A position out of range, such as the -1 of a miss, removes the marker and is returned as
    // given.
    if (position < 0 || position > GetItemCount() + 1) {
        delete m_dropMarker;
        m_dropMarker = nullptr;
        m_hotDivider = -1;
        return position;
    }
    // The marker is made at first use and then moved; it keeps the header height of that moment
    // until it is removed.
    if (!m_dropMarker)
        m_dropMarker = new VHeaderDropWnd(m_markerColour, height());
    // Before a column the marker stands one pixel left of its edge; after the last column it
    // stands at the total width.
    int x;
    if (position < m_order.size())
        x = GetItemRect(m_order.at(position)).left() - 1;
    else
        x = TotalWidth();
    const QPoint global = mapToGlobal(QPoint(x, height() / 2));
    m_dropMarker->PlaceAt(global.x(), global.y());
    m_dropMarker->show();
    m_hotDivider = position;
    return position;
}

// --- autofit --------------------------------------------------------------------------------------

void CFlatHeaderCtrl::AutoFitColumn(int index)
{
    if (!m_report || index < 0 || index >= GetItemCount() || m_report->GetItemCount() == 0)
        return;
    const int column = int(m_items.at(index).lParam);
    if (column < 0 || column >= m_report->GetColumnCount())
        return;
    // One candidate for normal rows and one for bold rows, as the two fonts give different widths.
    // The number of characters picks the candidate, so text is measured twice in all, not once per
    // row.
    QString longest[2];
    bool image[2] = {false, false};
    for (int row = 0; row < m_report->GetItemCount(); ++row) {
        const int bold = (m_report->GetItemFlags(row) & RCRF_BOLD) ? 1 : 0;
        const QString text = m_report->GetItemText(row, column);
        // While a candidate is empty and without an image, later rows may replace it. So a column
        // of bare icons still gets the icon's width.
        if (text.size() > longest[bold].size() || (longest[bold].isEmpty() && !image[bold])) {
            longest[bold] = text;
            image[bold] = m_report->GetItemImage(row, column) >= 0;
        }
    }
    const QFont fonts[2] = {m_report->RowFont(), m_report->BoldFont()};
    int widest = 0;
    for (int i = 0; i < 2; ++i) {
        int w = QFontMetrics(fonts[i]).horizontalAdvance(longest[i]);
        if (image[i] && m_report->ImageList())
            w += m_report->ImageList()->ImageSize().width() + m_report->TextMargin();
        widest = qMax(widest, w);
    }
    // A text 80 wide with a margin of 3 gives 80 + 6 + 1 = 87.
    int width = widest + 2 * m_report->TextMargin() + 1;
    const VHeaderItemEx &ex = m_ex.at(index);
    // A negative limit means none here, and the maximum counts only when it is above the minimum.
    if (ex.minWidth >= 0)
        width = qMax(width, ex.minWidth);
    if (ex.maxWidth >= 0 && ex.maxWidth > ex.minWidth)
        width = qMin(width, ex.maxWidth);
    SetItemWidth(index, width);
}

// --- the two pop-ups ------------------------------------------------------------------------------

VHeaderDragWnd::VHeaderDragWnd(CFlatHeaderCtrl *header, int index, const VHeaderItem &item, const QSize &size)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_header(header)
    , m_index(index)
    , m_item(item)
{
    // The window must take neither the activation nor the mouse, since the header goes on running
    // the drag through its own mouse and key events.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setEnabled(false);
    setFont(header->font());
    resize(size);
}

void VHeaderDragWnd::CentreOn(const QPoint &globalPoint)
{
    move(globalPoint - QPoint(width() / 2, height() / 2));
}

void VHeaderDragWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    int direction = 0;
    // The floating copy carries the sort mark too when its column is the sorted one.
    const bool sorted = m_index >= 0 && m_header->GetSortColumn(&direction) == m_index;
    const int margin = m_header->Margin();
    m_header->DrawItem(painter, rect().adjusted(margin, 0, -margin, 0), m_item, sorted, direction);
}

VHeaderDropWnd::VHeaderDropWnd(const QColor &colour, int headerHeight)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_colour(colour)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEnabled(false);
    // The marker reaches 10 pixels above and below the header. For a height of 20 it is 40 high.
    const int h = headerHeight + 20;
    resize(12, h);
    // Two arrows point at each other, and the mask cuts away the rest. With h = 40 the tips lie at
    // 9 and 30, just outside the header, which takes up 10 to 29.
    const QPolygon top({{8, 0}, {8, 4}, {11, 4}, {6, 9}, {1, 4}, {4, 4}, {4, 0}});
    const QPolygon bottom({{4, h}, {4, h - 4}, {0, h - 4}, {6, h - 10}, {12, h - 4}, {8, h - 4}, {8, h}});
    setMask(QRegion(top).united(QRegion(bottom)));
}

void VHeaderDropWnd::PlaceAt(int globalX, int headerGlobalMiddle)
{
    // 6 is half the window's width and the x of both tips, so they stand on the given x.
    move(globalX - 6, headerGlobalMiddle - height() / 2);
}

void VHeaderDropWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
}
