#include "varchive.h"
#include "varchiveschema.h"

#include "vfieldcheck.h"
#include "vprivatefiles.h"
#include "vservererror.h"
#include "vuploadwriter.h"

#include "vbytebuffer.h"
#include "vcp1251.h"
#include "vdocumentrecord.h"
#include "vservertime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t kFlagCompound = VDocumentRecord::FlagCompound;
constexpr uint32_t kFlagSigned = VDocumentRecord::FlagSigned;
constexpr uint32_t kFlagImportant = VDocumentRecord::FlagImportant;
constexpr uint32_t kFlagNoVersions = VDocumentRecord::FlagNoVersions;
// The answer to a change of a signed document's card.
constexpr int32_t kDocumentSigned = 418;

const char kDocumentColumns[] =
    "SELECT d.id, d.name, d.extension, v.size, d.flags, d.author_id, d.holder_id, d.created, "
    "CASE WHEN v.file_time <> '' THEN v.file_time ELSE v.created END AS modified, "
    "CASE WHEN v.edition > 0 THEN v.number ELSE 0 END AS version, v.author_id AS version_author_id, v.crc, d.cost, "
    "d.working_dir, d.short_comment, d.spare, v.edition, d.folder_id, d.category, d.doc_kind, d.correspondent, "
    "d.correspondent_date, d.correspondent_reg_no, d.reg_no, d.pages, d.copies, d.reply_to_reg_no, "
    "d.storage_place, d.reply_reg_no, d.reply_date, d.sent_to, d.encoding, d.intentions, d.loan_date, "
    "d.return_date, d.security_class FROM documents d ";
// Its home folder and, past the record's columns, its class decide the
// document's rights (see HomeOf).

// Where each column of that select stands: PackDocumentRow and the list's
// walk read a row by position, not by looking up the name of each of its
// values, as a list reads hundreds of thousands of them.
enum DocumentColumn : int {
    ColumnId,
    ColumnName,
    ColumnExtension,
    ColumnSize,
    ColumnFlags,
    ColumnAuthorId,
    ColumnHolderId,
    ColumnCreated,
    ColumnModified,
    ColumnVersion,
    ColumnVersionAuthorId,
    ColumnCrc,
    ColumnCost,
    ColumnWorkingDir,
    ColumnShortComment,
    ColumnSpare,
    ColumnEdition,
    ColumnFolderId,
    ColumnCategory,
    ColumnDocKind,
    ColumnCorrespondent,
    ColumnCorrespondentDate,
    ColumnCorrespondentRegNo,
    ColumnRegNo,
    ColumnPages,
    ColumnCopies,
    ColumnReplyToRegNo,
    ColumnStoragePlace,
    ColumnReplyRegNo,
    ColumnReplyDate,
    ColumnSentTo,
    ColumnEncoding,
    ColumnIntentions,
    ColumnLoanDate,
    ColumnReturnDate,
    ColumnSecurityClass,
};

// A version without a file yet (a card, or a new document before its first
// upload) is told as version 0, which clients take for "no file".
// The document with a chosen version (?2) or its active one.
const QByteArray kDocumentOfVersion = QByteArray(kDocumentColumns) +
    "JOIN versions v ON v.document_id = d.id AND v.number = ?2 WHERE d.id = ?1";
const QByteArray kDocumentOfActiveVersion = QByteArray(kDocumentColumns) +
    "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version WHERE d.id = ?1";
const QByteArray kDocumentVersions = QByteArray(kDocumentColumns) +
    "JOIN versions v ON v.document_id = d.id WHERE d.id = ?1 ORDER BY v.number";
const VSqlQuery kDocumentOfVersionQuery(kDocumentOfVersion);
const VSqlQuery kDocumentVersionsQuery(kDocumentVersions);
const VSqlQuery kDocumentOfActiveVersionQuery(kDocumentOfActiveVersion);

// What decides the rights of a document read with kDocumentColumns: its
// home folder, and its class when it has one of its own. Read by position,
// as every get-document and every listed row comes here.
struct RowHome
{
    int32_t folder;
    bool classed;
    int32_t classId;
};

RowHome HomeOf(const VSqlStatement &row)
{
    const bool classed = !row.IsNull(ColumnSecurityClass);
    return {row.Int(ColumnFolderId), classed, classed ? row.Int(ColumnSecurityClass) : 0};
}

VArchiveDocument ReadDocument(const VSqlStatement &q)
{
    VArchiveDocument d;
    d.id = q.Int("id");
    d.name = q.Text("name");
    d.extension = q.Text("extension");
    d.size = q.Int64("size");
    d.flags = static_cast<uint32_t>(q.Int64("flags"));
    d.authorId = q.Int("author_id");
    d.holderId = q.Int("holder_id");
    d.created = VArchive::TimeFromText(q.Text("created"));
    d.modified = VArchive::TimeFromText(q.Text("modified"));
    d.version = q.Int("version");
    d.versionAuthorId = q.Int("version_author_id");
    d.crc = static_cast<uint32_t>(q.Int64("crc"));
    d.cost = q.Int("cost");
    d.workingDir = q.Text("working_dir");
    d.shortComment = q.Text("short_comment");
    d.spare = q.Int("spare");
    d.edition = q.Int("edition");
    d.folderId = q.Int("folder_id");
    d.category = q.Int("category");
    d.docKind = q.Text("doc_kind");
    d.correspondent = q.Text("correspondent");
    d.correspondentDate = VArchive::TimeFromText(q.Text("correspondent_date"));
    d.correspondentRegNo = q.Text("correspondent_reg_no");
    d.regNo = q.Text("reg_no");
    d.pages = q.Int("pages");
    d.copies = q.Int("copies");
    d.replyToRegNo = q.Text("reply_to_reg_no");
    d.storagePlace = q.Text("storage_place");
    d.replyRegNo = q.Text("reply_reg_no");
    d.replyDate = VArchive::TimeFromText(q.Text("reply_date"));
    d.sentTo = q.Text("sent_to");
    d.encoding = q.Text("encoding");
    d.intentions = q.Text("intentions");
    d.loanDate = VArchive::TimeFromText(q.Text("loan_date"));
    d.returnDate = VArchive::TimeFromText(q.Text("return_date"));
    return d;
}

// The packed record's fixed part: fifteen integers, six times and the
// lengths of its fourteen texts.
constexpr int kPackedDocumentTexts = 14;
constexpr int64_t kPackedDocumentFixed = 15 * 4 + 6 * VServerTime::kWireSize + kPackedDocumentTexts * 4;

// A document record's packed form written straight into memory made ready
// for the whole record beforehand, instead of checking the room for each
// field: a list packs hundreds of thousands of them.
class VRecordWriter
{
public:
    explicit VRecordWriter(char *out) : m_out(out) {}
    char *End() const { return m_out; }

    template <typename T>
    void Put(T value)
    {
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(m_out, &value, sizeof value);
        m_out += sizeof value;
    }

    // A stored text as VByteBuffer::PutString writes the QString read from
    // it: its length in UTF-16 units, then a Windows-1251 byte each (never
    // more than the text's UTF-8 bytes). Plain ASCII and well-formed two- and
    // three-byte sequences (Cyrillic, typographic marks) are converted here;
    // anything else takes the QString route, so the bytes are the same
    // either way.
    void PutStoredText(QByteArrayView utf8)
    {
        const auto *in = reinterpret_cast<const unsigned char *>(utf8.data());
        const qsizetype n = utf8.size();
        char *out = m_out + 4;
        int32_t units = 0;
        for (qsizetype i = 0; i < n;) {
            const unsigned char b = in[i];
            char16_t unit;
            if (b < 0x80) {
                out[units++] = static_cast<char>(b);
                ++i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
                unit = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
                i += 2;
            } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (in[i + 1] & 0xC0) == 0x80
                       && (in[i + 2] & 0xC0) == 0x80) {
                unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F));
                // Overlong forms, surrogates and the byte-order mark go the long way.
                if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFEFF)
                    return PutTextTheLongWay(utf8);
                i += 3;
            } else {
                return PutTextTheLongWay(utf8);
            }
            // The Cyrillic letters А..я lie in one run in both: the common
            // case needs no table.
            if (unit >= 0x410 && unit <= 0x44F) {
                out[units++] = static_cast<char>(0xC0 + (unit - 0x410));
                continue;
            }
            const unsigned char byte = VCp1251::CharToByte(unit);
            out[units++] = byte ? static_cast<char>(byte) : '?';
        }
        Put(units);
        m_out += units;
    }

    // A stored time as the wire time of VArchive::TimeFromText of its text.
    void PutStoredTime(QByteArrayView text)
    {
        // A document's times, and those of documents filed together, are
        // mostly the same moment: the last one read is kept.
        struct Kept
        {
            char text[19] = {};
            char wire[VServerTime::kWireSize] = {};
            bool known = false;
        };
        thread_local Kept kept;
        if (kept.known && text.size() == 19 && std::memcmp(text.data(), kept.text, 19) == 0) {
            std::memcpy(m_out, kept.wire, VServerTime::kWireSize);
            m_out += VServerTime::kWireSize;
            return;
        }
        char *const wire = m_out;
        PutTimeOf(text);
        if (text.size() == 19) {
            std::memcpy(kept.text, text.data(), 19);
            std::memcpy(kept.wire, wire, VServerTime::kWireSize);
            kept.known = true;
        }
    }

private:
    void PutTimeOf(QByteArrayView text)
    {
        int fields[6] = {};
        switch (ReadStoredTime(text, fields)) {
        case StoredTime::None:
            // The empty (all-zero) wire time, as VServerTime().
            std::memset(m_out, 0, VServerTime::kWireSize);
            m_out += VServerTime::kWireSize;
            return;
        case StoredTime::Fields:
            // VServerTime::Write's layout: six 16-bit fields, a zero 32-bit one.
            for (const int field : fields)
                Put(static_cast<int16_t>(field));
            Put(int32_t(0));
            return;
        case StoredTime::NotAscii:
            PutTimeTheLongWay(text);
            return;
        }
    }

    // The rare forms, out of the way of the common ones: a thread woken for
    // a request runs the packing on cold caches, and every line of code it
    // skips is one it does not fetch.
    [[gnu::noinline, gnu::cold]] void PutTimeTheLongWay(QByteArrayView text)
    {
        VByteBuffer wire(VServerTime::kWireSize);
        wire.SetPosition(0);
        VServerTime::FromUtc(VArchive::TimeFromText(QString::fromUtf8(text))).Write(wire);
        std::memcpy(m_out, wire.Data(), VServerTime::kWireSize);
        m_out += VServerTime::kWireSize;
    }

    [[gnu::noinline, gnu::cold]] void PutTextTheLongWay(QByteArrayView utf8)
    {
        const QString text = QString::fromUtf8(utf8);
        const auto units = static_cast<int32_t>(text.size());
        Put(units);
        VCp1251::FromUnicode(text, m_out, units);
        m_out += units;
    }

    enum class StoredTime { None, Fields, NotAscii };
    // The fields of a stored time "yyyy-MM-ddTHH:mm:ss" (the separators
    // unread, as TimeFromText does). A text that is no valid time is none;
    // one with other than ASCII is left to TimeFromText itself.
    static StoredTime ReadStoredTime(QByteArrayView text, int (&fields)[6])
    {
        if (text.isEmpty())
            return StoredTime::None;
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return StoredTime::NotAscii;
        }
        if (text.size() != 19)
            return StoredTime::None;
        constexpr int kStarts[6] = {0, 5, 8, 11, 14, 17};
        constexpr int kLengths[6] = {4, 2, 2, 2, 2, 2};
        for (int f = 0; f < 6; ++f) {
            for (int i = 0; i < kLengths[f]; ++i) {
                const char c = text[kStarts[f] + i];
                if (c < '0' || c > '9')
                    return StoredTime::None;
                fields[f] = fields[f] * 10 + (c - '0');
            }
        }
        // QDate's and QTime's validity, checked here: a list has two times
        // a row.
        const int year = fields[0];
        const int month = fields[1];
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        static constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool validDate = year != 0 && month >= 1 && month <= 12 && fields[2] >= 1
            && fields[2] <= kMonthDays[month] + (month == 2 && leap ? 1 : 0);
        const bool validClock = fields[3] <= 23 && fields[4] <= 59 && fields[5] <= 59;
        return validDate && validClock ? StoredTime::Fields : StoredTime::None;
    }

    char *m_out;
};

void CheckDocumentName(const QString &name)
{
    VFieldCheck::DocumentName(name);
}

// Every field of a document record that clients turn into file names or paths.
void CheckDocumentFields(const VArchiveDocument &document)
{
    VFieldCheck::DocumentName(document.name);
    VFieldCheck::Extension(document.extension);
    VFieldCheck::WorkingDir(document.workingDir);
}

} // namespace

void VArchive::RequireDocument(int32_t id)
{
    VSqlStatement query = m_db.Prepare("SELECT 1 FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
}

void VArchive::CheckNotHeldByOther(int32_t id, const VCaller &caller)
{
    VSqlStatement query = m_db.Prepare("SELECT holder_id FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    const int32_t holder = query.Int("holder_id");
    if (holder != 0 && holder != caller.userId)
        throw VServerError::TakenByOther();
}

int32_t VArchive::ActiveVersion(int32_t id)
{
    VSqlStatement query = m_db.Prepare("SELECT active_version FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return query.Int("active_version");
}

int32_t VArchive::ResolveVersion(int32_t id, int32_t version)
{
    const int32_t active = ActiveVersion(id);
    if (version == 0)
        return active;
    VSqlStatement query = m_db.Prepare("SELECT 1 FROM versions WHERE document_id = ?1 AND number = ?2");
    query.Bind(1, id).Bind(2, version);
    if (!query.Step())
        throw VServerError::Missing();
    return version;
}

int32_t VArchive::NextEdition(int32_t id)
{
    m_db.Prepare("UPDATE documents SET last_edition = last_edition + 1 WHERE id = ?1").Bind(1, id).Run();
    VSqlStatement query = m_db.Prepare("SELECT last_edition FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    return query.Int("last_edition");
}

QStringList VArchive::ContentFilesOfDocument(int32_t id)
{
    QStringList files;
    VSqlStatement query = m_db.Prepare("SELECT edition FROM versions WHERE document_id = ?1 AND edition > 0");
    query.Bind(1, id);
    while (query.Step())
        files.append(ContentPath(id, query.Int("edition")));
    return files;
}

void VArchive::RemoveDocumentRows(int32_t id)
{
    // The remaining tables follow by cascade.
    m_db.Prepare("DELETE FROM compound_links WHERE part_id = ?1").Bind(1, id).Run();
    m_db.Prepare("DELETE FROM documents WHERE id = ?1").Bind(1, id).Run();
}

VSqlStatement VArchive::DocumentRow(int32_t id, int32_t version)
{
    VSqlStatement query = m_db.Prepare(version == 0 ? kDocumentOfActiveVersionQuery : kDocumentOfVersionQuery);
    query.Bind(1, id);
    if (version != 0)
        query.Bind(2, version);
    if (!query.Step())
        throw VServerError::Missing();
    return query;
}

VArchiveDocument VArchive::Document(int32_t id, int32_t version)
{
    return ReadDocument(DocumentRow(id, version));
}

VArchiveDocument VArchive::SeenDocument(int32_t id, int32_t version, const VCaller &caller)
{
    return ReadDocument(SeenDocumentRow(id, version, caller));
}

VSqlStatement VArchive::SeenDocumentRow(int32_t id, int32_t version, const VCaller &caller)
{
    // A version that does not exist and a document the caller may not see
    // are refused alike.
    VSqlStatement row = DocumentRow(id, version);
    const RowHome home = HomeOf(row);
    if ((HomeAndClassRights(home.folder, home.classed, home.classId, caller) & VRight::See) == 0)
        throw VServerError::Missing();
    return row;
}

void VArchive::VisitSeenVersionRows(int32_t id, const VCaller &caller,
                                    const std::function<void(const VSqlStatement &)> &visit)
{
    VSqlStatement rows = m_db.Prepare(kDocumentVersionsQuery);
    rows.Bind(1, id);
    bool more = rows.Step();
    // Rights belong to the document, so every row of it answers alike.
    if (!more)
        throw VServerError::Missing();
    const RowHome home = HomeOf(rows);
    if ((HomeAndClassRights(home.folder, home.classed, home.classId, caller) & VRight::See) == 0)
        throw VServerError::Missing();
    while (more) {
        visit(rows);
        more = rows.Step();
    }
}

// The field order of the document record's packed form, from the columns
// ReadDocument reads.
void VArchive::PackDocumentRow(const VSqlStatement &q, VByteBuffer &buffer)
{
    // The texts first: the room the record needs follows from their lengths.
    const QByteArrayView name = q.TextBytes(ColumnName);
    const QByteArrayView extension = q.TextBytes(ColumnExtension);
    const QByteArrayView workingDir = q.TextBytes(ColumnWorkingDir);
    const QByteArrayView shortComment = q.TextBytes(ColumnShortComment);
    const QByteArrayView docKind = q.TextBytes(ColumnDocKind);
    const QByteArrayView correspondent = q.TextBytes(ColumnCorrespondent);
    const QByteArrayView correspondentRegNo = q.TextBytes(ColumnCorrespondentRegNo);
    const QByteArrayView regNo = q.TextBytes(ColumnRegNo);
    const QByteArrayView replyToRegNo = q.TextBytes(ColumnReplyToRegNo);
    const QByteArrayView storagePlace = q.TextBytes(ColumnStoragePlace);
    const QByteArrayView replyRegNo = q.TextBytes(ColumnReplyRegNo);
    const QByteArrayView sentTo = q.TextBytes(ColumnSentTo);
    const QByteArrayView encoding = q.TextBytes(ColumnEncoding);
    const QByteArrayView intentions = q.TextBytes(ColumnIntentions);
    const int64_t room = kPackedDocumentFixed + name.size() + extension.size() + workingDir.size()
        + shortComment.size() + docKind.size() + correspondent.size() + correspondentRegNo.size() + regNo.size()
        + replyToRegNo.size() + storagePlace.size() + replyRegNo.size() + sentTo.size() + encoding.size()
        + intentions.size();
    const int32_t start = buffer.Position();
    if (start + room > INT32_MAX)
        throw std::length_error("document record too long");
    if (start + room > buffer.Capacity()) {
        buffer.PutZeros(static_cast<int32_t>(room));
        buffer.SetPosition(start);
    }
    VRecordWriter out(buffer.Data() + start);
    out.Put(q.Int(ColumnId));
    out.PutStoredText(name);
    out.PutStoredText(extension);
    out.Put(static_cast<int32_t>(q.Int64(ColumnSize)));
    out.Put(static_cast<uint32_t>(q.Int64(ColumnFlags)));
    out.Put(q.Int(ColumnAuthorId));
    out.Put(q.Int(ColumnHolderId));
    out.PutStoredTime(q.TextBytes(ColumnCreated));
    out.PutStoredTime(q.TextBytes(ColumnModified));
    out.Put(q.Int(ColumnVersion));
    out.Put(q.Int(ColumnVersionAuthorId));
    out.Put(static_cast<uint32_t>(q.Int64(ColumnCrc)));
    out.Put(q.Int(ColumnCost));
    out.PutStoredText(workingDir);
    out.PutStoredText(shortComment);
    out.Put(q.Int(ColumnSpare));
    out.Put(q.Int(ColumnEdition));
    out.Put(q.Int(ColumnFolderId));
    out.Put(q.Int(ColumnCategory));
    out.PutStoredText(docKind);
    out.PutStoredText(correspondent);
    out.PutStoredTime(q.TextBytes(ColumnCorrespondentDate));
    out.PutStoredText(correspondentRegNo);
    out.PutStoredText(regNo);
    out.Put(q.Int(ColumnPages));
    out.Put(q.Int(ColumnCopies));
    out.PutStoredText(replyToRegNo);
    out.PutStoredText(storagePlace);
    out.PutStoredText(replyRegNo);
    out.PutStoredTime(q.TextBytes(ColumnReplyDate));
    out.PutStoredText(sentTo);
    out.PutStoredText(encoding);
    out.PutStoredText(intentions);
    out.PutStoredTime(q.TextBytes(ColumnLoanDate));
    out.PutStoredTime(q.TextBytes(ColumnReturnDate));
    buffer.SetPosition(static_cast<int32_t>(out.End() - buffer.Data()));
}

namespace {
// Walks the document ids of the folder in order and looks each row up, so
// no sort of whole rows is needed however large the folder.
const char kFolderDocumentsQuery[] =
    "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
    "WHERE d.id IN (SELECT id FROM documents WHERE folder_id = ?1 AND id > ?2 UNION "
    "SELECT document_id FROM document_links WHERE folder_id = ?1 AND document_id > ?2) ORDER BY d.id";
const QByteArray kFolderDocuments = QByteArray(kDocumentColumns) + kFolderDocumentsQuery;
// The documents of folder ?1 after id ?2, and those linked into it, each in
// id order straight from an index: merged while they are read, the two need
// no temporary table and no sort.
const VSqlQuery kHomedDocuments(QByteArray(kDocumentColumns) +
                                "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
                                "WHERE d.folder_id = ?1 AND d.id > ?2 ORDER BY d.id");
const VSqlQuery kLinkedDocuments(QByteArray(kDocumentColumns) +
                                 "JOIN document_links l ON l.document_id = d.id "
                                 "JOIN versions v ON v.document_id = d.id AND v.number = d.active_version "
                                 "WHERE l.folder_id = ?1 AND l.document_id > ?2 ORDER BY l.document_id");
} // namespace

QList<VArchiveDocument> VArchive::FolderDocuments(int32_t folderId)
{
    RequireFolder(folderId);
    QList<VArchiveDocument> documents;
    VSqlStatement query = m_db.Prepare(kFolderDocuments.constData());
    query.Bind(1, folderId).Bind(2, int32_t(0));
    while (query.Step())
        documents.append(ReadDocument(query));
    return documents;
}

void VArchive::VisitFolderDocuments(int32_t folderId, const VCaller &caller,
                                    const std::function<void(const VArchiveDocument &)> &visit, int32_t afterId)
{
    VisitFolderDocumentRows(
        folderId, caller, [&](const VSqlStatement &row) { visit(ReadDocument(row)); }, afterId);
}

namespace {

// The rights of the rows of one list, worked out again only when the home
// folder or the class differs from the row before: the rows of a folder
// mostly share both, and a list of many rows asked for each of them.
class VRowRightsMemo
{
public:
    template <typename Work>
    int32_t Rights(int32_t folderId, bool classed, int32_t classId, const Work &work)
    {
        if (!m_known || folderId != m_folderId || classed != m_classed || classId != m_classId) {
            m_mask = work(folderId, classed, classId);
            m_known = true;
            m_folderId = folderId;
            m_classed = classed;
            m_classId = classId;
        }
        return m_mask;
    }

private:
    bool m_known = false;
    int32_t m_folderId = 0;
    bool m_classed = false;
    int32_t m_classId = 0;
    int32_t m_mask = 0;
};

} // namespace

void VArchive::VisitFolderDocumentRows(int32_t folderId, const VCaller &caller,
                                       const std::function<void(const VSqlStatement &)> &visit, int32_t afterId)
{
    TakeFolderDocumentRows(
        folderId, caller,
        [&](const VSqlStatement &row) {
            visit(row);
            return true;
        },
        afterId);
}

std::optional<int32_t> VArchive::TakeFolderDocumentRows(int32_t folderId, const VCaller &caller,
                                                        const std::function<bool(const VSqlStatement &)> &take,
                                                        int32_t afterId)
{
    RequireFolderRight(folderId, VRight::See, caller);
    VSqlStatement homed = m_db.Prepare(kHomedDocuments);
    homed.Bind(1, folderId).Bind(2, afterId);
    VSqlStatement linked = m_db.Prepare(kLinkedDocuments);
    linked.Bind(1, folderId).Bind(2, afterId);
    VRowRightsMemo memo;
    const auto rightsOf = [this, &caller](int32_t home, bool classed, int32_t classId) {
        return HomeAndClassRights(home, classed, classId, caller);
    };
    // Each row carries what decides whether the caller may see it.
    const auto seen = [&](const VSqlStatement &row) {
        if (caller.isAdmin)
            return true;
        const RowHome home = HomeOf(row);
        return (memo.Rights(home.folder, home.classed, home.classId, rightsOf) & VRight::See) != 0;
    };
    bool moreHomed = homed.Step();
    bool moreLinked = linked.Step();
    int32_t homedId = moreHomed ? homed.Int(ColumnId) : 0;
    int32_t linkedId = moreLinked ? linked.Int(ColumnId) : 0;
    int32_t lastTaken = afterId;
    while (moreHomed || moreLinked) {
        // A document linked into its own folder is listed once.
        if (moreHomed && moreLinked && homedId == linkedId) {
            moreLinked = linked.Step();
            linkedId = moreLinked ? linked.Int(ColumnId) : 0;
            continue;
        }
        const bool fromHomed = moreHomed && (!moreLinked || homedId < linkedId);
        VSqlStatement &row = fromHomed ? homed : linked;
        if (seen(row)) {
            if (!take(row))
                return lastTaken;
            lastTaken = fromHomed ? homedId : linkedId;
        }
        if (fromHomed) {
            moreHomed = homed.Step();
            homedId = moreHomed ? homed.Int(ColumnId) : 0;
        } else {
            moreLinked = linked.Step();
            linkedId = moreLinked ? linked.Int(ColumnId) : 0;
        }
    }
    return std::nullopt;
}

namespace {

// The UTF-16 units of a stored text, which is the number of bytes
// PutStoredText writes after the length: the same walk as there, and the
// QString route for whatever that walk leaves to it.
int64_t StoredTextUnits(const unsigned char *in, qsizetype n)
{
    int64_t units = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = in[i];
        if (b < 0x80) {
            ++i;
        } else if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
            const int unit = ((b & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFEFF)
                return QString::fromUtf8(reinterpret_cast<const char *>(in), n).size();
            i += 3;
        } else {
            return QString::fromUtf8(reinterpret_cast<const char *>(in), n).size();
        }
        ++units;
    }
    return units;
}

// vpackedsize(text, ...): the bytes of a document record whose fourteen
// texts are given, as PackDocumentRow writes it; the documents' triggers
// keep it in list_bytes. It reads each text where SQLite holds it.
void PackedSizeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    int64_t bytes = kPackedDocumentFixed;
    for (int a = 0; a < argc; ++a) {
        const unsigned char *text = sqlite3_value_text(argv[a]);
        if (text)
            bytes += StoredTextUnits(text, sqlite3_value_bytes(argv[a]));
    }
    sqlite3_result_int64(context, bytes);
}

// What decides the rights of the documents listed in folder ?1, with their
// number and the bytes of their records (list_bytes, kept by the triggers;
// 0 for a document listed nowhere), a group for each: those at home in the
// folder by class, straight from the index, then those linked in from
// elsewhere by home and class. The same documents as
// VisitFolderDocumentRows walks.
const VSqlQuery kFolderDocumentListSizes(
    "SELECT ?1, security_class, SUM(list_bytes > 0), SUM(list_bytes) FROM documents INDEXED BY documents_list "
    "WHERE folder_id = ?1 GROUP BY security_class "
    "UNION ALL "
    "SELECT d.folder_id, d.security_class, SUM(d.list_bytes > 0), SUM(d.list_bytes) FROM document_links l "
    "JOIN documents d ON d.id = l.document_id WHERE l.folder_id = ?1 AND d.folder_id <> ?1 "
    "GROUP BY d.folder_id, d.security_class");

} // namespace

void VArchiveSchema::RegisterFunctions(VSqlDatabase &db)
{
    const int result =
        sqlite3_create_function_v2(db.Handle(), "vpackedsize", kPackedDocumentTexts, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, PackedSizeFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw VSqlError(db.ErrorText());
}

VArchive::PackedListSize VArchive::FolderDocumentListSize(int32_t folderId, const VCaller &caller)
{
    RequireFolderRight(folderId, VRight::See, caller);
    PackedListSize size;
    size.bytes = 4; // the count
    VSqlStatement query = m_db.Prepare(kFolderDocumentListSizes);
    query.Bind(1, folderId);
    VRowRightsMemo memo;
    const auto rightsOf = [this, &caller](int32_t home, bool classed, int32_t classId) {
        return HomeAndClassRights(home, classed, classId, caller);
    };
    while (query.Step()) {
        if (!caller.isAdmin) {
            const bool classed = !query.IsNull(1);
            if ((memo.Rights(query.Int(0), classed, classed ? query.Int(1) : 0, rightsOf) & VRight::See) == 0)
                continue;
        }
        size.count += query.Int(2);
        size.bytes += query.Int64(3);
    }
    return size;
}

QSet<int32_t> VArchive::HiddenDocumentsIn(int32_t folderId, const VCaller &caller)
{
    QSet<int32_t> hidden;
    if (caller.isAdmin)
        return hidden;
    // A document without a class of its own has its home folder's rights.
    VSqlStatement query = m_db.Prepare(kDocumentsInFolderWithRights);
    query.Bind(1, folderId);
    while (query.Step()) {
        const int32_t mask = DocumentRowRights(query, caller);
        if ((mask & VRight::See) == 0)
            hidden.insert(query.Int("id"));
    }
    return hidden;
}

QList<VArchiveDocument> VArchive::FolderDocuments(int32_t folderId, const VCaller &caller)
{
    RequireFolderRight(folderId, VRight::See, caller);
    QList<VArchiveDocument> documents = FolderDocuments(folderId);
    const QSet<int32_t> hidden = HiddenDocumentsIn(folderId, caller);
    if (!hidden.isEmpty())
        documents.removeIf([&](const VArchiveDocument &d) { return hidden.contains(d.id); });
    return documents;
}

QList<int32_t> VArchive::FolderDocumentIds(int32_t folderId, const VCaller &caller)
{
    RequireFolderRight(folderId, VRight::See, caller);
    QList<int32_t> ids = FolderDocumentIds(folderId);
    const QSet<int32_t> hidden = HiddenDocumentsIn(folderId, caller);
    if (!hidden.isEmpty())
        ids.removeIf([&](int32_t id) { return hidden.contains(id); });
    return ids;
}

QList<int32_t> VArchive::FolderDocumentIds(int32_t folderId)
{
    RequireFolder(folderId);
    QList<int32_t> ids;
    VSqlStatement query = m_db.Prepare("SELECT id FROM documents WHERE folder_id = ?1 UNION "
                                       "SELECT document_id FROM document_links WHERE folder_id = ?1 ORDER BY 1");
    query.Bind(1, folderId);
    while (query.Step())
        ids.append(query.Int("id"));
    return ids;
}

int32_t VArchive::DocumentCount(int32_t folderId)
{
    return static_cast<int32_t>(FolderDocumentIds(folderId).size());
}

QList<VArchiveDocument> VArchive::DocumentsByReference(const QList<std::pair<int32_t, int32_t>> &references,
                                                       const VCaller &caller)
{
    QList<VArchiveDocument> documents;
    for (const auto &[id, version] : references) {
        if (!HasDocumentRight(id, VRight::See, caller))
            continue;
        try {
            documents.append(Document(id, version));
        } catch (const VServerError &) {
            // A reference to a deleted document simply yields no row.
        }
    }
    return documents;
}

VArchiveDocument VArchive::CreateDocument(const VArchiveDocument &given, const VCaller &caller)
{
    CheckDocumentFields(given);
    VSqlTransaction transaction(m_db);
    RequireFolderRight(given.folderId, VRight::Create, caller);
    const QString now = NowText();
    const int32_t id = NewId(IdSpace::Documents);
    m_db.Prepare("INSERT INTO documents(id, folder_id, name, extension, flags, author_id, holder_id, created, "
                 "active_version, cost, working_dir, short_comment, spare, category, doc_kind, correspondent, "
                 "correspondent_date, correspondent_reg_no, reg_no, pages, copies, reply_to_reg_no, storage_place, "
                 "reply_reg_no, reply_date, sent_to, encoding, intentions, loan_date, return_date) VALUES(?28, ?1, "
                 "?2, ?3, ?4, ?5, 0, ?6, 1, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
                 "?23, ?24, ?25, ?26, ?27)")
        .Bind(28, id)
        .Bind(1, given.folderId)
        .Bind(2, given.name)
        .Bind(3, given.extension)
        .Bind(4, given.flags & ~(kFlagCompound | kFlagSigned))
        .Bind(5, caller.userId)
        // Registered correspondence keeps the registration date of its card;
        // every other document is created now.
        .Bind(6, (given.category == 1 || given.category == 2) && given.created.isValid() ? TimeText(given.created) : now)
        .Bind(7, given.cost)
        .Bind(8, given.workingDir)
        .Bind(9, given.shortComment)
        .Bind(10, given.spare)
        .Bind(11, given.category)
        .Bind(12, given.docKind)
        .Bind(13, given.correspondent)
        .Bind(14, TimeText(given.correspondentDate))
        .Bind(15, given.correspondentRegNo)
        .Bind(16, given.regNo)
        .Bind(17, given.pages)
        .Bind(18, given.copies)
        .Bind(19, given.replyToRegNo)
        .Bind(20, given.storagePlace)
        .Bind(21, given.replyRegNo)
        .Bind(22, TimeText(given.replyDate))
        .Bind(23, given.sentTo)
        .Bind(24, given.encoding)
        .Bind(25, given.intentions)
        .Bind(26, TimeText(given.loanDate))
        .Bind(27, TimeText(given.returnDate))
        .Run();
    m_db.Prepare("INSERT INTO versions(document_id, number, parent_number, author_id, created) VALUES(?1, 1, 0, ?2, ?3)")
        .Bind(1, id)
        .Bind(2, caller.userId)
        .Bind(3, now)
        .Run();
    LogEvent(caller.userId, VOperation::CreateDocument, VWorkLogRef::Document(id),
             QStringLiteral("Создан документ %1").arg(given.name));
    transaction.Commit();
    return Document(id);
}

VArchiveDocument VArchive::StoreDocumentCard(const VArchiveDocument &given, const VCaller &caller)
{
    CheckDocumentFields(given);
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(given.id, VRight::Modify, caller);
    CheckNotHeldByOther(given.id, caller);
    const VArchiveDocument stored = Document(given.id);
    // A signature vouches for the card as it was signed.
    if (stored.flags & kFlagSigned)
        throw VServerError(kDocumentSigned, QStringLiteral("Документ подписан, изменения полей карточки запрещены."));
    // Only the card travels: the file, versions, holder, signature and
    // compound marks stay the server's; of the flags the card sets importance
    // and whether versions are kept.
    constexpr uint32_t kCardFlags = kFlagImportant | kFlagNoVersions;
    const uint32_t flags = (stored.flags & ~kCardFlags) | (given.flags & kCardFlags);
    m_db.Prepare("UPDATE documents SET name = ?2, flags = ?3, working_dir = ?4, short_comment = ?5, category = ?6, "
                 "doc_kind = ?7, correspondent = ?8, correspondent_date = ?9, correspondent_reg_no = ?10, reg_no = ?11, "
                 "pages = ?12, copies = ?13, reply_to_reg_no = ?14, storage_place = ?15, reply_reg_no = ?16, "
                 "reply_date = ?17, sent_to = ?18, encoding = ?19, created = ?20 WHERE id = ?1")
        .Bind(1, given.id)
        .Bind(2, given.name)
        .Bind(3, flags)
        .Bind(4, given.workingDir)
        .Bind(5, given.shortComment)
        .Bind(6, given.category)
        .Bind(7, given.docKind)
        .Bind(8, given.correspondent)
        .Bind(9, TimeText(given.correspondentDate))
        .Bind(10, given.correspondentRegNo)
        .Bind(11, given.regNo)
        .Bind(12, given.pages)
        .Bind(13, given.copies)
        .Bind(14, given.replyToRegNo)
        .Bind(15, given.storagePlace)
        .Bind(16, given.replyRegNo)
        .Bind(17, TimeText(given.replyDate))
        .Bind(18, given.sentTo)
        .Bind(19, given.encoding)
        .Bind(20, given.created.isValid() ? TimeText(given.created) : TimeText(stored.created))
        .Run();
    LogEvent(caller.userId, VOperation::CreateDocument, VWorkLogRef::Document(given.id),
             QStringLiteral("Изменена карточка документа %1").arg(given.name));
    transaction.Commit();
    return Document(given.id);
}

VArchiveDocument VArchive::CreateFromTemplate(int32_t templateId, int32_t templateVersion,
                                              const VArchiveDocument &given, const VCaller &caller)
{
    RequireDocumentRight(templateId, VRight::See | VRight::Open, caller);
    const VArchiveDocument source = Document(templateId, templateVersion);
    const VArchiveFile file = File(templateId, templateVersion);
    VArchiveDocument wanted = given;
    if (wanted.extension.isEmpty())
        wanted.extension = source.extension;
    // The new document and its file come together or not at all.
    VSqlTransaction transaction(m_db);
    const VArchiveDocument created = CreateDocument(wanted, caller);
    if (file.path.isEmpty()) {
        LogEvent(caller.userId, VOperation::CreateDocumentFromTemplate, VWorkLogRef::Document(created.id),
                 QStringLiteral("Документ создан по шаблону %1").arg(templateId));
        transaction.Commit();
        return created;
    }
    // The copy goes through the upload path, so it lands complete or not at all.
    const QString temp = QDir(UploadFolder()).filePath(QStringLiteral("template-%1").arg(created.id));
    QFile::remove(temp);
    if (!QFile::copy(file.path, temp))
        throw VServerError(VReplyCode::Internal, QStringLiteral("Не удалось скопировать файл шаблона."));
    VPrivateFiles::RestrictFile(temp);
    VArchiveUpload upload;
    upload.documentId = created.id;
    upload.tempPath = temp;
    upload.size = source.size;
    upload.crc = source.crc;
    upload.fileTime = QDateTime::currentDateTimeUtc();
    upload.firstFile = true;
    CommitUpload(upload, caller);
    LogEvent(caller.userId, VOperation::CreateDocumentFromTemplate, VWorkLogRef::Document(created.id),
             QStringLiteral("Документ создан по шаблону %1").arg(templateId));
    transaction.Commit();
    return Document(created.id);
}

QStringList VArchive::DeleteDocument(int32_t folderId, int32_t id, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Delete, caller);
    VSqlStatement query = m_db.Prepare("SELECT folder_id, holder_id FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    // -1: the document itself, wherever it is (the caller does not know its folder).
    if (folderId != -1 && query.Int("folder_id") != folderId) {
        m_db.Prepare("DELETE FROM document_links WHERE document_id = ?1 AND folder_id = ?2")
            .Bind(1, id)
            .Bind(2, folderId)
            .Run();
        if (m_db.Changes() == 0)
            throw VServerError::Missing();
        LogEvent(caller.userId, VOperation::DeleteDocument, VWorkLogRef::Document(id),
                 QStringLiteral("Удалена ссылка на документ"));
        transaction.Commit();
        return {};
    }
    const int32_t holder = query.Int("holder_id");
    if (holder == caller.userId)
        throw VServerError(VReplyCode::TakenByCaller,
                           QStringLiteral("Документ взят вами на редактирование. Сначала верните его."));
    if (holder != 0)
        throw VServerError::TakenByOther();
    const QStringList files = ContentFilesOfDocument(id);
    RemoveDocumentRows(id);
    DropUnusedPrivateClasses();
    LogEvent(caller.userId, VOperation::DeleteDocument, VWorkLogRef::Document(id), QStringLiteral("Удален документ"));
    transaction.Commit();
    return files;
}

void VArchive::RenameDocument(int32_t id, int32_t, const QString &name, const VCaller &caller)
{
    CheckDocumentName(name);
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    CheckNotHeldByOther(id, caller);
    m_db.Prepare("UPDATE documents SET name = ?1 WHERE id = ?2").Bind(1, name).Bind(2, id).Run();
    LogEvent(caller.userId, VOperation::RenameDocument, VWorkLogRef::Document(id), QStringLiteral("Документ переименован в %1").arg(name));
    transaction.Commit();
}

int64_t VArchive::ContentBytesOf(int32_t userId)
{
    VSqlStatement query = m_db.Prepare("SELECT COALESCE(SUM(size), 0) AS bytes FROM versions WHERE author_id = ?1 AND edition > 0");
    query.Bind(1, userId);
    return query.Step() ? query.Int64("bytes") : 0;
}

void VArchive::MoveDocument(int32_t id, int32_t oldFolderId, int32_t newFolderId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Delete, caller);
    RequireFolderRight(newFolderId, VRight::Create, caller);
    CheckNotHeldByOther(id, caller);
    VSqlStatement query = m_db.Prepare("SELECT folder_id FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    // -1: from wherever the document is (the caller does not know its folder).
    if (oldFolderId == -1)
        oldFolderId = query.Int("folder_id");
    if (query.Int("folder_id") != oldFolderId)
        throw VServerError::Missing();
    // Taking a document out of its folder is deleting it there.
    RequireFolderRight(oldFolderId, VRight::Delete, caller);
    KeepRightsOnMove(id, true, newFolderId);
    m_db.Prepare("UPDATE documents SET folder_id = ?1 WHERE id = ?2").Bind(1, newFolderId).Bind(2, id).Run();
    m_db.Prepare("DELETE FROM document_links WHERE document_id = ?1 AND folder_id = ?2")
        .Bind(1, id)
        .Bind(2, newFolderId)
        .Run();
    LogEvent(caller.userId, VOperation::MoveDocument, VWorkLogRef::Document(id), QStringLiteral("Документ перемещен в папку %1").arg(newFolderId));
    transaction.Commit();
}

void VArchive::LinkDocument(int32_t id, int32_t folderId, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::See, caller);
    RequireFolderRight(folderId, VRight::Create, caller);
    VSqlStatement home = m_db.Prepare("SELECT folder_id FROM documents WHERE id = ?1");
    home.Bind(1, id);
    home.Step();
    if (home.Int("folder_id") != folderId) {
        m_db.Prepare("INSERT OR IGNORE INTO document_links(document_id, folder_id) VALUES(?1, ?2)")
            .Bind(1, id)
            .Bind(2, folderId)
            .Run();
        LogEvent(caller.userId, VOperation::LinkDocument, VWorkLogRef::Document(id),
                 QStringLiteral("Создана ссылка на документ в папке %1").arg(folderId));
    }
    transaction.Commit();
}

void VArchive::TakeDocument(int32_t id, const QString &intentions, const QDateTime &planned, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::Modify, caller);
    CheckNotHeldByOther(id, caller);
    m_db.Prepare("UPDATE documents SET holder_id = ?1, take_time = ?2, take_planned_return = ?3, "
                 "intentions = CASE WHEN ?4 <> '' THEN ?4 ELSE intentions END WHERE id = ?5")
        .Bind(1, caller.userId)
        .Bind(2, NowText())
        .Bind(3, TimeText(planned))
        .Bind(4, intentions)
        .Bind(5, id)
        .Run();
    LogEvent(caller.userId, VOperation::TakeDocument, VWorkLogRef::Document(id), QStringLiteral("Документ взят на редактирование"));
    transaction.Commit();
}

void VArchive::ReleaseDocument(int32_t id, const VCaller &caller)
{
    VSqlTransaction transaction(m_db);
    RequireDocumentRight(id, VRight::See, caller);
    VSqlStatement query = m_db.Prepare("SELECT holder_id FROM documents WHERE id = ?1");
    query.Bind(1, id);
    if (!query.Step())
        throw VServerError::Missing();
    const int32_t holder = query.Int("holder_id");
    if (holder == 0)
        return;
    if (holder != caller.userId && !caller.isAdmin)
        throw VServerError::TakenByOther();
    m_db.Prepare("UPDATE documents SET holder_id = 0, take_time = '', take_planned_return = '' WHERE id = ?1")
        .Bind(1, id)
        .Run();
    LogEvent(caller.userId, VOperation::ReleaseDocument, VWorkLogRef::Document(id), QStringLiteral("Документ возвращен"));
    transaction.Commit();
}

int32_t VArchive::FindDocumentByName(int32_t folderId, const QString &name)
{
    RequireFolder(folderId);
    VSqlStatement query = m_db.Prepare("SELECT id FROM documents WHERE folder_id = ?1 AND name = ?2 ORDER BY id");
    query.Bind(1, folderId).Bind(2, name);
    if (!query.Step())
        throw VServerError::Missing();
    return query.Int("id");
}
