/*
 * Turns a drop inside the list into a source row and an insertion place, and moves the entry
 * itself instead of leaving that to Qt. The parent message and the signal follow each drop, even
 * one that changed nothing.
 */
#include "vfieldsdraglist.h"

#include "vclientmessages.h"

#include <QDropEvent>

VFieldsDragList::VFieldsDragList(QWidget *parent)
    : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void VFieldsDragList::Dropped(int source, int insertBefore)
{
    // The places source and source + 1 both mean where the entry already is.
    if (source >= 0 && source < count() && insertBefore >= 0 && insertBefore <= count() && insertBefore != source
        && insertBefore != source + 1) {
        QListWidgetItem *item = takeItem(source);
        // Taking the entry out shifts later rows up by one: moving row 1 before row 4 inserts at
        // 3.
        insertItem(insertBefore > source ? insertBefore - 1 : insertBefore, item);
        setCurrentItem(item);
    }
    if (auto *target = dynamic_cast<VMessageTarget *>(parentWidget()))
        PostTyped<&RWM_DRAG_LIST_BOX_ENDDRAG>(VMessageTargetRef(target));
    emit DragEnded();
}

void VFieldsDragList::dropEvent(QDropEvent *event)
{
    const int source = currentRow();
    const QPoint pos = event->position().toPoint();
    int insertBefore = count();
    if (const QListWidgetItem *target = itemAt(pos)) {
        const int row = this->row(target);
        const QRect rect = visualItemRect(target);
        insertBefore = pos.y() < rect.center().y() ? row : row + 1;
    }
    // With a move action reported, the view would remove the dragged row after the drop, although
    // Dropped has already moved it.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    Dropped(source, insertBefore);
}
