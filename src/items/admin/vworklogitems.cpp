/*
 * Turns one filtered request to the server's work log into list rows and describes the objects
 * those records refer to. The filter is stored first, and each fill then runs the request, keeps
 * the received records in m_records and hands out m_rows, which only points into them. Every row
 * object takes its own copy of its record, so it can draw its cells and open the user's properties
 * without the root. The lookups at the top turn numeric ids into captions and references into a
 * kind letter, which also picks the row's image and the root's key.
 */
#include "vworklogitems.h"

#include "vactivityitems.h"
#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vbusynotice.h"
#include "vclientcontext.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vusergroupcache.h"
#include "vuseritems.h"

namespace {

struct Named
{
    int32_t id;
    const char16_t *text;
};

constexpr Named kLevels[] = {{1, u"Только изменения"}, {2, u"Изменения и просмотр"}, {3, u"Все протоколы"}};

// The ids are not sorted, so lookups scan from the top. The sequence here is also what
// LogOperations returns, so moving an entry moves it in the viewer's filter.
constexpr Named kOperations[] = {
    {204, u"Добавление или изменение карточки документа"},
    {800, u"Отправка сообщения"},
    {212, u"Изменение файла документа"},
    {209, u"Возврат/Освобождение занятого документа"},
    {210, u"Взятие/блокирование документа"},
    {231, u"Создание документа на основе шаблона"},
    {102, u"Удаление папки"},
    {104, u"Создание новой папки"},
    {103, u"Переименование папки"},
    {105, u"Перемещение папки"},
    {205, u"Удаление документа"},
    {206, u"Переименование документа"},
    {207, u"Перемещение документа"},
    {203, u"Получение файла текущей версии документа"},
    {902, u"Поиск папки"},
    {1002, u"Добавление или изменение задачи"},
    {1003, u"Получение списка задач"},
    {500, u"Авторизация пользователя"},
    {501, u"Завершение работы"},
    {245, u"Наложение резолюции на документ"},
};

} // namespace

QString GetLogDetailLevelText(int32_t level)
{
    for (const Named &entry : kLevels)
        if (entry.id == level)
            return QString::fromUtf16(entry.text);
    // An unknown level, such as 4, yields this message rather than an empty string, so callers
    // cannot test for emptiness to detect a bad id.
    return QStringLiteral("Неверный ID в уровне детализации протоколов");
}

QString GetLogOperationText(int32_t operation)
{
    for (const Named &entry : kOperations)
        if (entry.id == operation)
            return QString::fromUtf16(entry.text);
    return QStringLiteral("Неверный Ид. в номере операции при просмотре протоколов");
}

const QList<int32_t> &LogOperations()
{
    // Built once, on the first call; later calls return the same list, so the reference stays
    // valid for the rest of the run.
    static const QList<int32_t> ids = [] {
        QList<int32_t> list;
        for (const Named &entry : kOperations)
            list.append(entry.id);
        return list;
    }();
    return ids;
}

// The id is only a place for the getters to write to and is dropped here. Users and groups share
// 'U', so a caller that needs the id must ask the reference again.
char LogObjectKind(const VURL &object)
{
    int32_t id = 0;
    if (object.GetDocument(id))
        return 'D';
    if (object.GetFolder(id))
        return 'F';
    if (object.GetUser(id) || object.GetGroup(id))
        return 'U';
    return 0;
}

QString LogObjectDescription(const VURL &object)
{
    int32_t id = 0;
    switch (LogObjectKind(object)) {
    case 'D': {
        object.GetDocument(id);
        QString name;
        GetDocumentNameCached(id, name);
        return QStringLiteral("Документ: %1").arg(name);
    }
    case 'F': {
        object.GetFolder(id);
        QString name;
        GetFolderNameCached(id, name);
        return QStringLiteral("Папка: %1").arg(name);
    }
    case 'U': {
        // 'U' does not tell a user from a group, so the user id is tried first and the group id is
        // read only when there is none.
        if (!object.GetUser(id))
            object.GetGroup(id);
        QString name;
        // A failed name lookup drops the whole text, prefix included, whereas the document and
        // folder cases keep their prefix whatever name they got.
        if (!GetUserGroupName(VClientContext::CurrentSession(), id, name))
            return QString();
        return QStringLiteral("Пользователь: %1").arg(name);
    }
    default:
        return QString();
    }
}

// --- the root ----------------------------------------------------------------------------------

int LogItemsRoot::Setup(const VURL &object, const VURL &user, int32_t detailLevel, int32_t period, int32_t operation)
{
    m_object = object;
    m_user = user;
    m_detailLevel = detailLevel;
    m_period = period;
    m_operation = operation;
    // Only marks the rows as outdated; the old ones stay in place until the next Load clears them.
    m_loaded = false;
    return 1;
}

bool LogItemsRoot::Load()
{
    if (m_loaded)
        return true;
    // The rows point into m_records, so both lists are emptied together. Every failure below
    // therefore leaves an empty list and m_loaded false, and the next call tries again.
    m_rows.clear();
    m_records.clear();
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    QList<VLogRecord> records;
    bool received = false;
    {
        // The inner block ends the notice's lifetime before the error question below can open.
        VBusyNotice busy(QStringLiteral("Идет сбор информации о протоколах работы с документом (папкой)..."));
        received = session->GetLog(m_object, m_user, m_detailLevel, m_period, m_operation, records, status);
    }
    if (!received) {
        AskUser(QStringLiteral("Ошибка при получении информации о протоколе: %1").arg(EscapeMarkup(status.GetText())),
                QString(), VMB::Ok);
        return false;
    }
    // The records must be in the member before their addresses are taken, because the local list
    // dies with this call. The pointers hold until m_records changes again.
    m_records = records;
    for (const VLogRecord &record : std::as_const(m_records))
        m_rows.append(VListRecord(&record));
    m_loaded = true;
    return true;
}

const VListRecords *LogItemsRoot::GetListItems()
{
    // Clearing the flag defeats the early return in Load. Its result can be ignored, since a
    // failed request leaves m_rows empty instead of showing rows of an earlier filter.
    m_loaded = false;
    Load();
    return &m_rows;
}

int LogItemsRoot::SetupColumns(ListColumns &columns)
{
    columns.m_columns.clear();
    // The captions are registered under the string ids that the descriptors below name in their
    // second value. The third value is the column id passed to GetColumnText: 236 is the record's
    // text, 233 its time and 234 its user.
    SetResString(63146, QStringLiteral("Событие"));
    SetResString(63147, QStringLiteral("Время"));
    SetResString(63148, QStringLiteral("Пользователь"));
    columns.m_columns.append({2, 63146, 236, 500, 0, 1});
    columns.m_columns.append({4, 63147, 233, 160, 0, 1});
    columns.m_columns.append({2, 63148, 234, 90, 0, 1});
    return 1;
}

InfoItem *LogItemsRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    // get_if gives null when the record holds another alternative, and the stored pointer may
    // itself be null, hence the separate tests.
    const VLogRecord *const *log = std::get_if<const VLogRecord *>(&record);
    if (!list || !log || !*log)
        return nullptr;
    auto *row = new LogItemListItem(**log);
    row->m_list = list;
    return row;
}

// For a document the key is "LogItemsRoot#D"; a reference of no known kind leaves it at
// "LogItemsRoot#". Neither the object's id nor the filters enter it, so roots for two documents
// share one key.
QString LogItemsRoot::GetKey() const
{
    const char kind = LogObjectKind(m_object);
    return GetClassName() + QLatin1Char('#') + (kind ? QString(QLatin1Char(kind)) : QString());
}

int LogItemsRoot::FillListMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Command(QString(), VAdminCmd::GotoObject));
    menu.items.append(VMenuNode::Command(QString(), VAdminCmd::Properties));
    return 1;
}

// --- one record ----------------------------------------------------------------------------------

QString LogItemListItem::GetColumnText(int32_t columnId)
{
    switch (columnId) {
    case 233:
        m_columnText = m_record.GetTime().GetLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        break;
    case 234: {
        QString name;
        // User id 0 means the record has no user, and the cell stays empty without a lookup.
        if (m_record.GetUserId() != 0)
            GetUserGroupName(VClientContext::CurrentSession(), m_record.GetUserId(), name);
        m_columnText = name;
        break;
    }
    // LogItemsRoot sets up no column 235; the text is there for a list that asks for it.
    case 235: m_columnText = LogObjectDescription(m_record.GetObject()); break;
    case 236: m_columnText = m_record.GetText(); break;
    default: m_columnText = QStringLiteral(""); break;
    }
    return m_columnText;
}

int LogItemListItem::GetImageIndex()
{
    switch (LogObjectKind(m_record.GetObject())) {
    case 'D': return VAdminImage::ListDocument;
    case 'F': return VAdminImage::ListFolder;
    // Records about users or groups land here too, along with those that name no object.
    default: return VAdminImage::ListLogEntry;
    }
}

int LogItemListItem::ShowProperties()
{
    const int32_t id = m_record.GetUserId();
    VServerSession *session = VClientContext::CurrentSession();
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    if (id == 0 || !session || !dialogs)
        return 0;
    // Cached data about this user is dropped first, so that the dialog does not open on an
    // outdated record.
    InvalidateUserGroupCaches(id);
    VUserInfo user;
    if (!GetUserInfo(session, id, user, true))
        return 0;
    // The record may be a user or a group, and each has its own dialog. Without administrator
    // rights the dialog gets mode 2 instead of 0, and the test below ends the call with 0 even if
    // it was accepted, so nothing is sent to the server.
    const bool admin = VAdmin::IsAdministratorSession();
    const bool accepted = user.IsGroup() ? dialogs->GroupProperties(user, admin ? 0 : 2)
                                         : dialogs->UserProperties(user, admin ? 0 : 2, QString());
    if (!accepted || !admin)
        return 0;
    VRequestStatus status;
    if (!session->SetUser(id, user, status)) {
        AskUser(QStringLiteral("Ошибка при попытке изменить свойства группы.\n%1").arg(EscapeMarkup(status.GetText())),
                QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    // The server now holds the changed record, so whatever was cached since the first invalidation
    // is dropped as well. Only this path returns 1.
    InvalidateUserGroupCaches(id);
    return 1;
}

