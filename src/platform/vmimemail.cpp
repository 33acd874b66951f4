/*
 * Checks the addresses of outgoing mail and hands the work to the loadable mail module, answering
 * with an empty message or false when that module cannot be had.
 */
#include "vmimemail.h"

#include "vmailmodules.h"
#include "vmodules.h"
#include "vsmtpclient.h"

bool MimeMailAvailable(QString *userText) { return ModuleAvailable<VMimeMailModule>(userText); }

QByteArray BuildMimeMessage(const VOutgoingMail &mail)
{
    if (!IsPlainMailAddress(mail.fromAddress))
        return QByteArray();
    for (const QString &to : mail.to) {
        if (!IsPlainMailAddress(to))
            return QByteArray();
    }
    VMimeMailModule *module = LoadModule<VMimeMailModule>();
    return module ? module->BuildMessage(mail) : QByteArray();
}

bool ParseMimeMessage(const QByteArray &bytes, VIncomingMail &mail)
{
    // Cleared before the module is asked for, so a failure leaves no fields of an earlier message.
    mail = VIncomingMail();
    VMimeMailModule *module = LoadModule<VMimeMailModule>();
    return module && module->ParseMessage(bytes, mail);
}
