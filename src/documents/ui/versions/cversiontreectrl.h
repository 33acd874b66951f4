#pragma once

#include "infoitem.h"
#include "vversionlist.h"
#include "vwindowmessages.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointer>

#include <memory>

class QHeaderView;
class QStandardItemModel;
class VDocListFileIcons;

// The versions of one document as a tree drawn inside a list: one row per
// version, sub-versions indented under the version they were made from,
// with tree lines and plus and minus boxes that the control paints itself.
// The dialogs command it with the version messages from their buttons; it
// tells its owner (the nearest window that takes messages) with
// RWM_VIEW_VERSION and RWM_MUST_UPDATE_VERSION_DIALOG.
class CVersionTreeCtrl : public QAbstractScrollArea, public VMessageTarget, public VItemList
{
    Q_OBJECT
public:
    static constexpr int kIndent = 16;
    static constexpr int kBoxHeight = 16;
    static constexpr int kBoxSide = 11;
    // The context menu's one command: the column choice.
    static constexpr int kChooseColumnsCommand = 32819;
    // A column divider stops before the column gets this narrow.
    static constexpr int kMinColumnWidth = 21;

    explicit CVersionTreeCtrl(QWidget *parent = nullptr);
    ~CVersionTreeCtrl() override;

    // Set-up, in this order.
    void Initialize(QWidget *owner);
    void SetDocument(int32_t hDoc, int32_t activeVersion) { m_list.SetDocument(hDoc, activeVersion); }
    void SetFlags(int32_t flags) { m_list.SetFlags(flags); }
    void SetMarkedVersion(int32_t version) { m_list.SetMarkedVersion(version); }
    void InitImages();
    bool Setup();
    bool LoadVersions() { return m_list.LoadVersions(); }

    VVersionList &List() { return m_list; }
    VVersionTree &Tree() { return m_list.Tree(); }
    VersionTreeInfoItem *GetDocumentItem() const { return m_list.DocumentItem(); }
    int GetSelectedIndex() const { return m_list.Tree().GetSelectedIndex(); }
    QList<int> GetSelectedRows() const { return m_list.Tree().GetSelectedRows(); }
    VVersionTreeNode *GetNodeAt(int row) const { return m_list.Tree().NodeAt(row); }
    int GetVersionNumberAt(int row) const { return m_list.Tree().VersionNumberAt(row); }
    QHeaderView *Header() const { return m_header; }

    // Geometry, in the viewport's coordinates.
    int RowHeight() const { return m_rowHeight; }
    QRect RowRect(int row) const;
    // The plus or minus box of a row whose node has children; empty otherwise.
    QRect BoxRect(int row) const;
    // The row under a point; -1 outside every row.
    int RowAt(const QPoint &point) const;
    // True when the point lies in the box of a row that has one.
    bool HitBox(const QPoint &point, int *row = nullptr) const;
    // The text a column shows after shortening to a width with an offset.
    static QString MakeShortString(const QFontMetrics &metrics, const QString &text, int width, int offset);

    // Toggles the node of a row as a click on its box does.
    void ToggleRow(int row);
    // The keypad keys: the whole subtree, one level, collapse.
    void ExpandAllSelected();
    void ExpandSelected();
    void CollapseSelected();
    // Sorts by the column at a header position, as a click on it does.
    void SortByColumn(int position);
    // Runs the column choice (dialog "Поля").
    void ChooseColumns();

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    // Comparisons open their view without waiting and hand it here (tests).
    void SetDiffSink(class VDlgVersionDiff **sink) { m_diffSink = sink; }

    int ImageOfIcon(int iconId) override;
    int FileIconIndex(const VDocumentRecord &document) override;

    // Tinted background tiles: prepared by Initialize when [Main]
    // UseBackground is on.
    bool BackgroundsReady() const { return m_backgroundsReady; }
    const QImage &BackgroundTile(int kind) const { return m_tiles[kind & 3]; }
    static QImage TintTile(const QImage &source, const QColor &colour);
    // The background kind of a row: 2 highlighted with focus, 3 highlighted
    // without, 1 a banded row, 0 the others.
    int BackgroundKindOf(int row) const;
    // [Main] BandingStepEnable and BandingStep, read at construction.
    void SetBanding(bool enabled, int step)
    {
        m_bandingEnabled = enabled;
        m_bandingStep = step;
    }

signals:
    // The selected rows changed (the dialogs enable their buttons).
    void SelectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void RebuildHeader();
    void ReadWidths(ListColumns &view);
    void UpdateScrollBars();
    void EnsureVisible(int row);
    void SetFocusRow(int row);
    void SelectRow(int row, Qt::KeyboardModifiers modifiers);
    void OnRowsChanged();
    void PrepareBackgrounds();
    void DrawRowBackground(QPainter &painter, const QRect &rect, int kind);
    void DrawTreeLines(QPainter &painter, const VVersionTreeNode *node, const QRect &bounds);
    void DrawRow(QPainter &painter, int row);
    int CompareVersions(int32_t other);
    VMessageTargetRef Owner() const;

    VVersionList m_list;
    class VDlgVersionDiff **m_diffSink = nullptr;
    QPointer<QWidget> m_owner;
    QHeaderView *m_header = nullptr;
    QStandardItemModel *m_headerModel = nullptr;
    std::unique_ptr<VDocListFileIcons> m_icons;
    int m_rowHeight = 18;
    int m_focusRow = -1;
    int m_anchorRow = -1;
    int m_lastClickedColumn = -1;
    int m_changeDepth = 0;
    bool m_useBackground = false;
    bool m_backgroundsReady = false;
    QImage m_tiles[4];
    QColor m_colours[4];
    int m_bandingStep = 0;
    bool m_bandingEnabled = false;
};
