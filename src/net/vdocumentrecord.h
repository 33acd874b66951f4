#pragma once

#include "vservertime.h"
#include "vsparsefields.h"

#include <QList>
#include <QString>

#include <cstdint>

class VByteBuffer;
class VIO;

// One document as the server describes it: identity and folder, file
// properties, active version and edition, author and holder, flags and the
// registration card. A single record travels as a blob (int32 length + packed
// fields); lists travel as packed arrays. The packed form is fields 1..35 one
// after another: int32s, 16-byte times, strings as int32 count + Windows-1251
// bytes. LocalTag stays in memory.
class VDocumentRecord
{
public:
    static constexpr bool kPacked = true;
    // Fifteen numbers, six times and fourteen empty strings.
    static constexpr int32_t kEmptyPackedSize = 212;

    enum Flag : uint32_t {
        FlagCompound = 0x1,
        FlagSigned = 0x2,
        // The document keeps its own command lines for viewing and editing
        // on the server; either bit asks for them.
        FlagOwnCommandLine = 0x10,
        FlagOwnCommandLineToo = 0x20,
        FlagImportant = 0x100,
        FlagHighlighted = 0x800,
        FlagInAssignment = 0x2000,
        // A second kind of mark in the signature column.
        FlagSignatureMark = 0x4000,
        FlagIndexed = 0x10000,
        FlagNoVersions = 0x20000,
    };
    enum Category : int32_t { CategoryNone = 0, CategoryIncoming = 1, CategoryOutgoing = 2, CategoryInternal = 3 };
    enum class HolderState { Free, CurrentUser, OtherUser };

    VDocumentRecord() = default;

    // "Входящий", "Исходящий", "Внутренний"; empty for none and other values.
    static QString CategoryText(int32_t category);
    QString GetCategoryText() const { return CategoryText(m_category); }
    // Who holds the document, seen by the logged-in user.
    HolderState GetHolderState(int32_t currentUserId) const;

    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool IsCompound() const { return HasFlag(FlagCompound); }
    bool IsSigned() const { return HasFlag(FlagSigned); }
    bool HasOwnCommandLine() const { return HasFlag(FlagOwnCommandLine | FlagOwnCommandLineToo); }
    bool IsImportant() const { return HasFlag(FlagImportant); }
    bool IsHighlighted() const { return HasFlag(FlagHighlighted); }
    bool IsInAssignment() const { return HasFlag(FlagInAssignment); }
    bool IsIndexed() const { return HasFlag(FlagIndexed); }
    bool KeepsNoVersions() const { return HasFlag(FlagNoVersions); }

    int32_t GetLocalTag() const { return m_sparse.Number(NumberLocalTag); }
    void SetLocalTag(int32_t tag) { m_sparse.SetNumber(NumberLocalTag, tag); }
    int32_t GetHDoc() const { return m_hDoc; }
    void SetHDoc(int32_t hDoc) { m_hDoc = hDoc; }
    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // With its dot (".doc"); empty when the file has none.
    const QString &GetExtension() const { return m_extension; }
    void SetExtension(const QString &extension) { m_extension = extension; }
    int32_t GetSize() const { return m_size; }
    void SetSize(int32_t size) { m_size = size; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    int32_t GetAuthorId() const { return m_authorId; }
    void SetAuthorId(int32_t id) { m_authorId = id; }
    // 0 = nobody holds it.
    int32_t GetHolderId() const { return m_sparse.Number(NumberHolderId); }
    void SetHolderId(int32_t id) { m_sparse.SetNumber(NumberHolderId, id); }
    const VServerTime &GetCreated() const { return m_created; }
    void SetCreated(const VServerTime &time) { m_created = time; }
    const VServerTime &GetModified() const { return m_modified; }
    void SetModified(const VServerTime &time) { m_modified = time; }
    int32_t GetVersion() const { return m_version; }
    void SetVersion(int32_t version) { m_version = version; }
    int32_t GetVersionAuthorId() const { return m_versionAuthorId; }
    void SetVersionAuthorId(int32_t id) { m_versionAuthorId = id; }
    // 0 = not known.
    uint32_t GetCrc() const { return m_crc; }
    void SetCrc(uint32_t crc) { m_crc = crc; }
    int32_t GetCost() const { return m_sparse.Number(NumberCost); }
    void SetCost(int32_t cost) { m_sparse.SetNumber(NumberCost, cost); }
    const QString &GetWorkingDir() const { return m_sparse.Text(TextWorkingDir); }
    void SetWorkingDir(const QString &dir) { m_sparse.SetText(TextWorkingDir, dir); }
    const QString &GetShortComment() const { return m_sparse.Text(TextShortComment); }
    void SetShortComment(const QString &comment) { m_sparse.SetText(TextShortComment, comment); }
    // Carried unchanged.
    int32_t GetSpare() const { return ~m_sparse.Number(NumberSpareInverted); }
    void SetSpare(int32_t spare) { m_sparse.SetNumber(NumberSpareInverted, ~spare); }
    // Identifies the file's content; the local file cache keys by (hDoc, Edition).
    int32_t GetEdition() const { return m_edition; }
    void SetEdition(int32_t edition) { m_edition = edition; }
    int32_t GetHFolder() const { return m_hFolder; }
    void SetHFolder(int32_t hFolder) { m_hFolder = hFolder; }
    int32_t GetCategory() const { return m_category; }
    void SetCategory(int32_t category) { m_category = category; }
    const QString &GetDocKind() const { return m_sparse.Text(TextDocKind); }
    void SetDocKind(const QString &kind) { m_sparse.SetText(TextDocKind, kind); }
    const QString &GetCorrespondent() const { return m_sparse.Text(TextCorrespondent); }
    void SetCorrespondent(const QString &correspondent) { m_sparse.SetText(TextCorrespondent, correspondent); }
    const VServerTime &GetCorrespondentDate() const { return m_sparse.Time(TimeCorrespondentDate); }
    void SetCorrespondentDate(const VServerTime &time) { m_sparse.SetTime(TimeCorrespondentDate, time); }
    const QString &GetCorrespondentRegNo() const { return m_sparse.Text(TextCorrespondentRegNo); }
    void SetCorrespondentRegNo(const QString &number) { m_sparse.SetText(TextCorrespondentRegNo, number); }
    const QString &GetRegNo() const { return m_sparse.Text(TextRegNo); }
    void SetRegNo(const QString &number) { m_sparse.SetText(TextRegNo, number); }
    int32_t GetPages() const { return m_sparse.Number(NumberPages); }
    void SetPages(int32_t pages) { m_sparse.SetNumber(NumberPages, pages); }
    int32_t GetCopies() const { return m_sparse.Number(NumberCopies); }
    void SetCopies(int32_t copies) { m_sparse.SetNumber(NumberCopies, copies); }
    const QString &GetReplyToRegNo() const { return m_sparse.Text(TextReplyToRegNo); }
    void SetReplyToRegNo(const QString &number) { m_sparse.SetText(TextReplyToRegNo, number); }
    const QString &GetStoragePlace() const { return m_sparse.Text(TextStoragePlace); }
    void SetStoragePlace(const QString &place) { m_sparse.SetText(TextStoragePlace, place); }
    const QString &GetReplyRegNo() const { return m_sparse.Text(TextReplyRegNo); }
    void SetReplyRegNo(const QString &number) { m_sparse.SetText(TextReplyRegNo, number); }
    const VServerTime &GetReplyDate() const { return m_sparse.Time(TimeReplyDate); }
    void SetReplyDate(const VServerTime &time) { m_sparse.SetTime(TimeReplyDate, time); }
    const QString &GetSentTo() const { return m_sparse.Text(TextSentTo); }
    void SetSentTo(const QString &addressee) { m_sparse.SetText(TextSentTo, addressee); }
    const QString &GetEncoding() const { return m_sparse.Text(TextEncoding); }
    void SetEncoding(const QString &code) { m_sparse.SetText(TextEncoding, code); }
    const QString &GetIntentions() const { return m_sparse.Text(TextIntentions); }
    void SetIntentions(const QString &intentions) { m_sparse.SetText(TextIntentions, intentions); }
    const VServerTime &GetLoanDate() const { return m_sparse.Time(TimeLoanDate); }
    void SetLoanDate(const VServerTime &time) { m_sparse.SetTime(TimeLoanDate, time); }
    const VServerTime &GetReturnDate() const { return m_sparse.Time(TimeReturnDate); }
    void SetReturnDate(const VServerTime &time) { m_sparse.SetTime(TimeReturnDate, time); }

    // Packed fields 1..35. Unpack fails on a short or malformed form (the
    // record is then partly filled; Get keeps the record as it was).
    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);

    // The single-record form: int32 length, then the packed fields. Bytes
    // after the last field are ignored. LocalTag stays as it was.
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    // Every field, LocalTag included.
    bool operator==(const VDocumentRecord &) const = default;
    // Fields 1..35 only (what travels).
    bool SameWireFields(const VDocumentRecord &other) const;

private:
    // The texts, times and numbers most documents leave empty, in the order
    // they travel.
    enum SparseText {
        TextWorkingDir,
        TextShortComment,
        TextDocKind,
        TextCorrespondent,
        TextCorrespondentRegNo,
        TextRegNo,
        TextReplyToRegNo,
        TextStoragePlace,
        TextReplyRegNo,
        TextSentTo,
        TextEncoding,
        TextIntentions,
        kSparseTexts
    };
    enum SparseTime { TimeCorrespondentDate, TimeReplyDate, TimeLoanDate, TimeReturnDate, kSparseTimes };
    // The spare number is kept inverted, so that its usual -1 takes no room.
    // LocalTag, which does not travel, comes last.
    enum SparseNumber {
        NumberHolderId,
        NumberCost,
        NumberSpareInverted,
        NumberPages,
        NumberCopies,
        NumberLocalTag,
        kSparseNumbers
    };
    static_assert(kSparseTexts <= VSparseFields::kMaxTexts && kSparseTimes <= VSparseFields::kMaxTimes
                  && kSparseNumbers <= VSparseFields::kMaxNumbers);

    // A long list of documents holds one record per row: the numbers come
    // first so that they pack without holes, and the rarely filled fields
    // take one pointer until a document fills one.
    int32_t m_hDoc = 0;
    int32_t m_size = 0;
    uint32_t m_flags = 0;
    int32_t m_authorId = 0;
    int32_t m_version = 0;
    int32_t m_versionAuthorId = 0;
    uint32_t m_crc = 0;
    int32_t m_edition = 0;
    int32_t m_hFolder = -1;
    int32_t m_category = CategoryNone;
    VServerTime m_created;
    VServerTime m_modified;
    QString m_name;
    QString m_extension;
    VSparseFields m_sparse;
};

// Lists of documents always travel packed (VIO::PutArray / GetArray).
using VDocumentRecordArray = QList<VDocumentRecord>;

// Display words of the document flags.
namespace VDocumentTexts {
inline QString Compound() { return QStringLiteral("Составной документ"); }
inline QString Important() { return QStringLiteral("Важный документ"); }
inline QString Indexed() { return QStringLiteral("да"); }
} // namespace VDocumentTexts
