/*
 * Lists the documents opened earlier, newest first, and lets the user go to one in the main window
 * or open it. Fill joins the history kept in the settings with the names and folders the session
 * gives, and stores the result in m_entries. Each list row carries its index in m_entries as item
 * data, and RowEntry turns a row back into its entry. Sorting, the buttons and the double click
 * all go through RowEntry, so the order on screen never has to match m_entries.
 */
#include "dlgopenhistory.h"

#include "clientview.h"
#include "vappprofile.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vobjectlocation.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// These numbers are also the places in the columns array of SetUpList, so both must change
// together.
constexpr int kColumnDate = 0;
constexpr int kColumnDocument = 1;
constexpr int kColumnFolder = 2;

// The values index m_images.images, which SetUpList fills in the same order: file first, directory
// second.
enum Image { DocumentImage = 0, FolderImage };

// PrepareClose writes the layout under this name and key and SetUpList reads it back with them.
const QString kViewName = QStringLiteral("DlgOpenHistory");
const QString kLayoutKey = QStringLiteral("Main");

// Orders the rows by the time of opening in the date column and by the
// texts elsewhere.
class VOpenHistoryList : public CReportCtrl
{
public:
    VOpenHistoryList(DlgOpenHistory *owner, QWidget *parent)
        : CReportCtrl(parent)
        , m_owner(owner)
    {
    }
    // Gives the date column one number per row, the raw time of opening, so the order doesn't
    // depend on how FormatDateTime writes a date. A row without an entry counts as time 0. Other
    // columns get no number keys.
    bool MakeSortKeys(int column, VReportSortKeys &keys) override
    {
        if (column != kColumnDate)
            return false;
        keys.numbers.resize(size_t(GetItemCount()));
        for (int row = 0; row < GetItemCount(); ++row) {
            const DlgOpenHistory::Entry *entry = m_owner->RowEntry(row);
            keys.numbers[size_t(row)] = entry ? entry->time : 0;
        }
        return true;
    }
    // Same order as MakeSortKeys, for comparing two rows directly. The two must agree on the date
    // column, including 0 for a missing entry.
    int CompareItems(int column, int rowA, int rowB) override
    {
        if (column != kColumnDate)
            return CReportCtrl::CompareItems(column, rowA, rowB);
        const DlgOpenHistory::Entry *a = m_owner->RowEntry(rowA);
        const DlgOpenHistory::Entry *b = m_owner->RowEntry(rowB);
        const int64_t timeA = a ? a->time : 0;
        const int64_t timeB = b ? b->time : 0;
        return timeA < timeB ? -1 : timeA > timeB ? 1 : 0;
    }
    QString GetEmptyText() const override { return QStringLiteral("Нет открытых документов"); }

private:
    // Not owned: the dialog is also the list's parent widget and outlives it.
    DlgOpenHistory *m_owner;
};

} // namespace

DlgOpenHistory::DlgOpenHistory(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
{
    setWindowTitle(QStringLiteral("История открытий"));
    resize(600, 380);
    auto *layout = new QVBoxLayout(this);
    // The first argument is the dialog asked for entries, the second the parent that deletes the
    // list.
    m_list = new VOpenHistoryList(this, this);
    SetControlId(m_list, kListId);
    layout->addWidget(m_list, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_goTo = new QPushButton(QStringLiteral("Перейти"), this);
    SetControlId(m_goTo, kGoToId);
    // As the default button it takes Enter.
    m_goTo->setDefault(true);
    m_open = new QPushButton(QStringLiteral("Открыть"), this);
    SetControlId(m_open, kOpenId);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), this);
    SetControlId(close, kCloseId);
    for (QPushButton *button : {m_goTo, m_open, close})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    connect(m_goTo, &QPushButton::clicked, this, &DlgOpenHistory::OnGoTo);
    connect(m_open, &QPushButton::clicked, this, &DlgOpenHistory::OnOpen);
    connect(close, &QPushButton::clicked, this, &DlgOpenHistory::reject);
}

DlgOpenHistory::~DlgOpenHistory() = default;

QWidget *DlgOpenHistory::GetEmbeddedList() const
{
    return m_list;
}

// The columns must exist before Fill sets cells in them, so SetUpList comes first.
void DlgOpenHistory::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    setWindowIcon(QApplication::windowIcon());
    LoadPlacement();
    SetUpList();
    Fill();
}

void DlgOpenHistory::SetUpList()
{
    m_list->ModifyStyle(0, 0x1A);
    m_list->EnableViewSettings(true);
    m_list->SetViewName(kViewName);
    m_images.images = {style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16),
                       style()->standardIcon(QStyle::SP_DirIcon).pixmap(16, 16)};
    // The address is that of a member, so it stays valid after SetUpList returns.
    m_list->SetImageList(&m_images);
    struct Column
    {
        const char16_t *caption;
        int width;
    };
    const Column columns[] = {{u"Дата", 150}, {u"Документ", 200}, {u"Папка", 200}};
    for (int i = 0; i < int(std::size(columns)); ++i) {
        VReportColumnInfo info;
        info.format = HDF_STRING | HDF_LEFT;
        info.width = columns[i].width;
        info.caption = QString::fromUtf16(columns[i].caption);
        m_list->InsertColumn(i, info);
    }
    // With no stored layout to use, all three columns are shown in the order they were inserted.
    if (!m_list->ReadLayoutOrForget(kViewName, kLayoutKey)) {
        for (int i = 0; i < int(std::size(columns)); ++i)
            m_list->ActivateColumn(i, i);
    }
}

// Rebuilds m_entries and the rows from scratch. Pointers got earlier from RowEntry or CurrentEntry
// are no longer valid after it.
void DlgOpenHistory::Fill()
{
    WaitCursor wait;
    // The rows go before the entries, since their item data are indexes into m_entries.
    m_list->DeleteAllItems();
    m_entries.clear();
    VClientSettings *settings = VClientSettings::Instance();
    VServerSession *session = VClientContext::CurrentSession();
    if (settings && session) {
        // The history is read from a copy: entries the server no longer
        // gives are set to 0 on the way, which drops them at the next write.
        const QMap<int32_t, int32_t> history = settings->OpeningHistory();
        for (auto it = history.cbegin(); it != history.cend(); ++it) {
            // A time of 0 marks an entry as dropped, so the session isn't asked about it.
            if (it.value() == 0)
                continue;
            VDocumentPlace place;
            VRequestStatus status;
            if (!session->GetDocumentPlaceCached(it.key(), place, status)) {
                settings->RecordOpening(it.key(), 0);
                continue;
            }
            m_entries.append({it.key(), it.value(), place.hFolder, place.documentName, place.folderName});
        }
    }
    // Painting is off while rows are added, so the list isn't redrawn for each cell; it must be
    // switched on again below.
    m_list->SetPaintingEnabled(false);
    for (int index = 0; index < m_entries.size(); ++index) {
        const Entry &entry = m_entries.at(index);
        const int row = m_list->AddItem();
        // The link from the row to its entry, which RowEntry reads back.
        m_list->SetItemData(row, index);
        VReportItemInfo cell;
        cell.row = row;
        cell.mask = RCIF_TEXT;
        cell.column = kColumnDate;
        cell.text = FormatDateTime(entry.time, true);
        m_list->SetItem(cell);
        // The same cell structure is reused, with the row kept; from here on the mask covers the
        // picture as well as the text.
        cell.mask = RCIF_TEXT | RCIF_IMAGE;
        cell.column = kColumnDocument;
        cell.text = entry.documentName;
        cell.image = DocumentImage;
        m_list->SetItem(cell);
        cell.column = kColumnFolder;
        cell.text = entry.folderName;
        cell.image = FolderImage;
        m_list->SetItem(cell);
    }
    m_list->SetPaintingEnabled(true);
    // False asks for descending order, which puts the newest opening at the top.
    m_list->SortItems(kColumnDate, false);
    m_list->UpdateScrollBars();
    const bool any = m_list->GetItemCount() > 0;
    if (any) {
        // Done after sorting, so the first line on screen, the newest document, gets the selection
        // and the focus.
        m_list->SelectItems(0, 0, 0);
        m_list->SetFocusedItem(0);
    }
    // Both buttons need a current entry, so an empty list disables them.
    m_goTo->setEnabled(any);
    m_open->setEnabled(any);
    m_list->setFocus();
}

// Checks the row and then the stored index, giving null if either is out of range. The pointer
// leads into m_entries and is good until the next Fill.
const DlgOpenHistory::Entry *DlgOpenHistory::RowEntry(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const intptr_t index = m_list->GetItemData(row);
    return index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

const DlgOpenHistory::Entry *DlgOpenHistory::CurrentEntry() const
{
    // The focus is a position on screen, while item data belong to a row. After sorting, position
    // 0 may show row 2, so RowAt has to translate first.
    const int position = m_list->GetFocusedItem();
    return position >= 0 ? RowEntry(m_list->RowAt(position)) : nullptr;
}

void DlgOpenHistory::OnGoTo()
{
    GoTo(CurrentEntry());
}

// Shared by the button, with the focused entry, and the double click, with the clicked one. A null
// entry leaves the dialog open.
void DlgOpenHistory::GoTo(const Entry *entry)
{
    if (!entry)
        return;
    // Lives on the stack and is sent by address, so the receiver can't keep the pointer once the
    // message is handled.
    const VObjectLocation location(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven, entry->hFolder,
                                   entry->hDoc);
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
    accept();
}

// Opens the document without closing the dialog, unlike GoTo.
void DlgOpenHistory::OnOpen()
{
    const Entry *entry = CurrentEntry();
    VServerSession *session = VClientContext::CurrentSession();
    if (!entry || !session)
        return;
    // An entry holds only handles, names and a time, so the full record needed for opening is
    // requested now.
    VDocumentRecord document;
    VRequestStatus status;
    if (!session->GetDocumentInfo(entry->hDoc, 0, document, status)) {
        // The status text is outside wording, so it is escaped to keep AskUser from reading parts
        // of it as markup.
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    ClientView::Operations *operations = ClientView::CurrentOperations();
    if (!operations) {
        AskUser(QStringLiteral("Открытие документов здесь недоступно."), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    // Set only here, after the message boxes, and in force until OpenDocument returns.
    WaitCursor wait;
    operations->OpenDocument(document, 1);
}

VLResult DlgOpenHistory::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    const auto notice = ReadMessage<&kWmNotify>(id, wParam, lParam);
    if (!notice || !notice->lParam)
        return 0;
    const VReportNotifyInfo &info = *notice->lParam;
    // Acts on the row that was clicked, whatever has the focus. A negative row means no row was
    // hit, and 0 is returned as for other messages.
    if (info.code == RCN_LBUTTONDBLCLK && info.row >= 0) {
        GoTo(RowEntry(info.row));
        return 1;
    }
    return 0;
}

// The layout is saved while the list is still whole, then the rows go, then the base class closes.
// The check keeps a repeated call from saving and clearing again.
void DlgOpenHistory::PrepareClose()
{
    if (!IsClosingDone()) {
        m_list->WriteLayout(kViewName, kLayoutKey);
        m_list->DeleteAllItems();
    }
    VHelpDialog::PrepareClose();
}
