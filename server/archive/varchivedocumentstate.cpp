// What is recorded about a document beside its file: properties and flags,
// signatures and resolutions, the parts of a compound document, registration
// numbers and the recognition state.

#include "varchive.h"

#include "vfieldcheck.h"
#include "vservererror.h"

#include "vdocumentrecord.h"
#include "vservertime.h"

// The name decides where a value goes: VersionComment is handed to SetVersionComment, ShortComment
// and WorkingDir are columns of documents, and other names become rows of document_properties. The
// version argument matters for VersionComment alone. DocumentProperty splits the names the same
// way, so a property that gets its own column must be added to both methods.
void VArchive::SetDocumentProperty(int32_t id, int32_t version, const QString &name, const QString &value,
                                   const VCaller &caller)
{
    // Handed over before the transaction below is opened; the checks and the log entry that follow
    // are for the other names.
    if (name == QLatin1String("VersionComment")) {
        SetVersionComment(id, version, value, caller);
        return;
    }
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    CheckNotHeldByOther(id, caller);
    // The log text carries at most the first 64 characters of the name, while the property row
    // below stores it whole.
    LogEvent(caller.userId, VOperation::SetDocumentProperty, VWorkLogRef::Document(id), QStringLiteral("Изменено свойство %1").arg(name.left(64)));
    if (name == QLatin1String("ShortComment")) {
        m_db.Prepare("UPDATE documents SET short_comment = ?1 WHERE id = ?2").Bind(1, value).Bind(2, id).Run();
    } else if (name == QLatin1String("WorkingDir")) {
        VFieldCheck::WorkingDir(value);
        m_db.Prepare("UPDATE documents SET working_dir = ?1 WHERE id = ?2").Bind(1, value).Bind(2, id).Run();
    } else {
        // Version 0 stands for the document as a whole. A call with version 3 still writes 0 here,
        // and DocumentProperty looks the name up under version 0.
        m_db.Prepare("INSERT OR REPLACE INTO document_properties(document_id, version, name, value) "
                     "VALUES(?1, 0, ?2, ?3)")
            .Bind(1, id)
            .Bind(2, name)
            .Bind(3, value)
            .Run();
    }
    transaction.Commit();
}

// Reads back what SetDocumentProperty stores, by the same split of names. A name with no stored
// row gives a null QString and no error.
QString VArchive::DocumentProperty(int32_t id, int32_t version, const QString &name)
{
    if (name == QLatin1String("VersionComment")) {
        // The query goes by the number ResolveVersion returns, not by the argument as it was
        // passed in.
        const int32_t number = ResolveVersion(id, version);
        VSqlStatement query = m_db.Prepare("SELECT comment FROM versions WHERE document_id = ?1 AND number = ?2");
        query.Bind(1, id).Bind(2, number);
        query.Step();
        return query.Text("comment");
    }
    const VArchiveDocument document = Document(id);
    if (name == QLatin1String("ShortComment"))
        return document.shortComment;
    if (name == QLatin1String("WorkingDir"))
        return document.workingDir;
    VSqlStatement query =
        m_db.Prepare("SELECT value FROM document_properties WHERE document_id = ?1 AND version = 0 AND name = ?2");
    query.Bind(1, id).Bind(2, name);
    return query.Step() ? query.Text("value") : QString();
}

// The two low bits are not the client's to change. Stored flags 2 and a client's 5 give (5 & ~3) |
// (2 & 3) = 6: the client's 4 is taken, its 1 is dropped and the stored 2 stays. The methods for
// signatures and subordinate documents below keep the signed and compound flags up to date.
void VArchive::SetDocumentFlags(int32_t id, uint32_t flags, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    CheckNotHeldByOther(id, caller);
    LogEvent(caller.userId, VOperation::SetDocumentFlags, VWorkLogRef::Document(id), QStringLiteral("Изменены признаки документа"));
    // Whether a document is compound or signed follows from its links and
    // signatures, not from what a client claims.
    m_db.Prepare("UPDATE documents SET flags = (?1 & ~3) | (flags & 3) WHERE id = ?2")
        .Bind(1, flags)
        .Bind(2, id)
        .Run();
    transaction.Commit();
}

// A signature belongs to one version and one user, while the signed flag belongs to the document,
// so signing version 2 marks the document as a whole. The row is written under the caller's own
// id; there is no way here to sign for somebody else.
void VArchive::SignDocument(int32_t id, int32_t version, const QString &resolution, const QString &comment,
                            const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Sign, caller);
    const int32_t number = ResolveVersion(id, version);
    m_db.Prepare("INSERT OR REPLACE INTO signatures(document_id, version, user_id, signed_at, resolution, comment) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
        .Bind(1, id)
        .Bind(2, number)
        .Bind(3, caller.userId)
        .Bind(4, NowText())
        .Bind(5, resolution)
        .Bind(6, comment)
        .Run();
    // OR-ing the bit in leaves the other flags alone and changes nothing when the document is
    // already signed.
    m_db.Prepare("UPDATE documents SET flags = flags | ?1 WHERE id = ?2").Bind(1, uint32_t(VDocumentRecord::FlagSigned)).Bind(2, id).Run();
    LogEvent(caller.userId, VOperation::SignDocument, VWorkLogRef::Document(id), QStringLiteral("Документ подписан"));
    transaction.Commit();
}

// Takes back the caller's own signature on one version. Signatures of other users, and the
// caller's on other versions, stay.
void VArchive::RemoveSignature(int32_t id, int32_t version, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Sign, caller);
    const int32_t number = ResolveVersion(id, version);
    m_db.Prepare("DELETE FROM signatures WHERE document_id = ?1 AND version = ?2 AND user_id = ?3")
        .Bind(1, id)
        .Bind(2, number)
        .Bind(3, caller.userId)
        .Run();
    // The count belongs to the DELETE, so it is read before the UPDATE below runs. Zero means the
    // caller had no signature on this version.
    if (m_db.Changes() == 0)
        throw VServerError::Missing();
    // The subquery looks at signatures of the whole document, whatever the version or user. If
    // users 5 and 8 have signed and 5 withdraws, the row of 8 keeps the flag; once 8 withdraws
    // too, it is cleared. This must follow the DELETE, or the row being removed would still count.
    m_db.Prepare("UPDATE documents SET flags = flags & ~?1 WHERE id = ?2 AND NOT EXISTS "
                 "(SELECT 1 FROM signatures WHERE document_id = ?2)")
        .Bind(1, uint32_t(VDocumentRecord::FlagSigned))
        .Bind(2, id)
        .Run();
    LogEvent(caller.userId, VOperation::RemoveSignature, VWorkLogRef::Document(id), QStringLiteral("Подпись снята"));
    transaction.Commit();
}

// Gives the most recent signature on the version, whoever made it; older ones are not reported. An
// unsigned version yields a default VArchiveSignature and no error.
VArchiveSignature VArchive::DocumentState(int32_t id, int32_t version)
{
    const int32_t number = ResolveVersion(id, version);
    // Times are ordered as stored text, so their format has to sort by time. The rowid decides
    // between signatures with the same time, the higher one winning.
    VSqlStatement query = m_db.Prepare("SELECT user_id, signed_at, resolution FROM signatures WHERE document_id = ?1 "
                                       "AND version = ?2 ORDER BY signed_at DESC, rowid DESC");
    query.Bind(1, id).Bind(2, number);
    VArchiveSignature signature;
    if (query.Step()) {
        signature.userId = query.Int("user_id");
        signature.signedAt = TimeFromText(query.Text("signed_at"));
        signature.resolution = query.Text("resolution");
    }
    return signature;
}

// Parts the caller may not see are left out without notice, so the list can be shorter than the
// stored links, or empty for a compound document.
QList<VArchiveCompoundLink> VArchive::SubordinateDocuments(int32_t masterId, const VCaller &caller)
{
    RequireDocumentRight(masterId, VRight::See, caller);
    QList<VArchiveCompoundLink> links;
    VSqlStatement query = m_db.Prepare(
        "SELECT master_id, part_id, folder, file_name, carried FROM compound_links WHERE master_id = ?1 ORDER BY rowid");
    query.Bind(1, masterId);
    while (query.Step())
        links.append({query.Int("master_id"), query.Int("part_id"), query.Text("folder"), query.Text("file_name"), query.Int("carried")});
    // Rights are looked up after the rows have been read, so these lookups do not run while the
    // query is still being stepped.
    links.removeIf([&](const VArchiveCompoundLink &link) { return !HasDocumentRight(link.partId, VRight::See, caller); });
    return links;
}

// The two ends need different rights. The master is changed, so it needs Modify and must not be
// held by another user; the part is merely referred to, so See is enough.
void VArchive::AddSubordinateDocument(const VArchiveCompoundLink &link, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(link.masterId, VRight::Modify, caller);
    RequireDocumentRight(link.partId, VRight::See, caller);
    CheckNotHeldByOther(link.masterId, caller);
    LogEvent(caller.userId, VOperation::AddSubordinateDocument, VWorkLogRef::Document(link.masterId),
             QStringLiteral("Добавлен подчиненный документ %1").arg(link.partId));
    m_db.Prepare("INSERT OR REPLACE INTO compound_links(master_id, part_id, folder, file_name, carried) "
                 "VALUES(?1, ?2, ?3, ?4, ?5)")
        .Bind(1, link.masterId)
        .Bind(2, link.partId)
        .Bind(3, link.folder)
        .Bind(4, link.fileName)
        .Bind(5, link.carried)
        .Run();
    // Written in the same transaction as the link, so the flag and compound_links change together.
    // RemoveSubordinateDocument clears it with the last link.
    m_db.Prepare("UPDATE documents SET flags = flags | ?1 WHERE id = ?2").Bind(1, uint32_t(VDocumentRecord::FlagCompound)).Bind(2, link.masterId).Run();
    transaction.Commit();
}

// Removes the link alone: the part stays a document in its own right, and no right on it is asked
// for.
void VArchive::RemoveSubordinateDocument(int32_t masterId, int32_t partId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(masterId, VRight::Modify, caller);
    CheckNotHeldByOther(masterId, caller);
    LogEvent(caller.userId, VOperation::RemoveSubordinateDocument, VWorkLogRef::Document(masterId), QStringLiteral("Удален подчиненный документ %1").arg(partId));
    m_db.Prepare("DELETE FROM compound_links WHERE master_id = ?1 AND part_id = ?2").Bind(1, masterId).Bind(2, partId).Run();
    // Zero rows means the part was not linked to this master. The throw leaves before Commit().
    if (m_db.Changes() == 0)
        throw VServerError::Missing();
    // A master with parts 11 and 12 keeps the flag when 11 goes and loses it when 12 goes, because
    // no link is left then.
    m_db.Prepare("UPDATE documents SET flags = flags & ~?1 WHERE id = ?2 AND NOT EXISTS "
                 "(SELECT 1 FROM compound_links WHERE master_id = ?2)")
        .Bind(1, uint32_t(VDocumentRecord::FlagCompound))
        .Bind(2, masterId)
        .Run();
    transaction.Commit();
}

// Numbers run separately for each pair of folder and kind. A proposal uses its number up: the
// counter is stored whether or not a document is registered under it, so the next call goes
// higher.
QString VArchive::ProposeRegistrationNumber(int32_t folderId, int32_t kind, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireFolderRight(folderId, VRight::Create, caller);
    VSqlStatement counter =
        m_db.Prepare("SELECT last_number FROM registration_counters WHERE folder_id = ?1 AND kind = ?2");
    counter.Bind(1, folderId).Bind(2, kind);
    int64_t number = counter.Step() ? counter.Int64("last_number") : 0;
    // Documents may already hold numbers above the counter, and these are stepped over. With
    // last_number 7 and 8 and 9 in use, the loop tries 8, 9 and 10 and settles on 10. Without a
    // counter row the first number tried is 1.
    do {
        ++number;
    } while (RegistrationNumberUsed(folderId, kind, QString::number(number)));
    m_db.Prepare("INSERT OR REPLACE INTO registration_counters(folder_id, kind, last_number) VALUES(?1, ?2, ?3)")
        .Bind(1, folderId)
        .Bind(2, kind)
        .Bind(3, number)
        .Run();
    transaction.Commit();
    return QString::number(number);
}

// The kind is matched against documents.category. RequireFolder comes first so that an unknown
// folder is an error and does not pass for a free number.
bool VArchive::RegistrationNumberUsed(int32_t folderId, int32_t kind, const QString &number)
{
    RequireFolder(folderId);
    VSqlStatement query =
        m_db.Prepare("SELECT 1 FROM documents WHERE folder_id = ?1 AND category = ?2 AND reg_no = ?3 LIMIT 1");
    query.Bind(1, folderId).Bind(2, kind).Bind(3, number);
    return query.Step();
}

// Writing one's own resolution takes no more than See. A userId of 0 from caller 5 makes 5 the
// author, and so does an explicit 5; a userId of 9 goes through the stricter checks for another
// author.
void VArchive::SetResolution(const VArchiveResolution &resolution, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(resolution.documentId, VRight::See, caller);
    // A resolution always has an author: none named is the caller himself.
    // Writing down (or taking back) another user's resolution, as a clerk
    // does for the head of the office, needs the right to change the document.
    const int32_t author = resolution.userId > 0 ? resolution.userId : caller.userId;
    if (author != caller.userId) {
        RequireDocumentRight(resolution.documentId, VRight::Modify, caller);
        RequireSubject(author, false);
        if (Subject(author).isGroup)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Автором резолюции может быть только пользователь."));
    }
    // One resolution per author: a new text replaces the old one, an empty
    // text takes it back.
    m_db.Prepare("DELETE FROM resolutions WHERE document_id = ?1 AND user_id = ?2")
        .Bind(1, resolution.documentId)
        .Bind(2, author)
        .Run();
    // The number of deleted rows is not looked at, so taking back a resolution that does not exist
    // passes without an error.
    if (resolution.text.isEmpty()) {
        LogEvent(caller.userId, VOperation::SetResolution, VWorkLogRef::Document(resolution.documentId),
                 QStringLiteral("Удалена резолюция"));
    } else {
        LogEvent(caller.userId, VOperation::SetResolution, VWorkLogRef::Document(resolution.documentId),
                 QStringLiteral("Записана резолюция"));
        m_db.Prepare("INSERT INTO resolutions(document_id, user_id, text, date) VALUES(?1, ?2, ?3, ?4)")
            .Bind(1, resolution.documentId)
            .Bind(2, author)
            .Bind(3, resolution.text)
            .Bind(4, TimeText(resolution.date.isValid() ? resolution.date : QDateTime::currentDateTimeUtc()))
            .Run();
    }
    transaction.Commit();
}

// A user without a resolution on the document is reported as Missing, not as an empty text.
// Approvals returns an empty list when there are none.
VArchiveResolution VArchive::Resolution(int32_t documentId, int32_t userId)
{
    RequireDocument(documentId);
    VSqlStatement query =
        m_db.Prepare("SELECT text, date FROM resolutions WHERE document_id = ?1 AND user_id = ?2 ORDER BY id DESC");
    query.Bind(1, documentId).Bind(2, userId);
    if (!query.Step())
        throw VServerError::Missing();
    return {documentId, userId, query.Text("text"), TimeFromText(query.Text("date"))};
}

QList<VArchiveResolution> VArchive::Approvals(int32_t documentId)
{
    RequireDocument(documentId);
    QList<VArchiveResolution> approvals;
    VSqlStatement query =
        m_db.Prepare("SELECT user_id, text, date FROM resolutions WHERE document_id = ?1 ORDER BY id");
    query.Bind(1, documentId);
    while (query.Step())
        approvals.append({documentId, query.Int("user_id"), query.Text("text"), TimeFromText(query.Text("date"))});
    return approvals;
}

// The status and strategy are stored as given, under the resolved version number, which is also
// the number RecognitionState searches by.
void VArchive::SetRecognitionState(int32_t id, int32_t version, int32_t status, int32_t strategy,
                                   const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    const int32_t number = ResolveVersion(id, version);
    LogEvent(caller.userId, VOperation::Extended, VWorkLogRef::Document(id), QStringLiteral("Изменено состояние распознавания"));
    m_db.Prepare("INSERT OR REPLACE INTO recognition(document_id, version, status, strategy) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, id)
        .Bind(2, number)
        .Bind(3, status)
        .Bind(4, strategy)
        .Run();
    transaction.Commit();
}

// A version with no recognition row reads as {0, 0}, the same as a row that holds two zeros, so
// callers cannot tell the two apart.
std::pair<int32_t, int32_t> VArchive::RecognitionState(int32_t id, int32_t version)
{
    const int32_t number = ResolveVersion(id, version);
    VSqlStatement query = m_db.Prepare("SELECT status, strategy FROM recognition WHERE document_id = ?1 AND version = ?2");
    query.Bind(1, id).Bind(2, number);
    if (!query.Step())
        return {0, 0};
    return {query.Int("status"), query.Int("strategy")};
}
