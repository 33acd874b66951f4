// The folder tree: filling from the server, selection and saved state.

#include "vfoldertreectrl.h"

#include "cclientapp.h"
#include "cmainframe.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdlgviewsettings.h"
#include "vfoldertreeservices.h"
#include "vprotocol.h"
#include "vrequeststatus.h"
#include "vscriptline.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"
#include "vwaitcursor.h"
#include "vstartuptimes.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>

namespace {

// Item data role under which each node keeps the index of its picture, beside the icon itself, so
// that the index can be read back without comparing icons.
constexpr int kImageRole = Qt::UserRole + 1;

// The one tree that Instance() hands out. SetOwnerFrame sets it, so a tree that was built but not
// yet attached is not found here. The QPointer turns null by itself when the widget is destroyed.
QPointer<VFolderTreeCtrl> &TheTree()
{
    static QPointer<VFolderTreeCtrl> tree;
    return tree;
}

VClientSettings *Settings()
{
    return VClientSettings::Instance();
}

// The label editor: it starts with the folder name alone (no count) and
// hands the typed text to the tree, which renames on the server and sets
// the label itself.
class VFolderLabelDelegate : public QStyledItemDelegate
{
public:
    explicit VFolderLabelDelegate(VFolderTreeCtrl *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // An editor that is not a line edit is left as it is. The shown label may carry more than
        // the name, so the name comes from the folder record, and the label serves only for a node
        // without one.
        auto *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            return;
        const VFolderInfo *info = VFolderTreeBase::ItemData(m_tree->itemFromIndex(index));
        line->setText(info ? info->folder.GetName() : index.data().toString());
        line->selectAll();
    }
    // The model is deliberately left untouched. The typed text is only kept here until closeEditor
    // arrives, because the label may change only through the tree's own rename.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            m_text = line->text();
        m_committed = true;
    }

    // What the edit gave: a text, or nothing when it was cancelled.
    bool TakeResult(QString *text) const
    {
        const bool committed = m_committed;
        *text = m_text;
        // Taking the result also clears it. Otherwise a cancelled edit that follows a committed
        // one would hand over the earlier text as if it had just been typed.
        m_committed = false;
        m_text.clear();
        return committed;
    }

private:
    VFolderTreeCtrl *m_tree;
    // Mutable because Qt declares setModelData const, yet that call is where the result has to be
    // kept.
    mutable QString m_text;
    mutable bool m_committed = false;
};

} // namespace

VFolderTreeCtrl::VFolderTreeCtrl(QWidget *parent)
    : VFolderTreeBase(parent)
{
    setRootIsDecorated(true);
    // No click or key opens the label editor by itself; an edit has to be started by code, which
    // lets m_editing be known when the editor closes.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
    setUniformRowHeights(true);
    setAnimated(false);
    // setItemDelegate does not take ownership, so the tree is passed as the delegate's parent and
    // deletes it.
    auto *delegate = new VFolderLabelDelegate(this);
    setItemDelegate(delegate);
    // Qt commits an accepted edit through setModelData before it emits closeEditor, and a
    // cancelled one emits closeEditor alone. By this point TakeResult can therefore tell the two
    // apart, and a cancelled edit reaches OnEndLabelEdit as a null text.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this, delegate](QWidget *, QAbstractItemDelegate::EndEditHint) {
        QString text;
        const bool committed = delegate->TakeResult(&text);
        // The persistent index follows the row while the editor is open and turns invalid if the
        // node is removed meanwhile; OnEndLabelEdit then gets a null item. It is reset before the
        // call, so that no edit counts as running while the result is handled.
        QTreeWidgetItem *item = m_editing.isValid() ? itemFromIndex(m_editing) : nullptr;
        m_editing = QPersistentModelIndex();
        OnEndLabelEdit(item, committed ? &text : nullptr);
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { OnCurrentItemChanged(current); });
}

VFolderTreeCtrl::~VFolderTreeCtrl()
{
    // The base classes' ends must not call back into this part.
    disconnect(this, nullptr, this, nullptr);
    // The delegate is a child object and outlives this destructor body, so its closeEditor
    // connection has to be cut separately from the tree's own connections above.
    if (QAbstractItemDelegate *delegate = itemDelegate())
        delegate->disconnect(this);
    // Must run here, while the nodes still exist: the QTreeWidget destructor deletes them.
    SaveExpandedState();
    // Only the registered tree removes the handler. If another tree has been attached since, the
    // handler now serves that one and has to stay.
    if (TheTree() == this)
        VDlgViewSettings::SetFolderReannounceHandler(nullptr);
    // The hub drops subscribers that are gone; the main window's hub may
    // itself be gone already when its panes are destroyed.
}

VFolderTreeCtrl *VFolderTreeCtrl::Instance()
{
    return TheTree();
}

void VFolderTreeCtrl::RegisterPaneControl()
{
    VPaneControls::Register(kPaneLeftView, [](QWidget *parent) { return new VFolderTreeCtrl(parent); });
}

void VFolderTreeCtrl::SetServer(VFolderTreeServer *server)
{
    m_server = server;
}

// A server given through SetServer takes precedence. Without one, a default is made on first use
// and kept for the life of the tree; the const_cast is there because this is creation on demand
// inside a const getter.
VFolderTreeServer &VFolderTreeCtrl::Server() const
{
    if (m_server)
        return *m_server;
    auto *self = const_cast<VFolderTreeCtrl *>(this);
    if (!self->m_defaultServer)
        self->m_defaultServer = std::make_unique<VFolderTreeServer>();
    return *self->m_defaultServer;
}

bool VFolderTreeCtrl::IsAdministratorMode() const
{
    return (Server().ServerFlags() & VServerFlag::Administrator) != 0;
}

void VFolderTreeCtrl::ShowStatusError(const VRequestStatus &status, uint32_t style)
{
    AskUser(status.GetText(), QString(), style);
}

void VFolderTreeCtrl::SetStatusText(int stringId)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetStatusTextId(stringId);
}

void VFolderTreeCtrl::ClearStatusText()
{
    if (VClientContext *context = VClientContext::Instance())
        context->ClearStatusText();
}

// --- attaching and filling -----------------------------------------------------

void VFolderTreeCtrl::AttachToFrame(VMainFrameInterface *frame)
{
    SetOwnerFrame(dynamic_cast<CMainFrame *>(frame));
}

// A null frame gives a null hub: the tree is then filled as usual but subscribes to no messages or
// commands.
int VFolderTreeCtrl::SetOwnerFrame(CMainFrame *frame)
{
    return SetOwnerFrame(frame, frame ? &frame->Hub() : nullptr);
}

int VFolderTreeCtrl::SetOwnerFrame(VMessageTarget *owner, VSubscriptionHub *hub)
{
    SetOwner(owner);
    m_hub = hub;
    if (hub) {
        for (const VMessageId id :
             {RWM_TREE_UPDATE_ITEM, RWM_LIST_LISTVIEWMODIFIED, RWM_EV_BOSSWINDOW_LOGIN, RWM_EV_BOSSWINDOW_STOP_OPERATION,
              RWM_TREE_GOTOFOLDER, RWM_EV_BOSSWINDOW_CANCLOSE, RWM_FOLDER_ADDED, RWM_EV_BOSSWINDOW_REFRESH,
              RWM_RVMANAGER_GET_TREE_PARENT_FOLDER, RWM_OPTIONS_CHANGED, RWM_REFRESH_BY_HANDLE})
            hub->SubscribeMessage(id, this);
        for (const int command : {VFolderCmd::NewFolder, VFolderCmd::SwitchTree, VFolderCmd::SearchFolders})
            hub->SubscribeCommand(static_cast<uint32_t>(command), this);
    }
    // Set before FillRoot, so that code reached while the tree fills already finds this tree
    // through Instance().
    TheTree() = this;
    // Deleting a list's saved settings refills the list: the folder is
    // announced again as after a click.
    VDlgViewSettings::SetFolderReannounceHandler([] {
        // The tree is looked up when the handler runs rather than captured, so a tree that is gone
        // by then is skipped. Mode 1 is the value OnCurrentItemChanged passes for a change made by
        // mouse.
        if (VFolderTreeCtrl *tree = Instance())
            tree->NotifyItemSelected(tree->GetCurrentItem(), 1);
    });
    CreateImageList();
    FillRoot();
    return 0;
}

// Builds the top level in a fixed order: the server node (administrators only), the personal
// folder, the archive root, then the templates folder. Saved expansion is restored next, and the
// start folder is chosen last, since both need the nodes to be there. Returns 1 when filled, and 0
// when the server root could not be read or neither main folder was found.
int VFolderTreeCtrl::FillRoot()
{
    VStartupTimes::Mark("tree: filling");
    WaitCursor wait;
    VFolderTreeServer &server = Server();
    VClientSettings *settings = Settings();
    VRequestStatus status;
    if (!server.GetServerInfo(m_serverInfo, status))
        ShowStatusError(status, VMB::Ok | VMB::IconHand);

    if (IsAdministratorMode()) {
        auto info = std::make_unique<VFolderInfo>();
        info->kind = VFolderInfo::kKindFolder;
        VRequestStatus rootStatus;
        VFolderRecord root;
        const bool read = server.GetFolder(0, root, rootStatus);
        // The node goes in before the result of the read is checked, so after a failure the server
        // is still shown, but without a folder record. ItemData then gives nothing for it, and
        // SelectFolder and OpenPathTo take that as a tree they cannot search.
        auto *node = new VFolderNode(nullptr);
        node->setText(0, m_serverInfo.GetText());
        node->setIcon(0, Images().value(VFolderImage::Server));
        node->setData(0, kImageRole, VFolderImage::Server);
        insertTopLevelItem(0, node);
        if (!read) {
            ShowStatusError(rootStatus, VMB::Ok | VMB::IconHand);
            return 0;
        }
        info->folder = root;
        node->SetInfo(std::move(info));
        ExpandFolder(node);
        node->setExpanded(true);
    }

    VClientContext *context = VClientContext::Instance();
    const int32_t personal = context ? context->PersonalFolder() : -1;
    VRequestStatus personalStatus;
    // Passing a status keeps a failed read of the personal folder silent, while the archive root
    // below passes none and shows its error at once. One of the two is enough to go on.
    QTreeWidgetItem *personalNode = InsertTopFolder(nullptr, personal, nullptr, &personalStatus);
    QTreeWidgetItem *archiveNode = InsertTopFolder(nullptr, m_serverInfo.GetHRootFolder(), nullptr, nullptr);
    if (!personalNode && !archiveNode) {
        AskUser(LoadResString(63464), QString(), VMB::Ok | VMB::IconAsterisk);
        // The program ends in order (layout and settings saved, session
        // ended) once its loop runs, rather than by a bare quit.
        QPointer<VFolderTreeCtrl> self(this);
        // With the tree as context object, the timer is dropped if the tree is destroyed first.
        // The call also waits until FillRoot and its callers have returned.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            if (self->m_endProgram)
                self->m_endProgram(-1);
            else if (CMainFrame *frame = CMainFrame::Instance())
                frame->QuitInOrder(-1);
        });
        return 0;
    }
    AddTemplatesRoot(false);
    if (!settings || settings->m_SaveExpandedTree)
        RestoreExpandedState();

    // With this option the start goes to the personal folder and opens it. If that fails, the
    // first top node is chosen, with a message only when the server reported an error; a personal
    // handle of -1 means no request is made.
    if (settings && settings->m_GotoHomeDirAtLogin) {
        QTreeWidgetItem *node = nullptr;
        VRequestStatus homeStatus;
        if (personal != -1)
            node = SelectFolder(personal, true, &homeStatus);
        if (!node) {
            if (homeStatus.Failed())
                AskUser(FormatResString(63385, {homeStatus.GetText()}), QString(), VMB::Ok | VMB::IconAsterisk);
            setCurrentItem(topLevelItem(0));
        }
    } else {
        CClientApp *app = CClientApp::Instance();
        // When a script was given on the command line, the last used folder is not selected here.
        if (!app || !app->CommandLine().HasOption(QStringLiteral("Script"))) {
            VRequestStatus lastStatus;
            SelectFolder(settings ? settings->m_LastUsedFolder : 0, false, &lastStatus);
            if (lastStatus.Failed())
                setCurrentItem(topLevelItem(0));
        }
    }
    // Runs after the choice above and overrides it: on a first start the archive is chosen and
    // opened, provided it could be read.
    if (settings && settings->m_firstStart) {
        if (personalNode)
            personalNode->setExpanded(true);
        if (archiveNode) {
            setCurrentItem(archiveNode);
            archiveNode->setExpanded(true);
        }
    }
    // Reached only after a complete fill; both early returns above leave the flag as it was.
    VFrameGlobals::TreeFilled() = true;
    VStartupTimes::Mark("tree: filled");
    return 1;
}

// Label editing is switched off before the nodes go, and the fill then starts from an empty tree.
// Item pointers held across this call are invalid afterwards; keep handles instead, as the login
// message does.
int VFolderTreeCtrl::Reload()
{
    m_labelEditAllowed = false;
    DeleteAllNodes();
    return FillRoot();
}

// Reads one folder and adds a node for it. The caller decides who reports a failure: with a status
// the error is handed back silently, without one it is shown here. No node is added in either
// case.
QTreeWidgetItem *VFolderTreeCtrl::InsertTopFolder(QTreeWidgetItem *parent, int32_t handle, QTreeWidgetItem *after,
                                                  VRequestStatus *status)
{
    VFolderRecord record;
    VRequestStatus local;
    if (!Server().GetFolder(handle, record, local)) {
        if (status)
            *status = local;
        else
            ShowStatusError(local, VMB::Ok | VMB::IconHand);
        return nullptr;
    }
    return InsertFolderNode(parent, record, after);
}

// Adds the node behind a given sibling, or at the end when after is null. For example, with after
// at index 2 the new node goes to index 3. The text is set only after insertion, because the look
// depends on the node's parent.
QTreeWidgetItem *VFolderTreeCtrl::InsertFolderNode(QTreeWidgetItem *parent, const VFolderRecord &record,
                                                   QTreeWidgetItem *after)
{
    auto info = std::make_unique<VFolderInfo>();
    info->kind = VFolderInfo::kKindFolder;
    info->folder = record;
    auto *node = new VFolderNode(std::move(info));
    if (parent) {
        const int at = after ? parent->indexOfChild(after) + 1 : parent->childCount();
        parent->insertChild(at, node);
    } else {
        const int at = after ? indexOfTopLevelItem(after) + 1 : topLevelItemCount();
        insertTopLevelItem(at, node);
    }
    UpdateNodeText(node, node->Info());
    return node;
}

void VFolderTreeCtrl::ApplyNodeLook(QTreeWidgetItem *item, const VFolderInfo &info)
{
    int image = VFolderImage::NotFolder;
    // Handle 0 alone is not enough: the node must also stand at the top of an administrator's
    // tree. The archive root may appear elsewhere with its ordinary folder look.
    if (info.Handle() == 0 && !item->parent() && IsAdministratorMode()) {
        // The server node keeps the server's text and the computer.
        image = VFolderImage::Server;
        item->setText(0, m_serverInfo.GetText());
    } else {
        item->setText(0, FolderNodeText(info.folder));
        // A folder's picture depends on its record, on whether it is shown as a link at this
        // place, and on whether its handle is marked. Other kinds keep the NotFolder picture.
        if (info.kind == VFolderInfo::kKindFolder)
            image = FolderImageIndex(info.folder, IsLinkNode(item) != 0, IsMarked(info.Handle()));
    }
    QIcon icon;
    if (image == VFolderImage::Server) {
        icon = Images().value(image);
    } else {
        // Folder pictures come in pairs: the index is the normal state and the next one the
        // selected state, so index 4 would use 4 and 5. The server picture has no partner and is
        // used alone.
        icon.addPixmap(Images().value(image).pixmap(16, 16), QIcon::Normal);
        icon.addPixmap(Images().value(image + 1).pixmap(16, 16), QIcon::Selected);
    }
    item->setIcon(0, icon);
    item->setData(0, kImageRole, image);
    // Children are read only when a node is opened, so the expander must follow the server's count
    // instead of the children present; otherwise an unread folder could not be opened.
    item->setChildIndicatorPolicy(info.folder.GetSubFolderCount() != 0 ? QTreeWidgetItem::ShowIndicator
                                                                       : QTreeWidgetItem::DontShowIndicator);
    if (IsAdministratorMode() && (info.folder.GetFlags() & VTreeFolderFlag::Flag800))
        item->setForeground(0, Flag800TextColour(palette().color(QPalette::WindowText)));
    else
        item->setData(0, Qt::ForegroundRole, QVariant());
}

QTreeWidgetItem *VFolderTreeCtrl::UpdateNodeText(QTreeWidgetItem *item, VFolderInfo *info)
{
    if (item && info)
        ApplyNodeLook(item, *info);
    return item;
}

// Replaces the record inside the existing info. On failure the error is shown, 0 is returned and
// the old record stays, so the node keeps its last known text.
int VFolderTreeCtrl::ReadFolderRecord(VFolderInfo *info)
{
    if (!info)
        return 0;
    VFolderRecord record;
    VRequestStatus status;
    if (!Server().GetFolder(info->Handle(), record, status)) {
        ShowStatusError(status, VMB::Ok | VMB::IconHand);
        return 0;
    }
    info->folder = record;
    return 1;
}

void VFolderTreeCtrl::RefreshNodeRecord(QTreeWidgetItem *item)
{
    VFolderInfo *info = ItemData(item);
    if (ReadFolderRecord(info))
        UpdateNodeText(item, info);
}

// Reads the node and its direct children again and then announces it. The loaded mark has to be
// taken off first, because ExpandFolder returns at once for a loaded node.
void VFolderTreeCtrl::RefreshNode(QTreeWidgetItem *item, int mode)
{
    VFolderInfo *info = ItemData(item);
    if (!info)
        return;
    info->SetLoaded(false);
    ExpandFolder(item);
    NotifyItemSelected(item, mode);
}

// Reads a node's children from the server, once, until someone clears the loaded mark. It does not
// open the node on screen; callers use setExpanded for that. Returns 1 when it did the reading and
// 0 when there was nothing to do.
int VFolderTreeCtrl::ExpandFolder(QTreeWidgetItem *item)
{
    VFolderInfo *info = ItemData(item);
    if (!info || info->IsLoaded())
        return 0;
    WaitCursor wait;
    // Holds m_loading true for exactly this call, whichever way it ends. The CANCLOSE message
    // reads the flag to refuse closing in the meantime.
    struct Loading
    {
        bool &flag;
        explicit Loading(bool &f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(m_loading);
    SetStopFlag(false);
    // The old children and everything below them are deleted here, so pointers to nodes under this
    // item are invalid afterwards. Callers that need such a node again look it up by handle.
    const QList<QTreeWidgetItem *> children = item->takeChildren();
    qDeleteAll(children);
    // The record is read again before its subfolder count is used. A count of 0 then saves the
    // second request to the server.
    RefreshNodeRecord(item);
    if (info->folder.GetSubFolderCount() != 0) {
        SetStatusText(63672);
        VFolderRecordArray folders;
        VRequestStatus status;
        const bool read = Server().GetSubFolders(info->Handle(), folders, status);
        ClearStatusText();
        if (read) {
            SetStatusText(63652);
            // Painting is held back while the children go in, so a large folder is drawn once and
            // not per node.
            setUpdatesEnabled(false);
            for (const VFolderRecord &folder : folders)
                InsertFolderNode(item, folder, nullptr);
            setUpdatesEnabled(true);
            ClearStatusText();
        } else {
            ShowStatusError(status, VMB::Ok | VMB::IconHand);
        }
    }
    info->SetLoaded(true);
    return 1;
}

void VFolderTreeCtrl::OnItemExpanding(QTreeWidgetItem *item)
{
    if (StopFlag())
        return;
    ExpandFolder(item);
    VFolderTreeBase::OnItemExpanding(item);
}

// Walks the tree from the top and returns the first match. Only nodes already read can be found,
// so null does not mean the folder is missing on the server. A folder shown at several places
// yields the uppermost one.
QTreeWidgetItem *VFolderTreeCtrl::FindNodeByHandle(int32_t handle) const
{
    for (QTreeWidgetItemIterator it(const_cast<VFolderTreeCtrl *>(this)); *it; ++it) {
        const VFolderInfo *info = ItemData(*it);
        if (info && info->Handle() == handle)
            return *it;
    }
    return nullptr;
}

// A node is a link when it stands under a folder other than the parent its record names. A record
// with parent 12 shown under folder 30 is a link; a record with parent -1 under folder 0 is not,
// as both count as 0. Top nodes are never links.
int VFolderTreeCtrl::IsLinkNode(QTreeWidgetItem *item) const
{
    if (!item || !item->parent())
        return 0;
    const VFolderInfo *info = ItemData(item);
    const VFolderInfo *parent = ItemData(item->parent());
    if (!info || !parent)
        return 0;
    // Top folders name no parent (-1); under the archive's root (0) they are
    // at home.
    const auto home = [](int32_t handle) { return handle < 0 ? 0 : handle; };
    return home(info->folder.GetHParent()) != home(parent->Handle()) ? 1 : 0;
}

// Chooses the folder with this handle, opening the way to it where needed, and returns its node or
// null. A read error goes to status if given and is shown otherwise.
QTreeWidgetItem *VFolderTreeCtrl::SelectFolder(int32_t handle, bool expand, VRequestStatus *status)
{
    WaitCursor wait;
    // The templates folder is shown as a top folder of its own only when the
    // shown folders do not lead to it: a second node of it would be a
    // second "Шаблоны" beside the one in the archive.
    const bool templates = handle == m_serverInfo.GetHTemplatesFolder();
    if (templates && !TemplatesRootShown() && !FindNodeByHandle(handle)) {
        VRequestStatus quiet;
        // The error of this attempt is dropped on purpose: if the path does not lead there, the
        // folder is added at the top, whatever the settings say.
        if (!OpenPathTo(handle, quiet))
            AddTemplatesRoot(true);
    }
    QTreeWidgetItem *node = FindNodeByHandle(handle);
    if (node) {
        bool first = true;
        // Opens every node above the found one so that it becomes visible. The node's own children
        // are read anew once, on the first pass; a top node has nothing above it, so the loop does
        // not run and its children stay as they are.
        for (QTreeWidgetItem *above = node->parent(); above; above = above->parent()) {
            if (first) {
                if (VFolderInfo *info = ItemData(node))
                    info->SetLoaded(false);
                ExpandFolder(node);
                first = false;
            }
            above->setExpanded(true);
        }
    } else {
        if (!ItemData(topLevelItem(0)))
            return nullptr;
        VRequestStatus local;
        OpenPathTo(handle, local);
        if (local.Failed()) {
            if (status)
                *status = local;
            else
                ShowStatusError(local, VMB::Ok | VMB::IconHand);
        }
        node = FindNodeByHandle(handle);
    }
    if (!node)
        return nullptr;
    setCurrentItem(node);
    if (expand)
        node->setExpanded(true);
    return node;
}

// Loads and opens the folders above the wanted one, without selecting anything. Returns whether
// the folder now has a node; the status tells separately whether a read failed.
bool VFolderTreeCtrl::OpenPathTo(int32_t handle, VRequestStatus &status)
{
    if (!ItemData(topLevelItem(0)))
        return false;
    QList<VFolderRecord> chain;
    const auto fetch = [this](int32_t folder, VFolderRecord &record, VRequestStatus &s) {
        return Server().GetFolder(folder, record, s);
    };
    CollectFolderAncestry(handle, fetch, chain, status);
    // The chain is walked from its end because a step can be found only after the one above it has
    // been read. With a chain of 40, 12, 5 for handle 40, folder 5 is opened first, then 12, which
    // brings in 40; 40 itself is skipped.
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        const int32_t folder = chain.at(i).GetHFolder();
        if (folder == handle)
            continue;
        if (QTreeWidgetItem *step = FindNodeByHandle(folder)) {
            if (VFolderInfo *info = ItemData(step))
                info->SetLoaded(false);
            ExpandFolder(step);
            step->setExpanded(true);
        }
    }
    return FindNodeByHandle(handle) != nullptr;
}

int VFolderTreeCtrl::GotoFolder(int mode, int32_t handle)
{
    // The notify mode applies only to this selection. The previous one is put back before the
    // result is checked, so a failed jump does not leave it changed.
    const int previous = EnableNotify(mode);
    QTreeWidgetItem *node = SelectFolder(handle, true, nullptr);
    EnableNotify(previous);
    if (!node)
        return 0;
    setFocus();
    return 1;
}

int VFolderTreeCtrl::RefreshFolderByHandle(int32_t handle, int mode)
{
    QTreeWidgetItem *node = FindNodeByHandle(handle);
    if (!node)
        return 0;
    // Read again because another window changed the folder (made a folder
    // in it, say): the folder the user chose stays chosen, and the list with
    // it. Reading the node anew makes its children anew, which would move
    // the choice from a folder below it to the node itself; a folder
    // elsewhere is no reason to show this one.
    QTreeWidgetItem *chosen = currentItem();
    if (chosen == node) {
        RefreshNode(node, mode);
        return 1;
    }
    // Climbs from the chosen node to see whether it lies under the refreshed one. If 40 is chosen
    // under 12 and 12 is refreshed, the climb reaches 12 and the choice must be restored
    // afterwards.
    bool below = false;
    for (QTreeWidgetItem *up = chosen; up && !below; up = up->parent())
        below = up == node;
    const VFolderInfo *chosenInfo = below ? ItemData(chosen) : nullptr;
    // The handle is taken before ExpandFolder, which deletes the chosen node along with the other
    // children.
    const int32_t chosenHandle = chosenInfo ? chosenInfo->Handle() : -1;
    // Announcements are off while the children are replaced, since the current item may change
    // several times on the way. One announcement follows at the end, and only if the choice lay
    // below.
    const int previous = EnableNotify(0);
    if (VFolderInfo *info = ItemData(node))
        info->SetLoaded(false);
    ExpandFolder(node);
    if (below) {
        QTreeWidgetItem *again = FindNodeByHandle(chosenHandle);
        // If the chosen folder is no longer found after the reading, the refreshed folder takes
        // its place.
        setCurrentItem(again ? again : node);
    }
    EnableNotify(previous);
    if (below)
        NotifyItemSelected(currentItem(), mode);
    return 1;
}

bool &VFolderTreeCtrl::ContextMenuOpen()
{
    static bool open = false;
    return open;
}

void VFolderTreeCtrl::AddTemplatesRoot(bool force)
{
    const VClientSettings *settings = Settings();
    const bool wanted = settings && settings->m_ShowTemplateFolder;
    // force overrides the setting but not the check for an existing node, so repeated calls do not
    // add a second one.
    if ((!wanted && !force) || TemplatesRootShown())
        return;
    VRequestStatus status;
    if (!InsertTopFolder(nullptr, m_serverInfo.GetHTemplatesFolder(), nullptr, &status)) {
        AskUser(FormatResString(63384, {status.GetText()}), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    m_templatesShown = true;
}

void VFolderTreeCtrl::SaveExpandedState()
{
    const VClientSettings *settings = Settings();
    if (!settings)
        return;
    QList<int32_t> handles;
    bool gap = false;
    // The iterator visits a parent before its children, and the list keeps that order, which
    // restoring relies on. Once a node without a folder is met, nothing more is added: expanded
    // nodes 5, one without a record, and 8 give just 5.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if (!(*it)->isExpanded())
            continue;
        // A node without a folder takes its index and writes nothing, which
        // ends what a later start restores.
        const VFolderInfo *info = ItemData(*it);
        if (!info)
            gap = true;
        if (!gap)
            handles.append(info->Handle());
    }
    WriteExpandedTree(settings->m_clientIniPath, handles, settings->m_SaveExpandedTree != 0);
}

void VFolderTreeCtrl::RestoreExpandedState()
{
    const VClientSettings *settings = Settings();
    if (!settings)
        return;
    SetStatusText(63675);
    // Parents stand before their children in the list, so opening one can bring in the nodes the
    // next handles refer to. Handles that find no node, such as deleted folders, are passed over.
    for (const int32_t handle : ReadExpandedTree(settings->m_clientIniPath)) {
        if (QTreeWidgetItem *node = FindNodeByHandle(handle)) {
            node->setExpanded(true);
            viewport()->update();
        }
    }
    ClearStatusText();
}

// --- selection -------------------------------------------------------------------

void VFolderTreeCtrl::OnCurrentItemChanged(QTreeWidgetItem *current)
{
    if (!current)
        return;
    // Announces the choice with mode 1 when the mouse made it and 0 otherwise.
    ClearDropHighlight();
    NotifyItemSelected(current, m_changedByMouse ? 1 : 0);
}

// --- messages ---------------------------------------------------------------------

VLResult VFolderTreeCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (const auto command = ReadMessage<&kWmCommand>(id, wParam, lParam)) {
        // Only the low 16 bits carry the command id; a wParam of 0x10002 runs command 2.
        RunOwnCommand(static_cast<int>(command->wParam & 0xFFFF));
        return 1;
    }
    if (const auto go = ReadMessage<&RWM_TREE_GOTOFOLDER>(id, wParam, lParam))
        return go->lParam ? GotoFolder(go->wParam, *go->lParam) : 0;
    if (const auto refresh = ReadMessage<&RWM_REFRESH_BY_HANDLE>(id, wParam, lParam)) {
        if (refresh->lParam == 0)
            return 0;
        return RefreshFolderByHandle(refresh->lParam, refresh->wParam & 0xFFFF);
    }
    if (const auto update = ReadMessage<&RWM_TREE_UPDATE_ITEM>(id, wParam, lParam)) {
        QTreeWidgetItem *node = FindNodeByHandle(update->lParam);
        if (!node)
            return 1;
        // A nonzero low word reads the folder and its children anew and announces it. Zero renews
        // just the record and the label, leaving children and selection alone.
        if (update->wParam & 0xFFFF) {
            RefreshNode(node, 1);
        } else {
            VFolderInfo *info = ItemData(node);
            if (ReadFolderRecord(info))
                UpdateNodeText(node, info);
        }
        return 1;
    }
    if (const auto modified = ReadMessage<&RWM_LIST_LISTVIEWMODIFIED>(id, wParam, lParam)) {
        QTreeWidgetItem *current = GetCurrentItem();
        const VFolderInfo *info = ItemData(current);
        // Only a change in the current folder matters here; for any other folder the answer is 0
        // and nothing is read.
        if (modified->lParam && info && info->Handle() == modified->lParam->GetHFolder()) {
            RefreshNodeRecord(current);
            // The same folder shown elsewhere in the tree (the templates
            // folder at the top and in the archive) counts alike.
            for (QTreeWidgetItemIterator it(this); *it; ++it) {
                if (*it != current && ItemData(*it) && ItemData(*it)->Handle() == info->Handle()) {
                    // The record just read is copied to the other nodes, which saves a request for
                    // each of them.
                    ItemData(*it)->folder = info->folder;
                    UpdateNodeText(*it, ItemData(*it));
                }
            }
            return 1;
        }
        return 0;
    }
    // The parameter works both ways: it comes in holding a folder's handle and leaves holding the
    // parent's handle as shown in the tree, which for a link differs from the parent in the
    // record. For an unknown folder or a top node it is left unchanged and the answer is 0.
    if (const auto parentOf = ReadMessage<&RWM_RVMANAGER_GET_TREE_PARENT_FOLDER>(id, wParam, lParam)) {
        int32_t *handle = parentOf->lParam;
        if (!handle)
            return 0;
        QTreeWidgetItem *node = FindNodeByHandle(*handle);
        const VFolderInfo *parent = node ? ItemData(node->parent()) : nullptr;
        if (!parent)
            return 0;
        *handle = parent->Handle();
        return 1;
    }
    if (id == RWM_OPTIONS_CHANGED) {
        const VClientSettings *settings = Settings();
        const int32_t templates = m_serverInfo.GetHTemplatesFolder();
        QTreeWidgetItem *node = nullptr;
        // Only top nodes are searched, so the templates folder inside the archive is neither
        // counted as shown nor removed.
        for (int i = 0; i < topLevelItemCount(); ++i) {
            const VFolderInfo *info = ItemData(topLevelItem(i));
            if (info && info->Handle() == templates)
                node = topLevelItem(i);
        }
        if (settings && settings->m_ShowTemplateFolder && !node)
            AddTemplatesRoot(false);
        else if (settings && !settings->m_ShowTemplateFolder && node)
            delete node;
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_LOGIN) {
        // Logged in again: the folders are read afresh from the top, and the
        // folder the user chose last stays chosen, so that the list, which
        // reads anew too, shows the folder the tree shows.
        const VFolderInfo *chosen = ItemData(GetCurrentItem());
        const int32_t handle = chosen ? chosen->Handle() : -1;
        Reload();
        const VFolderInfo *now = ItemData(GetCurrentItem());
        // FillRoot may already have chosen the same folder, and then nothing more is done. Handle
        // 0 is a valid folder, so -1 stands for no choice. The status is passed so that a folder
        // which can no longer be read brings no message.
        if (handle >= 0 && (!now || now->Handle() != handle)) {
            VRequestStatus status;
            SelectFolder(handle, false, &status);
        }
        return 1;
    }
    if (const auto refresh = ReadMessage<&RWM_EV_BOSSWINDOW_REFRESH>(id, wParam, lParam)) {
        if (refresh->wParam & 0xFFFF) {
            DeleteAllNodes();
            FillRoot();
        } else {
            RefreshNode(GetCurrentItem(), 1);
        }
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_STOP_OPERATION) {
        SetStopFlag(true);
        return 1;
    }
    if (const auto canClose = ReadMessage<&RWM_EV_BOSSWINDOW_CANCLOSE>(id, wParam, lParam)) {
        // Closing is refused by writing 0 through the pointer, and only while ExpandFolder is
        // running; otherwise the value stays as the sender set it.
        if (m_loading && canClose->lParam)
            *canClose->lParam = 0;
        return 1;
    }
    if (const auto script = ReadMessage<&RWM_SCRIPT_PLAYSCRIPTCOMMAND>(id, wParam, lParam))
        return script->lParam ? OnPlayScriptCommand(*script->lParam) : 0;
    return 0;
}
