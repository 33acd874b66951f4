/*
 * Turns numbers, names and resource strings into text for display, and parses or cleans short
 * texts. The byte-count functions share GroupSigned and WithUnit, while FormatSizeKbMb and
 * FormatFileSize scale by thousands, not by 1024. The rest are small helpers that keep no state;
 * captions and column texts come from the string table, and one display-name overload reads the
 * client settings.
 */
#include "vformat.h"

#include "vclientsettings.h"
#include "vfilenames.h"
#include "vstringtable.h"

#include <limits>

namespace {

// Groups the digits of an unsigned decimal text by three from the right.
QString GroupDigits(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    // "1234567" has seven digits, so a space goes in where six and where three remain: "1 234
    // 567".
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u' ';
        out += digits[i];
    }
    return out;
}

QString GroupSigned(const QString &number)
{
    // The minus is set aside because it would count as a digit: "-123" would become "- 123".
    if (number.startsWith(u'-'))
        return u'-' + GroupDigits(number.mid(1));
    return GroupDigits(number);
}

QString WithUnit(const QString &number, bool withUnit)
{
    return withUnit ? QStringLiteral("%1 байт(ов)").arg(number) : number;
}

} // namespace

QString LoadProgramCaption()
{
    return LoadResString(100);
}

QString FormatLoginCaption()
{
    return FormatResString(63036, {LoadProgramCaption()});
}

void AppendServerVersionText(QString &out, int32_t versionHigh, int32_t versionLow, const QString &serverText)
{
    // A nonzero high number replaces what out held; otherwise the server text is added to it.
    if (versionHigh != 0)
        out = QStringLiteral("Версия сервера: %1.%2\r\n%3").arg(versionHigh).arg(versionLow).arg(serverText);
    else
        out += serverText;
}

QString FormatSizeKbMb(int64_t bytes)
{
    // Whole thousands, cut off: 1999 gives 1. From 1 to 999 bytes count as 1, so that a non-empty
    // file does not show as 0. 1234567 gives 1234 and then "1.2 Мб".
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
    // "%.0f" rounds to a whole number and writes no exponent even for huge values, so the grouping
    // gets plain digits.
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
    // 1000 bytes come out as "1.0 Кб" and are shown as "1 Кб", while 1536 keep "1.5 Кб". The space
    // in the pattern ties it to the end of the number.
    text.replace(QStringLiteral(".0 "), QStringLiteral(" "));
    return text;
}

QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension,
                               bool showExtensionSetting)
{
    QString text = name;
    // The extension is appended as it is, so it has to bring its own dot.
    if (showExtensionSetting || withExtension)
        text += extension;
    CapitalizeFirstLetter(text);
    return text;
}

QString GetDocumentDisplayName(const QString &name, const QString &extension, bool withExtension)
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Without a settings object the extension shows just when the caller asks for it.
    return GetDocumentDisplayName(name, extension, withExtension, settings && settings->m_ShowExtension != 0);
}

void CapitalizeFirstLetter(QString &text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
}

bool ParseDecimalNumber(const QString &text, int32_t &out)
{
    if (text.isEmpty())
        return false;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so a long text cannot overflow the 64-bit value: 2147483647
        // passes, 2147483648 fails. On failure out is not touched.
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    out = int32_t(value);
    return true;
}

void SplitExtensionList(const QString &list, QStringList &out)
{
    QStringList parts;
    SplitString(list, parts, u'.');
    out += parts;
}

bool ExtensionInList(const QString &list, const QString &extension)
{
    QStringList parts;
    SplitExtensionList(list, parts);
    for (const QString &part : parts) {
        // The parts carry no dot but the extension must: with the list "doc.txt", ".TXT" is found
        // and "TXT" is not.
        if ((u'.' + part).compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool SplitProgramAndArguments(const QString &commandLine, QString &program, QString &arguments)
{
    // "viewer /p a" gives "viewer" and "/p a". A " -" is looked for just when the line holds no "
    // /".
    qsizetype at = commandLine.indexOf(QStringLiteral(" /"));
    if (at < 0)
        at = commandLine.indexOf(QStringLiteral(" -"));
    if (at < 0)
        return false;
    program = commandLine.left(at);
    arguments = commandLine.mid(at + 1);
    return true;
}

int ReplaceDisallowedChars(QString &text)
{
    const QString &allowed = FileNameCharacters();
    for (QChar &c : text) {
        if (!allowed.contains(c))
            c = u'_';
    }
    // The length of the text, which replacing does not change, not the number of replacements.
    return int(text.size());
}

void NormalizeLineBreaks(QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    QChar previous;
    for (const QChar c : text) {
        // A "\n" that already follows a "\r" is left alone, so converting a text twice does no
        // harm; a lone "\r" stays as it is.
        if (c == u'\n' && previous != u'\r')
            out += u'\r';
        out += c;
        previous = c;
    }
    text = out;
}

void RemoveTrailingBackslash(QString &path)
{
    // The root alone keeps its slash: without it the path would name nothing.
    if (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')))
        path.chop(1);
}

QString GetColumnCaption(int stringId)
{
    const QString text = LoadResString(stringId);
    // The first "@" divides the caption from the tooltip; without one, this function and
    // GetColumnTooltip both answer the whole text.
    const qsizetype at = text.indexOf(u'@');
    return at < 0 ? text : text.left(at);
}

QString GetColumnTooltip(int stringId)
{
    const QString text = LoadResString(stringId);
    const qsizetype at = text.indexOf(u'@');
    return at < 0 ? text : text.mid(at + 1);
}
