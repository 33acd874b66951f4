/*
 * Shows a tree of administration items whose children are fetched from the server when a branch is
 * first opened. A new branch gets a placeholder child; expanding it leads to LoadNodeChildren,
 * which swaps the placeholder for real nodes, and a refresh clears the loaded flag and takes the
 * same path. The mode bits must be set before FillRoots, because they decide which roots are made.
 * Selection changes go out through Notify, while requests from the owner arrive in
 * HandleWindowMessage once SetOwnerWindow has subscribed. A check mark is kept in the node's box,
 * in the item's m_checked and, by id, in m_listedIds, so nodes not loaded yet can still take their
 * mark when they come.
 */
#include "vadmintreectrl.h"

#include "vadminimages.h"
#include "vadminmessagesender.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vidpair.h"
#include "vitemmenu.h"
#include "vpickeritems.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuseritems.h"
#include "vusergroupcache.h"
#include "vurl.h"
#include "vwaitcursor.h"
#include "vworklog.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>

#include <memory>

namespace {

constexpr int kPlaceholderImage = VAdminImage::TreeFolder;

// A node of the tree: it owns the item it shows.
class VAdminNode : public QTreeWidgetItem
{
public:
    // The node takes ownership of the item; a null item makes a placeholder, which the rest of the
    // tree passes over.
    explicit VAdminNode(InfoItem *item) : m_item(item) {}
    ~VAdminNode() override
    {
        // The item's destructor tells the tree to forget it; the node is
        // still whole while it does.
        InfoItem *item = m_item;
        // The pointer is held in a local because the tree may clear m_item through ClearNodeItem
        // while the item is being destroyed. Deleting null is fine, so placeholders need no test.
        delete item;
        m_item = nullptr;
    }
    InfoItem *m_item = nullptr;
    // The mark the node's children take when they load: -1 none (they take
    // theirs from the id list), else the mark the user gave the node while
    // its children were not loaded yet.
    int m_childrenFollow = -1;
};

// Nodes the view makes itself (its invisible root) carry no item.
VAdminNode *AdminNode(QTreeWidgetItem *node)
{
    // The cast also gives null for a null node, so callers may pass what currentItem() or itemAt()
    // returned without a test of their own.
    return dynamic_cast<VAdminNode *>(node);
}

// The administration commands the tree answers for.
constexpr int kTreeCommands[] = {VAdminCmd::Create,   VAdminCmd::CreateGroup,    VAdminCmd::RemoveFromGroup,
                                 VAdminCmd::DeleteCompletely, VAdminCmd::Duplicate, VAdminCmd::Groups,
                                 VAdminCmd::ImportAccounts, VAdminCmd::Rename,    VAdminCmd::ShowAllInGroup,
                                 VAdminCmd::Properties, VAdminCmd::Refresh,        VAdminCmd::RenameF2};

// Looks through submenus as well, depth first. A popup entry matches by its own id before its
// contents are searched, and null entries are skipped.
bool MenuHas(const VItemMenu &menu, int id)
{
    for (const VMenuNodePtr &entry : menu.items) {
        if (!entry)
            continue;
        if (entry->id == id || (entry->IsPopup() && MenuHas(*entry, id)))
            return true;
    }
    return false;
}

} // namespace

VAdminTreeCtrl::VAdminTreeCtrl(QWidget *parent)
    : VTreeCtrlBase(parent)
{
    setObjectName(QStringLiteral("AdminTreeView"));
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long user or group name is shown whole, as in a tree with a
    // horizontal scroll bar: the one column is as wide as its widest label
    // and the pane scrolls sideways when that is wider than the pane.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Children are loaded on the first expansion; later ones return at once from LoadNodeChildren
    // because the loaded flag is set.
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *node) { LoadNodeChildren(NodeHandle(node)); });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *, QTreeWidgetItem *) {
        NotifySelection();
    });
    // One signal reports both a committed label and a clicked check box, so OnItemChanged has to
    // tell them apart.
    connect(this, &QTreeWidget::itemChanged, this, &VAdminTreeCtrl::OnItemChanged);
    // Runs when the editor closes, whether the text was committed or given up. A commit reaches
    // OnItemChanged first, while m_renaming still names the node; after this the labels are locked
    // again.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        m_renameAllowed = false;
        m_renaming = nullptr;
    });
}

VAdminTreeCtrl::~VAdminTreeCtrl()
{
    // The owner holds a pointer to this tree from the subscription, so it has to be told before
    // the object goes.
    Unsubscribe();
    // The nodes go before the members their items may still reach.
    blockSignals(true);
    // With signals blocked, the moves of the current item during the clearing do not end in
    // NotifySelection on a half-destroyed tree.
    clear();
}

void VAdminTreeCtrl::SetMode(int32_t mode)
{
    // The dialog state only ever gets switched on here: a later mode without ModeInDialog replaces
    // m_mode but leaves m_inDialog at 1.
    m_mode = mode;
    if (mode & ModeInDialog)
        m_inDialog = 1;
}

namespace {
// One table serves both subscribing and unsubscribing, so the two cannot drift apart. A message
// added to HandleWindowMessage that the owner should pass on needs its id here too.
const VMessageId *const kTreeSubscriptions[] = {&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING, &RWM_ADMIN_SEARCH_USERGROUP,
                                                &RWM_ADMIN_RESTORE_TREE,              &RWM_ADMIN_SAVE_TREE,
                                                &RWM_ADMIN_SET_SELECTION,             &RWM_EV_BOSSWINDOW_REFRESH};
}

void VAdminTreeCtrl::SetOwnerWindow(const VMessageTargetRef &owner)
{
    // The old owner is left before m_owner is overwritten, since Unsubscribe sends to m_owner. A
    // dead new owner is still stored, but nothing is subscribed.
    Unsubscribe();
    m_owner = owner;
    if (!owner.IsAlive())
        return;
    for (const VMessageId *id : kTreeSubscriptions)
        SendMessageTo(m_owner, MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(*id, this));
    m_subscribed = true;
}

void VAdminTreeCtrl::Unsubscribe()
{
    if (!m_subscribed)
        return;
    // Cleared before the owner is tested, so a subscription whose owner has died is simply
    // forgotten and a second call does nothing.
    m_subscribed = false;
    if (!m_owner.IsAlive())
        return;
    for (const VMessageId *id : kTreeSubscriptions)
        SendMessageTo(m_owner, MakeMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE>(*id, this));
}

void VAdminTreeCtrl::InitImages()
{
    // The pictures are the nodes' own icons; the check boxes are the
    // view's.
    setIconSize(QSize(16, 16));
}

int VAdminTreeCtrl::FillRoots()
{
    // The order of these calls is the order of the top-level nodes they add. The result is 1
    // whatever each of them managed to load.
    if (m_mode & ModeFolderRoots)
        FillFolderPickerRoots(this, (m_mode & ModeFoldersOnly) ? 1 : 0);
    FillSecurityRoot();
    FillUsersRoot();
    FillActivityRoots();
    return 1;
}

int VAdminTreeCtrl::FillUsersRoot()
{
    // Security classes, connected users, checked-out documents and folder
    // roots are other windows' roots: their bits stay in the mode, only the
    // users root is made here.
    if (!(m_mode & ModeUsersRoot))
        return 1;
    // A missing session, a failed request or a root that could not be made all end with 1 and no
    // users root, so callers must test m_usersRoot and not the result. Failed requests are shown
    // to the user here.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 1;
    WaitCursor wait;
    VRequestStatus status;
    if (m_mode & ModeDirectory) {
        // The connected users are kept in a member because the root is given a pointer to the list
        // below; it has to live as long as the root's item does.
        if (!session->GetConnectedUsers(m_connected, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
            return 1;
        }
    }
    QList<VUserListEntry> rows;
    QList<VIdPair> pairs;
    if (!session->GetUsersAndGroups(rows, pairs, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return 1;
    }
    FillUserGroupCaches(rows, pairs);
    // Translates the tree's mode bits into the users root's own flags; for example, a dialog with
    // check boxes gives Selection together with CheckBoxes.
    int32_t word = 0;
    if (IsInDialog())
        word |= VUserMode::Selection;
    if (m_mode & ModeConnectedOnly)
        word |= VUserMode::ConnectedOnly;
    if (m_mode & ModeCheckBoxes)
        word |= VUserMode::CheckBoxes;
    auto root = std::make_unique<UserRootInfoItem>();
    const VTreeNode node = root->Init(this, kTreeRootNode, QStringLiteral("Пользователи"),
                                      (m_mode & ModeDirectory) ? 1 : 0, word,
                                      (m_mode & ModeDirectory) ? &m_connected : nullptr);
    if (!node)
        return 1;
    // From here the node deletes the item, so the unique_ptr must let go or it would be deleted
    // twice. On the failed path above the pointer still owns it and frees it.
    root.release();
    // The root needs a child to be expandable at all. In directory mode the expansion that follows
    // fires itemExpanded, and the placeholder is replaced by the real members straight away.
    InsertPlaceholder(node);
    if (m_mode & ModeDirectory)
        m_usersRoot->setExpanded(true);
    return 1;
}

void VAdminTreeCtrl::DeleteAllNodes()
{
    // Forgotten before the nodes go, because clear() can move the current item and run handlers
    // that would otherwise reach a dead root.
    m_usersRoot = nullptr;
    clear();
}

InfoItem *VAdminTreeCtrl::ItemOf(QTreeWidgetItem *node) const
{
    // Null for a null node, for the view's invisible root and for a placeholder, so one test of
    // the result covers all three.
    VAdminNode *own = AdminNode(node);
    return own ? own->m_item : nullptr;
}

// --- the node operations the items use --------------------------------------------------

VTreeNode VAdminTreeCtrl::InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item)
{
    // Text and icon are set while the node is still outside the tree, so no itemChanged is sent
    // for them. An image index outside the list falls back to the document's own icon, if the item
    // has a document record and m_documentIcons is set; otherwise the node has no icon.
    auto *node = new VAdminNode(item);
    node->setText(0, text);
    const QList<QIcon> &images = AdminTreeImages();
    if (image >= 0 && image < images.size())
        node->setIcon(0, images.at(image));
    else if (const VDocumentRecord *document = item ? item->GetDocumentRecord() : nullptr; document && m_documentIcons)
        node->setIcon(0, m_documentIcons(*document));
    if (parent == kTreeRootNode || parent == 0) {
        // The users root is recognised here by its class name, and only as a top-level node. This
        // is the one place that sets m_usersRoot, so a renamed class would leave the tree without
        // it.
        addTopLevelItem(node);
        if (item && item->GetClassName() == QLatin1String("UserRootInfoItem"))
            m_usersRoot = node;
    } else
        NodeOf(parent)->addChild(node);
    return NodeHandle(node);
}

void VAdminTreeCtrl::ClearNodeItem(VTreeNode node)
{
    // Drops the pointer without deleting, for an item that is already going away; the node itself
    // stays in the tree.
    if (VAdminNode *own = node ? AdminNode(NodeOf(node)) : nullptr)
        own->m_item = nullptr;
}

InfoItem *VAdminTreeCtrl::NodeItem(VTreeNode node) const
{
    return node ? ItemOf(NodeOf(node)) : nullptr;
}

VTreeNode VAdminTreeCtrl::ParentNode(VTreeNode node) const
{
    return node ? NodeHandle(NodeOf(node)->parent()) : 0;
}

QList<VTreeNode> VAdminTreeCtrl::ChildNodes(VTreeNode node) const
{
    QList<VTreeNode> children;
    if (!node)
        return children;
    QTreeWidgetItem *parent = NodeOf(node);
    // A branch that was not opened yet yields its placeholder here, for which NodeItem answers
    // null.
    for (int i = 0; i < parent->childCount(); ++i)
        children.append(NodeHandle(parent->child(i)));
    return children;
}

int VAdminTreeCtrl::LoadNodeChildren(VTreeNode handle)
{
    QTreeWidgetItem *node = NodeOf(handle);
    // Returns 1 when it loaded the children and 0 when there was nothing to do: no item, or
    // children already loaded. Callers can therefore call it freely before reading the children.
    InfoItem *item = ItemOf(node);
    if (!item || (item->m_flags & InfoItem::FlagChildrenLoaded))
        return 0;
    WaitCursor wait;
    // If the current node is one of the children about to be deleted, the selection first moves to
    // their parent; otherwise Qt would choose a neighbour. Only direct children are tested here,
    // and ReloadNode deals with deeper selections.
    const bool wasCurrent = currentItem() && node->indexOfChild(currentItem()) >= 0;
    if (wasCurrent)
        setCurrentItem(node);
    // Takes away the placeholder or the old children. Deleting a node deletes its item too, so no
    // pointer to either may be kept across this line.
    qDeleteAll(node->takeChildren());
    item->LoadChildren();
    // Set after the load, whatever LoadChildren came to, so an empty or failed branch is not
    // fetched again until ReloadNode clears the flag.
    item->m_flags |= InfoItem::FlagChildrenLoaded;
    if (m_mode & ModeCheckBoxes)
        MarkLoadedChildren(node);
    return 1;
}

void VAdminTreeCtrl::MarkLoadedChildren(QTreeWidgetItem *node)
{
    VAdminNode *own = AdminNode(node);
    // The pending mark is taken once and reset. For example, checking an unopened group leaves 1
    // here; when the group is opened its members come up checked, their ids enter m_listedIds, and
    // a subgroup not yet loaded carries the 1 on to its own children.
    const int follow = own ? own->m_childrenFollow : -1;
    if (own)
        own->m_childrenFollow = -1;
    // Children a load made at once (the groups the users root opens) are
    // below them: a mark the user gave reaches the whole loaded subtree.
    QList<QTreeWidgetItem *> stack;
    // Pushed in reverse so that the nodes come off the stack from top to bottom.
    for (int i = node->childCount() - 1; i >= 0; --i)
        stack.append(node->child(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *child = stack.takeLast();
        InfoItem *item = ItemOf(child);
        if (!item)
            continue;
        // With no mark to pass on, each child takes its state from m_listedIds by its own id, and
        // the walk does not go below it. An item with no id comes up unchecked.
        if (follow < 0) {
            const int32_t *identity = item->GetIdentity();
            SetNodeCheck(NodeHandle(child), identity && m_listedIds.contains(*identity));
            continue;
        }
        SetNodeCheck(NodeHandle(child), follow == 1);
        NoteCheck(child, follow == 1);
        // Children that are not there yet cannot be marked, so the mark waits in the node for
        // their load.
        if (!(item->m_flags & InfoItem::FlagChildrenLoaded))
            AdminNode(child)->m_childrenFollow = follow;
        for (int i = child->childCount() - 1; i >= 0; --i)
            stack.append(child->child(i));
    }
}

void VAdminTreeCtrl::NoteCheck(QTreeWidgetItem *node, bool checked)
{
    // Keeps m_listedIds in step with a mark the user gave. Checking adds the id once at most,
    // unchecking removes each occurrence, and a node without an id leaves the list alone.
    InfoItem *item = ItemOf(node);
    const int32_t *identity = item ? item->GetIdentity() : nullptr;
    if (!identity)
        return;
    if (!checked)
        m_listedIds.removeAll(*identity);
    else if (!m_listedIds.contains(*identity))
        m_listedIds.append(*identity);
}

void VAdminTreeCtrl::RefreshNode(VTreeNode node)
{
    RefreshBranch(NodeOf(node));
}

void VAdminTreeCtrl::InsertPlaceholder(VTreeNode node)
{
    if (!node)
        return;
    // A node with a null item: it makes the branch expandable, and LoadNodeChildren deletes it
    // before the real children are added.
    auto *placeholder = new VAdminNode(nullptr);
    placeholder->setText(0, QStringLiteral("..."));
    placeholder->setIcon(0, AdminTreeImages().at(kPlaceholderImage));
    NodeOf(node)->addChild(placeholder);
}

void VAdminTreeCtrl::SetNodeText(VTreeNode node, const QString &text)
{
    if (node)
        NodeOf(node)->setText(0, text);
}

void VAdminTreeCtrl::SetNodeBold(VTreeNode node, bool bold)
{
    if (!node)
        return;
    // The font is read, changed and written back, so its other attributes survive.
    QFont font = NodeOf(node)->font(0);
    font.setBold(bold);
    NodeOf(node)->setFont(0, font);
}

void VAdminTreeCtrl::ExpandNode(VTreeNode node, bool expand)
{
    if (node)
        NodeOf(node)->setExpanded(expand);
}

void VAdminTreeCtrl::SelectNode(VTreeNode node)
{
    if (!node)
        return;
    // The branches above must already be marked as loaded. Expanding one that is not would run
    // LoadNodeChildren, which deletes its children, this node among them.
    for (QTreeWidgetItem *parent = NodeOf(node)->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    setCurrentItem(NodeOf(node));
    scrollToItem(NodeOf(node));
}

void VAdminTreeCtrl::SetNodeCheck(VTreeNode node, bool checked)
{
    if (!node)
        return;
    QTreeWidgetItem *item = NodeOf(node);
    // setFlags and setCheckState both send itemChanged, which OnItemChanged would take for a
    // click. The former value is put back instead of false, so a call made inside another guarded
    // change does not lift that guard.
    const bool was = m_changingCheck;
    m_changingCheck = true;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_changingCheck = was;
    // The item's own flag has to match the box: OnItemChanged recognises a click by the two being
    // different.
    if (InfoItem *owner = ItemOf(item))
        owner->m_checked = checked ? 1 : 0;
}

InfoItem *VAdminTreeCtrl::UsersRootItem() const
{
    return ItemOf(m_usersRoot);
}

bool VAdminTreeCtrl::IsNodeExpanded(VTreeNode node) const
{
    return node && NodeOf(node)->isExpanded();
}

void VAdminTreeCtrl::EditNodeLabel(VTreeNode node)
{
    if (!node)
        return;
    // StartRename works on the current node, so the node has to be selected first.
    SelectNode(node);
    StartRename(true);
}

// --- refresh and selection ---------------------------------------------------------------

void VAdminTreeCtrl::ReloadNode(QTreeWidgetItem *node)
{
    // Loads a branch anew and puts back what the user had open and selected. Nodes and items below
    // it are destroyed, so everything to be restored is remembered as key paths, not pointers.
    if (!node)
        return;
    // A leaf is reloaded with its siblings; an empty group is reloaded itself,
    // else a user made in it would fold the whole tree up.
    if (node->childCount() == 0 && node->parent() && !(ItemOf(node) && ItemOf(node)->HoldsChildren()))
        node = node->parent();
    InfoItem *item = ItemOf(node);
    if (!item)
        return;
    // The opened branches below the node and the selection inside it are
    // found again by their keys once the children are loaded anew.
    // Outer branches come first: each is open before the ones inside it.
    QList<QStringList> opened;
    // Walks level by level, which gives the outer-first order. Children of a closed branch are not
    // looked at, so branches left open inside a closed one are not restored.
    QList<QTreeWidgetItem *> branches{node};
    for (qsizetype next = 0; next < branches.size(); ++next) {
        for (int i = 0; i < branches.at(next)->childCount(); ++i) {
            QTreeWidgetItem *child = branches.at(next)->child(i);
            if (child->isExpanded() && child->childCount() > 0) {
                opened.append(KeyPath(child));
                branches.append(child);
            }
        }
    }
    QStringList selected;
    // Walks up from the current node to see whether it lies below the reloaded one. If so, its
    // path is kept and the selection moves to the reloaded node, which survives the load.
    if (QTreeWidgetItem *current = currentItem(); current && current != node) {
        for (QTreeWidgetItem *up = current->parent(); up; up = up->parent()) {
            if (up == node) {
                selected = KeyPath(current);
                setCurrentItem(node);
                break;
            }
        }
    }
    const bool wasOpen = node->isExpanded();
    item->Invalidate();
    // Without clearing the flag LoadNodeChildren would return at once and the old children would
    // stay.
    item->m_flags &= ~InfoItem::FlagChildrenLoaded;
    LoadNodeChildren(NodeHandle(node));
    if (wasOpen)
        node->setExpanded(true);
    for (const QStringList &path : std::as_const(opened)) {
        // A branch whose key is gone after the reload is skipped, and the others are still opened.
        if (QTreeWidgetItem *branch = FindKeyPath(path)) {
            LoadNodeChildren(NodeHandle(branch));
            branch->setExpanded(true);
        }
    }
    // When the selected node no longer exists, the selection stays on the reloaded node, where it
    // was moved above.
    if (QTreeWidgetItem *again = selected.isEmpty() ? nullptr : FindKeyPath(selected))
        setCurrentItem(again);
}

QStringList VAdminTreeCtrl::KeyPath(QTreeWidgetItem *node) const
{
    // Lists the keys from the top-level node down to this one. A node without an item adds an
    // empty key, which keeps the depth right.
    QStringList path;
    for (; node; node = node->parent()) {
        const InfoItem *item = ItemOf(node);
        path.prepend(item ? item->GetKey() : QString());
    }
    return path;
}

QTreeWidgetItem *VAdminTreeCtrl::FindKeyPath(const QStringList &path)
{
    QTreeWidgetItem *found = nullptr;
    for (const QString &key : path) {
        // Loads each level before looking into it, so a path into unopened branches can cost
        // server requests; this is what separates it from FindByKey. An empty path or a missing
        // key gives null, and among siblings with equal keys the first one is taken.
        if (found)
            LoadNodeChildren(NodeHandle(found));
        QTreeWidgetItem *next = nullptr;
        const int count = found ? found->childCount() : topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *child = found ? found->child(i) : topLevelItem(i);
            if (const InfoItem *item = ItemOf(child); item && item->GetKey() == key)
                next = child;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

QList<int32_t> VAdminTreeCtrl::ChildIds(QTreeWidgetItem *node) const
{
    QList<int32_t> ids;
    // Covers direct children only, leaving out placeholders and items without an id; a null node
    // gives an empty list.
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (InfoItem *item = ItemOf(node->child(i)); item && item->GetIdentity())
            ids.append(*item->GetIdentity());
    }
    return ids;
}

void VAdminTreeCtrl::SelectNewChild(const QStringList &parentPath, const QList<int32_t> &before)
{
    // The parent is looked up by its path because the refresh in between may have replaced its
    // node.
    QTreeWidgetItem *parent = FindKeyPath(parentPath);
    if (!parent)
        return;
    LoadNodeChildren(NodeHandle(parent));
    for (int i = 0; i < parent->childCount(); ++i) {
        InfoItem *item = ItemOf(parent->child(i));
        // The new member is the first child whose id was not there before: with 3 and 7 before and
        // 3, 5 and 7 now, 5 is selected. If nothing new is found the selection stays.
        if (item && item->GetIdentity() && !before.contains(*item->GetIdentity())) {
            SelectNode(NodeHandle(parent->child(i)));
            return;
        }
    }
}

void VAdminTreeCtrl::RefreshBranch(QTreeWidgetItem *node)
{
    // The notice goes out even when the same node is still selected, so whoever shows its contents
    // learns that they may have changed.
    ReloadNode(node);
    NotifySelection();
}

VLResult VAdminTreeCtrl::Notify(const VWindowMessage &message)
{
    if (IsInDialog()) {
        // In a dialog the nearest parent widget that takes messages gets the notice, not m_owner;
        // with no such parent the answer is 0.
        for (QWidget *parent = parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *target = dynamic_cast<VMessageTarget *>(parent))
                return DeliverMessage(*target, message);
        }
        return 0;
    }
    return SendMessageTo(m_owner, message);
}

void VAdminTreeCtrl::NotifySelection()
{
    // Sent only by a tree in ModeAnnounce. The notice carries whether the last input was the mouse
    // or the keyboard, and its item is null when nothing with an item is selected.
    if (!(m_mode & ModeAnnounce))
        return;
    Notify(MakeMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(m_byMouse, ItemOf(currentItem())));
}

InfoItem *VAdminTreeCtrl::FindByKey(const QString &key) const
{
    // Searches depth first, from top to bottom, through the nodes already in the tree and loads
    // nothing, so an item in an unopened branch is not found.
    QList<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *node = stack.takeLast();
        if (InfoItem *item = ItemOf(node); item && item->GetKey() == key)
            return item;
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.append(node->child(i));
    }
    return nullptr;
}

InfoItem *VAdminTreeCtrl::FindUserById(int32_t id)
{
    InfoItem *root = UsersRootItem();
    return root ? root->FindById(id) : nullptr;
}

VLResult VAdminTreeCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    // The answer is a plain pointer to an item the tree owns. A reload of its branch deletes it,
    // so the asker should keep the key and ask again.
    if (const auto find = ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(find->lParam ? FindByKey(*find->lParam) : nullptr);
    if (const auto search = ReadMessage<&RWM_ADMIN_SEARCH_USERGROUP>(id, wParam, lParam)) {
        InfoItem *root = UsersRootItem();
        if (!root || !search->lParam)
            return 0;
        // The answer is 1 even if no name starts with the text; 0 means there was no users root or
        // no text to look for.
        if (InfoItem *found = root->FindByNamePrefix(*search->lParam))
            SelectNode(found->m_node);
        return 1;
    }
    if (const auto save = ReadMessage<&RWM_ADMIN_SAVE_TREE>(id, wParam, lParam)) {
        if ((m_mode & ModeUsersRoot) && UsersRootItem() && save->lParam)
            UsersRootItem()->SaveExpandedState(*save->lParam);
        if ((m_mode & ModeFolderRoots) && save->lParam) {
            for (int i = 0; i < topLevelItemCount(); ++i) {
                if (InfoItem *root = ItemOf(topLevelItem(i)))
                    root->SaveExpandedState(*save->lParam);
            }
        }
        return 1;
    }
    // Mirrors the saving above: the same conditions pick the same roots, so what one writes the
    // other reads.
    if (const auto restore = ReadMessage<&RWM_ADMIN_RESTORE_TREE>(id, wParam, lParam)) {
        if ((m_mode & ModeUsersRoot) && UsersRootItem() && restore->lParam)
            UsersRootItem()->RestoreExpandedState(*restore->lParam);
        if ((m_mode & ModeFolderRoots) && restore->lParam) {
            for (int i = 0; i < topLevelItemCount(); ++i) {
                if (InfoItem *root = ItemOf(topLevelItem(i)))
                    root->RestoreExpandedState(*restore->lParam);
            }
        }
        return 1;
    }
    if (const auto select = ReadMessage<&RWM_ADMIN_SET_SELECTION>(id, wParam, lParam)) {
        InfoItem *root = UsersRootItem();
        return root ? root->SelectMember(select->lParam) : 0;
    }
    if (ReadMessage<&RWM_EV_BOSSWINDOW_REFRESH>(id, wParam, lParam)) {
        if (currentItem())
            RefreshBranch(currentItem());
        return 1;
    }
    // Zero for a message the tree does not know.
    return 0;
}

// --- commands ------------------------------------------------------------------------------

bool VAdminTreeCtrl::IsDirectoryRestricted() const
{
    // Outside directory mode nothing is restricted. DeleteSelection, OnDropItems and
    // GetItemReference ask this first and stop when it holds.
    return (m_mode & ModeDirectory) && !VAdmin::IsUserFive();
}

void VAdminTreeCtrl::DeleteSelection()
{
    if (IsDirectoryRestricted())
        return;
    QTreeWidgetItem *node = currentItem();
    InfoItem *item = ItemOf(node);
    if (!item || item->IsUndeletable())
        return;
    if (!InfoItem::ConfirmQuestion(item->GetDeleteQuestion()))
        return;
    WaitCursor wait;
    // The node goes only after the item reports success, so a refused removal leaves the tree as
    // it was. Deleting the node also deletes the item, which must not be used afterwards.
    if (item->Delete())
        delete node;
}

void VAdminTreeCtrl::DeleteSelectionCompletely()
{
    QTreeWidgetItem *node = currentItem();
    InfoItem *item = ItemOf(node);
    if (!item || item->IsFinallyUndeletable())
        return;
    if (AskUser(item->GetFinalDeleteQuestion(), QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return;
    WaitCursor wait;
    if (!item->DeleteCompletely())
        return;
    delete node;
    // The same member can stand under several groups, so removing one node is not enough and the
    // whole users root is loaded again. It is folded first, which makes ReloadNode leave it
    // folded.
    if (m_usersRoot) {
        m_usersRoot->setExpanded(false);
        ReloadNode(m_usersRoot);
    }
    NotifySelection();
}

void VAdminTreeCtrl::ToggleCheck(QTreeWidgetItem *node)
{
    if (!node || !(m_mode & ModeCheckBoxes))
        return;
    // The new state is taken once from the node that was hit and given to its whole subtree:
    // children are set to it, not each turned over. With one of three members checked, checking
    // their group leaves all three checked.
    const bool checked = node->checkState(0) != Qt::Checked;
    // The id list learns the mark before the item passes it on: an uncheck
    // loads the other nodes of the id, and they read the list. Children not
    // loaded yet follow the mark when they come.
    const auto mark = [this, checked](QTreeWidgetItem *target, InfoItem *item) {
        SetNodeCheck(NodeHandle(target), checked);
        NoteCheck(target, checked);
        if (!(item->m_flags & InfoItem::FlagChildrenLoaded))
            AdminNode(target)->m_childrenFollow = checked ? 1 : 0;
        item->OnCheckMarkChanged();
    };
    if (InfoItem *item = ItemOf(node))
        mark(node, item);
    else
        SetNodeCheck(NodeHandle(node), checked);
    // The whole subtree follows the node.
    QList<QTreeWidgetItem *> stack;
    for (int i = node->childCount() - 1; i >= 0; --i)
        stack.append(node->child(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *child = stack.takeLast();
        if (InfoItem *item = ItemOf(child))
            mark(child, item);
        // The children are read after the node was marked, so those that OnCheckMarkChanged may
        // have brought in are visited as well.
        for (int i = child->childCount() - 1; i >= 0; --i)
            stack.append(child->child(i));
    }
}

void VAdminTreeCtrl::StartRename(bool allow)
{
    QTreeWidgetItem *node = currentItem();
    if (!node || !ItemOf(node))
        return;
    // Opens the way for edit(), which refuses label editing unless this is set. The node and its
    // old text are kept so OnItemChanged can recognise the commit and undo it on failure.
    m_renameAllowed = allow;
    m_renaming = node;
    m_renameOldText = node->text(0);
    const bool was = m_changingCheck;
    // Making the node editable sends itemChanged, which must not be handled as a user's change.
    m_changingCheck = true;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_changingCheck = was;
    editItem(node, 0);
}

bool VAdminTreeCtrl::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // During a rename the base class handles everything, including opening the editor.
    if (m_renameAllowed)
        return VTreeCtrlBase::edit(index, trigger, event);
    // Labels change only through the rename command, but a click must still
    // reach the delegate, which turns a check box over: it is let through
    // with no trigger that could open an editor.
    if (trigger == AllEditTriggers)
        return false;
    const EditTriggers triggers = editTriggers();
    setEditTriggers(NoEditTriggers);
    const bool handled = VTreeCtrlBase::edit(index, trigger, event);
    setEditTriggers(triggers);
    return handled;
}

void VAdminTreeCtrl::OnItemChanged(QTreeWidgetItem *node, int column)
{
    // Changes made by the tree itself are ignored here; what is left is a finished rename or a
    // click on a check box.
    if (m_changingCheck || column != 0 || !node)
        return;
    if (node == m_renaming && node->text(0) != m_renameOldText) {
        const QString text = node->text(0);
        const QString old = m_renameOldText;
        // The rename state is cleared before the item is called, so a further itemChanged raised
        // on the way is not taken for a second rename.
        m_renaming = nullptr;
        m_renameAllowed = false;
        InfoItem *item = ItemOf(node);
        bool renamed = false;
        {
            WaitCursor wait;
            renamed = item && item->Rename(text);
        }
        if (!renamed) {
            // Writing the old label back is itself a change of the node, hence the guard.
            m_changingCheck = true;
            node->setText(0, old);
            m_changingCheck = false;
        }
        NotifySelection();
        return;
    }
    // A click on a check box.
    InfoItem *item = ItemOf(node);
    // SetNodeCheck keeps the box and m_checked equal, so a difference between them means that the
    // user turned the box over.
    if (item && (m_mode & ModeCheckBoxes) && (node->checkState(0) == Qt::Checked) != (item->m_checked != 0)) {
        const bool checked = node->checkState(0) == Qt::Checked;
        // The box is put back first because ToggleCheck turns it over itself. An unchecked item
        // that was clicked shows Checked here, goes back to Unchecked, and ToggleCheck then checks
        // it together with its subtree.
        SetNodeCheck(NodeHandle(node), !checked);
        ToggleCheck(node);
    }
}

bool VAdminTreeCtrl::OnCommand(int id)
{
    QTreeWidgetItem *node = currentItem();
    InfoItem *item = ItemOf(node);
    switch (id) {
    // Answered as handled, with nothing done.
    case 1024:
        return true;
    // Stands before the test for an item, since a refresh needs only a current node.
    case VAdminCmd::Refresh:
        if (node)
            RefreshBranch(node);
        return true;
    default:
        break;
    }
    // Without an item nothing can be done, yet the tree's own commands still count as handled so
    // that they are not offered elsewhere; other ids are reported as unknown.
    if (!item)
        return std::find(std::begin(kTreeCommands), std::end(kTreeCommands), id) != std::end(kTreeCommands);
    // Commands outside kTreeCommands go to the fallback when one is set, and its answer is final.
    // The cases for rights, work logs and messages below are therefore reached only in a tree
    // without a fallback.
    if (m_commandFallback && std::find(std::begin(kTreeCommands), std::end(kTreeCommands), id) == std::end(kTreeCommands))
        return m_commandFallback(id, item);
    switch (id) {
    case VAdminCmd::Create:
    case VAdminCmd::CreateGroup: {
        WaitCursor wait;
        // The new member shows in the group that got it (a user node makes
        // it in its own group), selected, with every open branch kept open.
        QTreeWidgetItem *group = item->HoldsChildren() || !node->parent() ? node : node->parent();
        // The group must be loaded before its ids are noted; otherwise the list would be empty and
        // its first old member would pass for the new one.
        LoadNodeChildren(NodeHandle(group));
        const QStringList groupPath = KeyPath(group);
        const QList<int32_t> before = ChildIds(group);
        const int made = id == VAdminCmd::Create ? item->CreateChild(nullptr) : item->CreateGroup();
        // Creating a group refreshes the branch whatever the result, while a new member does so
        // only on success.
        if ((made || id == VAdminCmd::CreateGroup) && currentItem())
            RefreshBranch(currentItem());
        if (made)
            SelectNewChild(groupPath, before);
        return true;
    }
    case VAdminCmd::RemoveFromGroup:
        DeleteSelection();
        return true;
    case VAdminCmd::DeleteCompletely:
        DeleteSelectionCompletely();
        return true;
    case VAdminCmd::Duplicate: {
        WaitCursor wait;
        if (item->Duplicate())
            RefreshBranch(currentItem());
        else
            AskUser(QStringLiteral("Ошибка при дупликации!"), QString(), VMB::Ok | VMB::IconHand);
        return true;
    }
    case VAdminCmd::Groups:
        if (item->ShowGroups()) {
            // Group membership shows in several branches, so the whole users root is loaded again
            // and not just the current node.
            RefreshBranch(m_usersRoot);
        }
        return true;
    case VAdminCmd::ImportAccounts:
        if (AskUser(QStringLiteral("Вы уверены, что хотите импортировать учётные записи компьютера?"), QString(),
                    VMB::OkCancel | VMB::IconQuestion) == VMB::IdOk) {
            WaitCursor wait;
            if (item->ImportNtUsers() && currentItem())
                RefreshBranch(currentItem());
        }
        return true;
    case VAdminCmd::Rename:
    case VAdminCmd::RenameF2:
        // Both rename commands allow the edit they start.
        StartRename(true);
        return true;
    case VAdminCmd::ShowAllInGroup: {
        WaitCursor wait;
        // Flips the lowest bit, which the context menu shows inverted: the entry is ticked while
        // the bit is 0. The children depend on it and are loaded anew.
        item->m_showAll ^= 1;
        RefreshBranch(node);
        return true;
    }
    case VAdminCmd::Properties:
        // Only the item is read again, without reloading its children; the notice then lets the
        // other panes follow.
        if (item->ShowProperties()) {
            item->Refresh();
            NotifySelection();
        }
        return true;
    case VAdminCmd::Rights:
        if (item->ShowRights()) {
            item->Refresh();
            NotifySelection();
        }
        return true;
    case VAdminCmd::WorkLogs:
        if (const int32_t *identity = item->GetIdentity())
            ShowWorkLog(VURL(), *identity, this);
        return true;
    case VAdminCmd::SendMessage:
        if (const int32_t *identity = item->GetIdentity()) {
            // Without a sender the command counts as handled but does nothing, and the notice is
            // sent only after the sender has run.
            if (const VAdminMessageSender sender = AdminMessageSender()) {
                sender(window(), {*identity});
                Notify(MakeMessage<&RWM_MAINFRAME_GETONLINEMESSAGE>(0));
            }
        }
        return true;
    default:
        return false;
    }
}

int VAdminTreeCtrl::SelectMemberOf(int32_t member, int32_t group)
{
    // Finds a member either directly under the users root or inside the given group, and returns 1
    // when it was selected.
    if (!m_usersRoot || member == 0)
        return 0;
    LoadNodeChildren(NodeHandle(m_usersRoot));
    for (int i = 0; i < m_usersRoot->childCount(); ++i) {
        QTreeWidgetItem *top = m_usersRoot->child(i);
        InfoItem *item = ItemOf(top);
        const int32_t *identity = item ? item->GetIdentity() : nullptr;
        if (!identity)
            continue;
        // A top-level node with the member's id wins over one inside the group if it comes first.
        // For member 12 in group 5, a top node 3 is skipped, node 5 is loaded, and its child 12 is
        // selected.
        if (*identity == member) {
            SelectNode(NodeHandle(top));
            return 1;
        }
        if (*identity != group)
            continue;
        // The members of that group only: its subgroups are not searched.
        LoadNodeChildren(NodeHandle(top));
        for (int j = 0; j < top->childCount(); ++j) {
            InfoItem *child = ItemOf(top->child(j));
            const int32_t *childIdentity = child ? child->GetIdentity() : nullptr;
            if (childIdentity && *childIdentity == member) {
                top->setExpanded(true);
                SelectNode(NodeHandle(top->child(j)));
                return 1;
            }
        }
    }
    return 0;
}

QMenu *VAdminTreeCtrl::BuildContextMenu(QTreeWidgetItem *node)
{
    InfoItem *item = ItemOf(node);
    if (!item)
        return nullptr;
    VItemMenu entries;
    // The item decides what the menu holds; with nothing to show the result is null and no menu is
    // created.
    if (!item->FillTreeMenu(entries) || entries.items.isEmpty())
        return nullptr;
    // The caller deletes the menu after use; as a child of the tree it would otherwise stay until
    // the tree goes.
    auto *menu = new QMenu(this);
    FillItemMenu(menu, entries);
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == VAdminCmd::ShowAllInGroup) {
            action->setCheckable(true);
            action->setChecked(!(item->m_showAll & 1));
        }
    }
    return menu;
}

bool VAdminTreeCtrl::OnCmdMsg(int commandId)
{
    return OnCommand(commandId);
}

int VAdminTreeCtrl::OnUpdateCmd(int commandId)
{
    // The answer is -1 for a command that is not the tree's, 0 for one that cannot run now and 1
    // for one that can.
    if (std::find(std::begin(kTreeCommands), std::end(kTreeCommands), commandId) == std::end(kTreeCommands))
        return -1;
    if (commandId == VAdminCmd::Refresh)
        return currentItem() ? 1 : 0;
    InfoItem *item = ItemOf(currentItem());
    if (!item)
        return 0;
    // Availability is read from the same entries that make up the context menu, so a command is
    // enabled exactly when the item's menu offers it, submenus included.
    VItemMenu menu;
    item->FillTreeMenu(menu);
    return MenuHas(menu, commandId) ? 1 : 0;
}

void VAdminTreeCtrl::AttachToFrame(VMainFrameInterface *)
{
    const VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    // The owner is set before the roots are filled, so a notice sent during the filling already
    // has a receiver.
    SetOwnerWindow(context->MainWindowTarget());
    InitImages();
    FillRoots();
}

int VAdminTreeCtrl::OnDropItems(int kind, const QStringList &items, QTreeWidgetItem *target, Qt::DropAction effect)
{
    if (IsDirectoryRestricted())
        return 0;
    InfoItem *item = ItemOf(target);
    if (!item)
        return 0;
    WaitCursor wait;
    // Zero above means that the drop was refused by the tree; here the item decides.
    return item->AcceptDrop(kind, items, int(effect));
}

QString VAdminTreeCtrl::GetItemReference(QTreeWidgetItem *node)
{
    InfoItem *item = ItemOf(node);
    if (!item || IsDirectoryRestricted())
        return QString();
    QString text;
    return item->GetReferenceText(text);
}

int VAdminTreeCtrl::GetCheckedIds(QList<int32_t> &ids)
{
    // The result is 0 with an empty list when there is no session or the request fails, and 1
    // otherwise, even if nothing is checked.
    ids.clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    QList<VUserListEntry> rows;
    QList<VIdPair> pairs;
    VRequestStatus status;
    if (!session->GetUsersAndGroups(rows, pairs, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // An id is left out when a group already taken holds it, directly or
    // through groups inside it; the walk up the groups stops on a cycle.
    const auto inTakenGroup = [&](int32_t id) {
        QSet<int32_t> seen{id};
        QList<int32_t> pending{id};
        while (!pending.isEmpty()) {
            const int32_t member = pending.takeLast();
            for (const VIdPair &pair : std::as_const(pairs)) {
                // The first id of a pair is the group and the second its member. With pairs 5-8
                // and 8-12 and group 5 already taken, id 12 leads up to 8, then to 5, and is left
                // out.
                if (pair.GetSecond() != member || seen.contains(pair.GetFirst()))
                    continue;
                if (ids.contains(pair.GetFirst()))
                    return true;
                seen.insert(pair.GetFirst());
                pending.append(pair.GetFirst());
            }
        }
        return false;
    };
    const auto take = [&](int32_t id) {
        if (!ids.contains(id) && !inTakenGroup(id))
            ids.append(id);
    };
    QSet<int32_t> shown;
    QList<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    // Nodes come off the stack with a group ahead of its members, so a checked group is already
    // taken when the members below it are tried.
    while (!stack.isEmpty()) {
        QTreeWidgetItem *node = stack.takeLast();
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.append(node->child(i));
        InfoItem *item = ItemOf(node);
        const int32_t *identity = item ? item->GetIdentity() : nullptr;
        if (!identity)
            continue;
        // Noted whether checked or not: a node that is shown speaks for its id, and the pass over
        // m_listedIds below must not add it again.
        shown.insert(*identity);
        if (item->m_checked)
            take(*identity);
    }
    // Listed ids no loaded node shows were never open to the user's marks:
    // they stay as they were given.
    if (m_mode & ModeCheckBoxes) {
        for (const int32_t id : std::as_const(m_listedIds)) {
            if (!shown.contains(id))
                take(id);
        }
    }
    return 1;
}

int VAdminTreeCtrl::CheckIds(const QList<int32_t> &ids)
{
    // Kept for nodes that are not loaded yet; MarkLoadedChildren looks their ids up here when they
    // come. Nodes already present are marked below, and marks on ids outside the list are not
    // taken off.
    m_listedIds = ids;
    QList<QTreeWidgetItem *> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem *node = stack.takeLast();
        for (int i = node->childCount() - 1; i >= 0; --i)
            stack.append(node->child(i));
        InfoItem *item = ItemOf(node);
        const int32_t *identity = item ? item->GetIdentity() : nullptr;
        if (identity && ids.contains(*identity))
            SetNodeCheck(NodeHandle(node), true);
    }
    return 1;
}

// --- input ------------------------------------------------------------------------------------

void VAdminTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class runs, because that call may change the current node and so send
    // the notice that carries this flag.
    m_byMouse = 1;
    VTreeCtrlBase::mousePressEvent(event);
}

void VAdminTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidgetItem *node = itemAt(event->position().toPoint());
    if (!node)
        return;
    // Loaded first, so that a branch showing just its placeholder is not mistaken for a node with
    // children.
    LoadNodeChildren(NodeHandle(node));
    if (node->childCount() == 0) {
        if (IsInDialog()) {
            if (m_mode & ModeCheckBoxes) {
                // After turning the box over, the event still goes on to the base class, unlike in
                // the branches that close the dialog.
                ToggleCheck(node);
            } else if (m_mode & ModeUsersRoot) {
                if (auto *dialog = qobject_cast<QDialog *>(window()))
                    dialog->accept();
                return;
            }
        } else if ((m_mode & ModeFolderRoots) && ItemOf(node) && ItemOf(node)->GetDocumentRecord()) {
            // A document picked with a double click ends the picker.
            if (auto *dialog = qobject_cast<QDialog *>(window()))
                dialog->accept();
            return;
        } else if (InfoItem *item = ItemOf(node); item && item->HasDefaultAction()) {
            // A result of 1 means that the action changed something worth reloading. Either way
            // the base class does not see the double click.
            if (item->DoDefaultAction() == 1 && currentItem())
                RefreshBranch(currentItem());
            return;
        }
    }
    VTreeCtrlBase::mouseDoubleClickEvent(event);
}

void VAdminTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu called from the keyboard belongs to the current node, wherever the mouse pointer
    // stands; it then opens at the middle of that row.
    QTreeWidgetItem *node = event->reason() == QContextMenuEvent::Keyboard ? currentItem() : itemAt(event->pos());
    if (!node)
        return;
    // OnCommand acts on the current node, so the node under the pointer has to become current
    // before a command is chosen.
    setCurrentItem(node);
    std::unique_ptr<QMenu> menu(BuildContextMenu(node));
    if (!menu)
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(visualItemRect(node).center())
                                                                     : event->globalPos();
    QAction *chosen = menu->exec(at);
    // A closed menu gives null, and an entry without data has no command to run.
    if (chosen && chosen->data().isValid())
        OnCommand(chosen->data().toInt());
}

void VAdminTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    // Set before the base class moves the selection, so a move with the arrow keys is announced as
    // one from the keyboard.
    m_byMouse = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key stops here with a beep, so it does not go on to press a dialog's default button.
        QApplication::beep();
        return;
    case Qt::Key_Space:
        if (m_mode & ModeCheckBoxes) {
            ToggleCheck(currentItem());
            return;
        }
        break;
    case Qt::Key_Delete:
        DeleteSelection();
        return;
    case Qt::Key_F2:
        // Renaming by key needs the item's own permission; for others the key is swallowed.
        if (InfoItem *item = ItemOf(currentItem()); item && (item->m_flags & InfoItem::FlagRenamable))
            OnCommand(VAdminCmd::Rename);
        return;
    case Qt::Key_F5:
        if (currentItem())
            RefreshBranch(currentItem());
        return;
    case Qt::Key_Tab:
        // Tab arrives here because focusNextPrevChild declines to move the focus itself.
        Notify(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(this));
        return;
    default:
        break;
    }
    VTreeCtrlBase::keyPressEvent(event);
}

bool VAdminTreeCtrl::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    // Tab is the tree's: it tells the owner, which moves to the next pane.
    return false;
}

void VAdminTreeCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!(m_mode & ModeDirectory)) {
        VTreeCtrlBase::drawRow(painter, option, index);
        return;
    }
    QTreeWidgetItem *node = itemFromIndex(index);
    InfoItem *item = ItemOf(node);
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    // In directory mode the rows drawn as usual are those without an item, the selected ones, the
    // marked ones and the users root; the others are greyed.
    if (!item || selected || item->IsMarked() ||
        item->GetClassName().compare(QLatin1String("UserRootInfoItem"), Qt::CaseInsensitive) == 0) {
        VTreeCtrlBase::drawRow(painter, option, index);
        return;
    }
    // The option is const and shared with the view, so the grey text colour goes into a copy.
    QStyleOptionViewItem grey = option;
    grey.palette.setColor(QPalette::Text, QColor(0x6C, 0x6C, 0x6C));
    VTreeCtrlBase::drawRow(painter, grey, index);
}
