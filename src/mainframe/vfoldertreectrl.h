#pragma once

#include "vfolderinfo.h"
#include "vfoldertreebase.h"
#include "vpanes.h"
#include "vscriptline.h"
#include "vuserrecords.h"

#include <functional>
#include <memory>

class CMainFrame;
class QMenu;
class VFolderTreeServer;
class VRequestStatus;
class VSubscriptionHub;

// Command ids of the folder tree.
namespace VFolderCmd {
inline constexpr int NewDocumentChoose = 32771;
inline constexpr int NewInternal = 32772;
inline constexpr int NewIncoming = 32773;
inline constexpr int NewOutgoing = 32774;
inline constexpr int AddToFavorites = 32777;
inline constexpr int Delete = 32810;
inline constexpr int WorkLog = 32816;
inline constexpr int Fields = 32819;
inline constexpr int ImportFiles = 32843;
inline constexpr int NewFolder = 32848;
inline constexpr int Properties2 = 32860;
inline constexpr int Properties = 32863;
inline constexpr int Refresh = 32865;
inline constexpr int Rename = 32871;
inline constexpr int Rights = 32874;
inline constexpr int SearchAll = 32877;
inline constexpr int SearchFolders = 32879;
inline constexpr int SwitchTree = 32903;
inline constexpr int ExportFolder = 32904;
inline constexpr int ImportFolder = 32905;
inline constexpr int MarkFolder = 32937;
inline constexpr int UnmarkFolder = 32938;
inline constexpr int MoveMarked = 32939;
inline constexpr int LinkDocument = 40014;
} // namespace VFolderCmd

// The folder tree of the main window: filled from the server one level at a
// time, it announces the chosen folder to the document list through the
// main window, goes to folders other windows name, remembers which folders
// were open, and carries the folder commands and script verbs.
class VFolderTreeCtrl : public VFolderTreeBase, public VMessageTarget, public VPaneControl
{
    Q_OBJECT
public:
    explicit VFolderTreeCtrl(QWidget *parent = nullptr);
    ~VFolderTreeCtrl() override;

    // The one folder tree of the program, or null.
    static VFolderTreeCtrl *Instance();
    // Registers the tree as the control of the left pane.
    static void RegisterPaneControl();

    // The server the tree asks (not owned; null: the client's session).
    void SetServer(VFolderTreeServer *server);
    VFolderTreeServer &Server() const;
    // How the program ends when no top folder can be shown (default: the
    // main window ends in order with code -1).
    void SetEndProgramHandler(std::function<void(int)> handler) { m_endProgram = std::move(handler); }

    // --- loading and selection ----------------------------------------------
    // Stores the owner, subscribes at the hub, builds the pictures, fills.
    int SetOwnerFrame(CMainFrame *frame);
    int SetOwnerFrame(VMessageTarget *owner, VSubscriptionHub *hub);
    int FillRoot();
    int Reload();
    int ExpandFolder(QTreeWidgetItem *item);
    QTreeWidgetItem *InsertTopFolder(QTreeWidgetItem *parent, int32_t handle, QTreeWidgetItem *after,
                                     VRequestStatus *status);
    QTreeWidgetItem *InsertFolderNode(QTreeWidgetItem *parent, const VFolderRecord &record, QTreeWidgetItem *after);
    QTreeWidgetItem *UpdateNodeText(QTreeWidgetItem *item, VFolderInfo *info);
    int ReadFolderRecord(VFolderInfo *info);
    void RefreshNodeRecord(QTreeWidgetItem *item);
    void RefreshNode(QTreeWidgetItem *item, int mode);
    QTreeWidgetItem *FindNodeByHandle(int32_t handle) const;
    QTreeWidgetItem *SelectFolder(int32_t handle, bool expand, VRequestStatus *status);
    int GotoFolder(int mode, int32_t handle);
    int RefreshFolderByHandle(int32_t handle, int mode);
    void AddTemplatesRoot(bool force);
    void SaveExpandedState();
    void RestoreExpandedState();
    int IsLinkNode(QTreeWidgetItem *item) const;

    const VServerInfoRecord &ServerInfo() const { return m_serverInfo; }
    bool IsLoading() const { return m_loading; }
    bool IsLabelEditAllowed() const { return m_labelEditAllowed; }
    bool ChangedByMouse() const { return m_changedByMouse; }
    bool TemplatesRootShown() const { return m_templatesShown; }
    static bool &ContextMenuOpen();

    // --- commands -----------------------------------------------------------
    QTreeWidgetItem *CreateFolderUnder(const QString &name, QTreeWidgetItem *parent);
    int BeginRename(QTreeWidgetItem *item);
    int RenameFolder(QTreeWidgetItem *item, const QString &name);
    int DeleteFolder(QTreeWidgetItem *item);
    int ShowFolderProperties(QTreeWidgetItem *item, int page);
    void ToggleFolderMark(QTreeWidgetItem *item);
    void MoveMarkedFolders(QTreeWidgetItem *target);
    void CopyFolderPath();
    void ShowContextMenu(const QPoint &point, bool fromKeyboard);
    int ResolveFolderArgument(const QString &text, int32_t *handle, QTreeWidgetItem **item);
    VLResult OnPlayScriptCommand(const VScriptLine &line);
    const VHandleArray &MarkedFolders() const { return m_marked; }
    bool IsMarked(int32_t handle) const;
    // The label edit's end: a text when it was not cancelled.
    void OnEndLabelEdit(QTreeWidgetItem *item, const QString *text);
    // Fills the context menu with the tree's commands (tests read it).
    void BuildContextMenu(QMenu &menu);

    int OnDropItems(int kind, const QStringList &items, QTreeWidgetItem *target, Qt::DropAction effect) override;
    QString GetItemFilePath(QTreeWidgetItem *item) override;
    QString GetItemReference(QTreeWidgetItem *item) override;

    // VMessageTarget
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    // VPaneControl
    bool OnCmdMsg(int commandId) override;
    int OnUpdateCmd(int commandId) override;
    void AttachToFrame(VMainFrameInterface *frame) override;

protected:
    bool OnCommand(int commandId) override;
    void OnItemExpanding(QTreeWidgetItem *item) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Loads and opens the folders above the handle from the top nodes down;
    // true when the folder's node is then in the tree. A failed read of the
    // folders above goes into the status.
    bool OpenPathTo(int32_t handle, VRequestStatus &status);
    void OnCurrentItemChanged(QTreeWidgetItem *current);
    void ApplyNodeLook(QTreeWidgetItem *item, const VFolderInfo &info);
    bool IsAdministratorMode() const;
    void NewFolderCommand();
    void ExpandWholeBranch(QTreeWidgetItem *item);
    VLResult CreateFolderVerb(const QString &name, const QString &parentText, const QString &mode);
    VLResult FindFolderVerb(const QString &name, int32_t *first, bool *found);
    VLResult ImportFolderVerb(const VScriptLine &line);
    VLResult AddNewDocumentVerb(const VScriptLine &line);
    VLResult AddFromTemplateVerb(const VScriptLine &line);
    VLResult SetCommentVerb(const VScriptLine &line);
    void ShowStatusError(const VRequestStatus &status, uint32_t style);
    void SetStatusText(int stringId);
    void ClearStatusText();

    VFolderTreeServer *m_server = nullptr;
    std::unique_ptr<VFolderTreeServer> m_defaultServer;
    std::function<void(int)> m_endProgram;
    VSubscriptionHub *m_hub = nullptr;
    bool m_labelEditAllowed = false;
    bool m_loading = false;
    VServerInfoRecord m_serverInfo;
    bool m_changedByMouse = false;
    VHandleArray m_marked;
    QPersistentModelIndex m_editing;
    bool m_templatesShown = false;
};
