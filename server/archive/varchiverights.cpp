// The access model: working out what a caller may do with an object, and
// the security classes and own rights that decide it.

#include "varchive.h"

#include "vservererror.h"

#include <QRegularExpression>

namespace {

// Works out what a caller may do with a folder or document, and edits the security classes that
// decide it. An object without a class takes its rights from the nearest folder above that has
// one; if none has, the owner of the tree's top folder holds every right. Administrators pass
// without a class being read. Masks for one caller are cached in m_rights and tied to the counter
// that BeginRequest reads. Methods that change rights, such as SetClassRight, commit first and
// then call ForgetRights. A class with an object_ref is private to that object and is deleted once
// nothing uses it.
constexpr int kMaxTreeDepth = 100000;
// Applies to the entries of one right, since CheckSubjects is given one set at a time.
constexpr int32_t kMaxEntriesPerSet = 100000;
const QString kPublicClassName = QStringLiteral("Общий доступ");

// Accepts exactly one bit within All. Clearing the lowest set bit leaves 0 for a single bit, as
// with 4 & 3, but 6 & 5 leaves 4 and is refused. The first test keeps out 0 and negative numbers.
bool IsRightBit(int32_t bit)
{
    return bit > 0 && bit <= VRight::All && (bit & (bit - 1)) == 0;
}

// Refuses a blank name, one over 254 UTF-16 units and one with control characters. The name itself
// is not trimmed, so spaces around it are stored as given.
void CheckClassName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.size() > 254)
        throw VServerError(VReplyCode::BadName, QStringLiteral("Недопустимое имя набора прав."));
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            throw VServerError(VReplyCode::BadName, QStringLiteral("Недопустимое имя набора прав."));
    }
}

QString ObjectRef(int32_t id, bool isDocument)
{
    return VWorkLogRef::Object(isDocument, id);
}

} // namespace

// --- working out rights ----------------------------------------------------------

void VArchive::ForgetRights()
{
    // The whole cache goes, with the caller and the counter it was filled for, not just the masks.
    m_rights = RightsCache{};
}

// Binds the cache to one caller and gathers the subjects whose entries concern them: the user and
// every group that holds the user, directly or through other groups. A repeated call with the same
// user and admin flag returns at once, so the rights methods can call it each time.
void VArchive::PrepareRights(const VCaller &caller)
{
    if (m_rights.userId == caller.userId && m_rights.isAdmin == caller.isAdmin)
        return;
    // The counter describes the database, not the caller, so it survives a change of caller.
    // Otherwise the next BeginRequest would find a mismatch and throw the new masks away.
    const int64_t generation = m_rights.generation;
    m_rights = RightsCache{};
    m_rights.generation = generation;
    m_rights.userId = caller.userId;
    m_rights.isAdmin = caller.isAdmin;
    // An administrator's subjects stay empty, because the methods below answer All before they
    // would ask ClassMask.
    if (caller.isAdmin)
        return;
    // UNION stops at groups already seen, so a cycle cannot loop.
    static const VSqlQuery held("WITH RECURSIVE held(id) AS (SELECT ?1 UNION SELECT m.group_id FROM memberships m "
                                "JOIN held ON m.member_id = held.id) SELECT id FROM held");
    VSqlStatement query = m_db.Prepare(held);
    query.Bind(1, caller.userId);
    while (query.Step())
        m_rights.subjects.insert(query.Int("id"));
}

// Compares the rights counter with the one the cached masks were made under and drops them if it
// has moved. Runs before the rights of a request are asked for. Without a counter row the value is
// -1, and the cache is then dropped at every request.
void VArchive::BeginRequest()
{
    // A snapshot kept from the previous request has the counter it read.
    if (!m_db.ResumeRead(kKeptSnapshot) && m_generation >= 0)
        return;
    static const VSqlQuery counter("SELECT value FROM rights_generation WHERE id = 1");
    VSqlStatement query = m_db.Prepare(counter);
    m_generation = query.Step() ? query.Int64("value") : -1;
    if (m_generation < 0 || m_rights.generation != m_generation) {
        m_rights = RightsCache{};
        m_rights.generation = m_generation;
    }
}

// A counter of -1 makes the next BeginRequest read it anew and keeps RefreshCaller from taking its
// short way.
void VArchive::EndRequest()
{
    // The snapshot stays for the next request (see ReleaseSnapshot); a
    // write made during the request has already ended it.
    if (!m_db.InRead())
        m_generation = -1;
}

std::chrono::milliseconds VArchive::SnapshotTimeLeft() const
{
    return m_db.ReadTimeLeft(kKeptSnapshot);
}

// The counter is cleared before the read is ended, so it is not relied on even if EndRead fails.
// That error is logged and goes no further.
void VArchive::ReleaseSnapshot()
{
    m_generation = -1;
    try {
        m_db.EndRead();
    } catch (const VSqlError &error) {
        qWarning("ending a read: %s", error.what());
    }
}

// Brings caller.isAdmin up to date and returns false if the id is unknown, is not a user or is
// disabled. While the counter and the user are those of the last successful check, the stored
// answer is used without a query. A change to users or memberships therefore has to move the
// counter to be noticed here.
bool VArchive::RefreshCaller(VCaller &caller)
{
    if (m_generation >= 0 && m_checkedGeneration == m_generation && m_rights.generation == m_generation &&
        m_checkedUser == caller.userId) {
        caller.isAdmin = m_checkedAdmin;
        return true;
    }
    ForgetRights();
    // Cleared before the query, so that a failed check leaves no earlier success for the short way
    // above to reuse.
    m_checkedUser = -1;
    static const VSqlQuery state("SELECT kind, is_admin, disabled FROM subjects WHERE id = ?1");
    VSqlStatement query = m_db.Prepare(state);
    query.Bind(1, caller.userId);
    if (!query.Step() || query.Int("kind") != 0 || query.Int("disabled") != 0)
        return false;
    const bool flagged = query.Int("is_admin") != 0;
    // The groups are loaded for a plain caller first, because PrepareRights gathers none for an
    // administrator. Membership of kAdministratorsGroup, also through nested groups, counts the
    // same as the is_admin flag. If either holds, the second PrepareRights turns the cache into an
    // administrator's.
    VCaller plain{caller.userId, false};
    PrepareRights(plain);
    caller.isAdmin = flagged || m_rights.subjects.contains(kAdministratorsGroup);
    if (caller.isAdmin)
        PrepareRights(caller);
    // ForgetRights wiped the counter kept with the cache. Without setting it again, both the short
    // way above and BeginRequest would take the fresh masks for outdated ones.
    m_rights.generation = m_generation;
    m_checkedUser = caller.userId;
    m_checkedAdmin = caller.isAdmin;
    m_checkedGeneration = m_generation;
    return true;
}

// Works out the rights one class gives to the caller the cache is bound to. It takes no caller
// itself, so PrepareRights must have run for the right one.
int32_t VArchive::ClassMask(int32_t classId)
{
    if (const std::optional<int32_t> cached = m_rights.classMasks.Find(classId))
        return *cached;
    // The first entry of a subject speaks for it; any deny that concerns the
    // caller wins over every grant.
    int32_t granted = 0;
    int32_t denied = 0;
    QSet<int64_t> seen;
    // Rowid order decides which of two entries for the same subject and right comes first. Code
    // that copies entries into another class selects them in the same order to keep the outcome.
    static const VSqlQuery entries("SELECT right_bit, subject_id, allow FROM access_entries WHERE class_id = ?1 "
                                   "ORDER BY rowid");
    VSqlStatement query = m_db.Prepare(entries);
    query.Bind(1, classId);
    while (query.Step()) {
        const int32_t bit = query.Int("right_bit");
        const int32_t subject = query.Int("subject_id");
        if (!m_rights.subjects.contains(subject))
            continue;
        // Packs both numbers into one key: right 2 and subject 5 give 2 * 2^32 + 5 = 8589934597.
        // The cast to uint32_t keeps a negative id from spreading its sign over the upper half.
        const int64_t key = (int64_t(bit) << 32) | uint32_t(subject);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        // A mark of 0 neither grants nor denies, yet it is already in seen, so later entries of
        // the same subject for this right are passed over.
        const int32_t mark = query.Int("allow");
        if (mark < 0)
            denied |= bit;
        else if (mark > 0)
            granted |= bit;
    }
    // With granted 7 and denied 2 the result is 5: the denied bit goes even if another group
    // grants it.
    const int32_t mask = granted & ~denied & VRight::All;
    m_rights.classMasks.Insert(classId, mask);
    return mask;
}

// Climbs from the folder until something decides: a mask already cached, a class, or the top of
// the tree. Every folder passed on the way gets the same mask cached, as those below the deciding
// one have no class of their own. Later questions about neighbouring folders then stop early. A
// folder that does not exist gives 0, for administrators as well.
int32_t VArchive::FolderRights(int32_t folderId, const VCaller &caller)
{
    PrepareRights(caller);
    if (const std::optional<int32_t> cached = m_rights.folderMasks.Find(folderId))
        return *cached;
    QList<int32_t> chain;
    int32_t mask = 0;
    int32_t id = folderId;
    static const VSqlQuery step("SELECT parent_id, security_class, owner_id FROM folders WHERE id = ?1");
    VSqlStatement query = m_db.Prepare(step);
    // The limit ends the climb if parents form a cycle. mask is then still 0, so such folders give
    // no rights.
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        if (const std::optional<int32_t> known = m_rights.folderMasks.Find(id)) {
            mask = *known;
            break;
        }
        query.Reset();
        query.Bind(1, id);
        if (!query.Step()) {
            mask = 0;
            break;
        }
        chain.append(id);
        // Tested after the row was found, so that All is given for folders that exist and not for
        // any number.
        if (caller.isAdmin) {
            mask = VRight::All;
            break;
        }
        if (!query.IsNull("security_class")) {
            mask = ClassMask(query.Int("security_class"));
            break;
        }
        if (query.IsNull("parent_id")) {
            // A top folder without a class belongs to its owner alone; with no owner, nobody but
            // administrators has rights there.
            mask = !query.IsNull("owner_id") && query.Int("owner_id") == caller.userId ? VRight::All : 0;
            break;
        }
        id = query.Int("parent_id");
    }
    for (const int32_t folder : std::as_const(chain))
        m_rights.folderMasks.Insert(folder, mask);
    return chain.isEmpty() ? 0 : mask;
}

// A document's own class replaces the rights of its folder and does not add to them. The row is
// looked up before the administrator test, so a missing document gives 0 for everyone.
int32_t VArchive::DocumentRights(int32_t documentId, const VCaller &caller)
{
    PrepareRights(caller);
    VSqlStatement query = m_db.Prepare("SELECT folder_id, security_class FROM documents WHERE id = ?1");
    query.Bind(1, documentId);
    if (!query.Step())
        return 0;
    if (caller.isAdmin)
        return VRight::All;
    if (!query.IsNull("security_class"))
        return ClassMask(query.Int("security_class"));
    return FolderRights(query.Int("folder_id"), caller);
}

// Applies the rule of DocumentRights to a row already read, which saves a query for each document
// of a list. The row must carry the columns folder_id and security_class.
int32_t VArchive::DocumentRowRights(const VSqlStatement &row, const VCaller &caller)
{
    PrepareRights(caller);
    if (caller.isAdmin)
        return VRight::All;
    if (!row.IsNull("security_class"))
        return ClassMask(row.Int("security_class"));
    return FolderRights(row.Int("folder_id"), caller);
}

// The same rule again, from plain values. classed stands for a security_class that is not NULL;
// when it is false, classId is ignored and the folder decides.
int32_t VArchive::HomeAndClassRights(int32_t folderId, bool classed, int32_t classId, const VCaller &caller)
{
    PrepareRights(caller);
    if (caller.isAdmin)
        return VRight::All;
    if (classed)
        return ClassMask(classId);
    return FolderRights(folderId, caller);
}

bool VArchive::CanReadFolder(int32_t folderId, const VCaller &caller)
{
    return HasFolderRight(folderId, VRight::See, caller);
}

bool VArchive::CanReadDocument(int32_t documentId, const VCaller &caller)
{
    return HasDocumentRight(documentId, VRight::See | VRight::Open, caller);
}

// A caller without See gets Missing, just as for a folder that does not exist, so the answer does
// not give its existence away. AccessDenied goes to those who see the folder but lack something
// asked for. right may combine several bits, and all of them are needed.
void VArchive::RequireFolderRight(int32_t folderId, int32_t right, const VCaller &caller)
{
    const int32_t mask = FolderRights(folderId, caller);
    if ((mask & VRight::See) == 0)
        throw VServerError::Missing();
    if ((mask & right) != right)
        throw VServerError::AccessDenied();
}

// Refuses in the same two steps as RequireFolderRight, so a document the caller cannot see looks
// like one that does not exist.
void VArchive::RequireDocumentRight(int32_t documentId, int32_t right, const VCaller &caller)
{
    const int32_t mask = DocumentRights(documentId, caller);
    if ((mask & VRight::See) == 0)
        throw VServerError::Missing();
    if ((mask & right) != right)
        throw VServerError::AccessDenied();
}

void VArchive::RequireAdministrator(const VCaller &caller)
{
    if (!caller.isAdmin)
        throw VServerError::AccessDenied();
}

// --- objects and their classes ---------------------------------------------------

std::pair<int32_t, bool> VArchive::ObjectOf(const QString &objectRef)
{
    // Only the letter that names the object counts: "P1-F7" is folder 7,
    // "D12-V3" document 12.
    static const QRegularExpression document(QStringLiteral("D\\s*(\\d+)"));
    // Both patterns match anywhere in the text, and the document is tried first: "F7-D12" is
    // document 12, not folder 7.
    static const QRegularExpression folder(QStringLiteral("F\\s*(\\d+)"));
    const QRegularExpressionMatch d = document.match(objectRef);
    if (d.hasMatch()) {
        bool ok = false;
        // A number above 2147483647 does not fit, and ok stays false. The text is then tried as a
        // folder and, failing that, ends in Missing.
        const int32_t id = d.captured(1).toInt(&ok);
        if (ok)
            return {id, true};
    }
    const QRegularExpressionMatch f = folder.match(objectRef);
    if (f.hasMatch()) {
        bool ok = false;
        const int32_t id = f.captured(1).toInt(&ok);
        if (ok)
            return {id, false};
    }
    throw VServerError::Missing();
}

// Finds the class that gives an object its rights: its own, or that of the nearest folder above. 0
// means that no class was found and the owner of the tree decides, as in FolderRights. An absent
// document throws Missing, while an absent folder gives 0.
int32_t VArchive::DecidingClass(int32_t objectId, bool isDocument)
{
    int32_t id = objectId;
    if (isDocument) {
        VSqlStatement query = m_db.Prepare("SELECT folder_id, security_class FROM documents WHERE id = ?1");
        query.Bind(1, objectId);
        if (!query.Step())
            throw VServerError::Missing();
        if (!query.IsNull("security_class"))
            return query.Int("security_class");
        id = query.Int("folder_id");
    }
    VSqlStatement query = m_db.Prepare("SELECT parent_id, security_class FROM folders WHERE id = ?1");
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        query.Reset();
        query.Bind(1, id);
        if (!query.Step())
            return 0;
        if (!query.IsNull("security_class"))
            return query.Int("security_class");
        if (query.IsNull("parent_id"))
            return 0;
        id = query.Int("parent_id");
    }
    return 0;
}

// The owner of the personal tree the object lies in; 0 outside such trees.
namespace {
int32_t TreeOwner(VSqlDatabase &db, int32_t folderId)
{
    // Climbs to the folder without a parent and reads the owner there; owners noted on folders
    // lower down do not count. UNION ALL does not drop repeats, so the chain of parents has to
    // end.
    VSqlStatement query = db.Prepare("WITH RECURSIVE up(id, parent_id, owner_id) AS (SELECT id, parent_id, owner_id "
                                     "FROM folders WHERE id = ?1 UNION ALL SELECT f.id, f.parent_id, f.owner_id FROM "
                                     "folders f JOIN up ON f.id = up.parent_id) SELECT owner_id FROM up WHERE "
                                     "parent_id IS NULL");
    query.Bind(1, folderId);
    return query.Step() && !query.IsNull("owner_id") ? query.Int("owner_id") : 0;
}
} // namespace

// Returns the object's private class and makes one if it has none, leaving its rights as they
// were. A class counts as private to the object when its object_ref equals the object's own
// reference. The LEFT JOIN gives a row with a NULL id for an object without a class, so no row at
// all means there is no such object. Opens no transaction, though it writes to several tables.
int32_t VArchive::OwnClass(int32_t objectId, bool isDocument)
{
    const QString ref = ObjectRef(objectId, isDocument);
    VSqlStatement current = m_db.Prepare(isDocument ? "SELECT c.id, c.object_ref FROM documents o LEFT JOIN "
                                                      "security_classes c ON c.id = o.security_class WHERE o.id = ?1"
                                                    : "SELECT c.id, c.object_ref FROM folders o LEFT JOIN "
                                                      "security_classes c ON c.id = o.security_class WHERE o.id = ?1");
    current.Bind(1, objectId);
    if (!current.Step())
        throw VServerError::Missing();
    if (!current.IsNull("id") && current.Text("object_ref") == ref)
        return current.Int("id");
    // The new own rights start as the rights the object has now.
    const int32_t deciding = DecidingClass(objectId, isDocument);
    // The deciding class was looked up before this point. Asked after the object had its new
    // class, DecidingClass would return that class, still empty.
    const int32_t id = InsertSecurityClass(ref, ref);
    if (deciding != 0) {
        m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) SELECT ?1, right_bit, "
                     "subject_id, allow FROM access_entries WHERE class_id = ?2 ORDER BY rowid")
            .Bind(1, id)
            .Bind(2, deciding)
            .Run();
    } else {
        int32_t folder = objectId;
        if (isDocument) {
            VSqlStatement home = m_db.Prepare("SELECT folder_id FROM documents WHERE id = ?1");
            home.Bind(1, objectId);
            home.Step();
            folder = home.Int("folder_id");
        }
        // With no class above, the owner's rights came from owning the tree and not from entries.
        // A class switches that rule off, so the rights are written out for the owner, who would
        // otherwise lose them. Without an owner the class stays empty, which matches the rights
        // the object had.
        const int32_t owner = TreeOwner(m_db, folder);
        if (owner != 0) {
            for (int32_t bit = 1; bit <= VRight::All; bit <<= 1) {
                m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, 1)")
                    .Bind(1, id)
                    .Bind(2, bit)
                    .Bind(3, owner)
                    .Run();
            }
        }
    }
    m_db.Prepare(isDocument ? "UPDATE documents SET security_class = ?1 WHERE id = ?2"
                            : "UPDATE folders SET security_class = ?1 WHERE id = ?2")
        .Bind(1, id)
        .Bind(2, objectId)
        .Run();
    return id;
}

// Call this before the object gets its new parent, because it compares the rights at the present
// place with those at the new one. An object with a class takes it along and needs nothing. If the
// rights would come from elsewhere after the move, the object first gets its present rights as its
// own.
void VArchive::KeepRightsOnMove(int32_t objectId, bool isDocument, int32_t newFolderId)
{
    VSqlStatement own = m_db.Prepare(isDocument ? "SELECT folder_id AS home, security_class FROM documents WHERE id = ?1"
                                                : "SELECT parent_id AS home, security_class FROM folders WHERE id = ?1");
    own.Bind(1, objectId);
    if (!own.Step())
        throw VServerError::Missing();
    if (!own.IsNull("security_class"))
        return;
    // A folder may itself be the top of a tree, so the search for the owner starts at the folder;
    // for a document it starts at the folder it lies in.
    const int32_t oldFolder = isDocument ? own.Int("home") : objectId;
    const int32_t deciding = DecidingClass(objectId, isDocument);
    // Equal classes are not enough when both are 0: two personal trees without classes each give
    // 0, yet belong to different owners. In that case the owners are compared too.
    if (deciding == DecidingClass(newFolderId, false)
        && (deciding != 0 || TreeOwner(m_db, oldFolder) == TreeOwner(m_db, newFolderId)))
        return;
    OwnClass(objectId, isDocument);
}

void VArchive::CheckRightsChange(int32_t objectId, bool isDocument, const VCaller &caller)
{
    if (isDocument)
        RequireDocumentRight(objectId, VRight::ChangeRights, caller);
    else
        RequireFolderRight(objectId, VRight::ChangeRights, caller);
}

// Run this after objects have been given another class or none. Named classes have no object_ref
// and stay even when unused. The IS NOT NULL tests inside the subqueries are needed: a single NULL
// in a NOT IN list makes the condition unknown, and no row would be deleted.
void VArchive::DropUnusedPrivateClasses()
{
    m_db.Prepare("DELETE FROM security_classes WHERE object_ref IS NOT NULL AND id NOT IN (SELECT security_class "
                 "FROM folders WHERE security_class IS NOT NULL) AND id NOT IN (SELECT security_class FROM documents "
                 "WHERE security_class IS NOT NULL)")
        .Run();
}

// Checks one set before it is written: its size, marks of -1, 0 or 1, and that each subject
// exists. An empty set passes and means that the right has no entries.
void VArchive::CheckSubjects(const VArchiveRightSet &set)
{
    if (set.size() > kMaxEntriesPerSet)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Слишком много записей в наборе прав."));
    VSqlStatement query = m_db.Prepare("SELECT 1 FROM subjects WHERE id = ?1");
    for (const auto &[subject, mark] : set) {
        if (mark < -1 || mark > 1)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимая отметка права."));
        query.Reset();
        query.Bind(1, subject);
        if (!query.Step())
            throw VServerError(VReplyCode::Missing, QStringLiteral("Пользователь или группа не найдены."));
    }
}

// An empty objectRef is stored as NULL, and that NULL is what marks a named class.
// SecurityClasses, SetObjectClass and DropUnusedPrivateClasses test for it, so an empty string in
// its place would make the class look private.
int32_t VArchive::InsertSecurityClass(const QString &name, const QString &objectRef)
{
    const int32_t id = NewId(IdSpace::SecurityClasses);
    VSqlStatement insert = m_db.Prepare("INSERT INTO security_classes(id, name, object_ref) VALUES(?1, ?2, ?3)");
    insert.Bind(1, id).Bind(2, name);
    if (objectRef.isEmpty())
        insert.BindNull(3);
    else
        insert.Bind(3, objectRef);
    insert.Run();
    return id;
}

// Puts a new private class on the folder with one grant for each right, all for the one subject.
// It replaces the rights set before and does not merge with them; a private class left unused by
// this is then dropped. Opens no transaction.
void VArchive::GrantEveryRight(int32_t folderId, int32_t subjectId)
{
    const QString ref = ObjectRef(folderId, false);
    const int32_t id = InsertSecurityClass(ref, ref);
    for (int32_t bit = 1; bit <= VRight::All; bit <<= 1) {
        m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, 1)")
            .Bind(1, id)
            .Bind(2, bit)
            .Bind(3, subjectId)
            .Run();
    }
    m_db.Prepare("UPDATE folders SET security_class = ?1 WHERE id = ?2").Bind(1, id).Bind(2, folderId).Run();
    DropUnusedPrivateClasses();
    ForgetRights();
}

// Both parts touch just folders without a class, so a second run changes nothing that has been
// set. Top folders with an owner get the owner's rights written out as entries. The root folder
// then gets a shared class for administrators and users.
void VArchive::SetUpDefaultRights()
{
    {
        // The folders are collected before the first change. GrantEveryRight sets security_class,
        // the very column the query selects by, so it should not run while the query is still
        // stepping.
        QList<std::pair<int32_t, int32_t>> owned;
        VSqlStatement trees = m_db.Prepare(
            "SELECT id, owner_id FROM folders WHERE parent_id IS NULL AND owner_id IS NOT NULL AND security_class IS NULL");
        while (trees.Step())
            owned.append({trees.Int("id"), trees.Int("owner_id")});
        for (const auto &[folder, owner] : std::as_const(owned))
            GrantEveryRight(folder, owner);
    }
    const int32_t root = RootFolder();
    VSqlStatement current = m_db.Prepare("SELECT security_class FROM folders WHERE id = ?1");
    current.Bind(1, root);
    if (!current.Step() || !current.IsNull("security_class"))
        return;
    // Made without an object reference, so it is a named class: SecurityClasses lists it, and it
    // can be given to other objects too.
    const int32_t id = InsertSecurityClass(kPublicClassName);
    // Users may do everything in the public tree but change its rights.
    for (int32_t bit = 1; bit <= VRight::All; bit <<= 1) {
        m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, 1)")
            .Bind(1, id)
            .Bind(2, bit)
            .Bind(3, kAdministratorsGroup)
            .Run();
        if (bit != VRight::ChangeRights) {
            m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, 1)")
                .Bind(1, id)
                .Bind(2, bit)
                .Bind(3, kUsersGroup)
                .Run();
        }
    }
    m_db.Prepare("UPDATE folders SET security_class = ?1 WHERE id = ?2").Bind(1, id).Bind(2, root).Run();
}

// --- security classes ------------------------------------------------------------

QList<std::pair<int32_t, QString>> VArchive::SecurityClasses()
{
    QList<std::pair<int32_t, QString>> classes;
    VSqlStatement query = m_db.Prepare("SELECT id, name FROM security_classes WHERE object_ref IS NULL ORDER BY id");
    while (query.Step())
        classes.append({query.Int("id"), query.Text("name")});
    return classes;
}

// Named classes are shown to every caller; the right to See is asked for private ones, on the
// object they belong to.
VArchiveClass VArchive::SecurityClass(int32_t id, const VCaller &caller)
{
    VSqlStatement query = m_db.Prepare("SELECT name, object_ref FROM security_classes WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    VArchiveClass result;
    result.id = id;
    result.name = query.Text("name");
    result.objectRef = query.IsNull("object_ref") ? QString() : query.Text("object_ref");
    if (!result.objectRef.isEmpty() && !caller.isAdmin) {
        // Own rights of an object are shown to whoever may see the object;
        // changing them is another right.
        const auto [object, isDocument] = ObjectOf(result.objectRef);
        if (isDocument)
            RequireDocumentRight(object, VRight::See, caller);
        else
            RequireFolderRight(object, VRight::See, caller);
    }
    // Within each right the entries keep rowid order, the order in which ClassMask judges them.
    VSqlStatement entries =
        m_db.Prepare("SELECT right_bit, subject_id, allow FROM access_entries WHERE class_id = ?1 ORDER BY rowid");
    entries.Bind(1, id);
    while (entries.Step())
        result.sets[entries.Int("right_bit")].append({entries.Int("subject_id"), entries.Int("allow")});
    return result;
}

// The class starts without entries. An object given it is closed to all but administrators until
// SetClassRight fills it.
int32_t VArchive::CreateSecurityClass(const QString &name, const VCaller &caller)
{
    RequireAdministrator(caller);
    CheckClassName(name);
    VSqlTransaction transaction(m_db);
    const int32_t id = InsertSecurityClass(name);
    LogEvent(caller.userId, VOperation::CreateSecurityClass, QString(), QStringLiteral("Создан набор прав «%1»").arg(name));
    transaction.Commit();
    return id;
}

// A private class can be the source as well. The copy is made without an object reference and so
// becomes a named class that can be given to other objects.
int32_t VArchive::DuplicateSecurityClass(int32_t id, const VCaller &caller)
{
    RequireAdministrator(caller);
    VSqlTransaction transaction(m_db);
    VSqlStatement source = m_db.Prepare("SELECT name FROM security_classes WHERE id = ?1");
    source.Bind(1, id);
    if (!source.Step())
        throw VServerError::Missing();
    // The suffix has 8 characters and the cut comes after it is added: a name of 250 makes 258 and
    // keeps the first 4 of the suffix. A name of 254 is copied without any.
    const QString name = (source.Text("name") + QStringLiteral(" (копия)")).left(254);
    const int32_t copy = InsertSecurityClass(name);
    m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) SELECT ?1, right_bit, subject_id, "
                 "allow FROM access_entries WHERE class_id = ?2 ORDER BY rowid")
        .Bind(1, copy)
        .Bind(2, id)
        .Run();
    LogEvent(caller.userId, VOperation::DuplicateSecurityClass, QString(), QStringLiteral("Создан набор прав «%1»").arg(name));
    transaction.Commit();
    return copy;
}

void VArchive::RenameSecurityClass(int32_t id, const QString &name, const VCaller &caller)
{
    RequireAdministrator(caller);
    CheckClassName(name);
    VSqlTransaction transaction(m_db);
    m_db.Prepare("UPDATE security_classes SET name = ?1 WHERE id = ?2").Bind(1, name).Bind(2, id).Run();
    // SQLite counts the rows matched, even if the new name equals the old one, so 0 means there is
    // no class with this id.
    if (m_db.Changes() == 0)
        throw VServerError::Missing();
    LogEvent(caller.userId, VOperation::RenameSecurityClass, QString(), QStringLiteral("Набор прав переименован в «%1»").arg(name));
    transaction.Commit();
}

// Deletes a named class; a private one is refused, since it goes with its object. Objects that
// used the class first receive private copies of it, so nobody's rights to them change.
void VArchive::DeleteSecurityClass(int32_t id, const VCaller &caller)
{
    RequireAdministrator(caller);
    VSqlTransaction transaction(m_db);
    VSqlStatement source = m_db.Prepare("SELECT name, object_ref FROM security_classes WHERE id = ?1");
    source.Bind(1, id);
    if (!source.Step())
        throw VServerError::Missing();
    const QString name = source.Text("name");
    if (!source.IsNull("object_ref"))
        throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Права объекта удаляются вместе с объектом."));
    // The objects of the class keep its rights as their own: handing them to
    // their parents' rights could open them wider.
    QList<std::pair<int32_t, bool>> objects;
    {
        // The whole list is read before OwnClass runs, because OwnClass changes the column this
        // query selects by.
        VSqlStatement used = m_db.Prepare("SELECT id, 0 AS is_document FROM folders WHERE security_class = ?1 UNION ALL SELECT id, 1 "
                                          "FROM documents WHERE security_class = ?1");
        used.Bind(1, id);
        while (used.Step())
            objects.append({used.Int("id"), used.Int("is_document") != 0});
    }
    // Must come before the DELETE below: OwnClass copies the entries of the class that is about to
    // go.
    for (const auto &[object, isDocument] : std::as_const(objects))
        OwnClass(object, isDocument);
    m_db.Prepare("UPDATE subjects SET security_class = NULL WHERE security_class = ?1").Bind(1, id).Run();
    m_db.Prepare("DELETE FROM security_classes WHERE id = ?1").Bind(1, id).Run();
    LogEvent(caller.userId, VOperation::DeleteSecurityClass, QString(), QStringLiteral("Удален набор прав «%1»").arg(name));
    transaction.Commit();
    // Masks worked out from the old assignments would otherwise go on being used.
    ForgetRights();
}

// Replaces all entries of one right in a class and leaves its other rights alone. A named class
// may serve many objects, so changing it takes an administrator; for a private class ChangeRights
// on its object is enough. An empty set clears the right.
void VArchive::SetClassRight(int32_t id, int32_t right, const VArchiveRightSet &set, const VCaller &caller)
{
    if (!IsRightBit(right))
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимое право."));
    VSqlTransaction transaction(m_db);
    VSqlStatement source = m_db.Prepare("SELECT name, object_ref FROM security_classes WHERE id = ?1");
    source.Bind(1, id);
    if (!source.Step())
        throw VServerError::Missing();
    if (source.IsNull("object_ref")) {
        RequireAdministrator(caller);
    } else {
        const auto [object, isDocument] = ObjectOf(source.Text("object_ref"));
        CheckRightsChange(object, isDocument, caller);
    }
    const QString name = source.Text("name");
    CheckSubjects(set);
    // Old entries go first, since a subject's first entry is the one that counts and would win
    // over a new one.
    m_db.Prepare("DELETE FROM access_entries WHERE class_id = ?1 AND right_bit = ?2").Bind(1, id).Bind(2, right).Run();
    VSqlStatement insert =
        m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, ?4)");
    for (const auto &[subject, mark] : set) {
        insert.Reset();
        insert.Bind(1, id).Bind(2, right).Bind(3, subject).Bind(4, mark);
        insert.Run();
    }
    LogEvent(caller.userId, VOperation::SetSecurityClassRight, QString(), QStringLiteral("Изменен набор прав «%1»").arg(name));
    transaction.Commit();
    ForgetRights();
}

// --- rights of objects -----------------------------------------------------------

void VArchive::SetObjectRights(const QString &objectRef, const QHash<int32_t, VArchiveRightSet> &sets,
                               const VCaller &caller)
{
    const auto [object, isDocument] = ObjectOf(objectRef);
    // All sets are checked before the transaction starts, so a wrong right or an unknown subject
    // is refused before anything is written.
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        if (!IsRightBit(it.key()))
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Недопустимое право."));
        CheckSubjects(it.value());
    }
    VSqlTransaction transaction(m_db);
    CheckRightsChange(object, isDocument, caller);
    const int32_t own = OwnClass(object, isDocument);
    // OwnClass may just have copied the present rights into a new class. They are cleared because
    // sets replaces everything: a right missing from it ends up without entries.
    m_db.Prepare("DELETE FROM access_entries WHERE class_id = ?1").Bind(1, own).Run();
    VSqlStatement insert =
        m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, ?4)");
    // Walks the rights in rising order instead of the order of the hash, so the entries are stored
    // alike each time. value gives an empty set for a right that was not sent.
    for (int32_t bit = 1; bit <= VRight::All; bit <<= 1) {
        for (const auto &[subject, mark] : sets.value(bit)) {
            insert.Reset();
            insert.Bind(1, own).Bind(2, bit).Bind(3, subject).Bind(4, mark);
            insert.Run();
        }
    }
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::SetObjectAccessRights, ObjectRef(object, isDocument), QStringLiteral("Изменены права доступа"));
    transaction.Commit();
    ForgetRights();
}

// Gives the object a named class; with classId 0 or below it takes the class away, and the folders
// above decide again. A private class is refused with Missing, because it belongs to one object.
void VArchive::SetObjectClass(const QString &objectRef, int32_t classId, const VCaller &caller)
{
    const auto [object, isDocument] = ObjectOf(objectRef);
    VSqlTransaction transaction(m_db);
    CheckRightsChange(object, isDocument, caller);
    if (classId > 0) {
        VSqlStatement named = m_db.Prepare("SELECT 1 FROM security_classes WHERE id = ?1 AND object_ref IS NULL");
        named.Bind(1, classId);
        if (!named.Step())
            throw VServerError::Missing();
    }
    VSqlStatement update = m_db.Prepare(isDocument ? "UPDATE documents SET security_class = ?1 WHERE id = ?2"
                                                   : "UPDATE folders SET security_class = ?1 WHERE id = ?2");
    if (classId > 0)
        update.Bind(1, classId);
    else
        update.BindNull(1);
    update.Bind(2, object).Run();
    // If the object had own rights until now, their class has just lost its user and is removed
    // here.
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::SetObjectSecurityClass, ObjectRef(object, isDocument),
             classId > 0 ? QStringLiteral("Назначен набор прав") : QStringLiteral("Права наследуются от папки"));
    transaction.Commit();
    ForgetRights();
}

// The class returned may be inherited from a folder above and not set on the object itself; 0
// means that no class decides.
int32_t VArchive::ObjectClass(const QString &objectRef, const VCaller &caller)
{
    const auto [object, isDocument] = ObjectOf(objectRef);
    if (isDocument)
        RequireDocumentRight(object, VRight::See, caller);
    else
        RequireFolderRight(object, VRight::See, caller);
    return DecidingClass(object, isDocument);
}

// Climbs to the top and puts each name in front, so folder C in B in A gives A\B\C. An unknown
// folder gives an empty text, and the depth limit ends a cycle of parents.
QString VArchive::FolderPath(int32_t folderId)
{
    QStringList parts;
    VSqlStatement query = m_db.Prepare("SELECT parent_id, name FROM folders WHERE id = ?1");
    int32_t id = folderId;
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        query.Reset();
        query.Bind(1, id);
        if (!query.Step())
            break;
        parts.prepend(query.Text("name"));
        if (query.IsNull("parent_id"))
            break;
        id = query.Int("parent_id");
    }
    return parts.join(QLatin1Char('\\'));
}

// Lists where a subject is named: first, if asked, the groups it is in, then the folders and
// documents whose class has entries for it. Objects that merely inherit such a class are not
// listed. Those the caller may not see are left out, and a folderId above 0 limits the search to
// that tree.
QList<VArchiveObjectRights> VArchive::SubjectRights(int32_t folderId, int32_t subjectId, bool withGroups,
                                                    const VCaller &caller)
{
    if (folderId > 0)
        RequireFolderRight(folderId, VRight::See, caller);
    RequireSubject(subjectId, false);
    QList<VArchiveObjectRights> rows;
    if (withGroups) {
        // One step up only: groups that hold these groups are not listed, unlike in PrepareRights.
        VSqlStatement groups = m_db.Prepare("SELECT s.id, s.name FROM memberships m JOIN subjects s ON s.id = "
                                            "m.group_id WHERE m.member_id = ?1 ORDER BY s.name_key");
        groups.Bind(1, subjectId);
        while (groups.Step()) {
            VArchiveObjectRights row;
            row.kind = VArchiveObjectRights::Group;
            row.subjectId = groups.Int("id");
            row.path = groups.Text("name");
            rows.append(row);
        }
    }
    // Objects whose own rights or class name the subject, in the folder's
    // tree or anywhere.
    const QByteArray within = folderId > 0 ? "IN (SELECT id FROM sub)" : "IS NOT NULL";
    // Both halves give the same columns, with -1 as the document of a folder row. Sorting by the
    // first column puts folders, kind 0, before documents, kind 1; these literals have to match
    // the kinds of VArchiveObjectRights.
    const QByteArray sql = "WITH RECURSIVE sub(id) AS (SELECT ?2 UNION SELECT f.id FROM folders f JOIN sub ON "
                           "f.parent_id = sub.id) "
                           "SELECT 0 AS kind, f.id AS folder_id, -1 AS document_id, f.security_class AS class_id, "
                           "c.object_ref IS NOT NULL AS own_rights FROM folders f JOIN "
                           "security_classes c ON c.id = f.security_class WHERE (f.id " + within + ") AND EXISTS "
                           "(SELECT 1 FROM access_entries e WHERE e.class_id = f.security_class AND e.subject_id = ?1) "
                           "UNION ALL SELECT 1, d.folder_id, d.id, d.security_class, c.object_ref IS NOT NULL FROM "
                           "documents d JOIN security_classes c ON c.id = d.security_class WHERE (d.folder_id " +
                           within + ") AND EXISTS (SELECT 1 FROM access_entries e WHERE e.class_id = "
                           "d.security_class AND e.subject_id = ?1) ORDER BY 1, 2, 3";
    VSqlStatement objects = m_db.Prepare(sql.constData());
    objects.Bind(1, subjectId).Bind(2, folderId);
    VSqlStatement entries =
        m_db.Prepare("SELECT right_bit, allow FROM access_entries WHERE class_id = ?1 AND subject_id = ?2 ORDER BY rowid");
    // This statement and entries are prepared once and reset for each object, instead of being
    // prepared again on every turn of the loop.
    VSqlStatement names = m_db.Prepare("SELECT name FROM documents WHERE id = ?1");
    while (objects.Step()) {
        VArchiveObjectRights row;
        row.kind = objects.Int("kind");
        row.folderId = objects.Int("folder_id");
        row.documentId = objects.Int("document_id");
        row.subjectId = subjectId;
        row.classId = objects.Int("class_id");
        row.ownRights = objects.Int("own_rights") != 0;
        const bool isDocument = row.kind == VArchiveObjectRights::Document;
        if (isDocument ? !HasDocumentRight(row.documentId, VRight::See, caller)
                       : !HasFolderRight(row.folderId, VRight::See, caller))
            continue;
        row.path = FolderPath(row.folderId);
        if (isDocument) {
            names.Reset();
            names.Bind(1, row.documentId);
            if (names.Step())
                row.path += QLatin1Char('\\') + names.Text("name");
        }
        // Place i holds the mark for the right 1 << i, so right 4 goes to place 2. A place left at
        // 0 means that the class has no mark there for this subject.
        row.marks = QList<int32_t>(9, 0);
        // The first entry of a right counts, as in ClassMask, so the marks shown are those that
        // take effect.
        QSet<int32_t> seen;
        entries.Reset();
        entries.Bind(1, row.classId).Bind(2, subjectId);
        while (entries.Step()) {
            const int32_t bit = entries.Int("right_bit");
            if (seen.contains(bit))
                continue;
            seen.insert(bit);
            for (int index = 0; index < 9; ++index) {
                if (bit == (1 << index))
                    row.marks[index] = entries.Int("allow");
            }
        }
        rows.append(row);
    }
    return rows;
}

// Sets the marks of one subject on one object and leaves the entries of others as they are. marks
// has the layout SubjectRights returns: place 3 is right 8. A place beyond the end of the list
// reads as 0 and so removes the subject's entry.
void VArchive::SetSubjectMarks(int32_t objectId, bool isDocument, int32_t subjectId, const QList<int32_t> &marks,
                               const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    CheckRightsChange(objectId, isDocument, caller);
    RequireSubject(subjectId, false);
    // An object that inherits its rights or uses a named class gets a private copy first, so the
    // change does not reach other objects of that class.
    const int32_t own = OwnClass(objectId, isDocument);
    for (int index = 0; index < 9; ++index) {
        const int32_t bit = 1 << index;
        const int32_t given = marks.value(index);
        // Only the sign matters: 5 is stored as 1 and -3 as -1, the marks CheckSubjects would
        // accept. A 0 is not stored at all.
        const int32_t mark = given > 0 ? 1 : given < 0 ? -1 : 0;
        m_db.Prepare("DELETE FROM access_entries WHERE class_id = ?1 AND right_bit = ?2 AND subject_id = ?3")
            .Bind(1, own)
            .Bind(2, bit)
            .Bind(3, subjectId)
            .Run();
        if (mark != 0) {
            m_db.Prepare("INSERT INTO access_entries(class_id, right_bit, subject_id, allow) VALUES(?1, ?2, ?3, ?4)")
                .Bind(1, own)
                .Bind(2, bit)
                .Bind(3, subjectId)
                .Bind(4, mark)
                .Run();
        }
    }
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::SetUserObjectRights, ObjectRef(objectId, isDocument), QStringLiteral("Изменены права доступа"));
    transaction.Commit();
    ForgetRights();
}

namespace {

// Folders strictly below a folder, and documents anywhere in its tree, that
// carry a class: (id, isDocument, private).
const char kSettingsBelow[] =
    "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT f.id FROM folders f JOIN sub ON f.parent_id = sub.id) "
    "SELECT f.id, 0 AS is_document, c.object_ref IS NOT NULL AS is_private FROM folders f JOIN security_classes c ON c.id = f.security_class "
    "WHERE f.id IN (SELECT id FROM sub) AND f.id <> ?1 "
    "UNION ALL SELECT d.id, 1, c.object_ref IS NOT NULL FROM documents d JOIN security_classes c ON c.id = "
    "d.security_class WHERE d.folder_id IN (SELECT id FROM sub)";

} // namespace

// Takes the classes off everything below the folder, so that the folder's own rights reach the
// whole tree. The folder itself keeps its class. It is all or nothing: one object whose rights the
// caller may not change stops the whole operation.
void VArchive::InheritRightsBelow(int32_t folderId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(folderId, VRight::ChangeRights, caller);
    // Each setting that goes must be one the caller may change: otherwise
    // the right over a parent would open what a child keeps closed.
    QList<std::pair<int32_t, bool>> targets;
    {
        // Read to the end before any update, as the query selects by the class that the updates
        // clear.
        VSqlStatement query = m_db.Prepare(kSettingsBelow);
        query.Bind(1, folderId);
        while (query.Step())
            targets.append({query.Int("id"), query.Int("is_document") != 0});
    }
    // The whole list is checked before the first update. Checking and clearing in turn could judge
    // a later object by rights already changed further up.
    for (const auto &[id, isDocument] : std::as_const(targets)) {
        if (!(isDocument ? HasDocumentRight(id, VRight::ChangeRights, caller)
                         : HasFolderRight(id, VRight::ChangeRights, caller)))
            throw VServerError::AccessDenied();
    }
    for (const auto &[id, isDocument] : std::as_const(targets)) {
        m_db.Prepare(isDocument ? "UPDATE documents SET security_class = NULL WHERE id = ?1"
                                : "UPDATE folders SET security_class = NULL WHERE id = ?1")
            .Bind(1, id)
            .Run();
    }
    // Private classes of the objects just cleared have no user left and go here; named classes
    // stay.
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::ResetChildObjectRights, ObjectRef(folderId, false),
             QStringLiteral("Права папки переданы вложенным объектам"));
    transaction.Commit();
    ForgetRights();
}

// Takes the class off one object, so the nearest folder above with a class decides from now on.
// Needs ChangeRights under the rights that still hold.
void VArchive::FollowParentRights(const QString &objectRef, const VCaller &caller)
{
    const auto [object, isDocument] = ObjectOf(objectRef);
    VSqlTransaction transaction(m_db);
    CheckRightsChange(object, isDocument, caller);
    // A top folder has nothing above to inherit from and is refused; ParentFolder gives -1 for it.
    if (!isDocument && ParentFolder(object) == -1)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("У корневой папки нет родительской папки."));
    m_db.Prepare(isDocument ? "UPDATE documents SET security_class = NULL WHERE id = ?1"
                            : "UPDATE folders SET security_class = NULL WHERE id = ?1")
        .Bind(1, object)
        .Run();
    // Own rights of the object are lost for good here: their class has no user any more.
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::SetChildObjectRights, ObjectRef(object, isDocument), QStringLiteral("Права наследуются от папки"));
    transaction.Commit();
    ForgetRights();
}
