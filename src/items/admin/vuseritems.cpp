/*
 * Implements the users and groups branch of the administration tree, the rows of its member lists
 * and the requests behind their commands. The root and the group nodes load their members through
 * a shared cache, filter and sort them, and keep rows and matching ids: tree nodes are built from
 * the rows, list rows from the ids. Work is passed along the tree: a user node hands drops and
 * creation to its parent, a list row hands deletion to its root item. After a change on the server
 * the shared caches have to be dropped before nodes are reloaded, or old data would come back.
 */
#include "vuseritems.h"

#include "vaccountimport.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vlistcolumns.h"
#include "vmarkuptext.h"
#include "vnamerules.h"
#include "vrightsitems.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vurl.h"
#include "vusergroupcache.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Substitutes by plain replacement and not by arg(), so a status text that happens to contain %1
// is shown as it is.
void ShowError(const QString &format, const QString &status)
{
    AskUser(QString(format).replace(QStringLiteral("%s"), status), QString(), VMB::Ok | VMB::IconHand);
}

struct ColumnRow
{
    int32_t type;
    int32_t columnId;
    int32_t width;
    int32_t alignment;
    int32_t shown;
    // Not copied into the column descriptor; UserColumnCaption finds it again from the title
    // string id.
    const char16_t *caption;
};

// The order of the rows is the order in which SetupUserColumns appends the columns. A column added
// here also needs a case in UserListInfoItem::GetColumnText, or its cells stay empty.
constexpr ColumnRow kUserColumns[] = {
    {2, VUserColumn::Name, 190, 0, 1, u"Имя"},
    {2, VUserColumn::FullName, 190, 0, 1, u"Полное имя"},
    {2, VUserColumn::Description, 190, 0, 1, u"Описание"},
    {3, VUserColumn::Id, 90, 0, 0, u"Ид."},
    {3, VUserColumn::Group, 60, 1, 0, u"Группа"},
    {3, VUserColumn::Type, 60, 0, 0, u"Тип"},
    {3, VUserColumn::Priority, 60, 1, 0, u"Приоритет"},
    {3, VUserColumn::MaxConnections, 60, 1, 0, u"Макс. кол-во подключений"},
    {2, VUserColumn::Email, 60, 1, 0, u"E-mail"},
    {2, VUserColumn::MailAddress, 60, 1, 0, u"Адрес Pelicast"},
    {3, VUserColumn::Icq, 60, 1, 0, u"ICQ"},
    {2, VUserColumn::Pager, 60, 1, 0, u"Пейджер"},
    {2, VUserColumn::PagingCompany, 60, 1, 0, u"Пейджинговая компания"},
};
// Base of the title string ids: a column's title is this number plus the distance of its id from
// VUserColumn::Name, so the name column itself has 64300.
constexpr int32_t kUserColumnStrings = 64300;

bool IsConnected(int32_t id, const QList<VConnectedUser> *connected)
{
    // Without a list of connected users nobody counts as connected.
    if (!connected)
        return false;
    return std::any_of(connected->begin(), connected->end(),
                       [id](const VConnectedUser &user) { return user.GetUserId() == id; });
}

// A member that is not connected gets no node in the connected-only mode; a
// group keeps its node while one of its direct members is connected.
bool PassesConnectedFilter(const VUserListEntry &row, int32_t mode, const QList<VConnectedUser> *connected)
{
    // Filtering needs both the mode bit and a list; with either one absent, the row passes.
    if (!(mode & VUserMode::ConnectedOnly) || !connected)
        return true;
    if (!row.IsGroup())
        return IsConnected(row.GetId(), connected);
    QList<VUserListEntry> members;
    // A group whose members cannot be read is filtered out, just as an empty group is.
    if (!GetGroupMembersCached(row.GetId(), members, true))
        return false;
    return std::any_of(members.begin(), members.end(),
                       [&](const VUserListEntry &member) { return IsConnected(member.GetId(), connected); });
}

VListRecords IdsOf(const QList<VUserListEntry> &rows)
{
    // The ids keep the order of the rows, so the list shows the members in the same order as the
    // tree.
    VListRecords ids;
    ids.reserve(rows.size());
    for (const VUserListEntry &row : rows)
        ids.append(VListRecord(row.GetId()));
    return ids;
}

void RemoveId(VListRecords &ids, int32_t id)
{
    // Records of the variant that hold something other than an integer id are left in place.
    ids.removeIf([id](const VListRecord &record) {
        const int32_t *value = std::get_if<int32_t>(&record);
        return value && *value == id;
    });
}

const int32_t *IdentityOf(InfoItem *item)
{
    return item ? item->GetIdentity() : nullptr;
}

// "Удалить полностью": deletes the member on the server for good and takes it
// out of the node's member ids; false when nothing was deleted.
bool DeleteMemberForGood(InfoItem *member, VListRecords &memberIds)
{
    const int32_t *identity = IdentityOf(member);
    VServerSession *session = VClientContext::CurrentSession();
    if (!identity || !session)
        return false;
    // Copied by value because the pointer leads into the item; the rest of the function no longer
    // depends on it.
    const int32_t id = *identity;
    RemoveId(memberIds, id);
    VRequestStatus status;
    if (!session->DeleteUserOrGroup(id, status)) {
        ShowError(QStringLiteral("Не могу удалить пользователя.\n%s"), status.GetText());
        return false;
    }
    // The subject may have been a member of several groups, so all cached member lists go, and
    // with them what is cached about the subject itself.
    ClearGroupMembersCache();
    InvalidateUserGroupCaches(id);
    return true;
}

// Inserts a node per member under parent; a node whose item cannot be
// initialised is not inserted.
void InsertMemberNodes(VAdminItemTree *tree, VTreeNode parent, const QList<VUserListEntry> &members,
                       const QList<VConnectedUser> *connected, int32_t mode, bool loadGroupsNow)
{
    for (const VUserListEntry &row : members) {
        std::unique_ptr<UserInfoItem> item = row.IsGroup() ? std::make_unique<GroupInfoItem>()
                                                           : std::make_unique<UserInfoItem>();
        // Init returns 0 when the connected filter rejects the row as well as when the insertion
        // fails. The item is then still owned here and is freed.
        const VTreeNode node = item->Init(row, tree, parent, connected, mode);
        if (!node)
            continue;
        item.release(); // the tree owns it now
        // Only the users root can ask for this. GroupInfoItem::LoadChildren passes false, so eager
        // loading opens the top-level groups and does not run down the whole tree.
        if (loadGroupsNow && row.IsGroup())
            tree->LoadNodeChildren(node);
    }
}

// The group dialog for a new group, then the request; -1 names the top level.
int CreateGroupIn(int32_t parentGroup)
{
    VServerSession *session = VClientContext::CurrentSession();
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    // Only an administrator creates groups; the server refuses anyone else.
    if (!session || !dialogs || !VAdmin::IsAdministratorSession())
        return 0;
    // Defaults the dialog starts with. Nothing exists on the server until the dialog is accepted,
    // so cancelling needs no clean-up.
    VUserInfo record;
    record.SetName(QStringLiteral("Новая группа пользователей"));
    VUserFields::SetPriority(record, 1);
    record.SetGroupFlag(1);
    if (!dialogs->GroupProperties(record, 0))
        return 0;
    VRequestStatus status;
    int32_t newId = 0;
    if (!session->CreateUserOrGroup(parentGroup, record.GetName(), 1, newId, status)) {
        ShowError(QStringLiteral("Ошибка при создании группы пользователей!\n%s"), status.GetText());
        return 0;
    }
    // The member list of the parent group may be cached without the new group; dropping the lists
    // makes the next load ask again.
    ClearGroupMembersCache();
    return 1;
}

// Reads the record fresh, shows it, stores it; the record is put back when
// the server refuses it.
int EditProperties(int32_t id, bool group, VUserInfo &record)
{
    VServerSession *session = VClientContext::CurrentSession();
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    if (!session || !dialogs)
        return 0;
    // Dropped first so that the dialog opens on the server's present values and not on a cached
    // record.
    InvalidateUserGroupCaches(id);
    if (!GetUserInfo(session, id, record, true))
        return 0;
    // Taken after the read and before the dialog, which edits the record in place. It is what the
    // caller gets back when nothing was stored.
    const VUserInfo copy = record;
    const bool admin = VAdmin::IsAdministratorSession();
    const bool accepted = group ? dialogs->GroupProperties(record, admin ? 0 : 2)
                                : dialogs->UserProperties(record, admin ? 0 : 2, QString());
    if (!accepted)
        return 0;
    // A view-only dialog changes nothing: nothing is sent.
    if (!admin) {
        record = copy;
        return 0;
    }
    VRequestStatus status;
    if (!session->SetUser(id, record, status)) {
        record = copy;
        ShowError(QStringLiteral("Ошибка при попытке изменить свойства группы.\n%s"), status.GetText());
        return 0;
    }
    // Whatever was cached since the read above is now older than the record on the server.
    InvalidateUserGroupCaches(id);
    return 1;
}

// The server's own name rules are asked before the request: a refused name
// says why and nothing is sent.
bool RenameSubject(int32_t id, const QString &text)
{
    VServerSession *session = VClientContext::CurrentSession();
    // A null text is refused without a message. An empty text that is not null goes on to the name
    // rules, which decide about it.
    if (text.isNull() || !session || !VAdmin::IsAdministratorSession())
        return false;
    const VNameRules::Problem problem = VNameRules::UserNameProblem(text);
    if (problem != VNameRules::Problem::None) {
        ShowError(QStringLiteral("Ошибка при переименовании пользователя или группы.\n%s"),
                  VNameRules::RussianText(problem, VNameRules::What::Name));
        return false;
    }
    VRequestStatus status;
    if (!session->RenameUserOrGroup(id, text, status)) {
        ShowError(QStringLiteral("Ошибка при переименовании пользователя или группы.\n%s"), status.GetText());
        return false;
    }
    InvalidateUserGroupCaches(id);
    return true;
}

QString DisplayName(const VUserInfo &user)
{
    const QString full = user.GetFullName();
    // A full name of one single space counts as not set: login "guest" with full name " " is shown
    // as "guest".
    if (full.isEmpty() || full == QLatin1String(" "))
        return user.GetName();
    return full;
}

// The resources a subject may use, as "Права" shows them.
int ShowSubjectResources(int32_t id)
{
    VRightsDialogs *dialogs = VRightsDialogs::Instance();
    // No registered windows and a cancelled dialog look the same to the caller: 0, with the caches
    // left alone.
    if (!dialogs || !dialogs->SubjectResources(id))
        return 0;
    InvalidateUserGroupCaches(id);
    return 1;
}

} // namespace

// --- shared --------------------------------------------------------------------------

int SetupUserColumns(ListColumns &columns)
{
    // Also used by the right nodes of the security classes. The columns are appended, so columns
    // already present stay in front.
    for (const ColumnRow &row : kUserColumns) {
        ColumnDescriptor descriptor;
        descriptor.type = row.type;
        // UserColumnCaption searches with the same formula; change one and the other must follow,
        // or the captions are no longer found.
        descriptor.titleStringId = kUserColumnStrings + (row.columnId - VUserColumn::Name);
        descriptor.columnId = row.columnId;
        descriptor.width = row.width;
        descriptor.alignment = row.alignment;
        descriptor.shown = row.shown;
        columns.m_columns.append(descriptor);
    }
    return 1;
}

QString UserColumnCaption(int32_t titleStringId)
{
    for (const ColumnRow &row : kUserColumns) {
        if (kUserColumnStrings + (row.columnId - VUserColumn::Name) == titleStringId)
            return QString::fromUtf16(row.caption);
    }
    // An id that belongs to none of the user columns gives a null string.
    return QString();
}

// Type, priority and connection limit are slots 0, 1 and 2 of one array in the record. These
// accessors keep the slot numbers in one place.
int32_t VUserFields::Type(const VUserInfo &user)
{
    return user.GetValuesAt536()[0];
}
int32_t VUserFields::Priority(const VUserInfo &user)
{
    return user.GetValuesAt536()[1];
}
int32_t VUserFields::MaxConnections(const VUserInfo &user)
{
    return user.GetValuesAt536()[2];
}
// The member count and the read-only flag are slots 0 and 1 of a second array. The overloads for
// list entries read the same two slots from the values a row carries.
int32_t VUserFields::MemberCount(const VUserInfo &user)
{
    return user.GetListValues()[0];
}
bool VUserFields::IsReadOnly(const VUserInfo &user)
{
    return user.GetListValues()[1] != 0;
}
void VUserFields::SetPriority(VUserInfo &user, int32_t value)
{
    // The array can only be set as a whole, so it is read, changed in one slot and written back;
    // the type and the connection limit keep their values.
    std::array<int32_t, 3> values = user.GetValuesAt536();
    values[1] = value;
    user.SetValuesAt536(values);
}
void VUserFields::SetMaxConnections(VUserInfo &user, int32_t value)
{
    std::array<int32_t, 3> values = user.GetValuesAt536();
    values[2] = value;
    user.SetValuesAt536(values);
}
int32_t VUserFields::MemberCount(const VUserListEntry &row)
{
    return row.GetCarried()[0];
}
bool VUserFields::IsReadOnly(const VUserListEntry &row)
{
    return row.GetCarried()[1] != 0;
}

void SortMembers(QList<VUserListEntry> &rows, int32_t first)
{
    // Equal names keep the order in which they arrived, because the sort is stable.
    std::stable_sort(rows.begin(), rows.end(), [first](const VUserListEntry &a, const VUserListEntry &b) {
        // The names are compared only if both or neither of the rows have the preferred id. With
        // first = 7, row 7 "zeta" comes before row 3 "alpha"; without row 7 in the pair the
        // alphabet decides, ignoring case.
        if ((a.GetId() == first) != (b.GetId() == first))
            return a.GetId() == first;
        return a.GetDisplayName().compare(b.GetDisplayName(), Qt::CaseInsensitive) < 0;
    });
}

QString UserDeleteQuestion(bool group, const QString &name)
{
    // For a group the last part is empty, since the question then does not speak of leaving a
    // group. The values go in through a single arg() call, so a name containing %3 is not expanded
    // again.
    return QStringLiteral("Вы действительно хотите {b}удалить{n} %1:{b}\r\n%2 {n} {b}%3{n}?")
        .arg(group ? QStringLiteral("группу") : QStringLiteral("пользователя"), EscapeMarkup(name),
             group ? QString() : QStringLiteral("из группы"));
}

QString UserFinalDeleteQuestion(bool group, const QString &name)
{
    return QStringLiteral("Вы действительно хотите {10}{b}удалить{n} %1:{b}\r\n%2?")
        .arg(group ? QStringLiteral("группу") : QStringLiteral("пользователя"), EscapeMarkup(name));
}

// --- the users root --------------------------------------------------------------------

UserRootInfoItem::UserRootInfoItem()
{
    m_flags |= FlagRoot;
}

UserRootInfoItem::~UserRootInfoItem() = default;

VTreeNode UserRootInfoItem::Init(VAdminItemTree *tree, VTreeNode parent, const QString &name, int loadNow,
                                 int32_t mode, const QList<VConnectedUser> *connected)
{
    if (!tree || name.isEmpty())
        return 0;
    m_adminTree = tree;
    m_loadNow = loadNow;
    m_showAll = mode;
    // Kept as a pointer and handed on to the nodes below, so the list must live at least as long
    // as this branch.
    m_connected = connected;
    return InsertIntoTree(tree, parent, name);
}

int UserRootInfoItem::FillTreeMenu(VItemMenu &menu)
{
    if (VAdmin::IsAdministratorSession()) {
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новая группа..."));
        AppendCommand(menu, VAdminCmd::ImportAccounts);
    }
    return 1;
}

int UserRootInfoItem::FillListMenu(VItemMenu &menu)
{
    if (VAdmin::IsAdministratorSession()) {
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новая группа..."));
        AppendCommand(menu, VAdminCmd::DeleteCompletely);
        AppendSeparator(menu);
        if (VAdmin::IsUserFive())
            AppendCommand(menu, VAdminCmd::Rights);
        AppendSeparator(menu);
    }
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

int UserRootInfoItem::FillListBlankMenu(VItemMenu &menu)
{
    if (VAdmin::IsAdministratorSession())
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новая группа..."));
    return 1;
}

// Fills rows and ids together. A set m_members means loaded, even if the list is empty, so an
// empty top level is not asked for again until Invalidate.
bool UserRootInfoItem::LoadMembers()
{
    if (m_members)
        return true;
    QList<VUserListEntry> rows;
    if (!GetGroupMembersCached(VAdmin::kTopLevel, rows, (m_showAll & VUserMode::Selection) != 0))
        return false;
    // Filtering comes before the ids are taken, so that the tree and the list show the same
    // members.
    rows.removeIf([this](const VUserListEntry &row) { return !PassesConnectedFilter(row, m_showAll, m_connected); });
    // The group of all users stands first, the others follow by name.
    SortMembers(rows, VAdmin::kEveryoneGroup);
    // Has to come before the move below, which empties rows.
    m_memberIds = IdsOf(rows);
    m_members = std::move(rows);
    return true;
}

int UserRootInfoItem::LoadChildren()
{
    if (!m_adminTree || !LoadMembers())
        return 0;
    InsertMemberNodes(m_adminTree, m_node, *m_members, m_connected, m_showAll, m_loadNow != 0);
    return 1;
}

const VListRecords *UserRootInfoItem::GetListItems()
{
    // Null means the members could not be read; an empty level gives a pointer to an empty list.
    // The list belongs to this node and changes with Invalidate.
    return LoadMembers() ? &m_memberIds : nullptr;
}

int UserRootInfoItem::Invalidate()
{
    // Rows and ids must go together, because LoadMembers looks at m_members alone. The shared
    // member cache is not touched, so a caller that changed something on the server clears it
    // separately.
    m_members.reset();
    m_memberIds.clear();
    InfoItem::Invalidate();
    return 1;
}

int UserRootInfoItem::Refresh()
{
    Invalidate();
    if (m_adminTree)
        m_adminTree->RefreshNode(m_node);
    return 1;
}

InfoItem *UserRootInfoItem::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root)
{
    const int32_t *id = std::get_if<int32_t>(&record);
    if (!id)
        return nullptr;
    auto row = std::make_unique<UserListInfoItem>();
    // Without a root from the caller the row is tied to this node, which then receives its
    // deletion and creation commands.
    if (!row->Init(*id, list, root ? root : this))
        return nullptr;
    return row.release();
}

// The searches below walk tree nodes and not member rows, so the nodes have to be there first.
void UserRootInfoItem::LoadChildNodes()
{
    if (m_adminTree && m_node)
        m_adminTree->LoadNodeChildren(m_node);
}

// Searches depth first and returns the first match in tree order. Groups on the way load their own
// child nodes, so looking for an absent id can read a large part of the tree from the server.
InfoItem *UserRootInfoItem::FindById(int32_t id)
{
    LoadChildNodes();
    if (!m_adminTree)
        return nullptr;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child)) {
            if (InfoItem *found = item->FindById(id))
                return found;
        }
    }
    return nullptr;
}

InfoItem *UserRootInfoItem::FindByNamePrefix(const QString &text)
{
    if (text.isNull() || !m_adminTree)
        return nullptr;
    // Loads just the top level. The groups below search only what they have already loaded, which
    // keeps a search by name cheap.
    LoadChildNodes();
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child)) {
            if (InfoItem *found = item->FindByNamePrefix(text))
                return found;
        }
    }
    return nullptr;
}

void UserRootInfoItem::SaveExpandedState(QStringList &texts)
{
    LoadChildNodes();
    if (!m_adminTree)
        return;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        InfoItem *item = m_adminTree->NodeItem(child);
        if (!item)
            break;
        item->SaveExpandedState(texts);
    }
}

void UserRootInfoItem::RestoreExpandedState(const QStringList &texts)
{
    LoadChildNodes();
    if (!m_adminTree)
        return;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        InfoItem *item = m_adminTree->NodeItem(child);
        if (!item)
            break;
        item->RestoreExpandedState(texts);
    }
}

// Stops at the first node that selects itself; a user who is in several groups is selected in the
// first one in tree order.
int UserRootInfoItem::SelectMember(int32_t id)
{
    LoadChildNodes();
    if (!m_adminTree)
        return 0;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child); item && item->SelectMember(id))
            return 1;
    }
    return 0;
}

void UserRootInfoItem::SyncCheckMark(int32_t id, bool checked)
{
    LoadChildNodes();
    if (!m_adminTree)
        return;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        // No early end here, unlike SelectMember: the same user can hang under several groups, and
        // all of its nodes must show the same state.
        if (InfoItem *item = m_adminTree->NodeItem(child))
            item->SyncCheckMark(id, checked);
    }
}

int UserRootInfoItem::RemoveMember(InfoItem *member)
{
    const int32_t *identity = IdentityOf(member);
    VServerSession *session = VClientContext::CurrentSession();
    if (!identity || !session)
        return 0;
    const int32_t id = *identity;
    RemoveId(m_memberIds, id);
    VRequestStatus status;
    if (!session->RemoveGroupMember(id, 0, status)) {
        ShowServerError(QStringLiteral(" Не могу удалить группу!"), status);
        return 0;
    }
    InvalidateUserGroupCaches(id);
    return 1;
}

// "Удалить полностью" on a top-level row deletes the group, as it does
// everywhere else; a plain removal from the top level would report success
// and leave the group in place.
int UserRootInfoItem::RemoveMemberCompletely(InfoItem *member)
{
    // The rows are left as they are; only the id list used by the open list loses the member.
    return DeleteMemberForGood(member, m_memberIds) ? 1 : 0;
}

int UserRootInfoItem::CreateChild(const QString *)
{
    // The given name is not used: the group dialog supplies it.
    return CreateGroupIn(VAdmin::kTopLevel);
}

int UserRootInfoItem::ImportNtUsers()
{
    return ImportLocalAccounts();
}

// --- a user node -----------------------------------------------------------------------

VTreeNode UserInfoItem::Init(const VUserListEntry &row, VAdminItemTree *tree, VTreeNode parent,
                             const QList<VConnectedUser> *connected, int32_t mode)
{
    // The filter is tested before anything is stored or inserted. A return of 0 tells
    // InsertMemberNodes to drop the item.
    if (!tree || !PassesConnectedFilter(row, mode, connected))
        return 0;
    m_adminTree = tree;
    m_row = row;
    m_id = row.GetId();
    m_connected = connected;
    m_showAll = mode;
    m_flags |= FlagRenamable;
    const VTreeNode node = InsertIntoTree(tree, parent, row.GetDisplayName());
    if (!node)
        return 0;
    // The placeholder makes the group expandable before its members are read. The count comes with
    // the row, so an empty group gets none and no request is needed to find that out.
    if (row.IsGroup() && VUserFields::MemberCount(row) > 0)
        tree->InsertPlaceholder(node);
    if (mode & VUserMode::CheckBoxes)
        tree->SetNodeCheck(node, false);
    // Bold marks a read-only subject, except in selection mode, where the mark is left out.
    if (!(mode & VUserMode::Selection) && VUserFields::IsReadOnly(row))
        tree->SetNodeBold(node, true);
    return node;
}

InfoItem *UserInfoItem::ParentItem() const
{
    // Looked up in the tree at each call and not stored. Null for an item that is not in a tree or
    // has no node above it.
    if (!m_adminTree || !m_node)
        return nullptr;
    const VTreeNode parent = m_adminTree->ParentNode(m_node);
    return parent ? m_adminTree->NodeItem(parent) : nullptr;
}

int UserInfoItem::FillTreeMenu(VItemMenu &menu)
{
    const bool admin = VAdmin::IsAdministratorSession();
    if (admin) {
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новый пользователь..."));
        AppendSeparator(menu);
        AppendCommand(menu, VAdminCmd::Rename);
        const int32_t *parent = GetParentIdentity();
        // In the group of all users the command is left out, in line with IsUndeletable, which
        // refuses the removal there. A node whose parent has no id still gets it.
        if (!parent || *parent != VAdmin::kEveryoneGroup)
            AppendCommand(menu, VAdminCmd::RemoveFromGroup);
        AppendCommand(menu, VAdminCmd::DeleteCompletely);
        AppendSeparator(menu);
        if (VAdmin::IsUserFive())
            AppendCommand(menu, VAdminCmd::Rights);
    }
    AppendCommand(menu, VAdminCmd::SendMessage);
    if (admin)
        AppendCommand(menu, VAdminCmd::WorkLogs);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Groups);
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

int UserInfoItem::ShowRights()
{
    return ShowSubjectResources(m_id);
}

const int32_t *UserInfoItem::GetParentIdentity()
{
    return IdentityOf(ParentItem());
}

QString UserInfoItem::GetReferenceText(QString &text)
{
    const int32_t *parent = GetParentIdentity();
    // The reference names both the group and the user, because a drop has to know which group the
    // user comes from; GroupInfoItem::AcceptDrop takes it apart again. Without a parent id the
    // text becomes null.
    text = parent ? VURL().MakeGroupUser(*parent, m_id).GetText() : QString();
    return text;
}

int UserInfoItem::Invalidate()
{
    InfoItem::Invalidate();
    VUserListEntry row;
    // If the row cannot be read, the old row, name and node text all stay as they were.
    if (!GetUserGroupInfo(VClientContext::CurrentSession(), m_id, row))
        return 0;
    m_row = row;
    // FindByNamePrefix compares with this name, so it has to change together with the text of the
    // node.
    m_name = row.GetDisplayName();
    if (m_adminTree && m_node)
        m_adminTree->SetNodeText(m_node, m_name);
    return 1;
}

int UserInfoItem::RefreshNode()
{
    if (m_adminTree && m_node)
        m_adminTree->RefreshNode(m_node);
    return 1;
}

int UserInfoItem::RefreshAfterFinalDelete()
{
    // Held in a local because refreshing the root may destroy the node this item belongs to;
    // nothing of the item is used afterwards.
    VAdminItemTree *tree = m_adminTree;
    InfoItem *root = tree ? tree->UsersRootItem() : nullptr;
    if (!root)
        return 0;
    // The deleted subject may have stood in several groups, so the branch is collapsed and
    // refreshed from the root instead of from one parent.
    tree->ExpandNode(root->m_node, false);
    tree->RefreshNode(root->m_node);
    return 1;
}

QString UserInfoItem::GetKey() const
{
    // The group is not part of the key, so the nodes of one user under two groups have equal keys.
    return QStringLiteral("%1#%2").arg(GetClassName()).arg(m_id);
}

InfoItem *UserInfoItem::FindByNamePrefix(const QString &text)
{
    if (text.isNull())
        return nullptr;
    // Text "gu" finds "Guest". An empty text that is not null matches whatever the name is.
    return m_name.left(text.size()).compare(text, Qt::CaseInsensitive) == 0 ? this : nullptr;
}

int UserInfoItem::IsMarked()
{
    return m_connected && IsConnected(m_id, m_connected) ? 1 : 0;
}

void UserInfoItem::OnCheckMarkChanged()
{
    // Only clearing is passed on: unchecking a user in one group unchecks it in the others, while
    // checking it marks this node alone.
    if (m_checked || !m_adminTree)
        return;
    if (InfoItem *root = m_adminTree->UsersRootItem())
        root->SyncCheckMark(m_id, false);
}

void UserInfoItem::SyncCheckMark(int32_t id, bool checked)
{
    // A node already in the wanted state does nothing. This is also where the walk started by
    // OnCheckMarkChanged ends when it comes back to its own node.
    if (id != m_id || (m_checked != 0) == checked)
        return;
    m_checked = checked ? 1 : 0;
    if (m_adminTree && m_node)
        m_adminTree->SetNodeCheck(m_node, checked);
}

int UserInfoItem::Delete()
{
    if (IsUndeletable())
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    InfoItem *parent = ParentItem();
    const int32_t *parentId = IdentityOf(parent);
    VRequestStatus status;
    // Ends the membership in the parent group and leaves the account itself in place. Group 0 is
    // sent when the parent has no id.
    const bool removed = session->RemoveGroupMember(m_id, parentId ? *parentId : 0, status);
    // Done before the result is looked at, so the cached data is read again after a refusal too.
    InvalidateUserGroupCaches(m_id);
    if (!removed) {
        ShowError(QStringLiteral("Не могу удалить ссылку на пользователя или группу.\n%s"), status.GetText());
        return 0;
    }
    // The parent drops its loaded rows, which still contain this subject.
    if (parent)
        parent->Invalidate();
    return 1;
}

int UserInfoItem::DeleteCompletely()
{
    if (IsFinallyUndeletable())
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    InfoItem *parent = ParentItem();
    VRequestStatus status;
    // Deletes the subject itself, whatever groups it is in, unlike Delete, which ends a single
    // membership.
    const bool deleted = session->DeleteUserOrGroup(m_id, status);
    InvalidateUserGroupCaches(m_id);
    if (!deleted) {
        ShowError(QStringLiteral("Не могу удалить пользователя.\n%s"), status.GetText());
        return 0;
    }
    // Comes before the parent is invalidated; otherwise the parent could fill itself again from a
    // cached list that still has the subject.
    ClearGroupMembersCache();
    if (parent)
        parent->Invalidate();
    return 1;
}

QString UserInfoItem::GetDeleteQuestion()
{
    m_question = UserDeleteQuestion(IsGroupItem(), m_name);
    return m_question;
}

QString UserInfoItem::GetFinalDeleteQuestion()
{
    m_question = UserFinalDeleteQuestion(IsGroupItem(), m_name);
    return m_question;
}

int UserInfoItem::ShowProperties()
{
    VUserInfo record;
    if (!EditProperties(m_id, IsGroupItem(), record))
        return 0;
    VUserListEntry row;
    // The node keeps the short list entry and not the full record. EditProperties has dropped the
    // caches by now, so this read returns the stored values.
    if (!GetUserGroupInfo(VClientContext::CurrentSession(), m_id, row))
        return 0;
    m_row = row;
    return 1;
}

int UserInfoItem::AcceptDrop(int kind, const QStringList &texts, int effect)
{
    InfoItem *parent = ParentItem();
    // A drop on a user counts as a drop on the group it is shown in.
    return parent ? parent->AcceptDrop(kind, texts, effect) : 0;
}

int UserInfoItem::CreateChild(const QString *name)
{
    InfoItem *parent = ParentItem();
    // A new user asked for on a user node is created next to it, in the same group.
    return parent ? parent->CreateChild(name) : 0;
}

int UserInfoItem::IsUndeletable()
{
    const int32_t *parent = GetParentIdentity();
    // Membership in the group of all users cannot be ended. This concerns removal from a group;
    // final deletion has its own test.
    if (parent && *parent == VAdmin::kEveryoneGroup)
        return 1;
    if (VUserFields::IsReadOnly(m_row))
        return 1;
    return (m_flags & FlagRoot) != 0;
}

// The node shows the display name, which is the login name only while no
// full name is set: it is read back after the rename.
int UserInfoItem::Rename(const QString &text)
{
    if (!RenameSubject(m_id, text))
        return 0;
    // The qualified call bypasses the group's override, so a renamed group rereads its own row and
    // text but keeps its loaded members.
    UserInfoItem::Invalidate();
    return 1;
}

int UserInfoItem::SelectMember(int32_t id)
{
    if (id != m_id || !m_adminTree)
        return 0;
    m_adminTree->SelectNode(m_node);
    return 1;
}

int UserInfoItem::ShowGroups()
{
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    return dialogs && dialogs->GroupsOfUser(m_id) ? 1 : 0;
}

// --- a group node ----------------------------------------------------------------------

int GroupInfoItem::FillTreeMenu(VItemMenu &menu)
{
    if (VAdmin::IsAdministratorSession()) {
        // In selection mode the tree serves for choosing, so the commands that create, rename or
        // delete are left out.
        if (!(m_showAll & VUserMode::Selection)) {
            AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новый пользователь..."));
            AppendCommand(menu, VAdminCmd::CreateGroup, QStringLiteral("Новая подгруппа..."));
            // The group of all users can be neither renamed nor deleted from this menu.
            if (m_id != VAdmin::kEveryoneGroup) {
                AppendSeparator(menu);
                AppendCommand(menu, VAdminCmd::Rename);
                AppendCommand(menu, VAdminCmd::DeleteCompletely);
            }
            AppendSeparator(menu);
        }
        if (VAdmin::IsUserFive())
            AppendCommand(menu, VAdminCmd::Rights);
    }
    if (m_connected) {
        VMenuNodePtr toggle = VMenuNode::Command(QString(), VAdminCmd::ShowAllInGroup);
        menu.items.append(toggle);
    }
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

int GroupInfoItem::FillListMenu(VItemMenu &menu)
{
    const bool admin = VAdmin::IsAdministratorSession();
    if (admin) {
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новый пользователь..."));
        AppendSeparator(menu);
        if (m_id != VAdmin::kEveryoneGroup)
            AppendCommand(menu, VAdminCmd::RemoveFromGroup);
        AppendCommand(menu, VAdminCmd::DeleteCompletely);
        AppendSeparator(menu);
        if (VAdmin::IsUserFive())
            AppendCommand(menu, VAdminCmd::Rights);
    }
    AppendCommand(menu, VAdminCmd::SendMessage);
    if (admin)
        AppendCommand(menu, VAdminCmd::WorkLogs);
    AppendSeparator(menu);
    AppendCommand(menu, VAdminCmd::Groups);
    AppendCommand(menu, VAdminCmd::Properties);
    return 1;
}

int GroupInfoItem::FillListBlankMenu(VItemMenu &menu)
{
    if (VAdmin::IsAdministratorSession())
        AppendCommand(menu, VAdminCmd::Create, QStringLiteral("Новый пользователь..."));
    return 1;
}

bool GroupInfoItem::IsOnCycle() const
{
    if (!m_adminTree || !m_node)
        return false;
    // Starts at the parent, so the node does not match itself. If group 5 contains 8 and 8
    // contains 5, the inner 5 meets the outer 5 two steps up and is reported as a cycle.
    for (VTreeNode node = m_adminTree->ParentNode(m_node); node; node = m_adminTree->ParentNode(node)) {
        InfoItem *item = m_adminTree->NodeItem(node);
        const int32_t *identity = item ? item->GetIdentity() : nullptr;
        if (identity && *identity == m_id)
            return true;
    }
    return false;
}

bool GroupInfoItem::LoadMembers()
{
    if (m_members)
        return true;
    QList<VUserListEntry> rows;
    if (!GetGroupMembersCached(m_id, rows, (m_showAll & VUserMode::Selection) != 0))
        return false;
    rows.removeIf([this](const VUserListEntry &row) { return !PassesConnectedFilter(row, m_showAll, m_connected); });
    // Same steps as at the users root, but here the administrator's row goes to the front.
    SortMembers(rows, VAdmin::kAdministrator);
    m_memberIds = IdsOf(rows);
    m_members = std::move(rows);
    return true;
}

bool GroupInfoItem::HasMember(int32_t id)
{
    // Members that cannot be read count as not containing the id.
    if (!LoadMembers())
        return false;
    return std::any_of(m_members->begin(), m_members->end(),
                       [id](const VUserListEntry &row) { return row.GetId() == id; });
}

int GroupInfoItem::LoadChildren()
{
    // A group met again below itself shows no members: its subtree would
    // never end.
    if (IsOnCycle())
        return 1;
    if (!m_adminTree || !LoadMembers())
        return 0;
    InsertMemberNodes(m_adminTree, m_node, *m_members, m_connected, m_showAll, false);
    return 1;
}

// Gives FindById, SelectMember and SyncCheckMark their child nodes. False for a group met again
// below itself, and this is what keeps those recursive walks finite.
bool GroupInfoItem::EnsureChildNodes()
{
    if (!m_adminTree || !m_node || IsOnCycle())
        return false;
    m_adminTree->LoadNodeChildren(m_node);
    return true;
}

const VListRecords *GroupInfoItem::GetListItems()
{
    return LoadMembers() ? &m_memberIds : nullptr;
}

int GroupInfoItem::Invalidate()
{
    // The members go first, then the base class rereads the group's own row and text. Its result
    // tells whether that row could be read, not whether the members were dropped.
    m_members.reset();
    m_memberIds.clear();
    return UserInfoItem::Invalidate();
}

int GroupInfoItem::Refresh()
{
    Invalidate();
    return RefreshNode();
}

InfoItem *GroupInfoItem::CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root)
{
    const int32_t *id = std::get_if<int32_t>(&record);
    if (!id)
        return nullptr;
    auto row = std::make_unique<UserListInfoItem>();
    if (!row->Init(*id, list, root ? root : this))
        return nullptr;
    return row.release();
}

InfoItem *GroupInfoItem::FindById(int32_t id)
{
    // Tested before any child is loaded, so finding a group does not read its members.
    if (id == m_id)
        return this;
    if (!EnsureChildNodes())
        return nullptr;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child)) {
            if (InfoItem *found = item->FindById(id))
                return found;
        }
    }
    return nullptr;
}

InfoItem *GroupInfoItem::FindByNamePrefix(const QString &text)
{
    if (InfoItem *self = UserInfoItem::FindByNamePrefix(text))
        return self;
    // Children not loaded yet are left out, so searching by name sends no requests for closed
    // groups.
    if (!m_adminTree || !(m_flags & FlagChildrenLoaded))
        return nullptr;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child)) {
            if (InfoItem *found = item->FindByNamePrefix(text)) {
                // Runs on the way back from the recursion, so the groups on the path to the match
                // are opened from the inside out.
                m_adminTree->ExpandNode(m_node, true);
                return found;
            }
        }
    }
    return nullptr;
}

// Group 5 is stored as "U5", the same text that RestoreExpandedState looks for.
void GroupInfoItem::SaveExpandedState(QStringList &texts)
{
    // Only this group: the groups below it open with it.
    if (m_adminTree && m_adminTree->IsNodeExpanded(m_node))
        texts.append(QStringLiteral("U%1").arg(m_id));
}

void GroupInfoItem::RestoreExpandedState(const QStringList &texts)
{
    // Texts of groups that no longer exist match no node and are passed over.
    if (m_adminTree && texts.contains(QStringLiteral("U%1").arg(m_id)))
        m_adminTree->ExpandNode(m_node, true);
}

int GroupInfoItem::SelectMember(int32_t id)
{
    if (id == m_id) {
        m_adminTree->SelectNode(m_node);
        return 1;
    }
    if (!EnsureChildNodes())
        return 0;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        InfoItem *item = m_adminTree->NodeItem(child);
        if (!item)
            continue;
        const int32_t *identity = item->GetIdentity();
        // A direct user is handled here so that this group is opened before the node is selected.
        // The class name keeps subgroups out of this branch; they answer through their own
        // SelectMember below.
        if (identity && *identity == id && item->GetClassName() == QLatin1String("UserInfoItem")) {
            m_adminTree->ExpandNode(m_node, true);
            m_adminTree->SelectNode(child);
            return 1;
        }
        if (item->SelectMember(id))
            return 1;
    }
    return 0;
}

void GroupInfoItem::SyncCheckMark(int32_t id, bool checked)
{
    // Passes the change down without touching the group's own box. Child nodes are loaded if
    // necessary, so users in groups not opened yet are reached as well.
    if (!EnsureChildNodes())
        return;
    for (const VTreeNode child : m_adminTree->ChildNodes(m_node)) {
        if (InfoItem *item = m_adminTree->NodeItem(child))
            item->SyncCheckMark(id, checked);
    }
}

int GroupInfoItem::IsMarked()
{
    // Members that are not loaded count as not connected; asking for the mark does not start a
    // load.
    if (!m_connected || !m_members)
        return 0;
    return std::any_of(m_members->begin(), m_members->end(),
                       [this](const VUserListEntry &row) { return IsConnected(row.GetId(), m_connected); })
               ? 1
               : 0;
}

int GroupInfoItem::ShowProperties()
{
    // The shared version picks the group dialog through IsGroupItem.
    return UserInfoItem::ShowProperties();
}

int GroupInfoItem::AcceptDrop(int kind, const QStringList &texts, int effect)
{
    if (texts.isEmpty())
        return 0;
    // Any other kind of drop is answered with 1 and nothing is done.
    if (kind != 1)
        return 1;
    const VURL first(texts.first());
    int32_t probe = 0;
    // The first reference stands for the whole drop: unless it names both a user and a group,
    // everything is refused. Later references that lack one of the two are skipped singly.
    if (!first.GetUser(probe) || !first.GetGroup(probe))
        return 0;
    VServerSession *session = VClientContext::CurrentSession();
    // The members are loaded here because HasMember is asked for each reference below.
    if (!session || !VAdmin::IsAdministratorSession() || !LoadMembers())
        return 0;
    // Tree and id are copied so that the code after the refresh at the end does not have to read
    // this item.
    VAdminItemTree *tree = m_adminTree;
    const int32_t self = m_id;
    QList<int32_t> sources;
    bool changed = false;
    for (const QString &text : texts) {
        const VURL reference(text);
        int32_t member = 0;
        int32_t source = 0;
        if (!reference.GetUser(member) || !reference.GetGroup(source))
            continue;
        // Skips a drop back onto the group it came from, a group dropped on itself, and subjects
        // that are members already. Dragging user 7 out of group 5 onto group 5 sends nothing.
        if (source == self || member == self || HasMember(member))
            continue;
        VRequestStatus status;
        bool done = false;
        // Bit 2 moves and bit 1 adds, and moving wins: effect 3 moves. With neither bit set the
        // drop ends with 0.
        if (effect & 2)
            done = session->MoveGroupMember(member, source, self, status);
        else if (effect & 1)
            done = session->AddGroupMember(member, source, self, status);
        else
            return 0;
        // A refused reference does not stop the remaining ones.
        if (!done)
            continue;
        changed = true;
        InvalidateUserGroupCaches(member);
        // Only a move takes something away from the source group. After an add the source is
        // unchanged and needs no refresh.
        if ((effect & 2) && !sources.contains(source))
            sources.append(source);
    }
    if (!changed)
        return 1;
    // Must come before the refresh, or the reload would be answered with the cached lists from
    // before the drop.
    ClearGroupMembersCache();
    // Refreshing a source group may reload the branch this node hangs in,
    // so nothing of this item is used after its own refresh.
    Refresh();
    for (const int32_t source : std::as_const(sources)) {
        // Root and group are looked up again by id in each round, because the previous refresh may
        // have replaced the items.
        InfoItem *root = tree ? tree->UsersRootItem() : nullptr;
        if (InfoItem *group = root ? root->FindById(source) : nullptr)
            group->RefreshNode();
    }
    return 1;
}

int GroupInfoItem::RemoveMember(InfoItem *member)
{
    const int32_t *identity = IdentityOf(member);
    VServerSession *session = VClientContext::CurrentSession();
    if (!identity || !session)
        return 0;
    const int32_t id = *identity;
    RemoveId(m_memberIds, id);
    VRequestStatus status;
    if (!session->RemoveGroupMember(id, m_id, status)) {
        ShowServerError(QStringLiteral(" Не могу удалить ссылку на пользователя!"), status);
        return 0;
    }
    ClearGroupMembersCache();
    InvalidateUserGroupCaches(id);
    // The id list has already lost the member and serves the open list as it is. Resetting the
    // rows makes the next LoadMembers build both anew.
    m_members.reset();
    return 1;
}

int GroupInfoItem::RemoveMemberCompletely(InfoItem *member)
{
    if (!DeleteMemberForGood(member, m_memberIds))
        return 0;
    // As in RemoveMember, the rows still hold the deleted subject and have to be built again.
    m_members.reset();
    return 1;
}

int GroupInfoItem::CreateChild(const QString *name)
{
    VServerSession *session = VClientContext::CurrentSession();
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    if (!session || !dialogs || !VAdmin::IsAdministratorSession())
        return 0;
    const QString login = name ? *name : QStringLiteral("Новый пользователь");
    const int first = std::rand();
    const int second = std::rand();
    // The user is created on the server before the dialog opens, because the dialog edits a full
    // server record. It carries this stand-by name until SetUser stores the chosen one; two random
    // numbers make a clash with another such user unlikely.
    const QString temporary = QStringLiteral("Временный пользователь № %1-%2").arg(first).arg(second);
    VRequestStatus status;
    int32_t newId = 0;
    if (!session->CreateUserOrGroup(m_id, temporary, 0, newId, status)) {
        ShowError(QStringLiteral("Ошибка при создании нового пользователя!\n%s"), status.GetText());
        return 0;
    }
    ClearGroupMembersCache();
    // Takes back the user created above; every failure or cancellation after this point has to
    // call it. It uses a status of its own, so the status of the failed request is not
    // overwritten.
    const auto dropTemporary = [&] {
        VRequestStatus dropStatus;
        if (!session->DeleteUserOrGroup(newId, dropStatus))
            ShowError(QStringLiteral("Ошибка при удалении временного пользователя \n%s"), dropStatus.GetText());
        InvalidateUserGroupCaches(newId);
        ClearGroupMembersCache();
    };
    VUserInfo record;
    VUserListEntry groupRow;
    if (!GetUserInfo(session, newId, record, true) || !GetUserGroupInfo(session, m_id, groupRow)) {
        // The user is not left half made behind the administrator's back.
        dropTemporary();
        return 0;
    }
    // Starting values for the dialog, which edits this same record: ten connections and priority
    // 1.
    VUserFields::SetMaxConnections(record, 10);
    VUserFields::SetPriority(record, 1);
    record.SetName(login);
    // The dialog gets the name of the target group, or an empty text when the user is created
    // directly in the group of all users.
    const QString caption = m_id == VAdmin::kEveryoneGroup ? QString() : groupRow.GetDisplayName();
    if (!dialogs->UserProperties(record, 1, caption)) {
        dropTemporary();
        return 0;
    }
    if (!session->SetUser(newId, record, status)) {
        ShowError(QStringLiteral("Ошибка при создании нового пользователя!\n%s"), status.GetText());
        dropTemporary();
        return 0;
    }
    InvalidateUserGroupCaches(newId);
    // A user made in another group can also change what the group of all users shows, so that node
    // is refreshed as well. When this node is that group, the step is skipped.
    if (m_id != VAdmin::kEveryoneGroup) {
        VAdminItemTree *tree = m_adminTree;
        InfoItem *root = tree ? tree->UsersRootItem() : nullptr;
        // Last: the refresh may reload the branch this node hangs in.
        if (InfoItem *everyone = root ? root->FindById(VAdmin::kEveryoneGroup) : nullptr)
            everyone->RefreshNode();
    }
    return 1;
}

int GroupInfoItem::CreateGroup()
{
    return CreateGroupIn(m_id);
}

// --- list rows -------------------------------------------------------------------------

UserListInfoItem::UserListInfoItem()
{
    m_flags |= 0x4 | FlagRenamable;
}

int UserListInfoItem::Init(int32_t id, VItemList *list, InfoItem *root)
{
    m_id = id;
    m_list = list;
    // The root is held as a raw pointer and used later for deletion, creation and the parent id,
    // so it has to outlive the row.
    m_root = root;
    // Without a record there is nothing to show; the 0 makes CreateListItem free the row and
    // return null.
    if (!GetUserInfo(VClientContext::CurrentSession(), id, m_user, true))
        return 0;
    m_bold = VUserFields::IsReadOnly(m_user) ? 1 : 0;
    m_name = DisplayName(m_user);
    return 1;
}

int UserListInfoItem::Delete()
{
    // The row sends no request itself. The root reads the id through GetIdentity and knows which
    // group the member has to leave; without a root nothing happens.
    return m_root ? m_root->RemoveMember(this) : 0;
}

int UserListInfoItem::DeleteCompletely()
{
    return m_root ? m_root->RemoveMemberCompletely(this) : 0;
}

QString UserListInfoItem::GetDeleteQuestion()
{
    VUserInfo fresh;
    // The record is read again, so the wording follows the present group flag. If that fails, the
    // question is empty.
    if (!GetUserInfo(VClientContext::CurrentSession(), m_id, fresh, true))
        return QString();
    m_question = UserDeleteQuestion(fresh.IsGroup(), m_name);
    return m_question;
}

QString UserListInfoItem::GetFinalDeleteQuestion()
{
    VUserInfo fresh;
    if (!GetUserInfo(VClientContext::CurrentSession(), m_id, fresh, true))
        return QString();
    m_question = UserFinalDeleteQuestion(fresh.IsGroup(), m_name);
    return m_question;
}

int UserListInfoItem::GetImageIndex()
{
    return m_user.IsGroup() ? VAdminImage::ListGroup : VAdminImage::ListUser;
}

int UserListInfoItem::ShowProperties()
{
    VUserInfo record;
    if (!EditProperties(m_id, m_user.IsGroup(), record))
        return 0;
    // EditProperties returns nonzero only after the server has stored the record, so the row can
    // take it over without another read.
    m_user = record;
    m_name = DisplayName(m_user);
    return 1;
}

const int32_t *UserListInfoItem::GetParentIdentity()
{
    return IdentityOf(m_root);
}

QString UserListInfoItem::GetReferenceText(QString &text)
{
    // The group half of the reference is the id of the root item, which makes a dragged row look
    // the same to AcceptDrop as a dragged tree node.
    const int32_t *parent = GetParentIdentity();
    text = parent ? VURL().MakeGroupUser(*parent, m_id).GetText() : QString();
    return text;
}

int UserListInfoItem::Rename(const QString &text)
{
    if (!RenameSubject(m_id, text))
        return 0;
    m_name = text;
    m_user.SetName(text);
    return 1;
}

int UserListInfoItem::CreateChild(const QString *name)
{
    // As with a user node, creating from a row creates in the group whose list is shown.
    return m_root ? m_root->CreateChild(name) : 0;
}

int UserListInfoItem::IsUndeletable()
{
    if (!m_root)
        return 0;
    const int32_t *root = m_root->GetIdentity();
    // Rows in the list of all users cannot be removed from it, the same rule the tree nodes
    // follow. A row without a root is answered above with 0.
    if (root && *root == VAdmin::kEveryoneGroup)
        return 1;
    return (m_flags & FlagRoot) != 0;
}

QString UserListInfoItem::GetColumnText(int32_t columnId)
{
    const auto number = [](int32_t value) { return QString::number(value); };
    // Values come from the record held by the row, so drawing a cell sends no request. Numbers are
    // written as plain decimals without regional grouping, and an unknown column gives a null
    // string.
    switch (columnId) {
    case VUserColumn::Name: return m_user.GetName();
    case VUserColumn::FullName: return m_user.GetFullName();
    case VUserColumn::Description: return m_user.GetDescription();
    case VUserColumn::Id: return number(m_user.GetId());
    case VUserColumn::Group: return number(m_user.GetGroupFlag());
    case VUserColumn::Type: return number(VUserFields::Type(m_user));
    case VUserColumn::Priority: return number(VUserFields::Priority(m_user));
    case VUserColumn::MaxConnections: return number(VUserFields::MaxConnections(m_user));
    case VUserColumn::Email: return m_user.GetEmail();
    case VUserColumn::MailAddress: return m_user.GetMailAddress();
    case VUserColumn::Icq: return number(m_user.GetIcq());
    case VUserColumn::Pager: return m_user.GetPager();
    case VUserColumn::PagingCompany: return m_user.GetPagingCompany();
    default: return QString();
    }
}

int UserListInfoItem::ShowRights()
{
    return ShowSubjectResources(m_id);
}

int UserListInfoItem::ShowGroups()
{
    VAdminDialogs *dialogs = VAdminDialogs::Instance();
    // Without registered windows the answer is 0, the same as for a dialog that was not accepted.
    return dialogs && dialogs->GroupsOfUser(m_id) ? 1 : 0;
}
