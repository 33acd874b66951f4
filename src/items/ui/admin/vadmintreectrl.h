#pragma once

#include "vadminitemtree.h"
#include "vpanes.h"
#include "vtreectrlbase.h"
#include "vuserrecords.h"
#include "vtypedmessages.h"

#include <QIcon>
#include <QList>

#include <functional>

class QMenu;
class VDocumentRecord;

// The tree of the administration mode and of the dialogs that pick users
// and groups: it makes the roots its mode asks for and from then on drives
// every node through the operations of the node's item.
class VAdminTreeCtrl : public VTreeCtrlBase, public VAdminItemTree, public VMessageTarget, public VPaneControl
{
    Q_OBJECT
public:
    // Mode bits.
    enum Mode : int32_t {
        ModeSecurityRoot = 0x1,
        ModeUsersRoot = 0x2,
        ModeConnectedRoot = 0x4,
        ModeLockedRoot = 0x8,
        ModeAnnounce = 0x10,
        ModeDirectory = 0x80,
        ModeConnectedOnly = 0x100,
        ModeCheckBoxes = 0x200,
        ModeInDialog = 0x1000,
        ModeFolderRoots = 0x2000,
        ModeFoldersOnly = 0x4000,
    };
    static constexpr int32_t kDefaultMode = 31;
    static constexpr int kControlId = 111;

    explicit VAdminTreeCtrl(QWidget *parent = nullptr);
    ~VAdminTreeCtrl() override;

    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_mode; }
    bool IsInDialog() const { return m_inDialog || (m_mode & ModeDirectory); }
    // Subscribes at the owner (the main window's hub) and sends the notices
    // there; an empty reference ends the subscriptions.
    void SetOwnerWindow(const VMessageTargetRef &owner);
    void InitImages();
    int FillRoots();
    // Deletes every node with its item (the roots are made again by FillRoots).
    void DeleteAllNodes();
    void RefreshBranch(QTreeWidgetItem *node);
    // The checked ids: every checked node's id that no checked group above
    // it holds, then the listed ids no loaded node shows (the groups they
    // are in were never opened, so nobody could uncheck them).
    int GetCheckedIds(QList<int32_t> &ids);
    // Checks the nodes of the listed ids and keeps the list: nodes loaded
    // later (a group opened afterwards, a branch refreshed) take their marks
    // from it, and it follows every mark the user changes.
    int CheckIds(const QList<int32_t> &ids);
    const QList<int32_t> &ListedIds() const { return m_listedIds; }
    InfoItem *FindUserById(int32_t id);
    // Selects a top-level group or user (member) or a member of a top-level
    // group (group); 0 when there is none such.
    int SelectMemberOf(int32_t member, int32_t group);
    // Runs a command of the menus; false when the tree does not know it.
    bool OnCommand(int id);
    QTreeWidgetItem *UsersRootNode() const { return m_usersRoot; }
    static QTreeWidgetItem *NodeOf(VTreeNode node) { return reinterpret_cast<QTreeWidgetItem *>(node); }
    static VTreeNode NodeHandle(QTreeWidgetItem *node) { return reinterpret_cast<VTreeNode>(node); }
    InfoItem *ItemOf(QTreeWidgetItem *node) const;
    // The context menu of the node, as it would be shown.
    QMenu *BuildContextMenu(QTreeWidgetItem *node);

    // VItemTree and VAdminItemTree.
    VTreeNode InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item) override;
    void ClearNodeItem(VTreeNode node) override;
    InfoItem *NodeItem(VTreeNode node) const override;
    VTreeNode ParentNode(VTreeNode node) const override;
    QList<VTreeNode> ChildNodes(VTreeNode node) const override;
    int LoadNodeChildren(VTreeNode node) override;
    void RefreshNode(VTreeNode node) override;
    void InsertPlaceholder(VTreeNode node) override;
    void SetNodeText(VTreeNode node, const QString &text) override;
    void SetNodeBold(VTreeNode node, bool bold) override;
    void ExpandNode(VTreeNode node, bool expand) override;
    bool IsNodeExpanded(VTreeNode node) const override;
    void SelectNode(VTreeNode node) override;
    void SetNodeCheck(VTreeNode node, bool checked) override;
    InfoItem *UsersRootItem() const override;
    void EditNodeLabel(VTreeNode node) override;

    // Commands of the nodes' menus the tree does not run itself go here
    // (the window that holds the tree knows them); true when run.
    using VCommandFallback = std::function<bool(int id, InfoItem *item)>;
    void SetCommandFallback(VCommandFallback fallback) { m_commandFallback = std::move(fallback); }
    // Where document nodes get their file-type icons (none: no icon).
    using VDocumentIconSource = std::function<QIcon(const VDocumentRecord &document)>;
    void SetDocumentIconSource(VDocumentIconSource source) { m_documentIcons = std::move(source); }

    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;

    // VPaneControl: the main window's administrator layout.
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;
    void AttachToFrame(VMainFrameInterface *frame) override;

    // Tree base.
    int OnDropItems(int kind, const QStringList &items, QTreeWidgetItem *target, Qt::DropAction effect) override;
    QString GetItemReference(QTreeWidgetItem *item) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool focusNextPrevChild(bool next) override;

private:
    int FillUsersRoot();
    // "Классы безопасности", when the settings file asks for it.
    int FillSecurityRoot();
    static bool ShowsSecurityClasses();
    // The roots of the connections and of the checked-out documents.
    int FillActivityRoots();
    VLResult Notify(const VWindowMessage &message);
    void NotifySelection();
    void ReloadNode(QTreeWidgetItem *node);
    // A node named by the keys of its items from the top of the tree, so it
    // is found again after its branch was loaded anew.
    QStringList KeyPath(QTreeWidgetItem *node) const;
    QTreeWidgetItem *FindKeyPath(const QStringList &path);
    // The ids of the node's children, and the child whose id is not among
    // those taken before: the member a command has just made.
    QList<int32_t> ChildIds(QTreeWidgetItem *node) const;
    void SelectNewChild(const QStringList &parentPath, const QList<int32_t> &before);
    void DeleteSelection();
    void DeleteSelectionCompletely();
    void ToggleCheck(QTreeWidgetItem *node);
    // The user changed the mark of the node: the id list follows it.
    void NoteCheck(QTreeWidgetItem *node, bool checked);
    // Marks the children a node has just loaded: after a toggle of the node
    // while its children were still unloaded they follow that toggle, else
    // each takes its mark from the id list.
    void MarkLoadedChildren(QTreeWidgetItem *node);
    void StartRename(bool allow);
    void OnItemChanged(QTreeWidgetItem *node, int column);
    InfoItem *FindByKey(const QString &key) const;
    void Unsubscribe();
    bool IsDirectoryRestricted() const;

    int32_t m_mode = kDefaultMode;
    int32_t m_inDialog = 0;
    int32_t m_byMouse = 0;
    QList<VConnectedUser> m_connected;
    VMessageTargetRef m_owner;
    bool m_subscribed = false;
    bool m_renameAllowed = false;
    bool m_changingCheck = false;
    QTreeWidgetItem *m_renaming = nullptr;
    QString m_renameOldText;
    QTreeWidgetItem *m_usersRoot = nullptr;
    QList<int32_t> m_listedIds;
    VDocumentIconSource m_documentIcons;
    VCommandFallback m_commandFallback;
};
