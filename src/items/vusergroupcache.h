#pragma once

#include "vdocumentrecord.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class VIdPair;
class VRequestStatus;
class VServerSession;
class VUserInfo;
class VUserListEntry;

// Names and records of users, groups, folders and documents, kept in memory
// so the lists and dialogs do not ask the server for them again and again.
// Nothing expires by time: callers remove what they changed. Every table is
// emptied when a new server session starts (each login), so one user never
// sees what was read for the previous one. All on the user-interface thread.
//
// Functions that take a session fail without sending anything when it is
// null; the others use the context's session. They return true on success.

// The name of a user or group (request 300 on a miss); on failure the name
// is the status text and nothing is kept.
bool GetUserGroupName(VServerSession *session, int32_t id, QString &name);
// The full record (request 301 on a miss). On failure the text of string
// 63878 is shown in an error box with showBox, else written into the
// record's full name, so a caller that shows it shows the error.
bool GetUserInfo(VServerSession *session, int32_t id, VUserInfo &user, bool showBox);
// Reads the full records of the ids not kept yet, many in one request
// (request 313), and keeps them; ids the server does not know stay unknown
// (a later GetUserInfo reports them). False, quietly, when a request
// failed: the records are then read one by one, with their errors shown.
bool PrefetchUserInfos(VServerSession *session, const QList<int32_t> &ids);
// The short row, made from the full record on a miss (error box on failure).
bool GetUserGroupInfo(VServerSession *session, int32_t id, VUserListEntry &row);
void PutUserGroupInfoToCache(int32_t id, const VUserListEntry &row);

// The members of a group (-1: the top level). With useCache the table is
// read first and filled from request 302; without it the server is asked
// and the tables are left alone. A failure shows an error box.
bool GetGroupMembersCached(int32_t groupId, QList<VUserListEntry> &members, bool useCache);
void PutGroupMembersToCache(int32_t groupId, const QList<VUserListEntry> &members);
void ClearGroupMembersCache();
// After a change of a user or group: forgets its record, row and name.
void InvalidateUserGroupCaches(int32_t id);

// Takes the answer of request 311: keeps every row, then walks the
// memberships from the top level.
void FillUserGroupCaches(const QList<VUserListEntry> &rows, const QList<VIdPair> &memberships);
// Keeps the member list of the group and, depth first, of every member met
// below it (a user gets an empty list). A member that is already on the path
// from the top (the pairs form a cycle) is listed but not walked again.
void FillGroupMemberCache(int32_t groupId, const QList<VIdPair> &memberships);

// The name of a document (its record through the session's answer cache);
// on failure the name is the status text.
bool GetDocumentNameCached(int32_t hDoc, QString &name);
// A new copy of the document's record (request 202 on a miss); null, after
// an error box, on failure.
std::unique_ptr<VDocumentRecord> GetDocumentRecordCached(VServerSession *session, int32_t hDoc);
void ClearDocumentRecordCache();
// The name of a folder (request 107 on a miss); on failure the status text.
bool GetFolderNameCached(int32_t hFolder, QString &name);
// The desktop's description of the file type of a path, kept per extension
// (case-sensitive, with its dot); false for a null path or when the desktop
// has none (the answer is kept either way).
bool GetFileTypeDescription(const QString &path, QString &description);

// Empties every table (a new session does it by itself).
void ClearUserGroupCaches();
// Makes the tables the user directory of the rights check.
void InstallUserGroupDirectory();

// The standard box of a failed request: "<context> : <status>!" or, with an
// empty context, "Ошибка : <status>!", as an error.
void ShowServerError(const QString &context, const QString &statusText);
void ShowServerError(const QString &context, const VRequestStatus &status);
// The same box, shown from the event loop after the current work (cells are
// built while a list paints).
void PostServerError(const QString &context, const QString &statusText);
// An error box with the text, shown from the event loop after the current
// work; a text already waiting to be shown is not queued again.
void PostErrorBox(const QString &text);

// Appends "Запись от <time> : <text>" (with " - <detail>") to the
// administrator log in the profile folder; false for a null text or when the
// log cannot be opened. The time is the C library's form and ends in a line
// break, so each record takes two lines.
bool AppendAdminLog(const QString &text);
bool AppendAdminLog2(const QString &text, const QString &detail);

// Whether some record's id (its first field) equals id.
template <class Record>
bool IsIdInList(int32_t id, const QList<Record> *records)
{
    if (!records)
        return false;
    for (const Record &record : *records)
        if (record.GetId() == id)
            return true;
    return false;
}
