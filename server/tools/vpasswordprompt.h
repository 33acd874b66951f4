#pragma once

#include <QString>

// Reads a password for the admin commands: from the terminal without echo
// (asked twice when confirm is set, and again until both agree), or one line
// from standard input when it is not a terminal, so scripts can pipe it in.
// Empty on failure.
namespace VPasswordPrompt {

QString Ask(const QString &prompt, bool confirm);

} // namespace VPasswordPrompt
