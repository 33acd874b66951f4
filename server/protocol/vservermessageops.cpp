// Message, value-list and constant requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"

#include "vmessage.h"
#include "vnetio.h"
#include "vurl.h"

void VServerConnection::SendMessage()
{
    VMessage message;
    message.Get(m_io);
    const int32_t flags = ReadInt();
    Answer([&] {
        RequireLogin();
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
