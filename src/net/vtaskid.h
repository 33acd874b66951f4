/*
 * Wraps an int32 in its own type with an explicit constructor, so a plain number cannot turn into
 * an assignment id unnoticed; comparison, text and wire form all work on that one value.
 */
#pragma once

#include "vbytebuffer.h"
#include "vrawrecord.h"

#include <QString>

#include <compare>
#include <cstdint>

// The identity of an assignment; 0 means none. Travels as a raw int32.
class VTaskId : public VRawRecord<VTaskId>
{
public:
    static constexpr int32_t kWireSize = 4;

    VTaskId() = default;
    explicit VTaskId(int32_t id) : m_id(id) {}

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    bool IsSet() const { return m_id != 0; }
    void Clear() { m_id = 0; }
    // Appends the decimal value.
    void AppendTo(QString &text) const { text += QString::number(m_id); }

    void Write(VByteBuffer &buffer) const { buffer.PutInt32(m_id); }
    bool Read(VByteBuffer &buffer) { return buffer.GetInt32(m_id); }

    bool operator==(const VTaskId &other) const { return m_id == other.m_id; }
    // Orders by signed value, so an unset id sorts after negative ids and before positive ones.
    std::strong_ordering operator<=>(const VTaskId &other) const { return m_id <=> other.m_id; }

private:
    int32_t m_id = 0;
};
