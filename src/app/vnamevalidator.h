#pragma once

#include "vfilenamerule.h"

#include <QString>

// The one check of names and paths that come from outside: the server, the
// clipboard, drops, command callers and files. The rule itself lives with
// the platform (the server and the wire hold names to it too); here each
// refusal gets its reason, a text the user can be shown, and a line in the
// log that names the kind and the text refused.
namespace VNameValidator {

using Kind = VFileNameRule::Kind;
using Reason = VFileNameRule::Problem;

struct Verdict
{
    Reason reason = Reason::None;
    // The form to use when accepted (see VFileNameRule::Check); empty when refused.
    QString cleaned;
    // Why it was refused, in Russian, for a message box (no markup); empty when accepted.
    QString userText;

    bool Accepted() const { return reason == Reason::None; }
    explicit operator bool() const { return Accepted(); }
};

// Judges the text as a name or path of the kind; a refusal is logged.
Verdict Check(Kind kind, const QString &text);
// The same without the texts, for the many callers that only decide.
bool Accepts(Kind kind, const QString &text);
// The path in its usable form (see VFileNameRule::Check), empty when refused.
QString Cleaned(Kind kind, const QString &text);

// Why a text of the kind was refused for that reason, for the user.
QString UserText(Kind kind, Reason reason, const QString &text);
// The name of the kind and the reason for the log (never shown to the user).
const char *KindName(Kind kind);
const char *ReasonName(Reason reason);

} // namespace VNameValidator
