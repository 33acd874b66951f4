#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <bit>
#include <cstring>

// A growable byte buffer with one position for both appending and reading.
// Records build their packed and fixed forms in it and parse them back; every
// multi-byte integer is little-endian, strings are Windows-1251.
//
// Reads never run past the end: a typed read that does not fit returns false
// and leaves the target untouched.
class VByteBuffer
{
public:
    VByteBuffer() = default;
    explicit VByteBuffer(int32_t capacity);

    // Storage becomes exactly n bytes (the first min(old, n) kept), position 0.
    void SetSize(int32_t n);
    // Appends; the storage grows to exactly position + n when needed.
    void Put(const void *data, int32_t n);
    // Copies n bytes from the position and advances; false (copying nothing)
    // when fewer remain.
    bool Get(void *data, int32_t n);

    // int32 length + Windows-1251 bytes.
    void PutString(const QString &text);
    // An empty string when the length cannot be read; no more bytes than
    // remain when the text runs past the end.
    void GetString(QString &text);
    // Strict form for parsers: false when the length is negative or runs past the end.
    bool GetStringChecked(QString &text);

    void PutInt32(int32_t value) { PutLE(value); }
    void PutUInt32(uint32_t value) { PutLE(value); }
    void PutInt16(int16_t value) { PutLE(value); }
    void PutUInt16(uint16_t value) { PutLE(value); }
    void PutInt8(int8_t value) { PutLE(value); }
    void PutUInt8(uint8_t value) { PutLE(value); }
    void PutInt64(int64_t value) { PutLE(value); }
    void PutDouble(double value) { PutLE(value); }
    bool GetInt32(int32_t &value) { return GetLE(value); }
    bool GetUInt32(uint32_t &value) { return GetLE(value); }
    bool GetInt16(int16_t &value) { return GetLE(value); }
    bool GetUInt16(uint16_t &value) { return GetLE(value); }
    bool GetInt8(int8_t &value) { return GetLE(value); }
    bool GetUInt8(uint8_t &value) { return GetLE(value); }
    bool GetInt64(int64_t &value) { return GetLE(value); }
    bool GetDouble(double &value) { return GetLE(value); }

    // A fixed-size text field of a raw record: the text in Windows-1251,
    // truncated to size - 1 bytes and zero-filled to exactly size bytes.
    void PutFixedText(const QString &text, int32_t size);
    // Reads exactly size bytes; the text ends at the first zero byte or at
    // the end of the field (a full field without terminator is legal).
    bool GetFixedText(QString &text, int32_t size);
    // Zero bytes (reserved fields, padding).
    void PutZeros(int32_t n);
    bool Skip(int32_t n);

    int32_t Position() const { return m_position; }
    void SetPosition(int32_t position) { m_position = position; }
    int32_t Capacity() const { return static_cast<int32_t>(m_data.size()); }
    int32_t Remaining() const { return Capacity() - m_position; }
    char *Data() { return m_data.data(); }
    const char *Data() const { return m_data.constData(); }
    // The bytes written so far (from the start to the position).
    QByteArray Written() const { return m_data.left(m_position); }

private:
    // Scalars are copied inline with their fixed size: lists of records are
    // thousands of them, and a call per value dominated unpacking.
    template <typename T>
    void PutLE(T value)
    {
        // The wire is little-endian, as is every machine we build for.
        static_assert(std::endian::native == std::endian::little);
        constexpr int32_t n = sizeof value;
        if (m_position + n > m_data.size())
            Reserve(m_position + n);
        std::memcpy(m_data.data() + m_position, &value, n);
        m_position += n;
    }
    template <typename T>
    bool GetLE(T &value)
    {
        constexpr int32_t n = sizeof value;
        if (n > Remaining())
            return false;
        std::memcpy(&value, m_data.constData() + m_position, n);
        m_position += n;
        return true;
    }
    void Reserve(int32_t end);

    QByteArray m_data; // size() is the capacity
    int32_t m_position = 0;
};
