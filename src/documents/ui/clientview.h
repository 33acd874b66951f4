#pragma once

#include "creportctrl.h"
#include "vdoclistcommands.h"
#include "vdoclisticons.h"
#include "documentlistinfoitem.h"
#include "vdoclistrefill.h"
#include "vdocumentcells.h"
#include "vdocumentlistreading.h"
#include "veditedfilecontroller.h"
#include "vfolderrecords.h"
#include "vmasterdoctree.h"
#include "vpanes.h"
#include "vselectedrows.h"
#include "vtypedmessages.h"
#include "vwindowmessages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class VMainFrameInterface;
class QMenu;
class QTimer;
class VFrameTimerClock;
class VObjectLocation;
class VRequestStatus;
class VServerSession;

// The document list: the right pane of the main window, one row per document
// of the folder chosen in the folder tree. Other windows reach it only through
// the messages the main window's hub forwards; it tells the main window about
// its selection, which drives the preview pane.
//
// A fill pumps events while it waits for the server, so timer ticks and
// messages can arrive in its middle: the fill works on copies of what it
// needs, a nested fill returns at once, and a new folder choice stops a
// running fill at its next step (the refill it asked for then fills the new
// folder).
//
// A long list is shown as it arrives: the fill waits for its first
// screenful, and the rest comes from the event loop while the program takes
// input; the fill runs until the last record is in. Requests made meanwhile
// wait for the list (the session has one connection), and a new folder
// choice drops the rest of it.
class ClientView : public CReportCtrl,
                   public VMessageTarget,
                   public VPaneControl,
                   public VItemList,
                   private VDocumentListReading::Receiver
{
    Q_OBJECT
public:
    static constexpr VMessageId kWmFillList = 1025; // WM_USER + 1, posted by the debounce timer
    static constexpr int kHighlightFlag = 0x800;
    static constexpr int kRowHeldByMe = 4;
    static constexpr int kRowHeldByOther = 8;
    // The width limits every column of the list keeps while it is dragged.
    static constexpr int kMinColumnWidth = 20;
    static constexpr int kMaxColumnWidth = 1024;

    // clock: the timers' clock (tests tick it by hand); null: real timers.
    explicit ClientView(QWidget *parent = nullptr, VFrameTimerClock *clock = nullptr);
    ~ClientView() override;

    // Columns, layout, subscriptions and timers; called right after creation.
    void Initialize();

    // --- filling ------------------------------------------------------------
    int FillList();
    int OnFillList();
    void RequestRefill(bool force);
    bool IsRefillPending() const { return m_refill.IsPending(); }
    bool IsFillRunning() const { return m_fillRunning; }
    // The rows a page of the list shows, one cut off at the bottom included:
    // a fill waits for this many before the list is shown.
    int ScreenfulOfRows() const;
    int SetItemRecord(int row, const VDocumentRecord &record);
    virtual int RefreshItem(int row);
    // Renames the row's document; refreshes the row when it was renamed.
    int RenameItem(int row, const QString &name, const QString &comment);
    int ReloadDocument(VDocumentRecord &record);
    int FindRowByHandle(int32_t hDoc) const;
    void Clear();
    void ClearAndNotify();
    VLResult SendToMainFrame(const VWindowMessage &message, bool send);
    bool GetParentFolder(int32_t folder, int32_t &parent);
    // One tick of a timer of the list (4096 debounce, 4097 auto refresh).
    void OnTimer(int timerId);

    // The row's object; null for a bad row or one without.
    DocumentListInfoItem *ItemOf(int row) const;
    const VFolderRecord *CurrentFolder() const { return m_currentFolder.get(); }
    std::optional<int32_t> ShownFolder() const { return m_shownFolder; }
    std::optional<int32_t> NextFolder() const { return m_nextFolder; }
    int32_t PendingGotoDocument() const { return m_gotoDocument; }
    void SetPendingGotoDocument(int32_t hDoc) { m_gotoDocument = hDoc; }
    bool StatisticsNeeded() const { return m_statisticsNeeded; }
    bool SignatureNeeded() const { return m_signatureNeeded; }

    // --- columns and layouts -------------------------------------------------
    int InsertColumns();
    // The column id of a column definition (the report control's column
    // index), and back; -1 when there is none.
    static int ColumnIdOf(int definition);
    static int DefinitionOf(int columnId);
    int ColumnCount() const { return m_columnCount; }
    using CReportCtrl::GetItemText;
    int GetItemText(int row, int definition, DocumentListInfoItem &item);
    // VItemList: the list's image list, filled as icons are met.
    int ImageOfIcon(int iconId) override;
    int FileIconIndex(const VDocumentRecord &document) override;
    QString GetEmptyText() const override;
    int ApplyColumnLayout();
    int LoadColumnLayout();
    int SaveColumnLayout();
    void ResetLayout() override;
    int CompareItems(int column, int rowA, int rowB) override;
    bool MakeSortKeys(int column, VReportSortKeys &keys) override;

    // --- commands ------------------------------------------------------------
    bool OnCmdMsg(int commandId) override;
    // A command the list gives itself (keys, double click, context menu),
    // with the command-running flag raised while it runs.
    bool RunCommand(int commandId);
    int OnUpdateCmd(int commandId) override;
    void AttachToFrame(VMainFrameInterface *frame) override;
    VDocListCommandContext CommandContext();
    // The command's rule, and for the commands that need the document
    // operations, whether they offer it.
    bool IsCommandEnabled(int commandId);
    static bool IsCommandOffered(int commandId);
    // The selected rows in display order (row indexes).
    QList<int> GetSelectedItems() const;
    // The context menu for a point in the list's coordinates (the caller runs
    // it); null above the rows.
    QMenu *BuildContextMenu(const QPoint &point);

    // --- messages ------------------------------------------------------------
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override;
    void SubscribeBroadcasts();

    // --- drag and drop -------------------------------------------------------
    QString GetItemFilePath(int row) override;
    QString GetItemReference(int row) override;
    int OnDropItems(int kind, const QStringList &items, int targetRow, Qt::DropAction effect) override;

    // The commands that the list's document operations carry out; the
    // document operations register them at start-up. Publishing and ending
    // an edit (VEditedFileActions) are also what the documents core calls
    // when a watched file was saved or closed.
    class Operations : public VEditedFileActions
    {
    public:
        // Open for viewing (mode 1) or editing (2).
        virtual bool OpenDocument(VDocumentRecord &record, int mode) = 0;
        // Opens once with a program (a path) or, without one, with a verb of
        // the file type.
        virtual bool OpenDocumentWith(VDocumentRecord &record, int mode, const QString &program, const QString &verb)
        {
            (void)program;
            (void)verb;
            return OpenDocument(record, mode);
        }
        virtual bool CheckOut(VDocumentRecord &record, VRequestStatus &status) = 0;
        virtual bool CheckIn(VDocumentRecord &record, VRequestStatus &status) = 0;
        virtual bool Publish(VDocumentRecord &record, VRequestStatus &status) = 0;
        virtual bool GetLatestVersion(VDocumentRecord &record, QString &path) = 0;
        // 2: deleted, 1: kept (the user declined), 0: stop.
        virtual int DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record) = 0;
        virtual bool NewDocument(const VFolderRecord &folder, int kind) = 0;
        virtual bool ImportFiles(const VFolderRecord &folder) = 0;
        virtual bool SaveAs(VDocumentRecord &record) = 0;
        virtual bool Print(VDocumentRecord &record) = 0;
        virtual bool SendByMail(const QList<VDocumentRecord> &records) = 0;
        virtual bool ReplaceContent(VDocumentRecord &record, const QString &file, VRequestStatus &status) = 0;
        virtual int Paste(int kind, const QStringList &items, const VFolderRecord &folder, int keyState) = 0;
        virtual bool PasteText(const VFolderRecord &folder, const QString &text) = 0;
        // A new document copied from this one through its card; 1 when made.
        virtual int CopyWithCard(VDocumentRecord &record)
        {
            Q_UNUSED(record);
            return 0;
        }
        virtual QString GetWorkDir(const VDocumentRecord &record) = 0;
        // The new name and short comment; true when the document was renamed.
        virtual bool Rename(VDocumentRecord &record, const QString &name, const QString &comment)
        {
            Q_UNUSED(record);
            Q_UNUSED(name);
            Q_UNUSED(comment);
            return false;
        }
        // The document's card; true when it was closed with OK.
        virtual bool ShowCard(VDocumentRecord &record, int flags)
        {
            Q_UNUSED(record);
            Q_UNUSED(flags);
            return false;
        }
        // The master-document dialog for the entries; true when it ended
        // with OK (the links were made).
        virtual bool ChooseMasterDocument(const VMasterDocEntryArray &entries, QWidget *parent);
        // Whether the operations carry out the command; the list keeps a
        // command they do not offer disabled, with the reason in its tooltip.
        virtual bool Offers(int commandId) const
        {
            Q_UNUSED(commandId);
            return true;
        }
    };
    static void SetOperations(Operations *operations);
    static Operations *CurrentOperations();

    // The list as the right pane of the main window.
    static void RegisterAsPane();

    // The windows of the version commands, replaced by tests: the versions
    // dialog (answers its result flags) and the version choice (answers the
    // chosen version, -1 none). Empty functions bring back the dialogs.
    static void SetVersionWindowsForTests(
        std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion)> versions,
        std::function<int32_t(QWidget *parent, int32_t hDoc, int32_t activeVersion, int32_t markedVersion)> choice);
    // Comparisons open their view without waiting and hand it here (tests).
    void SetDiffSink(class VDlgVersionDiff **sink) { m_diffSink = sink; }

protected:
    intptr_t OnReflectNotify(VReportNotifyInfo &info) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class VDlgVersionDiff **m_diffSink = nullptr;
    struct FillGuard;

    VServerSession *Session() const;
    bool SessionReady() const;
    // The fill after the records are in (or without any): status, the
    // document to go to, the sort. 0 when a new folder choice stopped it.
    int FinishFill(bool listed);
    // The status bar's standing text: the rows' count and the sum of their
    // file sizes, nothing for an empty list.
    void ShowListTotals();
    // Painting back on, the way-out notice, the flags.
    void EndFill();
    // The row's state, colour and cells waiting to be built.
    void SetRowLook(int row, DocumentListInfoItem &item);
    // VDocumentListReading::Receiver.
    VDocumentRecord *NextRecord() override;
    void RecordRead() override;
    void RecordsArrived() override;
    void ListEnded(const VIOException *failure) override;
    void ShowError(const QString &text) const;
    void ShowPlain(const QString &text) const;
    bool StopRequested() const { return m_stopFill; }
    void SelectRow(int row);
    void RecomputeNeeds();
    void OnSelectionChanged(int row, int state);
    // The main window learns that no document is chosen in the list.
    void NotifyNoneChosen();
    void OnItemDeleted(int row, intptr_t data);
    void OnKeyDown(int virtualKey);
    void OnDoubleClick(int row, int keyFlags);
    bool EnterOrDoubleClickPreviews(const VDocumentRecord &record) const;
    void RefreshAndNotify(int row);
    int32_t CurrentUserId() const;
    bool IsMine(const VDocumentRecord &record) const;
    bool IsAdministrator() const;
    int FirstSelectedRow();
    // A cell that needs the server while a request runs is built again once
    // the session is free.
    void PutOffCell(int row, int definition);
    // Runs a command's step for the document of each selected row, top to
    // bottom (bottom to top with backwards), under the one failure policy of
    // ForEachSelectedRow; a row that is gone by its turn stops the loop.
    int ForEachSelectedDocument(const std::function<VRowOutcome(DocumentListInfoItem &item)> &step,
                                bool backwards = false, const VSelectedRowTexts &texts = {});

    // Commands.
    void OnRefresh();
    void OnDelete();
    void OnRemoveFromCache();
    void OnOpenRows(int mode);
    void OnCheckOutIn(bool checkOut);
    void OnEndEdit();
    void OnPublish();
    void OnGetLatest();
    void OnPaste();
    void OnCopyDocument();
    void OnDocumentFolder();
    void OnSignatureInfo();
    void OnRecognitionState();
    void OnSaveAs();
    void OnPrint();
    void OnSendMail();
    void OnReplaceContent();
    void OnRename();
    void OnCard();
    void OnAddResolution();
    void OnViewResolutions();
    void OnProperties();
    void OnSignRows(bool sign);
    void OnApplications();
    void OnOpenWith();
    void OnSetMaster();
    void OnVersions();
    void OnCompareVersions();
    void OnCompareLocal();
    void OnCompoundStructure();
    void OnDisconnectCompound();

    // Messages.
    VLResult OnTreeItemSelected(bool force, const int32_t *folder);
    VLResult OnGotoObject(const VObjectLocation *location);
    VLResult OnUpdateHandle(int32_t hDoc);
    VLResult OnFileWatcher(const VDocumentRecord *record, bool closed);
    VLResult OnPreviewCommand(VMessageId id, bool update);

    // The document whose file a double click asked for: the release that
    // ends the click selects its row again, and that selection asks too.
    int32_t m_fetchOnReselect = 0;
    std::unique_ptr<VFrameTimerClock> m_ownClock;
    VFrameTimerClock *m_clock = nullptr;
    VImageList m_images;
    std::unique_ptr<VFolderRecord> m_currentFolder;
    std::optional<int32_t> m_shownFolder;
    std::optional<int32_t> m_nextFolder;
    // The first folder chosen in this list has been sent to be filled.
    bool m_firstFolderPosted = false;
    bool m_fillRunning = false;
    bool m_stopFill = false;
    bool m_notifyAtEnd = false;
    // The list of the running fill while it arrives, the row object the next
    // record goes into, and the sum of the file sizes.
    std::unique_ptr<VDocumentListReading> m_reading;
    std::unique_ptr<DocumentListInfoItem> m_nextItem;
    double m_listBytes = 0;
    // The folder the last fill listed and its row count: a fill of the same
    // folder that counts otherwise tells the tree, whose node shows the count.
    int32_t m_countedFolder = -1;
    int m_countedRows = 0;
    QElapsedTimer m_lastRowsShown;
    bool m_rowsOnPageFull = false;
    VDocListRefill m_refill;
    int32_t m_gotoDocument = 0;
    int m_columnCount = 0;
    bool m_statisticsNeeded = false;
    bool m_signatureNeeded = false;
    int m_highlightColour = -1;
    int32_t m_publishedFolder = -1;
    VDocumentCellSources m_cellSources;
    QHash<int, int> m_programIcons;
    // The icon cache's index of a file-type icon -> the picture in m_images.
    std::unique_ptr<VDocListFileIcons> m_fileIcons;
    QHash<int, int> m_fileIconImages;
    VMainFrameInterface *m_frame = nullptr;
    QPointer<QObject> m_frameObject; // m_frame while the window lives
    QTimer *m_putOffRetry = nullptr;
};

template <>
struct VMessagePayload<&ClientView::kWmFillList>
{
    using WParam = VNoParam;
    using LParam = VNoParam;
};

