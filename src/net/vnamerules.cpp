/*
 * Checks typed names and passwords against the limits of the wire fields and words the refusal.
 * Each check returns the first problem it meets, so the order of tests decides which reason is
 * reported, and Problem::None means the value passed. The three public checks test their own rules
 * first and end in the shared code page and length test. The two text functions turn the resulting
 * Problem into a sentence and keep no state.
 */
#include "vnamerules.h"

#include "vcp1251.h"

namespace VNameRules {

namespace {

// Tests Unicode values, not Windows-1251 bytes: U+0402 passes although its byte, 0x80, lies in the
// refused range.
bool IsControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Every character has a byte of its own in Windows-1251, so the byte count
// is the character count once the text is known to fit the code page.
Problem CodePageProblem(const QString &text, int maxBytes)
{
    for (const QChar c : text) {
        // CharToByte answers 0 for a character without a byte, so U+0000, whose own byte is 0, has
        // to be let through separately.
        if (c.unicode() != 0 && VCp1251::CharToByte(c.unicode()) == 0)
            return Problem::NotCp1251;
    }
    // Must follow the loop, since only then does size() equal the byte count. With maxBytes 254, a
    // name of 254 characters passes and one of 255 is TooLong.
    if (text.size() > maxBytes)
        return Problem::TooLong;
    return Problem::None;
}

} // namespace

Problem UserNameProblem(const QString &name)
{
    // Catches null, empty and all-space names, which also keeps front() and back() below from
    // being called on an empty string.
    if (name.trimmed().isEmpty())
        return Problem::Empty;
    for (const QChar c : name) {
        if (IsControl(c.unicode()))
            return Problem::Control;
        if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            return Problem::Separator;
    }
    if (name.front().isSpace() || name.back().isSpace())
        return Problem::EdgeSpace;
    return CodePageProblem(name, kNameBytes);
}

// Differs from the user name check: spaces at the edges are accepted, and of the control
// characters only those below 0x20 are refused here.
Problem FolderNameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return Problem::Empty;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return Problem::Control;
        if (c == QLatin1Char('\\') || c == QLatin1Char('/'))
            return Problem::Separator;
    }
    // Compared without edge spaces, so " .. " is refused like "..", while "..a" passes.
    const QString trimmed = name.trimmed();
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return Problem::DotName;
    return CodePageProblem(name, kNameBytes);
}

Problem PasswordProblem(const QString &password)
{
    // Not trimmed, unlike the names: a password made only of spaces is accepted.
    if (password.isEmpty())
        return Problem::Empty;
    // A zero byte would end the password inside the login record.
    if (password.contains(QChar(0)))
        return Problem::Control;
    return CodePageProblem(password, kPasswordBytes);
}

QString RussianText(Problem problem, What what)
{
    const bool password = what == What::Password;
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::Empty:
        return password ? QStringLiteral("Пароль не может быть пустым.") : QStringLiteral("Имя не может быть пустым.");
    case Problem::TooLong:
        return password ? QStringLiteral("Пароль длиннее %1 символов.").arg(kPasswordBytes)
                        : QStringLiteral("Имя длиннее %1 символов.").arg(kNameBytes);
    case Problem::NotCp1251:
        return password ? QStringLiteral("Пароль содержит символы вне кодовой страницы Windows-1251.")
                        : QStringLiteral("Имя содержит символы вне кодовой страницы Windows-1251.");
    case Problem::Control:
        // Names only the zero character because PasswordProblem returns Control for nothing else.
        return password ? QStringLiteral("Пароль содержит нулевой символ.")
                        : QStringLiteral("Имя содержит управляющие символы (табуляцию, перевод строки и т. п.).");
    // PasswordProblem never returns this problem or the two below, so their texts speak of a name
    // whatever the second argument is.
    case Problem::EdgeSpace:
        return QStringLiteral("Имя начинается или заканчивается пробелом.");
    case Problem::Separator:
        return QStringLiteral("Имя содержит символ \"\\\" или \"/\".");
    case Problem::DotName:
        return QStringLiteral("Имя не может быть \".\" или \"..\".");
    }
    return QString();
}

QString EnglishText(Problem problem, What what)
{
    const QString subject = what == What::Password ? QStringLiteral("the password") : QStringLiteral("the name");
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::Empty:
        return QStringLiteral("%1 is empty").arg(subject);
    case Problem::TooLong:
        // The limit follows the kind of value: 255 for a password, 254 for a name.
        return QStringLiteral("%1 is longer than %2 characters")
            .arg(subject)
            .arg(what == What::Password ? kPasswordBytes : kNameBytes);
    case Problem::NotCp1251:
        return QStringLiteral("%1 holds characters outside the Windows-1251 code page").arg(subject);
    case Problem::Control:
        return what == What::Password ? QStringLiteral("the password holds a zero character")
                                      : QStringLiteral("the name holds control characters (TAB, line feed, ...)");
    case Problem::EdgeSpace:
        return QStringLiteral("the name begins or ends with a space");
    case Problem::Separator:
        return QStringLiteral("the name holds \"\\\" or \"/\"");
    case Problem::DotName:
        return QStringLiteral("the name is \".\" or \"..\"");
    }
    // Reached only by a value outside the enumeration, which gets the same null string as None.
    return QString();
}

} // namespace VNameRules
