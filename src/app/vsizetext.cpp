/*
 * Turns byte counts and numbers into short texts with Russian units. Units step by 1000, not 1024.
 * The grouping functions first make plain decimal text, then set the blanks, then add the unit if
 * asked.
 */
#include "vsizetext.h"

#include <limits>

namespace {

// Groups the digits of an unsigned decimal text by three from the right.
QString GroupDigits(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // n - i digits are still to come: for "1234567" blanks go in at i = 1 and i = 4, giving "1
        // 234 567".
        if (i > 0 && (n - i) % 3 == 0)
            out += u' ';
        out += digits[i];
    }
    return out;
}

QString GroupSigned(const QString &number)
{
    // Counted as a digit, the minus would turn "-123" into "- 123".
    if (number.startsWith(u'-'))
        return u'-' + GroupDigits(number.mid(1));
    return GroupDigits(number);
}

QString WithUnit(const QString &number, bool withUnit)
{
    return withUnit ? QStringLiteral("%1 байт(ов)").arg(number) : number;
}

} // namespace

QString FormatSizeKbMb(int64_t bytes)
{
    int64_t k = bytes / 1000;
    if (bytes > 0 && bytes < 1000)
        k = 1;
    if (k >= 1000)
        return QString::asprintf("%.1f Мб", double(k) / 1000.0);
    return QStringLiteral("%1 Кб").arg(k);
}

QString FormatByteCount(int64_t value, bool withUnit)
{
    return WithUnit(GroupSigned(QString::number(value)), withUnit);
}

QString FormatGroupedDouble(double value, bool withUnit)
{
    return WithUnit(GroupSigned(QString::asprintf("%.0f", value)), withUnit);
}

QString FormatFileSize(double bytes)
{
    double value = bytes;
    QString unit = QStringLiteral("байт(ов)");
    if (bytes > 999999999.0) {
        value = bytes / 1e9;
        unit = QStringLiteral("Гб");
    } else if (bytes > 999999.0) {
        value = bytes / 1e6;
        unit = QStringLiteral("Мб");
    } else if (bytes > 999.0) {
        value = bytes / 1000.0;
        unit = QStringLiteral("Кб");
    }
    QString text = QString::asprintf("%.1f ", value) + unit;
    // The blank in the pattern ties the match to the end of the number: "10.0 Кб" becomes "10 Кб".
    text.replace(QStringLiteral(".0 "), QStringLiteral(" "));
    return text;
}
