/*
 * Moves signature states field by field, and resolutions as blobs, stopping at the first transport
 * error and returning its code.
 */
#include "vsignaturerecords.h"

#include "vbytebuffer.h"
#include "vio.h"

int32_t VDocumentState::Put(VIO &io) const
{
    if (const int32_t code = io.Put(m_signerId))
        return code;
    if (const int32_t code = io.Put(m_time))
        return code;
    return io.PutString(m_text);
}

int32_t VDocumentState::Get(VIO &io)
{
    // Read into a local first, so an error at the text does not leave a new signer beside an old
    // time.
    VDocumentState state;
    if (const int32_t code = io.Get(state.m_signerId))
        return code;
    if (const int32_t code = io.Get(state.m_time))
        return code;
    if (const int32_t code = io.GetString(state.m_text))
        return code;
    *this = std::move(state);
    return 0;
}

void VResolution::Pack(VByteBuffer &buffer) const
{
    m_document.Write(buffer);
    buffer.PutString(m_text);
    m_date.Write(buffer);
    m_user.Write(buffer);
}

// Stops at the first field that fails, with the earlier ones already overwritten; Get therefore
// unpacks into a fresh object.
bool VResolution::Unpack(VByteBuffer &buffer)
{
    return m_document.Read(buffer) && buffer.GetStringChecked(m_text) && m_date.Read(buffer) && m_user.Read(buffer);
}

int32_t VResolution::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VResolution::Get(VIO &io)
{
    VResolution resolution;
    if (const int32_t code = io.GetBlob(resolution))
        return code;
    *this = std::move(resolution);
    return 0;
}
