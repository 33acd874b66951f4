#pragma once

#include <QImage>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

// The tint of the trees' background picture: the window colour with its
// saturation raised by a fifth.
QColor TreeTintColour(const QColor &window);

// The base of the program's trees: a tree widget with an optional tinted
// picture tiled behind the nodes (setting "UseBackground", read once when
// the control is made) and drag and drop of nodes through six operations
// that derived trees override.
class VTreeCtrlBase : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 300;
    static constexpr int kPictureHeight = 200;
    // Weight of the tint colour in the blended picture, of 256.
    static constexpr int kTintWeight = 180;

    explicit VTreeCtrlBase(QWidget *parent = nullptr);
    ~VTreeCtrlBase() override;

    bool IsInitialised() const { return m_initialised; }
    bool IsBackgroundOn() const { return m_backgroundOn; }
    // The picture as the paint uses it (null before the first paint or
    // without the background).
    const QPixmap &TintedPicture() const { return m_tinted; }
    // The picture behind the trees (300 x 200), before tinting.
    static QImage BackgroundPicture();
    // The picture blended 180/256 of the way toward the tint of the colour.
    static QImage TintPicture(const QImage &picture, const QColor &window);

    // Drop operations: the drop kind and the texts dropped on a node (or
    // none); the base takes no drop (0).
    virtual int OnDropItems(int kind, const QStringList &items, QTreeWidgetItem *target, Qt::DropAction effect);
    // Walks the nodes a drag carries; the base carries the drag node alone.
    virtual QTreeWidgetItem *GetNextDragItem(QTreeWidgetItem *previous);
    // A node as a local file (file list) and as an object reference.
    virtual QString GetItemFilePath(QTreeWidgetItem *item);
    virtual QString GetItemReference(QTreeWidgetItem *item);
    virtual void SetDropHighlight(QTreeWidgetItem *item);
    virtual void ClearDropHighlight();

    QTreeWidgetItem *DropHighlight() const;
    QTreeWidgetItem *DragItem() const;
    // What a drag of the node offers (the drag's data, rendered when a
    // target reads it); the node becomes the drag node.
    QMimeData *MakeDragData(QTreeWidgetItem *dragItem);

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The expansion notice: with the background on the whole area is
    // painted again. Derived trees call it from theirs.
    virtual void OnItemExpanding(QTreeWidgetItem *item);

private:
    void FirstPaintSetUp();
    bool AcceptsDrag(QDropEvent *event) const;

    QPersistentModelIndex m_dragItem;
    // Kept as a model index, so a node deleted meanwhile is simply gone.
    QPersistentModelIndex m_dropHighlight;
    bool m_initialised = false;
    bool m_backgroundOn = false;
    QPixmap m_tinted;
};
