/*
 * These tests pin down how moments in time become Russian date texts, and how calendar fields are
 * checked, clamped, rounded and counted. The fixture switches the whole process to Berlin time
 * before its first test and puts the old zone back after the last, so local results do not depend
 * on the machine. Expected moments are mostly built with Qt's own calendar through one helper and
 * compared with what the functions under test return. Where a text depends on the current day, the
 * test passes the "now" as an argument, so the real clock plays no part. Most tests walk a table
 * of cases and name the running case in the failure trace.
 */
#include "vdatetimetext.h"

#include "vclientsettings.h"
#include "vtimezone.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace {

// The date texts run in a zone with summer time, so that the cases around
// its clock changes mean something.
class DateTimeTextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The old value is kept so that the suite leaves the environment as it found it. A null
        // array means the variable was not set, which is a different state from set but empty.
        s_oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library caches the zone, so it has to be told to read TZ again after each change.
        tzset();
    }
    static void TearDownTestSuite()
    {
        // An unset variable must be unset again: an empty TZ is not the same as none, since the C
        // library would no longer fall back to the machine's configured zone.
        if (s_oldZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", s_oldZone);
        tzset();
    }

    // Each test gets a new fixture object and so new settings. The names are loaded here because
    // the tests that use m_settings expect the weekday and month texts from it.
    void SetUp() override { m_settings.LoadDateNames(); }

    // Turns a wall-clock time in the suite's zone into seconds since 1970 through Qt. It does not
    // go through MakeTime, so it can serve as the expected value for it. The summer-time offset is
    // applied by Qt: noon on 1 July is 10:00 universal time, noon on 1 January is 11:00.
    static int64_t Local(int year, int month, int day, int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch();
    }

    // Static because the suite-wide set-up and tear-down are static and share it without a fixture
    // object.
    static QByteArray s_oldZone;
    VClientSettings m_settings;
};

QByteArray DateTimeTextTest::s_oldZone;

TEST_F(DateTimeTextTest, SystemZoneFollowsTheEnvironment)
{
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
    // Second 0 is midnight universal time, and Berlin was one hour ahead then, hence 1:00. If this
    // fails, the zone switch did not take effect and the other expectations here mean little.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(0).time(), QTime(1, 0));
}

TEST_F(DateTimeTextTest, DatesFollowTheDateFormatOptions)
{
    const int64_t friday = MakeTime(2001, 1, 5, 14, 7, 9);
    // Serves as "now" on a day far from the formatted one, so that the word for today cannot
    // appear by chance.
    const int64_t otherDay = Local(2010, 6, 1, 12, 0);
    struct Case
    {
        const char *name;
        // Applied after the names are loaded, and sets just the options the case is about; the
        // others keep their defaults.
        std::function<void(VClientSettings &)> change;
        QString expected;
    };
    const Case cases[] = {
        {"defaults", [](VClientSettings &) {}, QStringLiteral("Пт 5 янв. 2001 г. 14:07")},
        {"digits", [](VClientSettings &s) { s.m_DateFormatMode = 1; }, QStringLiteral("Пт 5.01.2001 г. 14:07")},
        {"seconds", [](VClientSettings &s) { s.m_DateFormatShowSeconds = 1; },
         QStringLiteral("Пт 5 янв. 2001 г. 14:07:09")},
        {"time first", [](VClientSettings &s) { s.m_DateFormatDateThenTimeMode = 1; },
         QStringLiteral("Пт 14:07 5 янв. 2001 г.")},
        {"no time", [](VClientSettings &s) { s.m_DateFormatShowTime = 0; }, QStringLiteral("Пт 5 янв. 2001 г.")},
        {"no weekday", [](VClientSettings &s) { s.m_DateFormatShowDayOfWeek = 0; },
         QStringLiteral("5 янв. 2001 г. 14:07")},
        {"digits, seconds, no weekday",
         [](VClientSettings &s) {
             s.m_DateFormatMode = 1;
             s.m_DateFormatShowSeconds = 1;
             s.m_DateFormatShowDayOfWeek = 0;
         },
         QStringLiteral("5.01.2001 г. 14:07:09")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New settings for each case, so that an option switched by one case cannot leak into the
        // next.
        VClientSettings settings;
        settings.LoadDateNames();
        c.change(settings);
        EXPECT_EQ(FormatDateTime(settings, friday, false, false, otherDay), c.expected);
        // Today allowed changes nothing on another day.
        EXPECT_EQ(FormatDateTime(settings, friday, true, true, otherDay), c.expected);
    }
    // A month with a long short name, a one-digit hour and a Sunday.
    EXPECT_EQ(FormatDateTime(m_settings, Local(2024, 3, 31, 9, 5), false, false, otherDay),
              QStringLiteral("Вс 31 марта 2024 г. 9:05"));
}

TEST_F(DateTimeTextTest, TimesOfTheCurrentDayUseTheWordForToday)
{
    // The two moments are almost ten hours apart but share a calendar date. That is what counts as
    // today, not the distance in time.
    const int64_t time = Local(2023, 11, 20, 14, 7, 9);
    const int64_t now = Local(2023, 11, 20, 23, 59, 59);
    struct Case
    {
        const char *name;
        std::function<void(VClientSettings &)> change;
        // Today's word needs both this argument and the settings option: the last two cases switch
        // off one of them each and get the full date.
        bool todayAllowed;
        // Selects the wording for use inside a sentence: a leading blank, a small letter and "в"
        // before the time, in place of "Сегодня, 14:07".
        bool atForm;
        QString expected;
    };
    const Case cases[] = {
        {"plain", [](VClientSettings &) {}, true, false, QStringLiteral("Сегодня, 14:07")},
        {"time first", [](VClientSettings &s) { s.m_DateFormatDateThenTimeMode = 1; }, true, false,
         QStringLiteral("14:07 , сегодня")},
        {"at form", [](VClientSettings &) {}, true, true, QStringLiteral(" сегодня в 14:07")},
        {"no time", [](VClientSettings &s) { s.m_DateFormatShowTime = 0; }, true, false, QStringLiteral("Сегодня,")},
        {"not allowed", [](VClientSettings &) {}, false, false, QStringLiteral("Пн 20 ноя. 2023 г. 14:07")},
        {"option off", [](VClientSettings &s) { s.m_DateFormatShowToday = 0; }, true, false,
         QStringLiteral("Пн 20 ноя. 2023 г. 14:07")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VClientSettings settings;
        settings.LoadDateNames();
        c.change(settings);
        // The blanks and commas are part of the contract: the comma stays even when no time
        // follows it, and with the time first it is preceded by a blank.
        EXPECT_EQ(FormatDateTime(settings, time, c.todayAllowed, c.atForm, now), c.expected);
    }
    // The same clock time a day earlier is not today.
    EXPECT_EQ(FormatDateTime(m_settings, time - 86400, true, false, now), QStringLiteral("Вс 19 ноя. 2023 г. 14:07"));
}

TEST_F(DateTimeTextTest, ServerTimesAreShownInLocalTimeAndInvalidOnesAsABlank)
{
    const int64_t otherDay = Local(2010, 6, 1, 12, 0);
    // Universal time; Berlin is an hour ahead in winter and two in summer.
    EXPECT_EQ(FormatSystemTime(m_settings, {2001, 1, 5, 13, 7, 9}, false, otherDay),
              QStringLiteral("Пт 5 янв. 2001 г. 14:07"));
    // The same universal time as in the January case, 13:07, now gains two hours and gives 15:07.
    EXPECT_EQ(FormatSystemTime(m_settings, {2001, 7, 5, 13, 7, 9}, false, otherDay),
              QStringLiteral("Чт 5 июля 2001 г. 15:07"));
    // Hour 24 is accepted and runs into the next day.
    EXPECT_EQ(FormatSystemTime(m_settings, {2001, 1, 4, 24, 0, 0}, false, otherDay),
              QStringLiteral("Пт 5 янв. 2001 г. 1:00"));

    // One field is out of range in each entry but the last, where everything is zero. A minute of
    // 61 is refused here, while 60 still passes the system time check in the next test.
    const VTimeFields invalid[] = {
        {2001, 13, 5, 13, 7, 9}, {2001, 0, 5, 13, 7, 9}, {2001, 1, 0, 1, 1, 1}, {2001, 1, 32, 1, 1, 1},
        {2001, 1, 5, 25, 0, 0},  {2001, 1, 5, 1, 61, 0}, {-1, 1, 5, 1, 1, 1},  {0, 0, 0, 0, 0, 0},
    };
    for (const VTimeFields &fields : invalid) {
        SCOPED_TRACE(testing::Message() << fields.year << '-' << fields.month << '-' << fields.day << ' '
                                        << fields.hour << ':' << fields.minute);
        // The answer for unusable fields is a single blank, not an empty string, even with today
        // allowed.
        EXPECT_EQ(FormatSystemTime(m_settings, fields, true, otherDay), QStringLiteral(" "));
    }
}

// The system time check takes the upper ends inclusively, so hour 24, minute 60 and second 60
// pass, and it accepts the year 2038. The check on separate fields stops at 23:59:59 and at the
// end of 2037. Both accept year 0, and both refuse negative values and impossible months or days.
TEST_F(DateTimeTextTest, ValidityChecksDifferInTheirLimits)
{
    struct Case
    {
        VTimeFields fields;
        bool systemTime;
        bool dateTimeFields;
    };
    const Case cases[] = {
        {{2001, 1, 5, 14, 7, 9}, true, true},
        {{2001, 1, 5, 24, 0, 0}, true, false},
        {{2001, 1, 5, 14, 60, 0}, true, false},
        {{2001, 1, 5, 14, 0, 60}, true, false},
        {{2037, 12, 31, 23, 59, 59}, true, true},
        {{2038, 1, 1, 0, 0, 0}, true, false},
        {{0, 1, 1, 0, 0, 0}, true, true},
        {{-1, 1, 1, 0, 0, 0}, false, false},
        {{2001, 13, 1, 0, 0, 0}, false, false},
        {{2001, 1, 32, 0, 0, 0}, false, false},
        {{2001, 1, 1, 25, 0, 0}, false, false},
        {{2001, 1, 1, -1, 0, 0}, false, false},
    };
    for (const Case &c : cases) {
        const VTimeFields &f = c.fields;
        SCOPED_TRACE(testing::Message() << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':'
                                        << f.minute << ':' << f.second);
        EXPECT_EQ(IsValidSystemTime(f), c.systemTime);
        EXPECT_EQ(IsValidDateTimeFields(f.year, f.month, f.day, f.hour, f.minute, f.second), c.dateTimeFields);
    }
}

TEST_F(DateTimeTextTest, MakeTimeClampsFieldsOutOfRange)
{
    // A field out of range falls to its lowest value, not to the nearest limit: month 13 becomes
    // January, not December, and hour 25 becomes 0. With every field out of range the result is
    // the start of 1971, the lowest moment shown here.
    EXPECT_EQ(MakeTime(2040, 13, 0, 25, 61, 61), Local(1971, 1, 1, 0, 0, 0));
    EXPECT_EQ(MakeTime(0, 0, 0, 0, 0, 0), Local(1971, 1, 1, 0, 0, 0));
    EXPECT_EQ(MakeTime(2001, 1, 5, 14, 7, 9), Local(2001, 1, 5, 14, 7, 9));
    // The same clock time in July must come out as 14:07 local summer time, so the offset is found
    // for the date and not fixed for the year.
    EXPECT_EQ(MakeTime(2001, 7, 5, 14, 7, 9), Local(2001, 7, 5, 14, 7, 9));
    EXPECT_EQ(MakeTime(2001, 2, 31, 10, 0, 0), Local(2001, 3, 3, 10, 0, 0)); // runs on like mktime
    // Fields are clamped one by one: the year 1970 is raised to 1971, while the valid month and
    // day stay.
    EXPECT_EQ(MakeTime(1970, 6, 1, 0, 0, 0), Local(1971, 6, 1, 0, 0, 0));

    // These fields are read as local time, unlike in FormatSystemTime, which takes them as
    // universal time.
    EXPECT_EQ(TimeFromSystemTime({2001, 7, 5, 14, 7, 9}), Local(2001, 7, 5, 14, 7, 9));
    // A day the month does not have gives -1 here, whereas MakeTime lets 31 February run on into 3
    // March.
    EXPECT_EQ(TimeFromSystemTime({2001, 2, 30, 0, 0, 0}), -1);
}

TEST_F(DateTimeTextTest, RoundUpMinutesMovesToTheNextStep)
{
    struct Case
    {
        int minute;
        int step;
        int64_t expectedShiftMinutes;
    };
    // A positive step moves strictly forward: minute 7 with step 10 gains 3, and minute 10,
    // already on a step, gains a full 10. From 59 it crosses into the next hour. A negative step
    // goes back to the step below, 7 to 0, and leaves a minute on a step alone. Step 0 changes
    // nothing.
    const Case cases[] = {
        {7, 10, 3}, {10, 10, 10}, {0, 10, 10}, {59, 10, 1}, {7, 1, 1}, {7, -10, -7}, {10, -10, 0}, {7, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "minute " << c.minute << " step " << c.step);
        // The 30 seconds show that the seconds are carried along: 14:07:30 becomes 14:10:30, since
        // the shift is a whole number of minutes.
        const int64_t start = Local(2020, 5, 17, 14, c.minute, 30);
        int64_t time = start;
        RoundUpMinutes(time, c.step);
        EXPECT_EQ(time - start, c.expectedShiftMinutes * 60);
    }
}

TEST_F(DateTimeTextTest, DaysLeftCountsCalendarDays)
{
    const int64_t now = Local(2023, 5, 10, 12, 0);
    struct Case
    {
        const char *name;
        int64_t control;
        int32_t expected;
    };
    // The same date gives 0 at any hour. A later date gives the difference in days plus one, so
    // tomorrow is 2 and 10 June seen from 10 May is 31 + 1 = 32. A past date gets no extra day:
    // yesterday is -1.
    const Case cases[] = {
        {"earlier today", Local(2023, 5, 10, 8, 0), 0},
        {"later today", Local(2023, 5, 10, 18, 0), 0},
        {"tomorrow", Local(2023, 5, 11, 9, 0), 2},
        {"in three days", Local(2023, 5, 13, 18, 0), 4},
        {"next month", Local(2023, 6, 10, 12, 0), 32},
        {"yesterday", Local(2023, 5, 9, 18, 0), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetDaysLeft(c.control, now), c.expected);
    }
    // A day of 23 hours (the clocks go forward on 25 March 2001) is still a day.
    EXPECT_EQ(GetDaysLeft(Local(2001, 3, 25, 10, 0), Local(2001, 3, 24, 10, 0)), 2);
    // The opposite change: 28 October 2001 lasted 25 hours in Berlin and still counts as one day.
    EXPECT_EQ(GetDaysLeft(Local(2001, 10, 29, 10, 0), Local(2001, 10, 28, 10, 0)), 2);
}

TEST_F(DateTimeTextTest, SummerTimeFollowsTheZoneRules)
{
    // Berlin changed its clocks at 02:00 on 25 March and at 03:00 on 28 October 2001.
    EXPECT_EQ(GetSummerTimeState(Local(2001, 3, 25, 0, 1)), 1);
    // The first moment after the clocks jump from 02:00 to 03:00. State 2 means summer time, state
    // 1 standard time.
    EXPECT_EQ(GetSummerTimeState(Local(2001, 3, 25, 3, 0)), 2);
    EXPECT_EQ(GetSummerTimeState(Local(2001, 7, 1, 12, 0)), 2);
    EXPECT_EQ(GetSummerTimeState(Local(2001, 10, 28, 0, 0)), 2);
    // The checks keep clear of the hour from 02:00 to 03:00 on this day: it occurs twice, so a
    // local time in it would not name one moment.
    EXPECT_EQ(GetSummerTimeState(Local(2001, 10, 28, 4, 0)), 1);

    // Built in universal time, so these two moments do not depend on the zone set for the suite.
    const int64_t january = QDateTime(QDate(2021, 1, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    const int64_t july = QDateTime(QDate(2021, 7, 15), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch();
    // South of the equator the halves of the year swap: January is summer time and July is not.
    EXPECT_EQ(SummerTimeState(january, QTimeZone("Australia/Sydney")), 2);
    EXPECT_EQ(SummerTimeState(july, QTimeZone("Australia/Sydney")), 1);
    EXPECT_EQ(SummerTimeState(july, QTimeZone("America/New_York")), 2);
    // A zone without summer time, like the fixed offset of three hours below, reports standard
    // time even in July.
    EXPECT_EQ(SummerTimeState(july, QTimeZone("Asia/Tokyo")), 1);
    EXPECT_EQ(SummerTimeState(july, QTimeZone(3 * 3600)), 1);
}

TEST_F(DateTimeTextTest, DatePickerFormatAndFullNames)
{
    EXPECT_EQ(GetDatePickerFormat(m_settings), QStringLiteral("ddd d MMM. yyyy г."));
    VClientSettings digits;
    digits.m_DateFormatMode = 1;
    digits.m_DateFormatShowDayOfWeek = 0;
    // Without a weekday four blanks take its place at the front. The day also has two digits here,
    // while FormatDateTime writes a single one, as in 5.01.2001.
    EXPECT_EQ(GetDatePickerFormat(digits), QStringLiteral("    dd.MM.yyyy г."));

    // Weekdays count from 0 for Sunday, and months below from 0 for January.
    EXPECT_EQ(GetWeekdayName(0), QStringLiteral("воскресение"));
    EXPECT_EQ(GetWeekdayName(3), QStringLiteral("среда"));
    EXPECT_EQ(GetWeekdayName(6), QStringLiteral("суббота"));
    EXPECT_EQ(GetMonthNameGenitive(0), QStringLiteral("января"));
    EXPECT_EQ(GetMonthNameGenitive(7), QStringLiteral("августа"));
    EXPECT_EQ(GetMonthNameGenitive(11), QStringLiteral("декабря"));
    // An index just past either end gives an empty name.
    for (int outside : {-1, 7})
        EXPECT_TRUE(GetWeekdayName(outside).isEmpty());
    for (int outside : {-1, 12})
        EXPECT_TRUE(GetMonthNameGenitive(outside).isEmpty());
}

TEST_F(DateTimeTextTest, GlobalFormattingWorksBeforeAnyLogin)
{
    // No global settings: the defaults and the built-in names apply.
    EXPECT_EQ(FormatDateTime(MakeTime(2001, 1, 5, 14, 7, 9), false), QStringLiteral("Пт 5 янв. 2001 г. 14:07"));
    // Default-built fields do not form a valid date, so the blank comes out here as well.
    EXPECT_EQ(FormatSystemTime(VTimeFields{}, true), QStringLiteral(" "));
    // Settings whose names are not loaded yet fall back to the built-in ones.
    VClientSettings unloaded;
    EXPECT_EQ(FormatDateTime(unloaded, MakeTime(2001, 1, 5, 14, 7, 9), false, false, 0),
              QStringLiteral("Пт 5 янв. 2001 г. 14:07"));
}

} // namespace
