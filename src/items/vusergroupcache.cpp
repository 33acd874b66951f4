/*
 * Answers questions about users, groups, folders, documents and file types from tables in memory,
 * and turns to the server session or the desktop on a miss. The code reaches the tables through
 * T(), which empties them when the session serial has changed. A user or group is kept in three
 * forms, name, full record and short row, and a missing short row is built from the full record.
 * Once InstallUserGroupDirectory has run, the rights check reads the same tables. The last
 * functions show failures, at once or from the event loop, and write the administrator log.
 */
#include "vusergroupcache.h"
#include "vfilewriter.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vdocumentrecord.h"
#include "vfiletypes.h"
#include "vfolderrecords.h"
#include "vgrantedright.h"
#include "vidpair.h"
#include "vlookupcache.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vuserrecords.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <ctime>

namespace {

// The arguments given with each string differ: the first takes the id and the status text, the
// second the context and the status text, the third the status text alone.
constexpr int kUserInfoError = 63878;
constexpr int kServerErrorWithContext = 63970;
constexpr int kServerError = 63879;

struct Tables
{
    // The first three tables can hold the same id independently of one another, so a changed user
    // must be removed from each of them.
    QHash<int32_t, QString> userNames;
    QHash<int32_t, VUserInfo> userInfos;
    QHash<int32_t, VUserListEntry> userRows;
    // Keyed by group id, with -1 for the top level. The lists hold their own rows, so replacing an
    // entry in userRows does not change a list that contains it.
    QHash<int32_t, QList<VUserListEntry>> groupMembers;
    QHash<int32_t, QString> folderNames;
    QHash<int32_t, QString> documentNames;
    QHash<int32_t, VDocumentRecord> documentRecords;
    QHash<QString, QString> fileTypeDescriptions;
    // The session the contents belong to. Clear leaves it alone; T() sets it after emptying the
    // tables.
    uint64_t sessionSerial = 0;

    void Clear()
    {
        userNames.clear();
        userInfos.clear();
        userRows.clear();
        groupMembers.clear();
        folderNames.clear();
        documentNames.clear();
        documentRecords.clear();
        fileTypeDescriptions.clear();
    }
};

// The tables, emptied first when the session changed since they were last
// used: a new login must not see the names and rights read for the last one.
Tables &T()
{
    // The serial is compared on every call, so the first access after a login does the emptying
    // and no login code has to call in here.
    static Tables tables;
    const uint64_t serial = VClientContext::SessionSerial();
    if (serial != tables.sessionSerial) {
        tables.Clear();
        tables.sessionSerial = serial;
    }
    return tables;
}

void ShowErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// The extension as a path splitter gives it: from the last dot of the file
// name part, with the dot; empty without one.
QString SplitExtension(const QString &path)
{
    // Both separators count, and a dot before the last one belongs to a folder: "a.d/file" has its
    // dot at 1 and its slash at 3 and gives an empty text, while "a/b.tar.gz" gives ".gz". With
    // neither dot nor slash both are -1, which also gives an empty text.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? path.mid(dot) : QString();
}

// The members of each group, in the order of the pairs.
using VMemberIndex = QHash<int32_t, QList<int32_t>>;

// Groups the pairs once, first id as the group and second as the member, so the walk need not
// search the whole list again for each group.
VMemberIndex IndexMemberships(const QList<VIdPair> &memberships)
{
    VMemberIndex index;
    for (const VIdPair &pair : memberships)
        index[pair.GetFirst()].append(pair.GetSecond());
    return index;
}

// Stores the member list of one group after those of the members below it. The path holds the
// groups from the start down to this one, and walked holds those already finished. With the pairs
// (1,2) and (2,1), a walk from 1 lists 1 under 2 but stops there, because 1 is still on the path.
// The recursion is as deep as the longest chain of memberships.
void WalkGroup(VServerSession *session, int32_t group, const VMemberIndex &index, QSet<int32_t> &path,
               QSet<int32_t> &walked)
{
    path.insert(group);
    QList<VUserListEntry> members;
    const auto found = index.constFind(group);
    if (found != index.constEnd()) {
        members.reserve(found->size());
        for (const int32_t member : *found) {
            VUserListEntry row;
            // A member without a row has already been reported by GetUserInfo when a request
            // failed; it is left out of the list and not walked, and the others go on.
            if (!GetUserGroupInfo(session, member, row))
                continue;
            members.append(row);
            // A member on the path would walk back into its own ancestors; one
            // walked already in this fill has its list stored.
            if (!path.contains(member) && !walked.contains(member))
                WalkGroup(session, member, index, path, walked);
        }
    }
    // Leaves the path but enters walked: if group 3 is a member of both 1 and 2, the second
    // meeting still lists it but does not walk it again.
    path.remove(group);
    walked.insert(group);
    // Stored even when empty, so an id without members, such as a user, is later answered from the
    // table without a request.
    T().groupMembers.insert(group, members);
}

// The user directory of the rights check, answered from the tables.
class VCachedSubjectDirectory : public VSubjectDirectory
{
public:
    // On failure isGroup keeps the value the caller gave it.
    bool IsGroup(int32_t subject, bool *isGroup) override
    {
        VUserListEntry row;
        if (!GetUserGroupInfo(VClientContext::CurrentSession(), subject, row))
            return false;
        *isGroup = row.IsGroup();
        return true;
    }

    // Every member at any depth; a group met again is not listed twice.
    bool GroupMembers(int32_t group, QList<int32_t> *members) override
    {
        // The group itself counts as seen, so a cycle leading back to it neither lists it nor runs
        // on forever. Groups wait in pending and are opened in the order they were found.
        QSet<int32_t> seen{group};
        QList<int32_t> pending{group};
        while (!pending.isEmpty()) {
            QList<VUserListEntry> rows;
            // One unreadable group fails the whole answer. The list may hold some members by then,
            // so callers must look at the result first.
            if (!GetGroupMembersCached(pending.takeFirst(), rows, true))
                return false;
            for (const VUserListEntry &row : rows) {
                if (seen.contains(row.GetId()))
                    continue;
                seen.insert(row.GetId());
                members->append(row.GetId());
                if (row.IsGroup())
                    pending.append(row.GetId());
            }
        }
        return true;
    }

    bool Name(int32_t subject, QString *name) override
    {
        return GetUserGroupName(VClientContext::CurrentSession(), subject, *name);
    }
};

bool AppendRecord(const QString &record)
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings || settings->m_adminLogFilePath.isEmpty())
        return false;
    // Whole entries or none; the caller hears of a failure by the result.
    if (const VWriteResult written = VFileWriter::AppendToFile(settings->m_adminLogFilePath, record.toUtf8());
        !written) {
        // Hands the cause on to callers through errno. It is set only for a failed write, not when
        // the settings or the log path are absent.
        errno = written.error;
        return false;
    }
    return true;
}

QString CTimeText()
{
    const std::time_t now = std::time(nullptr);
    char buffer[64] = {};
    // The text from ctime_r ends in a line break and needs 26 bytes. The fallback is a bare line
    // break, so a record keeps its two-line form even without a time.
    return ctime_r(&now, buffer) ? QString::fromLatin1(buffer) : QStringLiteral("\n");
}

} // namespace

bool GetUserGroupName(VServerSession *session, int32_t id, QString &name)
{
    if (!session)
        return false;
    VRequestStatus status;
    if (LookUpOrFetch(T().userNames, id, name,
                      [&](QString &fetched) { return session->GetUserName(id, fetched, status); }))
        return true;
    // The caller's name now holds an error text, so it must not be taken for a name unless the
    // result is true. Without a session it is left untouched.
    name = status.GetText();
    return false;
}

bool GetUserInfo(VServerSession *session, int32_t id, VUserInfo &user, bool showBox)
{
    if (!session)
        return false;
    VRequestStatus status;
    if (LookUpOrFetch(T().userInfos, id, user,
                      [&](VUserInfo &fetched) { return session->GetUser(id, fetched, status); }))
        return true;
    // Reached only after a failed lookup; a null session returns earlier, with neither a box nor a
    // text in the record.
    const QString text = FormatResString(kUserInfoError, {id, status.GetText()});
    if (showBox)
        ShowErrorBox(text);
    else
        user.SetFullName(text);
    return false;
}

bool PrefetchUserInfos(VServerSession *session, const QList<int32_t> &ids)
{
    if (!session)
        return false;
    Tables &tables = T();
    QList<int32_t> missing;
    QSet<int32_t> seen;
    // Drops ids already kept and repeated ones while holding the order: for 7, 7, 9 with 9 in the
    // table, only 7 is requested.
    for (const int32_t id : ids) {
        if (!tables.userInfos.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            missing.append(id);
        }
    }
    // The list is cut into parts no longer than the request limit, and mid shortens the last one
    // by itself. If a part fails, the records of the earlier parts stay in the table.
    for (qsizetype from = 0; from < missing.size(); from += VRequestLimit::UsersPerRequest) {
        const QList<int32_t> part = missing.mid(from, VRequestLimit::UsersPerRequest);
        QList<VUserInfo> users;
        VRequestStatus status;
        if (!session->GetUsers(part, users, status))
            return false;
        // Stored under the id in each returned record and not by position, so an answer that
        // leaves out unknown ids cannot shift the others.
        for (VUserInfo &user : users)
            tables.userInfos.insert(user.GetId(), std::move(user));
    }
    return true;
}

bool GetUserGroupInfo(VServerSession *session, int32_t id, VUserListEntry &row)
{
    return LookUpOrFetch(T().userRows, id, row, [&](VUserListEntry &fetched) {
        VUserInfo user;
        // Goes through the table of full records, so a prior PrefetchUserInfos saves the request
        // here. The box is asked for because an error text in the full name would be lost when
        // this local record is dropped.
        if (!GetUserInfo(session, id, user, true))
            return false;
        fetched = VUserListEntry::FromUserInfo(user);
        return true;
    });
}

void PutUserGroupInfoToCache(int32_t id, const VUserListEntry &row)
{
    T().userRows.insert(id, row);
}

bool GetGroupMembersCached(int32_t groupId, QList<VUserListEntry> &members, bool useCache)
{
    // A stored list is returned before the session is looked at, so it is available even without
    // one.
    if (useCache) {
        if (const auto it = T().groupMembers.constFind(groupId); it != T().groupMembers.cend()) {
            members = *it;
            return true;
        }
    }
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return false;
    VRequestStatus status;
    // Fetched into a local list so that the caller's list stays unchanged when the request fails.
    QList<VUserListEntry> fetched;
    if (!session->GetGroupMembers(groupId, fetched, status)) {
        ShowErrorBox(status.GetText());
        return false;
    }
    // The rows are also kept one by one, so a following GetUserGroupInfo for a member finds its
    // row.
    if (useCache) {
        Tables &tables = T();
        tables.groupMembers.insert(groupId, fetched);
        for (const VUserListEntry &row : fetched)
            tables.userRows.insert(row.GetId(), row);
    }
    members = fetched;
    return true;
}

// Replaces the list of this group only; unlike a fetch with useCache it does not add the members'
// rows to userRows.
void PutGroupMembersToCache(int32_t groupId, const QList<VUserListEntry> &members)
{
    T().groupMembers.insert(groupId, members);
}

void ClearGroupMembersCache()
{
    T().groupMembers.clear();
}

// Lists in groupMembers that contain this id are not touched; ClearGroupMembersCache drops those.
void InvalidateUserGroupCaches(int32_t id)
{
    Tables &tables = T();
    tables.userInfos.remove(id);
    tables.userRows.remove(id);
    tables.userNames.remove(id);
}

void FillUserGroupCaches(const QList<VUserListEntry> &rows, const QList<VIdPair> &memberships)
{
    // The rows must go in before the walk, which looks up each member: in the other order, members
    // not kept yet could cost a request each.
    for (const VUserListEntry &row : rows)
        T().userRows.insert(row.GetId(), row);
    FillGroupMemberCache(-1, memberships);
}

// Starts with both sets empty, so each call walks afresh and overwrites the lists of the groups it
// reaches. Lists of groups not reached from groupId stay as they were.
void FillGroupMemberCache(int32_t groupId, const QList<VIdPair> &memberships)
{
    QSet<int32_t> path;
    QSet<int32_t> walked;
    WalkGroup(VClientContext::CurrentSession(), groupId, IndexMemberships(memberships), path, walked);
}

bool GetDocumentNameCached(int32_t hDoc, QString &name)
{
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    // Tells a failed request from a missing session: only after a request does the status hold a
    // text worth putting into the name.
    bool asked = false;
    if (LookUpOrFetch(T().documentNames, hDoc, name, [&](QString &fetched) {
            if (!session)
                return false;
            asked = true;
            VDocumentPlace place;
            if (!session->GetDocumentPlaceCached(hDoc, place, status))
                return false;
            fetched = place.documentName;
            return true;
        }))
        return true;
    if (asked)
        name = status.GetText();
    return false;
}

std::unique_ptr<VDocumentRecord> GetDocumentRecordCached(VServerSession *session, int32_t hDoc)
{
    if (!session)
        return nullptr;
    VRequestStatus status;
    VDocumentRecord record;
    if (LookUpOrFetch(T().documentRecords, hDoc, record,
                      [&](VDocumentRecord &fetched) { return session->GetDocument(hDoc, 0, fetched, status); }))
        return std::make_unique<VDocumentRecord>(record);
    // A null session has returned before this without a box, so a null result does not always mean
    // that the user was told.
    ShowErrorBox(status.GetText());
    return nullptr;
}

void ClearDocumentRecordCache()
{
    T().documentRecords.clear();
}

bool GetFolderNameCached(int32_t hFolder, QString &name)
{
    VServerSession *session = VClientContext::CurrentSession();
    VRequestStatus status;
    bool asked = false;
    if (LookUpOrFetch(T().folderNames, hFolder, name, [&](QString &fetched) {
            if (!session)
                return false;
            asked = true;
            VFolderRecord folder;
            if (!session->GetFolder(hFolder, folder, status))
                return false;
            fetched = folder.GetName();
            return true;
        }))
        return true;
    if (asked)
        name = status.GetText();
    return false;
}

bool GetFileTypeDescription(const QString &path, QString &description)
{
    // Only a null path is refused; an empty one goes on with an empty extension as its key.
    if (path.isNull())
        return false;
    // The key keeps its case, so ".txt" and ".TXT" are two entries.
    const QString extension = SplitExtension(path);
    if (const auto it = T().fileTypeDescriptions.constFind(extension); it != T().fileTypeDescriptions.cend()) {
        description = *it;
        return true;
    }
    const bool found = ReadFileTypeDescription(path, description);
    T().fileTypeDescriptions.insert(extension, description);
    return found;
}

void ClearUserGroupCaches()
{
    T().Clear();
}

void InstallUserGroupDirectory()
{
    // Static, because SetSubjectDirectory keeps only the pointer. Calling this again installs the
    // same object.
    static VCachedSubjectDirectory directory;
    SetSubjectDirectory(&directory);
}

void ShowServerError(const QString &context, const QString &statusText)
{
    const QString text = context.isEmpty() ? FormatResString(kServerError, {statusText})
                                           : FormatResString(kServerErrorWithContext, {context, statusText});
    ShowErrorBox(text);
}

void ShowServerError(const QString &context, const VRequestStatus &status)
{
    ShowServerError(context, status.GetText());
}

void PostServerError(const QString &context, const QString &statusText)
{
    PostErrorBox(context.isEmpty() ? FormatResString(kServerError, {statusText})
                                   : FormatResString(kServerErrorWithContext, {context, statusText}));
}

void PostErrorBox(const QString &text)
{
    QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no event loop to queue on, so the box is shown at
    // once.
    if (!application) {
        ShowErrorBox(text);
        return;
    }
    // Many rows failing on one dead connection say the same: one box.
    static QSet<QString> pending;
    if (pending.contains(text))
        return;
    // Entered before queuing and removed only after the box returns, so the same text posted while
    // its box is still open is dropped too. The set has no lock and relies on calls from the
    // user-interface thread.
    pending.insert(text);
    // The text is captured by value because the call runs after this function has returned. With
    // the application as context object, the call is dropped if the application goes away first.
    QMetaObject::invokeMethod(
        application,
        [text] {
            ShowErrorBox(text);
            pending.remove(text);
        },
        Qt::QueuedConnection);
}

bool AppendAdminLog(const QString &text)
{
    if (text.isNull())
        return false;
    // Both values go into one arg call, which fills the places in a single pass, so a "%1" or "%2"
    // inside the text is written as it stands.
    return AppendRecord(QStringLiteral("Запись от %1 : %2\n").arg(CTimeText(), text));
}

bool AppendAdminLog2(const QString &text, const QString &detail)
{
    // Null is refused, but an empty text or detail is still logged.
    if (text.isNull() || detail.isNull())
        return false;
    return AppendRecord(QStringLiteral("Запись от %1 : %2 - %3\n").arg(CTimeText(), text, detail));
}
