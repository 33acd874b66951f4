#pragma once

#include "vframeglobals.h"
#include "vframeserver.h"
#include "vframeservices.h"
#include "vmainframeinterface.h"
#include "vscriptline.h"
#include "vsubscriptionhub.h"
#include "vtwain.h"
#include "vtypedmessages.h"
#include "vwindowmessages.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMainFrame;
class QToolBar;
class VDocumentRecord;
class VHistoryComboBox;
class VMessage;
class VPaneView;
class VSplitterWnd;
class VStatusBar;

// The current user's checked-out documents as the document windows list
// them (registered at start-up): Count fetches them, Show shows what Count
// fetched and answers VMB::IdOk or VMB::IdCancel (the closing stops).
class VCheckedDocumentsHost
{
public:
    virtual ~VCheckedDocumentsHost() = default;
    virtual int Count() = 0;
    virtual int Show(QWidget *owner) = 0;
    static void SetInstance(VCheckedDocumentsHost *host);
    static VCheckedDocumentsHost *Instance();
};

// The windows of later parts of the program that the main window opens:
// registered at start-up; the defaults stand in until they exist.
class VFrameDialogs
{
public:
    virtual ~VFrameDialogs() = default;
    // Documents the current user holds for editing, asked of the server (a
    // failed request is shown and counts as none).
    virtual int CheckedOutDocumentCount();
    // Shows the list of those documents; its result, 2 when cancelled.
    virtual int ShowCheckedOutDocuments(QWidget *owner);
    // Opens a modeless window for a received message (the window stores it
    // in the local message file). The default is a plain window with the text.
    virtual QWidget *OpenMessageWindow(const VMessage &message, QWidget *owner);
};

// The script player's part in the frame, registered at start-up by the
// automation layer: the "Startup" section run when the frame is first shown,
// and the runner of one external text command (its answer).
struct VFrameScriptHooks
{
    std::function<void(CMainFrame &frame)> runStartupScript;
    std::function<QString(const QString &command, int &restoreForeground)> executeCommand;
};

// When a command handler the frame keeps runs: before the active pane is
// asked, or only when the pane does not take the command.
enum class VCommandTurn
{
    BeforeThePanes,
    AfterThePanes,
};

// Pane table entry: the splitter that holds the pane, its cell and its key.
struct VPaneEntry
{
    VSplitterWnd *splitter = nullptr;
    int row = 0;
    int column = 0;
    int key = 0;
};

// The program's main window: it lays its panes out in static splitters
// chosen by the administration flag and the preview settings, hosts the tool
// bars and the status bar, keeps its placement and pane sizes, and is the hub
// through which the program's windows talk (a message target: registered
// messages sent to it reach their subscribers unless it handles them itself).
// It is also the host of the scanner client: while a scan runs, the
// program's events go to the scan first.
class CMainFrame : public QMainWindow, public VMessageTarget, public VMainFrameInterface, public VTwain
{
    Q_OBJECT
public:
    enum Layout {
        kLayoutAdministration,
        kLayoutAdministrationPreview,
        kLayoutTwoPanes,
        kLayoutPreview0,
        kLayoutPreview1,
        kLayoutPreview2,
        kLayoutPreview3,
    };
    // Size types of a resize.
    enum SizeType { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };

    static constexpr int kTimerMessages = 0x1010;
    static constexpr int kTimerTrayBlink = 0x1030;
    static constexpr int kTimerPreview = 0x1040;
    static constexpr int kTrayIcon = 614;
    static constexpr int kTrayIconBlink = 615;

    // Registers itself as the context's main window and hub.
    explicit CMainFrame(VFrameDesktop desktop = VFrameDesktop::Real(),
                        std::shared_ptr<VFrameServer> server = std::make_shared<VFrameServer>());
    ~CMainFrame() override;

    // The program's main window, or null.
    static CMainFrame *Instance();
    // The dialogs of later windows (not owned; nullptr restores the defaults).
    static void SetDialogs(VFrameDialogs *dialogs);
    // A command of the menus that a later window brings (settings sheets,
    // search, assignments ...); the frame runs it when no subscriber took it,
    // before the active pane or, for a command the panes may take for what
    // they show (a folder's or a document's work log), when the pane leaves it.
    static void SetCommandHandler(int commandId, std::function<void()> handler,
                                  VCommandTurn turn = VCommandTurn::BeforeThePanes);
    // The start-up's part in the frame: reading the options a second start
    // handed over (true when there were some), and running the command-line
    // work (commands, scripts, external-command sections).
    static void SetStartUpHooks(std::function<bool()> readHandOver, std::function<void()> runPending);
    // Only the command-line work (the reader of hand-overs is kept).
    static void SetPendingCommandsRunner(std::function<void()> runPending);
    static void SetScriptHooks(VFrameScriptHooks hooks);
    // What becomes of the pages the scanner delivers: the scanning flow
    // registers itself (null: pages are dropped).
    class ScanSink
    {
    public:
        virtual ~ScanSink() = default;
        virtual void CopyImage(const QByteArray &dib, const VImageInfo &info) = 0;
        virtual void TransfersFinished() = 0;
    };
    static void SetScanSink(ScanSink *sink);
    // The scan command (F9).
    static constexpr int kScanCommand = 64219;

    // VMainFrameInterface
    QObject *FrameObject() override { return this; }
    bool CreateAndShow(int showMode) override;
    bool RequestClose() override;
    // The command-line work handed over by a later start runs at once; at
    // start-up it waits for the end of the start-up.
    void PlayCommandLine() override;
    void StoreLayout() override { StorePlacement(); }
    void KeepUnsavedEdits() override;
    // Logged in again after a lost connection: the panes read anew.
    void OnConnectionRestored() override;

    // The window procedure: the frame's own messages, else the subscribers.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    // Send (or post) a message to a window; the frame uses it to broadcast
    // through itself.
    VLResult SendOrPost(VMessageTarget *target, VMessageId id, VWParam wParam, VLParam lParam, bool send);
    VLResult Broadcast(VMessageId id, VWParam wParam = 0, VLParam lParam = 0);
    VLResult Broadcast(const VWindowMessage &message);

    // Commands of menus (wParam = id), accelerators (0x10000 + id) and
    // control notifications (code << 16 | id, never forwarded).
    bool OnCommand(VWParam wParam, VLParam lParam = 0);
    // The state of a command as the menus and tool bars show it: bit 0
    // enabled, bits 1 and 2 the check state (0 unchecked, 1 checked).
    int CommandState(int commandId);
    bool IsCommandEnabled(int commandId) { return CommandState(commandId) & 1; }
    void UpdateCommandUi();
    // Commands of the frame whose windows later parts of the program bring
    // (settings sheets, assignments, message history, search, orders ...):
    // they stay in the menus, disabled with a tooltip that says why, until
    // a handler is registered for them (SetCommandHandler).
    static bool IsAwaitingItsWindow(int commandId);
    // Ends the program in order: placement, settings and logout are done
    // before the loop ends with the code.
    void QuitInOrder(int exitCode) { ShutDownInOrder(exitCode); }
    bool IsClosing() const { return m_closing; }

    VSubscriptionHub &Hub() { return m_hub; }

    // Layout
    Layout CurrentLayout() const { return m_layout; }
    const QList<VPaneEntry> &Panes() const { return m_panes; }
    QList<int> PaneKeys() const;
    int FindPaneByKey(int key) const;
    QWidget *GetPaneWindow(int key) const;
    QWidget *GetPaneAt(int index) const;
    int FindPaneOfWindow(const QWidget *window) const;
    void ActivatePane(int index);
    // The pane that holds the focus, -1 when none.
    int ActivePaneIndex() const;
    VSplitterWnd *MainSplitter() const { return m_mainSplitter; }
    void SavePaneSizes();
    void RestorePaneSizes();
    // Puts the panes where the settings now want them, while the program
    // runs. False when the new arrangement has other panes than the window
    // has (a preview pane added or removed, the administrator's panes): that
    // takes effect at the next start.
    bool ArrangePanes();
    bool IsFirstStart() const { return m_firstStart; }

    // Resizing: a resize of the given type to the window rectangle.
    void OnSize(SizeType type, const QRect &windowRect);
    QSize MinimumTrackingSize() const;
    // Gives the panes their sizes for the window's size at the end of the
    // start: shares of the window at a first start; after a restore, any
    // row or column squeezed or collapsed below a usable size (sizes saved
    // under another arrangement or with a pane dragged shut) is shared out
    // afresh. Only a pane a start-up script closed stays closed.
    void FitPanesToWindow();
    // The smallest width or height at which a pane is of use.
    static constexpr int kUsablePaneSize = 80;

    VStatusBar *StatusBar() const { return m_statusBar; }
    QList<QToolBar *> ToolBars() const { return m_toolBars; }
    VHistoryComboBox *RecentDocuments() const { return m_recentDocuments; }

    // Services
    void OnTimer(int timerId);
    void OnStartMessage();
    bool IsStarted() const { return m_started; }
    int CanCloseClient(int mode);
    int ShowCheckedOutDocuments(int ask);
    int ShowOnlineMessages(int report, int count);
    // Writes what the window's parts keep in Client.ini (the lists of last
    // folders and documents, the folders left open in the tree).
    void SavePartsState();
    int GetNewMessageCount();
    // Writes the messages the message file could not take before; true when
    // none is left held.
    bool WriteHeldMessages();
    void ShowTrayIcon();
    void RemoveTrayIcon();
    void OnTrayBlink();
    bool IsTrayIconShown() const { return m_trayShown; }
    void RunPendingCommands();
    void RunOpenInterfaceRefresh();
    void AddToOpenInterfaceRefresh(int32_t folderHandle);
    const QList<int32_t> &OpenInterfaceRefreshList() const { return m_refreshList; }
    VLResult OnPlayScriptCommand(const VScriptLine &line);
    // The server's progress and transport callbacks.
    void IoProgressCallback(int32_t phase, int32_t value);
    void ConnectionStateCallback(int32_t phase);
    // The open message windows, oldest first.
    QList<QWidget *> MessageWindows() const;
    bool IsLoggedOut() const { return m_loggedOut; }
    // The windows script verbs are offered to, in order: the frame, the
    // folder tree and the document list (those that take messages).
    QList<VMessageTarget *> ScriptTargets() const;
    const QList<VMessageTargetRef> &ScriptTargetRefs() const { return m_scriptTargets; }
    // Runs each line of a script's external-command section as an external
    // command, in order, bringing the window forward after each; an error
    // answer does not stop the run. Always true.
    bool RunOpenInterfaceSection(const QStringList &lines);
    // The folder whose working folder the Explorer command opens.
    void SetCurrentFolder(int32_t folderHandle) override { m_currentFolder = folderHandle; }

    // Preview
    void CreatePreviewViewers();
    // Registers a viewer window for a kind (it becomes a hidden sibling of the
    // preview pane); the frame sends it the preview messages.
    void RegisterPreviewViewer(int kind, QWidget *viewer);
    QWidget *FindPreviewViewer(int kind) const;
    bool HasPreviewViewer(int kind) const override { return FindPreviewViewer(kind) != nullptr; }
    // The rich-text viewer's remembered place in the previewed document;
    // cleared whenever another document or another viewer is shown.
    int32_t RichTextPosition() const { return m_richTextPosition; }
    void SetRichTextPosition(int32_t position) { m_richTextPosition = position; }
    QWidget *SwitchPreviewViewer(int kind);
    int ShowInPreview(int flags, const VDocumentRecord *record);
    QWidget *PreviewPaneWindow() const;
    const VDocumentRecord *StoredPreviewDocument() const { return m_storedDocument.get(); }
    bool IsPreviewPending() const { return m_previewPending; }

signals:
    // A command reached the frame's own handling (tests and the help window).
    void CommandExecuted(int commandId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void CopyImage(const QByteArray &dib, const VImageInfo &info) override;
    void TransfersFinished() override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    VLResult DefWindowProc(VMessageId id, VWParam wParam, VLParam lParam);
    bool HandleOwnCommand(int commandId);
    int OwnCommandState(int commandId) const;
    static bool PanesGoFirst(int commandId);
    void BuildLayout();
    Layout ChooseLayout() const;
    // Builds the splitters of m_layout and puts the given views (new ones
    // where none is given) into their cells.
    void PlaceViews(const QHash<int, QWidget *> &views);
    VSplitterWnd *CreateSplitter(int rows, int columns, VSplitterWnd *parent, int row, int column);
    void CreateView(VSplitterWnd *splitter, int row, int column, QWidget *view, int width, int height, int key);
    void CreateBars();
    // Keys of commands that no menu shows (the tool bar's new document).
    void CreateAccelerators();
    void ActivateFrame(int showMode);
    void RunStartupScript();
    void PlaceWindow();
    QRect DefaultPlacement() const;
    // Puts the window's frame at the corner and its inside at the size:
    // the placement it is restored to.
    void Place(const QRect &placement);
    void StorePlacement();
    void Logout();
    void ShutDownInOrder(int exitCode);
    // The windows of their own the program opened beside this one (search,
    // help, messages) go with it, so that the program ends with it.
    void HideWindowsOfTheirOwn();
    void SetCaption(const QString *extra, VLResult &result);
    void OnSelectionChanged(int flags, const VDocumentRecord *record);
    void OnPreviewTick();
    // The end of the start shows the list's first choice of nothing at once.
    void ShowStartPreview();
    void OnExploreCommand();
    QWidget *CreateStandInMessageWindow(const VMessage &message);

    VFrameDesktop m_desktop;
    std::shared_ptr<VFrameServer> m_server;
    VSubscriptionHub m_hub;

    Layout m_layout = kLayoutTwoPanes;
    bool m_firstStart = false;
    VSplitterWnd *m_mainSplitter = nullptr;
    QList<VPaneEntry> m_panes;
    // The pane that last had the focus (-1 none): it stays the active pane
    // while the menu bar or a tool bar holds the focus.
    mutable int m_lastActivePane = -1;
    QList<QToolBar *> m_toolBars;
    QList<QAction *> m_accelerators;
    QToolBar *m_recentBar = nullptr;
    VHistoryComboBox *m_recentDocuments = nullptr;
    VStatusBar *m_statusBar = nullptr;
    bool m_created = false;
    bool m_started = false;
    int m_lastSizeType = -1;
    QRect m_lastResizeRect;
    // Where the window's frame stands and how large its inside is when it is
    // neither maximized nor minimized: what a maximized window is stored as.
    QRect m_normalPlacement;
    void KeepNormalPlacement();
    // Shown maximized at the start, and not left that state since.
    bool m_awaitingMaximized = false;

    // Services
    QList<VMessageTargetRef> m_scriptTargets;
    QList<int32_t> m_refreshList;
    bool m_trayShown = false;
    int m_blinkCounter = 0;
    bool m_messagesWaitingAtStart = false;
    bool m_loggedOut = false;
    bool m_closing = false;
    bool m_closeAccepted = false;
    std::vector<QPointer<QWidget>> m_messageWindows;
    QPoint m_cascade{-25, -25};
    int32_t m_currentFolder = -1;

    // Preview
    // Standard vectors: growing Qt 6.4's list of guarded pointers from empty
    // trips the undefined-behaviour checker inside Qt.
    std::vector<QPointer<QWidget>> m_viewers;
    std::vector<int> m_viewerKinds;
    int32_t m_richTextPosition = 0;
    std::unique_ptr<VDocumentRecord> m_storedDocument;
    int m_storedFlags = 0;
    bool m_previewPending = false;
    int m_previewTicks = 0;
    bool m_errorShown = false;
    QPointer<QWidget> m_errorPane;
};
