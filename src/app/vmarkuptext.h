#pragma once

#include <QString>

// The text side of the program's markup: codes in braces, without regard to
// case, in messages and other user texts: {B} bold, {I} italic, {U}
// underline, {S} strike-out and {G} grayed toggle their style, {N} returns to
// normal, {0}..{15} pick a colour of the 16-colour table. Two codes of our
// own stand for literal braces: {(} for "{" and {)} for "}".

// The text without markup: codes are dropped, line breaks stay, the brace
// codes become braces again (what the message log and the preview show).
QString StripMarkup(const QString &text);

// A value to be inserted into a marked-up text (a document name, a path, a
// server's error text): its braces become the brace codes, so the value is
// shown as it is and cannot switch styles or colours of the text around it.
QString EscapeMarkup(const QString &value);

// The codes the renderer treats as literal braces.
inline constexpr QChar kMarkupOpenBraceCode = u'(';
inline constexpr QChar kMarkupCloseBraceCode = u')';
