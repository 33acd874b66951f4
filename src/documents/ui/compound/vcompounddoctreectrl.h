#pragma once

#include "infoitem.h"
#include "vdocmanipulator.h"
#include "vtreectrlbase.h"

#include <QIcon>

#include <cstdint>
#include <memory>

class CompoundDocTreeInfoItem;
class QMenu;
class VDocListFileIcons;

// The structure tree of a compound document, in one of two views: the
// directories its parts are laid out in (every part of every depth at its
// place from the top), or the hierarchy of masters and their subordinates.
// With check marks the user chooses documents of the structure. Every
// document node carries a CompoundDocTreeInfoItem, owned by the tree;
// directory nodes carry none. The tree views a document and removes a link
// by itself; a view request goes to the dialog by message.
class VCompoundDocTreeCtrl : public VTreeCtrlBase, public VItemTree
{
    Q_OBJECT
public:
    enum Mode : int {
        ModeDirectories = 0x1,
        ModeHierarchy = 0x2,
        ModeCheckMarks = 0x4,
    };
    static constexpr int kViewCommand = 32815;
    static constexpr int kRemoveLinkCommand = 32781;

    explicit VCompoundDocTreeCtrl(QWidget *parent = nullptr);
    ~VCompoundDocTreeCtrl() override;

    void SetRootDocument(int32_t hDoc) { m_root = hDoc; }
    int32_t RootDocument() const { return m_root; }
    // Exactly one view bit, with or without the check marks.
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    void CreateImageList();
    // Deletes every node and builds the tree again from the server; 1.
    int Reload();

    int CheckAll();
    int UncheckAll();
    // Checks exactly the nodes whose documents are parts of the list.
    int CheckListedDocuments(const VPartArray &parts);
    // Empties the list and fills it with the checked documents, in tree
    // order, each once: its directory path from the top and its file name.
    int GetCheckedDocuments(VPartArray &parts);

    // The item of a node; null for a directory node or none.
    static CompoundDocTreeInfoItem *ItemOf(const QTreeWidgetItem *node);
    // The pop-up menu of a node, from its item; false when it has no entry.
    bool FillNodeMenu(QMenu &menu, QTreeWidgetItem *node);
    // Carries out a command of the pop-up menu on the selected node.
    void OnCommand(int commandId);
    // Removes the selected node's link after the question; true when removed.
    bool RemoveSelectedLink();

    // VItemTree: appends a document node after the parent's last child.
    VTreeNode InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item) override;
    void ClearNodeItem(VTreeNode node) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static QTreeWidgetItem *NodeOf(VTreeNode node);
    static VTreeNode HandleOf(QTreeWidgetItem *node);
    void DeleteAllNodes();
    void DeleteNode(QTreeWidgetItem *node);
    void FillDirectories();
    void InsertByPath(QTreeWidgetItem *parent, const QString &path, int32_t hDoc, int32_t master);
    void InsertHierarchy(QTreeWidgetItem *parent, int32_t hDoc, const QString &path, int32_t linkedUnder);
    // The directory path of a node from the top, each name followed by "\".
    static QString DirectoryPathOf(const QTreeWidgetItem *node);
    QIcon FileIcon(const QString &fileName);
    void OnItemChanged(QTreeWidgetItem *node, int column);

    int32_t m_root = 0;
    int m_mode = ModeDirectories;
    QIcon m_folderIcon;
    // The document icons, one per file type for the whole tree, handed out
    // by the file-type icon cache.
    std::unique_ptr<VDocListFileIcons> m_fileIcons;
    // The document a view request points to while it is sent.
    int32_t m_viewedDocument = 0;
    bool m_filling = false;
};
