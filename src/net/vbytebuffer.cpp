/*
 * Packs values into one byte array and parses them back through a single position. Writers make
 * room with Reserve, copy at the position and advance it; readers compare with Remaining before
 * they copy. Since both share the position, it must be set back to the start before packed data is
 * read.
 */
#include "vbytebuffer.h"

#include "vcp1251.h"

VByteBuffer::VByteBuffer(int32_t capacity)
    : m_data(qMax(capacity, 0), '\0')
{
}

void VByteBuffer::SetSize(int32_t n)
{
    m_data.resize(qMax(n, 0));
    m_position = 0;
}

void VByteBuffer::Reserve(int32_t end)
{
    if (end <= m_data.size())
        return;
    // The storage ends where the writing does, but its capacity doubles:
    // a list of records is packed with one copy in all, not one per field.
    if (end > m_data.capacity())
        m_data.reserve(qMax<qsizetype>(end, qMin<qsizetype>(2 * m_data.capacity(), INT32_MAX)));
    m_data.resize(end);
}

void VByteBuffer::Put(const void *data, int32_t n)
{
    if (n <= 0)
        return;
    // Room must be made before the data pointer is taken, because growing may move the storage.
    Reserve(m_position + n);
    std::memcpy(m_data.data() + m_position, data, static_cast<size_t>(n));
    m_position += n;
}

bool VByteBuffer::Get(void *data, int32_t n)
{
    if (n < 0 || n > Remaining())
        return false;
    if (n > 0)
        std::memcpy(data, m_data.constData() + m_position, static_cast<size_t>(n));
    m_position += n;
    return true;
}

void VByteBuffer::PutString(const QString &text)
{
    // Windows-1251 uses one byte per character, so the character count serves as the byte length.
    const int32_t length = static_cast<int32_t>(text.size());
    PutInt32(length);
    Reserve(m_position + length);
    VCp1251::FromUnicode(text, m_data.data() + m_position, length);
    m_position += length;
}

void VByteBuffer::GetString(QString &text)
{
    int32_t length = 0;
    if (!GetInt32(length)) {
        text.clear();
        return;
    }
    // With 4 bytes left, a stated length of 10 reads 4 and a negative one reads none.
    length = qBound(0, length, Remaining());
    text = VCp1251::ToUnicode(m_data.constData() + m_position, length);
    m_position += length;
}

bool VByteBuffer::GetStringChecked(QString &text)
{
    const int32_t start = m_position;
    int32_t length = 0;
    if (!GetInt32(length) || length < 0 || length > Remaining()) {
        // Also takes back the four length bytes, so the caller finds the buffer where it was.
        m_position = start;
        return false;
    }
    text = VCp1251::ToUnicode(m_data.constData() + m_position, length);
    m_position += length;
    return true;
}

void VByteBuffer::PutFixedText(const QString &text, int32_t size)
{
    if (size <= 0)
        return;
    Reserve(m_position + size);
    char *field = m_data.data() + m_position;
    const qsizetype written = VCp1251::FromUnicode(text, field, size - 1);
    // At most size - 1 bytes were written, so at least one zero always ends the field.
    std::memset(field + written, 0, static_cast<size_t>(size - written));
    m_position += size;
}

bool VByteBuffer::GetFixedText(QString &text, int32_t size)
{
    if (size < 0 || size > Remaining())
        return false;
    const char *field = m_data.constData() + m_position;
    const void *zero = std::memchr(field, 0, static_cast<size_t>(size));
    // Bytes after the first zero are dropped, yet the position still moves past the whole field.
    const qsizetype length = zero ? static_cast<const char *>(zero) - field : size;
    text = VCp1251::ToUnicode(field, length);
    m_position += size;
    return true;
}

void VByteBuffer::PutZeros(int32_t n)
{
    if (n <= 0)
        return;
    Reserve(m_position + n);
    std::memset(m_data.data() + m_position, 0, static_cast<size_t>(n));
    m_position += n;
}

bool VByteBuffer::Skip(int32_t n)
{
    if (n < 0 || n > Remaining())
        return false;
    m_position += n;
    return true;
}
