/*
 * Supplies the columns and rows of the two search result lists, found documents with a text
 * fragment each and found folders. A window hands its results to a root through SetResults, takes
 * the columns from SetupColumns, then asks for rows by place with CreateRowAt. A document row is
 * built from the window's own record and fragment, while a folder row asks the server for its
 * record when it is made. Cell texts are worked out on request in GetColumnText, by column id.
 */
#include "searchresultitems.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdocmanipulator.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vdocumentname.h"
#include "vlistcolumns.h"
#include "vsearchfields.h"
#include "vserversession.h"
#include "vusergroupcache.h"

namespace {

// SetupColumns adds the columns in this order, hidden ones included. The id tells columns apart,
// not the caption: 22 and 86 are both headed "Страниц".
constexpr VSearchColumn kDocumentColumns[] = {
    {1, 2, 200, 0, true, u"Название@Название документа"},
    {40, 2, 200, 0, true, u"Распознавание@Текущее состояние распознавания"},
    {2, 3, 30, 1, true, u"Версия@Активная версия документа"},
    {5, 4, 80, 0, true, u"Изменен@Дата модификации активной версии документа"},
    {3, 2, 90, 0, true, u"Держатель@Пользователь, занявший документ"},
    {7, 3, 60, 1, true, u"Размер@Размер файла документа"},
    {80, 2, 70, 0, false, u"Категория@Категория документа"},
    {4, 2, 90, 0, true, u"Автор@Автор документа"},
    {6, 4, 80, 0, false, u"Создан@Дата создания документа"},
    {12, 2, 160, 0, false, u"Полное имя файла@Полное имя файла"},
    {222, 2, 90, 0, true, u"Папка"},
    {22, 3, 100, 1, false, u"Страниц"},
    {23, 3, 100, 1, false, u"Параграфов"},
    {24, 3, 100, 1, false, u"Символов"},
    {25, 3, 100, 1, false, u"Слов"},
    {26, 3, 100, 1, false, u"Строк"},
    {94, 2, 100, 0, false, u"Намерения"},
    {96, 4, 80, 0, false, u"Дата возврата"},
    {19, 2, 200, 0, false, u"Комментарии@Краткий комментарии к документу"},
    {11, 2, 160, 0, false, u"Рабочий каталог@Рабочий каталог документа"},
    {81, 2, 70, 0, false, u"Вид документа"},
    {82, 2, 70, 0, false, u"Корреспондент"},
    {83, 4, 70, 0, false, u"Дата корреспондента"},
    {84, 2, 70, 0, false, u"Рег. № корреспондента"},
    {85, 2, 70, 0, false, u"Рег. №"},
    {86, 3, 70, 1, false, u"Страниц"},
    {87, 3, 70, 1, false, u"Копий"},
    {88, 2, 70, 0, false, u"Ответ на рег. №"},
    {89, 2, 70, 0, false, u"Место хранения"},
    {90, 2, 70, 0, false, u"Ответ рег. №"},
    {91, 4, 70, 0, false, u"Дата ответа"},
    {92, 2, 70, 0, false, u"Направлен"},
    {93, 2, 70, 0, false, u"Кодировка"},
    {97, 3, 70, 1, false, u"Индексирован"},
    {33, 2, 100, 0, false, u"Автор подписи@Автор подписи"},
    {31, 4, 100, 0, false, u"Дата подписи@Дата и время подписи документа"},
};

// The ids are the cases of SearchFolderListItem::GetColumnText. A column added here without a case
// there shows empty cells.
constexpr VSearchColumn kFolderColumns[] = {
    {1, 2, 200, 0, true, u"Название@Название документа"},
    {237, 2, 280, 0, true, u"Родительская папка"},
    {238, 3, 60, 1, true, u"Подпапок"},
    {239, 3, 60, 1, true, u"Документов"},
    {260, 2, 60, 0, true, u"Полный путь"},
};

} // namespace

std::span<const VSearchColumn> FoundDocumentColumns()
{
    // The span points at a table with static storage, so callers may keep it.
    return kDocumentColumns;
}

std::span<const VSearchColumn> FoundFolderColumns()
{
    return kFolderColumns;
}

int VSearchResultRoot::SetupColumns(ListColumns &columns)
{
    // Cleared first, so that a second call replaces the columns instead of doubling them.
    columns.m_columns.clear();
    for (const VSearchColumn &column : Columns())
        columns.m_columns.append({column.kind, 0, column.id, column.width, column.alignment, column.shown ? 1 : 0});
    return 1;
}

// --- found documents ---------------------------------------------------------

int SearchDocsWithContentsRoot::FillListMenu(VItemMenu &menu)
{
    // An empty text takes the main menu's text for the command.
    for (const int command : {32831, 32830, 32786, 0, 32862, 32792})
        menu.items.append(command ? VMenuNode::Command(QString(), command) : VMenuNode::Separator());
    return 1;
}

// Keeps the two pointers and, in m_rows, the address of each record. The window must keep both
// arrays alive and must not grow or reorder the records until it calls this again. With 3 records
// and 2 fragments m_rows stays empty and RowCount gives 0.
int SearchDocsWithContentsRoot::SetResults(const VDocumentRecordArray *records, const QStringList *fragments)
{
    m_records = records;
    m_fragments = fragments;
    m_rows.clear();
    if (records && fragments && records->size() == fragments->size()) {
        for (const VDocumentRecord &record : *records)
            m_rows.append(&record);
    }
    return 1;
}

// Turns a record pointer taken from m_rows back into its place, since the fragment is found by
// place and not by record.
InfoItem *SearchDocsWithContentsRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const auto *document = std::get_if<const VDocumentRecord *>(&record);
    if (!document || !m_records || m_records->isEmpty())
        return nullptr;
    // Pointer subtraction counts elements: the address of the third record gives 2. It works only
    // for pointers into m_records.
    const qsizetype index = *document - m_records->constData();
    return index >= 0 && index < m_records->size() ? CreateRowAt(int(index), list) : nullptr;
}

InfoItem *SearchDocsWithContentsRoot::CreateRowAt(int index, VItemList *list)
{
    // Checked against both arrays, because the record and the fragment are read at the same index.
    if (!m_records || !m_fragments || index < 0 || index >= m_records->size() || index >= m_fragments->size())
        return nullptr;
    const VClientContext *context = VClientContext::Instance();
    // Without a context the user id is 0, so no row counts as the user's own and every held
    // document turns grey.
    auto *row = new SearchDocsWithContentsListItem(m_records->at(index), m_fragments->at(index),
                                                   context ? context->UserId() : 0);
    row->m_list = list;
    return row;
}

// Marks who holds the document. With holder 7 the row is bold for user 7 and grey for user 5;
// holder 0 means nobody holds it, and the row is neither.
SearchDocsWithContentsListItem::SearchDocsWithContentsListItem(const VDocumentRecord &record, const QString &fragment,
                                                               int32_t currentUserId)
    : DocumentListInfoItem(record)
{
    m_flags |= FlagRoot;
    m_note = SearchFragmentNote(fragment);
    // A capitalised copy for display; the record keeps the name as it came.
    m_name = record.GetName();
    CapitalizeFirstLetter(m_name);
    const int32_t holder = record.GetHolderId();
    m_bold = holder != 0 && holder == currentUserId ? 1 : 0;
    m_grey = holder != 0 && holder != currentUserId ? 1 : 0;
}

// The name comes from m_name to keep its capital first letter. Other columns are built from the
// record as in any document list.
QString SearchDocsWithContentsListItem::GetColumnText(int32_t columnId)
{
    if (columnId == VDocColumn::Name)
        return m_name;
    VDocumentCell cell;
    BuildDocumentCell(columnId, *this, VDocumentCellSources::FromContext(), cell);
    return cell.text;
}

// --- found folders -------------------------------------------------------------

int SearchDocumentsRoot::FillListMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Command(QString(), 32792));
    return 1;
}

// Copies the handles, so unlike the document root it does not depend on the caller's list
// afterwards.
int SearchDocumentsRoot::SetResults(int32_t mode, const QList<int32_t> &folders)
{
    m_mode = mode;
    m_folders = folders;
    return 1;
}

// Makes the row and reads its folder in one go. If the folder can't be read, the user has already
// been told by Init, the row is deleted here and the caller gets null.
InfoItem *SearchDocumentsRoot::CreateRowAt(int index, VItemList *list)
{
    if (index < 0 || index >= m_folders.size())
        return nullptr;
    auto *row = new SearchFolderListItem;
    row->m_list = list;
    row->m_columnText = QStringLiteral("...");
    if (!row->Init(m_folders.at(index), m_session)) {
        delete row;
        return nullptr;
    }
    return row;
}

// Uses the given session, else the context's current one. Having no session and a failed request
// both end in the same message, with the text taken from status.
bool SearchFolderListItem::Init(int32_t hFolder, VServerSession *session)
{
    m_hFolder = hFolder;
    m_session = session ? session : VClientContext::CurrentSession();
    VRequestStatus status;
    if (!m_session) {
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    } else if (m_session->GetFolder(hFolder, m_record, status)) {
        m_name = m_record.GetName();
        return true;
    }
    AskUser(status.GetText(), QString(), VMB::Ok);
    return false;
}

// The text is built anew in m_columnText on each call, so the "..." set by CreateRowAt lasts only
// until the first one.
QString SearchFolderListItem::GetColumnText(int32_t columnId)
{
    // A top-level folder has no parent (-1): nothing to name or ask for.
    const int32_t parent = m_record.GetHParent();
    switch (columnId) {
    case 1:
        m_columnText = m_record.GetName();
        break;
    case 237:
        if (parent == -1)
            m_columnText.clear();
        else
            GetFolderNameCached(parent, m_columnText);
        break;
    case 238:
        m_columnText = QString::number(m_record.GetSubFolderCount());
        break;
    case 239:
        m_columnText = QString::number(m_record.GetDocumentCount());
        break;
    // The path is that of the parent, not of the folder itself, and it needs a session. A
    // top-level folder shows an empty cell.
    case 260:
        m_columnText = m_session && parent != -1 ? GetObjectPathText(*m_session, parent) : QString();
        break;
    default:
        m_columnText.clear();
        break;
    }
    return m_columnText;
}
