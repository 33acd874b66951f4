/*
 * Lists the kept messages, filtered by direction and by user, with commands to write, reply,
 * delete, export and open what a message refers to. LoadMessages is the centre: a change of mode
 * or user, a deletion and an accepted send dialog lead there, and it reads the message file anew
 * into m_history. Each list row carries an index into m_history.rows, so rows and history have to
 * be replaced together. Cell contents are left to BuildCell, which the list calls through a
 * builder when it needs them. While the window is open it is registered in g_openWindow and
 * VMessagesHistoryRefresh, through which other code can ask for a reload.
 */
#include "dlgmessageshistory.h"

#include "dlgmessage.h"
#include "dlgsendmessage.h"
#include "vappprofile.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vmenutables.h"
#include "vmessageobjects.h"
#include "vmessagequote.h"
#include "vobjectlocation.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vtaskinfo.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

namespace {

// Set by the constructor and cleared by PrepareClose or the destructor, whichever comes first. It
// doesn't own the window.
DlgMessagesHistory *g_openWindow = nullptr;

// These numbers are the insertion indexes of the columns, so they must follow the order of the
// table in SetUpList. BuildCell chooses the content by them.
constexpr int kColumnImportant = 0;
constexpr int kColumnDirection = 1;
constexpr int kColumnOtherParty = 2;
constexpr int kColumnDate = 3;
constexpr int kColumnDocument = 4;

// Indexes in the list's image list.
enum Image { ImportantHeader = 0, ImportantRow, DirectionHeader, ReceivedRow, SentRow };

const QString kAllUsers = QStringLiteral("<все пользователи>");
const QString kViewName = QStringLiteral("DlgMessagesHistory");
const QString kLayoutKey = QStringLiteral("Main");

// The setting is read at each use, so a changed path counts from the next load. Without settings
// the path is empty.
QString MessageFilePath()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_messagesPath : QString();
}

// Keeps the part of a string before its first '@': "Date@Sort by date" gives "Date", and a text
// without '@' is used whole.
QString CaptionOf(int stringId)
{
    const QString text = LoadResString(stringId);
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at < 0 ? text : text.left(at);
}

// The small pictures of the list: an exclamation mark for important
// messages, an envelope with an arrow in or out for the direction.
QPixmap Picture(Image image)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case ImportantHeader:
    case ImportantRow:
        painter.setPen(Qt::NoPen);
        // The header's mark is grey and the row's red, so the header doesn't look like an
        // important message.
        painter.setBrush(image == ImportantRow ? QColor(200, 30, 30) : QColor(90, 90, 90));
        painter.drawRect(QRectF(6.5, 1.5, 3, 9));
        painter.drawEllipse(QRectF(6.5, 12, 3, 3));
        break;
    case DirectionHeader:
    case ReceivedRow:
    case SentRow: {
        painter.setPen(QPen(QColor(70, 80, 110), 1));
        painter.setBrush(QColor(250, 250, 235));
        painter.drawRect(QRectF(1.5, 4.5, 11, 8));
        painter.drawLine(QPointF(1.5, 4.5), QPointF(7, 9));
        painter.drawLine(QPointF(12.5, 4.5), QPointF(7, 9));
        // The header stands for both directions and gets the bare envelope. In rows the stroke
        // differs in colour and slant: green from (15, 1) down to (11, 5) for received, orange
        // from (11, 1) to (15, 5) for sent.
        if (image != DirectionHeader) {
            painter.setPen(QPen(image == ReceivedRow ? QColor(30, 130, 60) : QColor(210, 120, 20), 2));
            if (image == ReceivedRow)
                painter.drawLine(QPointF(15, 1), QPointF(11, 5));
            else
                painter.drawLine(QPointF(11, 1), QPointF(15, 5));
        }
        break;
    }
    }
    return pixmap;
}

} // namespace

VMessagesListCtrl::VMessagesListCtrl(QWidget *parent)
    : CReportCtrl(parent)
{
}

// Chooses the text from the mode and filter handed over by SetLoadState, so LoadMessages must call
// that before the list is seen empty. With all messages shown the filter makes no difference to
// the text.
QString VMessagesListCtrl::GetEmptyText() const
{
    switch (m_mode) {
    case MessagesReceived:
        return m_filterOn ? QStringLiteral("От данного пользователя нет сообщений")
                          : QStringLiteral("Нет полученных сообщений");
    case MessagesSent:
        return m_filterOn ? QStringLiteral("Данному пользователю нет сообщений")
                          : QStringLiteral("Нет отправленных сообщений");
    default:
        return QStringLiteral("Нет сообщений");
    }
}

DlgMessagesHistory *DlgMessagesHistory::OpenWindow()
{
    return g_openWindow;
}

// Returns a reference to a value that lasts as long as the program: SetMode writes it and the
// constructor reads it, so a new window opens in the mode last chosen.
int32_t &DlgMessagesHistory::LastMode()
{
    static int32_t mode = MessagesReceived;
    return mode;
}

DlgMessagesHistory::DlgMessagesHistory(QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_mode(LastMode())
{
    setObjectName(QStringLiteral("DlgMessagesHistory"));
    g_openWindow = this;
    // The function holds a bare pointer to this window, so it has to be withdrawn before the
    // window goes. PrepareClose and the destructor both see to that.
    VMessagesHistoryRefresh::Set([this](int kind) { return Refresh(kind); });

    resize(640, 420);
    m_received = new QRadioButton(QStringLiteral("Полученные"), this);
    m_received->setGeometry(10, 10, 120, 22);
    SetControlId(m_received, kReceivedId);
    m_sent = new QRadioButton(QStringLiteral("Отправленные"), this);
    m_sent->setGeometry(134, 10, 130, 22);
    SetControlId(m_sent, kSentId);
    m_all = new QRadioButton(QStringLiteral("Все сообщения"), this);
    m_all->setGeometry(268, 10, 130, 22);
    SetControlId(m_all, kAllId);
    auto *userLabel = new QLabel(QStringLiteral("Пользователь:"), this);
    userLabel->setGeometry(10, 40, 100, 22);
    m_userBox = new QComboBox(this);
    m_userBox->setGeometry(112, 38, 286, 26);
    SetControlId(m_userBox, kUserBoxId);
    userLabel->setBuddy(m_userBox);

    auto *newButton = new QPushButton(QStringLiteral("Новое"), this);
    newButton->setGeometry(544, 8, 86, 26);
    SetControlId(newButton, kNewId);
    auto *replyButton = new QPushButton(QStringLiteral("Ответить"), this);
    replyButton->setGeometry(544, 38, 86, 26);
    SetControlId(replyButton, kReplyId);

    m_list = new VMessagesListCtrl(this);
    m_list->setGeometry(10, 72, 620, 338);
    SetControlId(m_list, kListId);
    // Mouse events of a scrolling widget arrive at its viewport, so the filter for the context
    // menu has to sit there and not on the list itself.
    m_list->viewport()->installEventFilter(this);

    const QList<QRadioButton *> radios{m_received, m_sent, m_all};
    // A button's place in this list is its mode number. A mode outside 0 to 2 falls back to the
    // "received" button.
    radios.value(m_mode, m_received)->setChecked(true);
    // clicked comes from the user's clicks and not from setChecked, so SetMode can check a button
    // without being called again.
    for (int mode = 0; mode < radios.size(); ++mode)
        connect(radios[mode], &QRadioButton::clicked, this, [this, mode] { SetMode(mode); });
    // activated is likewise silent when code changes the index, which lets FillUserList refill the
    // box without starting another load from here.
    connect(m_userBox, &QComboBox::activated, this, &DlgMessagesHistory::OnUserChosen);
    connect(newButton, &QPushButton::clicked, this, &DlgMessagesHistory::OnNew);
    connect(replyButton, &QPushButton::clicked, this, &DlgMessagesHistory::OnReply);
}

DlgMessagesHistory::~DlgMessagesHistory()
{
    // The comparison keeps this destructor from withdrawing the registration of another window
    // that has taken its place since.
    if (g_openWindow == this) {
        g_openWindow = nullptr;
        VMessagesHistoryRefresh::Set({});
    }
}

QString DlgMessagesHistory::GetLayoutKey() const
{
    return LoadResString(63547);
}

QWidget *DlgMessagesHistory::GetEmbeddedList() const
{
    return nullptr;
}

void DlgMessagesHistory::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Список всех сообщений"));
    setWindowIcon(QApplication::windowIcon());
    AddAnchor(kListId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    AddAnchor(kNewId, ANCHOR_MOVE, ANCHOR_FIXED);
    AddAnchor(kReplyId, ANCHOR_MOVE, ANCHOR_FIXED);
    LoadPlacement();
    // The columns must exist before LoadMessages adds rows and defers cells by column number.
    SetUpList();
    LoadMessages();
}

void DlgMessagesHistory::SetUpList()
{
    m_list->ModifyStyle(0, 0x1A);
    m_list->EnableViewSettings(true);
    m_list->SetViewName(kViewName);
    // Appended in the order of the enum, because its values are used as indexes into this list.
    for (const Image image : {ImportantHeader, ImportantRow, DirectionHeader, ReceivedRow, SentRow})
        m_images.images.append(Picture(image));
    m_list->SetImageList(&m_images);
    // The caption is a string id whose text goes through CaptionOf. The image is a value of the
    // enum above, or -1 for a header without a picture.
    struct Column
    {
        int caption;
        int width;
        uint32_t alignment;
        int image;
    };
    const Column columns[] = {
        {64178, 14, HDF_CENTER, ImportantHeader}, {64179, 22, HDF_CENTER, DirectionHeader},
        {63131, 120, HDF_LEFT, -1},               {63130, 150, HDF_LEFT, -1},
        {63129, 200, HDF_LEFT, -1},
    };
    for (int i = 0; i < int(std::size(columns)); ++i) {
        VReportColumnInfo info;
        info.format = HDF_STRING | columns[i].alignment;
        if (columns[i].image >= 0) {
            info.format |= HDF_IMAGE;
            info.image = columns[i].image;
        }
        info.width = columns[i].width;
        info.caption = CaptionOf(columns[i].caption);
        m_list->InsertColumn(i, info);
    }
    // If no stored layout could be read, every column is shown, each at the place of its own
    // index.
    if (!m_list->ReadLayoutOrForget(kViewName, kLayoutKey)) {
        for (int i = 0; i < int(std::size(columns)); ++i)
            m_list->ActivateColumn(i, i);
    }
}

// Gives the name of the document a message refers to, or an empty text if it refers to none. The
// result is remembered under the whole reference text, so references that differ in any part have
// entries of their own.
QString DlgMessagesHistory::DocumentCellText(const VMessageRow &record, int &image)
{
    image = -1;
    const VURL &reference = record.message.GetObject();
    int32_t hDoc = 0;
    if (!reference.GetDocument(hDoc))
        return QString();
    // A long file refers to few documents: each is asked for once a load.
    const QString key = reference.GetText();
    if (const auto it = m_documentNames.constFind(key); it != m_documentNames.cend())
        return *it;
    int32_t version = 0;
    reference.GetVersion(version);
    VDocumentRecord document;
    VRequestStatus status;
    VServerSession *session = VClientContext::CurrentSession();
    QString text;
    if (session && session->GetDocumentInfo(hDoc, version, document, status))
        text = document.GetName();
    else
        text = session ? status.GetText() : QStringLiteral("Нет соединения с сервером.");
    // A failure text is remembered too: with the server away, the same reference isn't asked for
    // again until the next load clears the names.
    m_documentNames.insert(key, text);
    return text;
}

// Makes one cell when the list asks for it, through the builder set in LoadMessages. The record is
// found by the row's item data, so the row number itself needn't match the record's place in the
// history.
void DlgMessagesHistory::BuildCell(int row, int column)
{
    const VMessageRow *record = RowRecord(row);
    if (!record)
        return;
    VReportItemInfo cell;
    cell.row = row;
    cell.column = column;
    cell.mask = RCIF_TEXT;
    switch (column) {
    case kColumnImportant: {
        const bool important = record->message.GetImportant() == VMessage::Important;
        cell.mask |= RCIF_IMAGE;
        cell.text = VMessage::ImportanceText(important ? VMessage::Important : VMessage::Ordinary);
        cell.image = important ? ImportantRow : -1;
        break;
    }
    case kColumnDirection:
        cell.mask |= RCIF_IMAGE;
        cell.text = record->IsReceived() ? QStringLiteral("Входящее") : QStringLiteral("Исходящее");
        cell.image = record->IsReceived() ? ReceivedRow : SentRow;
        break;
    case kColumnOtherParty:
        // Names gathered while the file was read come first, and the session is asked for those
        // missing. If neither knows the user, the cell stays empty.
        cell.text = m_history.usersMet.value(record->otherParty);
        if (cell.text.isEmpty()) {
            if (VServerSession *session = VClientContext::CurrentSession()) {
                VRequestStatus status;
                session->GetUserNameCached(record->otherParty, cell.text, status);
            }
        }
        break;
    case kColumnDate:
        cell.text = FormatSystemTime(MessageTimeFields(record->message.GetTime()), true);
        break;
    case kColumnDocument:
        cell.text = DocumentCellText(*record, cell.image);
        break;
    default:
        return;
    }
    m_list->SetItem(cell);
}

// Replaces the whole content of the window from the file. Pointers got from RowRecord before this
// call are dead after it, so callers copy what they still need.
void DlgMessagesHistory::LoadMessages()
{
    WaitCursor wait;
    m_filling = true;
    // Set before the rows go, so that the text of the empty list already matches the new mode and
    // filter.
    m_list->SetLoadState(m_mode, m_filterOn);
    // The rows go first because their item data are indexes into the history dropped on the next
    // line.
    m_list->DeleteAllItems();
    // The old rows go before the new are read: their memory serves again.
    m_history = VMessageHistory();
    m_documentNames.clear();

    VMessageHistoryFilter filter;
    filter.mode = m_mode;
    filter.filterOn = m_filterOn;
    filter.filterUser = m_filterUser;
    const VClientContext *context = VClientContext::Instance();
    filter.currentUser = context ? context->UserId() : 0;
    VServerSession *session = VClientContext::CurrentSession();
    // Lets the reader turn user ids into names. Without a session it returns false and leaves the
    // name alone.
    m_history = LoadMessageHistory(MessageFilePath(), filter, [session](int32_t id, QString &name) {
        VRequestStatus status;
        return session && session->GetUserNameCached(id, name, status);
    });
    // The flag keeps the notice to one for each window; otherwise every change of mode or user
    // would bring it up again.
    if (m_history.damagedTail && !m_damageReported) {
        m_damageReported = true;
        AskUser(FormatText(QStringLiteral("Файл сообщений {b}%s{n} поврежден: показаны сообщения, записанные до "
                                          "поврежденного места. Файл не изменен."),
                           {EscapeMarkup(MessageFilePath())}),
                QString(), VMB::Ok | VMB::IconExclamation);
    }

    m_list->SetPaintingEnabled(false);
    m_list->ReserveItems(int(m_history.rows.size()));
    // Every cell is made when it is first shown, read or sorted: a long file
    // opens without a cell made for rows nobody looks at, and without asking
    // the server about every document.
    m_list->SetCellBuilder([this](int row, int column) { BuildCell(row, column); });
    // One bit for each column that every row fills: columns 0 to 3 give 1 + 2 + 4 + 8 = 15. A row
    // with a document adds bit 4, which makes 31.
    constexpr uint64_t kOwnCells =
        uint64_t(1) << kColumnImportant | uint64_t(1) << kColumnDirection | uint64_t(1) << kColumnOtherParty
        | uint64_t(1) << kColumnDate;
    for (int index = 0; index < m_history.rows.size(); ++index) {
        const VMessageRow &record = m_history.rows[index];
        const int row = m_list->AddItem();
        // The row's own text is the message, whatever the columns show.
        VReportItemInfo text;
        text.row = row;
        text.mask = RCIF_PREVIEWTEXT | RCIF_PARAM;
        // The index in the history, not the place on the screen: it still leads RowRecord to the
        // right message after the list is sorted.
        text.itemData = index;
        text.previewText = record.message.GetText();
        m_list->SetItem(text);
        uint64_t deferred = kOwnCells;
        // Rows whose reference has no 'D' don't defer the document cell, so it stays blank without
        // a call of the builder.
        if (std::strchr(record.message.GetObject().Text(), 'D'))
            deferred |= uint64_t(1) << kColumnDocument;
        m_list->DeferCells(row, deferred);
    }
    m_list->SetPaintingEnabled(true);
    // May run a whole second load if the filtered user is gone from the box. The lines below then
    // work on the rows of that load, as they read the count afresh.
    FillUserList();
    m_filling = false;
    m_list->UpdateScrollBars();
    if (m_list->GetItemCount() > 0) {
        // Keeps the remembered place inside the list: 7 with five rows left becomes 4. The check
        // for rows above is needed, as clamp must not get an upper bound of -1 below its lower
        // bound 0.
        const int position = std::clamp(m_rememberedRow, 0, m_list->GetItemCount() - 1);
        m_list->SelectItems(position, position, 0);
        m_list->SetFocusedItem(position);
        m_list->EnsureVisible(m_list->RowAt(position), false);
    }
    m_list->setFocus();
}

// Fills the box with the users met in the last load and selects the one in force. The id travels
// as item data, with 0 for all users, and OnUserChosen reads it back.
void DlgMessagesHistory::FillUserList()
{
    m_userBox->clear();
    QList<QPair<QString, int32_t>> entries;
    for (auto it = m_history.usersMet.cbegin(); it != m_history.usersMet.cend(); ++it)
        entries.append({it.value(), it.key()});
    entries.append({kAllUsers, 0});
    // A sorted box: "<все пользователи>" comes first.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto &entry : entries)
        m_userBox->addItem(entry.first, entry.second);
    const int all = m_userBox->findData(0);
    if (!m_filterOn) {
        m_userBox->setCurrentIndex(all);
        return;
    }
    QString name;
    VRequestStatus status;
    VServerSession *session = VClientContext::CurrentSession();
    if (session)
        session->GetUserNameCached(m_filterUser, name, status);
    int found = -1;
    const int count = m_userBox->count();
    // Starts at index 1 and comes to index 0 last: with four entries the order is 1, 2, 3, 0. An
    // empty name skips the search, found stays -1 and the filter ends below.
    for (int step = 1; step <= count && !name.isEmpty(); ++step) {
        const int index = step % count;
        if (m_userBox->itemText(index).startsWith(name, Qt::CaseInsensitive)) {
            found = index;
            break;
        }
    }
    if (found >= 0) {
        m_userBox->setCurrentIndex(found);
        return;
    }
    // The user is no longer in the file: the filter ends by itself.
    m_filterOn = false;
    m_userBox->setCurrentIndex(all);
    // This goes one level deep: with the filter now off, the nested call of FillUserList returns
    // early.
    LoadMessages();
}

// Choosing the entry with id 0 just leaves the filter off. m_filterUser keeps its old value then,
// which does no filtering while m_filterOn is false.
void DlgMessagesHistory::OnUserChosen(int index)
{
    m_filterOn = false;
    const int32_t id = m_userBox->itemData(index).toInt();
    if (id != 0) {
        m_filterUser = id;
        m_filterOn = true;
    }
    LoadMessages();
}

void DlgMessagesHistory::SetMode(int32_t mode)
{
    m_mode = mode;
    const QList<QRadioButton *> radios{m_received, m_sent, m_all};
    if (QRadioButton *radio = radios.value(mode))
        radio->setChecked(true);
    // A place remembered in the list of one mode means nothing in another, so the selection starts
    // at the top. The user filter stays in force across modes.
    m_rememberedRow = 0;
    LoadMessages();
    LastMode() = mode;
}

// Reloads if the changed kind is on show and tells the caller whether it did. In "sent" mode a
// call with 0, as made for a message just received, returns false and leaves the list alone.
bool DlgMessagesHistory::Refresh(int kind)
{
    if (m_mode != MessagesAll && m_mode != kind)
        return false;
    LoadMessages();
    return true;
}

// Leads from a list row to its record, or null for a row out of range. Callers can therefore pass
// the -1 of an empty selection unchecked. The pointer goes into m_history.rows and lasts until the
// next load.
const VMessageRow *DlgMessagesHistory::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    const intptr_t index = m_list->GetItemData(row);
    return index >= 0 && index < m_history.rows.size() ? &m_history.rows[index] : nullptr;
}

// The focus is kept as a place on the screen, while the other methods want the row number, which
// differs from it once the list is sorted.
int DlgMessagesHistory::CurrentRow() const
{
    const int position = m_list->GetFocusedItem();
    return position >= 0 ? m_list->RowAt(position) : -1;
}

// Starts a new message to the other party of the first selected row, or with no addressee set if
// nothing is selected. The list is reloaded after an accepted dialog to take in what was sent.
void DlgMessagesHistory::OnNew()
{
    int32_t party = 0;
    const int first = m_list->GetFirstSelectedItem();
    const VMessageRow *record = RowRecord(first);
    if (record)
        party = record->otherParty;
    DlgSendMessage dialog(this, nullptr, QString(), record ? &party : nullptr, false, nullptr);
    if (dialog.exec() == QDialog::Accepted)
        LoadMessages();
}

void DlgMessagesHistory::OnReply()
{
    const VMessageRow *record = RowRecord(CurrentRow());
    if (!record)
        return;
    // Copied because the dialog gets an address: a refresh while it is open may replace m_history
    // and the record with it.
    const int32_t party = record->otherParty;
    DlgSendMessage dialog(this, nullptr,
                          QuoteMessageText(record->message.GetText(), MessageTimeFields(record->message.GetTime())),
                          &party, true, nullptr);
    if (dialog.exec() == QDialog::Accepted)
        LoadMessages();
}

// Removes the selected messages from the file. The positions are those of the last load, so they
// are gathered first and handed over in one call, and the reload then fetches new ones.
void DlgMessagesHistory::DeleteSelected()
{
    QList<qint64> positions;
    int first = -1;
    for (int row = m_list->GetFirstSelectedItem(); row >= 0; row = m_list->GetNextSelectedItem(row)) {
        if (const VMessageRow *record = RowRecord(row)) {
            positions.append(record->position);
            if (first < 0)
                first = row;
        }
    }
    if (positions.isEmpty())
        return;
    // Taken before the reload renumbers the rows. With places 3 and 4 deleted, place 3 is selected
    // again and shows what stood at 5; if the end of the list went, LoadMessages moves the
    // selection to the last row.
    m_rememberedRow = m_list->FindItem(first);
    DeleteMessageRecords(MessageFilePath(), positions);
    LoadMessages();
}

void DlgMessagesHistory::OnGoToDocument()
{
    const VMessageRow *record = RowRecord(CurrentRow());
    int32_t hDoc = 0;
    if (!record || !record->message.GetObject().GetDocument(hDoc))
        return;
    // Made from the handle alone, without asking the server for the folder. As the message carries
    // its address, it must be handled before this function returns.
    const VObjectLocation location = VObjectLocation::Document(hDoc);
    if (const VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
    reject();
}

// Serves both "open document" and "show assignment": the reference decides, and a document handle
// in it goes before the letter 'T'.
void DlgMessagesHistory::OnOpenObject()
{
    const VMessageRow *record = RowRecord(CurrentRow());
    if (!record)
        return;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    // A copy, so it doesn't hang on m_history, which a refresh may replace.
    const VURL reference = record->message.GetObject();
    int32_t hDoc = 0;
    if (reference.GetDocument(hDoc)) {
        VDocumentRecord document;
        VRequestStatus status;
        if (!session->GetDocumentInfo(hDoc, 0, document, status)) {
            AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
            return;
        }
        VDocManipulator operation;
        operation.OpenDocument(document, VDocManipulator::ModeView, 1, 0);
        return;
    }
    if (!reference.GetText().contains(QLatin1Char('T')))
        return;
    VTaskInfo task;
    QString text;
    QString report;
    VRequestStatus status;
    if (!session->GetTask(reference, task, text, report, status))
        return;
    if (const VTaskSheetOpener::Function open = VTaskSheetOpener::Get()) {
        open(this, task, text, report);
        return;
    }
    // Stands in when no sheet opener is registered. It shows the text, and the answer isn't read.
    VDlgTextPrompt sheet(this, task.GetDirective(), LoadResString(64067), text);
    sheet.exec();
}

void DlgMessagesHistory::OnListDoubleClick(int row)
{
    const VMessageRow *record = RowRecord(row);
    if (!record)
        return;
    // The record is read again: the file is the truth, not the list.
    QFile file(MessageFilePath());
    // The position dates from the last load. If the file can't be opened or no message can be read
    // there, the double click does nothing.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(record->position))
        return;
    VMessage message;
    int32_t magic = 0;
    const bool read = message.ReadFromFile(file, magic);
    // Closed before the dialog runs, so the file isn't held open for as long as the user reads.
    file.close();
    if (!read)
        return;
    // Opened without storing: the message is in the file already and would be added a second time.
    DlgMessage dialog(this, message, false);
    dialog.exec();
}

// Lists the ids for the menu, with 0 for a separator. A row with a document gives reply, new,
// separator, go to, open, delete, separator, export; without a current row the go to, open and
// assignment entries are left out.
QList<int> DlgMessagesHistory::ContextCommands() const
{
    QList<int> commands{kReplyId, kNewId, 0};
    if (const VMessageRow *record = RowRecord(CurrentRow())) {
        const QString reference = record->message.GetObject().GetText();
        if (reference.contains(QLatin1Char('D')))
            commands << kGoToDocumentId << kOpenDocumentId;
        if (reference.contains(QLatin1Char('T')))
            commands << kShowTaskId;
    }
    commands << kDeleteId << 0 << kExportId;
    return commands;
}

void DlgMessagesHistory::RunCommand(int commandId)
{
    switch (commandId) {
    case kNewId: OnNew(); break;
    case kReplyId: OnReply(); break;
    case kDeleteId: DeleteSelected(); break;
    case kGoToDocumentId: OnGoToDocument(); break;
    // Both ids share one method, which tells document and assignment apart by the reference
    // itself.
    case kOpenDocumentId:
    case kShowTaskId: OnOpenObject(); break;
    case kExportId: m_list->OnCommand(kExportId); break;
    default: break;
    }
}

void DlgMessagesHistory::ShowContextMenu(const QPoint &globalPosition)
{
    static const QHash<int, QString> ownTexts{
        {kReplyId, QStringLiteral("Ответить")},
        {kNewId, QStringLiteral("Новое сообщение")},
        {kDeleteId, QStringLiteral("Удалить")},
        {kShowTaskId, QStringLiteral("Просмотреть поручение")},
        {kOpenDocumentId, QStringLiteral("Открыть документ")},
        {kGoToDocumentId, QStringLiteral("Перейти на документ")},
        {kExportId, QStringLiteral("Экспорт в Excel")},
    };
    QMenu menu(this);
    for (const int command : ContextCommands()) {
        if (command == 0) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(ownTexts.value(command));
        // The id travels with the action, so the choice is read back without comparing texts. A
        // menu closed without a choice gives null and runs nothing.
        action->setData(command);
    }
    if (QAction *chosen = menu.exec(globalPosition))
        RunCommand(chosen->data().toInt());
}

// Opens the menu on release of the right button and keeps that event from the list. The press has
// passed through before, so any move of the focus it causes is done when the menu asks for the
// current row.
bool DlgMessagesHistory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            ShowContextMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return VHelpDialog::eventFilter(watched, event);
}

VLResult DlgMessagesHistory::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    const auto notice = ReadMessage<&kWmNotify>(id, wParam, lParam);
    if (!notice || !notice->lParam)
        return 0;
    const VReportNotifyInfo &info = *notice->lParam;
    // A double click that hit no row comes with a negative row and is left unhandled, which the
    // result 0 says.
    if (info.code == RCN_LBUTTONDBLCLK && info.row >= 0) {
        OnListDoubleClick(info.row);
        return 1;
    }
    return 0;
}

// The layout is written while the list is still whole, then the rows go. Withdrawing the
// registration here keeps a refresh from filling a window that is closing, and the check makes a
// repeated call skip all this.
void DlgMessagesHistory::PrepareClose()
{
    if (!IsClosingDone()) {
        m_list->WriteLayout(kViewName, kLayoutKey);
        m_list->DeleteAllItems();
        if (g_openWindow == this) {
            g_openWindow = nullptr;
            VMessagesHistoryRefresh::Set({});
        }
    }
    VHelpDialog::PrepareClose();
}
