#pragma once

#include <QString>

// What a user or group name, a folder name and a password must be so that
// every client can carry them (the server refuses the others, and the client
// checks typed names the same way before it asks): Windows-1251 text that fits the fixed field
// it travels in. A name or password that breaks them would be stored, and
// then garbled or cut on the wire (a user who could never log in).
namespace VNameRules {

enum class Problem {
    None,
    Empty,
    TooLong,         // more bytes in Windows-1251 than the wire field holds
    NotCp1251,       // a character Windows-1251 has no byte for
    Control,         // a control character (TAB, line feed, ...)
    EdgeSpace,       // a space at the beginning or at the end
    Separator,       // "\" or "/": names become folder names on client machines
    DotName,         // "." or "..": a folder so named on a client machine is another one
};

// Names travel in 255-byte fields that end with a zero byte.
inline constexpr int kNameBytes = 254;
// The login record's password field holds 255 bytes without a terminator.
inline constexpr int kPasswordBytes = 255;

Problem UserNameProblem(const QString &name);
Problem FolderNameProblem(const QString &name);
Problem PasswordProblem(const QString &password);

enum class What { Name, Password };
// Why the value was refused: Russian for the protocol's answers, English for
// the command line.
QString RussianText(Problem problem, What what);
QString EnglishText(Problem problem, What what);

} // namespace VNameRules
