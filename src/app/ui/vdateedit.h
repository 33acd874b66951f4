#pragma once

#include "vdatetimetext.h"

#include <QDateEdit>
#include <QDateTimeEdit>

// A date edit that writes the weekday with the program's own short names
// ("Вт 15 дек. 2026 г."), as every other date of the program does, while
// its parser goes on reading the locale's names.
template <class Edit>
class VProgramDateEdit : public Edit
{
public:
    using Edit::Edit;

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
};

using VDateTimeEdit = VProgramDateEdit<QDateTimeEdit>;
using VDateEdit = VProgramDateEdit<QDateEdit>;
