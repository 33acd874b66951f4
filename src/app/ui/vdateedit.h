#pragma once

#include "vdatetimetext.h"

#include <QDateEdit>
#include <QDateTimeEdit>

#include <algorithm>

// A date edit that writes the weekday with the program's own short names
// ("Вт 15 дек. 2026 г."), as every other date of the program does, while
// its parser goes on reading the locale's names.
template <class Edit>
class VProgramDateEdit : public Edit
{
public:
    using Edit::Edit;

    // Wide enough for every date of the format, not only the first and the
    // last the edit accepts: month and weekday names differ in width.
    QSize sizeHint() const override
    {
        QSize hint = Edit::sizeHint();
        const QFontMetrics metrics = this->fontMetrics();
        const auto width = [&](const QDateTime &value) {
            return metrics.horizontalAdvance(textFromDateTime(value) + QLatin1Char(' '));
        };
        const QString key = this->displayFormat() + QLatin1Char('|') + this->font().key();
        if (key != m_widestKey) {
            m_widestKey = key;
            m_widest = 0;
            for (int month = 1; month <= 12; ++month)
                for (int day = 22; day <= 28; ++day)
                    m_widest = std::max(m_widest, width(QDateTime(QDate(2026, month, day), QTime(23, 59, 59))));
        }
        const int measured = std::max(width(this->minimumDateTime()), width(this->maximumDateTime()));
        hint.rwidth() += std::max(0, m_widest - measured);
        return hint;
    }

protected:
    QString textFromDateTime(const QDateTime &value) const override
    {
        return DateEditText(this->displayFormat(), this->locale(), value);
    }
    // The parser reads (and writes back) the locale's names.
    QValidator::State validate(QString &input, int &position) const override
    {
        QString text = SwapWeekdayNames(input, this->locale(), false);
        const QValidator::State state = Edit::validate(text, position);
        input = SwapWeekdayNames(text, this->locale(), true);
        return state;
    }
    void fixup(QString &input) const override
    {
        QString text = SwapWeekdayNames(input, this->locale(), false);
        Edit::fixup(text);
        input = SwapWeekdayNames(text, this->locale(), true);
    }
    QDateTime dateTimeFromText(const QString &text) const override
    {
        return Edit::dateTimeFromText(SwapWeekdayNames(text, this->locale(), false));
    }

private:
    mutable QString m_widestKey;
    mutable int m_widest = 0;
};

using VDateTimeEdit = VProgramDateEdit<QDateTimeEdit>;
using VDateEdit = VProgramDateEdit<QDateEdit>;

// The width a date field of the program's date format needs, at least least.
inline int FittedDateWidth(int least)
{
    VDateEdit probe;
    probe.setDisplayFormat(DateEditFormat(GetDatePickerFormat(), probe.locale()));
    return std::max(least, probe.sizeHint().width());
}
