/*
 * Stateless conversions of texts. The number and command-line parsers answer with a bool and write
 * their results only on success, so the caller's earlier values survive bad input; the clean-up
 * functions rewrite their argument in place.
 */
#include "vtexthelpers.h"

#include "vfilenames.h"

bool ParseDecimalNumber(const QString &text, int32_t &out)
{
    if (text.isEmpty())
        return false;
    int64_t value = 0;
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so value stays far below the int64 limit however long the text
        // is; 2147483648 fails on its last digit.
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
        // The extension must bring its own dot: ".DOC" finds the part "doc", plain "DOC" does not.
        if ((u'.' + part).compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool SplitProgramAndArguments(const QString &commandLine, QString &program, QString &arguments)
{
    // A " /" anywhere wins over an earlier " -": "a -b /c" gives "a -b" and "/c".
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
    // The length of the text, not the number of characters replaced.
    return int(text.size());
}

void NormalizeLineBreaks(QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    // Null at first, so a leading "\n" also gets its "\r".
    QChar previous;
    for (const QChar c : text) {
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
