/*
 * Turns moments into the protocol's universal time fields and back, and fills the SYSTEMTIME-like
 * record from a moment or from the clock. One process-wide zone, held behind a mutex, decides how
 * local time is reckoned. Local moments enter through SetTime and leave through GetLocalTime, and
 * both consult that zone, so it has to be set before times are converted: a later change gives
 * stored fields another local reading. Without a valid zone the fields are plain local calendar
 * values. Raw images and buffer reads carry fields unchecked, so IsValid is asked before a moment
 * is built from them.
 */
#include "vservertime.h"

#include "vbytebuffer.h"

#include <cstring>
#include <mutex>

namespace {

// The zone and its flag are read and written together under the mutex, so a reader can't see one
// without the other.
struct ZoneSetting
{
    std::mutex mutex;
    // Tells "never set", which falls back to the system's zone, from "set to an invalid zone",
    // which switches conversion off.
    bool set = false;
    QTimeZone zone;
};

// Built on first use, so static initialisers in other files may already convert times.
ZoneSetting &Setting()
{
    static ZoneSetting setting;
    return setting;
}

bool YearFits(int year)
{
    return year >= 1 && year <= 9999;
}

} // namespace

// Nothing is checked here: month 13 is stored as given, and IsValid turns it down later.
VServerTime VServerTime::FromFields(int year, int month, int day, int hour, int minute, int second)
{
    VServerTime time;
    time.m_year = static_cast<int16_t>(year);
    time.m_month = static_cast<int16_t>(month);
    time.m_day = static_cast<int16_t>(day);
    time.m_hour = static_cast<int16_t>(hour);
    time.m_minute = static_cast<int16_t>(minute);
    time.m_second = static_cast<int16_t>(second);
    return time;
}

VServerTime VServerTime::Now()
{
    // The constructor accepts a moment in any reckoning, so the universal clock serves here even
    // when the fields are to end up local.
    return VServerTime(QDateTime::currentDateTimeUtc());
}

void VServerTime::SetTimeZone(const QTimeZone &zone)
{
    ZoneSetting &setting = Setting();
    const std::lock_guard lock(setting.mutex);
    setting.set = true;
    setting.zone = zone;
}

QTimeZone VServerTime::TimeZone()
{
    ZoneSetting &setting = Setting();
    const std::lock_guard lock(setting.mutex);
    // Returned by value, so the caller's zone stays the same after the lock is released.
    return setting.set ? setting.zone : QTimeZone::systemTimeZone();
}

QDateTime VServerTime::MakeLocal(QDate date, QTime time)
{
    const QTimeZone zone = TimeZone();
    if (!zone.isValid())
        return QDateTime(date, time);
    return QDateTime(date, time, zone);
}

void VServerTime::SetFields(QDate date, QTime time)
{
    m_year = static_cast<int16_t>(date.year());
    m_month = static_cast<int16_t>(date.month());
    m_day = static_cast<int16_t>(date.day());
    m_hour = static_cast<int16_t>(time.hour());
    m_minute = static_cast<int16_t>(time.minute());
    m_second = static_cast<int16_t>(time.second());
}

// With a zone of UTC+3, 01:30 on 1 March 2024 is stored as 22:30 on 29 February, and GetLocalTime
// shifts it back. The object is cleared first, so each early return leaves "no date" and the last
// int32 is 0 as well.
void VServerTime::SetTime(const QDateTime &local)
{
    *this = VServerTime();
    if (!local.isValid())
        return;
    const QTimeZone zone = TimeZone();
    const QDateTime fields = zone.isValid() ? local.toUTC() : local.toLocalTime();
    // Tested after the conversion, because the shift can carry a moment over a year's end: 01:00
    // on 1 January 10000 at UTC+3 becomes 22:00 on 31 December 9999 and is kept.
    if (!YearFits(fields.date().year()))
        return;
    SetFields(fields.date(), fields.time());
}

// Does not ask for the process's zone, unlike SetTime.
VServerTime VServerTime::FromUtc(const QDateTime &moment)
{
    if (!moment.isValid())
        return VServerTime();
    const QDateTime utc = moment.toUTC();
    return FromFields(utc.date().year(), utc.date().month(), utc.date().day(), utc.time().hour(), utc.time().minute(),
                      utc.time().second());
}

QDateTime VServerTime::GetUtcTime() const
{
    if (!IsValid())
        return {};
    const QDate date(m_year, m_month, m_day);
    const QTime time(m_hour, m_minute, m_second);
    const QTimeZone zone = TimeZone();
    // Without a zone the fields are local calendar values, so they are read as system local time
    // and only then shifted.
    if (!zone.isValid())
        return QDateTime(date, time).toUTC();
    return QDateTime(date, time, QTimeZone::utc());
}

QDateTime VServerTime::GetLocalTime() const
{
    if (!IsValid())
        return {};
    const QDate date(m_year, m_month, m_day);
    const QTime time(m_hour, m_minute, m_second);
    const QTimeZone zone = TimeZone();
    if (!zone.isValid())
        return QDateTime(date, time);
    return QDateTime(date, time, QTimeZone::utc()).toTimeZone(zone);
}

void VServerTime::SetLocalClockFields()
{
    const QTimeZone zone = TimeZone();
    const QDateTime now = zone.isValid() ? QDateTime::currentDateTimeUtc().toTimeZone(zone)
                                         : QDateTime::currentDateTime();
    // SetFields does not touch m_reserved, which keeps the last int32 as it was.
    SetFields(now.date(), now.time());
}

bool VServerTime::IsEmpty() const
{
    // The last int32 is not looked at, so an empty time with a reserved value set still differs
    // from VServerTime() under operator==.
    return m_year == 0 && m_month == 0 && m_day == 0 && m_hour == 0 && m_minute == 0 && m_second == 0;
}

bool VServerTime::IsValid() const
{
    // Year 0 fails the first test, so an empty time is also an invalid one.
    return YearFits(m_year) && QDate::isValid(m_year, m_month, m_day)
        && QTime::isValid(m_hour, m_minute, m_second);
}

// Goes through Write, so the image has the same field order and byte order as the wire. The
// destination needs room for 16 bytes.
void VServerTime::CopyTo(void *destination) const
{
    VByteBuffer buffer(kWireSize);
    Write(buffer);
    std::memcpy(destination, buffer.Data(), kWireSize);
}

void VServerTime::CopyFrom(const void *source)
{
    // Little-endian fields read in place: records of long lists embed a time.
    const auto *bytes = static_cast<const unsigned char *>(source);
    // The low byte comes first: E8 07 gives 0x07E8, the year 2024. Assembling from bytes also puts
    // no alignment demand on source.
    const auto int16At = [bytes](int at) { return static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8); };
    m_year = int16At(0);
    m_month = int16At(2);
    m_day = int16At(4);
    m_hour = int16At(6);
    m_minute = int16At(8);
    m_second = int16At(10);
    // Each byte is widened to unsigned first, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    m_reserved = static_cast<int32_t>(uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16
                                      | uint32_t(bytes[15]) << 24);
}

void VServerTime::Write(VByteBuffer &buffer) const
{
    buffer.PutInt16(m_year);
    buffer.PutInt16(m_month);
    buffer.PutInt16(m_day);
    buffer.PutInt16(m_hour);
    buffer.PutInt16(m_minute);
    buffer.PutInt16(m_second);
    buffer.PutInt32(m_reserved);
}

bool VServerTime::Read(VByteBuffer &buffer)
{
    // Checked once for the whole record, so a short buffer leaves both the fields and the position
    // unchanged.
    if (buffer.Remaining() < kWireSize)
        return false;
    buffer.GetInt16(m_year);
    buffer.GetInt16(m_month);
    buffer.GetInt16(m_day);
    buffer.GetInt16(m_hour);
    buffer.GetInt16(m_minute);
    buffer.GetInt16(m_second);
    buffer.GetInt32(m_reserved);
    return true;
}

// --- VSystemTime -----------------------------------------------------------

VSystemTime VSystemTime::FromDateTime(const QDateTime &moment)
{
    VSystemTime time;
    if (!moment.isValid())
        return time;
    const QDate date = moment.date();
    const QTime clock = moment.time();
    time.m_year = static_cast<uint16_t>(date.year());
    time.m_month = static_cast<uint16_t>(date.month());
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns 7 into 0 and leaves the other days
    // alone.
    time.m_dayOfWeek = static_cast<uint16_t>(date.dayOfWeek() % 7);
    time.m_day = static_cast<uint16_t>(date.day());
    time.m_hour = static_cast<uint16_t>(clock.hour());
    time.m_minute = static_cast<uint16_t>(clock.minute());
    time.m_second = static_cast<uint16_t>(clock.second());
    time.m_milliseconds = static_cast<uint16_t>(clock.msec());
    return time;
}

VSystemTime VSystemTime::CurrentUtc()
{
    return FromDateTime(QDateTime::currentDateTimeUtc());
}

VSystemTime VSystemTime::CurrentLocal()
{
    const QTimeZone zone = VServerTime::TimeZone();
    // Same zone rule as VServerTime::SetLocalClockFields, so both records show the same local
    // clock.
    return FromDateTime(zone.isValid() ? QDateTime::currentDateTimeUtc().toTimeZone(zone)
                                       : QDateTime::currentDateTime());
}

QDate VSystemTime::GetDate() const
{
    // The stored day of week is not consulted. An empty record gives an invalid date, whereas
    // GetTime gives a valid midnight for it.
    return QDate(m_year, m_month, m_day);
}

QTime VSystemTime::GetTime() const
{
    return QTime(m_hour, m_minute, m_second, m_milliseconds);
}

bool VSystemTime::IsEmpty() const
{
    return *this == VSystemTime();
}

QString VSystemTime::Text() const
{
    // The widths are minimums, so a four-digit year is printed whole: "05.03.2024 09:07:00". An
    // empty record prints "00.00.00 00:00:00".
    return QString::asprintf("%02d.%02d.%02d %02d:%02d:%02d", m_day, m_month, m_year, m_hour, m_minute, m_second);
}

void VSystemTime::Write(VByteBuffer &buffer) const
{
    // The day of week stands between month and day, as in SYSTEMTIME; Read has to keep the same
    // order.
    buffer.PutUInt16(m_year);
    buffer.PutUInt16(m_month);
    buffer.PutUInt16(m_dayOfWeek);
    buffer.PutUInt16(m_day);
    buffer.PutUInt16(m_hour);
    buffer.PutUInt16(m_minute);
    buffer.PutUInt16(m_second);
    buffer.PutUInt16(m_milliseconds);
}

bool VSystemTime::Read(VByteBuffer &buffer)
{
    if (buffer.Remaining() < kWireSize)
        return false;
    buffer.GetUInt16(m_year);
    buffer.GetUInt16(m_month);
    buffer.GetUInt16(m_dayOfWeek);
    buffer.GetUInt16(m_day);
    buffer.GetUInt16(m_hour);
    buffer.GetUInt16(m_minute);
    buffer.GetUInt16(m_second);
    buffer.GetUInt16(m_milliseconds);
    return true;
}
