/*
 * Writes extend one byte array and reads move a position through it, so bytes already read stay in
 * Data() until SetData replaces the content.
 */
#include "memoryio.h"

#include <cstring>

MemoryIO::MemoryIO()
{
    m_open = 1;
}

MemoryIO::MemoryIO(const QByteArray &input) : m_data(input)
{
    m_open = 1;
}

int32_t MemoryIO::PutBytes(const void *data, int32_t n)
{
    ClearError();
    if (n < 0)
        return Fail("MemoryIO::PutBytes(): ", VIOErrors::CantSendBlock);
    m_data.append(static_cast<const char *>(data), n);
    m_putBlocks.append(n);
    return 0;
}

int32_t MemoryIO::GetBytes(void *data, int32_t n)
{
    ClearError();
    // A read is all or nothing: with 5 bytes held and 3 read, asking for 3 fails and the position
    // stays at 3.
    if (n < 0 || n > m_data.size() - m_readPosition)
        return Fail("MemoryIO::GetBytes(): ", VIOErrors::CantReceiveBlock);
    if (n > 0)
        std::memcpy(data, m_data.constData() + m_readPosition, static_cast<size_t>(n));
    m_readPosition += n;
    return 0;
}

int32_t MemoryIO::Close()
{
    ClearError();
    m_open = 0;
    return 0;
}

int32_t MemoryIO::CheckData(int32_t *waiting)
{
    ClearError();
    // A flag, not a count: 1 however many bytes are unread.
    if (waiting)
        *waiting = m_readPosition < m_data.size() ? 1 : 0;
    return 0;
}

int64_t MemoryIO::ReadableBound() const
{
    return m_boundKnown ? m_data.size() - m_readPosition : -1;
}

void MemoryIO::SetData(const QByteArray &bytes)
{
    m_data = bytes;
    m_readPosition = 0;
    m_putBlocks.clear();
}
