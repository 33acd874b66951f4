// Users and groups: accounts and their passwords, their home folders, and
// what the protocol manages of them.

#include "varchive.h"

#include "vnamerequire.h"
#include "vpasswordhash.h"
#include "vservererror.h"

namespace {

// Ends with a space so that a WHERE or ORDER BY can be added directly. ReadSubject fetches these
// columns by name, so a column it needs has to be listed here as well.
const char kSubjectColumns[] = "SELECT id, kind, name, full_name, description, email, mail_address, icq, pager, "
                               "paging_company, home_folder, is_admin, carried FROM subjects ";

// Expects a statement built on kSubjectColumns and already standing on a row. A home folder that
// is NULL becomes -1, which the callers tell from a real id by testing for a value above 0.
VArchiveSubject ReadSubject(const VSqlStatement &q)
{
    VArchiveSubject s;
    s.id = q.Int("id");
    s.isGroup = q.Int("kind") != 0;
    s.name = q.Text("name");
    s.fullName = q.Text("full_name");
    s.description = q.Text("description");
    s.email = q.Text("email");
    s.mailAddress = q.Text("mail_address");
    s.icq = q.Int("icq");
    s.pager = q.Text("pager");
    s.pagingCompany = q.Text("paging_company");
    s.homeFolder = q.IsNull("home_folder") ? -1 : q.Int("home_folder");
    s.isAdmin = q.Int("is_admin") != 0;
    s.carried = q.Blob("carried");
    return s;
}

// The key under which names are compared, so that "Иванов" and "иванов" are one name. The folding
// is done here because SQLite's own lower() handles only Latin letters by default. Every name_key,
// written or searched for, has to pass through this function, or the lookup misses the row.
QString NameKey(const QString &name)
{
    return name.toLower();
}

const QString kPersonalFolder = QStringLiteral("Личное");

// Names become folder names and appear in every list; they are stored as
// given, so a name is refused rather than quietly changed.
QString CheckedName(const QString &name)
{
    VNameRules::RequireUserName(name);
    return name;
}

// The reference the work log uses: subject 12 is written G12 as a group and U12 as a user.
QString SubjectRef(int32_t id, bool isGroup)
{
    return QStringLiteral("%1%2").arg(isGroup ? QLatin1Char('G') : QLatin1Char('U')).arg(id);
}

} // namespace

// Throws Missing for an unknown id. With mustBeGroup false it asks only that the subject exists,
// so a group passes as well as a user.
void VArchive::RequireSubject(int32_t id, bool mustBeGroup)
{
    VSqlStatement query = m_db.Prepare("SELECT kind FROM subjects WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь или группа не найдены."));
    if (mustBeGroup && query.Int("kind") != 1)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Объект не является группой."));
}

// Throws instead of returning an empty card, so callers that go on to change the subject use it as
// their existence check too.
VArchiveSubject VArchive::Subject(int32_t id)
{
    static const VSqlQuery byId(QByteArray(kSubjectColumns) + "WHERE id = ?1");
    VSqlStatement query = m_db.Prepare(byId);
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь или группа не найдены."));
    return ReadSubject(query);
}

// Unlike Subject, an unknown id is left out without an error, so the result may be shorter than
// ids and must not be matched to it by position. The order of ids is kept, and an id given twice
// appears twice.
QList<VArchiveSubject> VArchive::SubjectsById(const QList<int32_t> &ids)
{
    static const VSqlQuery byId(QByteArray(kSubjectColumns) + "WHERE id = ?1");
    QList<VArchiveSubject> subjects;
    subjects.reserve(ids.size());
    VSqlStatement query = m_db.Prepare(byId);
    for (const int32_t id : ids) {
        // One statement serves all ids. SQLite refuses new values on a statement that has been
        // stepped and not reset, so the reset comes before the bind.
        query.Reset();
        query.Bind(1, id);
        if (query.Step())
            subjects.append(ReadSubject(query));
    }
    return subjects;
}

QList<VArchiveSubject> VArchive::Subjects()
{
    QList<VArchiveSubject> subjects;
    // A group has kind 1 and a user kind 0, so the descending order puts groups first. Within each
    // kind the folded key sorts without regard to case.
    VSqlStatement query = m_db.Prepare((QByteArray(kSubjectColumns) + "ORDER BY kind DESC, name_key").constData());
    while (query.Step())
        subjects.append(ReadSubject(query));
    return subjects;
}

// Gives direct members only; a group inside the group appears as itself and not as its members.
// The check comes first, so an unknown id or a user's id is an error and not an empty list.
QList<VArchiveSubject> VArchive::GroupMembers(int32_t groupId)
{
    RequireSubject(groupId, true);
    QList<VArchiveSubject> members;
    VSqlStatement query = m_db.Prepare(
        (QByteArray(kSubjectColumns) + "WHERE id IN (SELECT member_id FROM memberships WHERE group_id = ?1) "
                                       "ORDER BY kind DESC, name_key")
            .constData());
    query.Bind(1, groupId);
    while (query.Step())
        members.append(ReadSubject(query));
    return members;
}

// The top level is not stored anywhere: it is whatever belongs to no group. NOT IN depends on
// member_id holding no NULL, since a single one would make the condition fail for every subject.
QList<VArchiveSubject> VArchive::TopLevelSubjects()
{
    QList<VArchiveSubject> subjects;
    VSqlStatement query = m_db.Prepare(
        (QByteArray(kSubjectColumns) + "WHERE id NOT IN (SELECT member_id FROM memberships) ORDER BY kind DESC, name_key")
            .constData());
    while (query.Step())
        subjects.append(ReadSubject(query));
    return subjects;
}

// A group without members has no rows to count and is therefore absent from the result; a reader
// has to take a missing key as 0. Nested members are not added up.
QHash<int32_t, int32_t> VArchive::MemberCounts()
{
    QHash<int32_t, int32_t> counts;
    VSqlStatement query = m_db.Prepare("SELECT group_id, COUNT(*) AS members FROM memberships GROUP BY group_id");
    while (query.Step())
        counts.insert(query.Int("group_id"), query.Int("members"));
    return counts;
}

// Each pair is the group first, then the member, sorted the same way, so all members of one group
// stand together.
QList<std::pair<int32_t, int32_t>> VArchive::Memberships()
{
    QList<std::pair<int32_t, int32_t>> pairs;
    VSqlStatement query = m_db.Prepare("SELECT group_id, member_id FROM memberships ORDER BY group_id, member_id");
    while (query.Step())
        pairs.append({query.Int("group_id"), query.Int("member_id")});
    return pairs;
}

// Returns -1 when nobody has the name. Users and groups are searched together, which is why a
// group cannot take the name of a user or the other way round.
int32_t VArchive::FindSubject(const QString &name)
{
    VSqlStatement query = m_db.Prepare("SELECT id FROM subjects WHERE name_key = ?1");
    query.Bind(1, NameKey(name.trimmed()));
    return query.Step() ? query.Int("id") : -1;
}

// Users may change their own card, administrators any card. The fields isAdmin, isGroup and
// homeFolder of the card are not written, so nobody can raise himself to administrator this way.
// All other fields are overwritten, so the caller has to pass the full card, not just what
// changed.
void VArchive::SetSubject(int32_t id, const VArchiveSubject &card, const VCaller &caller)
{
    if (!caller.isAdmin && caller.userId != id)
        throw VServerError::AccessDenied();
    VSqlTransaction transaction(m_db);
    const VArchiveSubject current = Subject(id);
    // An empty name means that the name stays. Any other difference counts as renaming, a change
    // of case included, and that is left to administrators even on one's own card.
    if (!card.name.trimmed().isEmpty() && card.name.trimmed() != current.name) {
        if (!caller.isAdmin)
            throw VServerError::AccessDenied();
        // Opens a transaction of its own inside this one, so VSqlTransaction has to allow nesting.
        // The new name and the other fields are meant to be stored together.
        RenameSubject(id, card.name, caller);
    }
    m_db.Prepare("UPDATE subjects SET full_name = ?1, description = ?2, email = ?3, mail_address = ?4, icq = ?5, "
                 "pager = ?6, paging_company = ?7, carried = ?8 WHERE id = ?9")
        .Bind(1, card.fullName)
        .Bind(2, card.description)
        .Bind(3, card.email)
        .Bind(4, card.mailAddress)
        .Bind(5, card.icq)
        .Bind(6, card.pager)
        .Bind(7, card.pagingCompany)
        .Bind(8, card.carried)
        .Bind(9, id)
        .Run();
    LogEvent(caller.userId, VOperation::SetUser, SubjectRef(id, current.isGroup), QStringLiteral("Изменена карточка"));
    transaction.Commit();
}

void VArchive::RenameSubject(int32_t id, const QString &name, const VCaller &caller)
{
    RequireAdministrator(caller);
    // CheckedName throws or hands the name back untouched, so what is stored is the name exactly
    // as given.
    const QString trimmed = CheckedName(name);
    VSqlTransaction transaction(m_db);
    // Read before the UPDATE, because the old name is needed twice below: to recognize the folder
    // and for the log.
    const VArchiveSubject current = Subject(id);
    const int32_t existing = FindSubject(trimmed);
    // Finding the subject itself is no conflict. This lets "иванов" become "Иванов", where the key
    // stays the same.
    if (existing != -1 && existing != id)
        throw VServerError(VReplyCode::SubjectTaken, QStringLiteral("Пользователь или группа с таким именем уже есть."));
    m_db.Prepare("UPDATE subjects SET name = ?1, name_key = ?2 WHERE id = ?3")
        .Bind(1, trimmed)
        .Bind(2, NameKey(trimmed))
        .Bind(3, id)
        .Run();
    // The personal folder carries the user's name while nobody renamed it.
    if (current.homeFolder > 0) {
        // The condition on the old name does the check: a folder that was given another name
        // matches no row and is left alone.
        m_db.Prepare("UPDATE folders SET name = ?1, name_key = ?2 WHERE id = ?3 AND name = ?4")
            .Bind(1, trimmed)
            .Bind(2, NameKey(trimmed))
            .Bind(3, current.homeFolder)
            .Bind(4, current.name)
            .Run();
    }
    LogEvent(caller.userId, VOperation::RenameUserOrGroup, SubjectRef(id, current.isGroup),
             QStringLiteral("Переименован: %1 → %2").arg(current.name, trimmed));
    transaction.Commit();
}

// Creates the subject with its memberships and, for a user, the folders, all in one transaction,
// and returns the new id. A group made without a groupId joins nothing and so appears at the top
// level.
int32_t VArchive::CreateSubject(bool isGroup, const QString &name, int32_t groupId, const VCaller &caller)
{
    RequireAdministrator(caller);
    const QString trimmed = CheckedName(name);
    VSqlTransaction transaction(m_db);
    if (FindSubject(trimmed) != -1)
        throw VServerError(VReplyCode::SubjectTaken, QStringLiteral("Пользователь или группа с таким именем уже есть."));
    QList<int32_t> joined;
    if (!isGroup)
        joined.append(kUsersGroup);
    // A user is already put into kUsersGroup. If the caller names that same group, it is not added
    // again, which would insert the same pair twice. A groupId of 0 or less means that no group
    // was asked for.
    if (groupId > 0 && !joined.contains(groupId)) {
        RequireSubject(groupId, true);
        joined.append(groupId);
    }
    const int32_t id = NewId(IdSpace::Subjects);
    m_db.Prepare("INSERT INTO subjects(id, kind, name, name_key, created) VALUES(?1, ?2, ?3, ?4, ?5)")
        .Bind(1, id)
        .Bind(2, int32_t(isGroup ? 1 : 0))
        .Bind(3, trimmed)
        .Bind(4, NameKey(trimmed))
        .Bind(5, TimeText(QDateTime::currentDateTimeUtc()))
        .Run();
    for (const int32_t group : std::as_const(joined))
        m_db.Prepare("INSERT INTO memberships(group_id, member_id) VALUES(?1, ?2)").Bind(1, group).Bind(2, id).Run();
    // Has to follow the INSERT, as it writes the id of the home folder into the subject's row.
    if (!isGroup)
        CreateUserFolders(id, trimmed);
    LogEvent(caller.userId, VOperation::CreateUserOrGroup, SubjectRef(id, isGroup),
             isGroup ? QStringLiteral("Создана группа %1").arg(trimmed) : QStringLiteral("Создан пользователь %1").arg(trimmed));
    transaction.Commit();
    ForgetRights();
    return id;
}

// Puts a user or a group into a group. Other memberships of the subject stay, so one subject may
// be in several groups.
void VArchive::AddMember(int32_t groupId, int32_t memberId, const VCaller &caller)
{
    RequireAdministrator(caller);
    VSqlTransaction transaction(m_db);
    RequireSubject(groupId, true);
    RequireSubject(memberId, false);
    // A group may not end up inside itself.
    VSqlStatement cycle = m_db.Prepare("WITH RECURSIVE inner(id) AS (SELECT ?1 UNION SELECT m.member_id FROM "
                                       "memberships m JOIN inner ON m.group_id = inner.id) SELECT 1 FROM inner "
                                       "WHERE id = ?2");
    cycle.Bind(1, memberId).Bind(2, groupId);
    if (cycle.Step())
        throw VServerError(VReplyCode::BadMove, QStringLiteral("Группа не может входить в саму себя."));
    // OR IGNORE lets a pair that is already there pass without an error; the event is logged all
    // the same.
    m_db.Prepare("INSERT OR IGNORE INTO memberships(group_id, member_id) VALUES(?1, ?2)")
        .Bind(1, groupId)
        .Bind(2, memberId)
        .Run();
    // The member is written with a U even when it is a group itself.
    LogEvent(caller.userId, VOperation::AddGroupMember, QStringLiteral("G%1-U%2").arg(groupId).arg(memberId),
             QStringLiteral("Добавлен в группу"));
    transaction.Commit();
    ForgetRights();
}

// Throws Missing when the subject is not in the group, except for the top level, where there is no
// row to remove.
void VArchive::RemoveMember(int32_t groupId, int32_t memberId, const VCaller &caller)
{
    RequireAdministrator(caller);
    VSqlTransaction transaction(m_db);
    m_db.Prepare("DELETE FROM memberships WHERE group_id = ?1 AND member_id = ?2").Bind(1, groupId).Bind(2, memberId).Run();
    // Counts the rows of the latest change on the connection, so no other write may come between
    // the DELETE and this line.
    if (m_db.Changes() == 0) {
        // The top level is no group: a subject without groups stays there.
        if (groupId <= 0) {
            // Only an unknown subject is an error here. MoveMember relies on this quiet return
            // when it moves a subject from the top level into a group. Nothing was changed, so
            // leaving without Commit loses nothing.
            RequireSubject(memberId, false);
            return;
        }
        throw VServerError::Missing();
    }
    LogEvent(caller.userId, VOperation::RemoveGroupMember, QStringLiteral("G%1-U%2").arg(groupId).arg(memberId),
             QStringLiteral("Удален из группы"));
    transaction.Commit();
    ForgetRights();
}

// Changes nothing by itself. A subject in at least one group passes, since it does not stand at
// the top level anyway; one without groups is refused, as there is nothing to take it out of.
void VArchive::RemoveFromTopLevel(int32_t memberId, const VCaller &caller)
{
    RequireAdministrator(caller);
    RequireSubject(memberId, false);
    VSqlStatement query = m_db.Prepare("SELECT 1 FROM memberships WHERE member_id = ?1");
    query.Bind(1, memberId);
    if (!query.Step())
        throw VServerError(VReplyCode::BadMove,
                           QStringLiteral("Группа верхнего уровня не входит ни в одну группу, и убрать её из группы "
                                          "нельзя. Чтобы удалить группу, выберите \"Удалить полностью\"."));
}

void VArchive::MoveMember(int32_t memberId, int32_t fromGroupId, int32_t toGroupId, const VCaller &caller)
{
    RequireAdministrator(caller);
    // Without this, a move onto the same group would take the subject out and put it back, and log
    // both. The check still reports an unknown subject.
    if (fromGroupId == toGroupId) {
        RequireSubject(memberId, false);
        return;
    }
    VSqlTransaction transaction(m_db);
    // Both steps run inside the outer transaction, which is committed only after both have
    // succeeded. If AddMember refuses, for instance because of a loop, the exception leaves before
    // that Commit.
    RemoveMember(fromGroupId, memberId, caller);
    AddMember(toGroupId, memberId, caller);
    transaction.Commit();
}

// The two built-in groups and the caller's own account are refused before anything is touched. For
// a user, his documents and folders are dealt with first, while they can still be found by his id.
void VArchive::DeleteSubject(int32_t id, const VCaller &caller)
{
    RequireAdministrator(caller);
    if (id == kAdministratorsGroup || id == kUsersGroup)
        throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Встроенную группу нельзя удалить."));
    if (id == caller.userId)
        throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Нельзя удалить самого себя."));
    VSqlTransaction transaction(m_db);
    const VArchiveSubject subject = Subject(id);
    if (!subject.isGroup) {
        // What the user held is free again; the personal tree stays, with
        // nobody but the administrators allowed in.
        m_db.Prepare("UPDATE documents SET holder_id = 0, take_time = '', take_planned_return = '' WHERE holder_id = ?1")
            .Bind(1, id)
            .Run();
        // The roots have to be collected before the next UPDATE clears owner_id, which is what
        // they are found by. Only the tops of the trees are needed, as the grant is made on them
        // alone.
        QList<int32_t> roots;
        VSqlStatement trees = m_db.Prepare("SELECT id FROM folders WHERE owner_id = ?1 AND parent_id IS NULL");
        trees.Bind(1, id);
        while (trees.Step())
            roots.append(trees.Int("id"));
        m_db.Prepare("UPDATE folders SET owner_id = NULL WHERE owner_id = ?1").Bind(1, id).Run();
        for (const int32_t root : std::as_const(roots))
            GrantEveryRight(root, kAdministratorsGroup);
    }
    m_db.Prepare("DELETE FROM subjects WHERE id = ?1").Bind(1, id).Run();
    LogEvent(caller.userId, VOperation::DeleteUserOrGroup, SubjectRef(id, subject.isGroup),
             subject.isGroup ? QStringLiteral("Удалена группа %1").arg(subject.name)
                             : QStringLiteral("Удален пользователь %1").arg(subject.name));
    transaction.Commit();
    ForgetRights();
}

// The old password is asked of anyone changing his own, administrators included. For another
// user's password the caller has to be an administrator, and oldPassword is not looked at.
void VArchive::ChangePassword(int32_t userId, const QString &oldPassword, const QString &newPassword,
                              const VCaller &caller)
{
    VNameRules::RequirePassword(newPassword);
    VSqlStatement query = m_db.Prepare("SELECT kind, password_hash FROM subjects WHERE id = ?1");
    query.Bind(1, userId);
    // Groups live in the same table but have no password, so the id of a group is answered like an
    // unknown one.
    if (!query.Step() || query.Int("kind") != 0)
        throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь не найден."));
    if (userId == caller.userId) {
        if (!VPasswordHash::Verify(oldPassword, query.Text("password_hash")))
            throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Неверный старый пароль."));
    } else {
        RequireAdministrator(caller);
    }
    // Made before the transaction opens, so the time spent on hashing does not lengthen it.
    const QString hash = VPasswordHash::Make(newPassword);
    VSqlTransaction transaction(m_db);
    m_db.Prepare("UPDATE subjects SET password_hash = ?1 WHERE id = ?2").Bind(1, hash).Bind(2, userId).Run();
    LogEvent(caller.userId, VOperation::ChangePassword, SubjectRef(userId, false), QStringLiteral("Изменен пароль"));
    transaction.Commit();
}

// A userId of 0 or less asks for the documents held by anybody. Each pair is the document and its
// active version, in order of document id.
QList<std::pair<int32_t, int32_t>> VArchive::TakenDocuments(int32_t userId, const VCaller &caller)
{
    QList<std::pair<int32_t, int32_t>> taken;
    // The second form has no parameter, which is why the value is bound only when userId is above
    // 0.
    VSqlStatement query = m_db.Prepare(userId > 0 ? "SELECT id, active_version FROM documents WHERE holder_id = ?1 "
                                                    "ORDER BY id"
                                                  : "SELECT id, active_version FROM documents WHERE holder_id <> 0 "
                                                    "ORDER BY id");
    if (userId > 0)
        query.Bind(1, userId);
    while (query.Step())
        taken.append({query.Int("id"), query.Int("active_version")});
    // The rights are checked after the query has been read to its end. A document the caller may
    // not see is dropped without a word, so the list can be shorter than what the user really
    // holds.
    QList<std::pair<int32_t, int32_t>> visible;
    for (const auto &pair : std::as_const(taken)) {
        if (HasDocumentRight(pair.first, VRight::See, caller))
            visible.append(pair);
    }
    return visible;
}

// --- users -------------------------------------------------------------------

int32_t VArchive::CreateUserFolders(int32_t userId, const QString &name)
{
    // Makes two folders: the home at the top of the tree, named after the user, and the personal
    // one inside it. The subject's row has to exist already. Both carry owner_id, but only the
    // home has no parent, and that is how DeleteSubject finds it again.
    const QString now = NowText();
    const int32_t home = NewId(IdSpace::Folders);
    m_db.Prepare("INSERT INTO folders(id, parent_id, name, name_key, owner_id, created, flags) "
                 "VALUES(?6, NULL, ?1, ?2, ?3, ?4, ?5)")
        .Bind(6, home)
        .Bind(1, name)
        .Bind(2, NameKey(name))
        .Bind(3, userId)
        .Bind(4, now)
        .Bind(5, VFolderFlag::Undeletable)
        .Run();
    // Clients find the personal folder by this name under the user handle, so
    // it can be neither renamed, moved nor deleted.
    m_db.Prepare("INSERT INTO folders(id, parent_id, name, name_key, owner_id, created, flags) "
                 "VALUES(?7, ?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(7, NewId(IdSpace::Folders))
        .Bind(1, home)
        .Bind(2, QString(kPersonalFolder))
        .Bind(3, NameKey(kPersonalFolder))
        .Bind(4, userId)
        .Bind(5, now)
        .Bind(6, VFolderFlag::Personal | VFolderFlag::Undeletable)
        .Run();
    // From here on the subject knows its home, and RenameSubject uses this id to rename the folder
    // along with the user.
    m_db.Prepare("UPDATE subjects SET home_folder = ?1 WHERE id = ?2").Bind(1, home).Bind(2, userId).Run();
    // Private to the user; the rights are spelled out so they can be read
    // and changed like any other.
    GrantEveryRight(home, userId);
    return home;
}

// Does the work of CreateSubject without a caller to check, and sets the password, the full name
// and the administrator mark at once. The name and password rules and the hashing come before the
// transaction, so a refused name or password opens none.
int32_t VArchive::AddUser(const QString &name, const QString &password, const QString &fullName, bool isAdmin)
{
    VNameRules::RequireUserName(name);
    VNameRules::RequirePassword(password);
    const QString hash = VPasswordHash::Make(password);
    VSqlTransaction transaction(m_db);
    // The key is searched among users and groups alike, so the name of a group is taken too.
    VSqlStatement exists = m_db.Prepare("SELECT id FROM subjects WHERE name_key = ?1");
    exists.Bind(1, NameKey(name));
    if (exists.Step())
        throw VServerError(VReplyCode::SubjectTaken, QStringLiteral("Пользователь или группа с таким именем уже есть."));
    const int32_t id = NewId(IdSpace::Subjects);
    m_db.Prepare("INSERT INTO subjects(id, kind, name, name_key, full_name, password_hash, is_admin, created) "
                 "VALUES(?7, 0, ?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, name)
        .Bind(2, NameKey(name))
        .Bind(3, fullName)
        .Bind(4, hash)
        .Bind(5, int32_t(isAdmin ? 1 : 0))
        .Bind(6, NowText())
        .Bind(7, id)
        .Run();
    // One group or the other, not both: an administrator goes into group 1, anyone else into group
    // 2.
    m_db.Prepare("INSERT INTO memberships(group_id, member_id) VALUES(?1, ?2)").Bind(1, isAdmin ? 1 : 2).Bind(2, id).Run();
    CreateUserFolders(id, name);
    // Made on the server's own command line: nobody of the archive did it.
    LogEvent(0, VOperation::CreateUserOrGroup, VWorkLogRef::User(id), QStringLiteral("Создан пользователь %1").arg(name));
    transaction.Commit();
    return id;
}

// Sets the password by name, with neither the old password nor a caller, so whoever calls this has
// to have settled that right already.
void VArchive::SetPassword(const QString &name, const QString &password)
{
    VNameRules::RequirePassword(password);
    const QString hash = VPasswordHash::Make(password);
    VSqlTransaction transaction(m_db);
    m_db.Prepare("UPDATE subjects SET password_hash = ?1 WHERE name_key = ?2 AND kind = 0")
        .Bind(1, hash)
        .Bind(2, NameKey(name.trimmed()))
        .Run();
    // The UPDATE is the existence check as well: no row changed means that no user has this name.
    // A group of that name does not count because of kind = 0.
    if (m_db.Changes() == 0)
        throw VServerError::Missing();
    // Looked up only to name the user in the log.
    const auto user = FindUser(name);
    LogEvent(0, VOperation::ChangePassword, user ? VWorkLogRef::User(user->id) : QString(), QStringLiteral("Изменен пароль"));
    transaction.Commit();
}

// Finds users only; the name of a group gives nullopt. Outer spaces and case do not matter, as the
// name is trimmed and folded the way the key was. Neither a password nor the disabled mark is
// looked at, so this must not stand in for Authenticate.
std::optional<VArchiveUser> VArchive::FindUser(const QString &name)
{
    VSqlStatement query = m_db.Prepare(
        "SELECT id, name, full_name, is_admin, home_folder FROM subjects WHERE name_key = ?1 AND kind = 0");
    query.Bind(1, NameKey(name.trimmed()));
    if (!query.Step())
        return std::nullopt;
    VArchiveUser user;
    user.id = query.Int("id");
    user.name = query.Text("name");
    user.fullName = query.Text("full_name");
    user.isAdmin = query.Int("is_admin") != 0;
    user.homeFolder = query.IsNull("home_folder") ? -1 : query.Int("home_folder");
    return user;
}

// Returns the user only when the name is known, the password fits and the account is not disabled.
// All three failures give the same nullopt, so the caller cannot tell them apart, nor pass the
// difference on.
std::optional<VArchiveUser> VArchive::Authenticate(const QString &name, const QString &password)
{
    VSqlStatement query = m_db.Prepare("SELECT password_hash, disabled FROM subjects WHERE name_key = ?1 AND kind = 0");
    query.Bind(1, NameKey(name.trimmed()));
    if (!query.Step()) {
        // Spend the same time as for a known user, so timing does not tell
        // which names exist.
        static const QString dummy = VPasswordHash::Make(QStringLiteral("-"));
        VPasswordHash::Verify(password, dummy);
        return std::nullopt;
    }
    const QString hash = query.Text("password_hash");
    const bool disabled = query.Int("disabled") != 0;
    // Verify stands first so that it also runs for a disabled account. With the order turned
    // round, such an account would answer faster and give itself away.
    if (!VPasswordHash::Verify(password, hash) || disabled)
        return std::nullopt;
    return FindUser(name);
}

// Lists every account in order of id, disabled ones too, since the query does not ask for the
// mark. Groups are left out.
QList<VArchiveUser> VArchive::Users()
{
    QList<VArchiveUser> users;
    VSqlStatement query =
        m_db.Prepare("SELECT id, name, full_name, is_admin, home_folder FROM subjects WHERE kind = 0 ORDER BY id");
    while (query.Step()) {
        VArchiveUser user;
        user.id = query.Int("id");
        user.name = query.Text("name");
        user.fullName = query.Text("full_name");
        user.isAdmin = query.Int("is_admin") != 0;
        user.homeFolder = query.IsNull("home_folder") ? -1 : query.Int("home_folder");
        users.append(user);
    }
    return users;
}
