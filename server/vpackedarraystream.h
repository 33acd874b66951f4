#pragma once

#include "vbytebuffer.h"

#include <cstdint>

class VIO;

// A packed array (int32 byte length, then {int32 count, the records' packed
// forms}) whose records are made one at a time, so a list of any length
// needs one small buffer instead of the whole answer. The length must be
// known first: VPackedArraySize works it out from a first pass over the same
// records. The records leave in pieces that are whole units of the cipher
// but the last, so the bytes on the wire are those of a single Put.
class VPackedArraySize
{
public:
    template <typename Record>
    void Add(const Record &record)
    {
        m_scratch.SetPosition(0);
        record.Pack(m_scratch);
        m_bytes += m_scratch.Position();
        ++m_count;
    }
    int32_t Count() const { return m_count; }
    // The packed array's byte length: the count and every record.
    int64_t Bytes() const { return m_bytes; }

private:
    VByteBuffer m_scratch;
    int32_t m_count = 0;
    int64_t m_bytes = 4;
};

class VPackedArrayStream
{
public:
    // Sends the byte length and the count; throws std::length_error when
    // the array cannot be described in 32 bits.
    VPackedArrayStream(VIO &io, const VPackedArraySize &size);

    template <typename Record>
    void Append(const Record &record)
    {
        record.Pack(m_buffer);
        ++m_appended;
        if (m_buffer.Position() >= kPiece)
            SendPiece(false);
    }
    // Sends the rest; throws std::runtime_error when the records differ from
    // the ones measured, which leaves the stream out of step.
    void Finish();

    static constexpr int32_t kPiece = 64 * 1024;

private:
    void SendPiece(bool last);

    VIO &m_io;
    VByteBuffer m_buffer;
    int64_t m_expected;
    int32_t m_count;
    int64_t m_sent = 0;
    int32_t m_appended = 0;
};
