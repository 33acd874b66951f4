// Mouse, keyboard, scrolling, header notifications and drag and drop of the
// report control.
#include "creportctrl.h"

#include "cflatheaderctrl.h"
#include "vhooks.h"
#include "vreportdragdrop.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

VHookSlot<std::function<Qt::DropAction(QMimeData *)>> &DragRunner()
{
    // Built on first use and shared by all report controls in the process, so a runner that is set
    // applies to whichever control starts the next drag.
    static VHookSlot<std::function<Qt::DropAction(QMimeData *)>> slot;
    return slot;
}

// Builds the MK_ mask from the live Qt state. On a release event Qt has already taken the released
// button out of buttons(), so its bit is absent there.
int KeyFlags(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    int flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// The virtual-key code owners see in RCN_KEYDOWN.
int VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: break;
    }
    // These three ranges are consecutive in Qt and in the virtual-key table, so an offset is
    // enough: Qt::Key_C is two after Key_A and gives 0x41 + 2 = 0x43.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    // Zero stands for a key without a mapping. OnKeyDown then does nothing, but RCN_KEYDOWN is
    // still sent with that code.
    return 0;
}

// These must stay equal to what VirtualKey returns, because OnKeyDown and keyPressEvent switch on
// them.
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;

} // namespace

// With a runner set, StartDrag hands it the drag data instead of running a QDrag.
void CReportCtrl::SetDragRunner(std::function<Qt::DropAction(QMimeData *data)> runner)
{
    DragRunner().Set(std::move(runner));
}

// --- hit test -------------------------------------------------------------------------------------

int CReportCtrl::HitTest(VReportHitTest &hit) const
{
    // The caller fills x and y in viewport coordinates; the other fields are results and are reset
    // first. The return value and hit.row are row indexes, not display positions, so callers
    // convert with FindItem before touching selection or focus.
    hit.flags = 0;
    hit.row = -1;
    hit.column = -1;
    const QRect rows = RowsRect();
    const QPoint point(hit.x, hit.y);
    // Outside the row area the flags combine: a point above and to the left of it gets RCHT_ABOVE
    // and RCHT_TOLEFT together. Row and column stay -1.
    if (!rows.contains(point)) {
        if (hit.y < rows.top())
            hit.flags |= RCHT_ABOVE;
        if (hit.y > rows.bottom())
            hit.flags |= RCHT_BELOW;
        if (hit.x < rows.left())
            hit.flags |= RCHT_TOLEFT;
        if (hit.x > rows.right())
            hit.flags |= RCHT_TORIGHT;
        return -1;
    }
    const int n = int(m_displayOrder.size());
    int position = FirstVisiblePosition();
    if (position >= n) {
        hit.flags = RCHT_NOWHERE;
        return -1;
    }
    // The horizontal offset moves the columns left: with rows.left() at 0 and a scroll value of
    // 30, the first column starts at x = -30.
    const int columnsLeft = rows.left() - horizontalScrollBar()->value();
    int top = rows.top();
    int found = -1;
    int foundTop = 0;
    // Rows can differ in height, so the position can't be found by division. The walk adds up
    // heights from the first visible row and stops below the view, so its cost depends on the rows
    // shown and not on the size of the list.
    for (; position < n && top <= rows.bottom(); ++position) {
        const int h = RowHeightAt(position);
        if (hit.y >= top && hit.y < top + h && hit.x >= columnsLeft && hit.x < columnsLeft + m_totalWidth) {
            found = position;
            foundTop = top;
            break;
        }
        top += h;
    }
    if (found < 0) {
        hit.flags = RCHT_NOWHERE;
        return -1;
    }
    const int rowIndex = m_displayOrder.at(found);
    BuildShownCells(rowIndex);
    // Checked after BuildShownCells and before the row is fetched, so the reference below is taken
    // once the cells are built and the index is known to be valid.
    if (!ValidRow(rowIndex))
        return -1;
    const VReportRow &row = m_rows.at(rowIndex);
    // The preview text lies under the cell line. With foundTop 40 and m_rowHeight 18, y = 58 and
    // below belongs to the preview, which spans the columns, so hit.column stays -1.
    if (m_previewEnabled && row.previewLines > 0 && hit.y >= foundTop + m_rowHeight) {
        hit.flags = RCHT_PREVIEW;
        hit.row = rowIndex;
        return rowIndex;
    }
    int x = columnsLeft;
    // m_headerOrder lists header items from left to right as displayed, so x has to be accumulated
    // in this order to match the screen.
    for (int index : m_headerOrder) {
        const VReportHeaderItem &item = m_headerItems.at(index);
        if (hit.x >= x && hit.x < x + item.width) {
            hit.row = rowIndex;
            hit.column = item.column;
            const VReportCell &cell = row.Cell(item.column);
            hit.flags = RCHT_CELL;
            // The image zone starts after the text margin, or sits in the middle for centred
            // columns: with x = 100, width 80 and a 16 pixel image it runs from 100 + 40 - 8 = 132
            // up to 147. Elsewhere in the cell the flag stays RCHT_CELL.
            if (cell.image >= 0) {
                int zoneLeft = x + m_textMargin;
                if ((m_columns.at(item.column).format & HDF_JUSTIFYMASK) == HDF_CENTER)
                    zoneLeft = x + item.width / 2 - m_imageWidth / 2;
                if (hit.x >= zoneLeft && hit.x < zoneLeft + m_imageWidth)
                    hit.flags = RCHT_CELLIMAGE;
            }
            return rowIndex;
        }
        x += item.width;
    }
    hit.flags = RCHT_NOWHERE;
    return -1;
}

// --- mouse ----------------------------------------------------------------------------------------

Qt::KeyboardModifiers CReportCtrl::SelectionModifiers(Qt::KeyboardModifiers modifiers) const
{
    // In single selection mode Shift and Ctrl are stripped before the handlers see them, so each
    // click or key acts as a plain one and can't build a range.
    return (m_style & RCS_SINGLESEL) ? modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier) : modifiers;
}

void CReportCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const int flags = KeyFlags(SelectionModifiers(event->modifiers()), event->buttons());
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(flags, point);
        // The normal press is handled first, so an owner gets RCN_LBUTTONDOWN before
        // RCN_LBUTTONDBLCLK here too.
        if (m_titleTip->TakesDoubleClick(event->globalPosition()))
            mouseDoubleClickEvent(event);
    } else if (event->button() == Qt::RightButton)
        OnRButtonDown(flags, point);
}

// Handles focus, anchor and Shift ranges on the press. A plain press leaves the selection alone
// until OnLButtonUp, so several selected rows can still be dragged by pressing on one of them.
void CReportCtrl::OnLButtonDown(int keyFlags, const QPoint &point)
{
    m_titleTip->Hide();
    setFocus(Qt::MouseFocusReason);
    VReportHitTest hit;
    hit.x = point.x();
    hit.y = point.y();
    HitTest(hit);
    // A nonzero answer from the owner skips the focus, anchor and selection changes and leaves the
    // drag unarmed.
    if (NotifyMouse(RCN_LBUTTONDOWN, keyFlags, hit) != 0)
        return;
    const bool shift = keyFlags & MK_SHIFT;
    const bool ctrl = keyFlags & MK_CONTROL;
    const int position = hit.row >= 0 ? FindItem(hit.row) : -1;
    if (position >= 0) {
        if (shift && !ctrl) {
            // The anchor is held aside and put back, so repeated Shift clicks extend from the same
            // row whatever the calls between do to it: with anchor 3, a click on 7 selects 3 to 7,
            // and a later click on 5 selects 3 to 5.
            const int anchor = m_anchor;
            DeselectAllItems();
            SelectItems(anchor, position, 0);
            m_anchor = anchor;
        } else if (shift && ctrl) {
            DeselectAllItems();
            SelectItems(m_anchor, position, 0);
        } else {
            m_anchor = position;
        }
        SetFocusedItem(position);
        m_dragArmed = true;
        const int dx = QApplication::startDragDistance();
        // The pointer must leave this square before a drag starts. With a distance of 10 and a
        // press at (50, 50) it covers 45 to 54 both ways, so a move to x = 55 starts the drag.
        m_dragRect = QRect(point.x() - dx / 2, point.y() - dx / 2, dx, dx);
    } else if (!shift && !ctrl) {
        // A plain press off the rows clears selection and focus. With Shift or Ctrl held a miss
        // changes nothing, so a selection under construction survives.
        DeselectAllItems();
        SetFocusedItem(-1);
    }
}

void CReportCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(KeyFlags(SelectionModifiers(event->modifiers()), event->buttons()), event->position().toPoint());
}

// Completes the click begun in OnLButtonDown. mouseMoveEvent also calls it after a drag, with no
// key flags, to disarm the drag and settle the selection.
void CReportCtrl::OnLButtonUp(int keyFlags, const QPoint &point)
{
    m_dragArmed = false;
    m_dragRect = QRect();
    VReportHitTest hit;
    hit.x = point.x();
    hit.y = point.y();
    HitTest(hit);
    const int position = hit.row >= 0 ? FindItem(hit.row) : -1;
    if (keyFlags & MK_CONTROL) {
        // The press stored its position in m_anchor, so this comparison makes a Ctrl click count
        // when press and release hit the same row.
        if (position >= 0 && position == m_anchor)
            SelectItems(position, position, 2);
        return;
    }
    // The Shift range was already selected on the press; going on would reduce it to one row.
    if (keyFlags & MK_SHIFT)
        return;
    // A plain release leaves just the row under the pointer selected, or none when it is off the
    // rows.
    DeselectAllItems();
    if (position >= 0)
        SelectItems(position, position, 0);
}

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Qt sends a double click event in place of the second press, so for other buttons it is
        // passed on as a press; otherwise a quick second right click would be lost.
        mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    VReportHitTest hit;
    hit.x = point.x();
    hit.y = point.y();
    HitTest(hit);
    // The modifiers go out unfiltered, so the owner sees Shift and Ctrl even in single selection
    // mode.
    NotifyMouse(RCN_LBUTTONDBLCLK, KeyFlags(event->modifiers(), event->buttons()), hit);
}

void CReportCtrl::OnRButtonDown(int keyFlags, const QPoint &point)
{
    m_titleTip->Hide();
    setFocus(Qt::MouseFocusReason);
    VReportHitTest hit;
    hit.x = point.x();
    hit.y = point.y();
    HitTest(hit);
    if (NotifyMouse(RCN_RBUTTONDOWN, keyFlags, hit) != 0)
        return;
    if (hit.row < 0)
        return;
    const int position = FindItem(hit.row);
    // A right click on a selected row keeps the whole selection, so a command can apply to all of
    // it. On an unselected row, that row replaces the selection.
    if (!(m_rows.at(hit.row).state & RCRS_SELECTED)) {
        DeselectAllItems();
        SelectItems(position, position, 0);
    }
    if (!(keyFlags & MK_SHIFT))
        SetFocusedItem(position);
}

void CReportCtrl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // The title tip is offered just for plain hovering; a held button or modifier means a click,
    // drag or selection is under way.
    if (event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier) {
        ShowTitleTip(point);
        return;
    }
    if (m_dragArmed && !m_dragRect.contains(point)) {
        VReportHitTest hit;
        hit.x = point.x();
        hit.y = point.y();
        HitTest(hit);
        // The press may have left this row unselected, and CreateDragData collects selected rows,
        // so it has to be selected before StartDrag.
        if (hit.row >= 0) {
            const int position = FindItem(hit.row);
            SelectItems(position, position, 0);
        }
        m_dragRect = QRect();
        StartDrag();
        // The drag loop takes the button release, so mouseReleaseEvent can't be relied on to end
        // the click. Flags of 0 make this a plain release at the point where the drag began.
        OnLButtonUp(0, point);
    }
}

void CReportCtrl::wheelEvent(QWheelEvent *event)
{
    m_titleTip->Hide();
    int delta = event->angleDelta().y();
    if (delta == 0)
        delta = event->angleDelta().x();
    // The modifiers are not filtered through SelectionModifiers, because Shift here picks
    // horizontal scrolling and has to work in single selection mode as well.
    const int keys = KeyFlags(event->modifiers(), event->buttons());
    // Packed like a Windows wheel message, signed delta in the high word and keys in the low one.
    // The cast through uint16_t keeps a negative delta inside its word: -120 becomes 0xFF88.
    const uint32_t wParam = (static_cast<uint32_t>(static_cast<uint16_t>(int16_t(delta))) << 16)
        | static_cast<uint32_t>(keys & 0xFFFF);
    OnMouseWheelParam(wParam);
    event->accept();
}

void CReportCtrl::OnMouseWheelParam(uint32_t wParam)
{
    // Twice the notch, as the list has always scrolled: one notch is two lines.
    const int amount = static_cast<int32_t>(wParam) / 32768 + m_wheelRemainder;
    // Fine-grained wheels send parts of a notch, and the rest is carried over. A delta of 30 gives
    // an amount of 60 and no step; the next 30 makes 120, which is one line.
    m_wheelRemainder = amount % 120;
    const int steps = amount / 120;
    const int lines = steps < 0 ? -steps : steps;
    const int code = steps < 0 ? SB_LINEDOWN : SB_LINEUP;
    for (int i = 0; i < lines; ++i) {
        // OnHScroll has cases for the LEFT and RIGHT names alone, so passing it a line code relies
        // on SB_LINEUP and SB_LINELEFT, and SB_LINEDOWN and SB_LINERIGHT, having equal values.
        if (wParam & MK_SHIFT)
            OnHScroll(code);
        else
            OnVScroll(code);
    }
}

// --- keys -----------------------------------------------------------------------------------------

void CReportCtrl::keyPressEvent(QKeyEvent *event)
{
    m_titleTip->Hide();
    const Qt::KeyboardModifiers modifiers = SelectionModifiers(event->modifiers());
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const int virtualKey = VirtualKey(event->key());
    // Runs before the notification, so the owner is told of the focused row as it is after the key
    // took effect.
    OnKeyDown(virtualKey, 0, shift, ctrl);

    VReportKeyInfo key;
    key.virtualKey = virtualKey;
    key.repeatCount = qMax(1, event->count());
    // Bit 30 is the place where Windows key messages mark a key that was already down.
    key.keyFlags = event->isAutoRepeat() ? (1 << 30) : 0;
    VReportNotifyInfo info;
    info.code = RCN_KEYDOWN;
    info.row = m_focused;
    info.column = 0;
    // Points to a local, so it is valid just for the duration of Notify.
    info.key = &key;
    Notify(info);

    switch (virtualKey) {
    case VK_SPACE: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        event->accept();
        break;
    default:
        event->ignore(); // dialogs keep Enter, Escape and their accelerators
        break;
    }
}

void CReportCtrl::OnKeyDown(int virtualKey, int, bool shift, bool ctrl)
{
    const int n = int(m_displayOrder.size());
    const int f = m_focused;
    const bool plain = !shift && !ctrl;
    const bool ctrlOnly = ctrl && !shift;
    // Moves the focus to p with the rules of the three key columns.
    auto moveTo = [&](int p) {
        // A plain key selects one row and moves the anchor there. Ctrl alone moves the focus and
        // leaves the selection. With Shift the range runs from the unchanged anchor: anchor 2 and
        // focus 4, then Shift+Down, selects 2 to 5.
        if (plain) {
            DeselectAllItems();
            SetFocusedItem(p);
            m_anchor = p;
            SelectItems(p, p, 0);
        } else if (ctrlOnly) {
            SetFocusedItem(p);
        } else {
            DeselectAllItems();
            SetFocusedItem(p);
            SelectItems(m_anchor, p, 0);
        }
    };
    switch (virtualKey) {
    case VK_SPACE:
        // Space acts just together with Ctrl, on the focused row; adding Shift first drops the
        // other rows and makes this one the anchor.
        if (ctrl && f >= 0 && f < n) {
            if (shift) {
                DeselectAllItems();
                m_anchor = f;
            }
            SelectItems(f, f, 2);
        }
        break;
    case VK_PRIOR: {
        if (n == 0)
            break;
        int t = FirstVisiblePosition();
        // The first press goes to the top visible row. When the focus is already there the list
        // scrolls back a page and the new top row is taken.
        if (f == t) {
            OnVScroll(SB_PAGEUP);
            t = FirstVisiblePosition();
        }
        moveTo(t);
        break;
    }
    case VK_NEXT: {
        if (n == 0)
            break;
        int first = FirstVisiblePosition();
        int b = -1;
        // Starting from the first visible position, this yields in b the last one that fits. A row
        // taller than the view can leave b before first, hence the clamp that follows.
        CalcRowPosition(true, &first, &b, false);
        if (b < first)
            b = first;
        if (f == b) {
            OnVScroll(SB_PAGEDOWN);
            first = FirstVisiblePosition();
            CalcRowPosition(true, &first, &b, false);
            if (b < first)
                b = first;
        }
        moveTo(qMin(b, n - 1));
        break;
    }
    case VK_END:
        if (n == 0)
            break;
        // Scrolls before moving the focus, so the last page is in view when the last row is
        // selected.
        OnVScroll(SB_BOTTOM);
        moveTo(n - 1);
        break;
    case VK_HOME:
        if (n == 0)
            break;
        if (f > 0)
            OnVScroll(SB_TOP);
        moveTo(0);
        break;
    case VK_UP:
        if (n > 0 && f > 0) {
            moveTo(f - 1);
            // moveTo works with display positions while EnsureVisible takes a row index, hence
            // RowAt.
            EnsureVisible(RowAt(f - 1), true);
        }
        break;
    case VK_DOWN:
        // Without a focused row f is -1, so Down goes to the first row, whereas Up does nothing.
        if (n > 0 && f < n - 1) {
            moveTo(f + 1);
            EnsureVisible(RowAt(f + 1), true);
        }
        break;
    case VK_LEFT:
        OnHScroll(SB_LINELEFT);
        break;
    case VK_RIGHT:
        OnHScroll(SB_LINERIGHT);
        break;
    default:
        break;
    }
}

// On gaining focus the focused row is reported in row and -1 in param; focusOutEvent reports them
// the other way round, so an owner can tell the two apart.
void CReportCtrl::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_hasFocus = true;
    VReportNotifyInfo info;
    info.code = RCN_FOCUSCHANGED;
    info.row = m_focused;
    info.column = -1;
    info.param = -1;
    Notify(info);
    viewport()->update();
}

void CReportCtrl::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_hasFocus = false;
    VReportNotifyInfo info;
    info.code = RCN_FOCUSCHANGED;
    info.row = -1;
    info.column = -1;
    info.param = m_focused;
    Notify(info);
    viewport()->update();
}

bool CReportCtrl::focusNextPrevChild(bool next)
{
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- scrolling ------------------------------------------------------------------------------------

void CReportCtrl::OnVScroll(int code, int trackPosition)
{
    const int n = int(m_displayOrder.size());
    int t = FirstVisiblePosition();
    // k is the number of rows that fit from t on. It is measured on each call because row heights
    // can differ.
    const int k = CalcRowPosition(true, &t, nullptr, false);
    int lastPage = 0;
    if (n > 0) {
        int last = n - 1;
        // Measured backwards from the last row, this gives the position at which the final page
        // starts. Paging and thumb moves are capped by it, so they don't scroll past the end. An
        // empty list keeps 0.
        CalcRowPosition(true, &lastPage, &last, true);
    }
    int position = t;
    switch (code) {
    case SB_LINEUP: position = qMax(0, t - 1); break;
    // Stops once the last row is in view: with n = 20, k = 5 and t = 15, 15 + 5 is not below 20
    // and the position stays.
    case SB_LINEDOWN: position = t + k < n ? t + 1 : t; break;
    case SB_PAGEUP: {
        int first = -1;
        int end = t;
        // Finds the page that would end at the current top row, then goes one further so that the
        // row above the top becomes the last one shown. With five equal rows to a page and t = 10,
        // first is 6 and the new top is 5.
        CalcRowPosition(true, &first, &end, true);
        position = qMax(0, first - 1);
        break;
    }
    case SB_PAGEDOWN: position = qMin(t + k, lastPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = qMin(trackPosition, lastPage); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = lastPage; break;
    default: return;
    }
    ScrollTo(Qt::Vertical, qMax(0, position));
}

void CReportCtrl::OnHScroll(int code, int trackPosition)
{
    const int x = horizontalScrollBar()->value();
    const int w = RowsRect().width();
    const int total = m_totalWidth;
    int position = x;
    switch (code) {
    // A step is an eighth of the view, cut short at the left edge: with w = 800 and x = 60 it
    // moves 60, not 100, and ends at 0.
    case SB_LINELEFT: position = x - qMin(x, w / 8); break;
    // Near the right edge the step shrinks to what is left: with total 1000, w 800 and x 150, 50
    // remain, so the offset becomes 200 instead of 250.
    case SB_LINERIGHT: position = total - x - w < w / 8 ? total - w : x + w / 8; break;
    case SB_PAGELEFT: position = qMax(0, x - w); break;
    case SB_PAGERIGHT: position = x + w <= total ? x + w : total; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = trackPosition; break;
    case SB_LEFT: position = 0; break;
    case SB_RIGHT: position = total; break;
    default: return;
    }
    ScrollTo(Qt::Horizontal, position);
}

// Replaces Qt's own step sizes with the list's rules. Both orientations go through the vertical
// codes, which must have the same values as their horizontal counterparts.
void CReportCtrl::OnScrollBarAction(Qt::Orientation bar, int action)
{
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    QScrollBar *scrollBar = bar == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    // Read before the slider is reset below, since this is the thumb position that SB_THUMBTRACK
    // needs.
    const int track = scrollBar->sliderPosition();
    {
        // Our own rules decide where the action lands.
        const QSignalBlocker blocker(scrollBar);
        scrollBar->setSliderPosition(scrollBar->value());
    }
    if (bar == Qt::Vertical)
        OnVScroll(code, track);
    else
        OnHScroll(code, track);
    const int target = scrollBar->value();
    // After reporting an action Qt sets the value from the slider position, so the position has to
    // match the offset just chosen or Qt would overwrite it.
    scrollBar->setSliderPosition(target);
    scrollContentsBy(0, 0);
}

// --- header notifications -------------------------------------------------------------------------

void CReportCtrl::OnHeaderItemChanged(int item)
{
    if (item < 0 || item >= m_headerItems.size())
        return;
    const int width = m_header->ItemWidth(item);
    const int column = int(m_header->ItemParam(item));
    m_headerItems[item].column = column;
    m_headerItems[item].width = width;
    if (ValidColumn(column)) {
        // The total is corrected by the difference, so this must come before the stored column
        // width is replaced: 80 to 100 turns a total of 500 into 520.
        m_totalWidth += width - m_columns.at(column).width;
        m_columns[column].width = width;
    }
    m_layoutChanged = true;
    // Applies the current offset again now that the total width may have changed.
    ScrollTo(Qt::Horizontal, horizontalScrollBar()->value());
}

int CReportCtrl::OnHeaderEndDrag(int item)
{
    if (m_header->GetDropZone() != 0) {
        // The item count check keeps the last remaining column from being dragged out. A drop in a
        // nonzero zone returns 1 even if no column is removed, and the order is not marked as
        // changed.
        if ((m_style & RCS_DRAGOUTCOLUMNS) && m_header->GetItemCount() > 1) {
            DeactivateColumn(int(m_header->ItemParam(item)));
            m_layoutChanged = true;
        }
        return 1;
    }
    m_headerOrderChanged = true;
    m_layoutChanged = true;
    viewport()->update();
    return 0;
}

void CReportCtrl::OnHeaderItemClick(int item)
{
    const int column = int(m_header->ItemParam(item));
    VReportNotifyInfo info;
    info.code = RCN_HEADERCLICK;
    info.row = -1;
    info.column = column;
    info.param = 0;
    // The owner is asked first; a nonzero answer or RCS_NOSORTHEADER prevents sorting.
    if (Notify(info) != 0 || (m_style & RCS_NOSORTHEADER))
        return;
    int direction = 0;
    const int sortItem = m_header->GetSortColumn(&direction);
    // A click on another column starts ascending. On the current sort column it is ascending only
    // if the reported direction is 0, so repeated clicks can alternate.
    const bool ascending = sortItem != item || direction == 0;
    SortItems(column, ascending);
    m_layoutChanged = true;
}

QWidget *CReportCtrl::HeaderWindow() const
{
    return m_header;
}

QWidget *CReportCtrl::MakeColumnDragPicture(const QString &caption, int width)
{
    VHeaderItem item;
    item.width = width;
    item.text = caption;
    item.format = HDF_STRING;
    return new VHeaderDragWnd(m_header, -2, item, QSize(width, m_header->height()));
}

int CReportCtrl::ShowHeaderDropMarker(const QPoint &globalPoint)
{
    return m_header->SetHotDividerFromPoint(globalPoint);
}

void CReportCtrl::HideHeaderDropMarker()
{
    m_header->SetHotDivider(-1);
}

// --- drag and drop --------------------------------------------------------------------------------

QMimeData *CReportCtrl::CreateDragData()
{
    // The closures are kept by the mime data and may be called after the control is destroyed; the
    // QPointer then reads null and the walk returns an empty list.
    QPointer<CReportCtrl> self(this);
    auto walk = [self](bool paths, bool *complete) {
        QStringList items;
        if (complete)
            *complete = true;
        if (!self)
            return items;
        for (int row = self->GetNextSelectedItem(-1); row >= 0; row = self->GetNextSelectedItem(row)) {
            const QString text = paths ? self->GetItemFilePath(row) : self->GetItemReference(row);
            // The first row without text ends the walk, keeping what came before. If the second of
            // three selected rows has no path, the list holds one path and complete is false.
            if (text.isEmpty()) {
                if (complete)
                    *complete = false;
                break;
            }
            items.append(text);
        }
        return items;
    };
    return new VDragMimeData([walk](bool *complete) { return walk(true, complete); },
                             [walk] { return walk(false, nullptr); });
}

void CReportCtrl::StartDrag()
{
    m_titleTip->Hide();
    QMimeData *data = CreateDragData();
    m_inDrag = true;
    // The runner is copied into a local, so it stays alive during the call even if SetDragRunner
    // is called meanwhile.
    if (const auto runner = DragRunner().Get()) {
        runner(data);
        // The runner doesn't own the data and must not keep the pointer after it returns. In the
        // other branch QDrag takes ownership, so nothing is deleted there.
        delete data;
    } else {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    m_inDrag = false;
}

void CReportCtrl::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void CReportCtrl::dragMoveEvent(QDragMoveEvent *event)
{
    VReportHitTest hit;
    hit.x = event->position().toPoint().x();
    hit.y = event->position().toPoint().y();
    HitTest(hit);
    SetDropHighlight(hit.row);
    // Resting near the top or bottom edge scrolls the list a line at a time.
    constexpr int kScrollInset = 12;
    constexpr int kScrollInterval = 60;
    const int y = event->position().toPoint().y();
    if (y < kScrollInset || y >= RowsRect().height() - kScrollInset) {
        // An invalid clock means the pointer has just entered the edge zone, so the first line
        // scrolls at once; further ones wait 60 ms. Scrolling is driven by move events, not by a
        // timer.
        if (!m_dragScrollClock.isValid() || m_dragScrollClock.elapsed() >= kScrollInterval) {
            OnVScroll(y < kScrollInset ? SB_LINEUP : SB_LINEDOWN);
            m_dragScrollClock.start();
        }
    } else {
        m_dragScrollClock.invalidate();
    }
    const Qt::DropAction wanted =
        VDragDrop::ChooseDropEffect(VDragDrop::HasObjectList(event->mimeData()), event->modifiers());
    // The wanted action is matched against what the drag source permits; if nothing suitable is
    // left, the move is refused.
    const Qt::DropAction effect = VDragDrop::MatchAllowedEffect(wanted, event->possibleActions());
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void CReportCtrl::dragLeaveEvent(QDragLeaveEvent *event)
{
    ClearDropHighlight();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void CReportCtrl::dropEvent(QDropEvent *event)
{
    ClearDropHighlight();
    VReportHitTest hit;
    hit.x = event->position().toPoint().x();
    hit.y = event->position().toPoint().y();
    HitTest(hit);
    int kind = -1;
    QStringList items;
    // Data that can't be read is refused before OnDropItems is called.
    if (!VDragDrop::ReadDrop(event->mimeData(), &kind, &items)) {
        event->ignore();
        return;
    }
    const Qt::DropAction wanted =
        VDragDrop::ChooseDropEffect(VDragDrop::HasObjectList(event->mimeData()), event->modifiers());
    const Qt::DropAction effect = VDragDrop::MatchAllowedEffect(wanted, event->possibleActions());
    // The result of OnDropItems decides whether the source sees the drop as accepted. hit.row is
    // -1 for a drop off the rows, so implementations must cope with that.
    if (OnDropItems(kind, items, hit.row, effect) != 0) {
        event->setDropAction(effect);
        event->accept();
    } else {
        event->ignore();
    }
}
