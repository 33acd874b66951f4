// User and group operations of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vserverrequest.h"

// Reads and maintains users, groups and their memberships, one request per method over the shared
// transport. Users and groups are named by int32 ids, and renaming or deleting sends the id alone,
// with no word on which of the two it is. Most methods put their arguments, read the status and
// take the result on success. ChangePassword may refuse before any request is opened, and GetUsers
// checks the record count itself and can throw.
bool VServerSession::GetUserName(int32_t userId, QString &name, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetUserName);
    m_transport->Put(userId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(name);
    return status.Succeeded();
}

bool VServerSession::GetUser(int32_t userId, VUserInfo &user, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetUser);
    m_transport->Put(userId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(user);
    return status.Succeeded();
}

bool VServerSession::GetGroupMembers(int32_t groupId, QList<VUserListEntry> &members, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetGroupMembers);
    m_transport->Put(groupId);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(members);
    return status.Succeeded();
}

// The id is sent apart from the record, so userId states which user is meant, whatever the record
// itself holds.
bool VServerSession::SetUser(int32_t userId, const VUserInfo &user, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetUser);
    m_transport->Put(userId);
    m_transport->Put(user);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::RenameUserOrGroup(int32_t id, const QString &name, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RenameUserOrGroup);
    m_transport->Put(id);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// kind comes before the name and value after it. Both are int32 and go out unchecked, so mixing
// them up would not be caught here. newId is set only on success.
bool VServerSession::CreateUserOrGroup(int32_t kind, const QString &name, int32_t value, int32_t &newId,
                                       VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CreateUserOrGroup);
    m_transport->Put(kind);
    m_transport->PutString(name);
    m_transport->Put(value);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(newId);
    return status.Succeeded();
}

// AddGroupMember has the same three arguments in the same order; only the operation differs.
// Passing the call to the wrong one therefore compiles and sends a well-formed request with
// another meaning.
bool VServerSession::MoveGroupMember(int32_t memberId, int32_t sourceGroupId, int32_t targetGroupId,
                                     VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::MoveGroupMember);
    m_transport->Put(memberId);
    m_transport->Put(sourceGroupId);
    m_transport->Put(targetGroupId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::AddGroupMember(int32_t memberId, int32_t sourceGroupId, int32_t targetGroupId,
                                    VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::AddGroupMember);
    m_transport->Put(memberId);
    m_transport->Put(sourceGroupId);
    m_transport->Put(targetGroupId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The group comes first here, while the move and add requests above start with the member. All are
// int32, so a copied argument list would silently swap them.
bool VServerSession::RemoveGroupMember(int32_t groupId, int32_t memberId, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RemoveGroupMember);
    m_transport->Put(groupId);
    m_transport->Put(memberId);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::DeleteUserOrGroup(int32_t id, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteUserOrGroup);
    m_transport->Put(id);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::ChangePassword(int32_t userId, const QString &oldPassword, const QString &newPassword,
                                    VRequestStatus &status)
{
    // Asked before the VServerRequest is made and before either password is put, so after a
    // refusal neither of them reaches the transport.
    if (RefusesSecrets(status))
        return false;
    VServerRequest request(*this, *m_transport, VOperation::ChangePassword);
    m_transport->Put(userId);
    m_transport->PutString(oldPassword);
    m_transport->PutString(newPassword);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetUsersAndGroups(QList<VUserListEntry> &entries, QList<VIdPair> &memberships,
                                       VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetUsersAndGroups);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // The entries come first, then the id pairs of the memberships; the stream has to be read
        // in that order.
        m_transport->GetArray(entries);
        m_transport->GetArray(memberships);
    }
    return status.Succeeded();
}

bool VServerSession::FindUserByName(const QString &name, int32_t &id, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::FindUserByName);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(id);
    return status.Succeeded();
}

// Fetches several users in one request. The answer may be shorter than ids, so users[i] need not
// belong to ids[i]; match the records by their content, not by position.
bool VServerSession::GetUsers(const QList<int32_t> &ids, QList<VUserInfo> &users, VRequestStatus &status)
{
    // Cleared first, so a failed status leaves an empty list and not the records of an earlier
    // call.
    users.clear();
    VServerRequest request(*this, *m_transport, VOperation::GetUsers);
    m_transport->PutArray(ids);
    ReadReplyStatus(status);
    if (!status.Succeeded())
        return false;
    int32_t count = 0;
    // The count is read by hand, not through GetArray, so that it can be checked against the
    // request before memory is reserved. With three ids asked for, a count of 2 is accepted, while
    // 4 or -1 throws BadCount.
    m_transport->Get(count);
    // The answer never holds more records than were asked for.
    if (count < 0 || count > ids.size())
        throw VIOException(VIOErrors::BadCount, QStringLiteral("VServerSession::GetUsers(): "),
                           VIOErrors::FormatError(VIOErrors::BadCount, VIOErrors::Russian));
    users.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        VUserInfo user;
        // Records are appended one at a time. If a read throws part way, users keeps those already
        // taken, so a caller that catches the exception must not treat the list as complete.
        m_transport->Get(user);
        users.append(std::move(user));
    }
    return true;
}
