/*
 * Converts a document record to and from its packed form and moves single records through a VIO
 * stream. Pack and Unpack list the same fields in the same order, so a change to one needs the
 * same change in the other. The rarely filled fields live in m_sparse: Pack draws them from a
 * Reader, Unpack collects them in local arrays and stores them in one go. LocalTag is never
 * written, so Unpack and Get carry over the value the record already had.
 */
#include "vdocumentrecord.h"

#include "vbytebuffer.h"
#include "vsharedtexts.h"
#include "vio.h"

QString VDocumentRecord::CategoryText(int32_t category)
{
    switch (category) {
    case CategoryIncoming: return QStringLiteral("Входящий");
    case CategoryOutgoing: return QStringLiteral("Исходящий");
    case CategoryInternal: return QStringLiteral("Внутренний");
    }
    return {};
}

VDocumentRecord::HolderState VDocumentRecord::GetHolderState(int32_t currentUserId) const
{
    // Zero is tested before the user is compared, so an unheld document is Free even for a
    // currentUserId of 0.
    const int32_t holder = GetHolderId();
    if (holder == 0)
        return HolderState::Free;
    return holder == currentUserId ? HolderState::CurrentUser : HolderState::OtherUser;
}

void VDocumentRecord::Pack(VByteBuffer &buffer) const
{
    // The room for the whole record first, so that no field has to grow the
    // buffer: the storage then ends exactly where the record does.
    const int64_t size = int64_t(kEmptyPackedSize) + m_name.size() + m_extension.size() + m_sparse.TextLength();
    const int32_t start = buffer.Position();
    // Each character counts as one byte, as in Windows-1251: the name "Plan" with ".doc" and
    // nothing else filled gives 212 + 4 + 4 = 220. The sum is 64-bit so that it cannot wrap; a
    // record that would end beyond INT32_MAX skips the reservation and goes straight to the field
    // writes.
    if (start + size > buffer.Capacity() && start + size <= INT32_MAX) {
        // The zeros only make room. The position then goes back to the start, and the fields
        // overwrite them.
        buffer.PutZeros(int32_t(size));
        buffer.SetPosition(start);
    }
    // The rarely filled fields are read in the order they travel.
    VSparseFields::Reader sparse(m_sparse);
    buffer.PutInt32(m_hDoc);
    buffer.PutString(m_name);
    buffer.PutString(m_extension);
    buffer.PutInt32(m_size);
    buffer.PutUInt32(m_flags);
    buffer.PutInt32(m_authorId);
    // The Reader calls climb each enum in order, for the numbers holder, cost, spare, pages and
    // copies. A new field needs the matching place in its enum.
    buffer.PutInt32(sparse.Number(NumberHolderId));
    m_created.Write(buffer);
    m_modified.Write(buffer);
    buffer.PutInt32(m_version);
    buffer.PutInt32(m_versionAuthorId);
    buffer.PutUInt32(m_crc);
    buffer.PutInt32(sparse.Number(NumberCost));
    buffer.PutString(sparse.Text(TextWorkingDir));
    buffer.PutString(sparse.Text(TextShortComment));
    // Undoes the stored inversion: an unset spare is held as 0 and travels as -1.
    buffer.PutInt32(~sparse.Number(NumberSpareInverted));
    buffer.PutInt32(m_edition);
    buffer.PutInt32(m_hFolder);
    buffer.PutInt32(m_category);
    buffer.PutString(sparse.Text(TextDocKind));
    buffer.PutString(sparse.Text(TextCorrespondent));
    sparse.Time(TimeCorrespondentDate).Write(buffer);
    buffer.PutString(sparse.Text(TextCorrespondentRegNo));
    buffer.PutString(sparse.Text(TextRegNo));
    buffer.PutInt32(sparse.Number(NumberPages));
    buffer.PutInt32(sparse.Number(NumberCopies));
    buffer.PutString(sparse.Text(TextReplyToRegNo));
    buffer.PutString(sparse.Text(TextStoragePlace));
    buffer.PutString(sparse.Text(TextReplyRegNo));
    sparse.Time(TimeReplyDate).Write(buffer);
    buffer.PutString(sparse.Text(TextSentTo));
    buffer.PutString(sparse.Text(TextEncoding));
    buffer.PutString(sparse.Text(TextIntentions));
    sparse.Time(TimeLoanDate).Write(buffer);
    sparse.Time(TimeReturnDate).Write(buffer);
}

namespace {

// The texts of the record this thread unpacked last: a list of records
// shares repeated texts instead of building each one again.
struct PreviousTexts
{
    QString name;
    QString extension;
    // Sized by the store's limit because kSparseTexts is private to the record; the static_assert
    // in the class keeps every SparseText index within it.
    QString sparse[VSparseFields::kMaxTexts];
};

} // namespace

bool VDocumentRecord::Unpack(VByteBuffer &buffer)
{
    // One set per thread, so records can be unpacked in parallel without a lock.
    thread_local PreviousTexts previous;
    // The rarely filled fields are read aside and stored together at the
    // end, so that the record's block for them is built once; LocalTag
    // stays as it was.
    QString texts[kSparseTexts];
    VServerTime times[kSparseTimes];
    int32_t numbers[kSparseNumbers] = {};
    // Assign takes all the numbers at once, so the present tag has to be among them or it would be
    // stored as 0.
    numbers[NumberLocalTag] = GetLocalTag();
    const auto text = [&](SparseText field) {
        return VSharedTexts::Get(buffer, texts[field], previous.sparse[field]);
    };
    // The chain stops at the first field that fails. A form that ends right after the name leaves
    // the new m_hDoc and m_name beside the old m_size, while m_sparse is still untouched.
    const bool read = buffer.GetInt32(m_hDoc)
        && VSharedTexts::Get(buffer, m_name, previous.name)
        && VSharedTexts::Get(buffer, m_extension, previous.extension)
        && buffer.GetInt32(m_size)
        && buffer.GetUInt32(m_flags)
        && buffer.GetInt32(m_authorId)
        && buffer.GetInt32(numbers[NumberHolderId])
        && m_created.Read(buffer)
        && m_modified.Read(buffer)
        && buffer.GetInt32(m_version)
        && buffer.GetInt32(m_versionAuthorId)
        && buffer.GetUInt32(m_crc)
        && buffer.GetInt32(numbers[NumberCost])
        && text(TextWorkingDir)
        && text(TextShortComment)
        && buffer.GetInt32(numbers[NumberSpareInverted])
        && buffer.GetInt32(m_edition)
        && buffer.GetInt32(m_hFolder)
        && buffer.GetInt32(m_category)
        && text(TextDocKind)
        && text(TextCorrespondent)
        && times[TimeCorrespondentDate].Read(buffer)
        && text(TextCorrespondentRegNo)
        && text(TextRegNo)
        && buffer.GetInt32(numbers[NumberPages])
        && buffer.GetInt32(numbers[NumberCopies])
        && text(TextReplyToRegNo)
        && text(TextStoragePlace)
        && text(TextReplyRegNo)
        && times[TimeReplyDate].Read(buffer)
        && text(TextSentTo)
        && text(TextEncoding)
        && text(TextIntentions)
        && times[TimeLoanDate].Read(buffer)
        && times[TimeReturnDate].Read(buffer);
    if (read) {
        // Back to the stored form: -1 from the wire becomes 0, and 5 becomes -6, which GetSpare
        // turns into 5 again.
        numbers[NumberSpareInverted] = ~numbers[NumberSpareInverted];
        m_sparse.Assign(texts, kSparseTexts, times, kSparseTimes, numbers, kSparseNumbers);
    }
    return read;
}

int32_t VDocumentRecord::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VDocumentRecord::Get(VIO &io)
{
    // Read into a separate record, so that a failure part way leaves this one as it was.
    VDocumentRecord record;
    if (const int32_t code = io.GetBlob(record))
        return code;
    // The fresh record has tag 0, so this one's tag is copied over before the move replaces
    // everything.
    record.SetLocalTag(GetLocalTag());
    *this = std::move(record);
    return 0;
}

bool VDocumentRecord::SameWireFields(const VDocumentRecord &other) const
{
    // The defaulted comparison includes LocalTag, so a copy is given this record's tag first:
    // records that differ only in tags 3 and 7 compare equal.
    VDocumentRecord copy = other;
    copy.SetLocalTag(GetLocalTag());
    return *this == copy;
}
