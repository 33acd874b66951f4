/*
 * Lists the files of the local cache in a dialog and lets the user delete them or open their
 * folders. The dialog owns a root item and hands it to its list control; the root turns the
 * cache's keys into numbered records and each record into a row. A row combines the cache entry
 * with the document's record, which it requests from the server while it is being constructed.
 * Column texts come from one of these two sources, and deletion goes back through the root to the
 * cache. Rows keep a pointer to the root, so the root has to outlive them.
 */
#include "vcachefilesdlg.h"

#include "vactivityitems.h"
#include "vadminlistctrl.h"
#include "vbusynotice.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdatetimetext.h"
#include "vdocumentname.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vstringtable.h"
#include "vtypedmessages.h"
#include "vuseritems.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

struct ColumnRow
{
    int32_t columnId;
    int32_t type;
    int32_t width;
    int32_t alignment;
    int32_t shown;
    const char16_t *caption;
};

// The ids tie this table to GetColumnText: 1 and 246 to 259 are answered there from the row's own
// data, while the other ids go to the shared document row actions. A new cache column needs both
// an entry here and a case there.
constexpr ColumnRow kColumns[] = {
    {1, 2, 200, 0, 1, u"Название@Название документа"},
    {40, 2, 200, 0, 1, u"Распознавание@Текущее состояние распознавания"},
    {246, 4, 80, 0, 1, u"Последний доступ@Дата последнего доступа к файлу в кеше"},
    {247, 3, 60, 1, 1, u"Количество обращений@Количество обращений к файлу в локальном кеше"},
    {80, 2, 70, 0, 1, u"Категория@Категория документа"},
    {3, 2, 90, 0, 1, u"Держатель@Пользователь, занявший документ"},
    {5, 4, 80, 0, 1, u"Изменен@Дата модификации активной версии документа"},
    {2, 3, 30, 1, 1, u"Версия@Активная версия документа"},
    {222, 2, 90, 0, 1, u"Папка"},
    {4, 2, 90, 0, 1, u"Автор@Автор документа"},
    {7, 3, 60, 1, 1, u"Размер@Размер файла документа"},
    {6, 4, 80, 0, 1, u"Создан@Дата создания документа"},
    {12, 2, 160, 0, 0, u"Полное имя файла@Полное имя файла"},
    {22, 3, 100, 1, 0, u"Страниц"},
    {23, 3, 100, 1, 0, u"Параграфов"},
    {24, 3, 100, 1, 0, u"Символов"},
    {25, 3, 100, 1, 0, u"Слов"},
    {26, 3, 100, 1, 0, u"Строк"},
    {33, 2, 100, 0, 0, u"Автор подписи@Автор подписи"},
    {31, 4, 100, 0, 0, u"Дата подписи@Дата и время подписи документа"},
    {248, 2, 80, 0, 1, u"Путь к файлу в кеше@Путь к файлу в кеше"},
    {249, 3, 60, 1, 1, u"Редакция файла в кеше@Редакция файла в кеше"},
    {250, 3, 80, 1, 1, u"Файл в кеше взят на редактирование@Файл в кеше взят на редактирование"},
    {251, 4, 60, 0, 1, u"Дата доступа к файлу в кеше из Tessivo@Дата доступа к файлу в кеше из Tessivo"},
    {252, 3, 80, 1, 1, u"Версия файла в кеше@Версия файла в кеше"},
    {253, 3, 60, 1, 1, u"CRC@CRC"},
    {254, 3, 80, 1, 1, u"Время работы над документом в минутах@Время работы над документом в минутах"},
    {255, 4, 60, 0, 1, u"Дата модификации файла в кеше@Дата модификации файла в кеше"},
    {256, 4, 80, 0, 1, u"Дата создания файла в кеше@Дата создания файла в кеше"},
    {257, 4, 60, 0, 1, u"Время последнего доступа к файлу в кеше@Время последнего доступа к файлу в кеше"},
    {258, 3, 80, 1, 1, u"Размер файла в кеше@Размер файла в кеше"},
    {259, 3, 60, 1, 1, u"Только для чтения@Только для чтения"},
};
constexpr int32_t kColumnStrings = 64460;

// Zero or a negative value means no date and gives an empty cell instead of a day around 1970.
QString Date(int64_t seconds)
{
    return seconds > 0 ? FormatDateTime(seconds, false) : QString();
}

} // namespace

// --- the root ----------------------------------------------------------------------------------

int CacheFilesItemsRoot::SetupColumns(ListColumns &columns)
{
    FillColumnsFromTable(columns, kColumns, kColumnStrings);
    return 1;
}

// Records are just positions in m_keys: three cached files give the records 0, 1 and 2. Both lists
// are therefore rebuilt together, and a record from an earlier call must not be used with the new
// keys. The result points at a member that the next call refills. Without a cache the list is
// empty, not null.
const VListRecords *CacheFilesItemsRoot::GetListItems()
{
    VBusyNotice busy(QStringLiteral("Идет сбор информации о файлах в локальном кеше..."));
    m_rows.clear();
    m_keys.clear();
    m_entries.clear();
    if (!m_cache)
        return &m_rows;
    m_cache->GetAllKeys(m_keys);
    for (int i = 0; i < m_keys.size(); ++i)
        m_rows.append(VListRecord(int32_t(i)));
    return &m_rows;
}

InfoItem *CacheFilesItemsRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const int32_t *index = std::get_if<int32_t>(&record);
    // The record may hold another type, in which case get_if gives null. With three keys, 0 to 2
    // pass and 3 is refused.
    if (!list || !index || *index < 0 || *index >= m_keys.size() || !m_cache)
        return nullptr;
    // An edition whose file has gone is dropped by the cache: no row.
    VCacheEntry entry;
    if (!m_cache->GetInfo(m_keys.at(*index), entry))
        return nullptr;
    auto *row = new CacheFilesListItem(this, m_keys.at(*index), entry);
    row->m_list = list;
    return row;
}

int CacheFilesItemsRoot::FillListMenu(VItemMenu &menu)
{
    // Deletion from the cache travels under the command id of removal from a group, so a handler
    // of that id has to act through the row's own Delete.
    menu.items.append(VMenuNode::Command(QStringLiteral("Удалить файл из локального кеша"), VAdminCmd::RemoveFromGroup));
    menu.items.append(VMenuNode::Command(QString(), VAdminCmd::GotoObject));
    menu.items.append(VMenuNode::Command(QStringLiteral("Открыть документ"), VDocumentRowCmd::OpenDocument));
    menu.items.append(VMenuNode::Command(QStringLiteral("Каталог документа"), VDocumentRowCmd::DocumentFolder));
    return 1;
}

// --- one row -----------------------------------------------------------------------------------

CacheFilesListItem::CacheFilesListItem(CacheFilesItemsRoot *root, const VCacheKey &key, const VCacheEntry &entry)
    : m_root(root)
    , m_key(key)
    , m_entry(entry)
{
    // Asks for the version that lies in the cache, which need not be the document's active one.
    // When there is no session or the request fails, the row still appears under its short path,
    // and m_queryFailed keeps the unfilled record from being used for column texts.
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    if (!session || !session->GetDocumentInfo(key.hDoc, entry.version, m_record, status)) {
        m_queryFailed = true;
        m_name = entry.ShortPath;
        return;
    }
    QString name = m_record.GetName();
    CapitalizeFirstLetter(name);
    m_name = name;
    const VClientContext *context = VClientContext::Instance();
    const int32_t me = context ? context->UserId() : 0;
    // With the current user 7, a document held by 7 is bold, one held by 9 is grey, and holder 0
    // leaves the row plain. Without a client context the user id is 0, so a held document counts
    // as someone else's.
    if (m_record.GetHolderId() != 0 && m_record.GetHolderId() == me)
        m_bold = 1;
    else if (m_record.GetHolderId() != 0)
        m_grey = 1;
}

QString CacheFilesListItem::GetColumnText(int32_t columnId)
{
    switch (columnId) {
    case 1: m_columnText = m_name; break;
    case 246: m_columnText = Date(m_entry.lastAccess); break;
    case 247: m_columnText = QString::number(m_entry.referenceCount); break;
    case 248: m_columnText = m_entry.ShortPath; break;
    case 249: m_columnText = QString::number(m_key.edition); break;
    case 250: m_columnText = QString::number(m_entry.for_edit); break;
    case 251: m_columnText = Date(m_entry.localModificationDate); break;
    case 252: m_columnText = QString::number(m_entry.version); break;
    // The cast shows a negative sum as its 32-bit pattern: -1 becomes 0xFFFFFFFF.
    case 253: m_columnText = QString::asprintf("0x%X", unsigned(m_entry.crc)); break;
    case 254: m_columnText = QStringLiteral("%1 минут").arg(m_entry.manTime); break;
    case 255: m_columnText = Date(m_entry.modifiedTime); break;
    case 256: m_columnText = Date(m_entry.createdTime); break;
    case 257: m_columnText = Date(m_entry.accessedTime); break;
    case 258: m_columnText = QString::number(m_entry.fileSize); break;
    case 259: m_columnText = QString::number(m_entry.readOnly ? 1 : 0); break;
    default: {
        // The failure flag is tested first, so the row actions are not asked about a document
        // whose record was never obtained.
        VDocumentRowActions *actions = VDocumentRowActions::Instance();
        m_columnText = m_queryFailed || !actions ? QString() : actions->CellText(columnId, *this);
        break;
    }
    }
    // A missing date or an unanswered column yields a null string; callers get a non-null empty
    // one instead.
    if (m_columnText.isNull())
        m_columnText = QStringLiteral("");
    return m_columnText;
}

// Bold doubles as the sign that the current user holds the document, so changing how rows are
// emphasised also changes what may be deleted. The holder is the one read when the row was made.
// Other rows qualify if their path lies in the cache folder.
bool CacheFilesListItem::IsRemovable() const
{
    if (m_bold)
        return false;
    return LocalFileManager::IsInCacheFolder(m_entry.ShortPath);
}

QString CacheFilesListItem::GetDeleteQuestion()
{
    // The name is escaped because the question carries its own markup, and braces in a name must
    // remain plain text. A row that may not be removed gives an empty question.
    m_question = IsRemovable() ? QStringLiteral("Удалить документ {b}%1{n} из кеша ?").arg(EscapeMarkup(m_name))
                               : QString();
    return m_question;
}

// Repeats the IsRemovable test, so it does not depend on the question having been asked. Success
// needs two things: the cache reports the removal, and a fresh lookup no longer finds the key.
int CacheFilesListItem::Delete()
{
    LocalFileManager *cache = m_root ? m_root->Cache() : nullptr;
    if (!cache || !IsRemovable())
        return 0;
    return cache->RemoveFromCache(m_key, false, QString(), true, true) && !cache->Lookup(m_key) ? 1 : 0;
}

int CacheFilesListItem::OpenContainingFolder()
{
    // Passes the directory part: for D:/cache/a.doc the folder D:/cache is opened. The result is 1
    // whatever comes of it.
    OpenFolderInExplorer(QFileInfo(m_entry.fullPath).absolutePath());
    return 1;
}

// --- the dialog ----------------------------------------------------------------------------------

CacheFilesDlg::CacheFilesDlg(LocalFileManager *cache, QWidget *parent, VFrameTimerClock *clock)
    : VHelpDialog(parent, kTemplateId)
    , m_root(std::make_unique<CacheFilesItemsRoot>(cache))
{
    setObjectName(QStringLiteral("CacheFilesDlg"));
    setWindowTitle(QStringLiteral("Файлы в кеше"));
    m_list = new VAdminListCtrl(this, clock);
    SetControlId(m_list, kListId);
    m_list->SetViewName(QStringLiteral("CacheFilesDlg"));
    m_progress = LayOutAdminListDialog(this, m_list, kProgressId, kTemplateId, QStringLiteral("Файлы в кеше"));
    resize(776, 418);
}

CacheFilesDlg::~CacheFilesDlg()
{
    // The list must go before the root. Left to the QWidget base, it would be destroyed after the
    // members, when m_root is already freed and the rows' pointers to it dangle.
    delete m_list;
    m_list = nullptr;
}

QWidget *CacheFilesDlg::GetEmbeddedList() const
{
    return m_list;
}

void CacheFilesDlg::OnInitDialog()
{
    VBusyNotice busy(QStringLiteral("Подождите, идет проверка занятых Вами документов..."));
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    LoadPlacement();
    m_list->SetMode(VAdminListCtrl::kModeInDialog);
    m_list->Init();
    m_list->ModifyStyle(RCS_VGRID, 0);
    // Comes after the mode, Init and the grid style, so the list is set up by the time it receives
    // the root whose content it shows.
    SendTyped<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(m_list->Ref(), 1, static_cast<InfoItem *>(m_root.get()));
}

VLResult CacheFilesDlg::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    // The answer is this dialog's single root, whatever string the message carries.
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root.get());
    if (const auto filled = ReadMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(id, wParam, lParam)) {
        const int index = filled->wParam;
        const int count = filled->lParam;
        // The index counts from zero: for five rows, index 0 shows 1 of 5 and index 4, the last,
        // clears the text. A count of zero clears it too.
        if (index + 1 < count)
            m_progress->setText(QStringLiteral("%1 из %2").arg(index + 1).arg(count));
        else
            m_progress->clear();
        return 1;
    }
    return 0;
}

void ShowCacheFilesDialog(QWidget *parent)
{
    const VClientContext *context = VClientContext::Instance();
    // The cast gives null for an absent cache as well as for one of another class; the dialog then
    // still opens, with no rows.
    auto *cache = context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
    CacheFilesDlg dialog(cache, parent ? parent : QApplication::activeWindow());
    dialog.exec();
}
