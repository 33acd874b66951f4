#pragma once

#include <QList>
#include <QWidget>

// A static splitter: a fixed grid of rows x columns whose cells hold one pane
// each. Every column has one width and every row one height across the whole
// grid, so a divider between two columns is shared by all rows (and the
// reverse), as the administration layout needs. Sizes work the way the
// layouts and their saved values expect: each column and row has an ideal
// size and a minimum; the last one takes what is left; one whose space falls
// below its minimum collapses to 0 and its divider goes with it.
class VSplitterWnd : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDividerWidth = 6;

    VSplitterWnd(int rows, int columns, QWidget *parent = nullptr);

    int RowCount() const { return int(m_rows.size()); }
    int ColumnCount() const { return int(m_columns.size()); }

    // The pane of a cell (takes over the widget as child).
    void SetPane(int row, int column, QWidget *pane);
    QWidget *Pane(int row, int column) const;
    // Swaps the widget shown in a cell; the old one is hidden, not deleted.
    QWidget *ReplacePane(int row, int column, QWidget *pane);
    bool FindPane(const QWidget *pane, int *row, int *column) const;

    void SetColumnInfo(int column, int ideal, int minimum);
    void SetRowInfo(int row, int ideal, int minimum);
    // Current size (after the last layout) and the minimum.
    void GetColumnInfo(int column, int &current, int &minimum) const;
    void GetRowInfo(int row, int &current, int &minimum) const;
    int ColumnIdeal(int column) const { return m_columns.value(column).ideal; }
    int RowIdeal(int row) const { return m_rows.value(row).ideal; }

    // Places the panes after their sizes changed.
    void RecalcLayout();

    // The divider after a column (row) beside a collapsed pane gives that
    // pane kReopenSize again, as a double click on the divider does; false
    // when neither side of the divider is collapsed.
    bool ReopenBesideColumnDivider(int column);
    bool ReopenBesideRowDivider(int row);
    static constexpr int kReopenSize = 150;
    // Where the divider after a column (row) lies, in this window.
    QRect ColumnDividerRect(int column) const;
    QRect RowDividerRect(int row) const;

    // The cell that last had the focus (0, 0 at first); SetActivePane gives
    // the focus to the pane of the cell.
    void SetActivePane(int row, int column);
    void GetActivePane(int &row, int &column) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Track
    {
        int ideal = 0;
        int minimum = 0;
        int current = 0;
        int position = 0; // of the cell's start, after the last layout
    };
    static void LayoutTracks(QList<Track> &tracks, int total);
    static bool ReopenBeside(QList<Track> &tracks, int divider);
    // The divider after track index at pos (-1 when none), in one direction.
    int DividerAt(const QList<Track> &tracks, int pos) const;
    void UpdateCursor(const QPoint &pos);

    QList<Track> m_columns;
    QList<Track> m_rows;
    QList<QWidget *> m_panes; // row-major
    int m_activeRow = 0;
    int m_activeColumn = 0;
    // Dragging a divider: the track before it, and its direction.
    int m_dragColumn = -1;
    int m_dragRow = -1;
    int m_dragOffset = 0;
};
