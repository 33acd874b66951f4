/*
 * Pairs a check box with a date-time edit and moves the chosen moment between the pair and plain
 * numbers or time fields. The check box alone decides whether there is a date; the edit keeps its
 * value while unchecked. The free functions accept a null picker and leave the caller's variable
 * untouched when there is no date or the date is refused.
 */
#include "vdatepicker.h"

#include "vaskuser.h"
#include "vdateedit.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLocale>

VDatePicker::VDatePicker(QWidget *parent)
    : QWidget(parent)
{
    m_check = new QCheckBox(this);
    m_edit = new VDateTimeEdit(this);
    m_edit->setCalendarPopup(true);
    // SetDisplayFormat converts its format for this locale, so the locale is set here first.
    m_edit->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_edit->setDateTime(QDateTime::currentDateTime());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    connect(m_check, &QCheckBox::toggled, m_edit, &QWidget::setEnabled);
    m_check->setChecked(true);
}

bool VDatePicker::HasDate() const
{
    return m_check->isChecked();
}

void VDatePicker::SetNoDate()
{
    m_check->setChecked(false);
}

QDateTime VDatePicker::DateTime() const
{
    return HasDate() ? m_edit->dateTime() : QDateTime();
}

void VDatePicker::SetDateTime(const QDateTime &local)
{
    if (!local.isValid()) {
        SetNoDate();
        return;
    }
    // The value goes in first, then the check mark, which enables the edit through the toggled
    // connection.
    m_edit->setDateTime(local);
    m_check->setChecked(true);
}

void VDatePicker::SetDisplayFormat(const QString &format)
{
    m_edit->setDisplayFormat(DateEditFormat(format, m_edit->locale()));
}

void DDX_DatePickerTime(bool save, VDatePicker *picker, int64_t &time)
{
    if (!picker)
        return;
    if (!save) {
        picker->SetDateTime(QDateTime::fromSecsSinceEpoch(time));
        return;
    }
    QDateTime value = picker->DateTime();
    if (!value.isValid())
        return;
    // Times are kept as 32-bit seconds elsewhere: stay inside their range.
    const QDate date = value.date();
    // A year outside the range is clamped while month and time stay: 29 February 2040 becomes 28
    // February 2037.
    const int year = qBound(1971, date.year(), 2037);
    if (year != date.year()) {
        // 29 February of a leap year becomes the 28th when the year has none.
        const int day = qMin(date.day(), QDate(year, date.month(), 1).daysInMonth());
        value = QDateTime(QDate(year, date.month(), day), value.time());
    }
    time = value.toSecsSinceEpoch();
}

void ApplyDatePickerFormat(VDatePicker *picker, int64_t time)
{
    if (!picker)
        return;
    picker->SetDisplayFormat(GetDatePickerFormat());
    // SetDateTime ticks the box, so SetNoDate must follow it. The edit still holds this time when
    // the user ticks the box later.
    picker->SetDateTime(QDateTime::fromSecsSinceEpoch(time));
    picker->SetNoDate();
}

bool ReadDatePicker(VDatePicker *picker, VTimeFields *out)
{
    if (!picker || !picker->HasDate())
        return true;
    const QDateTime utc = picker->DateTime().toUTC();
    VTimeFields fields{utc.date().year(), utc.date().month(), utc.date().day(),
                       utc.time().hour(), utc.time().minute(), utc.time().second()};
    if (!utc.isValid() || !IsValidSystemTime(fields)) {
        AskUser(QStringLiteral("Неверная дата или время!"), QString(), VMB::Ok | VMB::IconHand);
        picker->SetDateTime(QDateTime::currentDateTime());
        return false;
    }
    if (out)
        *out = fields;
    return true;
}

bool ReadDatePickerChecked(VDatePicker *picker, int64_t &time)
{
    VTimeFields fields;
    if (!picker || !picker->HasDate())
        return true;
    if (!ReadDatePicker(picker, &fields))
        return false;
    // Read only after the check succeeded, because a refused date has already been replaced by the
    // present time in the picker.
    time = picker->DateTime().toSecsSinceEpoch();
    return true;
}
