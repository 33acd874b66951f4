// Message, value-list and constant requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"

#include "vmessage.h"
#include "vnetio.h"
#include "vservermail.h"
#include "vservererror.h"
#include "vurl.h"

void VServerConnection::SendMessage()
{
    VMessage message;
    message.Get(m_io);
    const int32_t flags = ReadInt();
    Answer([&] {
        RequireLogin();
        // Pagers are reached through their companies' own gateways, which
        // this server has no way to talk to: better said plainly than a
        // notice that silently goes nowhere. With the archive asked for too,
        // the archive copy goes and the pager part is left.
        if ((flags & VArchive::kDeliverPager) && !(flags & VArchive::kDeliverThroughArchive))
            throw VServerError(VReplyCode::BadRequest,
                               QStringLiteral("Сервер не отправляет сообщения на пейджер: связи с пейджинговыми "
                                              "компаниями у него нет."));
        // The e-mail goes first: when it fails nothing has been delivered,
        // so the sender is told the truth and may simply send again.
        if (flags & VArchive::kDeliverMail) {
            const VServerMailSettings *mail = m_guards.mail;
            if (!mail || !mail->IsSet())
                throw VServerError(VReplyCode::BadRequest,
                                   QStringLiteral("На сервере не настроена отправка почты: сообщение по e-mail не "
                                                  "отправлено."));
            const QStringList addresses = m_archive->MessageMailAddresses(message);
            if (!addresses.isEmpty()) {
                const VArchiveSubject sender = m_archive->Subject(m_caller.userId);
                SendMessageByMail(*mail, sender.fullName.trimmed().isEmpty() ? sender.name : sender.fullName,
                                  addresses, message);
            } else if (!(flags & VArchive::kDeliverThroughArchive)) {
                throw VServerError(VReplyCode::Missing,
                                   QStringLiteral("У получателя не указан e-mail: сообщение не отправлено."));
            }
        }
        m_archive->SendMessage(message, flags, m_caller);
        ReplyOk();
    });
}

void VServerConnection::ReceiveMessage()
{
    Answer([&] {
        RequireLogin();
        VMessage message;
        if (!m_archive->ReceiveMessage(message, m_caller))
            throw VServerError(VReplyCode::Missing, QStringLiteral("Нет новых сообщений."));
        ReplyOk();
        message.Put(m_io);
    });
}

void VServerConnection::GetValueList()
{
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const QStringList values = m_archive->ValueList(name);
        ReplyOk();
        m_io.PutStringArray(values);
    });
}

void VServerConnection::GetMessageCount()
{
    Answer([&] {
        RequireLogin();
        const int32_t count = m_archive->MessageCount(m_caller);
        ReplyOk();
        m_io.Put(count);
    });
}

void VServerConnection::GetObjectValue()
{
    VURL object;
    m_io.Get(object);
    const int32_t what = ReadInt();
    Answer([&] {
        RequireLogin();
        const int32_t value = m_archive->ObjectValue(object.GetText(), what, m_caller);
        ReplyOk();
        m_io.Put(value);
    });
}

void VServerConnection::SetConstant()
{
    const QString name = ReadString();
    const QString value = ReadString();
    Answer([&] {
        RequireLogin();
        // Constants steer every client of the archive; only administrators
        // set them unless the server opens them to users.
        if (!m_caller.isAdmin && !Policy().usersSetConstants)
            throw VServerError::AccessDenied();
        m_archive->SetConstant(name, value, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetConstant()
{
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const QString value = m_archive->Constant(name);
        ReplyOk();
        m_io.PutString(value);
    });
}
