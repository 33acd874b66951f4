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
    if (m_holderId == 0)
        return HolderState::Free;
    return m_holderId == currentUserId ? HolderState::CurrentUser : HolderState::OtherUser;
}

void VDocumentRecord::Pack(VByteBuffer &buffer) const
{
    // The room for the whole record first, so that no field has to grow the
    // buffer: the storage then ends exactly where the record does.
    const int64_t size = int64_t(kEmptyPackedSize) + m_name.size() + m_extension.size() + m_workingDir.size()
        + m_shortComment.size() + m_docKind.size() + m_correspondent.size() + m_correspondentRegNo.size()
        + m_regNo.size() + m_replyToRegNo.size() + m_storagePlace.size() + m_replyRegNo.size() + m_sentTo.size()
        + m_encoding.size() + m_intentions.size();
    const int32_t start = buffer.Position();
    if (start + size > buffer.Capacity() && start + size <= INT32_MAX) {
        buffer.PutZeros(int32_t(size));
        buffer.SetPosition(start);
    }
    buffer.PutInt32(m_hDoc);
    buffer.PutString(m_name);
    buffer.PutString(m_extension);
    buffer.PutInt32(m_size);
    buffer.PutUInt32(m_flags);
    buffer.PutInt32(m_authorId);
    buffer.PutInt32(m_holderId);
    m_created.Write(buffer);
    m_modified.Write(buffer);
    buffer.PutInt32(m_version);
    buffer.PutInt32(m_versionAuthorId);
    buffer.PutUInt32(m_crc);
    buffer.PutInt32(m_cost);
    buffer.PutString(m_workingDir);
    buffer.PutString(m_shortComment);
    buffer.PutInt32(m_spare);
    buffer.PutInt32(m_edition);
    buffer.PutInt32(m_hFolder);
    buffer.PutInt32(m_category);
    buffer.PutString(m_docKind);
    buffer.PutString(m_correspondent);
    m_correspondentDate.Write(buffer);
    buffer.PutString(m_correspondentRegNo);
    buffer.PutString(m_regNo);
    buffer.PutInt32(m_pages);
    buffer.PutInt32(m_copies);
    buffer.PutString(m_replyToRegNo);
    buffer.PutString(m_storagePlace);
    buffer.PutString(m_replyRegNo);
    m_replyDate.Write(buffer);
    buffer.PutString(m_sentTo);
    buffer.PutString(m_encoding);
    buffer.PutString(m_intentions);
    m_loanDate.Write(buffer);
    m_returnDate.Write(buffer);
}

namespace {

// The texts of the record this thread unpacked last: a list of records
// shares repeated texts instead of building each one again.
struct PreviousTexts
{
    QString name;
    QString extension;
    QString workingDir;
    QString shortComment;
    QString docKind;
    QString correspondent;
    QString correspondentRegNo;
    QString regNo;
    QString replyToRegNo;
    QString storagePlace;
    QString replyRegNo;
    QString sentTo;
    QString encoding;
    QString intentions;
};

} // namespace

bool VDocumentRecord::Unpack(VByteBuffer &buffer)
{
    thread_local PreviousTexts previous;
    return buffer.GetInt32(m_hDoc)
        && VSharedTexts::Get(buffer, m_name, previous.name)
        && VSharedTexts::Get(buffer, m_extension, previous.extension)
        && buffer.GetInt32(m_size)
        && buffer.GetUInt32(m_flags)
        && buffer.GetInt32(m_authorId)
        && buffer.GetInt32(m_holderId)
        && m_created.Read(buffer)
        && m_modified.Read(buffer)
        && buffer.GetInt32(m_version)
        && buffer.GetInt32(m_versionAuthorId)
        && buffer.GetUInt32(m_crc)
        && buffer.GetInt32(m_cost)
        && VSharedTexts::Get(buffer, m_workingDir, previous.workingDir)
        && VSharedTexts::Get(buffer, m_shortComment, previous.shortComment)
        && buffer.GetInt32(m_spare)
        && buffer.GetInt32(m_edition)
        && buffer.GetInt32(m_hFolder)
        && buffer.GetInt32(m_category)
        && VSharedTexts::Get(buffer, m_docKind, previous.docKind)
        && VSharedTexts::Get(buffer, m_correspondent, previous.correspondent)
        && m_correspondentDate.Read(buffer)
        && VSharedTexts::Get(buffer, m_correspondentRegNo, previous.correspondentRegNo)
        && VSharedTexts::Get(buffer, m_regNo, previous.regNo)
        && buffer.GetInt32(m_pages)
        && buffer.GetInt32(m_copies)
        && VSharedTexts::Get(buffer, m_replyToRegNo, previous.replyToRegNo)
        && VSharedTexts::Get(buffer, m_storagePlace, previous.storagePlace)
        && VSharedTexts::Get(buffer, m_replyRegNo, previous.replyRegNo)
        && m_replyDate.Read(buffer)
        && VSharedTexts::Get(buffer, m_sentTo, previous.sentTo)
        && VSharedTexts::Get(buffer, m_encoding, previous.encoding)
        && VSharedTexts::Get(buffer, m_intentions, previous.intentions)
        && m_loanDate.Read(buffer)
        && m_returnDate.Read(buffer);
}

int32_t VDocumentRecord::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VDocumentRecord::Get(VIO &io)
{
    VDocumentRecord record;
    if (const int32_t code = io.GetBlob(record))
        return code;
    record.m_localTag = m_localTag;
    *this = std::move(record);
    return 0;
}

bool VDocumentRecord::SameWireFields(const VDocumentRecord &other) const
{
    VDocumentRecord copy = other;
    copy.m_localTag = m_localTag;
    return *this == copy;
}
