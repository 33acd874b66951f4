#pragma once

#include "vreportcolumnhost.h"
#include "vreportctrldefs.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class VDlgViewSettings;
class VHeaderDragWnd;
class VHeaderDropWnd;

// One item of the header: the column it stands for is lParam.
struct VHeaderItem
{
    int width = 0;
    uint32_t format = HDF_STRING;
    QString text;
    QString tip; // the tool tip; empty: the text
    int image = -1;
    intptr_t lParam = 0;
    QPixmap bitmap; // drawn with HDF_BITMAP
};

// Hit-test results of the header.
inline constexpr int HHT_NOWHERE = 0x0001;
inline constexpr int HHT_ONHEADER = 0x0002;
inline constexpr int HHT_ONDIVIDER = 0x0004;

// The flat column header of a report control. It keeps its items in item
// order and a separate display order, per-item width limits, the sort mark,
// and its own column dragging: reorder within the header, drag out to hide
// (the report control decides), drag in from the column chooser. It owns the
// list's view-settings window and opens the rename dialog on Ctrl + right click.
class CFlatHeaderCtrl : public QWidget
{
    Q_OBJECT
public:
    CFlatHeaderCtrl(VReportColumnHost *report, QWidget *parent);
    ~CFlatHeaderCtrl() override;

    VReportColumnHost *GetReportCtrl() const { return m_report; }
    // The report control is going away: the header stops telling it things.
    void DetachReport();
    VDlgViewSettings *ViewSettings() const { return m_viewSettings; }
    // Brings up the column settings, as a right click on the header does
    // (unless the settings forbid choosing columns); false when forbidden.
    bool ShowViewSettings();

    // Items. InsertItem returns the new index (-1 when refused); the item is
    // placed at the end of the display order unless order says otherwise.
    int InsertItem(int index, const VHeaderItem &item, int order = -1);
    bool DeleteItem(int index);
    int GetItemCount() const { return int(m_items.size()); }
    bool GetItem(int index, VHeaderItem *item) const;
    // What the tool tip of an item says: its own tip, else its caption.
    QString ToolTipText(int index) const;
    bool SetItemText(int index, const QString &text);
    intptr_t ItemParam(int index) const;
    bool SetItemParam(int index, intptr_t lParam);
    // Changes an item's width as the user's resizing does: the report control
    // hears of it.
    bool SetItemWidth(int index, int width);
    int ItemWidth(int index) const;
    QList<int> GetOrderArray() const { return m_order; }
    bool SetOrderArray(const QList<int> &order);
    int OrderToIndex(int order) const;
    int IndexToOrder(int index) const;
    // The item's rectangle in header coordinates; empty for a bad index.
    QRect GetItemRect(int index) const;
    int TotalWidth() const;
    // The item under a header point and the part hit (HHT_*); -1 for none.
    int HitTest(const QPoint &point, int *flags) const;
    // The height the header wants for its font.
    int LayoutHeight() const;

    bool SetProperty(int number, intptr_t value);
    int Margin() const { return m_margin; }
    bool WidenedLayout() const { return m_widenedLayout != 0; }
    QSize SortMarkSize() const { return {m_sortMarkWidth, m_sortMarkHeight}; }
    QWidget *ChooserWindow() const { return m_chooser; }

    bool GetItemEx(int index, VHeaderItemEx *ex) const;
    bool SetItemEx(int index, const VHeaderItemEx &ex);

    void SetSortColumn(int item, int direction);
    int GetSortColumn(int *direction) const;

    int GetDropZone() const { return m_dropZone; }
    int HotDivider() const { return m_hotDivider; }
    bool IsDragging() const { return m_dragging; }
    bool IsTracking() const { return m_tracking; }
    VHeaderDropWnd *DropMarker() const { return m_dropMarker; }
    VHeaderDragWnd *DragWindow() const { return m_dragWnd; }

    // The drop marker: from a screen point (the gap under it, -1 for none)
    // or a display position; -1 removes the marker. Returns the position.
    int SetHotDividerFromPoint(const QPoint &globalPoint);
    int SetHotDivider(int position);

    // Widens an item to its longest cell (bold and normal measured apart);
    // nothing for a fixed item or a list without rows.
    void AutoFitColumn(int index);

    void SetImageList(const VImageList *images);
    const VImageList *ImageList() const { return m_images; }

    // Paints one item; the drag window uses it too.
    void DrawItem(QPainter &painter, const QRect &rect, const VHeaderItem &item, bool isSortColumn,
                  int direction) const;

    // A column of another source (the chooser) being dragged in.
    int ContentWidth(const VHeaderItem &item, const VHeaderItemEx &ex) const;

    // The display position a drop at a header point would take, -1 for none.
    int DropPositionAt(const QPoint &point) const;

    QColor MarkerColour() const { return m_markerColour; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void LoadColours();
    void DrawSortMark(QPainter &painter, int x, int y, int direction) const;
    void MoveColumn(int fromPosition, int toPosition);
    void EndDrag(bool cancelled);
    void UpdateDragCursor(int zone);
    void NotifyWidthChanged(int index);
    void RepaintReport();

    VReportColumnHost *m_report = nullptr;
    VDlgViewSettings *m_viewSettings = nullptr;
    QList<VHeaderItem> m_items;
    QList<VHeaderItemEx> m_ex;
    QList<int> m_order;
    const VImageList *m_images = nullptr;

    int m_margin = 4;
    int m_sortMarkWidth = 8;
    int m_sortMarkHeight = 8;
    int m_widenedLayout = 0;
    int m_dragOutCursor = 0;
    QPointer<QWidget> m_chooser;
    QRect m_chooserRect;
    int m_dropZone = 0;

    int m_pressItem = -1;
    int m_pressFlags = 0;
    bool m_buttonDown = false;
    QPoint m_pressPoint;
    int m_trackOffset = 0;
    bool m_tracking = false;
    int m_hotDivider = -1;
    QColor m_markerColour = QColor(0, 0, 200);
    VHeaderDropWnd *m_dropMarker = nullptr;
    bool m_dragging = false;
    VHeaderDragWnd *m_dragWnd = nullptr;
    int m_sortDirection = 0;
    int m_sortColumn = -1;
    bool m_cursorOverridden = false;

    QColor m_highlight;
    QColor m_shadow;
    QColor m_face;
    QColor m_text;
};

// The floating picture of a dragged column.
class VHeaderDragWnd : public QWidget
{
    Q_OBJECT
public:
    // index -2: the column comes from the chooser.
    VHeaderDragWnd(CFlatHeaderCtrl *header, int index, const VHeaderItem &item, const QSize &size);
    int ItemIndex() const { return m_index; }
    // Centres the window on a screen point.
    void CentreOn(const QPoint &globalPoint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CFlatHeaderCtrl *m_header;
    int m_index;
    VHeaderItem m_item;
};

// The drop marker: two arrows pointing at the gap where a column would land.
class VHeaderDropWnd : public QWidget
{
    Q_OBJECT
public:
    VHeaderDropWnd(const QColor &colour, int headerHeight);
    // Centres the marker on a gap at a screen x, around the header's middle.
    void PlaceAt(int globalX, int headerGlobalMiddle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};
