// Administration requests of VServerConnection: taken documents, live
// connections, the work log.

#include "vserverconnection.h"

#include "vconnectiontable.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vnetio.h"
#include "vurl.h"

// The user id is read before Answer, so a refused request still leaves the stream at the start of
// the next one.
void VServerConnection::GetTakenDocuments()
{
    const int32_t user = ReadInt();
    Answer([&] {
        RequireLogin();
        // Fetched before ReplyOk: an archive failure can then still be answered as a failure.
        const QList<std::pair<int32_t, int32_t>> taken = m_archive->TakenDocuments(user, m_caller);
        ReplyOk();
        VServerWire::PutIdPairs(m_io, taken);
    });
}

void VServerConnection::GetConnectedUsers()
{
    Answer([&] {
        RequireLogin();
        m_archive->RequireAdministrator(m_caller);
        QList<VServerWire::ConnectedUser> users;
        // Without a connection table the answer is an empty list, not a refusal.
        const QList<VConnectionTable::Entry> entries = m_table ? m_table->Entries() : QList<VConnectionTable::Entry>();
        VSqlStatement waiting = m_archive->Database().Prepare(
            "SELECT COUNT(*) FROM messages WHERE recipient_id = ?1 AND delivered = 0");
        for (const VConnectionTable::Entry &entry : entries) {
            VServerWire::ConnectedUser user;
            user.id = entry.id;
            user.userName = entry.userName;
            user.state = entry.state;
            user.activity = entry.activity;
            user.type = entry.type;
            user.computer = entry.computer;
            user.connectedAt = entry.connectedAt;
            user.threadId = entry.threadId;
            user.clientVersion = entry.clientVersion;
            user.requests = entry.requests;
            // Connections with no user yet keep the default message count. For the others one
            // prepared statement is reused, which needs Reset before each new Bind.
            if (entry.userId > 0) {
                waiting.Reset();
                waiting.Bind(1, entry.userId);
                if (waiting.Step())
                    user.messages = waiting.Int(0);
            }
            users.append(user);
        }
        ReplyOk();
        VServerWire::PutConnectedUsers(m_io, users);
    });
}

void VServerConnection::DisconnectUser()
{
    const int32_t id = ReadInt();
    // A second integer belongs to the request; its value is not used, but it must be taken off the
    // stream.
    ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->RequireAdministrator(m_caller);
        if (id == m_connectionId)
            throw VServerError(VServerCode::BadRequest, QStringLiteral("Нельзя отключить собственное подключение."));
        const auto entry = m_table ? m_table->Find(id) : std::nullopt;
        // Disconnect is checked as well as Find, since the connection may end between the two;
        // both cases answer as missing.
        if (!entry || !m_table->Disconnect(id))
            throw VServerError::Missing();
        // A connection without a user is logged with an empty object reference; user 7 gives U7.
        Log(VLogOperation::Login, entry->userId > 0 ? QStringLiteral("U%1").arg(entry->userId) : QString(),
            QStringLiteral("Подключение %1 (%2) разорвано администратором").arg(id).arg(entry->userName));
        ReplyOk();
    });
}

// The period is a number of days back (0: all), the detail level non-zero
// takes in what lies inside a folder, the operation is a kind of event (0:
// every kind).
void VServerConnection::GetLog()
{
    VURL object;
    VURL user;
    m_io.Get(object);
    m_io.Get(user);
    const int32_t period = ReadInt();
    const int32_t detail = ReadInt();
    const int32_t operation = ReadInt();
    Answer([&] {
        RequireLogin();
        VArchiveLogQuery query;
        query.objectRef = object.GetText();
        query.withContents = detail != 0;
        int32_t userId = 0;
        // The reference may name a user or a group, tried in that order; either id goes into the
        // same userId filter.
        if (!user.GetUser(userId))
            user.GetGroup(userId);
        query.userId = userId;
        // A negative period or operation counts as 0, which means no limit.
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
        // The client supplies only the text: the kind is fixed to Other and the user comes from
        // m_caller.
        Log(VLogOperation::Other, QString(), text);
        ReplyOk();
    });
}
