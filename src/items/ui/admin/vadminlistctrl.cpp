/*
 * Shows the children of one administration item as rows of a report control and runs the keys,
 * menus and commands that act on them. The shown item, the root, is kept as a key and looked up
 * again through a message whenever it is needed. Choosing a root or reloading marks a refill as
 * pending; the timer counts some ticks and posts a message, and the fill then asks the root for
 * its records and lets it make an item for each row. The fill pumps window messages as it goes, so
 * a stop flag shared by the keys, the reload and the main window's messages can end it early. The
 * rows own their items, which are freed when the control reports a row as deleted.
 */
#include "vadminlistctrl.h"

#include "vactivityitems.h"
#include "vadminimages.h"
#include "vuserrecords.h"
#include "vserversession.h"
#include "vrequeststatus.h"
#include "vobjectlocation.h"
#include "vaskuser.h"
#include "vaccessrights.h"
#include "vadminmessagesender.h"
#include "vappprofile.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vcp1251.h"
#include "localfilemanager.h"
#include "vfolderrecords.h"
#include "vdocumentrecord.h"
#include "vframeservices.h"
#include "vhelpdialog.h"
#include "vitemmenu.h"
#include "vlisticons.h"
#include "vstringtable.h"
#include "vusergroupcache.h"
#include "vurl.h"
#include "vuseritems.h"
#include "vwaitcursor.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <variant>

// Tells the typed message helpers that the fill message carries no parameters. It has to stand
// before the first MakeMessage or ReadMessage that names kWmFill.
template <>
struct VMessagePayload<&VAdminListCtrl::kWmFill>
{
    using WParam = VNoParam;
    using LParam = VNoParam;
};

namespace {

constexpr int kVkTab = 0x09;
constexpr int kVkEscape = 0x1B;
constexpr int kVkDelete = 0x2E;
constexpr int kVkF5 = 0x74;
// Cells of this column are not asked of the item: FillRow writes the row number plus one, and
// CompareRows compares the row numbers themselves.
constexpr int kRowNumberColumn = 241;
constexpr int kFolderColumn = 222;
constexpr int kImportanceColumn = 29;
constexpr int kImportantIcon = 567;
// Fill does its slow side work (progress, status text, pumping messages) on rows 0, 100, 200 and
// so on. A larger step makes the list slower to react to Escape, a smaller one makes the fill
// itself slower.
constexpr int kRowsPerStep = 100;

// The commands the list answers for.
constexpr int kListCommands[] = {VAdminCmd::Create,     VAdminCmd::RemoveFromGroup, VAdminCmd::DeleteCompletely,
                                 VAdminCmd::Duplicate,  VAdminCmd::Groups,          VAdminCmd::Rename,
                                 VAdminCmd::Properties, VAdminCmd::Refresh,
                                 VAdminCmd::GotoObject, VAdminCmd::WorkLogs,        VActivityCmd::Disconnect,
                                 VActivityCmd::EndEdit, VActivityCmd::Release,      VActivityCmd::DocumentProperties,
                                 VAdminCmd::Rights,     32790,
                                 VDocumentRowCmd::CheckIn, VDocumentRowCmd::Edit,   VDocumentRowCmd::View,
                                 VDocumentRowCmd::OpenDocument, VDocumentRowCmd::DocumentFolder,
                                 VDocumentRowCmd::Card};

// Searches submenus to any depth. A popup matches by its own id too, and empty entries are
// skipped.
bool MenuHas(const VItemMenu &menu, int id)
{
    for (const VMenuNodePtr &entry : menu.items) {
        if (entry && (entry->id == id || (entry->IsPopup() && MenuHas(*entry, id))))
            return true;
    }
    return false;
}

// A column's string holds its caption and, after "@", its tool tip.
std::pair<QString, QString> ColumnCaptionAndTip(int32_t titleStringId)
{
    // The user's own caption wins; the string table is read when there is none.
    QString text = UserColumnCaption(titleStringId);
    if (text.isEmpty())
        text = LoadResString(titleStringId);
    // The first "@" splits the text, so a tip may hold further ones: "Size@In bytes" gives the
    // caption "Size" and the tip "In bytes".
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {text, QString()};
    return {text.left(at), text.mid(at + 1)};
}

// Needs nothing but operator<, which lets the same code order integers, dates and the variants
// built for sorting.
template <typename T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Without a clock the list makes one and owns it. A clock passed in stays the caller's and must
// outlive the list, because the destructor still stops the timer through it.
VAdminListCtrl::VAdminListCtrl(QWidget *parent, VFrameTimerClock *clock)
    : CReportCtrl(parent)
    , m_documentIcons(std::make_unique<VListIcons>())
{
    setObjectName(QStringLiteral("AdminListView"));
    SetViewName(QStringLiteral("AdminListView"));
    if (!clock) {
        m_ownClock = std::make_unique<VQtTimerClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock;
    SetNotifyTarget(this);
}

// The order matters. The timer handler holds this pointer and is dropped first; the layout is
// saved while the key and columns still exist; the rows are deleted here rather than left to the
// base class, so that OnReflectNotify can still free their items.
VAdminListCtrl::~VAdminListCtrl()
{
    m_clock->Stop(kTimerId);
    m_clock->SetHandler({});
    Subscribe(false);
    SaveLayout();
    DeleteAllItems();
}

// The dialog flag is raised here and not lowered: a later mode without that bit leaves the list in
// dialog mode.
void VAdminListCtrl::SetMode(int32_t mode)
{
    m_mode = mode;
    if (mode & kModeInDialog)
        m_inDialog = 1;
}

// Leaves the old owner's messages before the reference is replaced. It does not subscribe to the
// new owner; Init does that.
void VAdminListCtrl::SetOwner(const VMessageTargetRef &owner)
{
    Subscribe(false);
    m_owner = owner;
}

void VAdminListCtrl::Subscribe(bool subscribe)
{
    static const VMessageId *const kSubscriptions[] = {&RWM_ADMIN_TREE_ITEM_SELECTED, &RWM_EV_BOSSWINDOW_STOP_OPERATION,
                                                       &RWM_EV_BOSSWINDOW_CANCLOSE, &RWM_EV_BOSSWINDOW_REFRESH};
    // A repeated call sends nothing. With a dead owner, unsubscribing just clears the flag, and
    // subscribing leaves it clear so that a later call can try again.
    if (subscribe == m_subscribed || !m_owner.IsAlive()) {
        if (!subscribe)
            m_subscribed = false;
        return;
    }
    for (const VMessageId *id : kSubscriptions) {
        if (subscribe)
            SendMessageTo(m_owner, MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(*id, this));
        else
            SendMessageTo(m_owner, MakeMessage<&RWM_BOSSWINDOW_UNSUBSCRIBE_MESSAGE>(*id, this));
    }
    m_subscribed = subscribe;
}

// Expects the owner to be set already, since Subscribe does nothing without a live one. The
// columns appear here if a root is known by now, otherwise when SetRoot is called.
void VAdminListCtrl::Init()
{
    ModifyStyle(0x0001, 0x013A);
    LoadOwnImages();
    SetImageList(&m_images);
    // The export writes the rights' pictures as words.
    SetExportCellCallback([this](int column, int, int image, QString &text, QString &, uint32_t &, bool &) {
        if (image < 0 || column < 0 || column >= m_columns.size() || m_columns.at(column).type != 5)
            return;
        text = image == 2 ? QStringLiteral("Разрешено") : (image == 1 ? QStringLiteral("Запрещено") : QString());
    });
    SetupColumnsFromRoot();
    Subscribe(true);
    // The handler is in place before the timer starts, so the first tick finds it.
    m_clock->SetHandler([this](int timerId) { OnTimer(timerId); });
    m_clock->Start(kTimerId, kTimerPeriodMs);
    SetCompareCallback([this](int column, int a, int b, CReportCtrl *) { return CompareRows(column, a, b); });
}

// In a dialog, messages meant for the parent go to the nearest parent widget that takes messages,
// and the answer is 0 if there is none. Other messages, and those of a list outside a dialog, go
// to the owner.
VLResult VAdminListCtrl::Notify(const VWindowMessage &message, bool toParent)
{
    if (toParent && m_inDialog) {
        for (QWidget *parent = parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto *target = dynamic_cast<VMessageTarget *>(parent))
                return DeliverMessage(*target, message);
        }
        return 0;
    }
    return SendMessageTo(m_owner, message);
}

// Asks for the root by key because refreshing may rebuild its branch and leave an older pointer
// dangling. Don't keep the result across a Refresh or anything that pumps messages; call this
// again and expect null.
InfoItem *VAdminListCtrl::GetRoot() const
{
    if (m_rootKey.isEmpty())
        return nullptr;
    // The message carries the address of this copy, so the string stays the same even if handling
    // the message changes m_rootKey.
    const QString key = m_rootKey;
    const VLResult answer =
        const_cast<VAdminListCtrl *>(this)->Notify(MakeMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(&key), true);
    return ReadAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(answer);
}

// The pointer to a row's item is kept in the row's data. Gives null for a row out of range and for
// a row that has no item yet.
InfoItem *VAdminListCtrl::RowItem(int row) const
{
    return row >= 0 && row < GetItemCount() ? reinterpret_cast<InfoItem *>(GetItemData(row)) : nullptr;
}

// Walks the display positions, so the rows come in the order shown on screen, not by row number.
// Code that deletes by number has to sort them first.
QList<int> VAdminListCtrl::SelectedRows() const
{
    QList<int> rows;
    for (int position = 0, n = GetItemCount(); position < n; ++position) {
        const int row = RowAt(position);
        if (GetItemState(row) & RCRS_SELECTED)
            rows.append(row);
    }
    return rows;
}

int VAdminListCtrl::SetRoot(InfoItem *item, bool byMouse)
{
    if (item) {
        // The layout belongs to the root being left, so it is saved before the key and class are
        // overwritten.
        if (!m_rootKey.isEmpty())
            SaveLayout();
        m_rootKey = item->GetKey();
        // Kept so that SaveLayout still has a section name when the root can no longer be found.
        m_rootClass = item->GetClassName();
    }
    // Ends a fill that is still running, as SetRoot can be called from the messages which Fill
    // pumps. With no item the rows go, but the stored key stays.
    m_stop = 1;
    DeleteAllItems();
    if (!item)
        return 0;
    SetupColumnsFromRoot();
    Reload(byMouse);
    return 1;
}

// Does not fill by itself: it stops a running fill and leaves the new one to the timer. Calling it
// again restarts the count, so moving quickly through the tree leads to one fill rather than one
// for each item passed.
void VAdminListCtrl::Reload(bool byMouse)
{
    m_stop = 1;
    m_refillPending = 1;
    m_tickCounter = byMouse ? kByMouseCounter : 0;
}

void VAdminListCtrl::SaveLayout()
{
    if (m_rootKey.isEmpty() || m_columns.isEmpty())
        return;
    InfoItem *root = GetRoot();
    WriteLayout(root ? root->GetClassName() : m_rootClass, root ? root->GetKey() : m_rootKey);
}

int VAdminListCtrl::SetupColumnsFromRoot()
{
    InfoItem *root = GetRoot();
    if (!root)
        return 0;
    ListColumns columns;
    root->SetupColumns(columns);
    // The old columns are removed only once a root has answered; without one the list keeps what
    // it has.
    DeleteAllColumns();
    for (int i = 0; i < columns.m_columns.size(); ++i) {
        const ColumnDescriptor &descriptor = columns.m_columns.at(i);
        VReportColumnInfo info;
        std::tie(info.caption, info.tip) = ColumnCaptionAndTip(descriptor.titleStringId);
        info.width = descriptor.width;
        info.minWidth = 20;
        info.maxWidth = 1024;
        info.format = uint32_t(descriptor.alignment) | HDF_STRING;
        if (descriptor.type == 5)
            info.format |= 0x1000000;
        InsertColumn(i, info, i + 1 == columns.m_columns.size());
    }
    // The control's columns were inserted in this same order, so a column number from the control
    // indexes m_columns directly. FillRow, CompareRows and the export callback depend on that.
    m_columns = columns.m_columns;
    // Without a stored layout, the columns marked as shown are activated and packed from the left:
    // flags 1, 0, 1 put column 0 at position 0 and column 2 at position 1.
    if (!ReadLayoutOrForget(root->GetClassName(), root->GetKey())) {
        int position = 0;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (m_columns.at(i).shown == 1)
                ActivateColumn(i, position++);
        }
    }
    return 1;
}

void VAdminListCtrl::ResetLayout()
{
    InfoItem *root = GetRoot();
    if (!root || m_columns.isEmpty())
        return;
    const QString section = root->GetClassName();
    // The section is named after the root's class, so this removes every entry stored under that
    // class, not just those of the present root.
    for (const QString &entry : VAppProfile::GetEntryNames(section))
        VAppProfile::DeleteProfileEntry(section, entry);
    SetupColumnsFromRoot();
    Reload(true);
}

void VAdminListCtrl::OnTimer(int timerId)
{
    // Ticks are not counted while a fill runs. The pending flag stays set, so the refill follows
    // once the running fill has ended.
    if (timerId != kTimerId || m_filling || !m_refillPending)
        return;
    const int32_t taken = m_tickCounter++;
    // The value before the increment is tested: from a counter of 0 the ticks take 0, 1 and 2, and
    // the third one posts the fill. A reload by mouse starts from kByMouseCounter instead.
    if (taken > 1) {
        m_refillPending = 0;
        m_tickCounter = 0;
        // Posted rather than called, so the fill runs from the message loop and not inside the
        // timer's handler.
        PostMessageTo(Ref(), MakeMessage<&kWmFill>());
    }
}

int VAdminListCtrl::Fill()
{
    // The messages pumped in the loop below can bring a second fill request; this keeps it from
    // clearing the rows under the first.
    if (m_filling)
        return 0;
    // Lowers the flag on every way out of Fill. If it stayed up, OnTimer would start no further
    // fill.
    struct Filling
    {
        explicit Filling(int32_t &flag) : flag(flag) { flag = 1; }
        ~Filling() { flag = 0; }
        int32_t &flag;
    } filling(m_filling);
    DeleteAllItems();
    InfoItem *root = GetRoot();
    if (!root)
        return 0;
    const VListRecords *given = nullptr;
    {
        WaitCursor wait;
        wait.SetCursorKeepOld(QCursor(Qt::BusyCursor));
        given = root->GetListItems();
    }
    if (!given)
        return 0;
    // The root may drop its records while window messages are pumped.
    const VListRecords records = *given;
    const int n = int(records.size());
    if (n == 0)
        return 1;
    // Rows of users and groups read their records all at once, not each
    // with a request of its own.
    QList<int32_t> ids;
    for (const VListRecord &record : records) {
        // A record that holds a number is a user or group id; records of other kinds have nothing
        // to read ahead.
        if (const int32_t *id = std::get_if<int32_t>(&record))
            ids.append(*id);
    }
    if (!ids.isEmpty()) {
        WaitCursor wait;
        PrefetchUserInfos(VClientContext::CurrentSession(), ids);
    }
    // From here on a stop raised by Escape, Reload, SetRoot or the main window ends the loop
    // below.
    m_stop = 0;
    ReserveItems(n);
    VClientContext *context = VClientContext::Instance();
    if (context)
        context->SetProgress(1, n);
    for (int i = 0; i < n; ++i) {
        const bool step = i % kRowsPerStep == 0;
        // The row number goes into a 16-bit half, so it wraps in very long lists: row 70000 is
        // sent as 4464. The total travels whole in the other parameter.
        if (step && m_inDialog)
            Notify(MakeMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(i & 0xFFFF, n), true);
        const int row = AddItem();
        // A record the root makes no row of (a cached file gone meanwhile)
        // is left out; the records after it still get theirs.
        if (!FillRow(row, records.at(i)) && !GetRoot())
            break;
        if (m_fillStep)
            m_fillStep(i);
        if (step) {
            if (context)
                context->SetProgress(2, i);
            // Lets Escape, a new choice in the tree or a request to close reach the list. The rows
            // may be gone afterwards, hence the stop check right after it and the row check before
            // the status text is made.
            QCoreApplication::processEvents();
        }
        if (m_stop)
            break;
        if (step && context)
            context->SetStatusText(QStringLiteral("%1 / %2   %3")
                                       .arg(i + 1)
                                       .arg(n)
                                       .arg(row < GetItemCount() ? GetItemText(row, 0) : QString()));
        // Also done on the last row, so the scroll bars fit the whole list: with 250 rows this
        // runs at 0, 100, 200 and 249.
        if (step || i == n - 1)
            UpdateScrollBars();
    }
    if (context) {
        context->ClearStatusText();
        context->SetProgress(3, 0);
    }
    return 1;
}

// Makes the row's item anew and writes its cells; serves both fresh rows and rows being read
// again. Returns 0 when there is no root, or when the root makes no item, in which case the row is
// deleted as well.
int VAdminListCtrl::FillRow(int row, const VListRecord &record)
{
    InfoItem *root = GetRoot();
    if (!root)
        return 0;
    const int iconColumn = root->GetIconColumn();
    if (InfoItem *old = RowItem(row)) {
        // The data is cleared before the item is freed. Otherwise the DeleteItem below would
        // report the old pointer once more and it would be deleted twice.
        SetItemData(row, 0);
        delete old;
    }
    InfoItem *item = root->CreateListItem(record, this, root);
    if (!item) {
        DeleteItem(row);
        return 0;
    }
    // The row owns the item from here on: it is freed by RCN_ITEMDELETED or by the next FillRow
    // for this row.
    SetItemData(row, reinterpret_cast<intptr_t>(item));
    for (int i = 0; i < m_columns.size(); ++i) {
        const ColumnDescriptor &descriptor = m_columns.at(i);
        // Hidden columns are not computed, which spares work on long lists. The icon column is
        // filled even when hidden, because the row's bold or grey look and its note are set
        // through it.
        if (!IsActiveColumn(i) && i != iconColumn)
            continue;
        VReportItemInfo info;
        info.row = row;
        info.column = i;
        info.mask = RCIF_TEXT;
        info.text = descriptor.columnId == kRowNumberColumn ? QString::number(row + 1)
                                                             : item->GetColumnText(descriptor.columnId);
        if (i == iconColumn) {
            info.mask |= RCIF_IMAGE | RCIF_ROWFLAGS;
            info.image = item->GetImageIndex();
            // Bold wins when an item is both bold and grey.
            info.rowFlags = item->m_bold ? RCRF_BOLD : (item->m_grey ? RCRF_GRAYED : 0);
            if (!item->m_note.isEmpty()) {
                info.mask |= RCIF_PREVIEWTEXT;
                info.previewText = item->m_note;
            }
        }
        if (descriptor.columnId == kFolderColumn) {
            info.mask |= RCIF_IMAGE;
            info.image = VAdminImage::ListFolder;
        }
        // The text of such a column is a number that picks a picture: "0" gives
        // kAdminMarkImageBase + 1 and "1" gives kAdminMarkImageBase + 2. The text itself is then
        // left out of the cell; an empty text shows no mark.
        if (descriptor.type == 5 && !info.text.isEmpty()) {
            info.mask = (info.mask & ~RCIF_TEXT) | RCIF_IMAGE;
            info.image = kAdminMarkImageBase + info.text.toInt() + 1;
        }
        if (descriptor.columnId == kImportanceColumn) {
            const VDocumentRecord *document = item->GetDocumentRecord();
            info.mask |= RCIF_IMAGE;
            // An image of -1 leaves the cell without a picture, both for unimportant documents and
            // for rows that are not documents.
            info.image = document && document->IsImportant() ? ImageOfIcon(kImportantIcon) : -1;
        }
        SetItem(info);
    }
    return 1;
}

// Takes the record with the same number as the row, so it relies on rows and records being in
// step. A row beyond the root's present list is left as it is.
void VAdminListCtrl::ReReadRow(int row)
{
    InfoItem *root = GetRoot();
    const VListRecords *records = root ? root->GetListItems() : nullptr;
    if (!records || row < 0 || row >= records->size())
        return;
    FillRow(row, records->at(row));
    UpdateScrollBars();
    RedrawItems(row, row);
}

// --- deleting rows ---------------------------------------------------------------------------

void VAdminListCtrl::DeleteSelectedRows()
{
    QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    InfoItem *root = GetRoot();
    bool answered = false;
    // For two or more rows the root may offer one question for the whole selection, and refusing
    // it ends the command. Without such a question each row is asked about separately, and a
    // refusal skips just that row.
    if (rows.size() >= 2 && root) {
        const QString question = root->GetDeleteSelectedQuestion();
        if (!question.isEmpty()) {
            if (!InfoItem::ConfirmQuestion(question))
                return;
            answered = true;
        }
    }
    bool removed = false;
    // Goes from the highest number down, because deleting a row moves those after it: rows 2, 5
    // and 7 are deleted as 7, 5, 2, and each number is still right when its turn comes.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        InfoItem *item = RowItem(rows.at(i));
        if (!item || item->IsUndeletable())
            continue;
        if (!answered && !InfoItem::ConfirmQuestion(item->GetDeleteQuestion()))
            continue;
        WaitCursor wait;
        // The row goes only after the item reports success; a failed deletion leaves it in the
        // list.
        if (item->Delete()) {
            DeleteItem(rows.at(i));
            removed = true;
        }
    }
    if (answered)
        Reload(true);
    if (removed) {
        viewport()->update();
        // The root is looked up again because the deletions above may have changed the tree.
        if (InfoItem *current = GetRoot())
            current->Refresh();
    }
}

// Unlike DeleteSelectedRows, this has no common question: each row is confirmed on its own, and no
// reload is requested.
void VAdminListCtrl::DeleteSelectedRowsCompletely()
{
    QList<int> rows = SelectedRows();
    std::sort(rows.begin(), rows.end());
    bool removed = false;
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        InfoItem *item = RowItem(rows.at(i));
        if (!item || item->IsFinallyUndeletable())
            continue;
        if (!InfoItem::ConfirmQuestion(item->GetFinalDeleteQuestion()))
            continue;
        WaitCursor wait;
        if (item->DeleteCompletely()) {
            DeleteItem(rows.at(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    viewport()->update();
    if (InfoItem *root = GetRoot()) {
        root->Refresh();
        // Refresh may have rebuilt the branch: the root is asked for again.
        if (InfoItem *again = GetRoot())
            again->RefreshAfterFinalDelete();
    }
}

namespace {

// Where a row's object lies: the folder and document of a document, the
// folder (or document) a rights row names, the object of a log record.
// False, after an error box when the server was asked and failed, without
// one.
bool LocateDocument(int32_t hDoc, VObjectLocation &target)
{
    // Rights rows and log records know a document by its handle alone, while a location needs the
    // folder too, so the document is read from the server.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VDocumentRecord document;
    VRequestStatus status;
    {
        WaitCursor wait;
        if (!session->GetDocument(hDoc, 0, document, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
            return false;
        }
    }
    target = VObjectLocation(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven, document.GetHFolder(),
                             document.GetHDoc());
    return true;
}

} // namespace

// Tries the item's document first, then its rights row, then its log record; the first one present
// decides, except that a log record may name neither a document nor a folder. The target is left
// untouched when the result is false.
bool LocateRowObject(InfoItem &item, VObjectLocation &target)
{
    if (const VDocumentRecord *document = item.GetDocumentRecord()) {
        target = VObjectLocation(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven, document->GetHFolder(),
                                 document->GetHDoc());
        return true;
    }
    if (const VFolderRightsRow *rights = item.GetFolderRightsRecord()) {
        if (rights->GetKind() == VFolderRightsRow::kKindDocument)
            return LocateDocument(rights->GetHDoc(), target);
        target = VObjectLocation::Folder(rights->GetHFolder());
        return true;
    }
    if (const VLogRecord *log = item.GetLogRecord()) {
        int32_t handle = 0;
        if (log->GetObject().GetDocument(handle))
            return LocateDocument(handle, target);
        if (log->GetObject().GetFolder(handle)) {
            target = VObjectLocation::Folder(handle);
            return true;
        }
    }
    return false;
}

// --- commands ------------------------------------------------------------------------------------

bool VAdminListCtrl::OnCommand(int id)
{
    // The first row is the topmost selected one on screen. Commands for a single item use it and
    // ignore the rest of the selection.
    const QList<int> rows = SelectedRows();
    InfoItem *first = rows.isEmpty() ? nullptr : RowItem(rows.first());
    // The commands that change the rows.
    if ((id == VAdminCmd::Create || id == VAdminCmd::RemoveFromGroup || id == VAdminCmd::DeleteCompletely) &&
        RefusedAsReadOnly())
        return true;
    switch (id) {
    case VAdminCmd::Create: {
        // With nothing selected the new item is created under the root itself.
        InfoItem *target = first ? first : GetRoot();
        if (target && target->CreateChild(nullptr)) {
            if (InfoItem *root = GetRoot())
                root->Refresh();
            Reload(false);
        }
        return true;
    }
    case VAdminCmd::RemoveFromGroup:
        DeleteSelectedRows();
        return true;
    case VAdminCmd::DeleteCompletely:
        DeleteSelectedRowsCompletely();
        return true;
    case VAdminCmd::Duplicate:
    case VAdminCmd::Rename:
        return true;
    case VAdminCmd::Groups:
        if (first && first->ShowGroups())
            first->Refresh();
        return true;
    case VAdminCmd::Properties:
        if (first && first->ShowProperties()) {
            if (InfoItem *root = GetRoot())
                root->Refresh();
        }
        return true;
    case VAdminCmd::Refresh:
        Reload(true);
        return true;
    case VAdminCmd::SendMessage: {
        QList<int32_t> ids;
        for (const int row : rows) {
            InfoItem *item = RowItem(row);
            // Rows without an identity are passed over, and an identity found in several rows is
            // taken once, so nobody gets the same message twice.
            if (const int32_t *identity = item ? item->GetIdentity() : nullptr; identity && !ids.contains(*identity))
                ids.append(*identity);
        }
        if (ids.isEmpty())
            return true;
        if (const VAdminMessageSender sender = AdminMessageSender()) {
            sender(window(), ids);
            Notify(MakeMessage<&RWM_MAINFRAME_GETONLINEMESSAGE>(0), false);
        }
        return true;
    }
    case VAdminCmd::GotoObject: {
        // The main window opens the folder and selects the document; a
        // dialog that hosts the list is closed to show it.
        VObjectLocation target;
        if (first && LocateRowObject(*first, target)) {
            SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&target));
            if (m_inDialog) {
                // The dialog is the list's own window, so it is closed from the event loop after
                // this command has returned, not while the list is still running it.
                if (auto *dialog = qobject_cast<QDialog *>(window()))
                    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            }
        }
        return true;
    }
    default:
        // The activity rows' and the documents' commands, then the list's
        // own: select all, export.
        return OnActivityCommand(id) || OnDocumentCommand(id) || CReportCtrl::OnCommand(id);
    }
}

// Returns null when there is no root or the root has nothing to offer. The caller deletes the
// menu; the list is its parent as well, but would keep it until its own end.
QMenu *VAdminListCtrl::BuildContextMenu()
{
    InfoItem *root = GetRoot();
    if (!root)
        return nullptr;
    VItemMenu entries;
    const bool rowSelected = !SelectedRows().isEmpty();
    const int filled = rowSelected ? root->FillListMenu(entries) : root->FillListBlankMenu(entries);
    if (!filled)
        return nullptr;
    entries.items.append(VMenuNode::Separator());
    entries.items.append(VMenuNode::Command(QStringLiteral("Экспорт в Excel"), ID_EXPORT_TO_EXCEL));
    entries.items.append(VMenuNode::Command(QString(), VAdminCmd::Refresh));
    auto *menu = new QMenu(this);
    FillItemMenu(menu, entries);
    return menu;
}

void VAdminListCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    // The chosen action belongs to the menu, so the menu has to live until the command id has been
    // read from it.
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    if (!menu)
        return;
    QAction *chosen = menu->exec(event->globalPos());
    if (chosen && chosen->data().isValid())
        OnCommand(chosen->data().toInt());
}

bool VAdminListCtrl::OnCmdMsg(int commandId)
{
    return OnCommand(commandId);
}

// Answers 1 for an enabled command, 0 for a disabled one and -1 for one the list does not handle,
// which leaves it to others.
int VAdminListCtrl::OnUpdateCmd(int commandId)
{
    if (commandId == ID_EXPORT_TO_EXCEL)
        return GetRoot() ? 1 : 0;
    if (std::find(std::begin(kListCommands), std::end(kListCommands), commandId) == std::end(kListCommands))
        return -1;
    InfoItem *root = GetRoot();
    if (!root)
        return 0;
    // Builds the same entries the context menu would show for the present selection, so a command
    // is enabled here when the menu offers it. Refresh is added by hand, as in BuildContextMenu;
    // the rest falls back on the document commands.
    VItemMenu menu;
    if (!SelectedRows().isEmpty())
        root->FillListMenu(menu);
    else
        root->FillListBlankMenu(menu);
    menu.items.append(VMenuNode::Command(QString(), VAdminCmd::Refresh));
    if (MenuHas(menu, commandId))
        return 1;
    return DocumentCommandState(commandId);
}

void VAdminListCtrl::AttachToFrame(VMainFrameInterface *)
{
    const VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    // The owner comes first because Init subscribes to its messages.
    SetOwner(context->MainWindowTarget());
    Init();
}

// --- messages and input ------------------------------------------------------------------------

VLResult VAdminListCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&kWmFill>(id, wParam, lParam))
        return Fill();
    // There is one selection message for lists outside a dialog and another for lists inside one.
    // Each list answers 1 to both but follows just its own. The low half of wParam tells whether
    // the choice was made by mouse.
    if (const auto selected = ReadMessage<&RWM_ADMIN_TREE_ITEM_SELECTED>(id, wParam, lParam)) {
        if (!m_inDialog)
            SetRoot(selected->lParam, (selected->wParam & 0xFFFF) != 0);
        return 1;
    }
    if (const auto selected = ReadMessage<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(id, wParam, lParam)) {
        if (m_inDialog)
            SetRoot(selected->lParam, (selected->wParam & 0xFFFF) != 0);
        return 1;
    }
    if (ReadMessage<&RWM_ADMIN_REMOVE_USERGROUP_FROM_LIST>(id, wParam, lParam)) {
        if (!RefusedAsReadOnly())
            DeleteSelectedRows();
        return 1;
    }
    if (ReadMessage<&RWM_ADMIN_LIST_DELETE_ALL_ITEMS>(id, wParam, lParam)) {
        DeleteAllItems();
        return 0;
    }
    if (ReadMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>(id, wParam, lParam)) {
        m_stop = 1;
        return 1;
    }
    if (const auto close = ReadMessage<&RWM_EV_BOSSWINDOW_CANCLOSE>(id, wParam, lParam)) {
        // lParam points to the answer and may be null. A list already told to stop agrees with 1,
        // a list still filling refuses with 0, and an idle one leaves the answer alone.
        if (m_stop) {
            if (close->lParam)
                *close->lParam = 1;
            return 1;
        }
        if (m_filling && close->lParam)
            *close->lParam = 0;
        return 0;
    }
    if (ReadMessage<&RWM_EV_BOSSWINDOW_REFRESH>(id, wParam, lParam)) {
        Reload(true);
        return 1;
    }
    // The mouse codes come here only; the others were reflected already.
    if (const auto notice = ReadMessage<&kWmNotify>(id, wParam, lParam)) {
        // A click on a mark cell is used up here, so it does not count as a double click on the
        // row as well.
        if (notice->lParam && OnMarkCell(*notice->lParam))
            return 1;
        if (notice->lParam && notice->lParam->code == RCN_LBUTTONDBLCLK)
            OnDoubleClick();
        return 0;
    }
    return 0;
}

// The place where a deleted row's item is freed. Code that calls DeleteItem or DeleteAllItems must
// therefore not free the items itself.
intptr_t VAdminListCtrl::OnReflectNotify(VReportNotifyInfo &info)
{
    switch (info.code) {
    case RCN_ITEMDELETED:
        delete reinterpret_cast<InfoItem *>(info.param);
        return 0;
    case RCN_KEYDOWN:
        return info.key && OnKey(info.key->virtualKey) ? 1 : 0;
    default:
        return 0;
    }
}

void VAdminListCtrl::OnDoubleClick()
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    InfoItem *item = RowItem(rows.first());
    if (!item || !item->HasDefaultAction())
        return;
    // The item says what its action changed: 1 means its own row is read again, 2 means the root
    // is refreshed, and other values change nothing here.
    const int result = item->DoDefaultAction();
    if (result == 1)
        ReReadRow(rows.first());
    else if (result == 2) {
        if (InfoItem *root = GetRoot())
            root->Refresh();
    }
}

// Shows a message box when it refuses, so it is more than a plain test: call it once, and after
// the checks that could make the command pointless.
bool VAdminListCtrl::RefusedAsReadOnly() const
{
    if (!(m_mode & kModeReadOnlyRights))
        return false;
    AskUser(LoadResString(63843), QString(), VMB::Ok | VMB::IconAsterisk);
    return true;
}

bool VAdminListCtrl::OnKey(int virtualKey)
{
    switch (virtualKey) {
    case kVkEscape:
        m_stop = 1;
        return true;
    case kVkDelete:
        // The selection is tested first, so Delete on an empty selection shows no message. The key
        // counts as handled either way.
        if (!SelectedRows().isEmpty() && !RefusedAsReadOnly())
            DeleteSelectedRows();
        return true;
    case kVkF5:
        Reload(true);
        return true;
    case kVkTab:
        Notify(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(this), true);
        return true;
    default:
        return false;
    }
}

// Returning false keeps Qt from moving the focus on Tab. The key then arrives as an ordinary key
// press, and OnKey passes it on to the parent or the owner.
bool VAdminListCtrl::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false;
}

namespace {

// The value a value column sorts a row by; none when the row has no such
// value. Times are compared as local times, as the cells show them.
using VSortValue = std::variant<int64_t, QDateTime>;

std::optional<VSortValue> DocumentValue(int32_t id, const VDocumentRecord &d)
{
    switch (id) {
    case 2: return VSortValue(int64_t(d.GetVersion()));
    case 5: return VSortValue(d.GetModified().GetLocalTime());
    case 6: return VSortValue(d.GetCreated().GetLocalTime());
    case 7: return VSortValue(int64_t(d.GetSize()));
    case 18: return VSortValue(int64_t(d.GetCost()));
    // The masked flag is 0 or 65536, so sorting by this column splits the rows into two groups.
    case 97: return VSortValue(int64_t(d.GetFlags() & 0x10000u));
    default: return std::nullopt;
    }
}

std::optional<VSortValue> CacheValue(int32_t id, const VCacheEntry &e)
{
    const auto time = [](int64_t seconds) { return VSortValue(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime()); };
    switch (id) {
    case 246: return time(e.lastAccess);
    case 251: return time(e.localModificationDate);
    case 255: return time(e.modifiedTime);
    case 256: return time(e.createdTime);
    case 257: return time(e.accessedTime);
    case 247: return VSortValue(int64_t(e.referenceCount));
    case 250: return VSortValue(int64_t(e.for_edit));
    case 252: return VSortValue(int64_t(e.version));
    case 253: return VSortValue(int64_t(e.crc));
    case 254: return VSortValue(int64_t(e.manTime));
    case 258: return VSortValue(e.fileSize);
    case 259: return VSortValue(int64_t(e.readOnly ? 1 : 0));
    default: return std::nullopt;
    }
}

std::optional<VSortValue> SortValue(int32_t id, InfoItem &item)
{
    // A document that has no value for this column does not end the search; the sources below are
    // still tried.
    if (const VDocumentRecord *document = item.GetDocumentRecord())
        if (auto value = DocumentValue(id, *document))
            return value;
    if (id >= 22 && id <= 26) {
        // The five columns follow the order of the counters that start at Pages: column 24 reads
        // Pages + 2.
        if (const VDocumentStatistics *statistics = item.GetExtraRecord())
            return VSortValue(int64_t(statistics->GetCount(VDocumentStatistics::Pages + (id - 22))));
        return std::nullopt;
    }
    if (id == 233) {
        if (const VLogRecord *log = item.GetLogRecord())
            return VSortValue(log->GetTime().GetLocalTime());
        return std::nullopt;
    }
    // This number is in the cache key and not in the cache record, so it is read before
    // CacheValue, which has no case for it.
    if (id == 249) {
        if (const VCacheKey *key = item.GetCacheFileState())
            return VSortValue(int64_t(key->edition));
        return std::nullopt;
    }
    if (const VCacheEntry *entry = item.GetCacheRecord())
        return CacheValue(id, *entry);
    return std::nullopt;
}

} // namespace

// Returns -1, 0 or 1 for two rows given by number, and 0 for an unknown column. Columns on the
// list below are compared by value, the others by the text in their cells.
int VAdminListCtrl::CompareRows(int column, int rowA, int rowB)
{
    if (column < 0 || column >= m_columns.size())
        return 0;
    const int32_t id = m_columns.at(column).columnId;
    if (id == kRowNumberColumn)
        return Sign(rowA, rowB);
    // A new column with numbers or times needs an entry here and a case in the functions above.
    // Without the entry it sorts as text, "10" before "9"; without the case its rows all compare
    // equal, as in column 29.
    static const QList<int32_t> numeric = {2, 5, 6, 7, 18, 22, 23, 24, 25, 26, 27, 28, 29, 34, 35, 36, 37, 38, 50, 97,
                                           233, 246, 247, 249, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259};
    if (numeric.contains(id)) {
        InfoItem *a = RowItem(rowA);
        InfoItem *b = RowItem(rowB);
        const std::optional<VSortValue> va = a ? SortValue(id, *a) : std::nullopt;
        const std::optional<VSortValue> vb = b ? SortValue(id, *b) : std::nullopt;
        // A row without the value, and the columns that only show marks,
        // compare equal.
        if (!va || !vb || va->index() != vb->index())
            return 0;
        // A variant compares the kind it holds before the value; the check above has made sure
        // both hold the same kind.
        return Sign(*va, *vb);
    }
    // Texts are ordered by their bytes in code page 1251, not by the rules of a language: capitals
    // come before small letters, and "Ё" (0xA8) comes before "А" (0xC0).
    const QByteArray a = VCp1251::FromUnicode(GetItemText(rowA, column));
    const QByteArray b = VCp1251::FromUnicode(GetItemText(rowB, column));
    if (a.isEmpty() != b.isEmpty())
        return a.isEmpty() ? -1 : 1;
    return Sign(std::strcmp(a.constData(), b.constData()), 0);
}

void VAdminListCtrl::LoadOwnImages()
{
    // Loads just once, into an empty list, so that the list's own pictures keep the first numbers.
    if (m_images.Count() != 0)
        return;
    for (const QIcon &icon : AdminListImages())
        m_images.images.append(icon.pixmap(16, 16));
}

// Turns a number from the document icons into one of the control's image list: with 40 pictures of
// the list's own, document picture 3 becomes 43. A negative number stays -1, meaning no picture.
int VAdminListCtrl::DocumentImage(int index)
{
    if (index < 0)
        return -1;
    // The document pictures follow the list's own ones; a picture added to
    // them is copied into the image list the control draws from, which then
    // lays the control out again.
    const int before = m_images.Count();
    LoadOwnImages();
    const int base = int(AdminListImages().size());
    // The count taken before loading also catches the case where the list's own pictures have just
    // been added. When nothing is new, the control is spared another layout.
    if (m_documentIcons->AppendNew(m_images.images, base) || m_images.Count() != before)
        SetImageList(&m_images);
    return base + index;
}

int VAdminListCtrl::ImageOfIcon(int iconId)
{
    return DocumentImage(m_documentIcons->ImageOfIcon(iconId));
}

int VAdminListCtrl::FileIconIndex(const VDocumentRecord &document)
{
    return DocumentImage(m_documentIcons->FileIconIndex(document));
}

// Takes nothing from a drop, whatever is dragged.
int VAdminListCtrl::OnDropItems(int, const QStringList &, int, Qt::DropAction)
{
    return 0;
}

QString VAdminListCtrl::GetItemFilePath(int row)
{
    InfoItem *item = RowItem(row);
    VDocumentRecord *document = item ? item->GetDocumentRecord() : nullptr;
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    if (!document || !actions)
        return QString();
    // LocalFile gets a copy, so whatever it changes in the record does not reach the one the row
    // shows.
    VDocumentRecord copy = *document;
    return actions->LocalFile(copy);
}

QString VAdminListCtrl::GetItemReference(int row)
{
    InfoItem *item = RowItem(row);
    if (!item)
        return QString();
    // A document's reference is built from its folder, handle and version; other items supply
    // their own text.
    if (const VDocumentRecord *document = item->GetDocumentRecord()) {
        VURL reference;
        reference.MakeDocumentInFolder(document->GetHFolder(), document->GetHDoc(), document->GetVersion());
        return reference.GetText();
    }
    QString text;
    return item->GetReferenceText(text);
}

// Puts the list above a bottom line with a progress field, Close and Help. The returned field
// belongs to the dialog, so the caller must neither delete it nor use it after the dialog is gone.
QLineEdit *LayOutAdminListDialog(QDialog *dialog, VAdminListCtrl *list, int progressId, unsigned templateId,
                                 const QString &helpTitle)
{
    auto *progress = new QLineEdit(dialog);
    progress->setReadOnly(true);
    SetControlId(progress, progressId);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), dialog);
    SetControlId(close, 1);
    close->setDefault(true);
    auto *help = new QPushButton(QStringLiteral("Помощь"), dialog);
    SetControlId(help, VHelpDialog::kHelpButtonId);
    // Without this, Help would become the default button while it has the focus, and Enter would
    // open the help instead of closing the dialog.
    help->setAutoDefault(false);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // The values are captured by copy because the button can be pressed long after this function
    // has returned.
    QObject::connect(help, &QPushButton::clicked, dialog, [templateId, helpTitle] { ShowHelpTopic(templateId, helpTitle); });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(progress, 1);
    bottom->addSpacing(40);
    bottom->addWidget(close);
    bottom->addWidget(help);
    auto *layout = new QVBoxLayout(dialog);
    // Adding the list to the layout makes the dialog its parent, which puts the dialog on the path
    // Notify walks for lists in dialog mode.
    layout->addWidget(list, 1);
    layout->addLayout(bottom);
    return progress;
}
