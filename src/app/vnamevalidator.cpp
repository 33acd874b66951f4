/*
 * Puts names and paths through the rules of VFileNameRule and turns a refusal into a text for the
 * user and a log entry. Check does the work: it takes the reason and the cleaned text from the
 * rule, and asks UserText for a message only when the reason is a refusal. Accepts and Cleaned are
 * shortcuts that run the same check and return one part of the verdict. Nothing is kept between
 * calls.
 */
#include "vnamevalidator.h"

#include <QDebug>
#include <QLoggingCategory>

namespace {

// A refusal is the caller's to show; the log has each one only when asked
// for (QT_LOGGING_RULES="tessivo.names.info=true").
Q_LOGGING_CATEGORY(lcNames, "tessivo.names", QtWarningMsg)

bool IsPathKind(VNameValidator::Kind kind)
{
    using K = VNameValidator::Kind;
    // A cache key is worded as a path too, while the answer file name and the socket name get the
    // wording for names. A new kind missing from this list falls to the name wording.
    return kind == K::RelativePath || kind == K::CachePath || kind == K::CacheKey || kind == K::WorkFolder
        || kind == K::DocumentFolder;
}

} // namespace

namespace VNameValidator {

const char *KindName(Kind kind)
{
    switch (kind) {
    case Kind::FileName: return "file name";
    case Kind::DocumentFileName: return "document file name";
    case Kind::RelativePath: return "relative path";
    case Kind::CachePath: return "cache path";
    case Kind::CacheKey: return "cache key";
    case Kind::AnswerFileName: return "answer cache file name";
    case Kind::SocketName: return "socket name";
    case Kind::WorkFolder: return "work folder";
    case Kind::DocumentFolder: return "document folder";
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // that warns about unhandled enumerators can point out a kind added without a name here.
    return "name";
}

const char *ReasonName(Reason reason)
{
    switch (reason) {
    case Reason::None: return "none";
    case Reason::Empty: return "empty";
    case Reason::DotName: return "dot name";
    case Reason::LeadingDot: return "leading dot";
    case Reason::Forbidden: return "forbidden character";
    case Reason::Control: return "control character";
    case Reason::NotCp1251: return "not in Windows-1251";
    case Reason::Reserved: return "reserved device name";
    case Reason::TooLong: return "too long";
    case Reason::Absolute: return "absolute";
    case Reason::NotAbsolute: return "not absolute";
    case Reason::ClimbsOut: return "climbs out";
    case Reason::HiddenFolder: return "hidden folder";
    case Reason::RootOnly: return "root only";
    }
    return "unknown";
}

// Takes the text as the caller gave it, not the cleaned one, so the message shows what was
// refused.
QString UserText(Kind kind, Reason reason, const QString &text)
{
    if (reason == Reason::None)
        return QString();
    if (kind == Kind::DocumentFileName) {
        QString refusal = VFileNameRule::RussianText(reason, text);
        // The server's text cannot carry them; ours names them.
        if (reason == Reason::NotCp1251 && refusal.endsWith(QLatin1Char('.'))) {
            // The closing full stop makes way for the list: a refusal ending in "x." becomes "x: "
            // followed by the characters. A text without that full stop is left as it is.
            refusal.chop(1);
            refusal += QStringLiteral(": ") + VFileNameRule::Uncarried(text);
        }
        return refusal;
    }
    // Trimmed for display only; the look-up of characters that cannot be stored still gets the
    // full text.
    const QString shown = text.trimmed();
    if (IsPathKind(kind)) {
        switch (reason) {
        case Reason::Absolute: return QStringLiteral("Путь «%1» должен быть относительным.").arg(shown);
        case Reason::NotAbsolute: return QStringLiteral("Путь «%1» должен быть полным.").arg(shown);
        case Reason::ClimbsOut: return QStringLiteral("Путь «%1» выходит за пределы своей папки.").arg(shown);
        case Reason::HiddenFolder: return QStringLiteral("Путь «%1» ведет в скрытую папку.").arg(shown);
        case Reason::RootOnly: return QStringLiteral("Путь «%1» не называет папку.").arg(shown);
        case Reason::Empty: return QStringLiteral("Путь не должен быть пустым.");
        case Reason::NotCp1251:
            // Both values go into one arg call, so a "%2" inside the path itself is not taken for
            // the second placeholder.
            return QStringLiteral("Путь «%1» содержит символы, которые нельзя сохранить без искажения: %2")
                .arg(shown, VFileNameRule::Uncarried(text));
        // Reasons about a single part, such as a reserved or overlong name, share this general
        // wording for paths.
        default: return QStringLiteral("Путь «%1» содержит недопустимое имя.").arg(shown);
        }
    }
    switch (reason) {
    case Reason::Empty: return QStringLiteral("Имя не должно быть пустым.");
    case Reason::DotName: return QStringLiteral("Недопустимое имя «%1».").arg(shown);
    case Reason::LeadingDot: return QStringLiteral("Имя не может начинаться с точки.");
    case Reason::Forbidden: return QStringLiteral("Имя содержит запрещенные символы\n/ : ? \\ | * < > \"");
    case Reason::Control: return QStringLiteral("Имя содержит управляющие символы.");
    case Reason::NotCp1251:
        return QStringLiteral("Имя содержит символы, которые нельзя сохранить без искажения: %1")
            .arg(VFileNameRule::Uncarried(text));
    case Reason::Reserved: return QStringLiteral("Имя «%1» зарезервировано системой.").arg(shown);
    case Reason::TooLong: return QStringLiteral("Имя слишком длинное.");
    // Catches the reasons that concern paths, such as "climbs out", should one be given for a
    // plain name.
    default: return QStringLiteral("Недопустимое имя «%1».").arg(shown);
    }
}

Verdict Check(Kind kind, const QString &text)
{
    Verdict verdict;
    verdict.reason = VFileNameRule::Check(kind, text, &verdict.cleaned);
    if (!verdict.Accepted()) {
        // Filled in on refusal only; for an accepted text userText keeps its initial value.
        verdict.userText = UserText(kind, verdict.reason, text);
        // QDebug quotes the text and spells its control characters out.
        qCInfo(lcNames) << "refused" << KindName(kind) << '(' << ReasonName(verdict.reason) << "):" << text;
    }
    return verdict;
}

bool Accepts(Kind kind, const QString &text)
{
    // The qualified call rules out argument-dependent lookup, so no Check from another namespace
    // can compete. A refusal is logged here as well, so calling Accepts and then Check can log it
    // twice.
    return VNameValidator::Check(kind, text).Accepted();
}

QString Cleaned(Kind kind, const QString &text)
{
    // The result carries no sign of a refusal; a caller that must tell the two apart needs the
    // verdict from Check.
    return VNameValidator::Check(kind, text).cleaned;
}

} // namespace VNameValidator
