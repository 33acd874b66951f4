#pragma once

#include "infoitem.h"
#include "vhelpdialog.h"
#include "vmasterdoctree.h"
#include "vtreectrlbase.h"
#include "vwindowmessages.h"

#include <QIcon>
#include <QList>

#include <memory>

class QMenu;
class VDocListFileIcons;

// The tree of dialog 472: the offered documents arranged by their paths, in
// directory nodes sorted by text. The document the user picks becomes the
// master of the documents in its directory and below. Double click makes the
// clicked document the master; the context menu views a document. Both tell
// the parent window (the dialog) by message.
class VMasterDocTreeCtrl : public VTreeCtrlBase, public VItemTree
{
    Q_OBJECT
public:
    static constexpr int kViewCommand = 32815;

    explicit VMasterDocTreeCtrl(QWidget *parent = nullptr);
    ~VMasterDocTreeCtrl() override;

    // The entries stay the owner's; they are read at every reload.
    void SetEntries(const VMasterDocEntryArray *entries) { m_entries = entries; }
    void InitImages();
    // Deletes every node and fills the tree from the entries; 1.
    int Reload();
    // Makes the selected document the master; 1 when the links were made.
    int SetMasterDocument();

    // The document of a node; 0 for a directory node or none.
    static int32_t DocumentOf(const QTreeWidgetItem *item);

    // The pop-up menu of a node: "Просмотреть" for a document node, nothing
    // for a directory node. True when it has an entry.
    bool FillNodeMenu(QMenu &menu, QTreeWidgetItem *item);
    // Carries out a command of the pop-up menu on the selected node.
    void OnCommand(int commandId);

    // VItemTree: a document node, sorted among its siblings, carrying its
    // item (a CompoundSetMasterInfoItem, owned by the tree).
    VTreeNode InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item) override;
    void ClearNodeItem(VTreeNode node) override;
    static InfoItem *ItemOf(const QTreeWidgetItem *node);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void AddNodes(QTreeWidgetItem *parent, const std::vector<VMasterDocNode> &nodes);
    QList<int> IndexPath(const QTreeWidgetItem *item) const;
    // Deletes the nodes' items, then the nodes.
    void DeleteAllNodes();
    VMessageTargetRef Owner() const;

    const VMasterDocEntryArray *m_entries = nullptr;
    VMasterDocTree m_model;
    QIcon m_folderIcon;
    // A document node's icon, one per file type for the whole tree, handed
    // out by the file-type icon cache.
    std::unique_ptr<VDocListFileIcons> m_fileIcons;
    // The document handle a view request points to while it is sent.
    int32_t m_viewedDocument = 0;
};

// "Выберите мастер-документ для составного документа" (dialog 472): makes a
// compound document out of several documents. Ends with OK only after the
// links were made; every refusal leaves it open for another choice.
class VDlgSelectMasterDocument : public VHelpDialog, public VMessageTarget
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 472;
    enum : int { kTreeId = 3726, kOkId = 1, kCancelId = 2 };

    VDlgSelectMasterDocument(QWidget *parent, const VMasterDocEntryArray *entries);

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    VMasterDocTreeCtrl *Tree() const { return m_tree; }

protected:
    void OnInitDialog() override;
    bool ValidateAndSave() override;

private:
    VMasterDocTreeCtrl *m_tree = nullptr;
    const VMasterDocEntryArray *m_entries = nullptr;
    // Set when the tree made the links itself (double click).
    bool m_linksMade = false;
};

// Dialog 472 for the entries; true when it ended with OK.
bool ChooseMasterDocumentDialog(QWidget *parent, const VMasterDocEntryArray &entries);
