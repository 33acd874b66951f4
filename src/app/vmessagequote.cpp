/*
 * Quotes a message by replacing its CR LF pairs, then formatting it behind its time.
 */
#include "vmessagequote.h"

#include "vstringtable.h"

QString QuoteMessageText(const QString &text, const VTimeFields &time)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), LoadResString(63650));
    return FormatResString(63651, {FormatSystemTime(time, false), body});
}
