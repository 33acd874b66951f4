// User and group requests of VServerConnection.

#include "vserverconnection.h"

#include "vconnectiontable.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vnetio.h"

namespace {

// Code the client tests when a name lookup finds nobody.
constexpr int32_t kUnknownName = 209;
// The top level of the users and groups, as lists and pairs name it.
constexpr int32_t kTopLevel = -1;

} // namespace

void VServerConnection::GetUserName()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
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
        const int32_t members = subject.isGroup ? m_archive->MemberCounts().value(subject.id) : 0;
        ReplyOk();
        VServerWire::PutUserInfo(m_io, subject, members);
    });
}

// The records of many users and groups: ids that do not exist are left out.
void VServerConnection::GetUsers()
{
    QList<int32_t> ids;
    m_io.GetArray(ids);
    Answer([&] {
        RequireLogin();
        if (ids.size() > VRequestLimit::UsersPerRequest)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Слишком много пользователей в одном запросе."));
        const QList<VArchiveSubject> subjects = m_archive->SubjectsById(ids);
        const QHash<int32_t, int32_t> counts = m_archive->MemberCounts();
        ReplyOk();
        m_io.Put(int32_t(subjects.size()));
        for (const VArchiveSubject &subject : subjects)
            VServerWire::PutUserInfo(m_io, subject, counts.value(subject.id));
    });
}

// Group -1 is the top level: the users and groups in no group.
void VServerConnection::GetGroupMembers()
{
    const int32_t group = ReadInt();
    Answer([&] {
        RequireLogin();
        const QList<VArchiveSubject> members =
            group == kTopLevel ? m_archive->TopLevelSubjects() : m_archive->GroupMembers(group);
        const QHash<int32_t, int32_t> counts = m_archive->MemberCounts();
        ReplyOk();
        VServerWire::PutUserList(m_io, members, counts);
    });
}

void VServerConnection::SetUser()
{
    const int32_t id = ReadInt();
    VArchiveSubject card;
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
        m_archive->RenameSubject(id, name, m_caller);
        if (m_table) {
            for (const VConnectionTable::Entry &entry : m_table->Entries()) {
                if (entry.userId == id)
                    m_table->SetUser(entry.id, id, name.trimmed());
            }
        }
        ReplyOk();
    });
}

// Two forms reach the server: (kind, name, group to join) and, from the
// administration views, (parent group, name, kind) with -1 for the top
// level. A first value of 0 or 1 is a kind; any other is a parent group.
void VServerConnection::CreateUserOrGroup()
{
    const int32_t first = ReadInt();
    const QString name = ReadString();
    const int32_t last = ReadInt();
    Answer([&] {
        RequireLogin();
        const bool kindFirst = first == 0 || first == 1;
        const int32_t kind = kindFirst ? first : last;
        const int32_t group = kindFirst ? last : first;
        if (kind != 0 && kind != 1)
            throw VServerError(VReplyCode::BadRequest, QStringLiteral("Неизвестный вид объекта."));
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
    ReadInt(); // the group it was dragged from keeps it
    const int32_t target = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->AddMember(target, member, m_caller);
        ReplyOk();
    });
}

// Sent as (group, member) or, by the administration views, as (member,
// group) with 0 for the top level: the membership that exists decides.
void VServerConnection::RemoveGroupMember()
{
    const int32_t first = ReadInt();
    const int32_t second = ReadInt();
    Answer([&] {
        RequireLogin();
        const QList<std::pair<int32_t, int32_t>> pairs = m_archive->Memberships();
        if (second <= 0)
            m_archive->RemoveFromTopLevel(first, m_caller);
        else if (pairs.contains({first, second}))
            m_archive->RemoveMember(first, second, m_caller);
        else
            m_archive->RemoveMember(second, first, m_caller);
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
        // The top level appears as the group -1 of the pairs.
        QList<std::pair<int32_t, int32_t>> memberships;
        for (const VArchiveSubject &top : m_archive->TopLevelSubjects())
            memberships.append({kTopLevel, top.id});
        memberships += m_archive->Memberships();
        const QHash<int32_t, int32_t> counts = m_archive->MemberCounts();
        ReplyOk();
        VServerWire::PutUserList(m_io, subjects, counts);
        VServerWire::PutIdPairs(m_io, memberships);
    });
}

void VServerConnection::FindUserByName()
{
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const int32_t id = m_archive->FindSubject(name);
        if (id == -1)
            throw VServerError(kUnknownName, QStringLiteral("Пользователь с таким именем не найден."));
        ReplyOk();
        m_io.Put(id);
    });
}
