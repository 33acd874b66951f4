/*
 * Checks text fields by throwing on the first problem found, so a normal return means the field
 * passed. The checks for extensions and working folders share one notion of a control character
 * with Printable, which rewrites such characters instead of refusing them.
 */
#include "vfieldcheck.h"

#include "vfilenamerule.h"
#include "vservererror.h"

#include <QRegularExpression>

namespace {

bool IsControl(QChar c)
{
    // Format characters count too: U+202E, for one, is invisible but reverses the text shown after
    // it.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format
        || c.category() == QChar::Other_Control;
}

bool HasControl(const QString &text)
{
    for (const QChar c : text) {
        if (IsControl(c))
            return true;
    }
    return false;
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

[[noreturn]] void Refuse(const QString &text)
{
    throw VServerError(VReplyCode::BadName, text);
}

} // namespace

namespace VFieldCheck {

void DocumentName(const QString &name)
{
    if (name.size() > 1024)
        Refuse(QStringLiteral("Недопустимое имя документа."));
    // The same rule as the client's, so a name one side takes the other
    // can write.
    const VFileNameRule::Problem problem = VFileNameRule::NameProblem(name);
    if (problem != VFileNameRule::Problem::None)
        Refuse(VFileNameRule::RussianText(problem, name));
}

void Extension(const QString &extension)
{
    const QString refused = QStringLiteral("Недопустимое расширение файла.");
    if (extension.size() > kMaxExtension || HasControl(extension) || extension.contains(QLatin1String(".."))
        || !VFileNameRule::FitsCodePage(extension))
        Refuse(refused);
    // An empty extension has nothing to loop over and passes.
    for (const QChar c : extension) {
        if (IsSeparator(c) || QStringLiteral(":?|*<>\"").contains(c) || c.isSpace())
            Refuse(refused);
    }
}

void WorkingDir(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString refused = QStringLiteral("Недопустимая рабочая папка.");
    if (path.size() > kMaxWorkingDir || HasControl(path))
        Refuse(refused);
    // The separator after the colon is required, so "C:Work", which depends on the drive's current
    // folder, is refused as not absolute.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    QString rest;
    if (path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"))) {
        rest = path.mid(2);
        // A share needs a server and a share name.
        const QStringList parts = rest.split(QRegularExpression(QStringLiteral("[\\\\/]")));
        // "\\server\share\dir" splits into server, share and dir; "\\server" gives a single part
        // and "\\\share" an empty first one, so both are refused.
        if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
            Refuse(refused);
    } else if (drive.match(path).hasMatch()) {
        rest = path.mid(3);
    } else if (path.startsWith(QLatin1Char('/'))) {
        rest = path.mid(1);
    } else {
        Refuse(QStringLiteral("Рабочая папка должна быть задана полным путем."));
    }
    // The drive's own colon was cut off with the prefix, so a colon left in "C:\a:b" is an extra
    // one. Paths starting with "/" may contain colons.
    if (rest.contains(QLatin1Char(':')) && !path.startsWith(QLatin1Char('/')))
        Refuse(refused);
    // Whole parts are compared, so "/home/a..b" passes and "/home/../b" does not. Trimming also
    // catches dots padded with spaces.
    for (const QString &part : rest.split(QRegularExpression(QStringLiteral("[\\\\/]")))) {
        if (part.trimmed() == QLatin1String(".") || part.trimmed() == QLatin1String(".."))
            Refuse(refused);
    }
}

QString Printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!IsControl(c)) {
            out.append(c);
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\\n"));
        } else if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\\r"));
        } else if (c == QLatin1Char('\t')) {
            out.append(QLatin1String("\\t"));
        } else {
            // Two hex digits up to U+00FF and four above: U+001B becomes "\x1b", U+202E becomes
            // "\x202e".
            out.append(QStringLiteral("\\x%1").arg(c.unicode(), c.unicode() > 0xFF ? 4 : 2, 16, QLatin1Char('0')));
        }
    }
    return out;
}

} // namespace VFieldCheck
