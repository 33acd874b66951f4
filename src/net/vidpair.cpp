/*
 * Writes and reads two int32 ids, the first one first.
 */
#include "vidpair.h"

#include "vbytebuffer.h"

void VIdPair::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_first);
    buffer.PutInt32(m_second);
}

bool VIdPair::Read(VByteBuffer &buffer)
{
    return buffer.GetInt32(m_first) && buffer.GetInt32(m_second);
}
