#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// One parsed line of a script file, as the windows that play script verbs
// receive it (lParam of the play message): the upper-cased verb, the raw
// text after "=", and the arguments split, trimmed, unquoted and padded to
// the verb's count.
struct VScriptCommand
{
    VScriptCommand() = default;
    VScriptCommand(QString verbName, QStringList argumentList, QString rawText = QString())
        : verb(std::move(verbName))
        , arguments(std::move(argumentList))
        , text(std::move(rawText))
    {
    }

    QString verb;
    QStringList arguments;
    QString text;

    QString Argument(int index) const { return arguments.value(index); }
};

// The name the windows that play verbs have always used.
using VScriptLine = VScriptCommand;
