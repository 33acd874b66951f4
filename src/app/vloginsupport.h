#pragma once

#include <QString>

#include <cstdio>
#include <functional>

class QLocale;
class VCommandLineInfo;
class VConnectionProfile;

// Forward.ini: a file in the program's own installation folder whose
// sections are server names; "PipeServer" and "IPServer" name the servers
// that replace them. It is read from nowhere else: a file the user can be
// led to write (the work folder, the current folder) must not be able to
// send the password to another machine.
QString ForwardIniPath();
// Replaces the profile's server from the file; true when it changed.
// Only the profile in memory changes, never Profiles.ini. Without a path
// (the program's own folder could not be read) the user is told
// "Ошибка при обработке forward.ini" and nothing changes.
bool ApplyForwardIni(VConnectionProfile &profile, const QString &forwardIniPath = ForwardIniPath());

// The keyboard-layout indicator's text for the language the input method
// types in: "Рус" for Russia, "LAT" for the United States, else empty.
QString LayoutIndicatorText(const QLocale &locale);

// Where a password for the "Profile" option comes from, besides the visible
// "/Password text": "/Password -" reads one line from standard input, and
// without a "Password" option the environment variable TESSIVO_PASSWORD
// gives it. The value found is put into the option list (in memory only:
// the hand-over leaves it out), and the variable is removed from the
// environment so that programs started later do not inherit it. Answers
// false when "-" was given and nothing could be read; the option is then
// dropped, so the password is asked for.
bool ResolveCommandLinePassword(VCommandLineInfo &commandLine, std::FILE *input = stdin);
