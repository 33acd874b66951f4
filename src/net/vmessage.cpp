#include "vmessage.h"

#include "vbytebuffer.h"
#include "vcp1251.h"
#include "vio.h"

#include <QIODevice>

#include <cstring>

namespace {

// What the device can still supply from its position.
qint64 Remaining(const QIODevice &file)
{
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
    if (const int32_t code = io.Put(m_time.GetYear() == 0 ? LocalClockTime() : m_time))
        return code;
    if (const int32_t code = io.PutString(m_text))
        return code;
    if (const int32_t code = io.Put(m_important))
        return code;
    return io.Put(m_object);
}

int32_t VMessage::Get(VIO &io)
{
    VMessage message;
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

bool VMessage::WriteToFile(QIODevice &file, int32_t magic)
{
    m_text = m_text.trimmed();
    if (m_text.size() > kMaxFileTextBytes)
        return false;
    const QByteArray reference = VCp1251::FromUnicode(m_object.GetText());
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

bool VMessage::ReadFromFile(QIODevice &file, int32_t &magic)
{
    int32_t fileMagic = 0;
    if (!ReadInt32(file, fileMagic) || !IsFileMagic(fileMagic))
        return false;

    VMessage message;
    char time[VServerTime::kWireSize];
    if (!ReadInt32(file, message.m_senderId) || !ReadInt32(file, message.m_recipientId)
        || !ReadExactly(file, time, sizeof time) || !ReadInt32(file, message.m_important))
        return false;
    message.m_time.CopyFrom(time);

    int32_t referenceLength = 0;
    if (!ReadInt32(file, referenceLength) || referenceLength < 0 || referenceLength > kMaxFileReferenceBytes
        || referenceLength > Remaining(file))
        return false;
    QByteArray reference(referenceLength, Qt::Uninitialized);
    if (!ReadExactly(file, reference.data(), referenceLength))
        return false;
    message.m_object.Set(VCp1251::ToUnicode(reference.left(VURL::kMaxLength)));

    int32_t textLength = 0;
    if (!ReadInt32(file, textLength) || textLength < 0 || textLength > kMaxFileTextBytes
        || textLength > Remaining(file))
        return false;
    QByteArray text(textLength, Qt::Uninitialized);
    if (!ReadExactly(file, text.data(), textLength))
        return false;
    message.m_text = VCp1251::ToUnicode(text);

    *this = std::move(message);
    magic = fileMagic;
    return true;
}

bool VMessage::MarkDeletedInFile(QIODevice &file, qint64 position)
{
    int32_t magic = 0;
    if (!file.seek(position) || !ReadInt32(file, magic) || !IsFileMagic(magic))
        return false;
    const int32_t deleted = kMagicDeleted;
    return file.seek(position) && file.write(reinterpret_cast<const char *>(&deleted), sizeof deleted) == sizeof deleted;
}
