/*
 * Stores a list's column widths and shown columns as one line of text and reads it back. The
 * numbers are the full count, the shown count, every width and then the shown indexes in order.
 */
#include "vversionlayout.h"

#include <QRegularExpression>

namespace VVersionLayout {

// Widths 90, 30, 200 with indexes 2, 0 shown become "(3,2) 90 30 200 2 0".
QString Format(const QList<int32_t> &widths, const QList<int> &shownIndexes)
{
    QString text = QStringLiteral("(%1,%2)").arg(widths.size()).arg(shownIndexes.size());
    for (const int32_t width : widths)
        text += QStringLiteral(" %1").arg(width);
    for (const int index : shownIndexes)
        text += QStringLiteral(" %1").arg(index);
    return text;
}

bool Parse(const QString &text, int fullCount, QList<int32_t> &widths, QList<int> &shownIndexes)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    QList<int> numbers;
    for (auto match = number.globalMatch(text); match.hasNext();) {
        bool ok = false;
        const int value = match.next().captured().toInt(&ok);
        // Digits that do not fit an int reject the whole text.
        if (!ok)
            return false;
        numbers.append(value);
    }
    if (numbers.size() < 2 || numbers[0] != fullCount || numbers[1] <= 0)
        return false;
    const int shown = numbers[1];
    // Three columns with two shown need seven numbers; further ones are ignored.
    if (numbers.size() < 2 + fullCount + shown)
        return false;
    // Collected apart, so a rejected text leaves the caller's lists unchanged.
    QList<int32_t> readWidths;
    QList<int> readIndexes;
    for (int i = 0; i < fullCount; ++i)
        readWidths.append(numbers[2 + i]);
    for (int i = 0; i < shown; ++i) {
        const int index = numbers[2 + fullCount + i];
        // A stored index is outside input: one the set does not have would
        // reach past the column table.
        if (index < 0 || index >= fullCount)
            return false;
        readIndexes.append(index);
    }
    widths = readWidths;
    shownIndexes = readIndexes;
    return true;
}

} // namespace VVersionLayout
