#include "vpasswordprompt.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

bool ReadLine(std::string &line)
{
    return static_cast<bool>(std::getline(std::cin, line));
}

QString ReadHidden(const QString &prompt)
{
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed or thrown away.
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "%s", prompt.toLocal8Bit().constData());
    std::fflush(stderr);
    std::string line;
    const bool ok = ReadLine(line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        std::fprintf(stderr, "\n");
    }
    return ok ? QString::fromLocal8Bit(line.c_str()) : QString();
}

} // namespace

namespace VPasswordPrompt {

QString Ask(const QString &prompt, bool confirm)
{
    if (!isatty(STDIN_FILENO)) {
        std::string line;
        if (!ReadLine(line))
            return QString();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return QString::fromLocal8Bit(line.c_str());
    }
    // A typing error in either is told once and both are asked again; an
    // empty first answer gives up.
    for (;;) {
        const QString first = ReadHidden(prompt);
        if (first.isEmpty() || !confirm)
            return first;
        const QString second = ReadHidden(QStringLiteral("Repeat the password: "));
        if (first == second)
            return first;
        if (std::cin.eof())
            return QString();
        std::fprintf(stderr, "The two passwords differ; type them again (an empty password gives up).\n");
    }
}

} // namespace VPasswordPrompt
