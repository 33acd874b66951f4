// Administration requests of VServerConnection: taken documents, live
// connections, the work log.

#include "vserverconnection.h"

#include "vconnectiontable.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vnetio.h"
#include "vurl.h"

void VServerConnection::GetTakenDocuments()
{
    const int32_t user = ReadInt();
    Answer([&] {
        RequireLogin();
        const QList<std::pair<int32_t, int32_t>> taken = m_archive->TakenDocuments(user, m_caller);
        ReplyOk();
        VServerWire::PutIdPairs(m_io, taken);
    });
}

// Every user's directory shows who is connected; what the connections are
// (their computers, threads, activity and traffic) only an administrator
// sees, with the connections not logged in yet.
void VServerConnection::GetConnectedUsers()
{
    Answer([&] {
        RequireLogin();
        const bool administrator = m_caller.isAdmin;
        QList<VServerWire::ConnectedUser> users;
        const QList<VConnectionTable::Entry> entries = m_table ? m_table->Entries() : QList<VConnectionTable::Entry>();
        for (const VConnectionTable::Entry &entry : entries) {
            VServerWire::ConnectedUser user;
            user.userId = entry.userId;
            user.userName = entry.userName;
            if (!administrator) {
                if (entry.userId > 0)
                    users.append(user);
                continue;
            }
            user.state = entry.state;
            user.activity = entry.activity;
            user.type = entry.type;
            user.computer = entry.computer;
            user.connectedAt = entry.connectedAt;
            user.threadId = entry.threadId;
            user.clientVersion = entry.clientVersion;
            user.requests = entry.requests;
            if (entry.userId > 0)
                user.messages = m_archive->WaitingMessages(entry.userId);
            users.append(user);
        }
        ReplyOk();
        VServerWire::PutConnectedUsers(m_io, users);
    });
}

// A connection is named as its row shows it: the user id and the thread id.
void VServerConnection::DisconnectUser()
{
    const int32_t userId = ReadInt();
    const int32_t threadId = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->RequireAdministrator(m_caller);
        const auto entry = m_table ? m_table->FindByThread(userId, threadId) : std::nullopt;
        if (!entry)
            throw VServerError::Missing();
        if (entry->id == m_connectionId)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Нельзя отключить собственное подключение."));
        if (!m_table->Disconnect(entry->id))
            throw VServerError::Missing();
        Log(VOperation::DisconnectUser, entry->userId > 0 ? VWorkLogRef::User(entry->userId) : QString(),
            QStringLiteral("Подключение пользователя %1 разорвано администратором").arg(entry->userName));
        ReplyOk();
    });
}

// The detail level takes in changes (1), also the reading of files (2) or
// everything (3, or 0); the period is a number of days back (0: all); the
// operation a request code (0: any).
void VServerConnection::GetLog()
{
    VURL object;
    VURL user;
    m_io.Get(object);
    m_io.Get(user);
    const int32_t detail = ReadInt();
    const int32_t period = ReadInt();
    const int32_t operation = ReadInt();
    Answer([&] {
        RequireLogin();
        VArchiveLogQuery query;
        query.objectRef = object.GetText();
        query.detail = qBound(0, detail, 3);
        int32_t userId = 0;
        if (!user.GetUser(userId))
            user.GetGroup(userId);
        query.userId = userId;
        query.days = qMax(0, period);
        query.operation = qMax(0, operation);
        const QList<VArchiveEvent> events = m_archive->Events(query, m_caller);
        ReplyOk();
        VServerWire::PutEvents(m_io, events);
    });
}

void VServerConnection::WriteLog()
{
    const QString text = ReadString();
    Answer([&] {
        RequireLogin();
        Log(VOperation::WriteLog, QString(), text);
        ReplyOk();
    });
}
