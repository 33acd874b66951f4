#pragma once

#include <QString>

class QDateTime;
class QLocale;

#include <cstdint>

class VClientSettings;

// Dates and times as the user sees them, by the DateFormat options, and the
// small calendar checks and calculations that lists and dialogs share.
// Times are seconds since 1970 and are shown in local time; the functions
// without a settings argument use the global settings (the defaults while
// there are none) and the present moment.

// The six calendar fields of a server time (universal time).
struct VTimeFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// todayAllowed: a time of the current day may be shown with the word for
// today; atForm: the "today at" form of that word.
QString FormatDateTime(int64_t time, bool todayAllowed, bool atForm = false);
QString FormatDateTime(const VClientSettings &settings, int64_t time, bool todayAllowed, bool atForm, int64_t now);

// A valid server time shown by FormatDateTime in local time; a single blank
// for an invalid or empty one.
QString FormatSystemTime(const VTimeFields &serverTime, bool todayAllowed);
QString FormatSystemTime(const VClientSettings &settings, const VTimeFields &serverTime, bool todayAllowed,
                         int64_t now);

// The display format of date-picker controls.
QString GetDatePickerFormat();
QString GetDatePickerFormat(const VClientSettings &settings);
// A picker's format as a date edit of the locale shows it: where the locale's
// short month names carry their own full stop ("дек."), the one after "MMM"
// goes, so that no date reads "дек.." or "мая.".
QString DateEditFormat(const QString &pickerFormat, const QLocale &locale);
// The text a date edit shows for a value in its display format, the short
// weekday ("ddd") in the program's own names ("Вт", not the locale's "вт").
QString DateEditText(const QString &displayFormat, const QLocale &locale, const QDateTime &value);
// The short weekday names in a date edit's text swapped between the
// program's and the locale's, for the edit's parser, which knows only the
// locale's; the names stand alone (not inside another word).
QString SwapWeekdayNames(const QString &text, const QLocale &locale, bool toProgram);

// Full names: weekday 0 = Sunday ("воскресение"), month 0 = January in the
// genitive ("января"); an index outside the table gives an empty text.
QString GetWeekdayName(int index);
QString GetMonthNameGenitive(int index);

// Hour up to 24 and minute and second up to 60 included; year not negative.
bool IsValidSystemTime(const VTimeFields &time);
// Year 0..2037, hour 0..23, minute and second 0..59.
bool IsValidDateTimeFields(int year, int month, int day, int hour, int minute, int second);

// A local time from fields clamped into range (a year outside 1971..2037
// becomes 1971, so all zeros give 1971-01-01 00:00:00, the "no date" of the
// callers); a day past the month's end runs on into the next month.
int64_t MakeTime(int year, int month, int day, int hour, int minute, int second);
// A local time from the fields as they are; -1 when they do not form a time.
int64_t TimeFromSystemTime(const VTimeFields &fields);

// Moves the time on to the next multiple of step minutes (a time already on
// one moves a whole step); a negative step moves it back to the previous
// multiple. A step of 0 leaves it.
void RoundUpMinutes(int64_t &time, int step);

// Days left until a control time: 0 on its day, -1 after it, else the count
// of calendar days to it plus one (tomorrow gives 2).
int32_t GetDaysLeft(int64_t control);
int32_t GetDaysLeft(int64_t control, int64_t now);

// 2 when summer time is in force at the time in the local zone, else 1.
int32_t GetSummerTimeState(int64_t time);
