/*
 * Builds byte strings by hand and moves bytes in and out of VByteBuffer, so a test can compare a
 * record's encoding with a layout it spells out itself. WireBytes appends to one QByteArray and
 * returns itself after each append, so fields chain in wire order; numbers are copied from memory
 * in the host's byte order. ImageOf and PackedOf produce the actual bytes to compare with, and
 * BufferOf turns expected bytes back into input for a reader.
 */
#pragma once

#include "vbytebuffer.h"
#include "vcp1251.h"
#include "vio.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

// Builds expected wire images by hand, field by field, so a test states the
// layout it expects independently of the code under test.
class WireBytes
{
public:
    WireBytes &I32(int32_t value) { return Raw(&value, 4); }
    WireBytes &U32(uint32_t value) { return Raw(&value, 4); }
    WireBytes &I16(int16_t value) { return Raw(&value, 2); }
    WireBytes &U16(uint16_t value) { return Raw(&value, 2); }
    WireBytes &I8(int8_t value) { return Raw(&value, 1); }
    WireBytes &Zeros(int n)
    {
        m_bytes.append(n, '\0');
        return *this;
    }
    WireBytes &Fill(int n, char byte)
    {
        m_bytes.append(n, byte);
        return *this;
    }
    WireBytes &Raw(const void *data, int n)
    {
        m_bytes.append(static_cast<const char *>(data), n);
        return *this;
    }
    WireBytes &Raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    // int32 count + Windows-1251 bytes.
    WireBytes &Str(const QString &text)
    {
        // The count is that of the encoded bytes, and no terminator follows: "План" gives 4 and
        // then four bytes.
        const QByteArray bytes = VCp1251::FromUnicode(text);
        I32(static_cast<int32_t>(bytes.size()));
        return Raw(bytes);
    }
    // Windows-1251 text zero-padded to a fixed field.
    WireBytes &Text(const QString &text, int field)
    {
        QByteArray bytes = VCp1251::FromUnicode(text);
        // resize also cuts: text longer than the field loses its tail and leaves no zero at the
        // end.
        bytes.resize(field, '\0');
        return Raw(bytes);
    }
    // A VServerTime image.
    WireBytes &Time(int y, int mo, int d, int h, int mi, int s, int32_t reserved = 0)
    {
        // Six 16-bit parts and the 32-bit reserved value make 16 bytes.
        I16(int16_t(y)).I16(int16_t(mo)).I16(int16_t(d)).I16(int16_t(h)).I16(int16_t(mi)).I16(int16_t(s));
        return I32(reserved);
    }
    WireBytes &Url(const char *text) { return Text(QString::fromLatin1(text), 64); }

    // The reference is to the member, so it must not outlive the builder.
    const QByteArray &Bytes() const { return m_bytes; }
    int Size() const { return static_cast<int>(m_bytes.size()); }
    operator QByteArray() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

template <VFixedRecord R>
QByteArray ImageOf(const R &record)
{
    VByteBuffer buffer;
    record.Write(buffer);
    return buffer.Written();
}

template <VPackedRecord R>
QByteArray PackedOf(const R &record)
{
    VByteBuffer buffer;
    record.Pack(buffer);
    return buffer.Written();
}

// A buffer holding exactly these bytes, positioned at the start.
inline VByteBuffer BufferOf(const QByteArray &bytes)
{
    VByteBuffer buffer;
    buffer.SetSize(static_cast<int32_t>(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(buffer.Data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    return buffer;
}

inline int32_t Int32At(const QByteArray &bytes, int offset)
{
    int32_t value = 0;
    // memcpy allows an unaligned offset; the caller must keep offset + 4 within the array.
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}
