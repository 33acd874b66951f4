#include "clientview.h"

#include "varrivingrows.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vdocmanipulator.h"
#include "vdocumentlistreading.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vformat.h"
#include "vframeglobals.h"
#include "vframeservices.h"
#include "vmainframeinterface.h"
#include "vmarkuptext.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vwaitcursor.h"
#include "vstartuptimes.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>

namespace {

constexpr int kStatusGettingList = 63671;

ClientView::Operations *s_operations = nullptr;
bool s_firstConstruction = true;

} // namespace

// Ends the fill on every way out of FillList, unless the fill goes on from
// the event loop (the rest of a long list arriving).
struct ClientView::FillGuard
{
    explicit FillGuard(ClientView *view) : m_view(view)
    {
        m_view->m_fillRunning = true;
        m_view->m_stopFill = false;
        m_view->m_notifyAtEnd = false;
    }
    ~FillGuard()
    {
        if (m_view)
            m_view->EndFill();
    }
    void Release() { m_view = nullptr; }
    ClientView *m_view;
};

ClientView::ClientView(QWidget *parent, VFrameTimerClock *clock)
    : CReportCtrl(parent)
{
    setObjectName(QStringLiteral("ClientView"));
    SetViewName(QStringLiteral("ClientStandardView"));
    if (!clock) {
        m_ownClock = std::make_unique<VQtTimerClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock;
    // The first list of a run selects the document that was selected when
    // the program last ended.
    if (s_firstConstruction) {
        s_firstConstruction = false;
        if (const VClientSettings *settings = VClientSettings::Instance())
            m_gotoDocument = settings->m_LastUsedDoc;
    }
}

ClientView::~ClientView()
{
    m_clock->Stop(VDocListRefill::kRefillTimer);
    m_clock->Stop(VDocListRefill::kAutoRefreshTimer);
    m_clock->SetHandler({});
    SaveColumnLayout();
    DeleteAllItems(); // the row objects go with the rows, while this class still exists
}

void ClientView::SetOperations(Operations *operations)
{
    s_operations = operations;
}

ClientView::Operations *ClientView::CurrentOperations()
{
    return s_operations;
}

void ClientView::RegisterAsPane()
{
    VPaneControls::Register(kPaneRightView, [](QWidget *parent) {
        auto *view = new ClientView(parent);
        view->Initialize();
        return view;
    });
}

void ClientView::Initialize()
{
    ModifyStyle(0, 0x13A);
    // Row and cell icons: the file-type icons join the list as they are met.
    // The report control takes the image size from the first picture and
    // refuses an empty list, so the cached-file overlay goes in first.
    ImageOfIcon(561);
    SetImageList(&m_images);
    EnableViewSettings(true);
    m_columnCount = InsertColumns();
    ApplyColumnLayout();
    // Marked documents: the window-text colour with its red raised.
    QColor highlight = SysColor(4).isValid() ? SysColor(4) : palette().color(QPalette::WindowText);
    highlight.setRed((highlight.red() + 175) % 256);
    m_highlightColour = InsertColor(ColorCount(), highlight);
    SubscribeBroadcasts();
    m_clock->SetHandler([this](int timerId) { OnTimer(timerId); });
    m_clock->Start(VDocListRefill::kRefillTimer, VDocListRefill::kRefillPeriodMs);
    m_clock->Start(VDocListRefill::kAutoRefreshTimer, VDocListRefill::kAutoRefreshPeriodMs);
    SetCompareCallback([this](int column, int a, int b, CReportCtrl *) { return CompareItems(column, a, b); });
    // The export gives plain sizes and times, and words for the icons.
    SetExportCellCallback([this](int column, int row, int image, QString &text, QString &font, uint32_t &colour,
                                 bool &bold) {
        int icon = image;
        if (image >= 0) {
            icon = 0;
            for (auto it = m_programIcons.constBegin(); it != m_programIcons.constEnd(); ++it) {
                if (it.value() == image)
                    icon = it.key();
            }
        }
        DocumentCellExportCallback(column, ItemOf(row), icon, text, font, colour, bold);
    });
    // A row's cell texts are built when the cell is first painted or read:
    // a folder of many documents shows its first page without building the
    // rest.
    SetCellBuilder([this](int row, int column) {
        if (DocumentListInfoItem *item = ItemOf(row))
            GetItemText(row, column, *item);
    });
    // The end of start-up waits until the list has been filled once; with no
    // folder chosen yet that first fill only says the list is ready.
    RequestRefill(false);
}

// --- helpers -----------------------------------------------------------------------------------------

VServerSession *ClientView::Session() const
{
    return VClientContext::CurrentSession();
}

bool ClientView::SessionReady() const
{
    const VServerSession *session = Session();
    return session && session->BusyCount() == 0;
}

void ClientView::ShowError(const QString &text) const
{
    AskUser(EscapeMarkup(text), QString(), VMB::Ok | VMB::IconHand);
}

void ClientView::ShowPlain(const QString &text) const
{
    AskUser(EscapeMarkup(text), QString(), VMB::Ok);
}

int32_t ClientView::CurrentUserId() const
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

bool ClientView::IsMine(const VDocumentRecord &record) const
{
    return record.GetHolderId() != 0 && record.GetHolderId() == CurrentUserId();
}

bool ClientView::IsAdministrator() const
{
    const VServerSession *session = Session();
    return session && (session->ServerFlags() & VServerSession::kFlagAdministrator) != 0;
}

DocumentListInfoItem *ClientView::ItemOf(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<DocumentListInfoItem *>(GetItemData(row));
}

// The commands take the selected rows as the user sees them, top to bottom:
// the selection walk of the control follows the store, and its row indexes
// are no display positions, so the display order is walked here instead.
int ClientView::FirstSelectedRow()
{
    if (GetFirstSelectedItem() < 0)
        return -1;
    for (int position = 0, n = GetItemCount(); position < n; ++position) {
        const int row = RowAt(position);
        if (GetItemState(row) & RCRS_SELECTED)
            return row;
    }
    return -1;
}

QList<int> ClientView::GetSelectedItems() const
{
    QList<int> rows;
    if (const_cast<ClientView *>(this)->GetFirstSelectedItem() < 0)
        return rows;
    for (int position = 0, n = GetItemCount(); position < n; ++position) {
        const int row = RowAt(position);
        if (GetItemState(row) & RCRS_SELECTED)
            rows.append(row);
    }
    return rows;
}

VLResult ClientView::SendToMainFrame(const VWindowMessage &message, bool send)
{
    const VClientContext *context = VClientContext::Instance();
    if (!context)
        return 0;
    VWindowMessage lowWord = message;
    lowWord.wParam &= 0xFFFF;
    if (send)
        return context->SendToMainWindow(lowWord);
    return context->PostToMainWindow(lowWord) ? 1 : 0;
}

bool ClientView::GetParentFolder(int32_t folder, int32_t &parent)
{
    int32_t handle = folder;
    if (SendToMainFrame(MakeMessage<&RWM_RVMANAGER_GET_TREE_PARENT_FOLDER>(&handle), true) == 0)
        return false;
    parent = handle;
    return true;
}

int ClientView::FindRowByHandle(int32_t hDoc) const
{
    for (int row = 0; row < GetItemCount(); ++row) {
        if (const DocumentListInfoItem *item = ItemOf(row); item && item->m_record.GetHDoc() == hDoc)
            return row;
    }
    return -1;
}

void ClientView::Clear()
{
    DeleteAllItems();
    m_listBytes = 0;
}

void ClientView::ClearAndNotify()
{
    Clear();
    ShowListTotals();
    NotifyNoneChosen();
}

void ClientView::RecomputeNeeds()
{
    m_statisticsNeeded = false;
    m_signatureNeeded = false;
    for (int definition : ShownColumns()) {
        m_statisticsNeeded = m_statisticsNeeded || IsStatisticsColumn(ColumnIdOf(definition));
        m_signatureNeeded = m_signatureNeeded || IsSignatureColumn(ColumnIdOf(definition));
    }
}

// --- filling -----------------------------------------------------------------------------------------

void ClientView::RequestRefill(bool force)
{
    m_refill.Request(force);
}

int ClientView::OnFillList()
{
    if (!SessionReady())
        return 0;
    if (m_nextFolder) {
        m_shownFolder = m_nextFolder;
        m_nextFolder.reset();
    }
    if (m_currentFolder)
        SaveColumnLayout();
    FillList();
    SetLayoutSettingsDeleted(false);
    return 1;
}

int ClientView::FillList()
{
    if (!SessionReady() || m_fillRunning)
        return 0;
    FillGuard guard(this);
    VStartupTimes::Mark("list: filling");
    VClientContext *context = VClientContext::Instance();

    m_currentFolder.reset();
    if (!m_shownFolder)
        return 1;
    // Values, not members: a message handled while a request waits may
    // choose another folder.
    const int32_t folderHandle = *m_shownFolder;
    context->SetStandingStatusText(QString());

    VFolderRecord folder;
    VRequestStatus status;
    if (!Session()->GetFolderInfo(folderHandle, folder, status)) {
        ShowError(status.GetText());
        return 0;
    }
    if (StopRequested())
        return 0;
    m_currentFolder = std::make_unique<VFolderRecord>(folder);

    const QString name = folder.GetName();
    SendToMainFrame(MakeMessage<&RWM_MAINFRAME_SETCAPTION>(&name), true);
    if (VClientSettings *settings = VClientSettings::Instance())
        settings->m_LastUsedFolder = folderHandle;

    Clear();
    m_notifyAtEnd = true;
    ApplyColumnLayout();
    if (SortColumn() >= 0)
        SetPaintingEnabled(false);
    RecomputeNeeds();
    m_cellSources = VDocumentCellSources::FromContext();

    // The recently-used documents combo is no place for folders: its
    // entries are documents' handles, saved as such.
    if (m_frame && m_frameObject)
        m_frame->SetCurrentFolder(folderHandle);
    AddRecentFolder(name, folderHandle);
    m_publishedFolder = folderHandle;

    if (folder.GetHasDocuments() == 0)
        return FinishFill(false);
    {
        // The first screenful is what the user waits for.
        WaitCursor wait;
        context->SetStatusTextId(kStatusGettingList);
        m_listBytes = 0;
        try {
            VDocumentListReading::Receiver &receiver = *this;
            m_reading = std::make_unique<VDocumentListReading>(*Session(), folderHandle, receiver);
            // Room for the first rows announced: the count is the server's
            // word, and the rows past these take room as they arrive.
            ReserveItems(std::min(m_reading->Count(), 1 << 16));
            if (m_reading->Count() > 0)
                context->SetProgress(1, m_reading->Count());
            m_reading->ReadRecords(ScreenfulOfRows());
        } catch (...) {
            // A broken connection is the application's to handle; the list
            // is left empty and without a folder, like a failure.
            m_reading.reset();
            context->SetProgress(3, 0);
            Clear();
            m_currentFolder.reset();
            throw;
        }
    }
    // A new folder choice made while the first records were awaited drops
    // the rest here and now (the reading reads it to its end as it goes).
    if (m_reading->AtEnd() || StopRequested()) {
        m_reading.reset();
        return FinishFill(true);
    }
    // The rest arrives while the program goes on taking input; the fill
    // ends with its last record (ListEnded).
    guard.Release();
    setCursor(Qt::BusyCursor);
    UpdateScrollBars();
    m_rowsOnPageFull = false;
    m_lastRowsShown.start();
    m_reading->Continue();
    return 1;
}

int ClientView::ScreenfulOfRows() const
{
    return ::ScreenfulOfRows(*this);
}

VDocumentRecord *ClientView::NextRecord()
{
    // A new folder choice drops the rest of the list.
    if (StopRequested())
        return nullptr;
    if (!m_nextItem)
        m_nextItem = std::make_unique<DocumentListInfoItem>();
    return &m_nextItem->m_record;
}

void ClientView::RecordRead()
{
    // The row takes the object the record was unpacked into.
    DocumentListInfoItem *item = m_nextItem.release();
    item->m_list = this;
    const int row = AddItem();
    SetItemData(row, reinterpret_cast<intptr_t>(item));
    SetRowLook(row, *item);
    m_listBytes += item->m_record.GetSize();
    if ((row & 1023) == 0)
        VClientContext::Instance()->SetProgress(2, row);
}

void ClientView::RecordsArrived()
{
    ShowArrivedRows(*this, m_rowsOnPageFull, m_lastRowsShown);
}

void ClientView::ListEnded(const VIOException *failure)
{
    // Gone when this returns; its own call returns right after.
    const std::unique_ptr<VDocumentListReading> reading = std::move(m_reading);
    m_rowsOnPageFull = false;
    if (failure) {
        VClientContext::Instance()->SetProgress(3, 0);
        Clear();
        m_currentFolder.reset();
    } else {
        FinishFill(true);
    }
    EndFill();
}

int ClientView::FinishFill(bool listed)
{
    VClientContext *context = VClientContext::Instance();
    if (StopRequested()) {
        if (listed)
            context->SetProgress(3, 0);
        context->SetStandingStatusText(QString());
        Clear();
        m_currentFolder.reset();
        return 0;
    }
    if (listed) {
        ShowListTotals();
        if (GetItemCount() > 0)
            UpdateScrollBars();
        context->SetProgress(3, 0);
    }
    // The folder's node shows what the list counted: on the folder's first
    // fill (its node may have been counted long before) and whenever a
    // document was added or removed since, by this list or from elsewhere.
    const int count = GetItemCount();
    if (m_currentFolder) {
        const bool recount = m_currentFolder->GetHFolder() != m_countedFolder || count != m_countedRows;
        m_countedFolder = m_currentFolder->GetHFolder();
        m_countedRows = count;
        if (recount)
            SendToMainFrame(MakeMessage<&RWM_LIST_LISTVIEWMODIFIED>(m_currentFolder.get()), true);
    }

    if (m_gotoDocument != 0) {
        const int row = FindRowByHandle(m_gotoDocument);
        m_gotoDocument = 0;
        if (row >= 0) {
            // The sort is applied first, so the selected row stays where the
            // user will see it after later repaints.
            if (SortColumn() >= 0)
                SortItems(SortColumn(), SortDirection() != 0);
            m_notifyAtEnd = false;
            SetPaintingEnabled(true);
            SelectRow(row);
            return 1;
        }
    }
    if (SortColumn() >= 0) {
        SortItems(SortColumn(), SortDirection() != 0);
        SetPaintingEnabled(true);
        viewport()->update();
    }
    return 1;
}

void ClientView::EndFill()
{
    m_nextItem.reset();
    unsetCursor();
    if (!IsPaintingEnabled())
        SetPaintingEnabled(true);
    if (m_notifyAtEnd) {
        m_notifyAtEnd = false;
        NotifyNoneChosen();
    }
    m_fillRunning = false;
    m_stopFill = false;
    VFrameGlobals::ListFilled() = true;
    VStartupTimes::Mark("list: fill ended");
}

void ClientView::SelectRow(int row)
{
    const int position = FindItem(row);
    if (position < 0)
        return;
    RedrawItems(0, GetItemCount() - 1);
    DeselectAllItems();
    SelectItems(position, position, 0);
    SetFocusedItem(position);
    EnsureVisible(row, true);
}

void ClientView::ShowListTotals()
{
    VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    const int count = GetItemCount();
    context->SetStandingStatusText(
        count > 0 ? QStringLiteral("Документов: %1     |     %2     ").arg(count).arg(FormatFileSize(m_listBytes))
                  : QString());
}

int ClientView::SetItemRecord(int row, const VDocumentRecord &record)
{
    DocumentListInfoItem *item = ItemOf(row);
    if (item) {
        m_listBytes += double(record.GetSize()) - double(item->m_record.GetSize());
        item->SetRecord(record);
    } else {
        item = new DocumentListInfoItem(record);
        item->m_list = this;
        SetItemData(row, reinterpret_cast<intptr_t>(item));
    }
    // The row keeps a failed request and reports it once, from the event
    // loop. While another request runs (a list still arriving) the cells
    // that show them fetch them once the session is free.
    if (m_statisticsNeeded && SessionReady())
        item->LoadStatistics();
    if (m_signatureNeeded && SessionReady())
        item->LoadSignature();
    SetRowLook(row, *item);
    return 1;
}

void ClientView::SetRowLook(int row, DocumentListInfoItem &item)
{
    const VDocumentRecord &record = item.m_record;
    VReportItemInfo info;
    info.row = row;
    info.mask = RCIF_ROWFLAGS | RCIF_TEXTCOLOR;
    const int32_t holder = record.GetHolderId();
    info.rowFlags = holder == 0 ? 0 : (holder == CurrentUserId() ? kRowHeldByMe : kRowHeldByOther);
    info.textColor = (record.GetFlags() & kHighlightFlag) ? m_highlightColour : -1;
    SetItem(info);
    // The shown cells wait until they are painted or read; the few columns
    // past those that can wait are built now.
    uint64_t waiting = 0;
    for (const VReportHeaderItem &shown : HeaderItems()) {
        if (shown.column < 64)
            waiting |= uint64_t(1) << shown.column;
        else
            GetItemText(row, shown.column, item);
    }
    DeferCells(row, waiting);
}

int ClientView::RefreshItem(int row)
{
    m_cellSources = VDocumentCellSources::FromContext();
    DocumentListInfoItem *item = ItemOf(row);
    VServerSession *session = Session();
    if (!item || !session)
        return 0;
    VDocumentRecord record;
    VRequestStatus status;
    const int32_t hDoc = item->m_record.GetHDoc();
    if (!session->GetDocumentInfo(hDoc, 0, record, status)) {
        ShowError(status.GetText());
        return 0;
    }
    // The request may have pumped events that replaced the rows.
    row = FindRowByHandle(hDoc);
    if (row < 0)
        return 0;
    SetItemRecord(row, record);
    const int position = FindItem(row);
    RedrawItems(position, position);
    if (!m_fillRunning)
        ShowListTotals();
    return 1;
}

int ClientView::ReloadDocument(VDocumentRecord &record)
{
    VServerSession *session = Session();
    if (!session)
        return 0;
    WaitCursor wait;
    VDocumentRecord fresh;
    VRequestStatus status;
    if (!session->GetDocumentInfo(record.GetHDoc(), 0, fresh, status)) {
        ShowError(status.GetText());
        return 0;
    }
    record = fresh;
    return 1;
}

void ClientView::RefreshAndNotify(int row)
{
    if (RefreshItem(row)) {
        row = row < GetItemCount() ? row : -1;
        if (const DocumentListInfoItem *item = ItemOf(row))
            SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0, &item->m_record), true);
    }
}

// --- timers ------------------------------------------------------------------------------------------

void ClientView::OnTimer(int timerId)
{
    if (timerId == VDocListRefill::kRefillTimer) {
        if (m_refill.OnRefillTick(m_fillRunning))
            PostTyped<&kWmFillList>(Ref());
        return;
    }
    if (timerId == VDocListRefill::kAutoRefreshTimer) {
        const VClientSettings *settings = VClientSettings::Instance();
        const bool autoUpdate = settings && settings->m_AutoUpdateDocList != 0;
        if (m_refill.OnAutoRefreshTick(hasFocus(), autoUpdate, m_fillRunning))
            OnRefresh();
    }
}

// --- notifications -----------------------------------------------------------------------------------

intptr_t ClientView::OnReflectNotify(VReportNotifyInfo &info)
{
    switch (info.code) {
    case RCN_SELECTIONCHANGED:
        OnSelectionChanged(info.row, int(info.param));
        return 0;
    case RCN_ITEMDELETED:
        OnItemDeleted(info.row, info.param);
        return 0;
    case RCN_KEYDOWN:
        if (const VReportKeyInfo *key = info.key)
            OnKeyDown(key->virtualKey);
        return 0; // the report control goes on with its own key handling
    case RCN_LBUTTONDBLCLK:
        OnDoubleClick(info.row, info.keyFlags);
        return 0;
    default:
        return 0;
    }
}

void ClientView::OnSelectionChanged(int row, int state)
{
    if (row < 0)
        return;
    if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)
        return;
    VClientSettings *settings = VClientSettings::Instance();
    const bool preview = VMainFrameInterface::IsPreviewPresent();
    if (state & RCRS_SELECTED) {
        SendToMainFrame(MakeMessage<&RWM_ACTIVATE_ME>(kPaneRightView), false);
        if (const DocumentListInfoItem *item = ItemOf(row)) {
            VDocManipulator::SelectionMovedTo(item->m_record.GetHDoc());
            ShowRecentDocument(item->m_record.GetHDoc());
            // 0x2000: the file is fetched even without automatic download.
            const int flags = item->m_record.GetHDoc() == m_fetchOnReselect ? 0x2000 : 0;
            if (preview)
                SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(flags, &item->m_record), true);
            else if (settings)
                settings->m_LastUsedDoc = item->m_record.GetHDoc();
        }
    } else {
        if (preview)
            SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0, nullptr), true);
        else if (settings)
            settings->m_LastUsedDoc = 0;
    }
}

void ClientView::NotifyNoneChosen()
{
    VDocManipulator::SelectionMovedTo(0);
    SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0, nullptr), true);
}

void ClientView::OnItemDeleted(int row, intptr_t data)
{
    auto *item = reinterpret_cast<DocumentListInfoItem *>(data);
    if (item)
        m_listBytes -= double(item->m_record.GetSize());
    delete item;
    if (row >= 0 && row < GetItemCount())
        SetItemData(row, 0);
    // The last row going is the one notice the main window gets that the
    // selection may have gone with it, whatever the number of rows.
    if (row >= 0 && row == GetItemCount() - 1)
        NotifyNoneChosen();
}
