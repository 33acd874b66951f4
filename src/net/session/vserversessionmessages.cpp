// Messages, value lists and constants of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vmessage.h"
#include "vserverrequest.h"

// Exchanges messages, value lists, an object's numeric values and named constants with the server,
// one request per method over the shared m_transport. A method first constructs its
// VServerRequest, then puts its arguments, calls ReadReplyStatus, and reads result data only when
// the status succeeded. That order is the protocol: moving a put or a get puts the two ends out of
// step. The outcome comes back twice, as the bool and in status; after a failed status the output
// parameters are left untouched, so their old content is no answer.
bool VServerSession::SendMessage(const VMessage &message, int32_t flags, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SendMessage);
    message.Put(*m_transport);
    m_transport->Put(flags);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::ReceiveMessage(VMessage &message, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::ReceiveMessage);
    ReadReplyStatus(status);
    if (status.Succeeded())
        message.Get(*m_transport);
    return status.Succeeded();
}

bool VServerSession::GetValueList(const QString &name, QStringList &values, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetValueList);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetStringArray(values);
    return status.Succeeded();
}

bool VServerSession::GetMessageCount(int32_t &count, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetMessageCount);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(count);
    return status.Succeeded();
}

bool VServerSession::GetObjectValue(const VURL &object, int32_t what, int32_t &value, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetObjectValue);
    m_transport->Put(object);
    // Sent as given, without a range check here; the object has to precede it on the stream.
    m_transport->Put(what);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(value);
    return status.Succeeded();
}

bool VServerSession::SetConstant(const QString &name, const QString &value, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetConstant);
    // Both arguments are strings, so swapping these two calls would still compile and send the
    // value in the name's place.
    m_transport->PutString(name);
    m_transport->PutString(value);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetConstant(const QString &name, QString &value, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetConstant);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(value);
    return status.Succeeded();
}
