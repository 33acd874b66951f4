/*
 * Formats times as Russian text according to the client's date settings, and builds and checks
 * time values from calendar fields. The overloads without settings or a current time fill these in
 * and call the full ones, which can therefore be run for a fixed moment. FormatSystemTime turns
 * universal-time fields into seconds through FieldsToTime and passes them to FormatDateTime, which
 * shows local time. Short weekday names are indexed from Sunday as 0, while Qt numbers Sunday 7,
 * hence the remainder by 7 at several places.
 */
#include "vdatetimetext.h"

#include "vclientsettings.h"
#include "vtimezone.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

// The options' defaults and the built-in names, for use before login.
const VClientSettings &DefaultSettings()
{
    struct Defaults
    {
        VClientSettings settings;
        Defaults() { settings.LoadDateNames(); }
    };
    // Built on first use and then kept, so references to these settings stay valid while the
    // program runs.
    static const Defaults defaults;
    return defaults.settings;
}

const VClientSettings &CurrentSettings()
{
    // No instance means the defaults are used, so formatting works without one.
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? *settings : DefaultSettings();
}

// The settings' short names, or the built-in ones while they are not loaded.
QString ShortMonthName(const VClientSettings &settings, int month)
{
    // Only a complete list of twelve is used. The month counts from 1, and a number out of range
    // gives an empty name.
    const QStringList &names =
        settings.m_monthNames.size() == 12 ? settings.m_monthNames : DefaultSettings().m_monthNames;
    return names.value(month - 1);
}

QString ShortWeekdayName(const VClientSettings &settings, int sundayFirstIndex)
{
    const QStringList &names =
        settings.m_weekdayNames.size() == 7 ? settings.m_weekdayNames : DefaultSettings().m_weekdayNames;
    return names.value(sundayFirstIndex);
}

QDateTime Local(int64_t time)
{
    return QDateTime::fromSecsSinceEpoch(time);
}

// Seconds since 1970 of calendar fields in a zone, with days, hours, minutes
// and seconds past their range running on as the C library's mktime does.
int64_t FieldsToTime(int year, int month, int day, int hour, int minute, int second, const QTimeZone *zone)
{
    // Counting days from the first of the month lets a day run over: 31 February 2024 becomes 2
    // March. The month itself must be 1 to 12, or the date is invalid.
    const QDate first(year, month, 1);
    const QDate date = first.addDays(day - 1);
    const int64_t secondsOfDay = int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    const QDateTime midnight = zone ? QDateTime(date, QTime(0, 0), *zone) : QDateTime(date, QTime(0, 0));
    // A time within the day is resolved as a clock reading, not added to midnight. On a day when
    // clocks go forward in the morning, midnight plus 12 hours would read 13:00.
    if (secondsOfDay >= 0 && secondsOfDay < 86400) {
        const QTime clock = QTime::fromMSecsSinceStartOfDay(int(secondsOfDay * 1000));
        return (zone ? QDateTime(date, clock, *zone) : QDateTime(date, clock)).toSecsSinceEpoch();
    }
    // Reached for times such as 24:00:00 or 23:59:60, which both make 86400 seconds and so land on
    // the next day in universal time.
    return midnight.toSecsSinceEpoch() + secondsOfDay;
}

} // namespace

QString FormatDateTime(int64_t time, bool todayAllowed, bool atForm)
{
    return FormatDateTime(CurrentSettings(), time, todayAllowed, atForm, QDateTime::currentSecsSinceEpoch());
}

QString FormatDateTime(const VClientSettings &settings, int64_t time, bool todayAllowed, bool atForm, int64_t now)
{
    const QDateTime moment = Local(time);
    const QDate date = moment.date();
    const QTime clock = moment.time();
    const bool timeFirst = settings.m_DateFormatDateThenTimeMode != 0;

    // Compares local calendar dates, not a span of 24 hours: at 00:10, a time of 23:50 the evening
    // before is not today.
    const bool today = todayAllowed && settings.m_DateFormatShowToday && date == Local(now).date();
    QString dateText;
    if (today) {
        // atForm matters only here, for a date that is today and stands before the time: " сегодня
        // в 14:05" instead of "Сегодня, 14:05".
        if (timeFirst)
            dateText = QStringLiteral(", сегодня");
        else if (atForm)
            dateText = QStringLiteral(" сегодня в");
        else
            dateText = QStringLiteral("Сегодня,");
    } else if (settings.m_DateFormatMode) {
        // The day is not padded but the month is: 5 March 2024 gives "5.03.2024 г.".
        dateText = QStringLiteral("%1.%2.%3 г.")
                       .arg(date.day())
                       .arg(date.month(), 2, 10, QLatin1Char('0'))
                       .arg(date.year(), 4, 10, QLatin1Char('0'));
    } else {
        dateText = QStringLiteral("%1 %2 %3 г.")
                       .arg(date.day())
                       .arg(ShortMonthName(settings, date.month()))
                       .arg(date.year(), 4, 10, QLatin1Char('0'));
    }

    QString result = dateText;
    if (settings.m_DateFormatShowTime) {
        QString timeText = QStringLiteral("%1:%2").arg(clock.hour()).arg(clock.minute(), 2, 10, QLatin1Char('0'));
        if (settings.m_DateFormatShowSeconds)
            timeText += QStringLiteral(":%1").arg(clock.second(), 2, 10, QLatin1Char('0'));
        result = timeFirst ? timeText + u' ' + dateText : dateText + u' ' + timeText;
    }
    // The weekday goes in front of the whole text, even when the time comes first, and is left out
    // beside the word for today.
    if (settings.m_DateFormatShowDayOfWeek && !today)
        result = ShortWeekdayName(settings, date.dayOfWeek() % 7) + u' ' + result;
    return result;
}

QString FormatSystemTime(const VTimeFields &serverTime, bool todayAllowed)
{
    return FormatSystemTime(CurrentSettings(), serverTime, todayAllowed, QDateTime::currentSecsSinceEpoch());
}

QString FormatSystemTime(const VClientSettings &settings, const VTimeFields &serverTime, bool todayAllowed,
                         int64_t now)
{
    // Fields out of range give a single blank, not an empty string.
    if (!IsValidSystemTime(serverTime))
        return QStringLiteral(" ");
    // Server times are universal time; times before 1970 show as its start.
    int64_t time = 0;
    if (serverTime.year >= 1970) {
        const QTimeZone utc = QTimeZone::utc();
        time = FieldsToTime(serverTime.year, serverTime.month, serverTime.day, serverTime.hour, serverTime.minute,
                            serverTime.second, &utc);
    }
    return FormatDateTime(settings, std::max<int64_t>(time, 0), todayAllowed, false, now);
}

QString GetDatePickerFormat()
{
    return GetDatePickerFormat(CurrentSettings());
}

QString GetDatePickerFormat(const VClientSettings &settings)
{
    // Without the weekday, four blanks take the place of the four characters of "ddd ". The
    // results end in "dd.MM.yyyy г." or "d MMM. yyyy г.".
    QString format = settings.m_DateFormatShowDayOfWeek ? QStringLiteral("ddd ") : QStringLiteral("    ");
    format += settings.m_DateFormatMode ? QStringLiteral("dd.") : QStringLiteral("d ");
    format += settings.m_DateFormatMode ? QStringLiteral("MM.") : QStringLiteral("MMM. ");
    format += QStringLiteral("yyyy г.");
    return format;
}

QString DateEditFormat(const QString &pickerFormat, const QLocale &locale)
{
    // One short month name with its own full stop is enough to drop the one in the format, which
    // would otherwise appear twice.
    bool ownStops = false;
    for (int month = 1; month <= 12 && !ownStops; ++month)
        ownStops = locale.monthName(month, QLocale::ShortFormat).endsWith(QLatin1Char('.'));
    QString format = pickerFormat;
    if (ownStops)
        format.replace(QStringLiteral("MMM."), QStringLiteral("MMM"));
    return format;
}

QString DateEditText(const QString &displayFormat, const QLocale &locale, const QDateTime &value)
{
    // The locale still writes everything else; the weekday goes in as quoted
    // text, so a run of exactly three "d" outside quotes is replaced.
    const QString weekday = ShortWeekdayName(CurrentSettings(), value.date().dayOfWeek() % 7);
    QString format;
    bool quoted = false;
    for (qsizetype i = 0; i < displayFormat.size();) {
        const QChar c = displayFormat.at(i);
        // A doubled apostrophe flips the state twice, so it leaves the quoting as it was.
        if (c == u'\'') {
            quoted = !quoted;
            format += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        // The whole run of "d" is measured first, so that "d", "dd" and "dddd" keep their meaning
        // and only "ddd" is replaced. Other characters are copied one at a time.
        while (!quoted && c == u'd' && i + run < displayFormat.size() && displayFormat.at(i + run) == u'd')
            ++run;
        // Apostrophes inside the name are doubled so that they cannot end the quoted text early.
        if (!quoted && c == u'd' && run == 3)
            format += u'\'' + QString(weekday).replace(u'\'', QStringLiteral("''")) + u'\'';
        else
            format += displayFormat.mid(i, run);
        i += run;
    }
    return locale.toString(value, format);
}

QString SwapWeekdayNames(const QString &text, const QLocale &locale, bool toProgram)
{
    QString result = text;
    for (int sundayFirst = 0; sundayFirst < 7; ++sundayFirst) {
        const QString program = ShortWeekdayName(CurrentSettings(), sundayFirst);
        const QString own = locale.dayName(sundayFirst == 0 ? 7 : sundayFirst, QLocale::ShortFormat);
        const QString &from = toProgram ? own : program;
        const QString &to = toProgram ? program : own;
        // An empty name would match at every position, and equal names need no work.
        if (from.isEmpty() || from == to)
            continue;
        // The search resumes after the text just inserted, so a replacement is not matched again
        // for the same day.
        for (qsizetype at = result.indexOf(from); at >= 0; at = result.indexOf(from, at + to.size())) {
            // A letter on either side means the match is part of a longer word and must stay.
            const bool alone = (at == 0 || !result.at(at - 1).isLetter())
                               && (at + from.size() >= result.size() || !result.at(at + from.size()).isLetter());
            if (alone)
                result.replace(at, from.size(), to);
            else
                at += from.size() - to.size();
        }
    }
    return result;
}

// Index 0 is Sunday; an index out of range gives a null string.
QString GetWeekdayName(int index)
{
    static const char16_t *const names[] = {u"воскресение", u"понедельник", u"вторник", u"среда",
                                            u"четверг",     u"пятница",     u"суббота"};
    if (index < 0 || index >= 7)
        return QString();
    return QString::fromUtf16(names[index]);
}

// Index 0 is January, whereas ShortMonthName counts months from 1.
QString GetMonthNameGenitive(int index)
{
    static const char16_t *const names[] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                            u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
    if (index < 0 || index >= 12)
        return QString();
    return QString::fromUtf16(names[index]);
}

// Looser than IsValidDateTimeFields: hour 24, minute 60 and second 60 pass, and FieldsToTime
// carries them over. The day is not checked against the length of the month.
bool IsValidSystemTime(const VTimeFields &time)
{
    return time.year >= 0 && time.month >= 1 && time.month <= 12 && time.day >= 1 && time.day <= 31 &&
           time.hour >= 0 && time.hour <= 24 && time.minute >= 0 && time.minute <= 60 && time.second >= 0 &&
           time.second <= 60;
}

bool IsValidDateTimeFields(int year, int month, int day, int hour, int minute, int second)
{
    return year >= 0 && year <= 2037 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Each field out of range is replaced on its own instead of failing: 25:30 becomes 00:30, and a
// year of 1970 or 2040 becomes 1971. Day 31 in a shorter month passes and runs into the next one.
int64_t MakeTime(int year, int month, int day, int hour, int minute, int second)
{
    if (hour < 0 || hour > 23)
        hour = 0;
    if (minute < 0 || minute > 59)
        minute = 0;
    if (second < 0 || second > 59)
        second = 0;
    if (day < 1 || day > 31)
        day = 1;
    if (month < 1 || month > 12)
        month = 1;
    if (year < 1971 || year > 2037)
        year = 1971;
    return FieldsToTime(year, month, day, hour, minute, second, nullptr);
}

// Reads the fields as local time, unlike FormatSystemTime, and refuses what does not exist, such
// as 31 April or 24:00, with -1.
int64_t TimeFromSystemTime(const VTimeFields &fields)
{
    const QDate date(fields.year, fields.month, fields.day);
    const QTime clock(fields.hour, fields.minute, fields.second);
    if (!date.isValid() || !clock.isValid())
        return -1;
    return QDateTime(date, clock).toSecsSinceEpoch();
}

void RoundUpMinutes(int64_t &time, int step)
{
    // Zero would otherwise be a divisor below.
    if (step == 0)
        return;
    // Works on the minute within the local hour and keeps the seconds. At 14:07 a step of 15 adds
    // 8 minutes and gives 14:15, while -15 takes off 7 and gives 14:00. With a positive step, a
    // minute already on a multiple moves on by a full step.
    const int minute = Local(time).time().minute();
    if (step > 0)
        time += int64_t(step - minute % step) * 60;
    else
        time -= int64_t(minute % -step) * 60;
}

int32_t GetDaysLeft(int64_t control)
{
    return GetDaysLeft(control, QDateTime::currentSecsSinceEpoch());
}

int32_t GetDaysLeft(int64_t control, int64_t now)
{
    const QDateTime controlMoment = Local(control);
    const QDate nowDate = Local(now).date();
    // Today's date is given the control's clock time, so the comparison goes by day: a control
    // time of 09:00 still gives 0 at 18:00 the same day, and one from yesterday gives -1.
    const QDateTime today(nowDate, controlMoment.time());
    const int64_t span = control - today.toSecsSinceEpoch();
    if (span == 0)
        return 0;
    if (span < 0)
        return -1;
    // Calendar days, so that a day made shorter or longer by a clock change
    // still counts as one.
    const int64_t days = nowDate.daysTo(controlMoment.date());
    // Today and the control day both count, so a control date of tomorrow gives 1 + 1 = 2.
    const int64_t sum = days + ((days == 0 && nowDate.day() == controlMoment.date().day()) ? 0 : 1);
    return sum == 0 ? -1 : int32_t(sum);
}

int32_t GetSummerTimeState(int64_t time)
{
    return SummerTimeState(time);
}
