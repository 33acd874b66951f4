/*
 * Moves messages between memory, a VIO stream and a file of back-to-back records. Put and Get pass
 * the fields in one shared order and stop at the first non-zero code. Files are read either one
 * record at a time by ReadFromFile or through the buffer of VMessageFileReader; both check the
 * lengths found in the file against limits and the bytes left, then hand the record to
 * TakeFileRecord.
 */
#include "vmessage.h"

#include "vbytebuffer.h"
#include "vcp1251.h"
#include "vio.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// What the device can still supply from its position.
qint64 Remaining(const QIODevice &file)
{
    // A sequential device has no meaningful size, so only bytes that have already arrived count.
    if (file.isSequential())
        return file.bytesAvailable();
    return qMax<qint64>(0, file.size() - file.pos());
}

bool ReadExactly(QIODevice &file, void *data, qint64 n)
{
    return file.read(static_cast<char *>(data), n) == n;
}

bool ReadInt32(QIODevice &file, int32_t &value)
{
    return ReadExactly(file, &value, sizeof value);
}

// Little-endian, so 2C 01 00 00 gives 300. Going byte by byte needs no alignment, and the unsigned
// type keeps a high byte from being sign-extended.
int32_t Int32At(const char *data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                                | uint32_t(bytes[3]) << 24);
}

// A file record up to and with the reference's length: magic, sender,
// recipient, time, importance.
constexpr qsizetype kFixedPart = VMessage::kFileRecordHeader - 4;
// What the reader asks of the file at a time.
constexpr qsizetype kReadChunk = 256 * 1024;

// Lets the const Put send the present time without storing it in the message.
VServerTime LocalClockTime()
{
    VServerTime time;
    time.SetLocalClockFields();
    return time;
}

} // namespace

VMessage::VMessage()
{
    m_time.SetLocalClockFields();
}

bool VMessage::IsFileMagic(int32_t magic)
{
    return magic == kMagicReceived || magic == kMagicSent || magic == kMagicDeleted;
}

QString VMessage::ImportanceText(int32_t important)
{
    return important == Important ? QStringLiteral("Важное") : QStringLiteral("Обычное");
}

// A null string leaves the text alone; an empty one that is not null clears it.
void VMessage::SetText(const QString &text)
{
    if (!text.isNull())
        m_text = text;
}

int32_t VMessage::Put(VIO &io) const
{
    if (const int32_t code = io.Put(m_senderId))
        return code;
    if (const int32_t code = io.Put(m_recipientId))
        return code;
    // Year 0 means the time is not set. The stamp goes only to the stream, so sending the same
    // message again may carry a later time.
    if (const int32_t code = io.Put(m_time.GetYear() == 0 ? LocalClockTime() : m_time))
        return code;
    if (const int32_t code = io.PutString(m_text))
        return code;
    if (const int32_t code = io.Put(m_important))
        return code;
    return io.Put(m_object);
}

// Fills a separate message and moves it in at the end, so a failure halfway leaves this one as it
// was, though the stream has already been read.
int32_t VMessage::Get(VIO &io)
{
    VMessage message = Blank();
    if (const int32_t code = io.Get(message.m_senderId))
        return code;
    if (const int32_t code = io.Get(message.m_recipientId))
        return code;
    if (const int32_t code = io.Get(message.m_time))
        return code;
    if (message.m_time.GetYear() == 0)
        message.m_time.SetLocalClockFields();
    if (const int32_t code = io.GetString(message.m_text))
        return code;
    if (const int32_t code = io.Get(message.m_important))
        return code;
    if (const int32_t code = io.Get(message.m_object))
        return code;
    *this = std::move(message);
    return 0;
}

// Trims the message's own text, and that change stays even when the write is refused or fails.
bool VMessage::WriteToFile(QIODevice &file, int32_t magic)
{
    m_text = m_text.trimmed();
    if (m_text.size() > kMaxFileTextBytes)
        return false;
    const QByteArray reference = VCp1251::FromUnicode(m_object.GetText());
    // kFileRecordHeader covers both length fields; the text adds one byte per character in the
    // code page.
    VByteBuffer record(kFileRecordHeader + static_cast<int32_t>(reference.size() + m_text.size()));
    record.PutInt32(magic);
    record.PutInt32(m_senderId);
    record.PutInt32(m_recipientId);
    m_time.Write(record);
    record.PutInt32(m_important);
    record.PutInt32(static_cast<int32_t>(reference.size()));
    record.Put(reference.constData(), static_cast<int32_t>(reference.size()));
    record.PutString(m_text);
    // One write per record, so a failure can leave at most this record cut short.
    return file.write(record.Data(), record.Position()) == record.Position();
}

// On failure the message and magic are untouched, but the device may have moved past part of the
// record.
bool VMessage::ReadFromFile(QIODevice &file, int32_t &magic)
{
    // The fixed part up to the reference's length, then the reference with
    // the text's length, then the text: each length is checked before
    // anything is allocated for what it counts.
    char fixed[kFixedPart];
    if (!ReadExactly(file, fixed, kFixedPart))
        return false;
    const int32_t fileMagic = Int32At(fixed);
    const int32_t referenceLength = Int32At(fixed + kFixedPart - 4);
    // The upper limit is tested before 4 is added, so the sum cannot overflow; the 4 bytes are the
    // text's length, which follows the reference.
    if (!IsFileMagic(fileMagic) || referenceLength < 0 || referenceLength > kMaxFileReferenceBytes
        || referenceLength + 4 > Remaining(file))
        return false;
    // Puts the fixed part and the reference in one piece, because TakeFileRecord finds its fields
    // by offset from the start of the record.
    char middle[kFixedPart + kMaxFileReferenceBytes + 4];
    std::memcpy(middle, fixed, kFixedPart);
    if (!ReadExactly(file, middle + kFixedPart, referenceLength + 4))
        return false;
    const int32_t textLength = Int32At(middle + kFixedPart + referenceLength);
    if (textLength < 0 || textLength > kMaxFileTextBytes || textLength > Remaining(file))
        return false;
    QByteArray text(textLength, Qt::Uninitialized);
    if (!ReadExactly(file, text.data(), textLength))
        return false;
    TakeFileRecord(middle, referenceLength, text.constData(), textLength);
    magic = fileMagic;
    return true;
}

// Checks nothing itself: callers must have verified both lengths and hold all the bytes. The magic
// at offset 0 is left to them.
void VMessage::TakeFileRecord(const char *data, int32_t referenceLength, const char *text, int32_t textLength)
{
    m_senderId = Int32At(data + 4);
    m_recipientId = Int32At(data + 8);
    m_time.CopyFrom(data + 12);
    m_important = Int32At(data + 12 + VServerTime::kWireSize);
    // Every byte of the code page is a character and back, so the bytes go
    // into the reference as they are, up to its length or a zero byte.
    char reference[VURL::kWireSize] = {};
    std::memcpy(reference, data + kFixedPart, std::min<size_t>(referenceLength, VURL::kMaxLength));
    m_object.Set(reference);
    m_text = VCp1251::ToUnicode(text, textLength);
}

// Overwrites only the four magic bytes, so the record keeps its length and the positions of the
// others stay valid. The old magic is checked first, so a position that does not start with one is
// not written to.
bool VMessage::MarkDeletedInFile(QIODevice &file, qint64 position)
{
    int32_t magic = 0;
    if (!file.seek(position) || !ReadInt32(file, magic) || !IsFileMagic(magic))
        return false;
    const int32_t deleted = kMagicDeleted;
    // Seeks again because reading the magic moved the position on by four.
    return file.seek(position) && file.write(reinterpret_cast<const char *>(&deleted), sizeof deleted) == sizeof deleted;
}

// --- VMessageFileReader ---------------------------------------------------------------------------

VMessageFileReader::VMessageFileReader(QIODevice &file)
    : m_file(file)
    , m_size(file.isSequential() ? -1 : file.size())
    , m_bufferPosition(file.isSequential() ? 0 : file.pos())
{
}

// Makes n unread bytes available in one piece from m_offset. m_bufferPosition is the file position
// of the buffer's first byte. The contents may move or be reallocated, so pointers taken before a
// call must not be used after it.
bool VMessageFileReader::Have(qsizetype n)
{
    const qsizetype buffered = m_filled - m_offset;
    if (buffered >= n)
        return true;
    // The file must hold the bytes before room is made for them; a file
    // that grew since the last look is looked at once more.
    const qint64 end = m_bufferPosition + m_offset + n;
    if (m_size >= 0 && end > m_size)
        m_size = m_file.size();
    // m_size is -1 for a sequential device, where only the missing bytes are compared with what
    // has arrived.
    if (m_size >= 0 ? end > m_size : n - buffered > m_file.bytesAvailable())
        return false;
    // Moves the unread tail to the front. With position 1000, offset 100 and 120 bytes filled, 20
    // bytes move, the position becomes 1100 and the offset 0, so their sum still names the same
    // file byte.
    if (m_offset > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_offset, buffered);
        m_bufferPosition += m_offset;
        m_filled = buffered;
        m_offset = 0;
    }
    if (m_buffer.size() < n)
        m_buffer.resize(std::max(n, kReadChunk));
    // Asks for all the free room, not just n, so one read can serve many small records. The device
    // therefore runs ahead of the current record, and moving it between calls would break the
    // sequence.
    while (m_filled < n) {
        const qint64 got = m_file.read(m_buffer.data() + m_filled, m_buffer.size() - m_filled);
        if (got <= 0)
            return false;
        m_filled += got;
    }
    return true;
}

bool VMessageFileReader::Next(VMessage &message, int32_t &magic)
{
    if (m_stopped)
        return false;
    // Set before the work and cleared only on success, so after any failure each later call
    // returns false at once.
    m_stopped = true;
    if (!Have(kFixedPart))
        return false;
    const int32_t fileMagic = Int32At(m_buffer.constData() + m_offset);
    const int32_t referenceLength = Int32At(m_buffer.constData() + m_offset + kFixedPart - 4);
    if (!VMessage::IsFileMagic(fileMagic) || referenceLength < 0 || referenceLength > VMessage::kMaxFileReferenceBytes
        || !Have(kFixedPart + referenceLength + 4))
        return false;
    const int32_t textLength = Int32At(m_buffer.constData() + m_offset + kFixedPart + referenceLength);
    // Summed in the wider type; a negative textLength is rejected below before this length is
    // used.
    const qsizetype length = kFixedPart + referenceLength + 4 + qsizetype(textLength);
    if (textLength < 0 || textLength > VMessage::kMaxFileTextBytes || !Have(length))
        return false;
    const char *record = m_buffer.constData() + m_offset;
    message.TakeFileRecord(record, referenceLength, record + kFixedPart + referenceLength + 4, textLength);
    magic = fileMagic;
    // Taken before m_offset advances, so it is the start of this record, the kind of position
    // MarkDeletedInFile expects.
    m_recordPosition = m_bufferPosition + m_offset;
    m_offset += length;
    m_stopped = false;
    return true;
}
