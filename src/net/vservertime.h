#pragma once

#include "vrawrecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <cstdint>

class VByteBuffer;

// The 16-byte date and time of the protocol: year, month, day, hour, minute
// and second as int16, then an int32 that every time we make leaves 0. The
// fields hold universal time; callers give and take local time, converted
// with the zone the process runs in. All fields zero means "no date".
class VServerTime : public VRawRecord<VServerTime>
{
public:
    static constexpr int32_t kWireSize = 16;

    VServerTime() = default;
    explicit VServerTime(const QDateTime &local) { SetTime(local); }
    // Fields taken as they are, no conversion.
    static VServerTime FromFields(int year, int month, int day, int hour, int minute, int second);
    // The current moment, converted.
    static VServerTime Now();
    // The fields of a moment's universal time, whatever zone it is given in
    // and whatever zone the process runs in; an invalid moment gives no date.
    static VServerTime FromUtc(const QDateTime &moment);

    // The zone that "local time" means for the whole process: the system's
    // zone unless one is set (the application sets it at start-up, tests
    // set a fixed one). An invalid zone means no zone information: times
    // then travel as their local calendar fields, unshifted.
    static void SetTimeZone(const QTimeZone &zone);
    static QTimeZone TimeZone();
    // A local date and time in that zone.
    static QDateTime MakeLocal(QDate date, QTime time);

    // An invalid moment, or one whose year falls outside 1..9999, gives no date.
    void SetTime(const QDateTime &local);
    // The moment in the process's zone; invalid when there is no date or
    // the fields do not form one.
    QDateTime GetLocalTime() const;
    // The moment as universal time; invalid likewise.
    QDateTime GetUtcTime() const;
    // The local clock's calendar fields copied as they are, without the
    // shift to universal time; the last int32 is left alone. Messages stamp
    // themselves this way.
    void SetLocalClockFields();

    bool IsEmpty() const;
    // The six fields form a real date and time.
    bool IsValid() const;
    void Clear() { *this = VServerTime(); }

    int16_t GetYear() const { return m_year; }
    int16_t GetMonth() const { return m_month; }
    int16_t GetDay() const { return m_day; }
    int16_t GetHour() const { return m_hour; }
    int16_t GetMinute() const { return m_minute; }
    int16_t GetSecond() const { return m_second; }
    int32_t GetReserved() const { return m_reserved; }
    void SetReserved(int32_t value) { m_reserved = value; }

    // Raw 16-byte images, for records that embed a time.
    void CopyTo(void *destination) const;
    void CopyFrom(const void *source);

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);

    bool operator==(const VServerTime &) const = default;

private:
    void SetFields(QDate date, QTime time);

    int16_t m_year = 0;
    int16_t m_month = 0;
    int16_t m_day = 0;
    int16_t m_hour = 0;
    int16_t m_minute = 0;
    int16_t m_second = 0;
    int32_t m_reserved = 0;
};

// The 16-byte Windows SYSTEMTIME layout (year, month, day of week, day, hour,
// minute, second, milliseconds as uint16) that a few server records carry
// instead of VServerTime. It holds calendar fields in whatever reckoning the
// record says; no zone is attached.
class VSystemTime : public VRawRecord<VSystemTime>
{
public:
    static constexpr int32_t kWireSize = 16;

    VSystemTime() = default;
    // The calendar fields of the moment in its own reckoning; day of week
    // 0 = Sunday as Windows counts.
    static VSystemTime FromDateTime(const QDateTime &moment);
    static VSystemTime CurrentUtc();
    static VSystemTime CurrentLocal();

    QDate GetDate() const;
    QTime GetTime() const;
    bool IsEmpty() const;
    // "%02d.%02d.%02d %02d:%02d:%02d" with day, month, year, hour, minute, second.
    QString Text() const;

    uint16_t GetYear() const { return m_year; }
    uint16_t GetMonth() const { return m_month; }
    uint16_t GetDayOfWeek() const { return m_dayOfWeek; }
    uint16_t GetDay() const { return m_day; }
    uint16_t GetHour() const { return m_hour; }
    uint16_t GetMinute() const { return m_minute; }
    uint16_t GetSecond() const { return m_second; }
    uint16_t GetMilliseconds() const { return m_milliseconds; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);

    bool operator==(const VSystemTime &) const = default;

private:
    uint16_t m_year = 0;
    uint16_t m_month = 0;
    uint16_t m_dayOfWeek = 0;
    uint16_t m_day = 0;
    uint16_t m_hour = 0;
    uint16_t m_minute = 0;
    uint16_t m_second = 0;
    uint16_t m_milliseconds = 0;
};
