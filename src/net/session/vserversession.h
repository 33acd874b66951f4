#pragma once

#include "vaccessrights.h"
#include "vanswercache.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vidpair.h"
#include "vprotocol.h"
#include "vrequeststatus.h"
#include "vservertime.h"
#include "vsignaturerecords.h"
#include "vurl.h"
#include "vuserrecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QFileDevice;
class QIODevice;
class VDepartmentExecutionRow;
class VExecutionTable;
class VIO;
class VMessage;
class VNamedFlag;
class VParameterList;
class VRegistrationRow;
class VReportFilter;
class VReportPeriod;
class VSearchQuery;
class VServerInfoRecord;
class VTaskFilter;
class VTaskInfo;

// Progress of requests and file transfers: (phase, value), see the Phase
// constants of VServerSession.
using VSessionProgressCallback = std::function<void(int32_t phase, int32_t value)>;

// The client's view of one logged-in connection to the document server: one
// method per server operation, each framed by a VServerRequest and reporting
// its outcome in the VRequestStatus passed last. I/O failures are thrown as
// VIOException by the transport and are not caught here.
class VNetIO;
class VServerKeyPins;

class VServerSession
{
public:
    // Phases given to the progress callback.
    enum Phase : int32_t {
        PhaseRequestBegins = 1, // value: operation code
        PhaseRequestEnds = 2,   // value: operation code
        PhaseStatusOk = 3,
        PhaseStatusFailed = 4,
        PhaseTransferBegins = 5, // value: number of blocks
        PhaseBlockDone = 6,      // value: block index (download) or blocks sent so far (upload)
        PhaseTransferEnds = 7,
    };

    // Kept under the session's name for its callers.
    static constexpr int32_t kFlagAdministrator = VServerFlag::Administrator;
    static constexpr int32_t kFlagExtendedRequests = VServerFlag::ExtendedRequests;
    static constexpr int32_t kClientVersionMajor = VProtocolVersion::Major;
    static constexpr int32_t kClientVersionMinor = VProtocolVersion::Minor;
    static constexpr int32_t kReplySuccess = VReplyStatus::Success;
    static constexpr int32_t kReplyFailure = VReplyStatus::Failure;

    // The transport is not owned; the application owns and reopens it.
    explicit VServerSession(VIO *transport);
    ~VServerSession();
    VServerSession(const VServerSession &) = delete;
    VServerSession &operator=(const VServerSession &) = delete;

    VIO *Transport() const { return m_transport; }
    // Checks the server's key against the key pinned for the connection
    // profile before a password goes out on an encrypted connection (see
    // VServerKeyPins); pins null: no pinning.
    void SetServerKeyPins(VServerKeyPins *pins, const QString &profile)
    {
        m_pins = pins;
        m_profile = profile;
    }
    // True when the last login asked the user about the server's key and the
    // user took it: the server may have closed the connection meanwhile, as
    // it waits for a login only so long, and a new one logs in without asking.
    bool AskedAboutServerKey() const { return m_askedAboutKey; }
    int32_t BusyCount() const { return m_busy; }
    // The reconnection sets the count back to 0 before it logs in again.
    void ResetBusyCount() { m_busy = 0; }
    // True while a file moves in blocks. The windows are painted between the
    // blocks; a request started from there (a window asking the server while
    // it paints) is refused with VIOErrors::SessionBusy, as the transfer
    // underneath cannot go on before it returns.
    bool IsTransferring() const { return m_transferring; }
    // How many requests were refused so.
    int32_t RefusedRequests() const { return m_refusedRequests; }
    int32_t ServerFlags() const { return m_serverFlags; }
    int32_t VersionAnswer1() const { return m_versionAnswer1; }
    int32_t VersionAnswer2() const { return m_versionAnswer2; }

    VSessionProgressCallback SetProgressCallback(VSessionProgressCallback callback);
    // The folder of the answer caches (the profile's OffLine folder).
    void SetCacheFolder(const QString &folder);
    const QString &CacheFolder() const { return m_answers.Folder(); }
    VAnswerCache &AnswerCache() { return m_answers; }
    // Answers read through the caches: no request while a fresh one is kept.
    bool GetDocumentStateCached(const VURL &document, VDocumentState &state, VRequestStatus &status);
    bool GetDocumentPlaceCached(int32_t hDoc, VDocumentPlace &place, VRequestStatus &status);
    // A missing user is named "???" with a cleared status.
    bool GetUserNameCached(int32_t userId, QString &name, VRequestStatus &status);
    bool GetValueListCached(const QString &listName, QStringList &values, VRequestStatus &status);
    // Deletes every cache file (the refresh commands).
    void ClearCacheFiles();

    // Reads the status word that opens a reply into status. An unknown word
    // is reported to the user, closes the transport and fails the status
    // with the same text, so no caller goes on to parse results.
    void ReadReplyStatus(VRequestStatus &status);
    // True when the server accepts operation 2000; else fails the status.
    bool CheckExtendedRequests(VRequestStatus &status);

    // Every operation returns status.Succeeded(). The operations marked "no
    // status" read their reply without a status word and leave the status
    // as the caller made it.

    // --- connection and server ---------------------------------------------
    bool Echo(const QByteArray &bytes, VRequestStatus &status);                         // 1
    bool TestReceive(int32_t n, QByteArray &bytes, VRequestStatus &status);             // 2
    bool TestSend(const QByteArray &bytes, VRequestStatus &status);                     // 3
    bool GetServerInfo(VServerInfoRecord &info, VRequestStatus &status);                // 402, no status
    // 500, then the version announcement when the server accepts it.
    // Over a connection that asked for encryption and that the server would
    // not encrypt, no password is sent: the status fails with -1 instead
    // (the same holds for the password change).
    bool Login(const QString &user, const QString &password, int32_t language, int32_t clientValue, int32_t &userId,
               int32_t &userHandle, VRequestStatus &status);
    void Logout(VRequestStatus &status);                                                // 501, no reply
    bool GetServerText(int32_t what, QString &text, VRequestStatus &status);            // 807, no status
    bool SendClientVersion(int32_t major, int32_t minor, VRequestStatus &status);       // 2000/1

    // --- folders -------------------------------------------------------------
    bool DeleteFolder(int32_t hFolder, int32_t hParent, VRequestStatus &status);                     // 102
    bool RenameFolder(int32_t hFolder, const QString &name, VRequestStatus &status);                 // 103
    bool CreateFolder(int32_t hParent, const QString &name, VFolderRecord &folder, VRequestStatus &status); // 104
    bool MoveFolder(int32_t hFolder, int32_t hOldParent, int32_t hNewParent, VRequestStatus &status); // 105
    bool GetSubFolders(int32_t hFolder, VFolderRecordArray &folders, VRequestStatus &status);       // 106
    bool GetFolder(int32_t hFolder, VFolderRecord &folder, VRequestStatus &status);                 // 107
    bool GetParentFolder(int32_t hFolder, int32_t &hParent, VRequestStatus &status);                // 108
    bool LinkFolder(int32_t hFolder, int32_t hTarget, VRequestStatus &status);                      // 109
    bool SetFolderWorkingDir(int32_t hFolder, const QString &path, VRequestStatus &status);         // 110
    bool GetFolderWorkingDir(int32_t hFolder, QString &path, VRequestStatus &status);               // 111
    bool GetFolderWorkingDirTime(int32_t hFolder, VServerTime &time, VRequestStatus &status);       // 112
    bool GetFolderDocumentIds(int32_t hFolder, int32_t flags, QList<int32_t> &ids, VRequestStatus &status); // 113
    bool SetFolderFlags(int32_t hFolder, int32_t flags, VRequestStatus &status);                    // 114
    bool GetFolderDocuments(int32_t hFolder, int32_t flags, VDocumentRecordArray &documents,
                            VRequestStatus &status);                                               // 115
    bool GetFolderStatistics(int32_t hFolder, const QString &what, QString &text, VRequestStatus &status); // 116
    bool FindFolderByName(int32_t hParent, const QString &name, int32_t &hFolder, VRequestStatus &status); // 226
    bool GetFolderDocumentList(int32_t hFolder, VDocumentRecordArray &documents, VRequestStatus &status); // 242, no status
    bool FindFolder(const QString &name, int32_t value1, int32_t value2, int32_t &hFolder, int32_t &result1,
                    int32_t &result2, QList<int32_t> &found, VRequestStatus &status);              // 902
    // Forwarders kept for their callers.
    bool GetDocumentListOfFolder(int32_t hFolder, VDocumentRecordArray &documents, VRequestStatus &status)
    {
        return GetFolderDocumentList(hFolder, documents, status);
    }
    bool GetSubFoldersOfFolder(int32_t hFolder, VFolderRecordArray &folders, VRequestStatus &status)
    {
        return GetSubFolders(hFolder, folders, status);
    }
    bool GetFolderInfo(int32_t hFolder, VFolderRecord &folder, VRequestStatus &status)
    {
        return GetFolder(hFolder, folder, status);
    }

    // --- documents -----------------------------------------------------------
    bool GetDocumentCount(int32_t hFolder, int32_t &count, VRequestStatus &status);                 // 200
    bool GetDocumentIds(int32_t hFolder, QList<int32_t> &ids, VRequestStatus &status);              // 201, no status
    // version 0: the active version.
    bool GetDocument(int32_t hDoc, int32_t version, VDocumentRecord &document, VRequestStatus &status); // 202
    bool GetDocumentInfo(int32_t hDoc, int32_t version, VDocumentRecord &document, VRequestStatus &status)
    {
        return GetDocument(hDoc, version, document, status);
    }
    // Writes the version's file into the caller's open file, which ends up
    // exactly as long as the file on the server.
    bool GetDocumentFile(int32_t hDoc, int32_t version, QIODevice &file, VRequestStatus &status); // 203
    bool CreateDocument(const VDocumentRecord &document, VDocumentRecord &stored, VRequestStatus &status); // 204
    bool DeleteDocument(int32_t hFolder, int32_t hDoc, VRequestStatus &status);                     // 205
    bool RenameDocument(int32_t hDoc, int32_t version, const QString &name, VRequestStatus &status); // 206
    bool MoveDocument(int32_t hDoc, int32_t hOldFolder, int32_t hNewFolder, VRequestStatus &status); // 207
    bool LinkDocument(int32_t hDoc, int32_t hFolder, VRequestStatus &status);                       // 208
    bool ReleaseDocument(const VURL &document, VRequestStatus &status);                             // 209
    bool TakeDocument(const VTakeRecord &take, VRequestStatus &status);                             // 210
    // Sends the caller's open file from its start. modified: the file time
    // to record (invalid: the file's own, else now); flags: VUploadHeader's.
    bool PutDocumentFile(int32_t hDoc, QFileDevice &file, const QString &comment, const QDateTime &modified,
                         int32_t flags, VRequestStatus &status);                                   // 212
    // The same for bytes read ahead from the file at sourcePath (a file
    // whose size says nothing of what its read gives); modified invalid: now.
    bool PutDocumentFile(int32_t hDoc, QIODevice &data, const QString &sourcePath, const QString &comment,
                         const QDateTime &modified, int32_t flags, VRequestStatus &status);
    bool GetSubordinateDocuments(int32_t hDoc, QList<VCompoundLink> &links, VRequestStatus &status); // 220
    bool AddSubordinateDocument(const VCompoundLink &link, VRequestStatus &status);                 // 221
    bool GetVersions(int32_t hDoc, QList<VVersionRecord> &versions, VRequestStatus &status);        // 224
    // The document's record at each of its versions, by version number.
    bool GetVersionDocuments(int32_t hDoc, QList<VDocumentRecord> &documents, VRequestStatus &status); // 249
    bool SetActiveVersion(int32_t hDoc, int32_t version, VRequestStatus &status);                   // 225
    bool FindDocumentByName(int32_t hFolder, const QString &name, int32_t &hDoc, VRequestStatus &status); // 227
    bool DeleteVersion(int32_t hDoc, int32_t version, VRequestStatus &status);                      // 228
    bool SetVersionComment(int32_t hDoc, int32_t version, const QString &text, VRequestStatus &status); // 230
    bool CreateDocumentFromTemplate(const VURL &templ, const VDocumentRecord &document, VDocumentRecord &stored,
                                    VRequestStatus &status);                                      // 231
    bool SetDocumentProperty(int32_t hDoc, int32_t version, const QString &name, const QString &value,
                             VRequestStatus &status);                                             // 232
    bool GetDocumentProperty(int32_t hDoc, int32_t version, const QString &name, QString &value,
                             VRequestStatus &status);                                             // 233
    bool GetDocumentsByVURL(const QList<VURL> &references, VDocumentRecordArray &documents,
                            VRequestStatus &status);                                              // 234, no status
    bool SignDocument(const VURL &document, const QString &resolution, const QString &comment,
                      VRequestStatus &status);                                                    // 235
    bool RemoveSignature(const VURL &document, const QString &text, VRequestStatus &status);       // 236
    bool GetDocumentState(const VURL &document, VDocumentState &state, VRequestStatus &status);    // 237
    bool SetDocumentFlags(const VURL &document, uint32_t flags, int32_t value, VRequestStatus &status); // 238
    bool GetDocumentStatistics(const VURL &document, VDocumentStatistics &statistics, VRequestStatus &status); // 239
    bool RemoveSubordinateDocument(int32_t hDoc, int32_t hPart, VRequestStatus &status);            // 241
    bool GetRegistrationNumber(const VURL &folder, int32_t kind, QString &number, VRequestStatus &status); // 243
    // Success: the number is already in use; failure 427: it is free.
    bool CheckRegistrationNumber(const VURL &folder, int32_t kind, const QString &number,
                                 VRequestStatus &status);                                         // 244
    bool SetResolution(const VResolution &resolution, VRequestStatus &status);                      // 245
    bool GetResolution(const VResolution &wanted, VResolution &resolution, VRequestStatus &status); // 247
    bool GetApprovals(const VURL &document, QList<VResolution> &approvals, VRequestStatus &status); // 248

    // --- users and groups ------------------------------------------------------
    bool GetUserName(int32_t userId, QString &name, VRequestStatus &status);                       // 300
    bool GetUser(int32_t userId, VUserInfo &user, VRequestStatus &status);                         // 301
    // The records of the given users and groups (at most
    // VRequestLimit::UsersPerRequest) in one request; ids the server does not
    // know are left out.
    bool GetUsers(const QList<int32_t> &ids, QList<VUserInfo> &users, VRequestStatus &status); // 313
    bool GetGroupMembers(int32_t groupId, QList<VUserListEntry> &members, VRequestStatus &status); // 302
    bool SetUser(int32_t userId, const VUserInfo &user, VRequestStatus &status);                   // 303
    bool RenameUserOrGroup(int32_t id, const QString &name, VRequestStatus &status);               // 304
    // kind: 0 a user, 1 a group; value: the server's (the group to join).
    // The administration views send the parent group first and the kind
    // last; the server tells the two forms apart.
    bool CreateUserOrGroup(int32_t kind, const QString &name, int32_t value, int32_t &newId,
                           VRequestStatus &status);                                               // 305
    bool MoveGroupMember(int32_t memberId, int32_t sourceGroupId, int32_t targetGroupId,
                         VRequestStatus &status);                                                 // 306
    bool AddGroupMember(int32_t memberId, int32_t sourceGroupId, int32_t targetGroupId,
                        VRequestStatus &status);                                                  // 307
    bool RemoveGroupMember(int32_t groupId, int32_t memberId, VRequestStatus &status);             // 308
    bool DeleteUserOrGroup(int32_t id, VRequestStatus &status);                                    // 309
    bool ChangePassword(int32_t userId, const QString &oldPassword, const QString &newPassword,
                        VRequestStatus &status);                                                  // 310
    // Every user and group, then the memberships as (group, member) pairs.
    bool GetUsersAndGroups(QList<VUserListEntry> &entries, QList<VIdPair> &memberships,
                           VRequestStatus &status);                                               // 311
    bool FindUserByName(const QString &name, int32_t &id, VRequestStatus &status);                 // 312

    // --- security classes and access rights ------------------------------------
    bool GetAccessRights(int32_t classId, VAccessRights &rights, VRequestStatus &status);          // 600
    bool GetSecurityClasses(VNameList &classes, VRequestStatus &status);                           // 601
    bool DeleteSecurityClass(int32_t classId, VRequestStatus &status);                             // 602
    bool DuplicateSecurityClass(int32_t classId, int32_t &newClassId, VRequestStatus &status);     // 603
    bool RenameSecurityClass(int32_t classId, const QString &name, VRequestStatus &status);         // 604
    // Sends the set of one right (its bit) of rights; the wire names the
    // right by its index. A value that is not one of the nine bits fails
    // with -1 and sends nothing.
    bool SetSecurityClassRight(int32_t classId, int32_t right, const VAccessRights &rights,
                               VRequestStatus &status);                                           // 605
    bool CreateSecurityClass(const QString &name, int32_t &classId, VRequestStatus &status);       // 606
    bool SetObjectAccessRights(const VURL &object, const VAccessRights &rights, VRequestStatus &status); // 611
    bool GetFolderRightsInfo(int32_t hFolder, int32_t value1, int32_t value2, VFolderRightsList &rows,
                             VRequestStatus &status);                                             // 613
    bool SetObjectRightsEx(int32_t value1, const VFolderRightsRow &row, int32_t value2, int32_t value3,
                           VRequestStatus &status);                                               // 614
    bool SetUserObjectRights(int32_t hFolder, int32_t value, const VFolderRightsList &rows,
                             VRequestStatus &status);                                             // 615
    bool SetChildObjectRights(const VURL &folder, VRequestStatus &status);                         // 616
    bool ResetChildObjectRights(int32_t hFolder, VRequestStatus &status);                          // 617
    bool SetObjectSecurityClass(const VURL &object, int32_t classId, VRequestStatus &status);      // 618
    bool GetObjectSecurityClass(const VURL &object, int32_t &classId, VRequestStatus &status);     // 619

    // --- administration ----------------------------------------------------------
    // (document handle, version number) of each document the user holds.
    bool GetTakenDocuments(int32_t userId, QList<VIdPair> &documents, VRequestStatus &status);      // 700
    bool GetConnectedUsers(QList<VConnectedUser> &users, VRequestStatus &status);                  // 702
    // The connection as its row names it: user id and thread id.
    bool DisconnectUser(int32_t userId, int32_t threadId, VRequestStatus &status);                 // 703
    // detail: 1 changes, 2 also views, 3 everything; period in days;
    // operation: a request code, 0 any.
    bool GetLog(const VURL &object, const VURL &user, int32_t detail, int32_t period, int32_t operation,
                QList<VLogRecord> &records, VRequestStatus &status);                              // 704
    bool WriteLog(const QString &text, VRequestStatus &status);                                    // 705

    // --- messages, value lists and constants ----------------------------------
    // flags: delivery ways (0x1 through the archive, 0x2 e-mail, 0x4 pager).
    bool SendMessage(const VMessage &message, int32_t flags, VRequestStatus &status);         // 800
    bool ReceiveMessage(VMessage &message, VRequestStatus &status);                           // 801
    bool GetValueList(const QString &name, QStringList &values, VRequestStatus &status);       // 802
    bool GetMessageCount(int32_t &count, VRequestStatus &status);                              // 803
    bool GetObjectValue(const VURL &object, int32_t what, int32_t &value, VRequestStatus &status); // 808
    bool SetConstant(const QString &name, const QString &value, VRequestStatus &status);       // 809
    bool GetConstant(const QString &name, QString &value, VRequestStatus &status);             // 810

    // --- search ----------------------------------------------------------------
    // Indexes from 0, both inclusive; one text fragment per record.
    bool GetSearchResults(int32_t search, int32_t first, int32_t last, VDocumentRecordArray &documents,
                          QStringList &fragments, VRequestStatus &status);                    // 904
    bool EndSearch(int32_t search, VRequestStatus &status);                                    // 905
    // The result set stays open on the server until EndSearch.
    bool StartSearch(const VSearchQuery &query, int32_t &search, int32_t &hits, VRequestStatus &status); // 906
    bool SaveSearchResults(int32_t search, int32_t first, int32_t last, int32_t hFolder,
                           VRequestStatus &status);                                           // 907
    // The digest is an HTML text.
    bool GetDigest(const QString &subject, int32_t count, QString &text, VRequestStatus &status); // 908
    // type: 'F' folder or 'D' document. Every failure becomes (-1, "Object not found").
    bool FindObject(const QString &name, const VURL &parent, char type, VURL &found, VRequestStatus &status); // 909

    // --- assignments -----------------------------------------------------------
    bool DeleteTask(const VURL &task, VRequestStatus &status);                                 // 1001
    // Stamps the task's store time with the current time before sending.
    bool CreateTask(VTaskInfo &task, const QString &text, const QString &report, VRequestStatus &status); // 1002
    bool GetTasks(const VTaskFilter &filter, QList<VTaskInfo> &tasks, VRequestStatus &status); // 1003
    bool GetTask(const VURL &task, VTaskInfo &info, QString &text, QString &report, VRequestStatus &status); // 1004

    // --- reports -----------------------------------------------------------------
    bool GetReport0(const VReportPeriod &period, QList<VRegistrationRow> &rows, VRequestStatus &status); // 3000
    bool GetReport1(const VReportFilter &filter, VDocumentRecordArray &documents, QList<VTaskInfo> &tasks,
                    VRequestStatus &status);                                                  // 3001
    bool GetReport2(const VReportPeriod &period, QList<VDepartmentExecutionRow> &rows, VRequestStatus &status); // 3002
    bool GetReport3(const VReportPeriod &period, QList<VNamedFlag> &rows, VRequestStatus &status); // 3003
    // The totals record, then one row per executor.
    bool GetReport4(const VReportPeriod &period, VExecutionTable &totals, QList<VExecutionTable> &rows,
                    VRequestStatus &status);                                                  // 3004

    // --- extended requests (2000) ---------------------------------------------
    bool SetRecognitionState(int32_t hDoc, int32_t version, int32_t state, int32_t strategy,
                             VRequestStatus &status);                                             // 2000/10
    bool GetRecognitionState(int32_t hDoc, int32_t version, int32_t &state, int32_t &strategy,
                             VRequestStatus &status);                                             // 2000/11
    bool GetRecognizedFile(int32_t hDoc, int32_t version, QFileDevice &file, VRequestStatus &status); // 2000/12

    // Largest block of a file transfer the client accepts: a block is held
    // in memory whole.
    static constexpr uint32_t kMaxTransferBlock = 64u * 1024 * 1024;

    // The block size uploads announce in their header. Every block waits for
    // the server's status, so larger blocks need fewer round trips; our
    // server accepts up to kMaxUploadBlock, older servers the classic
    // VUploadHeader::kBlockSize, which the setting can ask for.
    static constexpr uint32_t kDefaultUploadBlock = 1024u * 1024;
    static constexpr uint32_t kMinUploadBlock = 4096;
    static constexpr uint32_t kMaxUploadBlock = 16u * 1024 * 1024;
    // Kept within kMinUploadBlock .. kMaxUploadBlock.
    void SetUploadBlockSize(uint32_t bytes);
    uint32_t UploadBlockSize() const { return m_uploadBlock; }
    // The system error (errno) with which the file of the last download
    // could not be written; 0 when it was written.
    int FileWriteError() const { return m_fileWriteError; }
    // Tests: the files of downloads are written into a full disk (the
    // blocks go to "/dev/full") while this is set.
    static void SetFullDiskForTests(bool full);

private:
    // True, with the status failed, when secrets must not go out on this connection.
    bool RefusesSecrets(VRequestStatus &status) const;
    bool TrustsServerKey(const VNetIO &net, VRequestStatus &status) const;
    friend class VServerRequest;
    // After the status word 1 of a download: sizes, blocks, final status.
    void ReceiveFile(QIODevice &file, VRequestStatus &status);
    // Sends an extended request; with reply, reads the two integers of the
    // answer into first and second.
    bool Extended(const VParameterList &request, int32_t *first, int32_t *second, VRequestStatus &status);
    void ReportProgress(int32_t phase, int32_t value) const
    {
        if (m_progress)
            m_progress(phase, value);
    }

    VIO *m_transport;
    VServerKeyPins *m_pins = nullptr;
    QString m_profile;
    mutable bool m_askedAboutKey = false;
    int32_t m_busy = 0;
    bool m_transferring = false;
    int m_fileWriteError = 0;
    int32_t m_refusedRequests = 0;
    int32_t m_serverFlags = 0;
    int32_t m_versionAnswer1 = 0;
    int32_t m_versionAnswer2 = 0;
    uint32_t m_uploadBlock = kDefaultUploadBlock;
    VSessionProgressCallback m_progress;
    VAnswerCache m_answers;
};
