/*
 * Keeps the archive's folder tree: reads folders with their counts, changes the tree, and handles
 * working folders, flags, statistics and search. A folder has one real parent in folders.parent_id
 * and may also show under others through folder_links. CollectSubtree follows real parents alone,
 * and moving, deleting, linking and statistics build on it. Methods that change something open a
 * transaction, check rights, write, log and then commit, so a refusal throws before the commit.
 * Names are compared by their lower-case name_key. Reads that take a VCaller cut the document
 * count to what that caller may see.
 */
#include "varchive.h"

#include "vfieldcheck.h"
#include "vnamerequire.h"
#include "vservererror.h"

namespace {

// Stored keys and lookups must both pass through here: "Отчеты" and "ОТЧЕТЫ" then meet in one key.
// If the folding changes, keys already in folders.name_key no longer match until they are rebuilt.
QString NameKey(const QString &name)
{
    return name.toLower();
}

// Names are shown in trees and become folder names on client machines.
void CheckName(const QString &name)
{
    const VNameRules::Problem problem = VNameRules::FolderNameProblem(name);
    if (problem != VNameRules::Problem::None)
        throw VServerError(VReplyCode::BadName, QStringLiteral("Недопустимое имя. %1")
                                                     .arg(VNameRules::RussianText(problem, VNameRules::What::Name)));
}

// A document the folder's list shows: one with the record of its active
// version (the list is read through it).
#define V_LISTED_DOCUMENT "EXISTS(SELECT 1 FROM versions v WHERE v.document_id = d.id AND v.number = d.active_version)"

// Trees show the counts beside every folder name and give a folder its
// expand button from the sub-folder count, so both come with the record.
// The documents are counted as the folder's list shows them: a link into
// the document's own folder adds no row.
const char kFolderColumns[] =
    "SELECT f.id, f.parent_id, f.name, f.flags, f.carried, f.owner_id, "
    "(SELECT COUNT(*) FROM documents d WHERE d.folder_id = f.id AND " V_LISTED_DOCUMENT ") "
    "+ (SELECT COUNT(*) FROM document_links l JOIN documents d ON d.id = l.document_id "
    "WHERE l.folder_id = f.id AND d.folder_id <> f.id AND " V_LISTED_DOCUMENT ") AS document_count, "
    "(SELECT COUNT(*) FROM folders c WHERE c.parent_id = f.id) "
    "+ (SELECT COUNT(*) FROM folder_links k WHERE k.parent_id = f.id) AS subfolder_count FROM folders f ";

// Expects a row selected with kFolderColumns, as it reads the computed counts by their aliases.
// NULLs become plain numbers: -1 for a folder without a parent, 0 for one without an owner.
VArchiveFolder ReadFolder(const VSqlStatement &query)
{
    VArchiveFolder folder;
    folder.id = query.Int("id");
    folder.parentId = query.IsNull("parent_id") ? -1 : query.Int("parent_id");
    folder.name = query.Text("name");
    folder.flags = query.Int("flags");
    folder.carried = query.Int("carried");
    folder.ownerId = query.IsNull("owner_id") ? 0 : query.Int("owner_id");
    folder.documentCount = query.Int("document_count");
    // Derived from the count. MarkVisibleDocuments sets it again after lowering the count, so the
    // two stay in step.
    folder.hasDocuments = folder.documentCount != 0;
    folder.subFolderCount = query.Int("subfolder_count");
    return folder;
}

} // namespace

// Serves as an existence check and as a parent lookup in one: it throws Missing for an unknown id
// and returns -1 for a top folder, which callers compare against to refuse changes to it.
int32_t VArchive::RequireFolder(int32_t id)
{
    static const VSqlQuery parent("SELECT parent_id FROM folders WHERE id = ?1");
    VSqlStatement query = m_db.Prepare(parent);
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return query.IsNull("parent_id") ? -1 : query.Int("parent_id");
}

// The counts in this record cover the documents listed for the folder, whoever asks; the overload
// with a VCaller lowers them.
VArchiveFolder VArchive::Folder(int32_t id)
{
    static const VSqlQuery byId(QByteArray(kFolderColumns) + "WHERE f.id = ?1");
    VSqlStatement query = m_db.Prepare(byId);
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return ReadFolder(query);
}

QList<VArchiveFolder> VArchive::SubFolders(int32_t id)
{
    QList<VArchiveFolder> folders;
    // An id of -1 asks for the top of the tree, where parent_id is NULL. An equality test does not
    // match NULL in SQL, hence the separate query.
    if (id == -1) {
        VSqlStatement query =
            m_db.Prepare((QByteArray(kFolderColumns) + "WHERE f.parent_id IS NULL ORDER BY f.id").constData());
        while (query.Step())
            folders.append(ReadFolder(query));
        return folders;
    }
    RequireFolder(id);
    // Real children and linked folders come from one query and are sorted together by name key. A
    // folder that is both a child and a link of the same parent gives one row, not two.
    VSqlStatement query = m_db.Prepare(
        (QByteArray(kFolderColumns) + "WHERE f.parent_id = ?1 OR f.id IN (SELECT folder_id FROM folder_links "
                                      "WHERE parent_id = ?1) ORDER BY f.name_key, f.id")
            .constData());
    query.Bind(1, id);
    while (query.Step()) {
        VArchiveFolder folder = ReadFolder(query);
        // A row whose real parent is another folder got here through folder_links. The flag is set
        // in the returned record alone, as the same folder is no link under its real parent.
        if (folder.parentId != id)
            folder.flags |= VFolderFlag::Link;
        folders.append(folder);
    }
    return folders;
}

QList<VArchiveFolder> VArchive::SubFolders(int32_t id, const VCaller &caller)
{
    // The top level has no folder to check a right on, so for -1 the filter below does the whole
    // job.
    if (id != -1)
        RequireFolderRight(id, VRight::See, caller);
    QList<VArchiveFolder> visible;
    for (VArchiveFolder &folder : SubFolders(id)) {
        // Hidden folders are dropped before their documents are counted, which spares the rights
        // queries for them.
        if (HasFolderRight(folder.id, VRight::See, caller)) {
            MarkVisibleDocuments(folder, caller);
            visible.append(folder);
        }
    }
    return visible;
}

VArchiveFolder VArchive::Folder(int32_t id, const VCaller &caller)
{
    VArchiveFolder folder = Folder(id);
    MarkVisibleDocuments(folder, caller);
    return folder;
}

// Lowers documentCount by the documents hidden from the caller. It starts from the full count of
// kFolderColumns, so the queries here have to pick documents by the same conditions, or the
// subtraction goes wrong.
void VArchive::MarkVisibleDocuments(VArchiveFolder &folder, const VCaller &caller)
{
    // Nothing can be subtracted from an empty folder, and administrators keep the full count.
    if (!folder.hasDocuments || caller.isAdmin)
        return;
    // Documents the caller may not see are neither counted nor announced
    // (links count as they are); the rights come with the rows, so the
    // folder is read once.
    int32_t hidden = 0;
    if (FolderRights(folder.id, caller) & VRight::See) {
        // A document of a folder the caller sees has the folder's rights
        // unless it has a class of its own: only those, and documents
        // linked here from elsewhere, can be hidden.
        // Reading every row of the folder for its class is skipped when no
        // document of the archive has one (a look into their index).
        static const VSqlQuery anyClassed(
            "SELECT EXISTS(SELECT 1 FROM documents WHERE security_class IS NOT NULL) AS any_classed");
        VSqlStatement any = m_db.Prepare(anyClassed);
        if (any.Step() && any.Int("any_classed") != 0) {
            static const VSqlQuery classed("SELECT security_class FROM documents d WHERE folder_id = ?1 AND "
                                           "security_class IS NOT NULL AND " V_LISTED_DOCUMENT);
            VSqlStatement own = m_db.Prepare(classed);
            own.Bind(1, folder.id);
            while (own.Step()) {
                // The document's own class decides here in place of the folder's rights; a mask
                // without See hides it.
                if ((ClassMask(own.Int("security_class")) & VRight::See) == 0)
                    ++hidden;
            }
        }
        // Links to documents whose real folder is this one are excluded, as in kFolderColumns;
        // counting them here would subtract a document twice.
        static const VSqlQuery linked("SELECT d.id, d.folder_id, d.security_class FROM document_links l "
                                      "JOIN documents d ON d.id = l.document_id "
                                      "WHERE l.folder_id = ?1 AND d.folder_id <> ?1 AND " V_LISTED_DOCUMENT);
        VSqlStatement links = m_db.Prepare(linked);
        links.Bind(1, folder.id);
        while (links.Step()) {
            if ((DocumentRowRights(links, caller) & VRight::See) == 0)
                ++hidden;
        }
    } else {
        // The folder itself gives the caller no See right, so there is nothing to inherit and each
        // row is judged by itself. A document may still be visible through its own rights.
        static const VSqlQuery withRights(kDocumentsInFolderWithRights);
        VSqlStatement query = m_db.Prepare(withRights);
        query.Bind(1, folder.id);
        while (query.Step()) {
            if ((DocumentRowRights(query, caller) & VRight::See) == 0)
                ++hidden;
        }
    }
    // Five documents with two hidden leave 3. The count and the hidden rows come from separate
    // queries, and qMax keeps a mismatch from showing as a negative number.
    folder.documentCount = qMax(0, folder.documentCount - hidden);
    folder.hasDocuments = folder.documentCount != 0;
}

int32_t VArchive::ParentFolder(int32_t id)
{
    return RequireFolder(id);
}

// The name is checked before the transaction opens, so a bad name costs no database work. The new
// folder takes over the owner of its parent, NULL included, which keeps a tree under one owner.
VArchiveFolder VArchive::CreateFolder(int32_t parentId, const QString &name, const VCaller &caller)
{
    CheckName(name);
    VSqlTransaction transaction(m_db);
    RequireFolderRight(parentId, VRight::Create, caller);
    // Compared by name key, so a name differing from a sibling's in letter case alone is taken as
    // well.
    if (FindFolderByName(parentId, name) != -1)
        throw VServerError(VReplyCode::NameTaken, QStringLiteral("Папка с таким именем уже существует."));
    VSqlStatement owner = m_db.Prepare("SELECT owner_id FROM folders WHERE id = ?1");
    owner.Bind(1, parentId);
    owner.Step();
    const int32_t id = NewId(IdSpace::Folders);
    VSqlStatement insert = m_db.Prepare(
        "INSERT INTO folders(id, parent_id, name, name_key, owner_id, created) VALUES(?6, ?1, ?2, ?3, ?4, ?5)");
    // The placeholders are numbered, so the order of the Bind calls is free; the id is ?6 and the
    // owner, bound below, is ?4.
    insert.Bind(6, id).Bind(1, parentId).Bind(2, name).Bind(3, NameKey(name)).Bind(5, TimeText(QDateTime::currentDateTimeUtc()));
    if (owner.IsNull("owner_id"))
        insert.BindNull(4);
    else
        insert.Bind(4, owner.Int("owner_id"));
    insert.Run();
    LogEvent(caller.userId, VOperation::CreateFolder, VWorkLogRef::Folder(id), QStringLiteral("Создана папка %1").arg(name));
    transaction.Commit();
    // Read back from the database so that the caller gets the complete record, with its flags and
    // counts.
    return Folder(id);
}

void VArchive::RenameFolder(int32_t id, const QString &name, const VCaller &caller)
{
    CheckName(name);
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::Modify, caller);
    const int32_t parent = RequireFolder(id);
    // Top folders and personal folders keep their names, whatever rights the caller has.
    if (parent == -1 || (Folder(id).flags & VFolderFlag::Personal))
        throw VServerError::AccessDenied();
    const int32_t existing = FindFolderByName(parent, name);
    // Finding the folder itself is no clash, which allows a change of letter case such as "Docs"
    // to "docs".
    if (existing != -1 && existing != id)
        throw VServerError(VReplyCode::NameTaken, QStringLiteral("Папка с таким именем уже существует."));
    m_db.Prepare("UPDATE folders SET name = ?1, name_key = ?2 WHERE id = ?3")
        .Bind(1, name)
        .Bind(2, NameKey(name))
        .Bind(3, id)
        .Run();
    LogEvent(caller.userId, VOperation::RenameFolder, VWorkLogRef::Folder(id), QStringLiteral("Папка переименована в %1").arg(name));
    transaction.Commit();
}

// Appends the folder and everything below it by parent_id; folder_links are not followed, so
// linked folders are not part of the result. UNION drops ids already found, so the recursion ends
// even if the parents form a ring. SQLite takes recursive rows first in, first out, which puts a
// parent ahead of its children; DeleteFolder relies on that order.
void VArchive::CollectSubtree(int32_t id, QList<int32_t> &folders)
{
    VSqlStatement query = m_db.Prepare("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT f.id FROM folders f "
                                       "JOIN sub ON f.parent_id = sub.id) SELECT id FROM sub");
    query.Bind(1, id);
    while (query.Step())
        folders.append(query.Int("id"));
}

// Three rights are needed: Delete on the folder, Create on the new parent and Delete on the old
// one. The folder's row is given a new parent, its descendants keep theirs, and the owner is
// rewritten throughout the subtree.
void VArchive::MoveFolder(int32_t id, int32_t oldParentId, int32_t newParentId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::Delete, caller);
    RequireFolderRight(newParentId, VRight::Create, caller);
    const int32_t parent = RequireFolder(id);
    if (parent == -1 || (Folder(id).flags & VFolderFlag::Personal))
        throw VServerError::AccessDenied();
    // -1: wherever the folder is (the caller does not know its parent).
    if (oldParentId != -1 && parent != oldParentId)
        throw VServerError::Missing();
    RequireFolder(newParentId);
    QList<int32_t> subtree;
    CollectSubtree(id, subtree);
    // The subtree starts with the folder itself, so this refuses both the folder and its
    // descendants as the new parent. Such a move would cut the branch off from the tree.
    if (subtree.contains(newParentId))
        throw VServerError(VReplyCode::BadMove, QStringLiteral("Папку нельзя переместить в саму себя."));
    const VArchiveFolder folder = Folder(id);
    // Under the same parent the search would find the folder itself, so the clash counts only when
    // the parent changes.
    if (FindFolderByName(newParentId, folder.name) != -1 && newParentId != parent)
        throw VServerError(VReplyCode::NameTaken, QStringLiteral("Папка с таким именем уже существует."));
    // Taking a folder out of its parent is deleting it there.
    RequireFolderRight(parent, VRight::Delete, caller);
    // Runs while parent_id still names the old parent; after the UPDATE below that place in the
    // tree could no longer be read from the row.
    KeepRightsOnMove(id, false, newParentId);
    m_db.Prepare("UPDATE folders SET parent_id = ?1 WHERE id = ?2").Bind(1, newParentId).Bind(2, id).Run();
    // The moved tree belongs to the tree it joins.
    VSqlStatement owner = m_db.Prepare("SELECT owner_id FROM folders WHERE id = ?1");
    owner.Bind(1, newParentId);
    owner.Step();
    // Descendants are included, since CreateFolder copied an owner into their rows and they would
    // otherwise keep the old tree's owner.
    for (const int32_t folder : std::as_const(subtree)) {
        VSqlStatement update = m_db.Prepare("UPDATE folders SET owner_id = ?1 WHERE id = ?2");
        if (owner.IsNull("owner_id"))
            update.BindNull(1);
        else
            update.Bind(1, owner.Int("owner_id"));
        update.Bind(2, folder).Run();
    }
    LogEvent(caller.userId, VOperation::MoveFolder, VWorkLogRef::Folder(id), QStringLiteral("Папка перемещена"));
    transaction.Commit();
    // Comes after the commit, so a move refused by a throw does not get this far.
    ForgetRights();
}

// Works in two passes: the first checks the whole subtree, the second removes rows. One refused
// folder or document therefore stops the deletion before anything is removed. The content files
// are not deleted here; their names are returned once the rows are committed, and dealing with
// them is up to the caller.
QStringList VArchive::DeleteFolder(int32_t id, int32_t parentId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::Delete, caller);
    const int32_t parent = RequireFolder(id);
    // -1: the folder itself, wherever it is (the caller does not know its
    // parent); a top folder has no parent and is refused below.
    if (parentId != -1 && parent != parentId) {
        // A link under that parent goes; the folder itself stays.
        m_db.Prepare("DELETE FROM folder_links WHERE folder_id = ?1 AND parent_id = ?2").Bind(1, id).Bind(2, parentId).Run();
        if (m_db.Changes() == 0)
            throw VServerError::Missing();
        LogEvent(caller.userId, VOperation::DeleteFolder, VWorkLogRef::Folder(id), QStringLiteral("Удалена ссылка на папку"));
        transaction.Commit();
        // No document went with the link, so there are no files to hand back.
        return {};
    }
    // The root and templates folders are refused by id, in addition to folders without a parent.
    if (parent == -1 || id == RootFolder() || id == TemplatesFolder())
        throw VServerError::AccessDenied();
    QList<int32_t> subtree;
    CollectSubtree(id, subtree);
    QList<int32_t> documents;
    for (const int32_t folder : std::as_const(subtree)) {
        // Everything that goes must be the caller's to delete.
        if (!HasFolderRight(folder, VRight::Delete, caller) || (Folder(folder).flags & VFolderFlag::Undeletable))
            throw VServerError::AccessDenied();
        VSqlStatement query = m_db.Prepare("SELECT id, holder_id FROM documents WHERE folder_id = ?1");
        query.Bind(1, folder);
        while (query.Step()) {
            if (!HasDocumentRight(query.Int("id"), VRight::Delete, caller))
                throw VServerError::AccessDenied();
            // A holder of 0 means nobody has the document. The caller's own hold blocks the
            // deletion too, with a reply code of its own so the user can tell the cases apart.
            const int32_t holder = query.Int("holder_id");
            if (holder == caller.userId)
                throw VServerError(VReplyCode::TakenByCaller,
                                   QStringLiteral("В папке есть документ, взятый вами на редактирование."));
            if (holder != 0)
                throw VServerError::TakenByOther();
            documents.append(query.Int("id"));
        }
    }
    QStringList files;
    for (const int32_t document : std::as_const(documents)) {
        // The file names must be collected before RemoveDocumentRows takes away the rows of the
        // document.
        files += ContentFilesOfDocument(document);
        RemoveDocumentRows(document);
    }
    // Children before parents, so the parent references stay valid.
    for (auto it = subtree.crbegin(); it != subtree.crend(); ++it)
        m_db.Prepare("DELETE FROM folders WHERE id = ?1").Bind(1, *it).Run();
    // Placed after the documents and folders are gone, so that classes used by them alone no
    // longer count as used.
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::DeleteFolder, VWorkLogRef::Folder(id), QStringLiteral("Удалена папка"));
    transaction.Commit();
    ForgetRights();
    return files;
}

// Needs no more than See on the folder itself, because its own row does not change; the right to
// create is asked of the folder that will show the link.
void VArchive::LinkFolder(int32_t id, int32_t targetParentId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::See, caller);
    RequireFolderRight(targetParentId, VRight::Create, caller);
    QList<int32_t> subtree;
    CollectSubtree(id, subtree);
    // A link into the folder's own subtree would make the tree loop for whoever expands it. The
    // subtree includes the folder itself, so a link to itself is refused as well.
    if (subtree.contains(targetParentId))
        throw VServerError(VReplyCode::BadMove, QStringLiteral("Папку нельзя переместить в саму себя."));
    // Repeating an existing link is accepted quietly: IGNORE keeps the row that is there.
    m_db.Prepare("INSERT OR IGNORE INTO folder_links(folder_id, parent_id) VALUES(?1, ?2)")
        .Bind(1, id)
        .Bind(2, targetParentId)
        .Run();
    LogEvent(caller.userId, VOperation::LinkFolder, VWorkLogRef::Folder(id),
             QStringLiteral("Создана ссылка на папку в папке %1").arg(targetParentId));
    transaction.Commit();
}

// The path, its time and the Project flag change in one UPDATE, so they cannot disagree. An empty
// path unbinds the folder and clears the flag; the time is renewed in that case too.
void VArchive::SetFolderWorkingDir(int32_t id, const QString &path, const VCaller &caller)
{
    VFieldCheck::WorkingDir(path);
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::Modify, caller);
    // A folder bound to a working folder is a project folder.
    m_db.Prepare("UPDATE folders SET working_dir = ?1, working_dir_time = ?2, "
                 "flags = CASE WHEN ?1 = '' THEN flags & ~?4 ELSE flags | ?4 END WHERE id = ?3")
        .Bind(1, path)
        .Bind(2, TimeText(QDateTime::currentDateTimeUtc()))
        .Bind(3, id)
        .Bind(4, VFolderFlag::Project)
        .Run();
    LogEvent(caller.userId, VOperation::SetFolderWorkingDir, VWorkLogRef::Folder(id), QStringLiteral("Изменена рабочая папка"));
    transaction.Commit();
}

QString VArchive::FolderWorkingDir(int32_t id)
{
    VSqlStatement query = m_db.Prepare("SELECT working_dir FROM folders WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return query.Text("working_dir");
}

// This is the time of the last SetFolderWorkingDir, including one that cleared the path.
QDateTime VArchive::FolderWorkingDirTime(int32_t id)
{
    VSqlStatement query = m_db.Prepare("SELECT working_dir_time FROM folders WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return TimeFromText(query.Text("working_dir_time"));
}

// Bits inside kServerOwned come from the stored flags, the rest from the argument. Supposing that
// mask were 4, stored 5 and requested 2 would give (5 & 4) | (2 & ~4) = 6.
void VArchive::SetFolderFlags(int32_t id, int32_t flags, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(id, VRight::Modify, caller);
    // What the server derives (personal, service, project, ...) stays.
    m_db.Prepare("UPDATE folders SET flags = (flags & ?3) | (?1 & ~?3) WHERE id = ?2")
        .Bind(1, flags)
        .Bind(2, id)
        .Bind(3, VFolderFlag::kServerOwned)
        .Run();
    LogEvent(caller.userId, VOperation::SetFolderFlags, VWorkLogRef::Folder(id), QStringLiteral("Изменены свойства папки"));
    transaction.Commit();
}

// Counts over the real subtree, so linked folders and linked documents add nothing. The size is
// that of active versions; older versions are left out.
QString VArchive::FolderStatistics(int32_t id, const VCaller &caller)
{
    RequireFolderRight(id, VRight::See, caller);
    QList<int32_t> subtree;
    CollectSubtree(id, subtree);
    int64_t folders = 0;
    int64_t documents = 0;
    int64_t bytes = 0;
    // Only what the caller may see counts, so the figures reveal nothing
    // the rights hide.
    for (const int32_t folder : std::as_const(subtree)) {
        // Skips this folder alone. The subtree is a flat list, so visible folders below a hidden
        // one are still counted.
        if (!HasFolderRight(folder, VRight::See, caller))
            continue;
        // The folder asked about is not one of its own sub-folders, though its documents do count.
        if (folder != id)
            ++folders;
        VSqlStatement query = m_db.Prepare("SELECT d.security_class, v.size FROM documents d "
                                           "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
                                           "WHERE d.folder_id = ?1");
        query.Bind(1, folder);
        while (query.Step()) {
            // A document without a class has the rights of its folder, and See on that was checked
            // above. One with a class is judged by its mask.
            if (!caller.isAdmin && !query.IsNull("security_class") && (ClassMask(query.Int("security_class")) & VRight::See) == 0)
                continue;
            ++documents;
            bytes += query.Int64("size");
        }
    }
    return QStringLiteral("Папок: %1\r\nДокументов: %2\r\nОбъем: %3 байт")
        .arg(folders)
        .arg(documents)
        .arg(bytes);
}

// Returns -1 when no child has the name. Linked folders are not searched, so a link does not block
// a name. Top folders are not found either, as their parent_id is NULL.
int32_t VArchive::FindFolderByName(int32_t parentId, const QString &name)
{
    VSqlStatement query = m_db.Prepare("SELECT id FROM folders WHERE parent_id = ?1 AND name_key = ?2 ORDER BY id");
    query.Bind(1, parentId).Bind(2, NameKey(name));
    return query.Step() ? query.Int("id") : -1;
}

// Returns one page of ids and sets total to the number of visible matches. With five of them,
// start 2 and limit 2 return the third and fourth and set total to 5.
QList<int32_t> VArchive::FindFolders(const QString &text, int32_t start, int32_t limit, int32_t &total,
                                     const VCaller &caller)
{
    QList<int32_t> found;
    // instr takes the text literally, so "%" and "_" are ordinary characters here, unlike in LIKE.
    // The fixed order by id keeps pages consistent between calls.
    VSqlStatement query = m_db.Prepare("SELECT id FROM folders WHERE instr(name_key, ?1) > 0 ORDER BY id");
    query.Bind(1, NameKey(text));
    total = 0;
    while (query.Step()) {
        // Hidden folders are skipped before counting, so they shift no page and do not show in the
        // total.
        if (!HasFolderRight(query.Int("id"), VRight::See, caller))
            continue;
        if (total >= start && found.size() < limit)
            found.append(query.Int("id"));
        // Counting goes on after the page is full, which is why the loop has no early exit.
        ++total;
    }
    return found;
}
