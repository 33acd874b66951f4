#pragma once

#include "vbytebuffer.h"
#include "vioerrors.h"
#include "vioexception.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>

// Progress phases reported by a stream around each transfer (see the
// transports and the file stream for the values).
using VProgressCallback = std::function<void(int32_t phase)>;

// A plain value that travels as its little-endian bytes.
template <typename T>
concept VWireScalar = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>;

// A raw record of fixed size: serialised field by field into exactly
// kWireSize bytes, and travelling as one block of that size.
//   static constexpr int32_t kWireSize;
//   void Write(VByteBuffer &) const;   // appends exactly kWireSize bytes
//   bool Read(VByteBuffer &);          // consumes exactly kWireSize bytes
template <typename T>
concept VFixedRecord = requires(const T &c, T &m, VByteBuffer &b) {
    { T::kWireSize } -> std::convertible_to<int32_t>;
    c.Write(b);
    { m.Read(b) } -> std::same_as<bool>;
};

// A record with a packed form of variable length (the document record, the
// approval row, the report rows). Arrays of such records travel packed; a
// single one travels as a blob (int32 byte length + packed form).
//   static constexpr bool kPacked = true;
//   void Pack(VByteBuffer &) const;
//   bool Unpack(VByteBuffer &);        // false on malformed input
template <typename T>
concept VPackedRecord = requires(const T &c, T &m, VByteBuffer &b) {
    requires T::kPacked;
    c.Pack(b);
    { m.Unpack(b) } -> std::same_as<bool>;
};

template <typename T>
inline constexpr bool IsPackedArrayType = VPackedRecord<T>;

// The serialising stream. Values are written one after another with no
// framing; the reader must know the order. Each typed Put or Get is one block
// call of the value's size (a string is two: its length, then its bytes), and
// an encrypted transport pads every block to 8 bytes, so both sides must
// agree on the sequence of sizes, not only on the bytes.
//
// Every operation returns 0 or an error code. With the throw flag set (the
// default) a failure throws VIOException instead of returning.
class VIO
{
public:
    VIO() = default;
    virtual ~VIO() = default;
    VIO(const VIO &) = delete;
    VIO &operator=(const VIO &) = delete;

    // The stream's primitives: write n bytes, read exactly n bytes.
    virtual int32_t PutBytes(const void *data, int32_t n) = 0;
    virtual int32_t GetBytes(void *data, int32_t n) = 0;
    virtual int32_t Close() = 0;
    virtual int32_t CheckData(int32_t *waiting) = 0;
    // How many bytes may still be read, or -1 when the stream cannot tell
    // (a network peer). Readers of lengths use it to refuse impossible ones.
    virtual int64_t ReadableBound() const { return -1; }

    int32_t SetThrowOnError(int32_t on);
    int32_t ThrowOnError() const { return m_throwOnError; }
    void SetMessageLanguage(int32_t language) { m_language = language; }
    int32_t MessageLanguage() const { return m_language; }
    VProgressCallback SetProgressCallback(VProgressCallback callback);
    int32_t EncryptionPermitted() const { return m_encryptionPermitted; }
    // The largest length-prefixed value (string, array, block) a read
    // accepts; a peer announcing more fails the read before anything is
    // allocated. A server lowers it to what its requests can need.
    void SetMaxValueBytes(int64_t bytes) { m_maxValueBytes = bytes; }
    int64_t MaxValueBytes() const { return m_maxValueBytes; }
    int32_t IsOpen() const { return m_open; }

    // Records code, appends where and the code's text to the error text;
    // throws when the throw flag is set, else returns code.
    int32_t SetError(const QString &where, int32_t code);
    QString FormatError(int32_t code) const { return VIOErrors::FormatError(code, m_language); }
    int32_t LastError() const { return m_lastError; }
    const QString &ErrorText() const { return m_errorText; }
    void ClearError() { m_errorText.clear(); }

    // --- typed values -------------------------------------------------------
    template <VWireScalar T>
    int32_t Put(T value)
    {
        static_assert(std::endian::native == std::endian::little);
        return Prefixed(PutBytes(&value, sizeof value), "VIO::Put( TClass )->");
    }
    template <VWireScalar T>
    int32_t Get(T &value)
    {
        return Prefixed(GetBytes(&value, sizeof value), "VIO::Get( TClass )->");
    }
    template <VFixedRecord T>
    int32_t Put(const T &record)
    {
        VByteBuffer buffer(T::kWireSize);
        record.Write(buffer);
        return Prefixed(PutBytes(buffer.Data(), T::kWireSize), "VIO::Put( TClass )->");
    }
    template <VFixedRecord T>
    int32_t Get(T &record)
    {
        VByteBuffer buffer;
        buffer.SetSize(T::kWireSize);
        if (const int32_t code = GetBytes(buffer.Data(), T::kWireSize))
            return Prefixed(code, "VIO::Get( TClass )->");
        if (!record.Read(buffer))
            return Fail("VIO::Get( TClass ): ", VIOErrors::BadRecord);
        return 0;
    }

    // Strings: int32 length, then the Windows-1251 bytes, no terminator.
    int32_t PutString(const QString &text);
    // Bytes already in the wire's code page, up to their first zero byte.
    int32_t PutString(const char *text);
    int32_t GetString(QString &text);
    int32_t PutStringArray(const QStringList &list);
    int32_t GetStringArray(QStringList &list);

    // A single packed record: int32 byte length, then its packed form.
    template <VPackedRecord T>
    int32_t PutBlob(const T &record)
    {
        VByteBuffer buffer;
        record.Pack(buffer);
        return PutBlock(buffer);
    }
    template <VPackedRecord T>
    int32_t GetBlob(T &record)
    {
        VByteBuffer buffer;
        if (const int32_t code = GetBlock(buffer))
            return code;
        if (!record.Unpack(buffer))
            return Fail("VIO::GetBlob(): ", VIOErrors::BadRecord);
        return 0;
    }

    // Arrays: raw (count, then the elements' bytes as one block) or packed
    // (byte length, then count and each element's packed form), as the
    // element type says.
    template <typename T>
    int32_t PutArray(const QList<T> &items);
    template <typename T>
    int32_t GetArray(QList<T> &items);

    // An int32 byte length followed by that many bytes: the form of blobs and
    // binary payloads. GetBlock refuses a negative or implausible length.
    int32_t PutBlock(const VByteBuffer &buffer);
    int32_t PutBlock(const QByteArray &bytes);
    int32_t PutBlock(const char *data, int32_t length);
    int32_t GetBlock(VByteBuffer &buffer);
    int32_t GetBlock(QByteArray &bytes);

protected:
    friend class VPackedArrayInput;

    // In return-code mode each layer puts its own place in front of the text
    // of a failure that passes through it; returns code unchanged.
    int32_t Prefixed(int32_t code, const char *place);
    int32_t Fail(const char *where, int32_t code) { return SetError(QString::fromLatin1(where), code); }
    // Checks a length read from the stream against the sane bound and what
    // may still arrive; fails with BadLength (where names the caller).
    int32_t CheckLength(int64_t length, const char *where);
    // Fails a read whose announced length or count cannot be right. A
    // network peer that sent it is out of step with us for good, so the
    // connection is closed as for any damaged answer; a file stays open.
    int32_t FailDamaged(const char *where, int32_t code);
    // Reads length bytes whose length came from the stream into storage that
    // grow(size) makes at least size bytes long, keeping what it held. From a
    // peer that cannot say how much will come, the bytes are taken a piece at
    // a time and the storage grows with what has arrived, so an announced
    // length costs memory only once its bytes are here. The pieces are whole
    // cipher blocks but for the last, as one read of the value would be.
    template <typename Grow>
    int32_t GetAnnounced(int32_t length, Grow &&grow, const char *place);
    // The first piece of such a read, and the most taken at once without
    // the bytes to show for it.
    static constexpr int32_t kAnnouncedPiece = 64 * 1024;
    // The records a packed list makes room for before any has arrived.
    static constexpr int32_t kReservedRecords = 1024;
    void Progress(int32_t phase) const
    {
        if (m_progress)
            m_progress(phase);
    }

    int32_t m_open = 0;

private:
    int32_t m_throwOnError = 1;
    int32_t m_encryptionPermitted = 1;
    int32_t m_lastError = 0;
    int32_t m_language = VIOErrors::English;
    int64_t m_maxValueBytes = VIOErrors::MaxValueBytes;
    QString m_errorText;
    VProgressCallback m_progress;
};

// Restores the throw flag on scope exit (the destructors' and the reconnect's
// quiet Close).
class VIOThrowGuard
{
public:
    VIOThrowGuard(VIO &io, int32_t on) : m_io(io), m_previous(io.SetThrowOnError(on)) {}
    ~VIOThrowGuard() { m_io.SetThrowOnError(m_previous); }
    VIOThrowGuard(const VIOThrowGuard &) = delete;
    VIOThrowGuard &operator=(const VIOThrowGuard &) = delete;

private:
    VIO &m_io;
    int32_t m_previous;
};

// A packed array taken off a stream a piece at a time: its int32 byte length,
// then the count and each element's packed form, the bytes GetArray reads.
// The caller reads as much as it likes and unpacks the elements whose bytes
// are in; what is not yet unpacked is kept in front of the next piece, so a
// long array never needs a buffer of its whole length.
//
// On an encrypted transport every read but the one that takes the rest must
// be a whole number of cipher blocks (VNetIO::ReadableNow tells how much can
// be taken without waiting).
//
// Errors follow the stream's throw flag, with GetArray's places in the text.
class VPackedArrayInput
{
public:
    // The piece GetArray reads at a time.
    static constexpr int32_t kPiece = 256 * 1024;
    // The first read takes this much: enough for the count and a whole
    // cipher block, never waiting for more than has to come first.
    static constexpr int32_t kFirstRead = 8;

    explicit VPackedArrayInput(VIO &io) : m_io(io) {}

    // Reads the byte length and the first bytes, with the count. 0 or the
    // error code; a count that cannot be right fails with BadCount after the
    // array has been read to its end.
    int32_t Begin();
    int32_t Count() const { return m_count; }
    int32_t Unpacked() const { return m_unpacked; }
    bool AllUnpacked() const { return m_unpacked >= m_count; }
    // Bytes of the array still on their way.
    int32_t BytesLeft() const { return m_left; }

    // Reads n more bytes (at most BytesLeft(); a record longer than what is
    // kept makes the caller read more).
    int32_t Read(int32_t n);
    // Reads the next piece: kPiece bytes, or more when the record waiting is
    // longer than what is kept.
    int32_t ReadPiece();

    // Unpacks the next element when its bytes are all in: 1 unpacked, 0 when
    // it needs more bytes, else the error code of a malformed element.
    template <VPackedRecord T>
    int32_t Next(T &element);

    // Reads what is left and drops it, so the stream stays in step.
    int32_t Drain();
    // Drops what is kept, then reads n more bytes and drops them too.
    void DropKept() { m_buffer.SetSize(0); }
    int32_t Skip(int32_t n);

private:
    VIO &m_io;
    VByteBuffer m_buffer;
    int32_t m_left = 0;
    int32_t m_count = 0;
    int32_t m_unpacked = 0;
};

template <VPackedRecord T>
int32_t VPackedArrayInput::Next(T &element)
{
    if (AllUnpacked())
        return 0;
    const int32_t start = m_buffer.Position();
    if (element.Unpack(m_buffer)) {
        ++m_unpacked;
        return 1;
    }
    // An element cut off by the end of what was read is unpacked again once
    // more is in; one that fails with every byte in is malformed.
    m_buffer.SetPosition(start);
    if (m_left > 0)
        return 0;
    return m_io.Fail("VIO::GetArray(): ", VIOErrors::BadRecord);
}

// Standard CRC-32 (reflected, polynomial 0xEDB88320). Pass each block with the
// previous result, starting from 0.
uint32_t CalcCRC32(const void *data, int64_t length, uint32_t crc);

// --- array templates -------------------------------------------------------

template <typename Grow>
int32_t VIO::GetAnnounced(int32_t length, Grow &&grow, const char *place)
{
    if (length <= 0) {
        grow(0);
        return 0;
    }
    // A stream that knows what remains has checked the length against it.
    if (ReadableBound() >= 0 || length <= kAnnouncedPiece)
        return Prefixed(GetBytes(grow(length), length), place);
    int32_t got = 0;
    while (got < length) {
        const int32_t piece = std::min(std::max(kAnnouncedPiece, got), length - got);
        char *storage = grow(got + piece);
        if (const int32_t code = GetBytes(storage + got, piece))
            return Prefixed(code, place);
        got += piece;
    }
    return 0;
}

template <typename T>
int32_t VIO::PutArray(const QList<T> &items)
{
    const int32_t count = static_cast<int32_t>(items.size());
    if constexpr (IsPackedArrayType<T>) {
        VByteBuffer buffer;
        buffer.PutInt32(count);
        for (const T &item : items)
            item.Pack(buffer);
        return Prefixed(PutBlock(buffer), "VIO::PutArray()->");
    } else if constexpr (VFixedRecord<T>) {
        if (const int32_t code = Put(count))
            return Prefixed(code, "VIO::PutArray()->");
        if (count == 0)
            return 0;
        VByteBuffer buffer(count * T::kWireSize);
        buffer.SetPosition(0);
        for (const T &item : items)
            item.Write(buffer);
        return Prefixed(PutBytes(buffer.Data(), buffer.Position()), "VIO::PutArray()->");
    } else {
        static_assert(VWireScalar<T>, "array elements must be scalars or records");
        if (const int32_t code = Put(count))
            return Prefixed(code, "VIO::PutArray()->");
        if (count == 0)
            return 0;
        return Prefixed(PutBytes(items.constData(), count * static_cast<int32_t>(sizeof(T))), "VIO::PutArray()->");
    }
}

template <typename T>
int32_t VIO::GetArray(QList<T> &items)
{
    if constexpr (IsPackedArrayType<T>) {
        // The records are unpacked as their bytes arrive, a piece at a time:
        // a long list needs no buffer of its whole length, and its decoding
        // runs while the rest is still on its way.
        VPackedArrayInput input(*this);
        if (const int32_t code = input.Begin())
            return code;
        // The list grows as its records are unpacked: the count is the
        // peer's word, and only the records that arrived take memory.
        QList<T> result;
        result.reserve(std::min(input.Count(), kReservedRecords));
        while (!input.AllUnpacked()) {
            T &item = result.emplace_back();
            for (;;) {
                const int32_t got = input.Next(item);
                if (got == 1)
                    break;
                if (got != 0)
                    return got;
                if (const int32_t code = input.ReadPiece())
                    return code;
            }
        }
        // Bytes past the last record are read and dropped, so the stream
        // stays in step.
        if (const int32_t code = input.Drain())
            return code;
        items = std::move(result);
        return 0;
    } else {
        constexpr int64_t elementSize = [] {
            if constexpr (VFixedRecord<T>)
                return int64_t(T::kWireSize);
            else
                return int64_t(sizeof(T));
        }();
        int32_t count = 0;
        if (const int32_t code = Get(count))
            return Prefixed(code, "VIO::GetArray()->");
        if (count < 0)
            return FailDamaged("VIO::GetArray(): ", VIOErrors::BadCount);
        if (const int32_t code = CheckLength(count * elementSize, "VIO::GetArray(): "))
            return code;
        const auto bytes = static_cast<int32_t>(count * elementSize);
        if constexpr (VFixedRecord<T>) {
            VByteBuffer buffer;
            const auto grow = [&buffer](int32_t size) {
                buffer.SetSize(size);
                return buffer.Data();
            };
            if (const int32_t code = GetAnnounced(bytes, grow, "VIO::GetArray()->"))
                return code;
            QList<T> result;
            result.reserve(count);
            for (int32_t i = 0; i < count; ++i) {
                if (!result.emplace_back().Read(buffer))
                    return Fail("VIO::GetArray(): ", VIOErrors::BadRecord);
            }
            items = std::move(result);
        } else {
            static_assert(VWireScalar<T>, "array elements must be scalars or records");
            QList<T> result;
            const auto grow = [&result](int32_t size) {
                result.resize((size + elementSize - 1) / elementSize);
                return reinterpret_cast<char *>(result.data());
            };
            if (const int32_t code = GetAnnounced(bytes, grow, "VIO::GetArray()->"))
                return code;
            items = std::move(result);
        }
        return 0;
    }
}
