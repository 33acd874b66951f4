// Messages between users, server value lists and constants.

#include "varchive.h"

#include "vbytebuffer.h"
#include "vmessage.h"
#include "vservererror.h"
#include "vurl.h"

#include <algorithm>

namespace {

// Stores messages between users and hands them out one at a time, and keeps named value lists and
// constants. Sending expands the recipient to single users and writes one row for each, with the
// message packed into a blob. Receiving takes the oldest undelivered row, unpacks it and marks it
// delivered in one transaction. PackBody and UnpackBody must keep the same field order, since
// stored rows are read back by it. ObjectValue stands apart: it resolves a reference to a
// document, folder or task and returns one number about it.
constexpr qsizetype kMaxMessageText = 1024 * 1024;
constexpr qsizetype kMaxConstantName = 255;
// Compared with QString::size, which counts UTF-16 units: 65536 units take 128 KiB in memory.
constexpr qsizetype kMaxConstantValue = 64 * 1024;

// The body keeps the message in the field order of the wire, less the two
// ids, which have columns of their own.
QByteArray PackBody(const VMessage &message)
{
    VByteBuffer buffer;
    message.GetTime().Write(buffer);
    buffer.PutString(message.GetText());
    buffer.PutInt32(message.GetImportant());
    message.GetObject().Write(buffer);
    return buffer.Written();
}

// Reads the fields in the order PackBody wrote them, into locals first, so a body that breaks off
// halfway leaves message unchanged. The sender and recipient are not in the body; ReceiveMessage
// sets them from their columns.
bool UnpackBody(const QByteArray &body, VMessage &message)
{
    VByteBuffer buffer;
    buffer.Put(body.constData(), static_cast<int32_t>(body.size()));
    buffer.SetPosition(0);
    VServerTime time;
    QString text;
    int32_t important = 0;
    VURL object;
    if (!time.Read(buffer) || !buffer.GetStringChecked(text) || !buffer.GetInt32(important) || !object.Read(buffer))
        return false;
    message.SetTime(time);
    message.SetText(text);
    message.SetImportant(important);
    message.SetObject(object);
    return true;
}

} // namespace

// Turns a recipient into users: a user gives itself, a group gives the users in it and in the
// groups it holds. The existence test comes first so that an unknown id throws Missing, while a
// group without users gives an empty list.
QList<int32_t> VArchive::RecipientUsers(int32_t subjectId)
{
    VSqlStatement exists = m_db.Prepare("SELECT 1 FROM subjects WHERE id = ?1");
    exists.Bind(1, subjectId);
    if (!exists.Step())
        throw VServerError(VReplyCode::Missing, QStringLiteral("Получатель сообщения не найден."));
    // Groups may hold groups; UNION visits each once, so a cycle ends.
    QList<int32_t> users;
    VSqlStatement query = m_db.Prepare(
        "WITH RECURSIVE reached(id) AS (SELECT ?1 UNION SELECT m.member_id FROM memberships m "
        "JOIN reached ON m.group_id = reached.id) "
        "SELECT s.id FROM reached JOIN subjects s ON s.id = reached.id WHERE s.kind = 0 ORDER BY s.id");
    query.Bind(1, subjectId);
    while (query.Step())
        users.append(query.Int("id"));
    return users;
}

// Walks the memberships upwards, the opposite way to RecipientUsers. If user 5 is in group 8 and
// group 8 is in group 9, the result is 8 and 9; the starting id seeds the recursion and is
// filtered out at the end.
QList<int32_t> VArchive::GroupsOf(int32_t userId)
{
    QList<int32_t> groups;
    VSqlStatement query = m_db.Prepare(
        "WITH RECURSIVE held(id) AS (SELECT ?1 UNION SELECT m.group_id FROM memberships m "
        "JOIN held ON m.member_id = held.id) SELECT id FROM held WHERE id <> ?1");
    query.Bind(1, userId);
    while (query.Step())
        groups.append(query.Int("id"));
    return groups;
}

// Stores the message when it goes through the archive and logs the sending in either case. No mail
// leaves from here; MessageMailAddresses supplies the addresses for that way.
void VArchive::SendMessage(const VMessage &message, int32_t flags, const VCaller &caller)
{
    if (message.GetText().size() > kMaxMessageText)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Сообщение слишком длинное."));
    // Without a way named, the message goes through the archive.
    const bool throughArchive = (flags & kDeliverThroughArchive) || !(flags & (kDeliverMail | kDeliverPager));
    // The message rows and the log entry are committed together, so neither is kept without the
    // other.
    VSqlTransaction transaction(m_db);
    if (throughArchive)
        DeliverMessage(message, caller.userId);
    else
        RecipientUsers(message.GetRecipientId()); // a missing recipient is refused the same way
    LogEvent(caller.userId, VOperation::SendMessage, VWorkLogRef::User(message.GetRecipientId()),
             throughArchive ? QStringLiteral("Отправлено сообщение") : QStringLiteral("Отправлено сообщение по e-mail"));
    transaction.Commit();
}

// Expands the recipient in the same way as delivery does. Users with an empty or refused address
// are passed over without an error, so the list can come back empty.
QStringList VArchive::MessageMailAddresses(const VMessage &message)
{
    if (message.GetText().size() > kMaxMessageText)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Сообщение слишком длинное."));
    QStringList addresses;
    for (const int32_t user : RecipientUsers(message.GetRecipientId())) {
        const QString address = Subject(user).email.trimmed();
        // One plain address: nothing that could add a header, a command or a
        // recipient of its own.
        const bool plain = address.contains(QLatin1Char('@')) &&
                           std::none_of(address.cbegin(), address.cend(), [](QChar c) {
                               // Below 0x21 lie the control characters and the space. trimmed
                               // removed them at the ends, so one found here stands inside the
                               // address and rejects it.
                               return c.unicode() < 0x21 || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                                      c == QLatin1Char(',') || c == QLatin1Char(';');
                           });
        // Users who share a mailbox, even if written in different case, give one address and so
        // one mail.
        if (plain && !addresses.contains(address, Qt::CaseInsensitive))
            addresses.append(address);
    }
    return addresses;
}

// Each user gets a row with the same time and body, so one reader taking a message does not take
// it from the others. Opens no transaction; SendMessage holds one around the call.
void VArchive::DeliverMessage(const VMessage &message, int32_t senderId)
{
    const QList<int32_t> users = RecipientUsers(message.GetRecipientId());
    const QByteArray body = PackBody(message);
    const QString now = TimeText(QDateTime::currentDateTimeUtc());
    VSqlStatement insert =
        m_db.Prepare("INSERT INTO messages(sender_id, recipient_id, sent_at, body) VALUES(?1, ?2, ?3, ?4)");
    // recipient_id is the single user, not the group addressed, because ReceiveMessage looks rows
    // up by the caller's own id.
    for (const int32_t user : users) {
        insert.Bind(1, senderId).Bind(2, user).Bind(3, now).Bind(4, body);
        insert.Run();
        insert.Reset();
    }
}

// Returns false and leaves message alone when nothing is waiting. Each call takes one message, the
// one with the lowest id.
bool VArchive::ReceiveMessage(VMessage &message, const VCaller &caller)
{
    // The write lock first: two connections of one user must not both take
    // the same message.
    VSqlTransaction transaction(m_db);
    VSqlStatement query = m_db.Prepare(
        "SELECT id, sender_id, recipient_id, body FROM messages WHERE recipient_id = ?1 AND delivered = 0 "
        "ORDER BY id LIMIT 1");
    query.Bind(1, caller.userId);
    if (!query.Step())
        return false;
    const int64_t id = query.Int64("id");
    VMessage received;
    received.SetSenderId(query.Int("sender_id"));
    received.SetRecipientId(query.Int("recipient_id"));
    const bool readable = UnpackBody(query.Blob("body"), received);
    // Marked delivered and committed even when the body could not be read. Otherwise the same row
    // would stay the oldest and block every later message; the error is raised after the commit.
    m_db.Prepare("UPDATE messages SET delivered = 1 WHERE id = ?1").Bind(1, id).Run();
    transaction.Commit();
    if (!readable)
        throw VServerError(VReplyCode::Internal, QStringLiteral("Сообщение на сервере повреждено."));
    message = received;
    return true;
}

int32_t VArchive::MessageCount(const VCaller &caller)
{
    return WaitingMessages(caller.userId);
}

// Counts by the same condition ReceiveMessage selects by, so each message taken lowers the result
// by one.
int32_t VArchive::WaitingMessages(int32_t userId)
{
    static const VSqlQuery waiting("SELECT COUNT(*) AS waiting FROM messages WHERE recipient_id = ?1 AND delivered = 0");
    VSqlStatement query = m_db.Prepare(waiting);
    query.Bind(1, userId);
    return query.Step() ? query.Int("waiting") : 0;
}

// An unknown name gives an empty list, the same answer as for a list that was set to no values.
QStringList VArchive::ValueList(const QString &name)
{
    QStringList values;
    VSqlStatement query = m_db.Prepare("SELECT value FROM value_lists WHERE name = ?1 ORDER BY position");
    query.Bind(1, name);
    while (query.Step())
        values.append(query.Text("value"));
    return values;
}

// Replaces the whole list: old rows go first, then the values are numbered from 0 in the order
// given, which ValueList sorts by. An empty list just removes the name.
void VArchive::SetValueList(const QString &name, const QStringList &values)
{
    VSqlTransaction transaction(m_db);
    m_db.Prepare("DELETE FROM value_lists WHERE name = ?1").Bind(1, name).Run();
    VSqlStatement insert = m_db.Prepare("INSERT INTO value_lists(name, position, value) VALUES(?1, ?2, ?3)");
    for (qsizetype i = 0; i < values.size(); ++i) {
        insert.Bind(1, name).Bind(2, int32_t(i)).Bind(3, values[i]);
        insert.Run();
        insert.Reset();
    }
    transaction.Commit();
}

QString VArchive::Constant(const QString &name)
{
    VSqlStatement query = m_db.Prepare("SELECT value FROM constants WHERE name = ?1");
    query.Bind(1, name);
    return query.Step() ? query.Text("value") : QString();
}

// Sets or overwrites one constant. The log entry names the constant but not its value, and
// LogEvent may shorten it: 19 characters of wording and a name of 255 make 274, cut to 254.
void VArchive::SetConstant(const QString &name, const QString &value, const VCaller &caller)
{
    if (name.isEmpty() || name.size() > kMaxConstantName)
        throw VServerError(VReplyCode::BadName, QStringLiteral("Недопустимое имя константы."));
    if (value.size() > kMaxConstantValue)
        throw VServerError(VReplyCode::BadRequest, QStringLiteral("Значение константы слишком длинное."));
    VSqlTransaction transaction(m_db);
    m_db.Prepare("INSERT INTO constants(name, value) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET value = ?2")
        .Bind(1, name)
        .Bind(2, value)
        .Run();
    LogEvent(caller.userId, VOperation::SetConstant, QString(), QStringLiteral("Изменена константа %1").arg(name));
    transaction.Commit();
}

// The meaning of what depends on the kind of object: 0 is a version for a document, a document
// count for a folder and a state for a task. An unknown number leaves the switch and reaches the
// BadRequest at the end. An unreadable document or folder gives Missing, as does a reference of no
// known kind.
int32_t VArchive::ObjectValue(const QString &reference, int32_t what, const VCaller &caller)
{
    const VURL url(reference);
    int32_t id = -1;
    VTaskId task;
    if (url.GetDocument(id)) {
        if (!CanReadDocument(id, caller))
            throw VServerError::Missing();
        const VArchiveDocument document = Document(id);
        switch (what) {
        case 0: return document.version;
        case 1: return document.holderId;
        case 2: return static_cast<int32_t>(document.flags);
        // The size is 64-bit but the answer is not: a document of 3 GiB reports 2147483647 instead
        // of wrapping to a negative number.
        case 3: return static_cast<int32_t>(qMin<int64_t>(document.size, INT32_MAX));
        case 4: return static_cast<int32_t>(Versions(id).size());
        default: break;
        }
    } else if (url.GetFolder(id)) {
        if (!CanReadFolder(id, caller))
            throw VServerError::Missing();
        const VArchiveFolder folder = Folder(id);
        switch (what) {
        case 0: return DocumentCount(id);
        case 1: return static_cast<int32_t>(SubFolders(id).size());
        case 2: return folder.flags;
        default: break;
        }
    } else if (url.GetTask(task)) {
        const VArchiveTask stored = Task(task.GetId(), caller);
        switch (what) {
        case 0: return stored.info.GetState();
        case 1: return stored.info.GetPercentDone();
        default: break;
        }
    } else {
        throw VServerError::Missing();
    }
    throw VServerError(VReplyCode::BadRequest, QStringLiteral("Неизвестное значение объекта."));
}
