// Versions of a document and the uploads that make them: the list of
// versions, the active one, deleting and commenting them, and the commit of
// an uploaded file into a new version.

#include "varchive.h"

#include "vfieldcheck.h"
#include "vprivatefiles.h"
#include "vservererror.h"
#include "vuploadwriter.h"

#include "vdocumentrecord.h"
#include "vservertime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>

QList<VArchiveVersion> VArchive::Versions(int32_t id)
{
    RequireDocument(id);
    QList<VArchiveVersion> versions;
    VSqlStatement query =
        m_db.Prepare("SELECT parent_number, number, comment FROM versions WHERE document_id = ?1 ORDER BY number");
    query.Bind(1, id);
    while (query.Step())
        versions.append({query.Int("parent_number"), query.Int("number"), query.Text("comment")});
    return versions;
}

void VArchive::SetActiveVersion(int32_t id, int32_t version, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Versions, caller);
    CheckNotHeldByOther(id, caller);
    const int32_t number = ResolveVersion(id, version);
    m_db.Prepare("UPDATE documents SET active_version = ?1 WHERE id = ?2").Bind(1, number).Bind(2, id).Run();
    LogEvent(caller.userId, VOperation::SetActiveVersion, VWorkLogRef::Document(id),
             QStringLiteral("Активной сделана версия %1").arg(number));
    transaction.Commit();
}

QStringList VArchive::DeleteVersion(int32_t id, int32_t version, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Versions, caller);
    CheckNotHeldByOther(id, caller);
    const int32_t number = ResolveVersion(id, version);
    // The active version is what every reader of the document gets: a client
    // whose list is older than another user's choice must not take it away.
    if (number == ActiveVersion(id))
        throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Нельзя удалить активную версию документа."));
    VSqlStatement count = m_db.Prepare("SELECT COUNT(*) AS versions FROM versions WHERE document_id = ?1");
    count.Bind(1, id);
    count.Step();
    if (count.Int("versions") <= 1)
        throw VServerError(VReplyCode::AccessDenied, QStringLiteral("Нельзя удалить единственную версию документа."));
    VSqlStatement row = m_db.Prepare("SELECT parent_number, edition FROM versions WHERE document_id = ?1 AND number = ?2");
    row.Bind(1, id).Bind(2, number);
    row.Step();
    const int32_t parent = row.Int("parent_number");
    const int32_t edition = row.Int("edition");
    m_db.Prepare("UPDATE versions SET parent_number = ?1 WHERE document_id = ?2 AND parent_number = ?3")
        .Bind(1, parent)
        .Bind(2, id)
        .Bind(3, number)
        .Run();
    m_db.Prepare("DELETE FROM versions WHERE document_id = ?1 AND number = ?2").Bind(1, id).Bind(2, number).Run();
    LogEvent(caller.userId, VOperation::DeleteVersion, VWorkLogRef::Document(id), QStringLiteral("Удалена версия %1").arg(number));
    transaction.Commit();
    return edition > 0 ? QStringList{ContentPath(id, edition)} : QStringList{};
}

void VArchive::SetVersionComment(int32_t id, int32_t version, const QString &text, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    CheckNotHeldByOther(id, caller);
    const int32_t number = ResolveVersion(id, version);
    LogEvent(caller.userId, VOperation::SetVersionComment, VWorkLogRef::Document(id), QStringLiteral("Изменен комментарий версии %1").arg(number));
    m_db.Prepare("UPDATE versions SET comment = ?1 WHERE document_id = ?2 AND number = ?3")
        .Bind(1, text)
        .Bind(2, id)
        .Bind(3, number)
        .Run();
    transaction.Commit();
}

VArchiveFile VArchive::File(int32_t id, int32_t version)
{
    const int32_t number = ResolveVersion(id, version);
    VSqlStatement query = m_db.Prepare("SELECT edition, size FROM versions WHERE document_id = ?1 AND number = ?2");
    query.Bind(1, id).Bind(2, number);
    if (!query.Step())
        throw VServerError::Missing();
    VArchiveFile file;
    if (query.Int("edition") > 0) {
        file.path = ContentPath(id, query.Int("edition"));
        file.size = query.Int64("size");
    }
    return file;
}

void VArchive::RequireUploadRight(int32_t id, bool firstFile, const VCaller &caller)
{
    if (firstFile) {
        VSqlStatement query = m_db.Prepare("SELECT d.author_id, v.edition FROM documents d JOIN versions v ON "
                                           "v.document_id = d.id AND v.number = d.active_version WHERE d.id = ?1");
        query.Bind(1, id);
        if (query.Step() && query.Int("author_id") == caller.userId && query.Int("edition") == 0) {
            RequireDocumentRight(id, VRight::See, caller);
            return;
        }
    }
    RequireDocumentRight(id, VRight::Modify, caller);
}

void VArchive::CheckUpload(int32_t id, bool firstFile, const VCaller &caller)
{
    RequireUploadRight(id, firstFile, caller);
    CheckNotHeldByOther(id, caller);
}

void VArchive::CommitUpload(const VArchiveUpload &upload, const VCaller &caller)
{
    QString placed;
    QString replaced;
    int32_t storedVersion = 0;
    try {
        VSqlTransaction transaction(m_db);
        // The holder and the rights may have changed while the bytes travelled.
        RequireUploadRight(upload.documentId, upload.firstFile, caller);
        CheckNotHeldByOther(upload.documentId, caller);
        VSqlStatement doc = m_db.Prepare("SELECT d.active_version, d.flags, v.edition FROM documents d JOIN versions v "
                                         "ON v.document_id = d.id AND v.number = d.active_version WHERE d.id = ?1");
        doc.Bind(1, upload.documentId);
        doc.Step();
        const int32_t active = doc.Int("active_version");
        const bool keepVersions = (static_cast<uint32_t>(doc.Int64("flags")) & VDocumentRecord::FlagNoVersions) == 0;
        // The first file of a document made without one fills its empty
        // version: the file becomes version 1, not 2.
        const bool activeHasFile = doc.Int("edition") > 0;
        const int32_t edition = NextEdition(upload.documentId);
        // The bytes first, then the name, then the row: after a power cut a
        // committed row always finds its whole file, and a file without a
        // row is an orphan the next start removes.
        if (!VDurable::SyncFile(upload.tempPath))
            throw VServerError(VReplyCode::Internal, QStringLiteral("Не удалось сохранить файл документа."));
        PassCommitStep(VCommitStep::FileSynced);
        placed = ContentPath(upload.documentId, edition);
        const QString folder = QFileInfo(placed).path();
        if (!QFileInfo::exists(folder)) {
            VPrivateFiles::MakeFolder(folder);
            VDurable::SyncFolder(ContentFolder());
        }
        QFile::remove(placed);
        if (!QFile::rename(upload.tempPath, placed)) {
            placed.clear();
            throw VServerError(VReplyCode::Internal, QStringLiteral("Не удалось сохранить файл документа."));
        }
        // Whoever made the file (an upload, a template copy, the admin
        // tools), the stored content is the server's alone.
        VPrivateFiles::RestrictFile(placed);
        PassCommitStep(VCommitStep::FilePlaced);
        if (!VDurable::SyncFolder(folder))
            throw VServerError(VReplyCode::Internal, QStringLiteral("Не удалось сохранить файл документа."));
        PassCommitStep(VCommitStep::FolderSynced);
        const QString now = NowText();
        const QString fileTime = TimeText(upload.fileTime.isValid() ? upload.fileTime : QDateTime::currentDateTimeUtc());
        if (upload.replaceActive || upload.firstFile || !keepVersions || !activeHasFile) {
            VSqlStatement old = m_db.Prepare("SELECT edition FROM versions WHERE document_id = ?1 AND number = ?2");
            old.Bind(1, upload.documentId).Bind(2, active);
            if (old.Step() && old.Int("edition") > 0)
                replaced = ContentPath(upload.documentId, old.Int("edition"));
            m_db.Prepare("UPDATE versions SET size = ?1, crc = ?2, edition = ?3, file_time = ?4, source_path = ?5, "
                         "author_id = ?6, comment = CASE WHEN ?7 <> '' THEN ?7 ELSE comment END "
                         "WHERE document_id = ?8 AND number = ?9")
                .Bind(1, upload.size)
                .Bind(2, upload.crc)
                .Bind(3, edition)
                .Bind(4, fileTime)
                .Bind(5, upload.sourcePath)
                .Bind(6, caller.userId)
                .Bind(7, upload.comment)
                .Bind(8, upload.documentId)
                .Bind(9, active)
                .Run();
            storedVersion = active;
        } else {
            VSqlStatement next = m_db.Prepare("SELECT MAX(number) + 1 AS number FROM versions WHERE document_id = ?1");
            next.Bind(1, upload.documentId);
            next.Step();
            const int32_t number = next.Int("number");
            m_db.Prepare("INSERT INTO versions(document_id, number, parent_number, comment, author_id, created, "
                         "file_time, size, crc, edition, source_path) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                         "?11)")
                .Bind(1, upload.documentId)
                .Bind(2, number)
                .Bind(3, active)
                .Bind(4, upload.comment)
                .Bind(5, caller.userId)
                .Bind(6, now)
                .Bind(7, fileTime)
                .Bind(8, upload.size)
                .Bind(9, upload.crc)
                .Bind(10, edition)
                .Bind(11, upload.sourcePath)
                .Run();
            m_db.Prepare("UPDATE documents SET active_version = ?1 WHERE id = ?2")
                .Bind(1, number)
                .Bind(2, upload.documentId)
                .Run();
            storedVersion = number;
        }
        LogEvent(caller.userId, VOperation::PutDocumentFile, VWorkLogRef::Document(upload.documentId),
                 QStringLiteral("Загружен файл (%1 байт)").arg(upload.size));
        transaction.Commit();
    } catch (...) {
        if (!placed.isEmpty())
            QFile::remove(placed);
        QFile::remove(upload.tempPath);
        throw;
    }
    PassCommitStep(VCommitStep::RowCommitted);
    if (!replaced.isEmpty()) {
        QFile::remove(replaced);
        PassCommitStep(VCommitStep::OldFileRemoved);
    }
    // The file is stored whether or not its words can be indexed.
    try {
        IndexDocumentText(upload.documentId, storedVersion);
    } catch (const std::exception &error) {
        qWarning("text of document %d not indexed: %s", upload.documentId, error.what());
    }
}

namespace {
std::atomic<VArchive::CommitProbe> g_commitProbe{nullptr};
} // namespace

void VArchive::SetCommitProbe(CommitProbe probe)
{
    g_commitProbe = probe;
}

void VArchive::PassCommitStep(VCommitStep step)
{
    if (const CommitProbe probe = g_commitProbe.load())
        probe(step);
}

int VArchive::RemoveOrphanContent()
{
    // The stored files lead: each bucket that holds any is checked against
    // the rows of its own documents only. An archive reads none of its rows
    // when it stores no file, and never holds the names of all of them (a
    // million documents read every version row and built every name before
    // the server listened: seconds, and a gigabyte of the archive read).
    int removed = 0;
    const QDir content(ContentFolder());
    static const QRegularExpression shape(QStringLiteral("^\\d+-\\d+$"));
    VSqlStatement query = m_db.Prepare(
        "SELECT document_id, edition FROM versions WHERE document_id BETWEEN ?1 AND ?2 AND edition > 0");
    for (const QString &bucket : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 first = bucket.toLongLong(&number) * 1000;
        if (!number)
            continue;
        QDir folder(content.filePath(bucket));
        const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
        if (names.isEmpty())
            continue;
        // Files the server put elsewhere than their own bucket are no one's.
        QSet<QString> named;
        if (bucket == QString::number(first / 1000)) {
            query.Bind(1, int64_t(first)).Bind(2, int64_t(first + 999));
            while (query.Step())
                named.insert(QStringLiteral("%1-%2").arg(query.Int("document_id")).arg(query.Int("edition")));
            query.Reset();
        }
        for (const QString &name : names) {
            if (!shape.match(name).hasMatch() || named.contains(name))
                continue;
            if (folder.remove(name))
                ++removed;
        }
    }
    return removed;
}
