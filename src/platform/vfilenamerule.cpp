/*
 * Decides from the text alone, without touching the disk, whether it may name a file, folder or
 * socket, and words a refusal for the user. Check picks one checker by kind and passes on its
 * answer. A checker stops at the first problem it meets, so the order of its tests decides which
 * reason the caller sees. Checkers that rewrite the text hand their form back through Check, which
 * releases it only when no problem was found.
 */
#include "vfilenamerule.h"

#include "vcp1251.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace VFileNameRule {

namespace {

// Both separators are in the set, so a name that passes is a single path part whichever one the
// reader splits at.
const QString kForbidden = QStringLiteral("/:?\\|*<>\"");

// The ranges cover the C0 controls, DEL and the C1 controls; the category adds invisible
// characters such as the zero-width space U+200B. Only document names are held to this wider test.
bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Format;
}

// The pattern is anchored at both ends, so "com1.txt" is reserved while "com10" and "console" are
// not.
bool IsReserved(const QString &name)
{
    // Windows opens the device whatever the extension ("nul.txt" too).
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

} // namespace

// Walks whole code points, so a character stored as a surrogate pair is reported once and
// unbroken. The result keeps the order of first appearance.
QString Uncarried(const QString &text)
{
    QString found;
    for (const char32_t u : text.toUcs4()) {
        const QString one = QString::fromUcs4(&u, 1);
        // The range test must come before the cast, which would cut U+1F600 down to U+F600 and
        // look up another character. CharToByte also answers 0 for U+0000, hence the separate test
        // for it.
        if ((u > 0xFFFF || (u != 0 && VCp1251::CharToByte(static_cast<char16_t>(u)) == 0)) && !found.contains(one))
            found.append(one);
    }
    return found;
}

// Works on UTF-16 units: either half of a surrogate pair is enough to refuse, and an empty text
// fits.
bool FitsCodePage(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate() || (c.unicode() != 0 && VCp1251::CharToByte(c.unicode()) == 0))
            return false;
    }
    return true;
}

Problem NameProblem(const QString &name)
{
    if (name.trimmed().isEmpty())
        return Problem::Empty;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return Problem::DotName;
    // Whichever bad character comes first names the reason. The loop runs before the code page
    // test, so a zero-width space is reported as Control and not as NotCp1251.
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return Problem::Forbidden;
        if (IsControl(c))
            return Problem::Control;
    }
    // Trimmed first, so blanks before the dot do not hide it: " .x" is refused too.
    if (name.trimmed().startsWith(QLatin1Char('.')))
        return Problem::LeadingDot;
    if (!FitsCodePage(name))
        return Problem::NotCp1251;
    if (IsReserved(name))
        return Problem::Reserved;
    return Problem::None;
}

// Only the Reserved text uses the name, trimmed just as IsReserved matched it.
QString RussianText(Problem problem, const QString &name)
{
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::Empty:
        return QStringLiteral("Название документа не должно быть пустым.");
    case Problem::DotName:
        return QStringLiteral("Недопустимое название документа.");
    case Problem::LeadingDot:
        return QStringLiteral("Название документа не может начинаться с точки.");
    case Problem::Forbidden:
        return QStringLiteral("Название документа содержит запрещенные символы\n/ : ? \\ | * < > \"");
    case Problem::Control:
        return QStringLiteral("Название документа содержит управляющие символы.");
    case Problem::NotCp1251:
        return QStringLiteral("Название документа содержит символы, которые нельзя сохранить без искажения.");
    case Problem::Reserved:
        return QStringLiteral("Название документа «%1» зарезервировано системой.").arg(name.trimmed());
    case Problem::TooLong:
    case Problem::Absolute:
    case Problem::NotAbsolute:
    case Problem::ClimbsOut:
    case Problem::HiddenFolder:
    case Problem::RootOnly:
        // Reasons of paths: a document's name never has them.
        return QStringLiteral("Недопустимое название документа.");
    }
    return QString();
}

namespace {

bool IsDotName(QStringView name)
{
    return name == u"." || name == u"..";
}

// One name in a folder as every file system here takes it.
Problem FileNameProblem(QStringView name)
{
    if (name.isEmpty())
        return Problem::Empty;
    // A full pass of its own, so Forbidden wins over Control wherever the two characters stand.
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return Problem::Forbidden;
    }
    if (IsDotName(name))
        return Problem::DotName;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return Problem::Control;
    }
    return Problem::None;
}

Problem CachePathProblem(const QString &path)
{
    if (path.isEmpty())
        return Problem::Empty;
    if (path.startsWith(QLatin1Char('/')))
        return Problem::Absolute;
    // Empty parts are kept by the split, so "a//b" and "a/" are refused as Empty.
    for (const QStringView part : QStringView(path).tokenize(u'/')) {
        const Problem problem = FileNameProblem(part);
        if (problem != Problem::None)
            return problem;
    }
    return Problem::None;
}

Problem RelativePathProblem(const QString &given, QString &cleaned)
{
    QString path = given;
    // Done before the root test, so a path starting with a backslash counts as absolute too.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return Problem::Empty;
    if (path.startsWith(QLatin1Char('/')))
        return Problem::Absolute;
    const qsizetype colon = path.indexOf(QLatin1Char(':'));
    // A colon in second place reads as a drive: "C:/x" and "C:x" are Absolute, while "ab:c" is
    // Forbidden.
    if (colon >= 0)
        return colon == 1 ? Problem::Absolute : Problem::Forbidden;
    // A control character in a folder's name would reach the disk and the
    // user's terminal as it is.
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return Problem::Control;
    }
    QStringList kept;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Refused even where it would stay below the root, as in "a/../b"; nothing is resolved
        // here.
        if (part == QLatin1String(".."))
            return Problem::ClimbsOut;
        if (part != QLatin1String("."))
            kept << part;
    }
    cleaned = kept.join(QLatin1Char('/'));
    // A path of nothing but dots and separators, such as "./", leaves no part and counts as empty.
    // "./a//b" becomes "a/b".
    return cleaned.isEmpty() ? Problem::Empty : Problem::None;
}

Problem AnswerFileNameProblem(const QString &name)
{
    if (name.isEmpty())
        return Problem::Empty;
    // Counts UTF-16 units, and exactly 200 still pass.
    if (name.size() > 200)
        return Problem::TooLong;
    if (IsDotName(name))
        return Problem::DotName;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return Problem::Forbidden;
        if (c.unicode() < 0x20)
            return Problem::Control;
    }
    return Problem::None;
}

Problem SocketNameProblem(const QString &name)
{
    if (name.isEmpty())
        return Problem::Empty;
    if (IsDotName(name))
        return Problem::DotName;
    if (name.contains(QLatin1Char('/')))
        return Problem::Forbidden;
    // A NUL would end the name early wherever it is handed on as a C string.
    if (name.contains(QChar(0)))
        return Problem::Control;
    return Problem::None;
}

Problem WorkFolderProblem(const QString &given, QString &cleaned)
{
    QString path = given.trimmed();
    // A relative folder would depend on where the program happened to start.
    if (path.isEmpty())
        return Problem::Empty;
    if (!path.startsWith(QLatin1Char('/')))
        return Problem::NotAbsolute;
    // Drops one trailing separator only: "/a/b/" becomes "/a/b", while "/a/b//" keeps an empty
    // part and is refused below. The length test keeps "/" whole for the root test.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return Problem::RootOnly;
    // Skips the leading separator, which would otherwise yield an empty first part and refuse
    // every folder.
    for (const QStringView part : QStringView(path).mid(1).tokenize(u'/')) {
        const Problem problem = FileNameProblem(part);
        if (problem != Problem::None)
            return problem;
    }
    cleaned = path;
    return Problem::None;
}

Problem DocumentFolderProblem(const QString &given, QString &cleaned)
{
    const QString folder = given.trimmed();
    if (folder.isEmpty())
        return Problem::Empty;
    // A drive path of another installation or a relative folder means
    // nothing here.
    if (!QDir::isAbsolutePath(folder))
        return Problem::NotAbsolute;
    if (folder.contains(QLatin1Char('\\')))
        return Problem::Forbidden;
    if (folder.contains(QChar(0)))
        return Problem::Control;
    // Hidden folders hold the desktop's and the programs' own settings (the
    // programs started at login among them): a document never lands there.
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Must precede the leading dot test, which would otherwise report ".." as a hidden folder.
        // A lone "." part does end there.
        if (part == QLatin1String(".."))
            return Problem::ClimbsOut;
        if (part.startsWith(QLatin1Char('.')))
            return Problem::HiddenFolder;
    }
    // With dot parts already refused, this only tidies separators: "/home//a/" becomes "/home/a".
    cleaned = QDir::cleanPath(folder);
    return Problem::None;
}

} // namespace

Problem Check(Kind kind, const QString &text, QString *cleaned)
{
    // Stays the text itself for kinds whose checker does not rewrite it.
    QString form = text;
    Problem problem = Problem::None;
    switch (kind) {
    case Kind::FileName:
        problem = FileNameProblem(text);
        break;
    case Kind::DocumentFileName:
        problem = NameProblem(text);
        break;
    case Kind::RelativePath:
        problem = RelativePathProblem(text, form);
        break;
    case Kind::CachePath:
        problem = CachePathProblem(text);
        break;
    case Kind::CacheKey:
        // The index keeps paths in Windows-1251: a path it could not give
        // back as it is would name another file at the next start.
        problem = FitsCodePage(text) ? CachePathProblem(text) : Problem::NotCp1251;
        break;
    case Kind::AnswerFileName:
        problem = AnswerFileNameProblem(text);
        break;
    case Kind::SocketName:
        problem = SocketNameProblem(text);
        break;
    case Kind::WorkFolder:
        problem = WorkFolderProblem(text, form);
        break;
    case Kind::DocumentFolder:
        problem = DocumentFolderProblem(text, form);
        break;
    }
    // Emptied on refusal, so a caller that ignores the result cannot go on with a half-cleaned
    // path.
    if (cleaned)
        *cleaned = problem == Problem::None ? form : QString();
    return problem;
}

} // namespace VFileNameRule
