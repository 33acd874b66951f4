#pragma once

#include <QString>
#include <QStringList>

// One parsed line of a script file: the verb and its arguments, as the
// windows that play script verbs receive it (lParam of the play message).
struct VScriptLine
{
    QString verb;
    QStringList arguments;

    QString Argument(int index) const { return arguments.value(index); }
};
