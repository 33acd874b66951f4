// Administration operations of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vserverrequest.h"

// The user id goes out first, then the status is read ahead of the list, because the list is read
// only when the status reports success. On failure the caller's list is left as it was passed in,
// so the return value must be checked before the list is used.
bool VServerSession::GetTakenDocuments(int32_t userId, QList<VIdPair> &documents, VRequestStatus &status)
{
    // The request is built before the first Put and lives until the method returns, so its
    // destructor runs after the last read from the transport.
    VServerRequest request(*this, *m_transport, VOperation::GetTakenDocuments);
    m_transport->Put(userId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(documents);
    return status.Succeeded();
}

bool VServerSession::GetConnectedUsers(QList<VConnectedUser> &users, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetConnectedUsers);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(users);
    return status.Succeeded();
}

bool VServerSession::DisconnectUser(int32_t userId, int32_t threadId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DisconnectUser);
    m_transport->Put(userId);
    m_transport->Put(threadId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetLog(const VURL &object, const VURL &user, int32_t detail, int32_t period, int32_t operation,
                            QList<VLogRecord> &records, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetLog);
    // The arguments are put without names, so their order alone tells them apart. The last three
    // are all int32_t, and exchanging two of them would still compile.
    m_transport->Put(object);
    m_transport->Put(user);
    m_transport->Put(detail);
    m_transport->Put(period);
    m_transport->Put(operation);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(records);
    return status.Succeeded();
}

bool VServerSession::WriteLog(const QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::WriteLog);
    m_transport->PutString(text);
    ReadReplyStatus(status);
    return status.Succeeded();
}
