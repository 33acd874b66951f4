/*
 * Checks how moments are converted between local time, universal time and the 16-byte wire form,
 * and how the Windows-style system time is laid out. VServerTime converts with a time zone held
 * for the whole process, so a test sets the zone before it builds or shows a time that depends on
 * it. Expected values are given as plain fields through FromFields, which keeps them apart from
 * the conversion under test. VSystemTime is tested with UTC moments and keeps their fields as they
 * are.
 */
#include "vservertime.h"

#include "memoryio.h"
#include "wirebytes.h"

#include <gtest/gtest.h>

namespace {

// Every test runs in a zone it chooses; the process zone is restored after.
class ServerTimeTest : public ::testing::Test
{
protected:
    // Runs even when a test stops at a failed ASSERT, so a zone chosen by one test does not leak
    // into the next.
    void TearDown() override { VServerTime::SetTimeZone(QTimeZone::systemTimeZone()); }

    static QDateTime Local(int y, int mo, int d, int h, int mi, int s = 0)
    {
        return VServerTime::MakeLocal(QDate(y, mo, d), QTime(h, mi, s));
    }
};

struct ConversionCase
{
    // An empty string selects offsetSeconds; otherwise the named zone is used and the offset is
    // ignored.
    const char *zone; // IANA id, or empty for a fixed offset
    int offsetSeconds;
    QDate localDate;
    QTime localTime;
    VServerTime expected;
};

TEST_F(ServerTimeTest, LocalTimeTravelsAsUniversalTimeAndComesBack)
{
    const ConversionCase cases[] = {
        // Three hours east: local 12:00 is sent as 09:00.
        {"", 3 * 3600, QDate(2024, 5, 17), QTime(12, 0), VServerTime::FromFields(2024, 5, 17, 9, 0, 0)},
        {"", 3 * 3600, QDate(2000, 1, 1), QTime(1, 0), VServerTime::FromFields(1999, 12, 31, 22, 0, 0)},
        {"", -5 * 3600, QDate(2023, 12, 31), QTime(22, 30, 15), VServerTime::FromFields(2024, 1, 1, 3, 30, 15)},
        // A zone with summer time: each date uses its own offset, whatever
        // the season of the present moment.
        {"Europe/Berlin", 0, QDate(2023, 7, 1), QTime(12, 0), VServerTime::FromFields(2023, 7, 1, 10, 0, 0)},
        {"Europe/Berlin", 0, QDate(2023, 1, 15), QTime(12, 0), VServerTime::FromFields(2023, 1, 15, 11, 0, 0)},
        // Before 1970 the conversion still holds.
        {"", 3 * 3600, QDate(1965, 3, 1), QTime(1, 0), VServerTime::FromFields(1965, 2, 28, 22, 0, 0)},
    };
    for (const ConversionCase &c : cases) {
        // Looks at the first character only: "" gives a fixed offset such as 3 * 3600 = 10800
        // seconds, anything else is looked up by name.
        const QTimeZone zone = *c.zone ? QTimeZone(QByteArray(c.zone)) : QTimeZone(c.offsetSeconds);
        // A named zone is invalid when the system has no data for it. Stopping here reports that,
        // instead of a misleading conversion error.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        VServerTime::SetTimeZone(zone);
        const QDateTime local(c.localDate, c.localTime, zone);

        const VServerTime sent(local);
        EXPECT_EQ(sent, c.expected) << local.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(sent.GetReserved(), 0);

        // Starts from the expected fields, not from the value just built, so an error made the
        // same way in both directions cannot cancel itself out.
        const QDateTime shown = c.expected.GetLocalTime();
        EXPECT_EQ(shown, local) << shown.toString(Qt::ISODate).toStdString();
        // QDateTime equality compares moments, not zones. The date and time are compared
        // separately to prove that the result is really expressed in the chosen zone.
        EXPECT_EQ(shown.date(), c.localDate);
        EXPECT_EQ(shown.time(), c.localTime);
    }
}

TEST_F(ServerTimeTest, AllZeroIsNoDate)
{
    VServerTime::SetTimeZone(QTimeZone(3 * 3600));
    const VServerTime empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.GetLocalTime().isValid());
    EXPECT_FALSE(empty.GetUtcTime().isValid());

    VServerTime time = VServerTime::FromFields(2024, 5, 17, 9, 0, 0);
    // An invalid QDateTime must clear the fields set before, all 16 bytes included, and not leave
    // the old moment in place.
    time.SetTime(QDateTime());
    EXPECT_TRUE(time.IsEmpty());
    EXPECT_EQ(ImageOf(time), QByteArray(16, '\0'));

    // Fields that do not form a date show as no date rather than a guess.
    for (const VServerTime &bad : {VServerTime::FromFields(2024, 13, 1, 0, 0, 0), VServerTime::FromFields(2024, 2, 30, 0, 0, 0),
                                   VServerTime::FromFields(2024, 1, 1, 25, 0, 0), VServerTime::FromFields(0, 1, 1, 0, 0, 0),
                                   VServerTime::FromFields(-5, 1, 1, 0, 0, 0)}) {
        // The cases are month 13, 30 February in a leap year, hour 25, year 0 and a negative year.
        EXPECT_FALSE(bad.IsValid());
        EXPECT_FALSE(bad.GetLocalTime().isValid());
    }
}

TEST_F(ServerTimeTest, WithoutZoneInformationTimesTravelUnshifted)
{
    // A default QTimeZone is invalid and stands for having no zone, so the fields are copied in
    // both directions without a shift.
    VServerTime::SetTimeZone(QTimeZone());
    const QDateTime local(QDate(2024, 5, 17), QTime(12, 34, 56));
    const VServerTime time(local);
    EXPECT_EQ(time, VServerTime::FromFields(2024, 5, 17, 12, 34, 56));
    EXPECT_EQ(time.GetLocalTime(), local);
}

TEST_F(ServerTimeTest, FromUtcTakesTheUniversalFieldsWhateverTheProcessZone)
{
    // Moscow is three hours ahead of UTC here, so 02:30 on 1 January is 23:30 on 31 December, the
    // same moment as utc below. The result must not change with the process zone.
    const QDateTime moscow(QDate(2024, 1, 1), QTime(2, 30, 0), QTimeZone(QByteArrayLiteral("Europe/Moscow")));
    const QDateTime utc(QDate(2023, 12, 31), QTime(23, 30, 0), QTimeZone::utc());
    for (const QTimeZone &processZone : {QTimeZone(), QTimeZone(QByteArrayLiteral("America/New_York"))}) {
        VServerTime::SetTimeZone(processZone);
        EXPECT_EQ(VServerTime::FromUtc(moscow), VServerTime::FromFields(2023, 12, 31, 23, 30, 0));
        EXPECT_EQ(VServerTime::FromUtc(utc), VServerTime::FromFields(2023, 12, 31, 23, 30, 0));
        EXPECT_TRUE(VServerTime::FromUtc(QDateTime()).IsEmpty());
    }
}

TEST_F(ServerTimeTest, WireImageIsSixInt16AndTheCarriedInt32)
{
    VServerTime time = VServerTime::FromFields(2024, 5, 17, 13, 45, 59);
    // The four byte values differ, so a lost or swapped byte of the carried number shows up in the
    // comparison.
    time.SetReserved(0x01020304);
    const QByteArray expected = WireBytes().Time(2024, 5, 17, 13, 45, 59, 0x01020304);
    EXPECT_EQ(ImageOf(time), expected);

    char raw[16];
    time.CopyTo(raw);
    EXPECT_EQ(QByteArray(raw, 16), expected);
    VServerTime copy;
    copy.CopyFrom(raw);
    EXPECT_EQ(copy, time);

    MemoryIO io;
    ASSERT_EQ(time.Put(io), 0);
    EXPECT_EQ(io.Data(), expected);
    // The time must go out as one block of 6 * 2 + 4 = 16 bytes, not field by field.
    EXPECT_EQ(io.PutBlocks(), QList<int32_t>{16});
    VServerTime back;
    ASSERT_EQ(back.Get(io), 0);
    EXPECT_EQ(back, time);
}

TEST_F(ServerTimeTest, LocalClockFieldsAreTakenWithoutConversion)
{
    const QTimeZone zone(5 * 3600);
    VServerTime::SetTimeZone(zone);
    VServerTime time;
    time.SetReserved(7);
    const QDateTime before = QDateTime::currentDateTimeUtc().toTimeZone(zone);
    time.SetLocalClockFields();
    const QDateTime after = QDateTime::currentDateTimeUtc().toTimeZone(zone);
    const QDateTime fields(QDate(time.GetYear(), time.GetMonth(), time.GetDay()),
                           QTime(time.GetHour(), time.GetMinute(), time.GetSecond()), zone);
    // The fields hold whole seconds, so the earlier reading is cut down to its second. Without
    // that, a clock at 10:00:00.700 would give fields of 10:00:00, which lie before it.
    EXPECT_GE(fields, before.addMSecs(-before.time().msec()));
    EXPECT_LE(fields, after);
    // Taking the clock replaces the date and time only; the carried number survives.
    EXPECT_EQ(time.GetReserved(), 7);
}

TEST_F(ServerTimeTest, SystemTimeKeepsTheWindowsLayout)
{
    // 17 May 2024 was a Friday: day of week 5 with Sunday as 0.
    const QDateTime moment(QDate(2024, 5, 17), QTime(13, 45, 59, 123), QTimeZone::utc());
    const VSystemTime time = VSystemTime::FromDateTime(moment);
    // Eight 16-bit values: year, month, day of week, day, hour, minute, second, millisecond. The
    // day of week stands before the day, and both 5s here are different fields.
    EXPECT_EQ(ImageOf(time), WireBytes().U16(2024).U16(5).U16(5).U16(17).U16(13).U16(45).U16(59).U16(123).Bytes());
    EXPECT_EQ(time.Text(), QStringLiteral("17.05.2024 13:45:59"));
    EXPECT_EQ(time.GetDate(), moment.date());
    EXPECT_EQ(time.GetTime(), moment.time());
    // 19 May 2024 was a Sunday. Qt numbers Sunday as 7, so the conversion has to turn it into 0.
    EXPECT_EQ(VSystemTime::FromDateTime(QDateTime(QDate(2024, 5, 19), QTime(0, 0), QTimeZone::utc())).GetDayOfWeek(), 0);

    VByteBuffer buffer = BufferOf(ImageOf(time));
    VSystemTime back;
    ASSERT_TRUE(back.Read(buffer));
    EXPECT_EQ(back, time);
}

} // namespace
