#pragma once

#include "vdatetimetext.h"

#include <QDateTime>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QDateTimeEdit;

// A date picker that can also hold "no date": a check box before the date
// field, the field usable only while it is checked.
class VDatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit VDatePicker(QWidget *parent = nullptr);

    bool HasDate() const;
    void SetNoDate();
    // A local date and time; an invalid one means no date.
    QDateTime DateTime() const;
    void SetDateTime(const QDateTime &local);
    void SetDisplayFormat(const QString &format);

    QDateTimeEdit *Edit() const { return m_edit; }
    QCheckBox *Check() const { return m_check; }

private:
    QCheckBox *m_check = nullptr;
    QDateTimeEdit *m_edit = nullptr;
};

// Moves a time (seconds since 1970) between a member and a picker: to the
// picker when save is false; from it when true, where only a valid date is
// taken and its year is kept within 1971..2037.
void DDX_DatePickerTime(bool save, VDatePicker *picker, int64_t &time);
// Sets the program's date format and the time, then leaves the picker
// without a date (its check box cleared).
void ApplyDatePickerFormat(VDatePicker *picker, int64_t time);
// The picker's date as a server time (universal); nothing without a date.
// A date that is not a valid calendar date and time is reported ("Неверная
// дата или время!"), the picker gets the present time, and false is answered.
bool ReadDatePicker(VDatePicker *picker, VTimeFields *out);
// The same into seconds since 1970; true for no date or a valid one.
bool ReadDatePickerChecked(VDatePicker *picker, int64_t &time);
