/*
 * Moves an assignment, and the query for a list of assignments, to and from fixed-size wire
 * blocks. VTaskInfo keeps typed members that its Write and Read convert one by one, so both must
 * name the fields in the same order. VTaskFilter keeps the wire bytes themselves: its getters and
 * setters work at byte offsets after a range check, and its Write and Read copy the block whole.
 * The state, priority and percent texts are for display and do not touch the buffer.
 */
#include "vtaskinfo.h"

#include "vbytebuffer.h"
#include "vcp1251.h"

#include <cstring>

VTaskInfo::VTaskInfo(const VURL &reference)
{
    // GetTask stores 0 when the reference has no T piece, so its result needs no check here; T15
    // gives id 15.
    reference.GetTask(m_id);
}

QString VTaskInfo::StateText(int32_t state)
{
    switch (state) {
    case NotStarted: return QStringLiteral("Не начато");
    case InProgress: return QStringLiteral("Выполняется");
    case Done: return QStringLiteral("Выполнено");
    case Refused: return QStringLiteral("Отказ");
    case Accepted: return QStringLiteral("Принято к исполнению");
    case OffControl: return QStringLiteral("Снято с контроля");
    }
    return {};
}

QString VTaskInfo::PriorityText(int32_t priority)
{
    switch (priority) {
    case VeryLow: return QStringLiteral("Очень низкий");
    case Low: return QStringLiteral("Низкий");
    case Normal: return QStringLiteral("Обычный");
    case High: return QStringLiteral("Высокий");
    case VeryHigh: return QStringLiteral("Очень высокий");
    }
    return {};
}

QString VTaskInfo::PercentDoneText() const
{
    // The doubled sign prints one, so 40 gives "40%"; the value is not limited to 0..100.
    return QString::asprintf("%d%%", m_percentDone);
}

// Three texts of 255 bytes, twelve 4-byte numbers, a 64-byte reference and six times of 16 bytes
// add up to the 973 of kWireSize. A changed field must keep that sum.
void VTaskInfo::Write(VByteBuffer &buffer) const
{
    m_id.Write(buffer);
    buffer.PutFixedText(m_listText, kTextField);
    buffer.PutFixedText(m_directive, kTextField);
    buffer.PutInt32(m_authorId);
    m_issueTime.Write(buffer);
    m_startTime.Write(buffer);
    buffer.PutInt32(m_priority);
    buffer.PutInt32(m_workVolume);
    buffer.PutInt32(m_executorId);
    m_deadline.Write(buffer);
    buffer.PutInt32(m_state);
    buffer.PutInt32(m_percentDone);
    m_storeTime.Write(buffer);
    m_document.Write(buffer);
    buffer.PutInt32(m_reporterId);
    m_stateDate.Write(buffer);
    buffer.PutInt32(m_flags);
    buffer.PutInt32(m_workSpent);
    buffer.PutInt32(m_controllerId);
    m_offControlDate.Write(buffer);
    buffer.PutFixedText(m_remarks, kTextField);
    m_secondId.Write(buffer);
}

bool VTaskInfo::Read(VByteBuffer &buffer)
{
    // One check for the whole record stands in for testing each read below, and leaves the object
    // unchanged when the buffer is too short.
    if (buffer.Remaining() < kWireSize)
        return false;
    m_id.Read(buffer);
    buffer.GetFixedText(m_listText, kTextField);
    buffer.GetFixedText(m_directive, kTextField);
    buffer.GetInt32(m_authorId);
    m_issueTime.Read(buffer);
    m_startTime.Read(buffer);
    buffer.GetInt32(m_priority);
    buffer.GetInt32(m_workVolume);
    buffer.GetInt32(m_executorId);
    m_deadline.Read(buffer);
    buffer.GetInt32(m_state);
    buffer.GetInt32(m_percentDone);
    m_storeTime.Read(buffer);
    m_document.Read(buffer);
    buffer.GetInt32(m_reporterId);
    m_stateDate.Read(buffer);
    buffer.GetInt32(m_flags);
    buffer.GetInt32(m_workSpent);
    buffer.GetInt32(m_controllerId);
    m_offControlDate.Read(buffer);
    buffer.GetFixedText(m_remarks, kTextField);
    m_secondId.Read(buffer);
    // Texts read from a full field are one character longer than we write.
    m_listText.truncate(kMaxText);
    m_directive.truncate(kMaxText);
    m_remarks.truncate(kMaxText);
    return true;
}

int32_t VTaskFilter::GetInt32(int32_t offset) const
{
    // The last int32 that fits starts at 1017 - 4 = 1013, which is kFlags.
    if (offset < 0 || offset > kWireSize - 4)
        return 0;
    int32_t value;
    // Copied bytewise because offsets such as 1009 are not multiples of four.
    std::memcpy(&value, m_bytes.data() + offset, sizeof value);
    return value;
}

void VTaskFilter::SetInt32(int32_t offset, int32_t value)
{
    if (offset < 0 || offset > kWireSize - 4)
        return;
    std::memcpy(m_bytes.data() + offset, &value, sizeof value);
}

void VTaskFilter::SetText(int32_t offset, int32_t size, const QString &text)
{
    // Comparing offset with kWireSize - size avoids the overflow that offset + size could run
    // into.
    if (offset < 0 || size <= 0 || offset > kWireSize - size)
        return;
    char *field = m_bytes.data() + offset;
    const qsizetype written = VCp1251::FromUnicode(text, field, size - 1);
    // At least one zero follows the text, as only size - 1 bytes were offered for it. Clearing the
    // whole rest also removes what an older, longer text left, which operator== would otherwise
    // see as a difference.
    std::memset(field + written, 0, static_cast<size_t>(size - written));
}

QString VTaskFilter::GetText(int32_t offset, int32_t size) const
{
    if (offset < 0 || size <= 0 || offset > kWireSize - size)
        return QString();
    const char *field = m_bytes.data() + offset;
    qsizetype length = 0;
    // A field filled to its last byte has no terminator, so the scan also ends at size.
    while (length < size && field[length] != 0)
        ++length;
    return VCp1251::ToUnicode(field, length);
}

void VTaskFilter::SetTime(int32_t offset, const VServerTime &time)
{
    if (offset < 0 || offset > kWireSize - VServerTime::kWireSize)
        return;
    time.CopyTo(m_bytes.data() + offset);
}

VServerTime VTaskFilter::GetTime(int32_t offset) const
{
    VServerTime time;
    if (offset >= 0 && offset <= kWireSize - VServerTime::kWireSize)
        time.CopyFrom(m_bytes.data() + offset);
    return time;
}

void VTaskFilter::Write(VByteBuffer &buffer) const
{
    buffer.Put(m_bytes.data(), kWireSize);
}

bool VTaskFilter::Read(VByteBuffer &buffer)
{
    return buffer.Get(m_bytes.data(), kWireSize);
}
