/*
 * Builds captions from string resources and formats the server's version text.
 */
#include "vprogramcaption.h"

#include "vstringtable.h"

QString LoadProgramCaption()
{
    return LoadResString(100);
}

QString FormatLoginCaption()
{
    return FormatResString(63036, {LoadProgramCaption()});
}

void AppendServerVersionText(QString &out, int32_t versionHigh, int32_t versionLow, const QString &serverText)
{
    // Versions 5 and 2 replace out with "5.2" and the text; a high part of 0 appends instead.
    if (versionHigh != 0)
        out = QStringLiteral("Версия сервера: %1.%2\r\n%3").arg(versionHigh).arg(versionLow).arg(serverText);
    else
        out += serverText;
}
