/*
 * Shows a compound document and its parts as a tree in one of two shapes, chosen by m_mode. With
 * ModeDirectories the links are collected first and placed under directory nodes made from their
 * relative paths; otherwise each document's own links are read and inserted beneath it, level by
 * level. A document node carries a pointer to its info item, which is deleted together with the
 * node, while a directory node carries none. m_filling is true while the code itself writes to
 * nodes, so that those writes are not taken for ticks by the user.
 */
#include "vcompounddoctreectrl.h"

#include "compounddoctreeinfoitem.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcompoundlinks.h"
#include "vdoclisticons.h"
#include "vdocumentrecord.h"
#include "vitemmenu.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vwaitcursor.h"
#include "vwindowmessages.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidgetItemIterator>

namespace {

// Holds the info item's address as a quintptr. A directory node never sets it and so reads as 0.
constexpr int kItemRole = Qt::UserRole + 1;

} // namespace

VCompoundDocTreeCtrl::VCompoundDocTreeCtrl(QWidget *parent)
    : VTreeCtrlBase(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    // Neither drags nor drops: a part changes its place only through its link.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // itemChanged also fires for text, icon and font changes, which is why OnItemChanged has to
    // filter.
    connect(this, &QTreeWidget::itemChanged, this, &VCompoundDocTreeCtrl::OnItemChanged);
}

// The base class would delete the nodes but knows nothing of the info items behind them, so those
// are released here.
VCompoundDocTreeCtrl::~VCompoundDocTreeCtrl()
{
    DeleteAllNodes();
}

// kTreeRootNode stands for the invisible root and becomes null, which the insert methods read as
// top level. HandleOf is the exact reverse.
QTreeWidgetItem *VCompoundDocTreeCtrl::NodeOf(VTreeNode node)
{
    return node == kTreeRootNode ? nullptr : reinterpret_cast<QTreeWidgetItem *>(node);
}

VTreeNode VCompoundDocTreeCtrl::HandleOf(QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<VTreeNode>(node) : kTreeRootNode;
}

// Gives null for a directory node and for an info item of another class. The class name has to be
// checked before the static_cast, because InsertItemNode accepts any InfoItem.
CompoundDocTreeInfoItem *VCompoundDocTreeCtrl::ItemOf(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    auto *item = reinterpret_cast<InfoItem *>(node->data(0, kItemRole).value<quintptr>());
    if (!item || item->GetClassName() != QLatin1String("CompoundDocTreeInfoItem"))
        return nullptr;
    return static_cast<CompoundDocTreeInfoItem *>(item);
}

void VCompoundDocTreeCtrl::CreateImageList()
{
    // A directory shows the closed folder, and the open one while selected.
    m_folderIcon = QIcon();
    const QStyle *s = style();
    m_folderIcon.addPixmap(s->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16), QIcon::Normal);
    m_folderIcon.addPixmap(s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    setIconSize(QSize(16, 16));
    // Created once and kept, so calling this again rebuilds only the folder icon.
    if (!m_fileIcons)
        m_fileIcons = std::make_unique<VDocListFileIcons>(this);
}

// The icon index is looked up from a record, so a bare file name is wrapped in a temporary one.
QIcon VCompoundDocTreeCtrl::FileIcon(const QString &fileName)
{
    if (!m_fileIcons)
        CreateImageList();
    VDocumentRecord record;
    record.SetName(fileName);
    return m_fileIcons->Icon(m_fileIcons->IndexOf(record));
}

// From here on the node holds the item's address and DeleteNode will delete the item. The unnamed
// integer is ignored.
VTreeNode VCompoundDocTreeCtrl::InsertItemNode(VTreeNode parent, const QString &text, int, InfoItem *item)
{
    QTreeWidgetItem *parentNode = NodeOf(parent);
    auto *node = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(this);
    // The old value is restored rather than false, because Reload has already set the flag for the
    // whole fill. Clearing it here would let the rest of that fill pass for user input.
    const bool filling = m_filling;
    m_filling = true;
    node->setText(0, text);
    node->setData(0, kItemRole, QVariant::fromValue(quintptr(item)));
    const VDocumentRecord *record = item ? item->GetDocumentRecord() : nullptr;
    node->setIcon(0, FileIcon(record ? record->GetName() + record->GetExtension() : text));
    if (item && item->m_bold) {
        QFont font = node->font(0);
        font.setBold(true);
        node->setFont(0, font);
    }
    if (m_mode & ModeCheckMarks) {
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, item && item->m_checked ? Qt::Checked : Qt::Unchecked);
    } else {
        node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
    }
    m_filling = filling;
    // Every part is in sight: the directories and masters above it open.
    for (QTreeWidgetItem *above = parentNode; above; above = above->parent())
        above->setExpanded(true);
    return HandleOf(node);
}

// Only detaches the item from its node and deletes nothing; the caller still owns the item.
// Writing the data emits itemChanged, hence the flag.
void VCompoundDocTreeCtrl::ClearNodeItem(VTreeNode node)
{
    if (QTreeWidgetItem *treeNode = NodeOf(node)) {
        const bool filling = m_filling;
        m_filling = true;
        treeNode->setData(0, kItemRole, QVariant::fromValue(quintptr(0)));
        m_filling = filling;
    }
}

void VCompoundDocTreeCtrl::DeleteNode(QTreeWidgetItem *node)
{
    // The items go first, each forgetting its node, then the nodes.
    for (int i = 0; i < node->childCount(); ++i) {
        // Deleting a child removes it from its parent, so the next one moves into the same index
        // and the counter is stepped back. With three children, index 0 is deleted three times.
        QTreeWidgetItem *child = node->child(i);
        DeleteNode(child);
        --i;
    }
    if (InfoItem *item = reinterpret_cast<InfoItem *>(node->data(0, kItemRole).value<quintptr>())) {
        // The address is wiped before the item is deleted, so ItemOf cannot return a freed item
        // for this node. The item's link to the tree is cut for the same reason in the other
        // direction.
        ClearNodeItem(HandleOf(node));
        if (auto *treeItem = dynamic_cast<TreeInfoItem *>(item))
            treeItem->m_tree = nullptr;
        delete item;
    }
    delete node;
}

void VCompoundDocTreeCtrl::DeleteAllNodes()
{
    // Each deletion takes the node out of the tree, so the first top-level node is a new one every
    // time round.
    while (topLevelItemCount() > 0)
        DeleteNode(topLevelItem(0));
}

int VCompoundDocTreeCtrl::Reload()
{
    DeleteAllNodes();
    // Held over the whole fill because InsertByPath sets text and icons on directory nodes without
    // guarding itself.
    m_filling = true;
    if (m_mode & ModeDirectories)
        FillDirectories();
    else
        InsertHierarchy(nullptr, m_root, QString(), CompoundDocTreeInfoItem::kNoMaster);
    m_filling = false;
    viewport()->repaint();
    return 1;
}

// The root document goes in first, since the collection of parts needs its record. Without a
// session the tree shows the root alone.
void VCompoundDocTreeCtrl::FillDirectories()
{
    auto *rootItem = new CompoundDocTreeInfoItem;
    // An item that could not be inserted has no node to own it, so it is deleted here; the other
    // insert methods do the same.
    if (!rootItem->InsertIntoTree(this, kTreeRootNode, m_root, m_mode, QString(), 1,
                                  CompoundDocTreeInfoItem::kNoMaster)) {
        delete rootItem;
        return;
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    // A walk that stops shows its message and keeps the parts found before.
    VPartArray parts;
    CollectCompoundParts(*session, m_root, *rootItem->GetDocumentRecord(), parts, QString());
    for (const VCompoundLink &part : parts.Links())
        InsertByPath(nullptr, part.GetRelativeFolder(), part.GetHPart(), part.GetHMaster());
}

QString VCompoundDocTreeCtrl::DirectoryPathOf(const QTreeWidgetItem *node)
{
    QString path;
    for (; node; node = node->parent())
        path.prepend(node->text(0) + QLatin1Char('\\'));
    return path;
}

void VCompoundDocTreeCtrl::InsertByPath(QTreeWidgetItem *parent, const QString &path, int32_t hDoc, int32_t master)
{
    if (path.isEmpty()) {
        auto *item = new CompoundDocTreeInfoItem;
        if (!item->InsertIntoTree(this, HandleOf(parent), hDoc, m_mode, DirectoryPathOf(parent), hDoc == m_root ? 1 : 0,
                                  master))
            delete item;
        return;
    }
    const qsizetype cut = path.indexOf(QLatin1Char('\\'));
    const QString name = cut < 0 ? path : path.left(cut);
    const QString rest = cut < 0 ? QString() : path.mid(cut + 1);
    const int count = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem *child = parent ? parent->child(i) : topLevelItem(i);
        // Case is ignored, so Lib and lib share one node, which keeps the spelling that came
        // first.
        if (child->text(0).compare(name, Qt::CaseInsensitive) == 0) {
            InsertByPath(child, rest, hDoc, master);
            return;
        }
    }
    auto *directory = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    directory->setText(0, name);
    // A directory named like a file shows that file type's icon.
    directory->setIcon(0, name.contains(QLatin1Char('.')) ? FileIcon(name) : m_folderIcon);
    InsertByPath(directory, rest, hDoc, master);
}

// Works depth first: the document gets its node, its links are read and checked against the whole
// tree, and only then does each part go through the same steps. A failed request or a clash leaves
// the document's node in place without parts.
void VCompoundDocTreeCtrl::InsertHierarchy(QTreeWidgetItem *parent, int32_t hDoc, const QString &path,
                                           int32_t linkedUnder)
{
    auto *item = new CompoundDocTreeInfoItem;
    const VTreeNode handle = item->InsertIntoTree(this, HandleOf(parent), hDoc, m_mode, path, parent ? 0 : 1, linkedUnder);
    if (!handle) {
        delete item;
        return;
    }
    QTreeWidgetItem *node = NodeOf(handle);
    VServerSession *session = VClientContext::CurrentSession();
    QList<VCompoundLink> links;
    VRequestStatus status;
    if (!session || !session->GetSubordinateDocuments(hDoc, links, status))
        return;
    // The document's links at their places from the top, as the nodes
    // already made carry theirs: a name clash is one only at the same place.
    VPartArray placed;
    for (VCompoundLink link : links) {
        link.SetRelativeFolder(path + link.GetRelativeFolder());
        placed.Add(link);
    }
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        CompoundDocTreeInfoItem *shown = ItemOf(*it);
        if (!shown)
            continue;
        VCompoundLink link;
        shown->GetCompoundLinkRecord(link);
        int kind = VCompoundMatch::None;
        FindCompoundLink(placed, link, kind);
        if (kind == VCompoundMatch::SameLink) {
            AskUser(FormatResString(63852, {EscapeMarkup(link.GetFileName())}), QString(), VMB::Ok | VMB::IconAsterisk);
            return;
        }
        if (kind == VCompoundMatch::NameClash) {
            AskUser(FormatResString(63851, {EscapeMarkup(link.GetFileName()), EscapeMarkup(link.GetRelativeFolder())}),
                    QString(), VMB::Ok);
            return;
        }
    }
    for (const VCompoundLink &link : links)
        InsertHierarchy(node, link.GetHPart(), path + link.GetRelativeFolder(), link.GetHMaster());
}

// Carries a tick from the check box over to the info item, which is what GetCheckedDocuments
// reads. Changes made while filling, and trees without check marks, are ignored.
void VCompoundDocTreeCtrl::OnItemChanged(QTreeWidgetItem *node, int column)
{
    if (m_filling || column != 0 || !(m_mode & ModeCheckMarks))
        return;
    if (CompoundDocTreeInfoItem *item = ItemOf(node))
        item->SetChecked(node->checkState(0) == Qt::Checked);
}

// m_filling is not set here, unlike in the insert methods: each setCheckState has to reach
// OnItemChanged, or the info items would keep their old marks. UncheckAll and CheckListedDocuments
// rely on the same path.
int VCompoundDocTreeCtrl::CheckAll()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (ItemOf(*it))
            (*it)->setCheckState(0, Qt::Checked);
    }
    return 1;
}

int VCompoundDocTreeCtrl::UncheckAll()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (ItemOf(*it))
            (*it)->setCheckState(0, Qt::Unchecked);
    }
    return 1;
}

// Leaves exactly the listed documents ticked, so an empty list clears every mark. Only the part's
// handle is compared, so a document shown at two places is ticked at both.
int VCompoundDocTreeCtrl::CheckListedDocuments(const VPartArray &parts)
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        CompoundDocTreeInfoItem *item = ItemOf(*it);
        if (!item)
            continue;
        const bool listed = std::any_of(parts.Links().begin(), parts.Links().end(), [item](const VCompoundLink &part) {
            return part.GetHPart() == *item->GetCompoundData();
        });
        (*it)->setCheckState(0, listed ? Qt::Checked : Qt::Unchecked);
    }
    return 1;
}

// Replaces whatever parts held. A document ticked at several places is returned once, with the
// folder of its first node in tree order.
int VCompoundDocTreeCtrl::GetCheckedDocuments(VPartArray &parts)
{
    parts.RemoveAll();
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        CompoundDocTreeInfoItem *item = ItemOf(*it);
        if (!item || !item->IsChecked())
            continue;
        const bool listed = std::any_of(parts.Links().begin(), parts.Links().end(), [item](const VCompoundLink &part) {
            return part.GetHPart() == *item->GetCompoundData();
        });
        if (listed)
            continue;
        VCompoundLink link;
        // Only the part, its folder and its file name are filled in; the master is not set on
        // these links.
        link.SetHPart(*item->GetCompoundData());
        link.SetRelativeFolder(item->Prefix());
        link.SetFileName(item->m_name);
        parts.Add(link);
    }
    return 1;
}

// False for a directory node or an empty menu, in which case contextMenuEvent shows nothing.
bool VCompoundDocTreeCtrl::FillNodeMenu(QMenu &menu, QTreeWidgetItem *node)
{
    CompoundDocTreeInfoItem *item = ItemOf(node);
    if (!item)
        return false;
    VItemMenu entries;
    if (!item->FillTreeMenu(entries) || entries.items.isEmpty())
        return false;
    FillItemMenu(&menu, entries);
    return true;
}

// Both commands act on the current node, so the caller has to make the intended node current
// first.
void VCompoundDocTreeCtrl::OnCommand(int commandId)
{
    if (commandId == kRemoveLinkCommand) {
        RemoveSelectedLink();
        return;
    }
    if (commandId != kViewCommand)
        return;
    CompoundDocTreeInfoItem *item = ItemOf(currentItem());
    // Null when the top-level window does not take messages; the check below then ends the
    // command.
    const VMessageTargetRef owner(dynamic_cast<VMessageTarget *>(window()));
    if (!item || !item->GetDocumentRecord() || !owner.IsAlive())
        return;
    // Kept in a member because the message carries its address, which thus stays valid after this
    // method returns.
    m_viewedDocument = *item->GetCompoundData();
    SendTyped<&RWM_VIEW_SUBDOCUMENT>(owner, &m_viewedDocument);
}

// The node goes only after the item's Delete has succeeded, so a refused question or a failed
// removal leaves the tree as it was. The result is true only when the link was removed.
bool VCompoundDocTreeCtrl::RemoveSelectedLink()
{
    QTreeWidgetItem *node = currentItem();
    CompoundDocTreeInfoItem *item = ItemOf(node);
    if (!item || item->IsUndeletable())
        return false;
    if (!InfoItem::ConfirmQuestion(item->GetDeleteQuestion()))
        return false;
    bool removed = false;
    {
        // The scope ends the wait cursor before the failure message is shown.
        WaitCursor wait;
        removed = item->Delete() != 0;
    }
    if (!removed) {
        AskUser(LoadResString(63853), QString(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    // Deletes the info item and everything below the node too, so neither node nor item may be
    // used afterwards.
    DeleteNode(node);
    return true;
}

void VCompoundDocTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeWidgetItem *node = itemAt(event->pos());
    if (!node)
        return;
    // OnCommand works on the current node and not on the one under the mouse, so the two are made
    // the same before the menu opens.
    setCurrentItem(node);
    QMenu menu(this);
    if (!FillNodeMenu(menu, node))
        return;
    if (QAction *chosen = menu.exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void VCompoundDocTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    VTreeCtrlBase::mouseDoubleClickEvent(event);
    // The node is looked up after the base class has handled the click, so no pointer from before
    // that call is used.
    CompoundDocTreeInfoItem *item = ItemOf(itemAt(event->position().toPoint()));
    if (item && item->HasDefaultAction())
        item->DoDefaultAction();
}

void VCompoundDocTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    // The key is consumed even when nothing is removed. Delete on the numeric keypad carries
    // Qt::KeypadModifier and therefore goes to the base class.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        RemoveSelectedLink();
        return;
    }
    VTreeCtrlBase::keyPressEvent(event);
}
