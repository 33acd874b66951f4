#pragma once

#include "varchive.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

class VIO;
class VDocumentRecord;

// The protocol's records as the server reads and writes them, translated
// from and to the archive's own types. Everything that knows a record's
// layout goes through the record classes of the protocol library.
namespace VServerWire {

// What an object reference names; absent parts are -1 (version: 0).
struct Reference
{
    int32_t document = -1;
    int32_t folder = -1;
    int32_t parent = -1;
    int32_t version = 0;
    int32_t user = 0;
};

struct Login
{
    QString userName;
    QString password;
    int32_t language = 0;
    int32_t clientValue = 0;
};

struct Take
{
    Reference document;
    QString intentions;
    QDateTime plannedReturn;
};

struct UploadHeader
{
    Reference document;
    QString sourcePath;
    QString comment;
    QDateTime fileTime;
    uint32_t total = 0;
    uint32_t blockSize = 0;
    int32_t flags = 0;
};

// One item of a parameter list: integers are all the client sends.
struct Parameter
{
    QString name;
    int32_t type = 0;
    int32_t intValue = 0;
    QString text;
};
struct ParameterList
{
    QString name;
    QList<Parameter> items;
    // The integer named name, or fallback when absent or not an integer.
    int32_t Int(const QString &name, int32_t fallback = 0) const;
};

void GetLogin(VIO &io, Login &login);
void PutLoginAnswer(VIO &io, int32_t userId, int32_t userHandle, int32_t flags);
void PutServerInfo(VIO &io, const QString &text, int32_t templatesFolder, int32_t rootFolder);

void GetReference(VIO &io, Reference &reference);
void GetReferences(VIO &io, QList<Reference> &references);
void PutTime(VIO &io, const QDateTime &time);

void PutFolder(VIO &io, const VArchiveFolder &folder);
void PutFolders(VIO &io, const QList<VArchiveFolder> &folders);

void GetDocument(VIO &io, VArchiveDocument &document);
void PutDocument(VIO &io, const VArchiveDocument &document);
void PutDocuments(VIO &io, const QList<VArchiveDocument> &documents);
// The protocol record of a document, for lists sent as they are read.
VDocumentRecord DocumentRecord(const VArchiveDocument &document);

void GetTake(VIO &io, Take &take);
void GetUploadHeader(VIO &io, UploadHeader &header);
void PutVersions(VIO &io, const QList<VArchiveVersion> &versions);
void PutCompoundLinks(VIO &io, const QList<VArchiveCompoundLink> &links);
void GetCompoundLink(VIO &io, VArchiveCompoundLink &link);
void PutDocumentState(VIO &io, const VArchiveSignature &signature);
void PutDocumentStatistics(VIO &io, int64_t size);
void GetResolution(VIO &io, VArchiveResolution &resolution);
void PutResolution(VIO &io, const VArchiveResolution &resolution);
void PutApprovals(VIO &io, const QList<VArchiveResolution> &approvals);
void GetParameters(VIO &io, ParameterList &list);
void PutParameters(VIO &io, const ParameterList &list);

// Users and groups. The card keeps the fields only clients read.
// A group's card carries its number of members (the count a client shows),
// a user's carries 0 there.
void PutUserInfo(VIO &io, const VArchiveSubject &subject, int32_t memberCount);
void GetUserInfo(VIO &io, VArchiveSubject &subject);
// Group rows carry their number of direct members.
void PutUserList(VIO &io, const QList<VArchiveSubject> &subjects, const QHash<int32_t, int32_t> &memberCounts);
void PutIdPairs(VIO &io, const QList<std::pair<int32_t, int32_t>> &pairs);

// Rights.
void PutAccessRights(VIO &io, const VArchiveClass &securityClass);
// The nine sets of a rights record; its id and name are not used.
void GetAccessRights(VIO &io, QHash<int32_t, VArchiveRightSet> &sets);
void PutClassList(VIO &io, const QList<std::pair<int32_t, QString>> &classes);
// One right of a class as sent alone: class id, the right's index, its
// set. index receives what was sent, valid or not.
void GetClassRight(VIO &io, int32_t &classId, int32_t &index, VArchiveRightSet &set);

// A row of the folder-rights views: which object, and one subject's marks.
struct RightsRow
{
    int32_t objectId = 0;
    bool isDocument = false;
    bool isGroup = false; // a group row carries no marks
    QList<int32_t> marks; // by right index 0..8
};
void PutRightsRows(VIO &io, const QList<VArchiveObjectRights> &rows);
void GetRightsRows(VIO &io, QList<RightsRow> &rows);
// The single row of the object-rights request, field by field.
void GetRightsRowFields(VIO &io, RightsRow &row);

// Administration.
struct ConnectedUser
{
    int32_t userId = 0;
    QString userName;
    int32_t state = 0;
    int32_t activity = 0;
    int32_t type = 0;
    QString computer;
    QDateTime connectedAt;
    int32_t threadId = 0;
    int32_t clientVersion = 0;
    int32_t messages = 0;
    int32_t requests = 0;
};
void PutConnectedUsers(VIO &io, const QList<ConnectedUser> &users);
void PutEvents(VIO &io, const QList<VArchiveEvent> &events);

} // namespace VServerWire
