#pragma once

#include "vsqlite.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// Who asks: every operation that changes something checks the caller.
struct VCaller
{
    int32_t userId = 0;
    bool isAdmin = false;
};

struct VArchiveUser
{
    int32_t id = 0;
    QString name;
    QString fullName;
    bool isAdmin = false;
    int32_t homeFolder = -1;
};

struct VArchiveFolder
{
    int32_t id = -1;
    int32_t parentId = -1; // -1 for a root
    QString name;
    int32_t flags = 0;
    int32_t carried = 0;
    bool hasDocuments = false;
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

    const QString &DataFolder() const { return m_dataFolder; }
    QString ContentFolder() const;
    QString UploadFolder() const;
    // Removes leftovers of uploads that never completed.
    void CleanUploadFolder();

    // --- users --------------------------------------------------------------
    int32_t AddUser(const QString &name, const QString &password, const QString &fullName, bool isAdmin);
    void SetPassword(const QString &name, const QString &password);
    std::optional<VArchiveUser> Authenticate(const QString &name, const QString &password);
    std::optional<VArchiveUser> FindUser(const QString &name);
    QList<VArchiveUser> Users();
    int32_t RootFolder();
    int32_t TemplatesFolder();

    // --- folders ------------------------------------------------------------
    VArchiveFolder Folder(int32_t id);
    // id -1 lists the roots.
    QList<VArchiveFolder> SubFolders(int32_t id);
    int32_t ParentFolder(int32_t id);
    VArchiveFolder CreateFolder(int32_t parentId, const QString &name, const VCaller &caller);
    void RenameFolder(int32_t id, const QString &name);
    void MoveFolder(int32_t id, int32_t oldParentId, int32_t newParentId);
    // Removes the folder with everything in it; refused while a document
    // inside is taken. Returns the content files that are no longer used.
    QStringList DeleteFolder(int32_t id, int32_t parentId, const VCaller &caller);
    void LinkFolder(int32_t id, int32_t targetParentId);
    void SetFolderWorkingDir(int32_t id, const QString &path);
    QString FolderWorkingDir(int32_t id);
    QDateTime FolderWorkingDirTime(int32_t id);
    void SetFolderFlags(int32_t id, int32_t flags);
    QString FolderStatistics(int32_t id);
    int32_t FindFolderByName(int32_t parentId, const QString &name);
    QList<int32_t> FindFolders(const QString &text, int32_t start, int32_t limit, int32_t &total);

    // --- documents ----------------------------------------------------------
    // version 0: the active version.
    VArchiveDocument Document(int32_t id, int32_t version = 0);
    QList<VArchiveDocument> FolderDocuments(int32_t folderId);
    QList<int32_t> FolderDocumentIds(int32_t folderId);
    int32_t DocumentCount(int32_t folderId);
    // Documents by (handle, version); missing ones are left out.
    QList<VArchiveDocument> DocumentsByReference(const QList<std::pair<int32_t, int32_t>> &references);
    VArchiveDocument CreateDocument(const VArchiveDocument &given, const VCaller &caller);
    VArchiveDocument CreateFromTemplate(int32_t templateId, int32_t templateVersion, const VArchiveDocument &given,
                                        const VCaller &caller);
    QStringList DeleteDocument(int32_t folderId, int32_t id, const VCaller &caller);
    void RenameDocument(int32_t id, int32_t version, const QString &name, const VCaller &caller);
    void MoveDocument(int32_t id, int32_t oldFolderId, int32_t newFolderId, const VCaller &caller);
    void LinkDocument(int32_t id, int32_t folderId);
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
    QList<VArchiveCompoundLink> SubordinateDocuments(int32_t masterId);
    void AddSubordinateDocument(const VArchiveCompoundLink &link, const VCaller &caller);
    void RemoveSubordinateDocument(int32_t masterId, int32_t partId, const VCaller &caller);
    QString ProposeRegistrationNumber(int32_t folderId, int32_t kind);
    bool RegistrationNumberUsed(int32_t folderId, int32_t kind, const QString &number);
    void SetResolution(const VArchiveResolution &resolution, const VCaller &caller);
    VArchiveResolution Resolution(int32_t documentId, int32_t userId);
    QList<VArchiveResolution> Approvals(int32_t documentId);
    void SetRecognitionState(int32_t id, int32_t version, int32_t status, int32_t strategy);
    std::pair<int32_t, int32_t> RecognitionState(int32_t id, int32_t version);

    // --- files --------------------------------------------------------------
    VArchiveFile File(int32_t id, int32_t version);
    // Refuses an upload the caller may not make, before any byte travels.
    void CheckUpload(int32_t id, const VCaller &caller);
    // Makes the temporary file of a completed upload the new content.
    void CommitUpload(const VArchiveUpload &upload, const VCaller &caller);

    static QString TimeText(const QDateTime &time);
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
    int32_t CreateUserFolders(int32_t userId, const QString &name);

    QString m_dataFolder;
    VSqlDatabase m_db;
};
