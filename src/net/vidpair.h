#pragma once

#include "vrawrecord.h"

#include <cstdint>

class VByteBuffer;

// Two ids as 8 raw bytes: the membership pairs of the user list (group,
// member) and the taken documents (document handle, version number).
class VIdPair : public VRawRecord<VIdPair>
{
public:
    static constexpr int32_t kWireSize = 8;

    VIdPair() = default;
    VIdPair(int32_t first, int32_t second) : m_first(first), m_second(second) {}

    int32_t GetFirst() const { return m_first; }
    void SetFirst(int32_t value) { m_first = value; }
    int32_t GetSecond() const { return m_second; }
    void SetSecond(int32_t value) { m_second = value; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VIdPair &) const = default;

private:
    int32_t m_first = 0;
    int32_t m_second = 0;
};
