#include "vfilenamerule.h"

#include "vcp1251.h"

#include <QRegularExpression>

namespace VFileNameRule {

namespace {

const QString kForbidden = QStringLiteral("/:?\\|*<>\"");

bool IsControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || c.category() == QChar::Other_Format;
}

bool IsReserved(const QString &name)
{
    // Windows opens the device whatever the extension ("nul.txt" too).
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

} // namespace

QString Uncarried(const QString &text)
{
    QString found;
    for (const char32_t u : text.toUcs4()) {
        const QString one = QString::fromUcs4(&u, 1);
        if ((u > 0xFFFF || (u != 0 && VCp1251::CharToByte(static_cast<char16_t>(u)) == 0)) && !found.contains(one))
            found.append(one);
    }
    return found;
}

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
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return Problem::Forbidden;
        if (IsControl(c))
            return Problem::Control;
    }
    if (name.trimmed().startsWith(QLatin1Char('.')))
        return Problem::LeadingDot;
    if (!FitsCodePage(name))
        return Problem::NotCp1251;
    if (IsReserved(name))
        return Problem::Reserved;
    return Problem::None;
}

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
    }
    return QString();
}

} // namespace VFileNameRule
