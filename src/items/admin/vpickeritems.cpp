/*
 * Builds the folder picker's tree from server records and carries out the folder commands on it.
 * FillFolderPickerRoots makes the starting nodes; after that, LoadChildren of a folder adds the
 * level below it, so the archive is read level by level. Each item keeps the record it was made
 * from, and its server calls and references use the handle in that record. An item whose
 * InsertNode answers 0 is deleted by the code that created it.
 */
#include "vpickeritems.h"

#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vurl.h"
#include "vuseritems.h"

namespace {

void ShowError(const VRequestStatus &status)
{
    AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
}

// The same text is a folder's object reference and the key under which an expanded folder is
// remembered, so saving and restoring must both build it here.
QString FolderReference(int32_t hFolder)
{
    VURL url;
    url.MakeFolder(hFolder);
    return url.GetText();
}

} // namespace

// --- folders -----------------------------------------------------------------------------------

VFolderTreeItem::~VFolderTreeItem() = default;

// Null when m_tree is null or is a tree of another kind, so callers test the result before using
// it.
VAdminItemTree *VFolderTreeItem::AdminTree() const
{
    return dynamic_cast<VAdminItemTree *>(m_tree);
}

VTreeNode VFolderTreeItem::InsertNode(const VFolderRecord &record, VAdminItemTree *tree, VTreeNode parent,
                                      int foldersOnly)
{
    if (!tree)
        return 0;
    // The record and the mode are stored before the insertion, so the item can already answer if
    // the tree asks it something meanwhile. LoadChildren and CreateChild hand m_foldersOnly on to
    // new children, so the choice made for a starting folder holds for its whole branch.
    m_record = record;
    m_foldersOnly = foldersOnly;
    m_flags |= FlagRenamable;
    return InsertIntoTree(tree, parent, record.GetName());
}

bool VFolderTreeItem::HasChildrenToShow() const
{
    // With 0 sub-folders and 3 documents this is true when documents are shown and false when
    // m_foldersOnly is set.
    return m_record.GetSubFolderCount() != 0 || (!m_foldersOnly && m_record.GetDocumentCount() != 0);
}

int VFolderTreeItem::FillTreeMenu(VItemMenu &menu)
{
    AppendCommand(menu, VAdminCmd::Create);
    return 1;
}

int VFolderTreeItem::GetImageIndex()
{
    return VAdminImage::TreeFolder;
}

// The counts in m_record decide which requests are sent: 0 sub-folders and 5 documents cost one
// request, or none in folders-only mode. Sub-folders are inserted before documents. An empty
// folder answers 1; 0 means no tree, no session or a failed request.
int VFolderTreeItem::LoadChildren()
{
    VAdminItemTree *tree = AdminTree();
    VServerSession *session = VClientContext::CurrentSession();
    if (!tree || !session)
        return 0;
    VRequestStatus status;
    if (m_record.GetSubFolderCount() != 0) {
        VFolderRecordArray folders;
        if (!session->GetSubFoldersOfFolder(m_record.GetHFolder(), folders, status)) {
            ShowError(status);
            return 0;
        }
        for (const VFolderRecord &folder : folders) {
            auto *child = new VFolderTreeItem;
            const VTreeNode node = child->InsertNode(folder, tree, m_node, m_foldersOnly);
            if (!node) {
                delete child;
                continue;
            }
            // The child's own content is not read yet; the placeholder stands in for it until the
            // child is expanded.
            if (child->HasChildrenToShow())
                tree->InsertPlaceholder(node);
        }
    }
    if (!m_foldersOnly && m_record.GetDocumentCount() != 0) {
        VDocumentRecordArray documents;
        if (!session->GetDocumentListOfFolder(m_record.GetHFolder(), documents, status)) {
            ShowError(status);
            return 0;
        }
        for (const VDocumentRecord &document : documents) {
            auto *child = new VDocumentTreeItem;
            if (!child->InsertNode(document, tree, m_node))
                delete child;
        }
    }
    return 1;
}

int VFolderTreeItem::Rename(const QString &text)
{
    if (text.isEmpty())
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    // The server is asked first. Only after it agrees do the record, m_name and the node's label
    // change, so a refused rename leaves all three with the old name.
    if (!session->RenameFolder(m_record.GetHFolder(), text, status)) {
        ShowError(status);
        return 0;
    }
    m_record.SetName(text);
    m_name = text;
    if (VAdminItemTree *tree = AdminTree())
        tree->SetNodeText(m_node, text);
    return 1;
}

int VFolderTreeItem::CreateChild(const QString *)
{
    VAdminItemTree *tree = AdminTree();
    VServerSession *session = VClientContext::CurrentSession();
    if (!tree || !session)
        return 0;
    // The children are there before the new one joins them, so that the
    // first expansion does not read it a second time.
    tree->ExpandNode(m_node, true);
    m_flags |= FlagChildrenLoaded;
    tree->ExpandNode(m_node, true);
    VRequestStatus status;
    VFolderRecord created;
    if (!session->CreateFolder(m_record.GetHFolder(), QStringLiteral("Новая папка"), created, status)) {
        ShowError(status);
        return 0;
    }
    // Reads the record again so that its sub-folder count includes the new folder;
    // HasChildrenToShow and LoadChildren go by that count.
    RefreshNode();
    auto *child = new VFolderTreeItem;
    const VTreeNode node = child->InsertNode(created, tree, m_node, m_foldersOnly);
    if (!node) {
        delete child;
        return 0;
    }
    tree->SelectNode(node);
    // The folder already exists on the server under its provisional name; the label edit that
    // starts here ends in the child's Rename.
    tree->EditNodeLabel(node);
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_ADD_TO_OI_REFRESH>(VNoParam{}, m_record.GetHFolder()));
    return 0;
}

int VFolderTreeItem::RefreshNode()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    // The answer goes into a local record first, so a failed request leaves m_record as it was.
    // The node's label and m_name are not touched here.
    VFolderRecord record;
    if (!session->GetFolderInfo(m_record.GetHFolder(), record, status)) {
        ShowError(status);
        return 0;
    }
    m_record = record;
    return 1;
}

void VFolderTreeItem::SaveExpandedState(QStringList &texts)
{
    VAdminItemTree *tree = AdminTree();
    if (!tree)
        return;
    if (tree->IsNodeExpanded(m_node))
        texts.append(FolderReference(m_record.GetHFolder()));
    for (const VTreeNode child : tree->ChildNodes(m_node)) {
        InfoItem *item = tree->NodeItem(child);
        // A child node without an item ends the walk over this folder's children.
        if (!item)
            break;
        item->SaveExpandedState(texts);
    }
}

void VFolderTreeItem::RestoreExpandedState(const QStringList &texts)
{
    VAdminItemTree *tree = AdminTree();
    if (!tree)
        return;
    // The folder is expanded before its children are listed, so that children loaded by the
    // expansion are restored in the same pass, level by level.
    if (texts.contains(FolderReference(m_record.GetHFolder())))
        tree->ExpandNode(m_node, true);
    for (const VTreeNode child : tree->ChildNodes(m_node)) {
        if (InfoItem *item = tree->NodeItem(child))
            item->RestoreExpandedState(texts);
    }
}

int VFolderTreeItem::GetObjectReference(QString &text)
{
    text = FolderReference(m_record.GetHFolder());
    return 1;
}

// --- documents ---------------------------------------------------------------------------------

VDocumentTreeItem::~VDocumentTreeItem() = default;

VTreeNode VDocumentTreeItem::InsertNode(const VDocumentRecord &record, VAdminItemTree *tree, VTreeNode parent)
{
    if (!tree)
        return 0;
    m_record = record;
    // A document node never expands.
    m_flags |= FlagChildrenLoaded;
    return InsertIntoTree(tree, parent, record.GetName());
}

int VDocumentTreeItem::FillTreeMenu(VItemMenu &menu)
{
    AppendCommand(menu, VPickerCmd::View);
    AppendCommand(menu, VPickerCmd::DocumentProperties);
    return 1;
}

int VDocumentTreeItem::GetObjectReference(QString &text)
{
    VURL url;
    url.MakeDocument(m_record.GetHDoc(), 0);
    text = url.GetText();
    return 1;
}

// --- the starting folders -------------------------------------------------------------------------

int FillFolderPickerRoots(VAdminItemTree *tree, int foldersOnly)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!tree || !session)
        return 0;
    QList<int32_t> starts;
    VServerInfoRecord info;
    VRequestStatus status;
    // Without the server's answer the personal folder is still shown.
    if (session->GetServerInfo(info, status))
        starts.append(info.GetHRootFolder());
    else
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
    const VClientContext *context = VClientContext::Instance();
    // A negative handle means there is no personal folder to add. With root 1 and personal folder
    // 7 the list is {1, 7}; when both are 1 it stays {1}, so the same folder does not appear
    // twice.
    if (context && context->PersonalFolder() >= 0 && !starts.contains(context->PersonalFolder()))
        starts.append(context->PersonalFolder());
    int made = 0;
    for (const int32_t handle : starts) {
        VRequestStatus folderStatus;
        VFolderRecord record;
        if (!session->GetFolderInfo(handle, record, folderStatus))
            continue;
        auto *item = new VFolderTreeItem;
        const VTreeNode node = item->InsertNode(record, tree, kTreeRootNode, foldersOnly);
        if (!node) {
            delete item;
            continue;
        }
        if (item->HasChildrenToShow())
            tree->InsertPlaceholder(node);
        ++made;
    }
    return made;
}
