#include "vsplitterwnd.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

VSplitterWnd::VSplitterWnd(int rows, int columns, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(columns, 1))
    , m_rows(std::max(rows, 1))
    , m_panes(m_rows.size() * m_columns.size(), nullptr)
{
    setMouseTracking(true);
    // Cells start evenly spread until the layout gives ideal sizes.
    for (Track &track : m_columns)
        track.minimum = 10;
    for (Track &track : m_rows)
        track.minimum = 10;
}

void VSplitterWnd::SetPane(int row, int column, QWidget *pane)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return;
    m_panes[row * ColumnCount() + column] = pane;
    if (pane) {
        pane->setParent(this);
        pane->installEventFilter(this);
        pane->show();
    }
    RecalcLayout();
}

QWidget *VSplitterWnd::Pane(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return nullptr;
    return m_panes[row * ColumnCount() + column];
}

QWidget *VSplitterWnd::ReplacePane(int row, int column, QWidget *pane)
{
    QWidget *old = Pane(row, column);
    if (old == pane || !pane)
        return old;
    if (old)
        old->hide();
    SetPane(row, column, pane);
    return old;
}

bool VSplitterWnd::FindPane(const QWidget *pane, int *row, int *column) const
{
    const int index = int(m_panes.indexOf(const_cast<QWidget *>(pane)));
    if (index < 0 || !pane)
        return false;
    if (row)
        *row = index / ColumnCount();
    if (column)
        *column = index % ColumnCount();
    return true;
}

void VSplitterWnd::SetColumnInfo(int column, int ideal, int minimum)
{
    if (column < 0 || column >= ColumnCount())
        return;
    m_columns[column].ideal = std::max(ideal, 0);
    m_columns[column].minimum = std::max(minimum, 0);
}

void VSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row < 0 || row >= RowCount())
        return;
    m_rows[row].ideal = std::max(ideal, 0);
    m_rows[row].minimum = std::max(minimum, 0);
}

void VSplitterWnd::GetColumnInfo(int column, int &current, int &minimum) const
{
    const Track track = m_columns.value(column);
    current = track.current;
    minimum = track.minimum;
}

void VSplitterWnd::GetRowInfo(int row, int &current, int &minimum) const
{
    const Track track = m_rows.value(row);
    current = track.current;
    minimum = track.minimum;
}

// Every track but the last gets its ideal size as far as the space goes; the
// last one gets the rest. A track whose ideal size is below its minimum
// collapses; the divider that follows it stays, at the collapsed track's
// place, so that the pane can always be dragged open again. A large ideal
// size (one saved under another arrangement, or a divider dragged to the
// edge) leaves the tracks after it their minimum and their divider while the
// space allows, so that no pane is pushed out of sight with nothing left to
// drag it back by.
void VSplitterWnd::LayoutTracks(QList<Track> &tracks, int total)
{
    int left = std::max(total, 0);
    int position = 0;
    const int count = int(tracks.size());
    for (int i = 0; i < count; ++i) {
        Track &track = tracks[i];
        track.position = position;
        int size;
        if (i == count - 1) {
            size = left;
        } else {
            int reserve = 0;
            for (int j = i + 1; j < count; ++j) {
                const bool collapses = j < count - 1 && tracks[j].ideal < tracks[j].minimum;
                reserve += kDividerWidth + (collapses ? 0 : tracks[j].minimum);
            }
            size = std::min(track.ideal, left);
            if (track.ideal >= track.minimum && left - reserve >= track.minimum)
                size = std::min(size, left - reserve);
            if (size < track.minimum)
                size = 0;
        }
        track.current = size;
        left -= size;
        position += size;
        if (i < count - 1 && left > 0) {
            const int divider = std::min(kDividerWidth, left);
            left -= divider;
            position += divider;
        }
    }
}

void VSplitterWnd::RecalcLayout()
{
    LayoutTracks(m_columns, width());
    LayoutTracks(m_rows, height());
    for (int r = 0; r < RowCount(); ++r) {
        for (int c = 0; c < ColumnCount(); ++c) {
            QWidget *pane = Pane(r, c);
            if (!pane)
                continue;
            const Track &column = m_columns[c];
            const Track &row = m_rows[r];
            if (column.current <= 0 || row.current <= 0) {
                pane->setGeometry(0, 0, 0, 0);
                pane->setVisible(false);
                continue;
            }
            pane->setGeometry(column.position, row.position, column.current, row.current);
            pane->setVisible(true);
        }
    }
    update();
}

// A track before the divider that is shut (or squeezed to its minimum)
// opens to the reopening size; else such a track after it does, taking the
// space from the track before.
bool VSplitterWnd::ReopenBeside(QList<Track> &tracks, int divider)
{
    if (divider < 0 || divider + 1 >= int(tracks.size()))
        return false;
    Track &before = tracks[divider];
    Track &after = tracks[divider + 1];
    if (before.current <= before.minimum) {
        before.ideal = std::max(kReopenSize, before.minimum);
        return true;
    }
    if (after.current > after.minimum)
        return false;
    if (divider + 1 < int(tracks.size()) - 1)
        after.ideal = std::max(kReopenSize, after.minimum);
    else // the last track has what the others leave
        before.ideal = std::max(before.current - std::max(kReopenSize, after.minimum) - kDividerWidth, before.minimum);
    return true;
}

bool VSplitterWnd::ReopenBesideColumnDivider(int column)
{
    if (!ReopenBeside(m_columns, column))
        return false;
    RecalcLayout();
    return true;
}

bool VSplitterWnd::ReopenBesideRowDivider(int row)
{
    if (!ReopenBeside(m_rows, row))
        return false;
    RecalcLayout();
    return true;
}

QRect VSplitterWnd::ColumnDividerRect(int column) const
{
    if (column < 0 || column + 1 >= ColumnCount())
        return {};
    const Track &track = m_columns[column];
    return QRect(track.position + track.current, 0, kDividerWidth, height());
}

QRect VSplitterWnd::RowDividerRect(int row) const
{
    if (row < 0 || row + 1 >= RowCount())
        return {};
    const Track &track = m_rows[row];
    return QRect(0, track.position + track.current, width(), kDividerWidth);
}

void VSplitterWnd::SetActivePane(int row, int column)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return;
    m_activeRow = row;
    m_activeColumn = column;
    if (QWidget *pane = Pane(row, column))
        pane->setFocus(Qt::OtherFocusReason);
}

void VSplitterWnd::GetActivePane(int &row, int &column) const
{
    row = m_activeRow;
    column = m_activeColumn;
}

QSize VSplitterWnd::sizeHint() const
{
    return {400, 300};
}

void VSplitterWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void VSplitterWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const QColor face = palette().color(QPalette::Window);
    painter.fillRect(rect(), face);
    // A light and a dark line on each divider give it the raised look of a
    // sash the user can grab.
    auto drawDivider = [&](const QRect &bar, bool vertical) {
        painter.fillRect(bar, face);
        painter.setPen(face.lighter(115));
        if (vertical)
            painter.drawLine(bar.left(), bar.top(), bar.left(), bar.bottom());
        else
            painter.drawLine(bar.left(), bar.top(), bar.right(), bar.top());
        painter.setPen(face.darker(125));
        if (vertical)
            painter.drawLine(bar.right(), bar.top(), bar.right(), bar.bottom());
        else
            painter.drawLine(bar.left(), bar.bottom(), bar.right(), bar.bottom());
    };
    for (int c = 0; c + 1 < ColumnCount(); ++c)
        drawDivider(ColumnDividerRect(c), true);
    for (int r = 0; r + 1 < RowCount(); ++r)
        drawDivider(RowDividerRect(r), false);
}

int VSplitterWnd::DividerAt(const QList<Track> &tracks, int pos) const
{
    for (int i = 0; i + 1 < int(tracks.size()); ++i) {
        const Track &track = tracks[i];
        const int start = track.position + track.current;
        if (pos >= start && pos < start + kDividerWidth)
            return i;
    }
    return -1;
}

void VSplitterWnd::UpdateCursor(const QPoint &pos)
{
    const bool onColumn = DividerAt(m_columns, pos.x()) >= 0;
    const bool onRow = DividerAt(m_rows, pos.y()) >= 0;
    if (onColumn && onRow)
        setCursor(Qt::SizeAllCursor);
    else if (onColumn)
        setCursor(Qt::SplitHCursor);
    else if (onRow)
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

void VSplitterWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    m_dragColumn = DividerAt(m_columns, pos.x());
    m_dragRow = DividerAt(m_rows, pos.y());
    if (m_dragColumn >= 0)
        m_dragOffset = pos.x() - (m_columns[m_dragColumn].position + m_columns[m_dragColumn].current);
    else if (m_dragRow >= 0)
        m_dragOffset = pos.y() - (m_rows[m_dragRow].position + m_rows[m_dragRow].current);
}

void VSplitterWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragColumn < 0 && m_dragRow < 0) {
        UpdateCursor(pos);
        return;
    }
    // Live tracking: the track before the divider takes the new size and
    // the ones after it keep theirs, the last taking the difference.
    if (m_dragColumn >= 0) {
        Track &track = m_columns[m_dragColumn];
        track.ideal = std::max(pos.x() - m_dragOffset - track.position, 0);
    }
    if (m_dragRow >= 0) {
        Track &track = m_rows[m_dragRow];
        track.ideal = std::max(pos.y() - m_dragOffset - track.position, 0);
    }
    RecalcLayout();
}

void VSplitterWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragColumn >= 0 || m_dragRow >= 0) {
        m_dragColumn = -1;
        m_dragRow = -1;
        RecalcLayout();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VSplitterWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const QPoint pos = event->position().toPoint();
    const int column = DividerAt(m_columns, pos.x());
    const int row = DividerAt(m_rows, pos.y());
    m_dragColumn = -1;
    m_dragRow = -1;
    if (column >= 0)
        ReopenBesideColumnDivider(column);
    else if (row >= 0)
        ReopenBesideRowDivider(row);
}

// The cell whose pane (or a child of it) takes the focus becomes the active
// one, as a click into a pane makes it the active view.
bool VSplitterWnd::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        int row = 0;
        int column = 0;
        if (FindPane(qobject_cast<QWidget *>(watched), &row, &column)) {
            m_activeRow = row;
            m_activeColumn = column;
        }
    }
    return QWidget::eventFilter(watched, event);
}
