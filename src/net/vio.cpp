/*
 * Implements the stream's strings, blocks, string arrays and piecewise packed arrays on top of the
 * PutBytes and GetBytes a derived stream supplies, plus a CRC-32. A value of variable size goes
 * out as an int32 length or count and then its contents; on the way in, that number passes
 * CheckLength before storage is sized from it. Failures start in SetError, which throws or returns
 * a code; a returned code passes up through Prefixed, each caller adding its place.
 */
#include "vio.h"

#include "vcp1251.h"

#include <algorithm>
#include <array>
#include <cstring>

// Returns the old flag so that VIOThrowGuard can put it back.
int32_t VIO::SetThrowOnError(int32_t on)
{
    const int32_t previous = m_throwOnError;
    m_throwOnError = on;
    return previous;
}

VProgressCallback VIO::SetProgressCallback(VProgressCallback callback)
{
    VProgressCallback previous = std::move(m_progress);
    m_progress = std::move(callback);
    return previous;
}

int32_t VIO::SetError(const QString &where, int32_t code)
{
    m_lastError = code;
    const QString text = FormatError(code);
    // Text is appended, not replaced, so it builds up over several failures until ClearError.
    m_errorText += where;
    m_errorText += text;
    if (m_throwOnError)
        throw VIOException(code, m_errorText, text);
    return code;
}

int32_t VIO::Prefixed(int32_t code, const char *place)
{
    // Prepending puts the outermost caller first, as in "VIO::GetStringArray()->VIO::GetString(
    // CString )->". With the throw flag set, the exception leaves before this runs and the text
    // has no such chain.
    if (code != 0)
        m_errorText.prepend(QLatin1String(place));
    return code;
}

int32_t VIO::CheckLength(int64_t length, const char *where)
{
    if (length < 0 || length > m_maxValueBytes)
        return FailDamaged(where, VIOErrors::BadLength);
    // A stream that knows what is left gives a tighter limit than m_maxValueBytes; -1 means it
    // cannot tell, and the first test stands alone.
    const int64_t bound = ReadableBound();
    if (bound >= 0 && length > bound)
        return FailDamaged(where, VIOErrors::BadLength);
    return 0;
}

int32_t VIO::FailDamaged(const char *where, int32_t code)
{
    if (ReadableBound() < 0 && m_open) {
        // The guard keeps a failing Close from throwing in place of the real error, and ClearError
        // drops any text Close added. The guard must end before Fail, which needs the caller's own
        // throw flag.
        VIOThrowGuard quiet(*this, 0);
        Close();
        ClearError();
    }
    return Fail(where, code);
}

int32_t VIO::PutString(const QString &text)
{
    const int32_t length = static_cast<int32_t>(text.size());
    if (const int32_t code = Put(length))
        return Prefixed(code, "VIO::PutString( CString )->");
    // An empty string is its length alone; the reader skips the second block too, so the sequence
    // of sizes stays equal on both sides.
    if (length == 0)
        return 0;
    // Short strings are encoded on the stack; the protocol is full of them.
    std::array<char, 256> local;
    QByteArray heap;
    char *bytes = local.data();
    // Windows-1251 takes one byte per character, so 256 characters still fit on the stack and 257
    // go to the heap.
    if (length > static_cast<int32_t>(local.size())) {
        heap.resize(length);
        bytes = heap.data();
    }
    VCp1251::FromUnicode(text, bytes, length);
    return Prefixed(PutBytes(bytes, length), "VIO::PutString( CString )->");
}

int32_t VIO::PutString(const char *text)
{
    // A null pointer is sent as an empty string.
    const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (const int32_t code = Put(length))
        return Prefixed(code, "VIO::PutString( char* )->");
    if (length == 0)
        return 0;
    return Prefixed(PutBytes(text, length), "VIO::PutString( char* )->");
}

int32_t VIO::GetString(QString &text)
{
    int32_t length = 0;
    if (const int32_t code = Get(length))
        return Prefixed(code, "VIO::GetString( CString )->");
    // CheckLength has already put the place in the text, so its code is returned without Prefixed;
    // the same holds for GetAnnounced below.
    if (const int32_t code = CheckLength(length, "VIO::GetString( CString ): "))
        return code;
    if (length == 0) {
        text.clear();
        return 0;
    }
    std::array<char, 256> local;
    if (length <= static_cast<int32_t>(local.size())) {
        if (const int32_t code = GetBytes(local.data(), length))
            return Prefixed(code, "VIO::GetString( CString )->");
        text = VCp1251::ToUnicode(local.data(), length);
        return 0;
    }
    QByteArray heap;
    // Resizing may move the bytes, so each call hands back the current address.
    const auto grow = [&heap](int32_t size) {
        heap.resize(size);
        return heap.data();
    };
    if (const int32_t code = GetAnnounced(length, grow, "VIO::GetString( CString )->"))
        return code;
    text = VCp1251::ToUnicode(heap.constData(), length);
    return 0;
}

int32_t VIO::PutStringArray(const QStringList &list)
{
    if (const int32_t code = Put(static_cast<int32_t>(list.size())))
        return Prefixed(code, "VIO::PutStringArray()->");
    for (const QString &text : list) {
        if (const int32_t code = PutString(text))
            return Prefixed(code, "VIO::PutStringArray()->");
    }
    return 0;
}

int32_t VIO::GetStringArray(QStringList &list)
{
    int32_t count = 0;
    if (const int32_t code = Get(count))
        return Prefixed(code, "VIO::GetStringArray()->");
    // Every string takes at least its four length bytes.
    if (count < 0)
        return FailDamaged("VIO::GetStringArray(): ", VIOErrors::BadCount);
    // Widening to 64 bits before multiplying keeps a huge count from wrapping round to a small,
    // acceptable length.
    if (const int32_t code = CheckLength(int64_t(count) * 4, "VIO::GetStringArray(): "))
        return code;
    QStringList result;
    // The count is still only the sender's word, so the room made in advance is capped.
    result.reserve(qMin(count, 65536));
    for (int32_t i = 0; i < count; ++i) {
        QString text;
        if (const int32_t code = GetString(text)) {
            // In return-code mode the caller gets the strings read before the failure; a throw
            // from GetString leaves the list as it was.
            list = std::move(result);
            return Prefixed(code, "VIO::GetStringArray()->");
        }
        result.append(std::move(text));
    }
    list = std::move(result);
    return 0;
}

int32_t VIO::PutBlock(const VByteBuffer &buffer)
{
    // The length sent is the buffer's position, not its size, so the position must stand at the
    // end of the data.
    return PutBlock(buffer.Data(), buffer.Position());
}

int32_t VIO::PutBlock(const QByteArray &bytes)
{
    return PutBlock(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

int32_t VIO::PutBlock(const char *data, int32_t length)
{
    if (const int32_t code = Put(length))
        return Prefixed(code, "VIO::PutBlock()->");
    if (length == 0)
        return 0;
    return Prefixed(PutBytes(data, length), "VIO::PutBlock()->");
}

int32_t VIO::GetBlock(VByteBuffer &buffer)
{
    int32_t length = 0;
    if (const int32_t code = Get(length))
        return Prefixed(code, "VIO::GetBlock()->");
    if (const int32_t code = CheckLength(length, "VIO::GetBlock(): "))
        return code;
    // The bytes go straight into the caller's buffer, so a read that fails midway leaves it
    // changed; the QByteArray overload fills a local and assigns it only on success.
    const auto grow = [&buffer](int32_t size) {
        buffer.SetSize(size);
        return buffer.Data();
    };
    return GetAnnounced(length, grow, "VIO::GetBlock()->");
}

int32_t VPackedArrayInput::Begin()
{
    int32_t length = 0;
    if (const int32_t code = m_io.Get(length))
        return m_io.Prefixed(code, "VIO::GetArray()->");
    if (const int32_t code = m_io.CheckLength(length, "VIO::GetArray(): "))
        return code;
    m_left = length;
    if (const int32_t code = Read(std::min(m_left, kFirstRead)))
        return code;
    // Every packed element takes at least one byte. A file's array is read
    // to its end so the file stays readable; a peer's connection is closed.
    if (!m_buffer.GetInt32(m_count) || m_count < 0 || m_count > length - 4) {
        // With a count of zero, AllUnpacked is true and Next touches nothing after the failure.
        m_count = 0;
        if (m_io.ReadableBound() >= 0) {
            if (const int32_t code = Drain())
                return code;
        }
        return m_io.FailDamaged("VIO::GetArray(): ", VIOErrors::BadCount);
    }
    return 0;
}

int32_t VPackedArrayInput::Read(int32_t n)
{
    n = std::clamp(n, 0, m_left);
    if (n == 0)
        return 0;
    // What is not yet unpacked moves to the front; the new bytes follow it.
    const int32_t kept = m_buffer.Remaining();
    // With 150 bytes in and 50 unpacked, the other 100 move to offset 0 and the new ones land at
    // 100. The two ranges may overlap, hence memmove.
    if (kept > 0 && m_buffer.Position() > 0)
        std::memmove(m_buffer.Data(), m_buffer.Data() + m_buffer.Position(), static_cast<size_t>(kept));
    m_buffer.SetSize(kept + n);
    m_left -= n;
    if (const int32_t code = m_io.GetBytes(m_buffer.Data() + kept, n))
        return m_io.Prefixed(code, "VIO::GetArray()->");
    return 0;
}

// Next starts a cut-off element again from its first byte, so growing pieces keep the number of
// retries low for a long one. With 5 bytes kept it asks for 262144, with 300001 kept for 300008;
// Read cuts the request to what is left.
int32_t VPackedArrayInput::ReadPiece()
{
    // A record longer than what is kept doubles the piece, still in whole
    // cipher blocks.
    return Read((std::max(kPiece, m_buffer.Remaining()) + 7) & ~7);
}

int32_t VPackedArrayInput::Skip(int32_t n)
{
    // Emptying the buffer first keeps old bytes from being moved; the second call discards what
    // was just read.
    DropKept();
    const int32_t code = Read(n);
    DropKept();
    return code;
}

int32_t VPackedArrayInput::Drain()
{
    m_buffer.SetSize(0);
    while (m_left > 0) {
        // Each round reuses the same buffer, so dropping a long array needs at most kPiece bytes.
        // kPiece is a multiple of 8, which keeps all reads but the last in whole cipher blocks.
        const int32_t n = std::min(m_left, kPiece);
        m_buffer.SetSize(n);
        m_left -= n;
        if (const int32_t code = m_io.GetBytes(m_buffer.Data(), n))
            return m_io.Prefixed(code, "VIO::GetArray()->");
    }
    m_buffer.SetSize(0);
    return 0;
}

int32_t VIO::GetBlock(QByteArray &bytes)
{
    int32_t length = 0;
    if (const int32_t code = Get(length))
        return Prefixed(code, "VIO::GetBlock()->");
    if (const int32_t code = CheckLength(length, "VIO::GetBlock(): "))
        return code;
    QByteArray result;
    const auto grow = [&result](int32_t size) {
        result.resize(size);
        return result.data();
    };
    if (const int32_t code = GetAnnounced(length, grow, "VIO::GetBlock()->"))
        return code;
    bytes = std::move(result);
    return 0;
}

namespace {

// Holds the effect of eight single-bit steps for each byte value, worked out at compile time.
// Entry 128 shifts down to 1 in seven steps and the eighth turns it into 0xEDB88320.
struct Crc32Table
{
    uint32_t entries[256];
    constexpr Crc32Table() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};

constexpr Crc32Table kCrcTable;

} // namespace

uint32_t CalcCRC32(const void *data, int64_t length, uint32_t crc)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Inverting on entry undoes the inversion on return, so passing the previous result continues
    // the sum as if the blocks were one. A length of 0 gives crc back unchanged.
    crc = ~crc;
    for (int64_t i = 0; i < length; ++i)
        crc = kCrcTable.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
