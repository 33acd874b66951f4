/*
 * Serves the stream calls from a byte array, appending on writes and moving a separate position on
 * reads, so bytes already read stay in Bytes().
 */
#include "vbufferio.h"

#include <cstring>

int32_t VBufferIO::PutBytes(const void *data, int32_t n)
{
    ClearError();
    if (n > 0)
        m_bytes.append(static_cast<const char *>(data), n);
    return 0;
}

int32_t VBufferIO::GetBytes(void *data, int32_t n)
{
    ClearError();
    // A read that does not fit takes nothing.
    if (n < 0 || n > m_bytes.size() - m_position)
        return SetError(QStringLiteral("VBufferIO::Recv(): "), VIOErrors::CantReceiveBlock);
    if (n > 0)
        std::memcpy(data, m_bytes.constData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return 0;
}

int32_t VBufferIO::CheckData(int32_t *waiting)
{
    ClearError();
    if (waiting)
        *waiting = m_position < m_bytes.size() ? 1 : 0;
    return 0;
}
