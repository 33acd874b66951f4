// User and group requests of VServerConnection.

#include "vserverconnection.h"

#include "vconnectiontable.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vnetio.h"

namespace {

// Code the client tests when a name lookup finds nobody.
constexpr int32_t kUnknownName = 209;

} // namespace

void VServerConnection::GetUserName()
{
    // Arguments are read before Answer, here and in the handlers below, so a refused login still
    // leaves the stream at the end of this request.
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        // The lookup comes before ReplyOk: should it throw, no success status has gone out yet.
        const VArchiveSubject subject = m_archive->Subject(id);
        ReplyOk();
        m_io.PutString(subject.name);
    });
}

void VServerConnection::GetUser()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        const VArchiveSubject subject = m_archive->Subject(id);
        ReplyOk();
        VServerWire::PutUserInfo(m_io, subject);
    });
}

void VServerConnection::GetGroupMembers()
{
    const int32_t group = ReadInt();
    Answer([&] {
        RequireLogin();
        const QList<VArchiveSubject> members = m_archive->GroupMembers(group);
        ReplyOk();
        VServerWire::PutUserList(m_io, members);
    });
}

void VServerConnection::SetUser()
{
    const int32_t id = ReadInt();
    VArchiveSubject card;
    // The card is read whole even for a caller about to be refused; its fields would otherwise be
    // taken for the next request.
    VServerWire::GetUserInfo(m_io, card);
    Answer([&] {
        RequireLogin();
        m_archive->SetSubject(id, card, m_caller);
        ReplyOk();
    });
}

void VServerConnection::RenameUserOrGroup()
{
    const int32_t id = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        // Renaming comes first, so a rename that throws leaves the connection table with the old
        // name.
        m_archive->RenameSubject(id, name, m_caller);
        if (m_table) {
            // One user may hold several connections, so the loop does not stop at the first match.
            // entry.id names the connection, entry.userId the user on it.
            for (const VConnectionTable::Entry &entry : m_table->Entries()) {
                if (entry.userId == id)
                    m_table->SetUser(entry.id, id, name.trimmed());
            }
        }
        ReplyOk();
    });
}

void VServerConnection::CreateUserOrGroup()
{
    const int32_t kind = ReadInt();
    const QString name = ReadString();
    const int32_t group = ReadInt();
    Answer([&] {
        RequireLogin();
        // Only 0 and 1 pass; a kind of 2, say, is refused before the archive is touched, instead
        // of counting as "not 1" below.
        if (kind != 0 && kind != 1)
            throw VServerError(VServerCode::BadRequest, QStringLiteral("Неизвестный вид объекта."));
        const int32_t id = m_archive->CreateSubject(kind == 1, name, group, m_caller);
        ReplyOk();
        m_io.Put(id);
    });
}

void VServerConnection::MoveGroupMember()
{
    const int32_t member = ReadInt();
    const int32_t source = ReadInt();
    const int32_t target = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->MoveMember(member, source, target, m_caller);
        ReplyOk();
    });
}

void VServerConnection::AddGroupMember()
{
    const int32_t member = ReadInt();
    // The value is dropped but must be read: without this call target would receive the source
    // group.
    ReadInt(); // the group it was dragged from keeps it
    const int32_t target = ReadInt();
    Answer([&] {
        RequireLogin();
        // The group goes first here, though the request sends the member first. Both are int32_t,
        // so the compiler would not notice a swap.
        m_archive->AddMember(target, member, m_caller);
        ReplyOk();
    });
}

void VServerConnection::RemoveGroupMember()
{
    const int32_t group = ReadInt();
    const int32_t member = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->RemoveMember(group, member, m_caller);
        ReplyOk();
    });
}

void VServerConnection::DeleteUserOrGroup()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->DeleteSubject(id, m_caller);
        ReplyOk();
    });
    // Connections of a deleted user end at their next request.
}

void VServerConnection::ChangePassword()
{
    const int32_t id = ReadInt();
    // The old password precedes the new one on the wire; both are plain strings, so swapped reads
    // would still compile.
    const QString oldPassword = ReadString();
    const QString newPassword = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->ChangePassword(id, oldPassword, newPassword, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetUsersAndGroups()
{
    Answer([&] {
        RequireLogin();
        const QList<VArchiveSubject> subjects = m_archive->Subjects();
        // Both lists are fetched before ReplyOk, so a failure in either can still be answered as a
        // refusal. The client gets the subjects first, then the id pairs.
        const QList<std::pair<int32_t, int32_t>> memberships = m_archive->Memberships();
        ReplyOk();
        VServerWire::PutUserList(m_io, subjects);
        VServerWire::PutIdPairs(m_io, memberships);
    });
}

void VServerConnection::FindUserByName()
{
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const int32_t id = m_archive->FindSubject(name);
        // FindSubject reports no match as -1, which must not reach the client as an id: it becomes
        // error 209, while a found id such as 7 follows the success status.
        if (id == -1)
            throw VServerError(kUnknownName, QStringLiteral("Пользователь с таким именем не найден."));
        ReplyOk();
        m_io.Put(id);
    });
}
