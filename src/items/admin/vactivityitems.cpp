/*
 * Supplies two administration lists, the connections to the server and the documents checked out
 * for editing. Each root item fetches its records on request, keeps them as members and returns
 * light row records that refer to them; the list then passes such a row record back to have a row
 * item created. Row items produce their own cell texts and carry out the commands. Connection rows
 * talk to the server session and the administration dialogs directly, while document rows hand
 * their work to a registered actions object and do nothing, or show a few plain cells, when none
 * is registered.
 */
#include "vactivityitems.h"

#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocumentcolumns.h"
#include "vdocumentname.h"
#include "vfilenames.h"
#include "vidpair.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vrightsitems.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vurl.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

namespace {

// One line of a static column table. In captions with an "@", a short title stands before it and a
// longer description after it.
struct ColumnRow
{
    int32_t type;
    int32_t columnId;
    int32_t width;
    int32_t alignment;
    int32_t shown;
    const char16_t *caption;
};

// The ids are the ones WorkingUserListInfoItem::GetColumnText switches on; a column added here
// without a case there shows empty cells.
constexpr ColumnRow kConnectionColumns[] = {
    {2, 200, 190, 0, 1, u"Имя"},
    {2, 213, 90, 0, 1, u"Состояние"},
    {2, 214, 90, 0, 1, u"Активность"},
    {2, 215, 90, 1, 1, u"Тип подключения"},
    {2, 216, 90, 0, 1, u"Описание компьютера"},
    {4, 217, 90, 0, 1, u"Время подключения"},
    {2, 218, 90, 0, 0, u"Ид. потока"},
    {2, 219, 90, 0, 0, u"Версия клиента"},
    {2, 220, 90, 0, 0, u"Сообщений"},
    {2, 221, 90, 0, 0, u"Счет"},
};
constexpr int32_t kConnectionColumnStrings = 64400;

// Most of these cells need the registered document actions: without them only name, version and
// size have text.
constexpr ColumnRow kLockedColumns[] = {
    {2, 1, 200, 0, 1, u"Название@Название документа"},
    {2, 40, 200, 0, 1, u"Распознавание@Текущее состояние распознавания"},
    {3, 2, 30, 1, 1, u"Версия@Активная версия документа"},
    {2, 3, 90, 0, 1, u"Держатель@Пользователь, занявший документ"},
    {2, 4, 90, 0, 1, u"Автор@Автор документа"},
    {4, 5, 80, 0, 1, u"Изменен@Дата модификации активной версии документа"},
    {4, 6, 80, 0, 1, u"Создан@Дата создания документа"},
    {3, 7, 60, 1, 1, u"Размер@Размер файла документа"},
    {2, 222, 90, 0, 1, u"Папка"},
    {2, 8, 200, 0, 1, u"Тип файла@Тип файла документа"},
    {2, 94, 100, 0, 1, u"Намерения"},
    {4, 96, 80, 0, 1, u"Дата возврата"},
    {3, 22, 100, 1, 0, u"Страниц"},
    {3, 23, 100, 1, 0, u"Параграфов"},
    {3, 24, 100, 1, 0, u"Символов"},
    {3, 25, 100, 1, 0, u"Слов"},
    {3, 26, 100, 1, 0, u"Строк"},
    {3, 97, 70, 1, 0, u"Индексирован"},
};
constexpr int32_t kLockedColumnStrings = 64420;

void ShowStatusError(const VRequestStatus &status)
{
    // The box reads codes such as {b} as formatting, so the server's text is escaped to appear
    // literally.
    AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
}

// The tree's text of a root that counts its rows.
void ShowCount(TreeInfoItem &root, int count)
{
    // Does nothing for a root outside the administration tree or not yet inserted into it, so
    // callers need not check first.
    auto *tree = dynamic_cast<VAdminItemTree *>(root.m_tree);
    if (!tree || !root.m_node)
        return;
    // A count of 3 gives "name (3)"; with 0 the plain name returns, which also removes an earlier
    // number.
    tree->SetNodeText(root.m_node, count > 0 ? QStringLiteral("%1 (%2)").arg(root.m_name).arg(count) : root.m_name);
}

// The one cell texts the items give without the document layer.
QString PlainDocumentCell(int32_t columnId, const VDocumentRecord &r)
{
    switch (columnId) {
    case VDocColumn::Name: return r.GetName();
    case VDocColumn::Version: return QString::number(r.GetVersion());
    case VDocColumn::Size: return QString::number(r.GetSize());
    // The null string is turned into an empty one by GetColumnText.
    default: return QString();
    }
}

} // namespace

void ShowActivityRowCount(InfoItem *root, int count)
{
    // A null root fails both casts and is ignored.
    if (auto *connected = dynamic_cast<WorkingUsersRootInfoItem *>(root))
        ShowCount(*connected, count);
    else if (auto *locked = dynamic_cast<LockedDocumentsRootInfoItem *>(root))
        ShowCount(*locked, count);
}

VHookSlot<VDocumentRowActions *> &VDocumentRowActions::Hook()
{
    // Created on first use, so registration during start-up does not depend on the order in which
    // static objects are built.
    static VHookSlot<VDocumentRowActions *> slot;
    return slot;
}

// --- texts ---------------------------------------------------------------------------------

QString ConnectionStateText(int32_t state)
{
    switch (state) {
    case 1: return QStringLiteral("Обработка команды");
    case 2: return QStringLiteral("Поток 'завис'");
    case 3: return QStringLiteral("Ожидание команды");
    default: return QStringLiteral("Неизвестное состояние ...");
    }
}

QString ConnectionActivityText(int32_t activity)
{
    // Code 9 has no text of its own and ends in the default branch.
    switch (activity) {
    case 0: return QStringLiteral("Неизвестное состояние");
    case 1: return QStringLiteral("Получение данных из сети");
    case 2: return QStringLiteral("Проверка полученных данных");
    case 3: return QStringLiteral("Создание внутренних объектов");
    case 4: return QStringLiteral("Проверка безопасности операции");
    case 5: return QStringLiteral("Подготовка результатов для отправки");
    case 6: return QStringLiteral("Выполнение указанной операции");
    case 7: return QStringLiteral("Возвращение в сеть данных");
    case 8: return QStringLiteral("Выполнение внутренних операций");
    case 10: return QStringLiteral("Нет");
    // A code this client does not know is shown as unknown rather than blank.
    default: return QStringLiteral("Неизвестное состояние");
    }
}

QString ConnectionTypeText(int32_t type)
{
    switch (type) {
    case 0: return QStringLiteral("Named pipes");
    case 1: return QStringLiteral("TCP/IP");
    default: return QStringLiteral("Неизвестный тип соединения");
    }
}

QString ConnectionTimeText(const VSystemTime &t)
{
    // The widths are minimums: 5 March 2024, 9:07:00 becomes "05.03.2024 09:07:00", with the year
    // uncut.
    return QString::asprintf("%02d.%02d.%02d %02d:%02d:%02d", t.GetDay(), t.GetMonth(), t.GetYear(), t.GetHour(),
                             t.GetMinute(), t.GetSecond());
}

// --- connected users ---------------------------------------------------------------------------

VTreeNode WorkingUsersRootInfoItem::InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text)
{
    // Only a null text is refused here; an empty but non-null one is passed on to the base class.
    if (!tree || text.isNull())
        return 0;
    return TreeInfoItem::InsertIntoTree(tree, parent, text);
}

int WorkingUsersRootInfoItem::FillListMenu(VItemMenu &menu)
{
    AppendCommand(menu, VActivityCmd::Disconnect, QStringLiteral("Отключить"));
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::SendMessage);
    // The two optional commands depend on separate checks, so either can appear without the other.
    if (VAdmin::IsUserFive())
        AppendCommand(menu, VAdminCmd::Rights);
    if (VAdmin::IsAdministratorSession())
        AppendCommand(menu, VAdminCmd::WorkLogs);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

const VListRecords *WorkingUsersRootInfoItem::GetListItems()
{
    // Both lists are emptied before anything can fail, so an error or a missing session yields an
    // empty list rather than old rows. The result points to a member: it is never null, and its
    // contents change with the next call.
    m_rows.clear();
    m_records.clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return &m_rows;
    VRequestStatus status;
    QList<VConnectedUser> records;
    if (!session->GetConnectedUsers(records, status)) {
        // On this path the node keeps its previous count, because ShowCount is reached only after
        // a successful fetch.
        ShowServerError(QStringLiteral("Ошибка при получении списка подключенных пользователей!"), status);
        return &m_rows;
    }
    m_records = records;
    m_rows.reserve(m_records.size());
    // A row record here is just an index into m_records, so both lists have to be rebuilt
    // together.
    for (int i = 0; i < m_records.size(); ++i)
        m_rows.append(VListRecord(i));
    ShowCount(*this, int(m_records.size()));
    return &m_rows;
}

int WorkingUsersRootInfoItem::SetupColumns(ListColumns &columns)
{
    FillColumnsFromTable(columns, kConnectionColumns, kConnectionColumnStrings);
    return 1;
}

InfoItem *WorkingUsersRootInfoItem::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const int32_t *index = std::get_if<int32_t>(&record);
    // The index may come from an earlier, longer fetch: index 5 with three records left gives no
    // item instead of reading past the end.
    if (!list || !index || *index < 0 || *index >= m_records.size())
        return nullptr;
    // The item stores its own copy of the connection record, so a later fetch does not change rows
    // already created.
    auto *row = new WorkingUserListInfoItem(m_records.at(*index));
    row->m_list = list;
    return row;
}

int WorkingUserListInfoItem::Delete()
{
    if (IsUndeletable())
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    // The thread id goes along with the user id because the list has a row per connection, and one
    // user may have several.
    if (!session->DisconnectUser(m_record.GetUserId(), m_record.GetThreadId(), status)) {
        ShowStatusError(status);
        return 0;
    }
    return 1;
}

QString WorkingUserListInfoItem::GetDeleteQuestion()
{
    // The user's unsaved work on the server side is lost with the
    // connection: the question says so.
    m_question = QStringLiteral("Вы действительно хотите отключить пользователя: %1?").arg(EscapeMarkup(m_name));
    return m_question;
}

const int32_t *WorkingUserListInfoItem::GetIdentity()
{
    // Refreshed on each call; the second element stays 0. The pointer leads into this item and is
    // valid only as long as the item lives.
    m_identity[0] = m_record.GetUserId();
    return m_identity;
}

// The ids are those of kConnectionColumns. The text is also kept in m_columnText, and an unknown
// id gives an empty, non-null string.
QString WorkingUserListInfoItem::GetColumnText(int32_t columnId)
{
    switch (columnId) {
    case 200: m_columnText = m_record.GetUserName(); break;
    case 213: m_columnText = ConnectionStateText(m_record.GetState()); break;
    case 214: m_columnText = ConnectionActivityText(m_record.GetActivity()); break;
    case 215: m_columnText = ConnectionTypeText(m_record.GetConnectionType()); break;
    case 216: m_columnText = m_record.GetComputer(); break;
    case 217: m_columnText = ConnectionTimeText(m_record.GetConnectionTime()); break;
    case 218: m_columnText = QString::number(m_record.GetThreadId()); break;
    case 219: m_columnText = QString::number(m_record.GetClientVersion()); break;
    case 220: m_columnText = QString::number(m_record.GetMessageCount()); break;
    case 221: m_columnText = QString::number(m_record.GetCount()); break;
    default: m_columnText = QStringLiteral(""); break;
    }
    return m_columnText;
}

int WorkingUserListInfoItem::ShowProperties()
{
    VServerSession *session = VClientContext::CurrentSession();
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    const int32_t id = m_record.GetUserId();
    if (!session || !dialogs)
        return 0;
    // Dropped before reading, so that the dialog starts from the server's present record and the
    // later store does not write back old cached values.
    InvalidateUserGroupCaches(id);
    VUserInfo record;
    if (!GetUserInfo(session, id, record, true))
        return 0;
    const bool admin = VAdmin::IsAdministratorSession();
    // The record decides which dialog opens. Mode 0 lets an administrator edit; anyone else gets
    // mode 2, the view-only form.
    const bool accepted = record.IsGroup() ? dialogs->GroupProperties(record, admin ? 0 : 2)
                                           : dialogs->UserProperties(record, admin ? 0 : 2, QString());
    // A view-only dialog sends nothing.
    if (!accepted || !admin)
        return 0;
    VRequestStatus status;
    // The dialog has changed only the local record; nothing reaches the server until this call,
    // and the result is 1 only if it succeeds.
    if (!session->SetUser(id, record, status)) {
        AskUser(QStringLiteral("Ошибка при попытке изменить свойства группы.\n%1").arg(EscapeMarkup(status.GetText())),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // Clears what was cached while the dialog was open, so the next reader gets the stored values.
    InvalidateUserGroupCaches(id);
    return 1;
}

int WorkingUserListInfoItem::ShowRights()
{
    VRightsDialogs *dialogs = VRightsDialogs::Instance();
    // A missing dialog provider and a dialog that reports no change end alike: 0, with the caches
    // left as they are.
    if (!dialogs || !dialogs->SubjectResources(m_record.GetUserId()))
        return 0;
    InvalidateUserGroupCaches(m_record.GetUserId());
    return 1;
}

int WorkingUserListInfoItem::ShowGroups()
{
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    // Gives 0 when no dialogs are registered.
    return dialogs && dialogs->GroupsOfUser(m_record.GetUserId()) ? 1 : 0;
}

// --- checked-out documents ---------------------------------------------------------------------

VTreeNode LockedDocumentsRootInfoItem::InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text,
                                                      int32_t userId)
{
    if (text.isNull())
        return 0;
    // These are set before the tree is checked: without a tree the call returns 0, yet the object
    // is ready to serve GetListItems for this user.
    m_userId = userId;
    m_tree = tree;
    m_parentNode = parent;
    m_name = text;
    if (!tree)
        return 0;
    return TreeInfoItem::InsertIntoTree(tree, parent, text);
}

QString LockedDocumentsRootInfoItem::GetKey() const
{
    // The suffix separates the two uses of the class: with a tree the key is
    // "LockedDocumentsRootInfoItem#admin", without one it ends in "#user".
    return GetClassName() + (m_tree ? QStringLiteral("#admin") : QStringLiteral("#user"));
}

int LockedDocumentsRootInfoItem::FillListMenu(VItemMenu &menu)
{
    AppendCommand(menu, VAdminCmd::GotoObject);
    AppendCommand(menu, VActivityCmd::EndEdit);
    AppendCommand(menu, VActivityCmd::Release);
    if (VAdmin::IsAdministratorSession())
        AppendCommand(menu, VAdminCmd::WorkLogs);
    AppendSeparator(menu);
    AppendCommand(menu, VActivityCmd::DocumentProperties);
    return 1;
}

// Works in two requests: the first gives the id pairs of the taken documents, which become
// references, and the second gets the full records for those references. A failure in either one
// shows the error and returns an empty list.
const VListRecords *LockedDocumentsRootInfoItem::GetListItems()
{
    m_rows.clear();
    m_records.clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return &m_rows;
    VRequestStatus status;
    QList<VIdPair> pairs;
    if (!session->GetTakenDocuments(m_userId, pairs, status)) {
        ShowStatusError(status);
        return &m_rows;
    }
    QList<VURL> references;
    references.reserve(pairs.size());
    for (const VIdPair &pair : pairs)
        references.append(VURL().MakeDocument(pair.GetFirst(), pair.GetSecond()));
    VDocumentRecordArray records;
    // With nothing checked out the second request is skipped, and the code below still runs, so
    // the node's count is brought to zero.
    if (!references.isEmpty() && !session->GetDocumentsByVURL(references, records, status)) {
        ShowStatusError(status);
        return &m_rows;
    }
    m_records = records;
    m_rows.reserve(m_records.size());
    // The rows hold the addresses of elements in m_records. The records must therefore be complete
    // before this loop, and any later change to that list makes the rows invalid until they are
    // rebuilt, as the clearing at the top does.
    for (const VDocumentRecord &record : m_records)
        m_rows.append(VListRecord(&record));
    // The version without a tree has no node whose text could show a number.
    if (m_tree)
        ShowCount(*this, int(m_records.size()));
    return &m_rows;
}

int LockedDocumentsRootInfoItem::SetupColumns(ListColumns &columns)
{
    FillColumnsFromTable(columns, kLockedColumns, kLockedColumnStrings);
    return 1;
}

InfoItem *LockedDocumentsRootInfoItem::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const VDocumentRecord *const *document = std::get_if<const VDocumentRecord *>(&record);
    // Two null checks are needed: the first for a record of another kind, the second for a
    // document record whose pointer is null.
    if (!list || !document || !*document)
        return nullptr;
    auto *row = new LockedDocumentsListInfoItem(**document);
    row->m_list = list;
    return row;
}

LockedDocumentsListInfoItem::LockedDocumentsListInfoItem(const VDocumentRecord &record)
    : DocumentListInfoItem(record)
{
    QString name = record.GetName();
    // Only the displayed name gets the capital letter; the record keeps the name as the server
    // sent it.
    CapitalizeFirstLetter(name);
    m_name = name;
    const VClientContext *context = VClientContext::Instance();
    const int32_t me = context ? context->UserId() : 0;
    // For user 7, a document held by 7 is bold, one held by 9 is grey, and one with holder 0 is
    // neither.
    if (record.GetHolderId() == me)
        m_bold = 1;
    else if (record.GetHolderId() != 0)
        m_grey = 1;
}

int LockedDocumentsListInfoItem::Delete()
{
    if (IsUndeletable())
        return 0;
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    // Without registered actions the answer is 0, meaning that nothing was released.
    return actions ? actions->Release(m_record) : 0;
}

QString LockedDocumentsListInfoItem::GetDeleteQuestion()
{
    m_question.clear();
    const int32_t holder = m_record.GetHolderId();
    QString holderName;
    if (holder != 0) {
        VUserInfo user;
        // If the holder cannot be looked up, the question stays empty, since it could not say
        // whose changes would be lost.
        if (!GetUserInfo(VClientContext::CurrentSession(), holder, user, false))
            return m_question;
        // The full name is preferred; the account name stands in when the full name is blank.
        holderName = IsBlank(user.GetFullName()) ? user.GetName() : user.GetFullName();
    }
    const VClientContext *context = VClientContext::Instance();
    // Users releasing their own document get the short question; otherwise the text names the
    // holder and warns that the holder's changes will be lost. Both names are escaped, so braces
    // in them do not act as formatting.
    if (context && holder == context->UserId()) {
        m_question = QStringLiteral("Вы действительно хотите освободить редактируемый Вами документ: {b}%1{n}?")
                         .arg(EscapeMarkup(m_name));
    } else {
        m_question = QStringLiteral("Вы действительно хотите освободить редактируемый документ: {b}%1{n}?\r\n"
                                    "{b}Примечание: {n}{7}это приведет к потере изменений, которые сделал "
                                    "пользователь {n}{b}%2{n}.")
                         .arg(EscapeMarkup(m_name), EscapeMarkup(holderName));
    }
    return m_question;
}

int LockedDocumentsListInfoItem::DoDefaultAction()
{
    // The command goes through the list, which CreateListItem sets after construction; a row
    // without a list does nothing. The result is 0 in either case.
    if (m_list)
        m_list->RunListCommand(VAdminCmd::GotoObject);
    return 0;
}

int LockedDocumentsListInfoItem::ShowProperties()
{
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    // Like ShowCard and EndEdit below, this passes the row's own record by reference, so the
    // actions object can update it in place.
    return actions ? actions->ShowProperties(m_record) : 0;
}

int LockedDocumentsListInfoItem::ShowCard()
{
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    return actions ? actions->ShowCard(m_record) : 0;
}

int LockedDocumentsListInfoItem::EndEdit()
{
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    return actions ? actions->EndEdit(m_record) : 0;
}

QString LockedDocumentsListInfoItem::GetColumnText(int32_t columnId)
{
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    // The actions object receives the whole row, not just its record, so it can also use the
    // item's other data.
    m_columnText = actions ? actions->CellText(columnId, *this) : PlainDocumentCell(columnId, m_record);
    if (m_columnText.isNull())
        m_columnText = QStringLiteral("");
    return m_columnText;
}

QString LockedDocumentsListInfoItem::GetReferenceText(QString &text)
{
    // The reference is built from the document handle with 0 as its second part, unlike the list
    // request, which uses the second id of each pair. The same text is both stored in the argument
    // and returned.
    text = VURL().MakeDocument(m_record.GetHDoc(), 0).GetText();
    return text;
}
