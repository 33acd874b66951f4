/*
 * Sends a packed list in bounded memory. A measuring pass or the caller supplies the byte length,
 * which goes out first; the count and records then pass through m_buffer in pieces. Finish must
 * come last, because it sends the tail and compares what was sent with what was announced.
 */
#include "vpackedarraystream.h"

#include "vcryptengine.h"
#include "vio.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

void VPackedArraySize::MakeRoom()
{
    // The buffer grows by doubling, not by each value.
    constexpr int32_t kSlack = 64 * 1024;
    const int32_t position = m_kept.Position();
    if (m_kept.Capacity() - position >= kSlack)
        return;
    // With capacity 100000 and position 40000 only 60000 bytes are free, under the 65536 wanted,
    // so the new size is max(200000, 105536) = 200000.
    m_kept.SetSize(std::max(2 * m_kept.Capacity(), position + kSlack));
    m_kept.SetPosition(position);
}

VPackedArrayStream::VPackedArrayStream(VIO &io, const VPackedArraySize &size)
    : m_io(io), m_buffer(kPiece + 4096), m_expected(size.Bytes()), m_count(size.Count())
{
    if (m_expected > INT32_MAX)
        throw std::length_error("list too long for one answer");
    m_buffer.SetPosition(0);
    m_io.Put(static_cast<int32_t>(m_expected));
    m_buffer.PutInt32(m_count);
    AppendBytes(size.Kept().Data(), size.Kept().Position());
    m_appended = size.KeptCount();
}

VPackedArrayStream::VPackedArrayStream(VIO &io, int32_t count, int64_t bytes)
    : m_io(io), m_buffer(kPiece + 4096), m_expected(bytes), m_count(count)
{
    if (m_expected > INT32_MAX)
        throw std::length_error("list too long for one answer");
    m_buffer.SetPosition(0);
    m_io.Put(static_cast<int32_t>(m_expected));
    m_buffer.PutInt32(m_count);
}

void VPackedArrayStream::AppendBytes(const char *data, int32_t n)
{
    while (n > 0) {
        const int32_t room = std::max(0, kPiece + 4096 - m_buffer.Position());
        // The floor of 8 keeps take above zero, so the loop always moves on.
        const int32_t take = std::min(n, std::max(room, 8));
        m_buffer.Put(data, take);
        data += take;
        n -= take;
        if (m_buffer.Position() >= kPiece)
            SendPiece(false);
    }
}

void VPackedArrayStream::SendPiece(bool last)
{
    int32_t ready = m_buffer.Position();
    // An encrypted Put pads its tail: only the last piece may have one.
    if (!last)
        ready -= ready % VCryptEngine::kBlockSize;
    if (ready <= 0)
        return;
    // Checked before the bytes leave, since the length has already been announced.
    if (m_sent + ready > m_expected)
        throw std::runtime_error("list grew while it was sent");
    m_io.PutBytes(m_buffer.Data(), ready);
    m_sent += ready;
    const int32_t left = m_buffer.Position() - ready;
    if (left > 0)
        std::memmove(m_buffer.Data(), m_buffer.Data() + ready, static_cast<size_t>(left));
    m_buffer.SetPosition(left);
}

void VPackedArrayStream::Finish()
{
    SendPiece(true);
    // Too few bytes, or a different number of records in the same bytes, end here; too many
    // already threw in SendPiece.
    if (m_sent != m_expected || m_appended != m_count)
        throw std::runtime_error("list changed while it was sent");
}
