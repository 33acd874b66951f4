/*
 * Adds a tinted, tiled background and drag and drop to a tree widget. The first paint prepares the
 * tile and switches drops on; later paints lay the tiles and then let the base class draw the
 * nodes over them. A drag starts in startDrag, whose data asks the tree for paths and references
 * only when a target wants them. Incoming data goes through VDragDrop to settle its kind and
 * effect, and OnDropItems decides whether the drop is taken.
 */
#include "vtreectrlbase.h"

#include "vclientsettings.h"
#include "vdibsection.h"
#include "vreportdragdrop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

VTreeCtrlBase::VTreeCtrlBase(QWidget *parent)
    : QTreeWidget(parent)
{
    // Without a settings object the background stays off. The choice is read here once.
    const VClientSettings *settings = VClientSettings::Instance();
    m_backgroundOn = settings && settings->m_UseBackground != 0;
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    // This call switches drops on by itself, so the calls that switch them off have to come after
    // it.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false);
    // Drops are taken only once the control has been painted and set up.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    if (m_backgroundOn)
        viewport()->setAutoFillBackground(false);
    // The signal comes after the node has opened, so OnItemExpanding runs when the expansion is
    // already done.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { OnItemExpanding(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *) {
        if (m_backgroundOn)
            viewport()->update();
    });
}

VTreeCtrlBase::~VTreeCtrlBase() = default;

QImage VTreeCtrlBase::BackgroundPicture()
{
    // Sheets of paper and a few soft curves: quiet enough to sit behind
    // text once tinted toward the window colour.
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, kPictureWidth, kPictureHeight);
    ground.setColorAt(0, QColor(214, 226, 240));
    ground.setColorAt(1, QColor(188, 205, 226));
    painter.fillRect(picture.rect(), ground);
    painter.setPen(QPen(QColor(160, 182, 210), 1.2));
    for (int i = 0; i < 4; ++i) {
        QPainterPath wave;
        // The four curves start at heights 30, 78, 126 and 174.
        const double y = 30 + i * 48;
        wave.moveTo(0, y);
        wave.cubicTo(80, y - 26, 200, y + 30, kPictureWidth, y);
        painter.drawPath(wave);
    }
    const QPoint sheets[] = {{34, 36}, {168, 22}, {96, 118}, {226, 112}};
    for (const QPoint &at : sheets) {
        // The rear sheets are drawn first. Layer 2 sits 10 pixels right and up in a darker shade,
        // and layer 0 covers it at the given point.
        for (int layer = 2; layer >= 0; --layer) {
            const QRectF sheet(at.x() + layer * 5, at.y() - layer * 5, 42, 54);
            painter.setPen(QPen(QColor(150, 170, 198), 1));
            painter.setBrush(QColor(232 - layer * 8, 238 - layer * 8, 246 - layer * 6));
            painter.drawRect(sheet);
        }
        painter.setPen(QPen(QColor(170, 186, 208), 1));
        for (int line = 0; line < 5; ++line)
            painter.drawLine(QPointF(at.x() + 6, at.y() + 10 + line * 8), QPointF(at.x() + 34, at.y() + 10 + line * 8));
    }
    return picture;
}

// Strengthens the colour by moving each channel 1.2 times as far from the brightness y. For (100,
// 150, 200), y is 140.5 and the result is (91, 151, 211), with fractions cut off. The clamp keeps
// strong colours within 0 to 255.
QColor TreeTintColour(const QColor &window)
{
    const double y = 0.3 * window.red() + 0.59 * window.green() + 0.11 * window.blue();
    const auto channel = [y](int value) {
        const double raised = y + 1.2 * (value - y);
        return static_cast<int>(std::clamp(raised, 0.0, 255.0));
    };
    return QColor(channel(window.red()), channel(window.green()), channel(window.blue()));
}

QImage VTreeCtrlBase::TintPicture(const QImage &picture, const QColor &window)
{
    // The pixel buffer blends: its rounding is the one the picture is
    // defined by, kept in one place.
    const QColor tint = TreeTintColour(window);
    VDibSection section;
    // A null image leads to a null pixmap, and paintEvent then draws no tiles.
    if (!section.Create(picture.width(), picture.height()))
        return {};
    section.GetBitsFrom(picture);
    section.BlendToColour(tint.red(), tint.green(), tint.blue(), kTintWeight);
    return section.ToImage();
}

void VTreeCtrlBase::FirstPaintSetUp()
{
    // The picture is prepared once per control; each paint only lays tiles.
    if (m_backgroundOn)
        m_tinted = QPixmap::fromImage(TintPicture(BackgroundPicture(), palette().color(QPalette::Base)));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Set even when no tile could be made, so the preparation is not repeated at each paint.
    m_initialised = true;
}

void VTreeCtrlBase::paintEvent(QPaintEvent *event)
{
    if (!m_initialised)
        FirstPaintSetUp();
    if (m_backgroundOn && !m_tinted.isNull()) {
        // Tiles start at the top-left corner of the visible area and stay
        // there while the nodes scroll over them.
        QPainter painter(viewport());
        painter.drawTiledPixmap(viewport()->rect(), m_tinted, QPoint(0, 0));
    }
    QTreeWidget::paintEvent(event);
}

void VTreeCtrlBase::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    // The base class may shift the pixels already on screen, which would carry the tiles along
    // with the nodes; a full repaint puts them back in place.
    if (m_backgroundOn)
        viewport()->update();
}

void VTreeCtrlBase::OnItemExpanding(QTreeWidgetItem *)
{
    if (m_backgroundOn)
        viewport()->update();
}

void VTreeCtrlBase::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Row and parent are compared instead of the whole index, so the column does not matter.
    if (m_dropHighlight.isValid() && index.row() == m_dropHighlight.row() && index.parent() == m_dropHighlight.parent()) {
        QStyleOptionViewItem marked = option;
        // Only a copy of the option is marked, so the row looks selected while the real selection
        // stays as it is.
        marked.state |= QStyle::State_Selected;
        QTreeWidget::drawRow(painter, marked, index);
        return;
    }
    QTreeWidget::drawRow(painter, option, index);
}

int VTreeCtrlBase::OnDropItems(int, const QStringList &, QTreeWidgetItem *, Qt::DropAction)
{
    // Zero means not taken, and dropEvent then ignores the event.
    return 0;
}

// Works as an iterator: null asks for the first item, an item asks for the one after it. Here the
// dragged node is the only one.
QTreeWidgetItem *VTreeCtrlBase::GetNextDragItem(QTreeWidgetItem *previous)
{
    return previous ? nullptr : DragItem();
}

QTreeWidgetItem *VTreeCtrlBase::DragItem() const
{
    // The persistent index turns invalid when its node is removed, so a deleted node gives null
    // instead of a dangling pointer.
    return m_dragItem.isValid() ? itemFromIndex(m_dragItem) : nullptr;
}

QString VTreeCtrlBase::GetItemFilePath(QTreeWidgetItem *)
{
    // An empty path makes MakeDragData refuse the whole file list.
    return {};
}

QString VTreeCtrlBase::GetItemReference(QTreeWidgetItem *)
{
    return {};
}

QTreeWidgetItem *VTreeCtrlBase::DropHighlight() const
{
    return m_dropHighlight.isValid() ? itemFromIndex(m_dropHighlight) : nullptr;
}

void VTreeCtrlBase::SetDropHighlight(QTreeWidgetItem *item)
{
    // dragMoveEvent calls this on every mouse move, so an unchanged target costs no repaint.
    if (DropHighlight() == item)
        return;
    m_dropHighlight = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
    viewport()->update();
}

void VTreeCtrlBase::ClearDropHighlight()
{
    SetDropHighlight(nullptr);
}

QMimeData *VTreeCtrlBase::MakeDragData(QTreeWidgetItem *dragItem)
{
    m_dragItem = dragItem ? QPersistentModelIndex(indexFromItem(dragItem)) : QPersistentModelIndex();
    // A target may ask for the data after the tree is gone; the guarded pointer then reads as null
    // and the lists stay empty.
    QPointer<VTreeCtrlBase> self(this);
    auto paths = [self](bool *complete) {
        QStringList list;
        *complete = true;
        if (!self)
            return list;
        for (QTreeWidgetItem *item = self->GetNextDragItem(nullptr); item; item = self->GetNextDragItem(item)) {
            const QString path = self->GetItemFilePath(item);
            // One node without a path spoils the file list, since a target would otherwise get
            // only part of what was dragged.
            if (path.isEmpty()) {
                *complete = false;
                break;
            }
            list << path;
        }
        return list;
    };
    auto references = [self]() {
        QStringList list;
        if (!self)
            return list;
        for (QTreeWidgetItem *item = self->GetNextDragItem(nullptr); item; item = self->GetNextDragItem(item)) {
            const QString reference = self->GetItemReference(item);
            // References gathered so far are kept: "a", "b", empty, "c" gives "a" and "b".
            if (reference.isEmpty())
                break;
            list << reference;
        }
        return list;
    };
    return new VDragMimeData(paths, references);
}

// Replaces the base class's drag, which removes the dragged rows itself after a move; here the
// nodes stay in the tree. Link is not offered, so Alt over a tree of this kind ends in
// IgnoreAction.
void VTreeCtrlBase::startDrag(Qt::DropActions)
{
    QTreeWidgetItem *item = currentItem();
    if (!item)
        return;
    setCurrentItem(item);
    auto *drag = new QDrag(this);
    drag->setMimeData(MakeDragData(item));
    // Returns when the drag has ended, so the dragged node is remembered until then.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_dragItem = QPersistentModelIndex();
}

bool VTreeCtrlBase::AcceptsDrag(QDropEvent *event) const
{
    int kind = 0;
    QStringList items;
    // The data is fully decoded as a test and the result dropped, so a damaged block is turned
    // away while still hovering.
    return VDragDrop::ReadDrop(event->mimeData(), &kind, &items);
}

void VTreeCtrlBase::dragEnterEvent(QDragEnterEvent *event)
{
    if (!AcceptsDrag(event)) {
        event->ignore();
        return;
    }
    // Data counts as our own when it carries the object list, whichever widget the drag began in.
    const bool own = VDragDrop::HasObjectList(event->mimeData());
    event->setDropAction(VDragDrop::MatchAllowedEffect(VDragDrop::ChooseDropEffect(own, event->modifiers()),
                                                       event->possibleActions()));
    event->accept();
}

void VTreeCtrlBase::dragMoveEvent(QDragMoveEvent *event)
{
    if (!AcceptsDrag(event)) {
        event->ignore();
        return;
    }
    // Over empty space itemAt gives null, which removes the mark.
    SetDropHighlight(itemAt(event->position().toPoint()));
    const bool own = VDragDrop::HasObjectList(event->mimeData());
    event->setDropAction(VDragDrop::MatchAllowedEffect(VDragDrop::ChooseDropEffect(own, event->modifiers()),
                                                       event->possibleActions()));
    event->accept();
    // Scrolling near the edges is the view's own during a drag.
    QTreeWidget::dragMoveEvent(event);
    // The base handler judges the drop by its own rules and may have ignored the event, so it is
    // accepted once more.
    event->accept();
}

void VTreeCtrlBase::dragLeaveEvent(QDragLeaveEvent *event)
{
    ClearDropHighlight();
    QTreeWidget::dragLeaveEvent(event);
}

void VTreeCtrlBase::dropEvent(QDropEvent *event)
{
    int kind = 0;
    QStringList items;
    // The target is null when the drop lands below the last node.
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    ClearDropHighlight();
    if (!VDragDrop::ReadDrop(event->mimeData(), &kind, &items)) {
        event->ignore();
        return;
    }
    const bool own = VDragDrop::HasObjectList(event->mimeData());
    const Qt::DropAction effect = VDragDrop::MatchAllowedEffect(
        VDragDrop::ChooseDropEffect(own, event->modifiers()), event->possibleActions());
    event->setDropAction(effect);
    // The base dropEvent is not called, so the widget moves no nodes by itself; the result of
    // OnDropItems alone decides what the source is told.
    if (OnDropItems(kind, items, target, effect))
        event->accept();
    else
        event->ignore();
}
