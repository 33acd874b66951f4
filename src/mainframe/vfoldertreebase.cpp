/*
 * Provides the common ground of the folder trees: nodes that own their folder data, pictures
 * painted in code, and messages to the owner window. A selection goes through NotifyItemSelected,
 * which fetches the node's data with ItemData and passes a pointer to its folder record on through
 * NotifyOwner. The item a command applies to is the remembered one, then the drop highlight, then
 * Qt's current item, and RunOwnCommand clears the first two once the command has run. m_notify
 * gates the messages, and code that rebuilds the tree turns it off for the duration.
 */
#include "vfoldertreebase.h"

#include "vclientmessages.h"
#include "vfolderinfo.h"

#include <QPainter>
#include <QPainterPath>

// --- nodes -------------------------------------------------------------------------

VFolderNode::VFolderNode(std::unique_ptr<VFolderInfo> info)
    : QTreeWidgetItem(kType)
    , m_info(std::move(info))
{
}

// Deleting the owned VFolderInfo needs its full definition, which this file includes.
VFolderNode::~VFolderNode() = default;

// The previous info is deleted here, so a pointer obtained earlier through ItemData must not be
// used afterwards.
void VFolderNode::SetInfo(std::unique_ptr<VFolderInfo> info)
{
    m_info = std::move(info);
}

// --- pictures ----------------------------------------------------------------------

namespace {

// A small mark painted over the folder. A new value needs both a case in DrawBadge and a row in
// DrawImage's table before it shows up.
enum class Badge { None, Head, Shortcut, Glass, Star, Sheet, Clock, Envelope, RedEnvelope, Notes, Dotted, Tick, Label };

// Coordinates end in .5 because a pen one unit wide is centred on its line: at x = 1.5 it fills
// exactly the pixel from 1 to 2, while a whole number would smear over two pixels with
// antialiasing on.
void DrawFolder(QPainter &p, bool open, const QColor &body, const QColor &edge)
{
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(body.darker(112));
    p.drawPath(back);
    // An open folder has a slanted, lighter front over the darker back; a closed one has a plain
    // upright front.
    if (open) {
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.closeSubpath();
        p.setBrush(body.lighter(115));
        p.drawPath(front);
    } else {
        p.setBrush(body);
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
}

// Runs after DrawFolder and inherits its pen and brush, so each case sets the pen, and also the
// brush wherever it fills a shape.
void DrawBadge(QPainter &p, Badge badge)
{
    switch (badge) {
    case Badge::None: break;
    case Badge::Head:
        p.setPen(QPen(QColor(90, 60, 30), 1));
        p.setBrush(QColor(250, 214, 170));
        p.drawEllipse(QRectF(8.5, 6.5, 5, 5));
        p.setBrush(QColor(60, 90, 170));
        // Qt counts angles in sixteenths of a degree, so 180 * 16 is half a turn. Only the upper
        // half of the ellipse is drawn, from y = 11 to 14, which makes the shoulders under the
        // head.
        p.drawChord(QRectF(7.5, 11, 7, 6), 0, 180 * 16);
        break;
    case Badge::Shortcut:
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 9.5, 6, 6));
        p.setPen(QPen(QColor(0, 0, 160), 1.5));
        p.drawLine(QPointF(3, 14), QPointF(6, 11));
        p.drawLine(QPointF(4, 11), QPointF(6, 11));
        p.drawLine(QPointF(6, 11), QPointF(6, 13));
        break;
    case Badge::Glass:
        p.setPen(QPen(QColor(40, 40, 40), 1.5));
        p.setBrush(QColor(200, 230, 255));
        p.drawEllipse(QRectF(7.5, 6.5, 5, 5));
        p.drawLine(QPointF(11.5, 10.5), QPointF(14.5, 13.5));
        break;
    case Badge::Star:
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(QPointF(11, 6), QPointF(11, 13));
        p.drawLine(QPointF(8, 7.5), QPointF(14, 11.5));
        p.drawLine(QPointF(8, 11.5), QPointF(14, 7.5));
        break;
    case Badge::Sheet:
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8.5, 4.5, 6, 9));
        p.drawLine(QPointF(10, 7), QPointF(13, 7));
        p.drawLine(QPointF(10, 9), QPointF(13, 9));
        p.drawLine(QPointF(10, 11), QPointF(13, 11));
        break;
    case Badge::Clock:
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(8.5, 7.5, 7, 7));
        p.drawLine(QPointF(12, 11), QPointF(12, 9));
        p.drawLine(QPointF(12, 11), QPointF(14, 11));
        break;
    case Badge::Envelope:
    case Badge::RedEnvelope:
        p.setPen(QPen(badge == Badge::Envelope ? QColor(60, 60, 60) : QColor(190, 0, 0), 1));
        // The plain envelope has a fill with alpha 0, so the folder shows through it; the red one
        // is opaque.
        p.setBrush(badge == Badge::Envelope ? QColor(255, 255, 255, 0) : QColor(255, 120, 120));
        p.drawRect(QRectF(6.5, 8.5, 8, 6));
        p.drawLine(QPointF(6.5, 8.5), QPointF(10.5, 11.5));
        p.drawLine(QPointF(14.5, 8.5), QPointF(10.5, 11.5));
        break;
    case Badge::Notes:
        p.setPen(QPen(QColor(20, 20, 120), 1.2));
        p.setBrush(QColor(20, 20, 120));
        p.drawEllipse(QRectF(7, 11, 3, 2.5));
        p.drawEllipse(QRectF(11, 10, 3, 2.5));
        p.drawLine(QPointF(10, 12), QPointF(10, 7));
        p.drawLine(QPointF(14, 11), QPointF(14, 6));
        p.drawLine(QPointF(10, 7), QPointF(14, 6));
        break;
    case Badge::Dotted:
        p.setPen(QPen(QColor(40, 40, 40), 1, Qt::DotLine));
        p.drawLine(QPointF(3, 10.5), QPointF(13, 10.5));
        break;
    case Badge::Tick:
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.drawLine(QPointF(7, 10), QPointF(9.5, 13));
        p.drawLine(QPointF(9.5, 13), QPointF(15, 5));
        break;
    case Badge::Label:
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(QColor(255, 255, 200));
        p.drawRect(QRectF(5.5, 8.5, 9, 6));
        p.setPen(QPen(QColor(0, 0, 140), 1));
        p.drawLine(QPointF(7, 11.5), QPointF(8.5, 11.5));
        p.drawLine(QPointF(10.5, 11.5), QPointF(12.5, 11.5));
        break;
    }
}

// A whole picture of its own, with no folder under it. Later rectangles cover earlier ones, so the
// screen must come after the case.
void DrawComputer(QPainter &p)
{
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(1.5, 1.5, 13, 9));
    p.setBrush(QColor(40, 110, 190));
    p.drawRect(QRectF(3.5, 3.5, 9, 5));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(5.5, 10.5, 5, 2));
    p.drawRect(QRectF(2.5, 12.5, 11, 2));
}

} // namespace

QPixmap VFolderTreeBase::DrawImage(int index)
{
    // Index: {open, colour, badge}; pairs share a kind, the second is open.
    struct Look
    {
        bool open;
        QColor body;
        Badge badge;
    };
    const QColor yellow(246, 206, 86), grey(150, 170, 190);
    // A row's position is its image index, so the rows must follow the VFolderImage numbers and
    // there must be Count of them: one plus twelve pairs makes 25. Project at 13 is the closed
    // folder with a sheet and 14 is the open one. The pairs at 17 and 19 also change the badge,
    // and both pictures of the pair at 17 are closed.
    const Look looks[] = {
        {false, yellow, Badge::None},        // 0: computer (drawn apart)
        {false, yellow, Badge::None},        {true, yellow, Badge::None},
        {false, yellow, Badge::Head},        {true, yellow, Badge::Head},
        {false, grey, Badge::None},          {true, grey, Badge::None},
        {false, yellow, Badge::Shortcut},    {true, yellow, Badge::Shortcut},
        {false, yellow, Badge::Glass},       {true, yellow, Badge::Glass},
        {false, yellow, Badge::Star},        {true, yellow, Badge::Star},
        {false, yellow, Badge::Sheet},       {true, yellow, Badge::Sheet},
        {false, yellow, Badge::Clock},       {true, yellow, Badge::Clock},
        {false, yellow, Badge::Envelope},    {false, yellow, Badge::RedEnvelope},
        {false, yellow, Badge::Notes},       {true, yellow, Badge::Dotted},
        {false, yellow, Badge::Tick},        {true, yellow, Badge::Tick},
        {false, yellow, Badge::Label},       {true, yellow, Badge::Label},
    };
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared first; an index out of range then
    // gives a fully transparent picture.
    pixmap.fill(Qt::transparent);
    if (index < 0 || index >= VFolderImage::Count)
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (index == VFolderImage::Server) {
        DrawComputer(painter);
        return pixmap;
    }
    const Look &look = looks[index];
    DrawFolder(painter, look.open, look.body, look.body.darker(170));
    DrawBadge(painter, look.badge);
    return pixmap;
}

// --- the base --------------------------------------------------------------------

VFolderTreeBase::VFolderTreeBase(QWidget *parent)
    : VTreeCtrlBase(parent)
{
}

VFolderTreeBase::~VFolderTreeBase() = default;

void VFolderTreeBase::CreateImageList()
{
    // Clearing first lets the list be built again without shifting the indexes: entry i must
    // remain picture i.
    m_images.clear();
    for (int i = 0; i < VFolderImage::Count; ++i)
        m_images.append(QIcon(DrawImage(i)));
    setIconSize(QSize(16, 16));
}

// Returns 0 without a message while notifications are off. A sent message gives back the owner's
// answer; a posted one gives only 1 or 0 for whether it was posted. Only the low 16 bits of wParam
// go out, so 0x10002 arrives as 2.
VLResult VFolderTreeBase::NotifyOwner(const VWindowMessage &message, bool send)
{
    if (!m_notify)
        return 0;
    if (send)
        return VWindowMessages::Send(m_owner, message.id, message.wParam & 0xFFFF, message.lParam);
    return VWindowMessages::Post(m_owner, message.id, message.wParam & 0xFFFF, message.lParam) ? 1 : 0;
}

// The result is 0 when the notice is refused: the item is no longer current in mode 0,
// notifications are off, or the item has no folder data. It is 1 otherwise, even where no message
// goes out, as for a null item.
int VFolderTreeBase::NotifyItemSelected(QTreeWidgetItem *item, int mode)
{
    if (mode == 0 && item != GetCurrentItem())
        return 0;
    if (!m_notify)
        return 0;
    if (!item)
        return 1;
    // A hidden tree stays silent except in mode 1, which notifies regardless.
    if (mode != 1 && !isVisible())
        return 1;
    VFolderInfo *info = ItemData(item);
    if (!info)
        return 0;
    // Sent, not posted, because the payload points into the node's own data and has to be alive
    // when the owner reads it.
    NotifyOwner(MakeMessage<&RWM_TREE_ITEM_SELECTED>(mode, &info->folder), true);
    return 1;
}

void VFolderTreeBase::RememberItem(QTreeWidgetItem *item)
{
    // A persistent index follows its row when others are inserted or removed, and turns invalid
    // when the node itself goes, so no dangling item pointer is kept.
    m_remembered = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
}

QTreeWidgetItem *VFolderTreeBase::RememberedItem() const
{
    return m_remembered.isValid() ? itemFromIndex(m_remembered) : nullptr;
}

// With A remembered, B highlighted and C current the answer is A; once ClearDropTarget has run it
// is C.
QTreeWidgetItem *VFolderTreeBase::GetCurrentItem() const
{
    if (QTreeWidgetItem *remembered = RememberedItem())
        return remembered;
    if (DropHighlight())
        return DropHighlight();
    return currentItem();
}

// Hands back the earlier setting so that calls can be nested: each caller restores what it found
// instead of switching notifications on.
int VFolderTreeBase::EnableNotify(int on)
{
    const int previous = m_notify;
    m_notify = on;
    return previous;
}

void VFolderTreeBase::ClearDropTarget()
{
    ClearDropHighlight();
    m_remembered = QPersistentModelIndex();
}

// Notifications go off before the nodes do, since clearing a tree can change its current item and
// the owner would be told of nodes on their way out. Both references to items are dropped before
// clear() deletes them.
void VFolderTreeBase::DeleteAllNodes()
{
    const int previous = EnableNotify(0);
    m_remembered = QPersistentModelIndex();
    ClearDropHighlight();
    clear();
    EnableNotify(previous);
}

VFolderInfo *VFolderTreeBase::ItemData(const QTreeWidgetItem *item)
{
    // The type is checked before the cast, because a tree may also hold items that are not
    // VFolderNode; those give null. The pointer returned still belongs to the node.
    if (!item || item->type() != VFolderNode::kType)
        return nullptr;
    return static_cast<const VFolderNode *>(item)->Info();
}

bool VFolderTreeBase::RunOwnCommand(int commandId)
{
    // The command has to run before the target is cleared, so that GetCurrentItem can still find
    // the remembered or highlighted item while it works.
    const bool done = OnCommand(commandId);
    ClearDropTarget();
    return done;
}

// Handles no command here, so RunOwnCommand reports false for every id unless a derived tree
// supplies its own handling.
bool VFolderTreeBase::OnCommand(int)
{
    return false;
}
