#pragma once

#include "varchivequeries.h"
#include "vmaskcache.h"
#include "vprotocol.h"
#include "vworklogref.h"
#include "vsqlite.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class VByteBuffer;
class VMessage;
class VSearchQuery;

// Who asks: every operation that changes something checks the caller.
struct VCaller
{
    int32_t userId = 0;
    bool isAdmin = false;
};

// The rights of the access model, one bit each.
namespace VRight {
inline constexpr int32_t Create = 1;        // create inside a folder
inline constexpr int32_t Delete = 2;
inline constexpr int32_t Modify = 4;        // take, update, rename
inline constexpr int32_t See = 8;           // see in trees and lists
inline constexpr int32_t Open = 16;         // read the content
inline constexpr int32_t ChangeRights = 32;
inline constexpr int32_t Versions = 64;     // delete versions, choose the active one
inline constexpr int32_t Sign = 128;
inline constexpr int32_t ViewLog = 256;
inline constexpr int32_t All = 511;
} // namespace VRight

// What a work-log event records as its operation: the code of the request
// that caused it (104 a new folder, 203 a file read, 500 a login...), which
// the log viewer filters by. Events of no single request use these kinds.
namespace VLogOperation {
inline constexpr int32_t Login = 1;
inline constexpr int32_t Create = 2;
inline constexpr int32_t Change = 3;
inline constexpr int32_t Delete = 4;
inline constexpr int32_t Take = 5;
inline constexpr int32_t Rights = 6;
inline constexpr int32_t Users = 7;
inline constexpr int32_t Other = 8;

// Detail levels of the log viewer: what each takes in.
enum Detail : int32_t { AnyDetail = 0, ChangesOnly = 1, ChangesAndViews = 2, Everything = 3 };
// The level from which an operation shows: changes at 1, reading files at
// 2, logins, searches and the like at 3.
int32_t LevelOf(int32_t operation);
} // namespace VLogOperation

struct VArchiveUser
{
    int32_t id = 0;
    QString name;
    QString fullName;
    bool isAdmin = false;
    int32_t homeFolder = -1;
};

// A user or a group with its whole card.
struct VArchiveSubject
{
    int32_t id = 0;
    bool isGroup = false;
    QString name;
    QString fullName;
    QString description;
    QString email;
    QString mailAddress;
    int32_t icq = 0;
    QString pager;
    QString pagingCompany;
    int32_t homeFolder = -1;
    bool isAdmin = false;
    QByteArray carried; // card fields the server keeps for the clients
};

// One set of rights of a security class: (subject, mark) in order; mark 1
// grants, -1 denies.
using VArchiveRightSet = QList<std::pair<int32_t, int32_t>>;

struct VArchiveClass
{
    int32_t id = 0;
    QString name;
    QString objectRef; // set: the own rights of this one object
    QHash<int32_t, VArchiveRightSet> sets; // by right bit
};

// One subject's place in the rights of an object, or one of its groups,
// for the view of what a user or group may reach.
struct VArchiveObjectRights
{
    enum Kind : int32_t { Folder = 0, Document = 1, Group = 2 };
    int32_t kind = Folder;
    int32_t folderId = -1;   // the folder, or the document's folder
    int32_t documentId = -1; // documents only
    int32_t subjectId = 0;   // the subject; for a group row the group
    QString path;            // from the root, backslash-separated; a group's name
    bool ownRights = false;
    int32_t classId = 0;     // the class that decides
    QList<int32_t> marks;    // the subject's first mark per right index 0..8
};

// One event of the work log.
struct VArchiveEvent
{
    int32_t id = 0;
    QDateTime time;
    int32_t subjectId = 0;
    QString objectRef;
    QString text;
    int32_t operation = 0;
};

// A folder's log takes in what lies inside it.
struct VArchiveLogQuery
{
    QString objectRef;     // empty: any object
    int32_t userId = 0;    // 0: anybody; a group: its members
    int32_t detail = 0;    // VLogOperation::Detail
    int32_t days = 0;      // 0: no limit
    int32_t operation = 0; // a request code; 0: any
    int32_t limit = 10000; // the newest events when there are more
};

struct VArchiveFolder
{
    int32_t id = -1;
    int32_t parentId = -1; // -1 for a root
    QString name;
    int32_t flags = 0;
    int32_t carried = 0;
    bool hasDocuments = false;
    int32_t documentCount = 0;  // the documents and links the caller may see
    int32_t subFolderCount = 0; // sub-folders and folder links, as stored
    int32_t ownerId = 0;
};

// A document with its active version's file properties, as the protocol
// describes it. Null dates are "no date".
struct VArchiveDocument
{
    int32_t id = 0;
    QString name;
    QString extension;
    int64_t size = 0;
    uint32_t flags = 0;
    int32_t authorId = 0;
    int32_t holderId = 0;
    QDateTime created;
    QDateTime modified;
    int32_t version = 0;
    int32_t versionAuthorId = 0;
    uint32_t crc = 0;
    int32_t cost = 0;
    QString workingDir;
    QString shortComment;
    int32_t spare = -1;
    int32_t edition = 0;
    int32_t folderId = -1;
    int32_t category = 0;
    QString docKind;
    QString correspondent;
    QDateTime correspondentDate;
    QString correspondentRegNo;
    QString regNo;
    int32_t pages = 0;
    int32_t copies = 0;
    QString replyToRegNo;
    QString storagePlace;
    QString replyRegNo;
    QDateTime replyDate;
    QString sentTo;
    QString encoding;
    QString intentions;
    QDateTime loanDate;
    QDateTime returnDate;
};

struct VArchiveVersion
{
    int32_t parentNumber = 0;
    int32_t number = 0;
    QString text;
};

struct VArchiveSignature
{
    int32_t userId = 0;
    QDateTime signedAt;
    QString resolution;
};

struct VArchiveResolution
{
    int32_t documentId = 0;
    int32_t userId = 0;
    QString text;
    QDateTime date;
};

struct VArchiveCompoundLink
{
    int32_t masterId = 0;
    int32_t partId = 0;
    QString folder;
    QString fileName;
    int32_t carried = 0;
};

// The file of one version, ready to be sent: the stored content is never
// rewritten in place, so an open file stays valid while others upload.
struct VArchiveFile
{
    QString path; // empty: the version has no file yet (size 0)
    int64_t size = 0;
};

// A completed upload waiting to be made a version.
struct VArchiveUpload
{
    int32_t documentId = 0;
    QString tempPath;
    int64_t size = 0;
    uint32_t crc = 0;
    QDateTime fileTime;
    QString comment;
    QString sourcePath;
    bool replaceActive = false; // no new version
    bool firstFile = false;     // the first file of a new document
};

// The points an upload's commit passes, in order. A version is acknowledged
// to its client only after its file, the file's folder and its row are on
// disk.
enum class VCommitStep {
    Received,       // every block is in the temporary file
    FileSynced,     // the uploaded bytes are on disk under their temporary name
    FilePlaced,     // renamed to the content name
    FolderSynced,   // the rename is on disk
    RowCommitted,   // the version's row is committed
    Acknowledged,   // the client was told
    OldFileRemoved, // the content the new file replaced is gone
};

// The archive of one data folder, seen through one database connection.
// Each server thread owns its own VArchive. Refusals are thrown as
// VServerError, failures of the store as VSqlError.
class VArchive
{
public:
    // Opens an existing archive. Throws std::runtime_error when the folder
    // holds none, or one made by a newer server.
    explicit VArchive(const QString &dataFolder);
    // Makes a new archive with its root folders and the administrator.
    static void Create(const QString &dataFolder, const QString &adminName, const QString &adminPassword);
    static QString DatabasePath(const QString &dataFolder);
    // The file of the documents' texts and their full-text index, beside the
    // database (attached to its connections as "texts").
    static QString TextsPath(const QString &dataFolder);
    // Opens the archive's database with its texts on db, as every connection
    // of the archive has it.
    static void OpenDatabase(VSqlDatabase &db, const QString &dataFolder);

    const QString &DataFolder() const { return m_dataFolder; }
    QString ContentFolder() const;
    QString UploadFolder() const;
    // Removes leftovers of uploads that never completed.
    void CleanUploadFolder();

    // --- users --------------------------------------------------------------
    static constexpr int32_t kAdministratorsGroup = 1;
    static constexpr int32_t kUsersGroup = 2;

    int32_t AddUser(const QString &name, const QString &password, const QString &fullName, bool isAdmin);
    void SetPassword(const QString &name, const QString &password);
    std::optional<VArchiveUser> Authenticate(const QString &name, const QString &password);
    std::optional<VArchiveUser> FindUser(const QString &name);
    QList<VArchiveUser> Users();
    int32_t RootFolder();
    int32_t TemplatesFolder();

    // Users and groups as the protocol manages them. Changes are for
    // administrators; a user may edit the card of its own.
    VArchiveSubject Subject(int32_t id);
    // The subjects of the ids that exist, in the order asked.
    QList<VArchiveSubject> SubjectsById(const QList<int32_t> &ids);
    QList<VArchiveSubject> Subjects();
    // Direct members of a group.
    QList<VArchiveSubject> GroupMembers(int32_t groupId);
    // (group, member) pairs.
    QList<std::pair<int32_t, int32_t>> Memberships();
    void SetSubject(int32_t id, const VArchiveSubject &card, const VCaller &caller);
    void RenameSubject(int32_t id, const QString &name, const VCaller &caller);
    // A new user gets its personal folders and no password: it cannot log
    // in until one is set; it joins the users group and groupId when that
    // names a group. A new group joins groupId, else stands at the top.
    int32_t CreateSubject(bool isGroup, const QString &name, int32_t groupId, const VCaller &caller);
    // Subjects that belong to no group: the top level of the tree.
    QList<VArchiveSubject> TopLevelSubjects();
    // Number of direct members of each group.
    QHash<int32_t, int32_t> MemberCounts();
    void AddMember(int32_t groupId, int32_t memberId, const VCaller &caller);
    void RemoveMember(int32_t groupId, int32_t memberId, const VCaller &caller);
    // "Remove from the group" asked of the top level: a subject in no group
    // has no membership to lose and stays where it is, so this is refused
    // with the reason; one that is in a group is not at the top level.
    void RemoveFromTopLevel(int32_t memberId, const VCaller &caller);
    void MoveMember(int32_t memberId, int32_t fromGroupId, int32_t toGroupId, const VCaller &caller);
    // The personal tree of a deleted user stays, for administrators only.
    void DeleteSubject(int32_t id, const VCaller &caller);
    // Users change their own password with the old one; administrators set
    // another user's without it.
    void ChangePassword(int32_t userId, const QString &oldPassword, const QString &newPassword, const VCaller &caller);
    int32_t FindSubject(const QString &name);
    // Reads the caller afresh at the start of a request: false when the
    // user is gone or disabled. Administrators are those with the flag and
    // the members of the administrators group.
    // Within a request it costs one look at the rights counter while
    // nothing that decides rights has changed since the caller was read.
    bool RefreshCaller(VCaller &caller);

    // One request of a connection: one read snapshot, and the rights worked
    // out before kept while the archive's rights counter stands still.
    // Requests that follow each other closely share the snapshot while no
    // change has been committed in this process since it began (a change
    // from another process is seen within kKeptSnapshot); the connection
    // releases it (ReleaseSnapshot) once SnapshotTimeLeft is over and no
    // request runs, so an idle connection holds back no checkpoint.
    void BeginRequest();
    void EndRequest();
    static constexpr std::chrono::milliseconds kKeptSnapshot{20};
    std::chrono::milliseconds SnapshotTimeLeft() const;
    void ReleaseSnapshot();
    class RequestScope
    {
    public:
        explicit RequestScope(VArchive &archive) : m_archive(archive) { m_archive.BeginRequest(); }
        ~RequestScope() { m_archive.EndRequest(); }
        RequestScope(const RequestScope &) = delete;
        RequestScope &operator=(const RequestScope &) = delete;

    private:
        VArchive &m_archive;
    };

    // --- folders ------------------------------------------------------------
    VArchiveFolder Folder(int32_t id);
    // The folder as the caller may see it: its "has documents" mark counts
    // only documents the caller may see.
    VArchiveFolder Folder(int32_t id, const VCaller &caller);
    // id -1 lists the roots.
    QList<VArchiveFolder> SubFolders(int32_t id);
    int32_t ParentFolder(int32_t id);
    // The folders the caller may see; id -1 lists the roots.
    QList<VArchiveFolder> SubFolders(int32_t id, const VCaller &caller);
    VArchiveFolder CreateFolder(int32_t parentId, const QString &name, const VCaller &caller);
    void RenameFolder(int32_t id, const QString &name, const VCaller &caller);
    void MoveFolder(int32_t id, int32_t oldParentId, int32_t newParentId, const VCaller &caller);
    // Removes the folder with everything in it; refused while a document
    // inside is taken. Returns the content files that are no longer used.
    QStringList DeleteFolder(int32_t id, int32_t parentId, const VCaller &caller);
    void LinkFolder(int32_t id, int32_t targetParentId, const VCaller &caller);
    void SetFolderWorkingDir(int32_t id, const QString &path, const VCaller &caller);
    QString FolderWorkingDir(int32_t id);
    QDateTime FolderWorkingDirTime(int32_t id);
    void SetFolderFlags(int32_t id, int32_t flags, const VCaller &caller);
    // Counts what the caller may see.
    QString FolderStatistics(int32_t id, const VCaller &caller);
    int32_t FindFolderByName(int32_t parentId, const QString &name);
    QList<int32_t> FindFolders(const QString &text, int32_t start, int32_t limit, int32_t &total,
                               const VCaller &caller);

    // --- documents ----------------------------------------------------------
    // version 0: the active version.
    VArchiveDocument Document(int32_t id, int32_t version = 0);
    // The document as the caller may read it (the See right): read once for
    // the record and the rights both; refused as missing otherwise.
    VArchiveDocument SeenDocument(int32_t id, int32_t version, const VCaller &caller);
    // The same as the row the record is packed from (PackDocumentRow), for
    // answers that go straight to the wire.
    VSqlStatement SeenDocumentRow(int32_t id, int32_t version, const VCaller &caller);
    // A document row of SeenDocumentRow or VisitFolderDocumentRows in the
    // packed form of its wire record: the bytes of packing the record made
    // from the document Document reads, without the text round trips. The
    // row is read by column position, so only rows of those selects do.
    static void PackDocumentRow(const VSqlStatement &row, VByteBuffer &buffer);
    // A row to hand to what packs records.
    struct PackedDocumentRow
    {
        const VSqlStatement &row;
        void Pack(VByteBuffer &buffer) const { PackDocumentRow(row, buffer); }
    };
    // The document's row once per version, by version number; refused as
    // missing when the caller may not see the document.
    void VisitSeenVersionRows(int32_t id, const VCaller &caller,
                              const std::function<void(const VSqlStatement &)> &visit);
    QList<VArchiveDocument> FolderDocuments(int32_t folderId);
    QList<int32_t> FolderDocumentIds(int32_t folderId);
    int32_t DocumentCount(int32_t folderId);
    // The same, limited to what the caller may see; the folder itself must
    // be visible.
    QList<VArchiveDocument> FolderDocuments(int32_t folderId, const VCaller &caller);
    // The same documents one at a time, as they are read, for answers too
    // large to build whole; in the order of their ids, from the first after
    // afterId. Refusals are thrown before the first visit.
    void VisitFolderDocuments(int32_t folderId, const VCaller &caller,
                              const std::function<void(const VArchiveDocument &)> &visit, int32_t afterId = 0);
    void VisitFolderDocumentRows(int32_t folderId, const VCaller &caller,
                                 const std::function<void(const VSqlStatement &)> &visit, int32_t afterId = 0);
    // The same rows for as long as take accepts them. Returns nothing once
    // every row was taken; else the afterId that goes on from the row turned
    // down (the id of the last row taken, or afterId when none was).
    std::optional<int32_t> TakeFolderDocumentRows(int32_t folderId, const VCaller &caller,
                                                  const std::function<bool(const VSqlStatement &)> &take,
                                                  int32_t afterId = 0);
    // How many documents VisitFolderDocumentRows visits (afterId 0) and the
    // bytes their records take packed, told by one summing query before any
    // row is read, so the list can be sent as it is read. Refusals as there.
    struct PackedListSize
    {
        int32_t count = 0;
        int64_t bytes = 0;
    };
    PackedListSize FolderDocumentListSize(int32_t folderId, const VCaller &caller);
    QList<int32_t> FolderDocumentIds(int32_t folderId, const VCaller &caller);
    // Documents by (handle, version); missing ones and those the caller may
    // not see are left out.
    QList<VArchiveDocument> DocumentsByReference(const QList<std::pair<int32_t, int32_t>> &references,
                                                 const VCaller &caller);
    VArchiveDocument CreateDocument(const VArchiveDocument &given, const VCaller &caller);
    // Changes the card of an existing document (given.id); a signed document
    // keeps its card (status 418).
    VArchiveDocument StoreDocumentCard(const VArchiveDocument &given, const VCaller &caller);
    VArchiveDocument CreateFromTemplate(int32_t templateId, int32_t templateVersion, const VArchiveDocument &given,
                                        const VCaller &caller);
    QStringList DeleteDocument(int32_t folderId, int32_t id, const VCaller &caller);
    void RenameDocument(int32_t id, int32_t version, const QString &name, const VCaller &caller);
    void MoveDocument(int32_t id, int32_t oldFolderId, int32_t newFolderId, const VCaller &caller);
    void LinkDocument(int32_t id, int32_t folderId, const VCaller &caller);
    void TakeDocument(int32_t id, const QString &intentions, const QDateTime &planned, const VCaller &caller);
    void ReleaseDocument(int32_t id, const VCaller &caller);
    int32_t FindDocumentByName(int32_t folderId, const QString &name);
    QList<VArchiveVersion> Versions(int32_t id);
    void SetActiveVersion(int32_t id, int32_t version, const VCaller &caller);
    QStringList DeleteVersion(int32_t id, int32_t version, const VCaller &caller);
    void SetVersionComment(int32_t id, int32_t version, const QString &text, const VCaller &caller);
    void SetDocumentProperty(int32_t id, int32_t version, const QString &name, const QString &value,
                             const VCaller &caller);
    QString DocumentProperty(int32_t id, int32_t version, const QString &name);
    void SetDocumentFlags(int32_t id, uint32_t flags, const VCaller &caller);
    void SignDocument(int32_t id, int32_t version, const QString &resolution, const QString &comment,
                      const VCaller &caller);
    void RemoveSignature(int32_t id, int32_t version, const VCaller &caller);
    VArchiveSignature DocumentState(int32_t id, int32_t version);
    // Parts the caller may not see are left out.
    QList<VArchiveCompoundLink> SubordinateDocuments(int32_t masterId, const VCaller &caller);
    void AddSubordinateDocument(const VArchiveCompoundLink &link, const VCaller &caller);
    void RemoveSubordinateDocument(int32_t masterId, int32_t partId, const VCaller &caller);
    QString ProposeRegistrationNumber(int32_t folderId, int32_t kind, const VCaller &caller);
    bool RegistrationNumberUsed(int32_t folderId, int32_t kind, const QString &number);
    void SetResolution(const VArchiveResolution &resolution, const VCaller &caller);
    VArchiveResolution Resolution(int32_t documentId, int32_t userId);
    QList<VArchiveResolution> Approvals(int32_t documentId);
    void SetRecognitionState(int32_t id, int32_t version, int32_t status, int32_t strategy, const VCaller &caller);
    std::pair<int32_t, int32_t> RecognitionState(int32_t id, int32_t version);

    // Documents taken for editing, as (document, active version): by one
    // user, or by anybody for userId 0; only those the caller may see.
    QList<std::pair<int32_t, int32_t>> TakenDocuments(int32_t userId, const VCaller &caller);

    // --- rights -------------------------------------------------------------
    // An object's rights are those of its own (a private class), else those
    // of the security class it is given, else its parent's (a document's
    // folder). At the top of a personal tree the owner holds every right,
    // at the top of any other tree nobody does. Administrators hold every
    // right everywhere.
    //
    // Whether the caller may see the folder (and so list it and what it
    // holds). Lists and searches leave out what these refuse.
    bool CanReadFolder(int32_t folderId, const VCaller &caller);
    // Whether the caller may see the document and read its content.
    bool CanReadDocument(int32_t documentId, const VCaller &caller);
    // The rights (VRight bits) the caller holds; 0 for a missing object.
    int32_t FolderRights(int32_t folderId, const VCaller &caller);
    int32_t DocumentRights(int32_t documentId, const VCaller &caller);
    bool HasFolderRight(int32_t folderId, int32_t right, const VCaller &caller)
    {
        return (FolderRights(folderId, caller) & right) == right;
    }
    bool HasDocumentRight(int32_t documentId, int32_t right, const VCaller &caller)
    {
        return (DocumentRights(documentId, caller) & right) == right;
    }
    // Refusals: an object the caller may not see is "missing", so a refusal
    // tells nothing of what the caller may not see; a visible one without
    // the right is "access denied".
    void RequireFolderRight(int32_t folderId, int32_t right, const VCaller &caller);
    void RequireDocumentRight(int32_t documentId, int32_t right, const VCaller &caller);
    void RequireAdministrator(const VCaller &caller);
    // Forgets the rights worked out so far (they are kept for one caller
    // until something changes).
    void ForgetRights();

    // Security classes: named ones are listed and shared; private ones hold
    // the own rights of one object. Changes are for administrators.
    QList<std::pair<int32_t, QString>> SecurityClasses();
    VArchiveClass SecurityClass(int32_t id, const VCaller &caller);
    int32_t CreateSecurityClass(const QString &name, const VCaller &caller);
    int32_t DuplicateSecurityClass(int32_t id, const VCaller &caller);
    void RenameSecurityClass(int32_t id, const QString &name, const VCaller &caller);
    // Refused while a folder, document or user is given the class.
    void DeleteSecurityClass(int32_t id, const VCaller &caller);
    void SetClassRight(int32_t id, int32_t right, const VArchiveRightSet &set, const VCaller &caller);
    // objectRef: "F<id>" or "D<id>" (any reference naming one). The caller
    // needs the right to change rights of the object.
    void SetObjectRights(const QString &objectRef, const QHash<int32_t, VArchiveRightSet> &sets, const VCaller &caller);
    // classId 0: the object follows its parent again.
    void SetObjectClass(const QString &objectRef, int32_t classId, const VCaller &caller);
    // The class that decides the object's rights; 0: the default rule.
    int32_t ObjectClass(const QString &objectRef, const VCaller &caller);
    // The folders and documents in a folder's tree (folderId <= 0: the whole
    // archive) whose rights name the subject, with its marks; with groups,
    // first a row for each group the subject belongs to.
    QList<VArchiveObjectRights> SubjectRights(int32_t folderId, int32_t subjectId, bool withGroups,
                                              const VCaller &caller);
    // Sets one subject's marks on one object, as own rights of the object.
    void SetSubjectMarks(int32_t objectId, bool isDocument, int32_t subjectId, const QList<int32_t> &marks,
                         const VCaller &caller);
    // The object follows its folder again: its own rights or class go.
    void FollowParentRights(const QString &objectRef, const VCaller &caller);
    // Everything inside the folder takes the folder's rights: own rights
    // and classes below it go.
    void InheritRightsBelow(int32_t folderId, const VCaller &caller);

    // --- work log -----------------------------------------------------------
    // Logs an event caused by the caller outside the archive's own changes
    // (logins, disconnections, texts of clients).
    void LogAction(int32_t subjectId, int32_t operation, const QString &objectRef, const QString &text);
    // Administrators read everything; others read the log of an object on
    // which they hold the right to view it.
    QList<VArchiveEvent> Events(const VArchiveLogQuery &query, const VCaller &caller);

    // --- messages, value lists and constants ---------------------------------
    // Ways of delivery of a message (bits of SendMessage's flags).
    static constexpr int32_t kDeliverThroughArchive = 0x1;
    static constexpr int32_t kDeliverMail = 0x2;
    static constexpr int32_t kDeliverPager = 0x4;
    // Delivers to the recipient, or to every user of a recipient group; the
    // sender is the caller whatever the message says. The message is kept
    // for its recipients unless it goes only outside the archive (by
    // e-mail); the sending is logged either way.
    void SendMessage(const VMessage &message, int32_t flags, const VCaller &caller);
    // The e-mail addresses of the message's recipient (each user of a group
    // that has one), once the message is found fit to send.
    QStringList MessageMailAddresses(const VMessage &message);
    // The caller's oldest waiting message, which counts as read from then on;
    // false when none waits.
    bool ReceiveMessage(VMessage &message, const VCaller &caller);
    int32_t MessageCount(const VCaller &caller);
    // The same for any user, for the list of who is connected.
    int32_t WaitingMessages(int32_t userId);
    QStringList ValueList(const QString &name);
    void SetValueList(const QString &name, const QStringList &values);
    // Empty for a constant never set.
    QString Constant(const QString &name);
    void SetConstant(const QString &name, const QString &value, const VCaller &caller);
    // One number about an object the caller may see. A document: 0 active
    // version, 1 holder, 2 flags, 3 size, 4 number of versions; a folder: 0
    // documents, 1 subfolders, 2 flags; an assignment: 0 state, 1 per cent
    // done. Another what is refused.
    int32_t ObjectValue(const QString &reference, int32_t what, const VCaller &caller);

    // --- search ---------------------------------------------------------------
    // Documents the caller may read that meet every criterion of the query,
    // at most limit of them: by handle, or with words the newest texts that
    // hold them, the best match of those first. The expression of its words,
    // for their fragments (TextFragmentOf), goes to match when given (empty
    // without words). With words, fragments receives one entry per document
    // found: the fragment read with the hit (of the query's length), or none
    // where the search kept no more of them.
    QList<int32_t> SearchDocuments(const VSearchQuery &query, int32_t limit, const VCaller &caller,
                                   QString *match = nullptr, QList<std::optional<QString>> *fragments = nullptr);
    // Plain text of the document's active version around the words (or its
    // beginning without words), at most maxChars characters.
    QString TextFragment(int32_t documentId, const QString &words, int32_t maxChars);
    // The same for the fragments of many documents: the words made into the
    // expression once (FragmentExpression; empty: the texts' beginnings).
    QString FragmentExpression(const QString &words);
    QString TextFragmentOf(int32_t documentId, const QString &match, int32_t maxChars);
    // An HTML page of at most count excerpts of the readable documents that
    // speak of the subject.
    QString Digest(const QString &subject, int32_t count, const VCaller &caller);
    // The folder ('F') or document ('D') of that name in the parent (a
    // folder handle of 0 or less: the roots, or anywhere for documents);
    // -1 when the caller can see none.
    int32_t FindObject(const QString &name, int32_t parentId, char type, const VCaller &caller);
    // Makes the version's file findable by its words; files that are not
    // text-like are left out.
    void IndexDocumentText(int32_t id, int32_t version);
    void IndexAllDocumentTexts();
    // Makes text the indexed text of the version's file of that edition
    // (inside the caller's transaction): what IndexDocumentText does once it
    // has read the file.
    void IndexText(int32_t id, int32_t version, int32_t edition, const QString &text);

    // --- assignments ----------------------------------------------------------
    // A task with id 0 is new: it gets an id and the caller as its author.
    // Returns the id.
    int32_t StoreTask(const VArchiveTask &task, const VCaller &caller);
    VArchiveTask Task(int32_t id, const VCaller &caller);
    QList<VTaskInfo> Tasks(const VArchiveTaskFilter &filter, const VCaller &caller);
    // The same as the stored records one after another (VTaskInfo::kWireSize
    // bytes each), the bytes an array of them has on the wire; returns how
    // many.
    int32_t TaskRecords(const VArchiveTaskFilter &filter, const VCaller &caller, QByteArray &records);
    // The same bytes as they are read: begin gets the number, then write
    // each run of records (whole multiples of 8 bytes but for the last).
    int32_t TaskRecords(const VArchiveTaskFilter &filter, const VCaller &caller,
                        const std::function<void(int32_t count)> &begin,
                        const std::function<void(QByteArrayView records)> &write);
    void DeleteTask(int32_t id, const VCaller &caller);

    // --- files --------------------------------------------------------------
    VArchiveFile File(int32_t id, int32_t version);
    // Refuses an upload the caller may not make, before any byte travels.
    // The author may give a new document its first file with the right to
    // create it alone; every other upload needs the right to modify.
    void CheckUpload(int32_t id, bool firstFile, const VCaller &caller);
    // Bytes of the stored files of the versions the user made.
    int64_t ContentBytesOf(int32_t userId);
    // Makes the temporary file of a completed upload the new content.
    void CommitUpload(const VArchiveUpload &upload, const VCaller &caller);
    // Content files no version names (left by a commit cut short) and their
    // count; the server removes them before it serves.
    int RemoveOrphanContent();

    // Called at every step of every commit in this process, for tests that
    // stop or fail the server there; a probe may throw to fail the step.
    using CommitProbe = void (*)(VCommitStep);
    static void SetCommitProbe(CommitProbe probe);
    static void PassCommitStep(VCommitStep step);

    static QString TimeText(const QDateTime &time);
    // The current time as the archive stores it.
    static QString NowText();
    static QDateTime TimeFromText(const QString &text);

    VSqlDatabase &Database() { return m_db; }

private:
    int32_t RequireFolder(int32_t id);
    void RequireDocument(int32_t id);
    // Refuses a change of a document another user holds.
    void CheckNotHeldByOther(int32_t id, const VCaller &caller);
    int32_t ActiveVersion(int32_t id);
    int32_t ResolveVersion(int32_t id, int32_t version);
    int32_t NextEdition(int32_t id);
    QString ContentPath(int32_t id, int32_t edition) const;
    QStringList ContentFilesOfDocument(int32_t id);
    void RemoveDocumentRows(int32_t id);
    void CollectSubtree(int32_t id, QList<int32_t> &folders);
    void LogEvent(int32_t subjectId, const QString &objectRef, const QString &text);
    void LogEvent(int32_t subjectId, int32_t operation, const QString &objectRef, const QString &text);
    int32_t CreateUserFolders(int32_t userId, const QString &name);
    // The tables whose ids reach clients. Clients key what they keep by
    // these ids, so an id is never given twice, not even after the row that
    // had it was deleted.
    enum class IdSpace
    {
        Subjects,
        Folders,
        Documents,
        Tasks,
        SecurityClasses,
    };
    // An id above every id the table has ever held; records it as taken.
    int32_t NewId(IdSpace space);
    // A new security class; with objectRef, the own rights of that object.
    int32_t InsertSecurityClass(const QString &name, const QString &objectRef = QString());
    void RequireSubject(int32_t id, bool mustBeGroup);
    // Gives the public tree its class when it has none yet.
    void SetUpDefaultRights();
    // The rights a class grants the cached caller.
    int32_t ClassMask(int32_t classId);
    void PrepareRights(const VCaller &caller);
    // The private class of an object, made from its current rights when
    // it has none yet.
    int32_t OwnClass(int32_t objectId, bool isDocument);
    // Before a move: gives the object its effective rights as its own when
    // the place it goes to would decide them differently, so a move never
    // changes who may do what with it.
    void KeepRightsOnMove(int32_t objectId, bool isDocument, int32_t newFolderId);
    // Resolves "F12", "P1-F12", "D5": (id, isDocument); throws Missing.
    std::pair<int32_t, bool> ObjectOf(const QString &objectRef);
    int32_t DecidingClass(int32_t objectId, bool isDocument);
    void CheckRightsChange(int32_t objectId, bool isDocument, const VCaller &caller);
    void RequireUploadRight(int32_t id, bool firstFile, const VCaller &caller);
    QString FolderPath(int32_t folderId);
    void CheckSubjects(const VArchiveRightSet &set);
    // Documents of a folder (links included) the caller may not see.
    QSet<int32_t> HiddenDocumentsIn(int32_t folderId, const VCaller &caller);
    // The documents of folder ?1, links included: id, folder_id, security_class.
    static constexpr char kDocumentsInFolderWithRights[] =
        "SELECT id, folder_id, security_class FROM documents WHERE folder_id = ?1 OR id IN "
        "(SELECT document_id FROM document_links WHERE folder_id = ?1)";
    // What DocumentRights says, from a row of the document at hand that
    // carries its folder_id and security_class.
    int32_t DocumentRowRights(const VSqlStatement &row, const VCaller &caller);
    // The same from the two values that decide it: the home folder and the
    // document's own class (classed false: it has none).
    int32_t HomeAndClassRights(int32_t folderId, bool classed, int32_t classId, const VCaller &caller);
    // The row of a document with a version (0: the active one), stepped to;
    // refused as missing when there is none.
    VSqlStatement DocumentRow(int32_t id, int32_t version);
    void MarkVisibleDocuments(VArchiveFolder &folder, const VCaller &caller);
    void DropUnusedPrivateClasses();
    // Gives the folder own rights: every right to the subject alone.
    void GrantEveryRight(int32_t folderId, int32_t subjectId);

    struct RightsCache
    {
        int64_t generation = -1;            // of the rights counter; -1 unknown
        int32_t userId = -1;
        bool isAdmin = false;
        QSet<int32_t> subjects;             // the user and every group holding it
        VMaskCache classMasks; // class -> rights granted
        VMaskCache folderMasks;
    };
    RightsCache m_rights;
    // The rights counter as the current request read it; -1 outside requests.
    int64_t m_generation = -1;
    // The last caller RefreshCaller read, and at which counter.
    int32_t m_checkedUser = -1;
    bool m_checkedAdmin = false;
    int64_t m_checkedGeneration = -1;

    // Users reached by a recipient: itself, or the users of a group.
    QList<int32_t> RecipientUsers(int32_t subjectId);
    // Leaves the message for every user the recipient reaches (inside the
    // caller's transaction).
    void DeliverMessage(const VMessage &message, int32_t senderId);
    // The groups the user belongs to, directly or through other groups.
    QList<int32_t> GroupsOf(int32_t userId);
    // groups: GroupsOf the caller, worked out once for a whole list.
    bool MaySeeTask(const VTaskInfo &task, const VCaller &caller, const QList<int32_t> &groups);
    // Registers the text matching function the searches use, once.
    void PrepareSearchFunctions();
    bool m_searchFunctions = false;
    // The full-text index's tokenizer, for the words of the texts indexed.
    std::shared_ptr<void> m_textWords;
    // Registers the case-blind text match the assignment search uses, once.
    void PrepareTaskFunctions();
    bool m_taskFunctions = false;
    // The user's full-text query as an FTS5 expression; empty when a mask
    // matches no word of the archive. A query the rules do not allow is
    // refused with a VServerError that says why.
    QString FullTextExpression(const QString &words);
    // The words of the archive that fit a mask of * and ?, at most limit.
    QStringList WordsFittingMask(const QString &mask, int limit);

    QString m_dataFolder;
    VSqlDatabase m_db;
};
