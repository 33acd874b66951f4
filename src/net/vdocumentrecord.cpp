#include "vdocumentrecord.h"

#include "vbytebuffer.h"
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

bool VDocumentRecord::Unpack(VByteBuffer &buffer)
{
    return buffer.GetInt32(m_hDoc)
        && buffer.GetStringChecked(m_name)
        && buffer.GetStringChecked(m_extension)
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
        && buffer.GetStringChecked(m_workingDir)
        && buffer.GetStringChecked(m_shortComment)
        && buffer.GetInt32(m_spare)
        && buffer.GetInt32(m_edition)
        && buffer.GetInt32(m_hFolder)
        && buffer.GetInt32(m_category)
        && buffer.GetStringChecked(m_docKind)
        && buffer.GetStringChecked(m_correspondent)
        && m_correspondentDate.Read(buffer)
        && buffer.GetStringChecked(m_correspondentRegNo)
        && buffer.GetStringChecked(m_regNo)
        && buffer.GetInt32(m_pages)
        && buffer.GetInt32(m_copies)
        && buffer.GetStringChecked(m_replyToRegNo)
        && buffer.GetStringChecked(m_storagePlace)
        && buffer.GetStringChecked(m_replyRegNo)
        && m_replyDate.Read(buffer)
        && buffer.GetStringChecked(m_sentTo)
        && buffer.GetStringChecked(m_encoding)
        && buffer.GetStringChecked(m_intentions)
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
