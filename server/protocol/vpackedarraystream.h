#pragma once

#include "vbytebuffer.h"

#include <cstdint>

class VIO;

// A packed array (int32 byte length, then {int32 count, the records' packed
// forms}) whose records are made one at a time, so a list of any length
// needs bounded memory instead of the whole answer.
//
// The length must be known before the first record leaves: either told by
// the query that selects the records (the document list), or measured by
// VPackedArraySize in a first pass that keeps the packed form of the first
// records, up to a limit: a list that fits is sent from there, a longer one
// sends what was kept and reads the rest again (the same snapshot) for
// VPackedArrayStream. The records leave in pieces that are whole units of the
// cipher but the last, so the bytes on the wire are those of a single Put.
class VPackedArraySize
{
public:
    explicit VPackedArraySize(int32_t keepBytes = 0) : m_keepLimit(keepBytes) {}

    // True when the record's packed form is kept; once one is not, no later
    // one is, so the kept records are always the first ones.
    template <typename Record>
    bool Add(const Record &record)
    {
        ++m_count;
        if (m_keeping) {
            const int32_t before = m_kept.Position();
            MakeRoom();
            record.Pack(m_kept);
            m_bytes += m_kept.Position() - before;
            if (m_kept.Position() <= m_keepLimit) {
                ++m_keptCount;
                return true;
            }
            // Over the limit: this one is measured, not kept.
            m_kept.SetPosition(before);
            m_keeping = false;
            return false;
        }
        m_scratch.SetPosition(0);
        record.Pack(m_scratch);
        m_bytes += m_scratch.Position();
        return false;
    }
    int32_t Count() const { return m_count; }
    // The packed array's byte length: the count and every record.
    int64_t Bytes() const { return m_bytes; }
    int32_t KeptCount() const { return m_keptCount; }
    const VByteBuffer &Kept() const { return m_kept; }

private:
    void MakeRoom();

    int32_t m_keepLimit;
    bool m_keeping = true;
    VByteBuffer m_kept;
    VByteBuffer m_scratch;
    int32_t m_count = 0;
    int32_t m_keptCount = 0;
    int64_t m_bytes = 4;
};

class VPackedArrayStream
{
public:
    // Sends the byte length, the count and the kept records; throws
    // std::length_error when the array cannot be described in 32 bits.
    VPackedArrayStream(VIO &io, const VPackedArraySize &size);
    // The same for a list whose count and byte length (the count's four
    // bytes and every record) were told beforehand: every record is
    // appended, packed once and sent as it comes.
    VPackedArrayStream(VIO &io, int32_t count, int64_t bytes);

    // The records after the kept ones, in the same order.
    template <typename Record>
    void Append(const Record &record)
    {
        record.Pack(m_buffer);
        ++m_appended;
        if (m_buffer.Position() >= kPiece)
            SendPiece(false);
    }
    // Records packed beforehand, in the same order: n bytes of records.
    void AppendPacked(const char *data, int32_t n, int32_t records)
    {
        AppendBytes(data, n);
        m_appended += records;
    }
    // Sends the rest; throws std::runtime_error when the records differ from
    // the ones measured, which leaves the stream out of step.
    void Finish();
    int32_t Appended() const { return m_appended; }

    static constexpr int32_t kPiece = 64 * 1024;

private:
    void AppendBytes(const char *data, int32_t n);
    void SendPiece(bool last);

    VIO &m_io;
    VByteBuffer m_buffer;
    int64_t m_expected;
    int32_t m_count;
    int64_t m_sent = 0;
    int32_t m_appended = 0;
};
