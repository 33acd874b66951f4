/*
 * Turns a user's message into a MIME mail and hands it to the SMTP server named in the settings,
 * waiting for the outcome. The sender address and the recipients go in twice, into the mail's
 * headers and into the SMTP request, and must stay the same in both. A failed result becomes a
 * VServerError, so a normal return means the server took the mail.
 */
#include "vservermail.h"

#include "vservererror.h"

#include "vmessage.h"
#include "vmimemail.h"
#include "vsmtpclient.h"
#include "vurl.h"

#include <QDebug>

void SendMessageByMail(const VServerMailSettings &settings, const QString &senderName, const QStringList &addresses,
                       const VMessage &message)
{
    VOutgoingMail mail;
    mail.fromName = QStringLiteral("Tessivo");
    mail.fromAddress = settings.from;
    mail.to = addresses;
    // The name is the user's own text: one line of it, so no header grows out of it.
    mail.subject = (message.GetImportant() ? QStringLiteral("Важное сообщение от %1") : QStringLiteral("Сообщение от %1"))
                       .arg(senderName.simplified());
    mail.text = message.GetText();
    if (message.GetObject().IsSet())
        mail.text += QStringLiteral("\r\n\r\nОбъект архива: %1\r\n").arg(message.GetObject().GetText());

    VSmtpRequest request;
    request.server = settings.server;
    request.user = settings.user;
    request.password = settings.password;
    request.from = settings.from;
    request.recipients = addresses;
    request.message = BuildMimeMessage(mail);
    request.timeoutSeconds = 60;
    request.onThisThread = true;
    const VSmtpResult result = SendSmtpMessage(request);
    if (!result.ok) {
        qWarning().noquote() << "mail notice to" << addresses.join(QLatin1Char(',')) << "failed:" << result.detail
                             << "(curl" << result.curlCode << ", smtp" << result.smtpCode << ")";
        // SendMessage calls this before it stores the archive copy, so the exception also keeps
        // that copy from being made.
        throw VServerError(VReplyCode::Internal,
                           QStringLiteral("Почтовый сервер не принял сообщение: оно не отправлено по e-mail."));
    }
}
