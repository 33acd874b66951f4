#pragma once

#include "vreportcolumnhost.h"
#include "vreportctrldefs.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CFlatHeaderCtrl;
class QMimeData;
class VCellTextFitter;
class VColumnChooserList;
class VMessageTarget;
class VTitleTip;

// One shown column, in header-item order.
struct VReportHeaderItem
{
    int width = 0;
    int column = 0;
};

// Kept small: a list of 100,000 rows holds a million and more of them.
struct VReportCell
{
    QString text;
    int32_t image = -1;
    int16_t progress = -1; // a percentage; larger values are kept as 32767
    int16_t mark = 0;
};

// The text shown under a row. Most lists show none: a row holds it behind a
// pointer that stays null until a text is set.
struct VReportPreview : QSharedData
{
    QString text;
};

struct VReportRow
{
    int textColor = -1;
    int flags = 0;
    int state = 0;
    int previewLines = 0;
    intptr_t itemData = 0;
    // Bit c: the cell of column id c (below 64) waits for the owner to build it.
    uint64_t unbuiltCells = 0;
    QSharedDataPointer<VReportPreview> preview;
    // Indexed by column id, and only as far as the last cell ever written:
    // a long list of rows not yet shown holds no cells at all.
    QList<VReportCell> cells;

    const VReportCell &Cell(int column) const
    {
        static const VReportCell empty;
        return column < cells.size() ? cells.at(column) : empty;
    }
    const QString &PreviewText() const
    {
        static const QString none;
        return preview ? preview->text : none;
    }
    void SetPreviewText(const QString &text)
    {
        if (text.isEmpty()) {
            preview.reset();
            return;
        }
        if (!preview)
            preview = new VReportPreview;
        preview->text = text;
    }
};

// Keys that order the rows by one column as the owner's comparison does,
// made once per sort instead of once per comparison: one number per row
// (ascending numbers, ascending rows), or the cells' texts compared as
// bytes of the code page with empty cells first.
struct VReportSortKeys
{
    bool byText = false;
    std::vector<int64_t> numbers; // indexed by row
    // By row: the texts the cells have or would have once built, when the
    // owner can give them without building the cells; else the cells'.
    QStringList texts;
};

// The result of a hit test.
struct VReportHitTest
{
    int x = 0;
    int y = 0;
    int flags = 0;
    int row = -1;
    int column = -1;
};

// The program's multi-column list. It keeps its own store of column
// definitions and rows, paints only the rows that are visible, and turns
// mouse and keys into selection, focus and notifications to its parent.
//
// Two indexes never mix: a row index is the row's place in the store (fixed
// while sorting), a display position its place on the screen; the display
// order maps positions to row indexes. Columns likewise have an id (place of
// the definition) and a display position in the header.
//
// Notifications go first to the control itself (OnReflectNotify; a non-zero
// answer stops them) and then as kWmNotify to the notify target: the one set
// with SetNotifyTarget, else the nearest ancestor that is a VMessageTarget.
// The mouse codes too: a subclass that opens its rows hears the double click.
class CReportCtrl : public QAbstractScrollArea, public VReportColumnHost
{
    Q_OBJECT
public:
    using CompareCallback = std::function<int(int column, int rowA, int rowB, CReportCtrl *control)>;
    using DrawCallback = std::function<void(CReportCtrl *control, QPainter &painter, int row, int column)>;

    explicit CReportCtrl(QWidget *parent = nullptr, uint32_t style = 0);
    ~CReportCtrl() override;

    CFlatHeaderCtrl *Header() const override { return m_header; }
    QWidget *RowsWindow() const override { return viewport(); }
    VTitleTip *TitleTip() const { return m_titleTip; }
    void SetNotifyTarget(VMessageTarget *target) { m_notifyTarget = target; }

    // Columns.
    int InsertColumn(int column, const VReportColumnInfo &info, bool refillChooser = true);
    bool DeleteColumn(int column);
    bool DeleteAllColumns();
    int ActivateColumn(int column, int position) override;
    bool DeactivateColumn(int column);
    bool DeactivateAllColumns() override;
    bool IsActiveColumn(int column) const;
    int ModifyColumn(int column, int position, const QString &caption, int width);
    int FindColumnPosition(int column) const;
    int GetColumnCount() const override { return int(m_columns.size()); }
    const VReportColumnDef *GetColumn(int column) const override;
    // The caption of a column definition, as the rename dialog changes it.
    bool SetColumnCaption(int column, const QString &caption) override;
    int TotalWidth() const { return m_totalWidth; }
    const QList<VReportHeaderItem> &HeaderItems() const { return m_headerItems; }
    // The column ids of the shown columns in display order.
    QList<int> ShownColumns() const;

    // Rows.
    int AddItem();
    // Room for this many rows in all, before a long run of AddItem.
    void ReserveItems(int count);
    int InsertItem(const VReportItemInfo &info);
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetItemCount() const override { return int(m_rows.size()); }
    int FindItem(int row) const;
    // The row index shown at a display position; -1 outside.
    int RowAt(int position) const;

    // Items. Bad row or column indexes are refused (false, nothing changed).
    bool GetItem(VReportItemInfo &info) const;
    bool SetItem(const VReportItemInfo &info);
    QString GetItemText(int row, int column) const override;
    bool SetItemText(int row, int column, const QString &text);
    int GetItemImage(int row, int column) const override;
    intptr_t GetItemData(int row) const;
    bool SetItemData(int row, intptr_t value);
    int GetItemState(int row) const;
    int GetItemFlags(int row) const override;
    int GetPreviewLines(int row) const;

    // Cells built on first use: a list of many rows builds the texts of the
    // few it paints. The owner marks cells of a row as waiting (column ids
    // below 64) and gives the builder, which fills a cell with SetItem the
    // first time the cell is painted, read, hit or sorted. A cell written
    // from outside is built first, so the later write wins as it would have.
    using CellBuilder = std::function<void(int row, int column)>;
    CReportCtrl &SetCellBuilder(CellBuilder builder);
    void DeferCells(int row, uint64_t columns);
    bool IsCellBuilt(int row, int column) const;

    // Selection and focus (display positions).
    void SelectItems(int from, int to, int mode);
    void DeselectAllItems();
    int GetFirstSelectedItem();
    int GetNextSelectedItem(int row) const;
    void SetFocusedItem(int position);
    int GetFocusedItem() const { return m_focused; }
    int GetAnchor() const { return m_anchor; }
    bool HasFocusFlag() const { return m_hasFocus; }

    // Appearance.
    uint32_t Style() const { return m_style; }
    bool ModifyStyle(uint32_t remove, uint32_t add);
    bool SetImageList(const VImageList *images);
    const VImageList *ImageList() const override { return m_images; }
    bool EnablePreview(bool enable);
    bool IsPreviewEnabled() const { return m_previewEnabled; }
    int InsertColor(int index, const QColor &colour);
    int ColorCount() const { return int(m_palette.size()); }
    QColor GetColor(int index) const;
    CReportCtrl &SetCompareCallback(CompareCallback callback);
    CReportCtrl &SetDrawCallback(DrawCallback callback);
    // The owner's view of a cell for the export of the list: called with
    // image -1 for a cell's text (which it may replace), and with the image
    // of a cell that shows one (an empty text leaves the cell empty; font
    // name, colour 0x00BBGGRR and bold may come back with it).
    using ExportCellCallback = std::function<void(int column, int row, int image, QString &text, QString &fontName,
                                                  uint32_t &colour, bool &bold)>;
    CReportCtrl &SetExportCellCallback(ExportCellCallback callback)
    {
        m_exportCell = std::move(callback);
        return *this;
    }
    const ExportCellCallback &GetExportCellCallback() const { return m_exportCell; }
    bool SetColumnChooser(VColumnChooserList *chooser);
    VColumnChooserList *ColumnChooser() const { return m_chooser; }
    bool EnableViewSettings(bool enable);
    void LoadSysColors();
    QColor SysColor(int entry) const; // 1..8
    void RedrawItems(int from, int to);
    void SetPaintingEnabled(bool enabled);
    bool IsPaintingEnabled() const { return m_paintingEnabled; }
    int RowHeight() const { return m_rowHeight; }
    int TextMargin() const override { return m_textMargin; }
    int RowHeightAt(int position) const;
    QFont RowFont() const override { return font(); }
    QFont BoldFont() const override { return m_boldFont; }
    // The name of the view (the profile section of the list's presets).
    void SetViewName(const QString &name) { m_viewName = name; }
    QString ViewName() const override { return m_viewName; }

    // Layout and scrolling (Part of painting).
    void UpdateScrollBars();
    bool EnsureVisible(int row, bool fully);
    int CalcRowPosition(bool fully, int *first, int *last, bool backwards) const;
    int FirstVisiblePosition() const;
    void ScrollTo(Qt::Orientation bar, int position);
    void OnVScroll(int code, int trackPosition = 0);
    void OnHScroll(int code, int trackPosition = 0);
    int ScrollPos(Qt::Orientation bar) const;
    QRect RowsRect() const;
    bool HitTestCell(const QPoint &point, int *position, int *column) const;
    QRect GetCellRect(int position, int column) const;

    // Input.
    int HitTest(VReportHitTest &hit) const;
    bool OnCommand(int id);
    // Mouse wheel with the message's wParam (delta in the high word, key
    // flags in the low word); the remainder carries over.
    void OnMouseWheelParam(uint32_t wParam);
    int WheelRemainder() const { return m_wheelRemainder; }

    // Header notifications.
    void OnHeaderItemChanged(int item) override;
    int OnHeaderEndDrag(int item) override;
    void OnHeaderItemClick(int item) override;
    QWidget *HeaderWindow() const override;
    QWidget *MakeColumnDragPicture(const QString &caption, int width) override;
    int ShowHeaderDropMarker(const QPoint &globalPoint) override;
    void HideHeaderDropMarker() override;
    void MarkHeaderOrderChanged() { m_headerOrderChanged = true; }

    // Sorting and layout persistence.
    bool SortItems(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    int SortDirection() const { return m_sortDirection; }
    int WriteLayout(const QString &section, const QString &key) override;
    int ReadLayout(const QString &section, const QString &key) override;
    // ReadLayout, dropping the whole section of a layout refused whole; true
    // when the stored layout was applied (else the caller sets its default).
    bool ReadLayoutOrForget(const QString &section, const QString &key);
    // The layout as text, and applying one (1 applied, -1 refused whole).
    QString LayoutText() const;
    int ApplyLayoutText(const QString &text);
    // Whether ApplyLayoutText would take the text, changing nothing.
    bool IsLayoutTextReadable(const QString &text) const override;
    bool IsLayoutChanged() const { return m_layoutChanged; }
    bool SetLayoutChanged(bool value) override;

    // Overridable operations.
    virtual int CompareItems(int column, int rowA, int rowB);
    // The keys of a sort by the column, when the owner's comparison can be
    // put as keys; false leaves the sort to CompareItems.
    virtual bool MakeSortKeys(int column, VReportSortKeys &keys);
    virtual int OnDropItems(int kind, const QStringList &items, int targetRow, Qt::DropAction effect);
    virtual QString GetItemFilePath(int row);
    virtual QString GetItemReference(int row);
    virtual void SetDropHighlight(int row);
    virtual void ClearDropHighlight();
    void ResetLayout() override;
    virtual QString GetEmptyText() const;

    // Drag source: the data of the selected rows, rendered when asked for.
    QMimeData *CreateDragData();
    // Replaces the system's drag loop (tests); returns the drop action.
    static void SetDragRunner(std::function<Qt::DropAction(QMimeData *data)> runner);
    // Command 32785 is answered by the list export of the automation layer.
    static void SetExcelExportHandler(std::function<void(CReportCtrl *list)> handler);
    // Command 32995 likewise: the list as the report of overdue items.
    static void SetOverdueReportHandler(std::function<void(CReportCtrl *list)> handler);

    // A failure met while painting, recorded once and reported after the
    // paint by the handler (never from inside painting).
    static void SetPaintFailureHandler(std::function<void(const QString &text)> handler);

protected:
    // The control's own look at a notification before its parent hears it;
    // non-zero ends it there.
    virtual intptr_t OnReflectNotify(VReportNotifyInfo &info);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class CFlatHeaderCtrl;
    friend class VReportPainter;

    intptr_t Notify(VReportNotifyInfo &info);
    intptr_t NotifyMouse(int code, int keyFlags, const VReportHitTest &hit);
    intptr_t SendToTarget(VReportNotifyInfo &info);
    bool ValidRow(int row) const { return row >= 0 && row < m_rows.size(); }
    bool ValidColumn(int column) const { return column >= 0 && column < m_columns.size(); }
    VReportCell &WritableCell(VReportRow &row, int column)
    {
        if (column >= row.cells.size())
            row.cells.resize(column + 1);
        return row.cells[column];
    }
    int HeaderItemOfColumn(int column) const;
    void RefillChooser();
    void SetFont(const QFont &font);
    void Layout();
    void ReadHeaderOrder();
    void DrawRows(QPainter &painter, const QRect &clip);
    void DrawBackground(QPainter &painter, const QRect &rect, int kind);
    int DrawCellImage(QPainter &painter, const QRect &rect, const VReportRow &row, const VReportCell &cell,
                      uint32_t format);
    void DrawCellText(QPainter &painter, const QRect &rect, const VReportCell &cell, uint32_t format,
                      VCellTextFitter &fitter);
    void MakeBackgroundTiles();
    void ShowTitleTip(const QPoint &point);
    void StartDrag();
    void OnLButtonDown(int keyFlags, const QPoint &point);
    void OnLButtonUp(int keyFlags, const QPoint &point);
    void OnRButtonDown(int keyFlags, const QPoint &point);
    void OnKeyDown(int virtualKey, int keyFlags, bool shift, bool ctrl);
    void OnScrollBarAction(Qt::Orientation bar, int action);
    void ReportPaintFailure(const QString &text);
    int DefaultCompare(int column, int rowA, int rowB) const;
    // Builds a waiting cell; the builder may pump events, so callers take
    // their references into the rows afterwards.
    void BuildCell(int row, int column) const;
    void BuildCellsOfColumn(int column) const;
    void BuildShownCells(int row) const;
    // Builds the waiting cells of the rows shown from the top of the rows'
    // area down to bottom.
    void BuildShownRows(int bottom) const;

    CFlatHeaderCtrl *m_header = nullptr;
    QWidget *m_headerClip = nullptr;
    VTitleTip *m_titleTip = nullptr;
    VColumnChooserList *m_chooser = nullptr; // owned by the header's view settings
    VMessageTarget *m_notifyTarget = nullptr;

    QList<VReportColumnDef> m_columns;
    QList<VReportHeaderItem> m_headerItems;
    QList<int> m_headerOrder; // header-item indexes in display order
    bool m_headerOrderChanged = false;
    QList<VReportRow> m_rows;
    QList<int> m_displayOrder;
    QList<QColor> m_palette;

    uint32_t m_style = 0;
    // The keys' modifiers as the selection sees them (none in single-selection).
    Qt::KeyboardModifiers SelectionModifiers(Qt::KeyboardModifiers modifiers) const;
    bool m_layoutChanged = false;
    bool m_paintingEnabled = true;
    QImage m_frozenFrame;
    bool m_previewEnabled = false;
    int m_textMargin = 2;
    QFont m_normalFont;
    QFont m_boldFont;
    QFont m_strikeFont;
    std::unique_ptr<VCellTextFitter> m_fitNormal;
    std::unique_ptr<VCellTextFitter> m_fitBold;
    const VImageList *m_images = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    QColor m_sysColors[9];
    QColor m_bandingColour;
    bool m_useBackground = false;
    QImage m_backgroundTiles[4];
    int m_sortColumn = -1;
    int m_sortDirection = -1;
    int m_defaultColumnWidth = 200;
    int m_rowHeight = 19;
    int m_totalWidth = 0;
    int m_previewLineHeight = 13;
    int m_previewExtra = 2;
    bool m_hasFocus = false;
    int m_focused = -1;
    int m_anchor = 0;
    int m_firstSelected = -1;
    bool m_firstSelectedStale = false;
    CompareCallback m_compare;
    DrawCallback m_draw;
    ExportCellCallback m_exportCell;
    CellBuilder m_cellBuilder;
    QString m_viewName;
    QString m_emptyText;

    // Input state.
    bool m_dragArmed = false;
    QRect m_dragRect;
    int m_wheelRemainder = 0;
    bool m_inDrag = false;
    QElapsedTimer m_dragScrollClock;

    // Set by the base comparison, so that a sort can tell whether a subclass
    // compares rows its own way.
    bool m_baseCompareUsed = false;

    bool m_paintFailed = false;
    QString m_paintFailure;
};

// The small pop-up that shows the whole text of a cut-off cell. Clicks on it
// reach the row beneath, the right button's menu included; leaving its
// rectangle, a key or the wheel hides it.
class VTitleTip : public QWidget
{
    Q_OBJECT
public:
    explicit VTitleTip(CReportCtrl *parent);
    // rect in the list's viewport coordinates. Shown only when the text
    // does not fit the rectangle less 4 pixels.
    bool Show(const QRect &rect, const QString &text);
    void Hide();
    QString Text() const { return m_text; }
    // Whether a press on the list at global completes a double click whose
    // first press went to the tip (the window system cannot tell: the two
    // presses reached different windows). Asked once per press.
    bool TakesDoubleClick(const QPointF &global);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Forward(QMouseEvent *event, QEvent::Type type);

    CReportCtrl *m_report;
    QRect m_hover;
    QString m_text;
    qint64 m_lastPress = 0;
    QPointF m_lastPressAt;
    bool m_releaseSent = false;
};
