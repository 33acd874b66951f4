/*
 * Turns user, connection, log and server information records into packed byte layouts of fixed
 * size and back. A Write method puts its fields one after another without padding, and the
 * matching Read takes them in the same order, so the two must change together, along with
 * kWireSize. Read first compares the bytes left with kWireSize, so a buffer that is too short
 * leaves the record as it was. Text goes through fixed-width fields, and on reading it is cut to
 * the limit that the setters keep. The remaining functions build a list row from a user and choose
 * Russian display texts for codes and references.
 */
#include "vuserrecords.h"

#include "vbytebuffer.h"
#include "vcp1251.h"

namespace {

// A text that may fill its whole field, without a terminator.
void PutFullText(VByteBuffer &buffer, const QString &text, int32_t field)
{
    // Holds the widest field in use, 257 bytes; a larger field would need a larger array, since
    // field is also the limit given to the conversion.
    char bytes[VUserInfo::kMaxText + 2];
    const qsizetype written = VCp1251::FromUnicode(QStringView(text).left(field), bytes, field);
    buffer.Put(bytes, static_cast<int32_t>(written));
    // The padding keeps the next field at its offset: 3 bytes written into a 255-byte field are
    // followed by 252 zeros.
    buffer.PutZeros(field - static_cast<int32_t>(written));
}

// Takes field bytes from the buffer but keeps at most maxLength characters. The two differ because
// a 257-byte field may carry more than the 255 characters a setter would store.
bool ReadText(VByteBuffer &buffer, QString &text, int32_t field, int32_t maxLength)
{
    if (!buffer.GetFixedText(text, field))
        return false;
    text.truncate(maxLength);
    return true;
}

} // namespace

// --- VUserInfo -------------------------------------------------------------

void VUserInfo::Write(VByteBuffer &buffer) const
{
    // The offsets in the member names follow from the widths: 4 + 255 = 259 for the first unnamed
    // text, and 257 more give 516 for the value after it.
    buffer.PutInt32(m_id);
    PutFullText(buffer, m_name, 255);
    buffer.PutFixedText(m_textAt259, 257);
    buffer.PutInt32(m_valueAt516);
    for (int32_t handle : m_handles)
        buffer.PutInt32(handle);
    buffer.PutInt32(m_groupFlag);
    // Offset 536 is 516 + 4 for the single value, 12 for the three handles and 4 for the group
    // word.
    for (int32_t value : m_valuesAt536)
        buffer.PutInt32(value);
    for (int32_t value : m_listValues)
        buffer.PutInt32(value);
    PutFullText(buffer, m_fullName, 255);
    PutFullText(buffer, m_description, 255);
    PutFullText(buffer, m_email, 255);
    PutFullText(buffer, m_mailAddress, 255);
    buffer.PutInt32(m_icq);
    PutFullText(buffer, m_pager, 255);
    buffer.PutFixedText(m_pagingCompany, 257);
}

bool VUserInfo::Read(VByteBuffer &buffer)
{
    // One check covers the whole layout, so the reads below run without tests of their own; the
    // method returns the result of the last one.
    if (buffer.Remaining() < kWireSize)
        return false;
    buffer.GetInt32(m_id);
    ReadText(buffer, m_name, 255, kMaxText);
    ReadText(buffer, m_textAt259, 257, kMaxText);
    buffer.GetInt32(m_valueAt516);
    for (int32_t &handle : m_handles)
        buffer.GetInt32(handle);
    buffer.GetInt32(m_groupFlag);
    for (int32_t &value : m_valuesAt536)
        buffer.GetInt32(value);
    for (int32_t &value : m_listValues)
        buffer.GetInt32(value);
    ReadText(buffer, m_fullName, 255, kMaxText);
    ReadText(buffer, m_description, 255, kMaxText);
    ReadText(buffer, m_email, 255, kMaxText);
    ReadText(buffer, m_mailAddress, 255, kMaxText);
    buffer.GetInt32(m_icq);
    ReadText(buffer, m_pager, 255, kMaxText);
    return ReadText(buffer, m_pagingCompany, 257, kMaxText);
}

// --- VUserListEntry --------------------------------------------------------

VUserListEntry VUserListEntry::FromUserInfo(const VUserInfo &user)
{
    VUserListEntry entry;
    entry.m_id = user.GetId();
    const QString &fullName = user.GetFullName();
    // Only an empty name or exactly one blank falls back to the short name; two blanks are kept as
    // they are. The setter cuts to 254 characters, so a full name of 255 loses its last one here.
    entry.SetDisplayName(fullName.isEmpty() || fullName == QLatin1String(" ") ? user.GetName() : fullName);
    entry.m_groupFlag = user.GetGroupFlag();
    entry.m_carried = user.GetListValues();
    return entry;
}

void VUserListEntry::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_id);
    buffer.PutFixedText(m_displayName, kNameField);
    buffer.PutInt32(m_groupFlag);
    buffer.PutInt32(m_carried[0]);
    buffer.PutInt32(m_carried[1]);
}

bool VUserListEntry::Read(VByteBuffer &buffer)
{
    // The && chain runs in wire order and stops at the first read that fails; the fields before it
    // have then already changed.
    return buffer.Remaining() >= kWireSize && buffer.GetInt32(m_id)
        && ReadText(buffer, m_displayName, kNameField, kMaxName) && buffer.GetInt32(m_groupFlag)
        && buffer.GetInt32(m_carried[0]) && buffer.GetInt32(m_carried[1]);
}

// --- VConnectedUser --------------------------------------------------------

QString VConnectedUser::StateText(int32_t state)
{
    switch (state) {
    case 1: return QStringLiteral("Обработка команды");
    case 2: return QStringLiteral("Поток 'завис'");
    case 3: return QStringLiteral("Ожидание команды");
    }
    return QStringLiteral("Неизвестное состояние ...");
}

QString VConnectedUser::ActivityText(int32_t activity)
{
    // Code 9 and values outside 0 to 10 give a null string, whereas StateText has a fallback text
    // for unknown codes.
    switch (activity) {
    case 0: return QStringLiteral("Неизвестное состояние");
    case 1: return QStringLiteral("Получение данных из сети");
    case 2: return QStringLiteral("Проверка полученных данных");
    case 3: return QStringLiteral("Создание внутренних объектов");
    case 4: return QStringLiteral("Проверка безопасности операции");
    case 5: return QStringLiteral("Подготовка результатов для отправки");
    case 6: return QStringLiteral("Выполнение указанной операции");
    case 7: return QStringLiteral("Возвращение в сеть данных");
    case 8: return QStringLiteral("Выполнение внутренних операций");
    case 10: return QStringLiteral("Нет");
    }
    return {};
}

QString VConnectedUser::ConnectionTypeText(int32_t type)
{
    switch (type) {
    case NamedPipes: return QStringLiteral("Named pipes");
    case TcpIp: return QStringLiteral("TCP/IP");
    }
    return QStringLiteral("Неизвестный тип соединения");
}

void VConnectedUser::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_userId);
    buffer.PutFixedText(m_userName, kTextField);
    buffer.PutInt32(m_state);
    buffer.PutInt32(m_activity);
    buffer.PutInt32(m_connectionType);
    buffer.PutFixedText(m_computer, kTextField);
    m_connectionTime.Write(buffer);
    buffer.PutInt32(m_threadId);
    // Offset 546 is 4 for the id, 255 for the name, 12 for three codes, 255 for the computer, 16
    // for the time and 4 for the thread.
    buffer.PutInt32(m_valueAt546);
    buffer.PutInt32(m_clientVersion);
    buffer.PutInt32(m_valueAt554);
    buffer.PutInt32(m_messageCount);
    buffer.PutInt32(m_count);
}

bool VConnectedUser::Read(VByteBuffer &buffer)
{
    if (buffer.Remaining() < kWireSize)
        return false;
    buffer.GetInt32(m_userId);
    // The limit of 254 matches SetUserName and leaves one byte of the field unused.
    ReadText(buffer, m_userName, kTextField, kTextField - 1);
    buffer.GetInt32(m_state);
    buffer.GetInt32(m_activity);
    buffer.GetInt32(m_connectionType);
    ReadText(buffer, m_computer, kTextField, kTextField - 1);
    m_connectionTime.Read(buffer);
    buffer.GetInt32(m_threadId);
    buffer.GetInt32(m_valueAt546);
    buffer.GetInt32(m_clientVersion);
    buffer.GetInt32(m_valueAt554);
    buffer.GetInt32(m_messageCount);
    return buffer.GetInt32(m_count);
}

// --- VLogRecord ------------------------------------------------------------

QString VLogRecord::ObjectText(const VURL &object, const QString &name)
{
    // Needed only as an output argument; the choice rests on which getter succeeds first, and the
    // handle itself is not used.
    int32_t handle = 0;
    if (object.GetDocument(handle))
        return QStringLiteral("Документ: %1").arg(name);
    if (object.GetFolder(handle))
        return QStringLiteral("Папка: %1").arg(name);
    if (object.GetUser(handle))
        return QStringLiteral("Пользователь: %1").arg(name);
    return name;
}

void VLogRecord::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_eventId);
    m_time.Write(buffer);
    buffer.PutInt32(m_userId);
    m_object.Write(buffer);
    buffer.PutFixedText(m_text, kTextField);
    buffer.PutInt32(m_operation);
}

bool VLogRecord::Read(VByteBuffer &buffer)
{
    // The integers and the text take 267 of the 347 bytes, which leaves 80 for the time and the
    // reference together. Both must consume exactly what their Write produces, or the text and the
    // operation are read from the wrong place.
    return buffer.Remaining() >= kWireSize && buffer.GetInt32(m_eventId) && m_time.Read(buffer)
        && buffer.GetInt32(m_userId) && m_object.Read(buffer)
        && ReadText(buffer, m_text, kTextField, kTextField - 1) && buffer.GetInt32(m_operation);
}

// --- VServerInfoRecord -----------------------------------------------------

VServerInfoRecord::VServerInfoRecord()
    : m_serverTime(VSystemTime::CurrentUtc()), m_clientTime(VSystemTime::CurrentLocal())
{
}

void VServerInfoRecord::Write(VByteBuffer &buffer) const
{
    buffer.PutFixedText(m_text, kTextField);
    m_serverTime.Write(buffer);
    // A single byte at 255 + 16 = 271, so the two folder handles start at 272 and 276 and the
    // client time at 280.
    buffer.PutUInt8(m_byteAt271);
    buffer.PutInt32(m_hTemplatesFolder);
    buffer.PutInt32(m_hRootFolder);
    m_clientTime.Write(buffer);
}

bool VServerInfoRecord::Read(VByteBuffer &buffer)
{
    return buffer.Remaining() >= kWireSize && ReadText(buffer, m_text, kTextField, kTextField - 1)
        && m_serverTime.Read(buffer) && buffer.GetUInt8(m_byteAt271) && buffer.GetInt32(m_hTemplatesFolder)
        && buffer.GetInt32(m_hRootFolder) && m_clientTime.Read(buffer);
}
