/*
 * Serves two lists: the subjects holding rights on one folder or document, and the resources of
 * one subject. In the first, LoadRights fetches the rights and RebuildRows derives the subjects
 * from them. Edits from the rows go through SetMark, AddSubject and RemoveSubject, which change
 * the rights in memory and tell the owner; the server gets them only in SaveRights. The second
 * list is read-only: Load fetches its records, BuildRows orders them, and a row can open the
 * dialog that fits its kind.
 */
#include "vrightsitems.h"

#include "vaskuser.h"
#include "vbusynotice.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdocumentrecord.h"
#include "vgrantedright.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vtypedmessages.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <algorithm>

namespace {

const QString kLastSubject = QStringLiteral("Нельзя удалять из прав на объект {b}{4}последнего{n} пользователя!");

struct MarkColumn
{
    int32_t columnId;
    int32_t stringId;
    const char16_t *caption;
};

// The order here is the order of the columns on screen. A columnId comes back in GetColumnText and
// SetColumnValue, where RightTypeToBit turns it into the right's bit.
constexpr MarkColumn kMarkColumns[] = {
    {224, 63164, u"Создать новый@Право на создание нового документа или подпапки внутри данной папки"},
    {225, 63165, u"Удалить@Право удалить данную папку или документ"},
    {226, 63166, u"Редактировать/Переименовать@Право занимать, брать на редактирование, обновлять на сервер "
                 u"документ, переименовывать документ/папку"},
    {227, 63172, u"Просмотр@Право видеть название док-та/папки в дереве/списке"},
    {228, 63167, u"Открыть@Право открывать документ на чтение"},
    {229, 63163, u"Изменить набор прав@Право на изменение прав доступа к документу/папке"},
    {230, 63171, u"Управление версиями@Удаление версий, изменение активной версии"},
    {231, 63169, u"Право подписи@Право подписывания документов"},
};

// Both lists call this, so their mark columns have the same ids, captions and order.
void AppendMarkColumns(ListColumns &columns)
{
    for (const MarkColumn &column : kMarkColumns) {
        SetResString(column.stringId, QString::fromUtf16(column.caption));
        columns.m_columns.append({5, column.stringId, column.columnId, 70, 2, 1});
    }
}

void ErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

// Each number is a single bit, which AddSubject turns into an index and sets with mark 1. Preset
// 4, for example, gives five rights. Numbers without a case of their own, 2 among them, get the
// smallest set, {8, 16}.
QList<int32_t> PresetRightBits(int preset)
{
    switch (preset) {
    case 1: return {1, 2, 4, 8, 16, 32, 64, 128, 256};
    case 3: return {4, 8, 16};
    case 4: return {4, 8, 16, 64, 128};
    default: return {8, 16};
    }
}

VHookSlot<VRightsDialogs *> &VRightsDialogs::Hook()
{
    static VHookSlot<VRightsDialogs *> slot;
    return slot;
}

// --- the rights of one object ------------------------------------------------------------------

bool RightsWhileStandindOnFolderOrDocRoot::Init(bool isDocument, const QString &name, int32_t hDoc, int32_t hFolder,
                                                const VMessageTargetRef &owner)
{
    // Both checks come before the first assignment, so a refused call leaves the object as it was.
    if (name.isEmpty() || !owner.IsAlive())
        return false;
    m_isDocument = isDocument;
    m_name = name;
    m_hDoc = hDoc;
    m_hFolder = hFolder;
    m_owner = owner;
    return true;
}

// Puts the object in local mode: LoadRights then keeps this record and asks no server, SaveRights
// sends nothing, and the two operations on parent and child rights answer 0.
void RightsWhileStandindOnFolderOrDocRoot::SetLocalRecord(const VAccessRights &rights)
{
    m_rights = rights;
    m_local = true;
    RebuildRows();
}

VURL RightsWhileStandindOnFolderOrDocRoot::MakeObjectReference() const
{
    VURL reference;
    // Only the handle that fits the object's kind is used; the other one is ignored.
    if (m_isDocument)
        reference.MakeDocument(m_hDoc, 0);
    else
        reference.MakeFolder(m_hFolder);
    return reference;
}

bool RightsWhileStandindOnFolderOrDocRoot::GetObjectSecurityClass(int32_t &classId)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    if (!session->GetObjectSecurityClass(MakeObjectReference(), classId, status)) {
        ShowServerError(QStringLiteral("Ошибка при получении прав безопасности!"), status);
        return false;
    }
    return true;
}

// Takes two requests: the first gives the object's class id, the second the rights of that class.
// The members are assigned only after both succeed, so a failure keeps the earlier rights and
// rows. Unless the record is local, each call asks the server again.
bool RightsWhileStandindOnFolderOrDocRoot::LoadRights()
{
    if (m_local)
        return true;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    int32_t classId = 0;
    if (!GetObjectSecurityClass(classId))
        return false;
    VRequestStatus status;
    VAccessRights rights;
    if (!session->GetAccessRights(classId, rights, status)) {
        ShowServerError(QStringLiteral("Ошибка при получении класса безопасности!"), status);
        return false;
    }
    m_classId = classId;
    m_rights = rights;
    RebuildRows();
    return true;
}

bool RightsWhileStandindOnFolderOrDocRoot::CanChangeRights()
{
    LoadRights();
    return HasGrantedRight(VAccessRights::RONCS, m_rights);
}

// Collects each subject once, in the order of its first appearance across the rights. If the first
// right holds {7} and the next {7, 3}, the result is {7, 3}. It has to run after a change to
// m_rights, because AddSubject and RemoveSubject decide by m_subjects.
void RightsWhileStandindOnFolderOrDocRoot::RebuildRows()
{
    m_subjects.clear();
    for (int index = 0; index < VAccessRights::kRightCount; ++index) {
        const VRightSet *set = m_rights.GetRightArray(RightIndexToBit(index));
        if (!set)
            continue;
        for (const VRightEntry &entry : *set)
            if (!m_subjects.contains(entry.GetSubjectId()))
                m_subjects.append(entry.GetSubjectId());
    }
}

// No entry for the subject reads as 0, which matches SetMark, where setting 0 removes the entry.
int RightsWhileStandindOnFolderOrDocRoot::GetMark(int32_t subject, int index) const
{
    const VRightSet *set = m_rights.GetRightArray(RightIndexToBit(index));
    if (!set)
        return 0;
    for (const VRightEntry &entry : *set)
        if (entry.GetSubjectId() == subject)
            return entry.GetMark();
    return 0;
}

// Counts entries, not subjects: one subject with three rights counts as 3.
int RightsWhileStandindOnFolderOrDocRoot::CountEntries() const
{
    int count = 0;
    for (int index = 0; index < VAccessRights::kRightCount; ++index)
        if (const VRightSet *set = m_rights.GetRightArray(RightIndexToBit(index)))
            count += int(set->size());
    return count;
}

void RightsWhileStandindOnFolderOrDocRoot::MarkChangedAndNotify()
{
    m_changed = true;
    // The rows are rebuilt before the message goes out, so an owner that reads them in response
    // finds the new state.
    RebuildRows();
    SendTyped<&RWM_ADMIN_IS_DIRTY_NOW>(m_owner);
}

bool RightsWhileStandindOnFolderOrDocRoot::SetMark(int32_t subject, int index, int mark)
{
    // Clearing a mark is refused while a single entry is left over all rights together, so the
    // object does not end up with no rights entry at all.
    if (mark == 0 && CountEntries() == 1) {
        ErrorBox(kLastSubject);
        return false;
    }
    VRightSet *set = m_rights.GetRightArray(RightIndexToBit(index));
    if (!set)
        return false;
    auto found = std::find_if(set->begin(), set->end(),
                              [subject](const VRightEntry &entry) { return entry.GetSubjectId() == subject; });
    // A nonzero mark changes the subject's entry or appends a new one. Setting the mark it already
    // has returns true early, without marking the rights as changed or telling the owner.
    if (mark != 0) {
        if (found != set->end()) {
            if (found->GetMark() == mark)
                return true;
            found->SetMark(mark);
        } else {
            set->append(VRightEntry(subject, mark));
        }
        MarkChangedAndNotify();
        return true;
    }
    if (found != set->end()) {
        set->erase(found);
        m_changed = true;
    }
    if (m_changed) {
        RebuildRows();
        SendTyped<&RWM_ADMIN_IS_DIRTY_NOW>(m_owner);
    }
    return true;
}

bool RightsWhileStandindOnFolderOrDocRoot::AddSubject(int32_t subject, int preset)
{
    // Checked once before the loop, because the first successful SetMark already puts the subject
    // into m_subjects.
    if (m_subjects.contains(subject)) {
        ErrorBox(QStringLiteral("Этот пользователь/группа уже есть в правах на данный объект!"));
        return false;
    }
    bool all = true;
    for (int32_t bit : PresetRightBits(preset))
        all = SetMark(subject, RightBitToIndex(bit), 1) && all;
    return all;
}

bool RightsWhileStandindOnFolderOrDocRoot::RemoveSubject(int32_t subject)
{
    // This counts subjects, while SetMark counts entries. From {7, 3} one can be removed; the one
    // that remains cannot, however many rights it holds.
    if (m_subjects.size() < 2) {
        ErrorBox(kLastSubject);
        return false;
    }
    // A subject can have an entry under several rights, so each set is searched. The rows are
    // rebuilt once, after the last set.
    for (int index = 0; index < VAccessRights::kRightCount; ++index) {
        VRightSet *set = m_rights.GetRightArray(RightIndexToBit(index));
        if (!set)
            continue;
        auto found = std::find_if(set->begin(), set->end(),
                                  [subject](const VRightEntry &entry) { return entry.GetSubjectId() == subject; });
        if (found != set->end())
            set->erase(found);
    }
    MarkChangedAndNotify();
    return true;
}

const VListRecords *RightsWhileStandindOnFolderOrDocRoot::GetListItems()
{
    // Null tells a failed load from an object without subjects, which gives an empty list.
    if (!LoadRights())
        return nullptr;
    m_rows.clear();
    for (int32_t subject : std::as_const(m_subjects))
        m_rows.append(VListRecord(subject));
    return &m_rows;
}

int RightsWhileStandindOnFolderOrDocRoot::SetupColumns(ListColumns &columns)
{
    columns.m_columns.clear();
    SetResString(63170, QStringLiteral("Пользователи@Список пользователей/групп, имеющих права на данный "
                                       "документ/папку"));
    columns.m_columns.append({2, 63170, VRightsColumn::Subject, 120, 0, 1});
    AppendMarkColumns(columns);
    return 1;
}

InfoItem *RightsWhileStandindOnFolderOrDocRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const int32_t *subject = std::get_if<int32_t>(&record);
    if (!list || !subject)
        return nullptr;
    // The row gets this root because its edits and its deletion go back through SetMark and
    // RemoveSubject.
    auto *row = new RightsWhileStandindOnFolderOrDocListItem(this, *subject);
    row->m_list = list;
    return row;
}

int RightsWhileStandindOnFolderOrDocRoot::SaveRights()
{
    if (!m_changed)
        return 1;
    // A record of the caller is the caller's to store.
    if (m_local)
        return 1;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    VRequestStatus status;
    if (!session->SetObjectAccessRights(MakeObjectReference(), m_rights, status)) {
        // The changed flag stays set after a failure, so a later call sends the rights again.
        ErrorBox(EscapeMarkup(status.GetText()));
        return 0;
    }
    RebuildRows();
    m_changed = false;
    return 1;
}

int RightsWhileStandindOnFolderOrDocRoot::MakeRightsLikeParent()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session || m_local)
        return 0;
    VRequestStatus status;
    // The change is made on the server; m_rights keeps its old content until LoadRights runs
    // again.
    if (!session->SetChildObjectRights(MakeObjectReference(), status)) {
        ShowServerError(QStringLiteral("Ошибка при установке прав безопасности дочернего объекта!"), status);
        return 0;
    }
    return 1;
}

int RightsWhileStandindOnFolderOrDocRoot::ApplyRightsToChildren()
{
    VServerSession *session = VClientContext::CurrentSession();
    // A document has no children, so this is for folders only. The request carries just the
    // folder's handle; edits still held in m_rights are not sent with it.
    if (m_isDocument || !session || m_local)
        return 0;
    VRequestStatus status;
    if (!session->ResetChildObjectRights(m_hFolder, status)) {
        ShowServerError(QStringLiteral("Ошибка при обнулении прав безопасности дочерних объектов!"), status);
        return 0;
    }
    return 1;
}

RightsWhileStandindOnFolderOrDocListItem::RightsWhileStandindOnFolderOrDocListItem(
    RightsWhileStandindOnFolderOrDocRoot *root, int32_t subject)
    : m_root(root)
    , m_subject(subject)
{
    // The row copies its marks when it is created and draws from that copy. Changes made through
    // the row itself are carried over in SetColumnValue.
    for (int index = 0; index < VAccessRights::kRightCount; ++index)
        m_marks[size_t(index)] = root->GetMark(subject, index);
    QString name;
    GetUserGroupName(VClientContext::CurrentSession(), subject, name);
    m_name = name;
}

int RightsWhileStandindOnFolderOrDocListItem::Delete()
{
    // Answers 0 when the root refuses, as it does for the last subject.
    return m_root && m_root->RemoveSubject(m_subject) ? 1 : 0;
}

int RightsWhileStandindOnFolderOrDocListItem::GetImageIndex()
{
    VUserInfo user;
    // A subject that cannot be read gets the same image as a user.
    if (!GetUserInfo(VClientContext::CurrentSession(), m_subject, user, true))
        return 0;
    return user.IsGroup() ? 1 : 0;
}

QString RightsWhileStandindOnFolderOrDocListItem::GetColumnText(int32_t columnId)
{
    if (columnId == VRightsColumn::Subject) {
        QString name;
        GetUserGroupName(VClientContext::CurrentSession(), m_subject, name);
        m_columnText = name;
        return m_columnText;
    }
    const int bit = RightTypeToBit(columnId);
    // A negative bit means the column stands for no right; its cell stays empty and the marks are
    // not indexed.
    m_columnText = bit < 0 ? QStringLiteral("") : QString::number(m_marks[size_t(RightBitToIndex(bit))]);
    return m_columnText;
}

int RightsWhileStandindOnFolderOrDocListItem::SetColumnValue(int32_t columnId, const QString &text)
{
    const int bit = RightTypeToBit(columnId);
    if (bit < 0 || !m_root)
        return 0;
    // Text that is not a number converts to 0, which clears the right.
    const int mark = text.toInt();
    const int index = RightBitToIndex(bit);
    if (!m_root->SetMark(m_subject, index, mark))
        return 0;
    // Updated only after the root has accepted the mark, so a refused removal leaves the row
    // showing the old value.
    m_marks[size_t(index)] = mark;
    return 1;
}

// --- the resources of one subject --------------------------------------------------------------

bool FolderWithRightsRoot::Init(int32_t subject, int32_t hFolder, const VMessageTargetRef &owner, bool groupsFirst)
{
    if (!owner.IsAlive())
        return false;
    m_subject = subject;
    m_hFolder = hFolder;
    m_owner = owner;
    m_groupsFirst = groupsFirst;
    return true;
}

int FolderWithRightsRoot::FillListMenu(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Command(QString(), VRightsCmd::AccessRights));
    menu.items.append(VMenuNode::Command(QString(), 32786));
    return 1;
}

bool FolderWithRightsRoot::Load()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    VFolderRightsList rows;
    // The whole archive is asked for with its own handle.
    const int32_t folder = m_hFolder > 0 ? m_hFolder : -1;
    // Declared outside the block so that the result outlives the notice, which is gone before an
    // error box opens.
    bool received = false;
    {
        // The server walks every folder of the archive for this answer.
        VBusyNotice busy(QStringLiteral("Подождите. Идет сбор информации о правах безопасности на папки и документы "
                                        "сервера. Эта операция может занять несколько минут..."));
        received = session->GetFolderRightsInfo(folder, m_subject, m_groupsFirst ? 2 : 1, rows, status);
    }
    if (!received) {
        ErrorBox(EscapeMarkup(status.GetText()));
        return false;
    }
    // Replaced only after success, so a failed request keeps the earlier records. BuildRows must
    // follow at once, because the rows hold addresses of elements in m_records and the old ones
    // are no longer valid.
    m_records = rows.Rows();
    BuildRows();
    return true;
}

void FolderWithRightsRoot::BuildRows()
{
    m_rows.clear();
    if (!m_groupsFirst) {
        for (const VFolderRightsRow &record : std::as_const(m_records))
            m_rows.append(VListRecord(&record));
        return;
    }
    // Two passes put the kKindNoMarks rows first and keep the server's order within both parts:
    // folder A, group G, document B becomes G, A, B.
    for (const VFolderRightsRow &record : std::as_const(m_records))
        if (record.GetKind() == VFolderRightsRow::kKindNoMarks)
            m_rows.append(VListRecord(&record));
    for (const VFolderRightsRow &record : std::as_const(m_records))
        if (record.GetKind() != VFolderRightsRow::kKindNoMarks)
            m_rows.append(VListRecord(&record));
}

const VListRecords *FolderWithRightsRoot::GetListItems()
{
    // After a failed load the rows of the last successful one are returned, or an empty list if
    // there was none, and not null as in the rights list.
    Load();
    return &m_rows;
}

int FolderWithRightsRoot::SetupColumns(ListColumns &columns)
{
    columns.m_columns.clear();
    SetResString(63176, QStringLiteral("Название@Название документа/папки"));
    SetResString(63168, QStringLiteral("Путь@Полный путь от корня до данного док-та/папки"));
    columns.m_columns.append({2, 63176, VRightsColumn::Name, 120, 0, 1});
    AppendMarkColumns(columns);
    columns.m_columns.append({2, 63168, VRightsColumn::Path, 50, 0, 1});
    return 1;
}

InfoItem *FolderWithRightsRoot::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *)
{
    const VFolderRightsRow *const *row = std::get_if<const VFolderRightsRow *>(&record);
    // Three things are checked: that there is a list, that the record holds a row pointer, and
    // that this pointer is not null.
    if (!list || !row || !*row)
        return nullptr;
    auto *item = new FolderWithRightsInfoItem(**row);
    item->m_list = list;
    return item;
}

FolderWithRightsInfoItem::FolderWithRightsInfoItem(const VFolderRightsRow &record) : m_record(record)
{
    m_flags |= FlagRoot;
    // Called in a constructor, GetColumnText is this class's own version even for a derived
    // object. It reads m_record, which is already set by the initializer.
    m_name = GetColumnText(VRightsColumn::Name);
}

int FolderWithRightsInfoItem::GetImageIndex()
{
    switch (m_record.GetKind()) {
    case 0: return 2; // folder
    case VFolderRightsRow::kKindNoMarks: return 1;
    case VFolderRightsRow::kKindDocument: break;
    default: return -1;
    }
    // The icon of a document is fetched once and kept in m_icon, so repainting does not ask the
    // server again. A failed request leaves it at -1 and the next call tries again.
    if (m_icon != -1 || !m_list)
        return m_icon;
    // The path names the document, not its file: the file type comes with
    // the document's record.
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return -1;
    VDocumentRecord document;
    VRequestStatus status;
    if (!session->GetDocument(m_record.GetHDoc(), 0, document, status)) {
        // Rows are drawn while the list paints: no box, a line in the status bar.
        if (VClientContext *context = VClientContext::Instance())
            context->SetStatusText(status.GetText());
        return -1;
    }
    m_icon = m_list->FileIconIndex(document);
    return m_icon;
}

// For a document with the path A\B\c.txt the name is c.txt and the path column shows A\B; without
// a backslash the whole path is the name and the path column is empty. A folder A\B is named B but
// shows its full path. A kKindNoMarks row takes its name from its subject id instead.
QString FolderWithRightsInfoItem::GetColumnText(int32_t columnId)
{
    const QString path = m_record.GetPath();
    const bool group = m_record.GetKind() == VFolderRightsRow::kKindNoMarks;
    if (columnId == VRightsColumn::Name) {
        if (group) {
            QString name;
            GetUserGroupName(VClientContext::CurrentSession(), m_record.GetSubjectId(), name);
            m_columnText = name;
        } else {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
            m_columnText = slash >= 0 ? path.mid(slash + 1) : path;
        }
        return m_columnText;
    }
    if (columnId == VRightsColumn::Path) {
        if (m_record.GetKind() == VFolderRightsRow::kKindDocument) {
            const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
            m_columnText = slash >= 0 ? path.left(slash) : QString();
        } else {
            m_columnText = path;
        }
        return m_columnText;
    }
    const int bit = RightTypeToBit(columnId);
    // Rows of kKindNoMarks leave the mark columns empty, so they do not look like rows whose marks
    // are 0.
    m_columnText = group || bit < 0 ? QStringLiteral("")
                                    : QString::number(int(m_record.GetMark(RightBitToIndex(bit))));
    return m_columnText;
}

bool FolderWithRightsInfoItem::ShowRightsOfRow()
{
    VRightsDialogs *dialogs = VRightsDialogs::Instance();
    if (!dialogs)
        return false;
    // The kind decides both the dialog and which handle goes with it: the folder handle together
    // with false, the document handle together with true. An unknown kind, like missing dialogs,
    // answers false and opens nothing.
    switch (m_record.GetKind()) {
    case VFolderRightsRow::kKindNoMarks:
        return dialogs->SubjectResources(m_record.GetSubjectId());
    case 0:
        return dialogs->ObjectRights(m_record.GetPath(), false, m_record.GetHFolder());
    case VFolderRightsRow::kKindDocument:
        return dialogs->ObjectRights(m_record.GetPath(), true, m_record.GetHDoc());
    default:
        return false;
    }
}
