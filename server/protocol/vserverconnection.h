#pragma once

#include "varchive.h"
#include "vserverguards.h"
#include "vserversearches.h"

#include "vbytebuffer.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class VConnectionTable;
class VLoginThrottle;
class VIO;
class VNetIO;
class VServerError;

// One client connection of the document server: the connection descriptor
// exchange, then requests until the client logs out or goes away. A request
// is read whole before it is answered, so a refusal (status 4) leaves the
// stream in step; anything the server cannot follow (an unknown operation,
// an absurd length, a broken transfer) ends this connection only.
class VServerConnection
{
public:
    // table: the server's live connections, where this one is listed as
    // connectionId (none when served alone).
    // guards: the server's shared limits (null: the default policy and a
    // throttle of this connection's own).
    VServerConnection(const QString &dataFolder, bool encryption, VNetIO &transport, VConnectionTable *table = nullptr,
                      int32_t connectionId = 0, const VServerGuards *guards = nullptr);
    ~VServerConnection();

    void Run();
    // Ends the read snapshot the connection keeps between requests once it
    // is too old to be reused, unless a request is being served: a client
    // that went quiet holds back no checkpoint. Safe from any thread while
    // the connection lives.
    void ReleaseIdleSnapshot();

    // Largest block the server accepts in an upload, and sends in a download.
    static constexpr uint32_t kMaxBlockSize = 16u * 1024 * 1024;
    static constexpr uint32_t kBlockSize = 131072;
    // Echo and test transfers: more than this ends the connection.
    static constexpr int32_t kMaxTestBytes = 16 * 1024 * 1024;
    static constexpr int kMaxFailedLogins = 5;

private:
    // What a request does once its arguments are read: the caller's lambda,
    // called where it stands (every request passes one, and a copy would
    // cost an allocation for each).
    class Work
    {
    public:
        template <class F>
            requires(!std::is_same_v<std::remove_cvref_t<F>, Work>)
        Work(F &&work) // NOLINT(google-explicit-constructor): passed as a lambda
            : m_work(std::addressof(work))
            , m_call([](const void *w) { (*static_cast<const std::remove_reference_t<F> *>(w))(); })
        {
        }
        void operator()() const { m_call(m_work); }

    private:
        const void *m_work;
        void (*m_call)(const void *);
    };
    // Runs what a request asks once its arguments are read: a VServerError
    // becomes status 4 with its code and text, a failure of the store the
    // code 500; the connection goes on.
    void Answer(Work work);
    void ReplyOk();
    void ReplyFailure(int32_t code, const QString &text);
    void RequireLogin();
    bool Dispatch(int32_t operation);

    // connection and server
    void Echo();
    void TestReceive();
    void TestSend();
    void GetServerInfo();
    void Login();
    void GetServerText();
    void Extended();
    // folders
    void DeleteFolder();
    void RenameFolder();
    void CreateFolder();
    void MoveFolder();
    void GetSubFolders();
    void GetFolder();
    void GetParentFolder();
    void LinkFolder();
    void SetFolderWorkingDir();
    void GetFolderWorkingDir();
    void GetFolderWorkingDirTime();
    void GetFolderDocumentIds();
    void SetFolderFlags();
    void GetFolderDocuments();
    void GetFolderStatistics();
    void FindFolderByName();
    void GetFolderDocumentList();
    void FindFolder();
    // documents
    void GetDocumentCount();
    void GetDocumentIds();
    void GetDocument();
    void GetDocumentFile();
    void CreateDocument();
    void DeleteDocument();
    void RenameDocument();
    void MoveDocument();
    void LinkDocument();
    void ReleaseDocument();
    void TakeDocument();
    void PutDocumentFile();
    void GetSubordinateDocuments();
    void AddSubordinateDocument();
    void GetVersions();
    void GetVersionDocuments();
    void SetActiveVersion();
    void FindDocumentByName();
    void DeleteVersion();
    void SetVersionComment();
    void CreateDocumentFromTemplate();
    void SetDocumentProperty();
    void GetDocumentProperty();
    void GetDocumentsByVURL();
    void SignDocument();
    void RemoveSignature();
    void GetDocumentState();
    void SetDocumentFlags();
    void GetDocumentStatistics();
    void RemoveSubordinateDocument();
    void GetRegistrationNumber();
    void CheckRegistrationNumber();
    void SetResolution();
    void GetResolution();
    void GetApprovals();
    // users and groups
    void GetUserName();
    void GetUser();
    void GetUsers();
    void GetGroupMembers();
    void SetUser();
    void RenameUserOrGroup();
    void CreateUserOrGroup();
    void MoveGroupMember();
    void AddGroupMember();
    void RemoveGroupMember();
    void DeleteUserOrGroup();
    void ChangePassword();
    void GetUsersAndGroups();
    void FindUserByName();
    // security classes and access rights
    void GetAccessRights();
    void GetSecurityClasses();
    void DeleteSecurityClass();
    void DuplicateSecurityClass();
    void RenameSecurityClass();
    void SetSecurityClassRight();
    void CreateSecurityClass();
    void SetObjectAccessRights();
    void GetFolderRightsInfo();
    void SetObjectRightsEx();
    void SetUserObjectRights();
    void SetChildObjectRights();
    void ResetChildObjectRights();
    void SetObjectSecurityClass();
    void GetObjectSecurityClass();
    // administration
    void GetTakenDocuments();
    void GetConnectedUsers();
    void DisconnectUser();
    void GetLog();
    void WriteLog();

    // messages, value lists and constants
    void SendMessage();
    void ReceiveMessage();
    void GetValueList();
    void GetMessageCount();
    void GetObjectValue();
    void SetConstant();
    void GetConstant();
    // search
    void GetSearchResults();
    void EndSearch();
    void StartSearch();
    void SaveSearchResults();
    void GetDigest();
    void FindObject();
    // assignments
    void DeleteTask();
    void CreateTask();
    void GetTasks();
    void GetTask();
    // reports
    void GetReport0();
    void GetReport1();
    void GetReport2();
    void GetReport3();
    void GetReport4();

    // Sends the file of a version: status, sizes, blocks each answered by
    // the client, final status.
    void SendFile(int32_t document, int32_t version);
    // The documents of a folder the caller may see, as a packed array: sent
    // whole once read when it is short, else while it is read; withStatus:
    // after a status word, and a refusal is thrown before it.
    void SendFolderDocuments(int32_t folder, bool withStatus);
    // The operation code of the next request, however long the client idles.
    std::optional<int32_t> NextOperation();
    int32_t ReadInt();
    QString ReadString();
    static void RemoveFiles(const QStringList &files);

    // Reads of one object: refused as missing when the caller may not see it.
    void SeeFolder(int32_t folder, int32_t right = VRight::See);
    void SeeDocument(int32_t document, int32_t right = VRight::See);
    void Log(int32_t operation, const QString &objectRef, const QString &text);

    const VServerPolicy &Policy() const { return *m_guards.policy; }
    // Starts the time limit of a request (or of one block of a transfer).
    void StartDeadline();
    // Milliseconds left for the login (0 once run out); none when logged in
    // or without a limit.
    std::optional<int> LoginTimeLeft() const;
    void NoteLoggedIn();

    QString m_dataFolder;
    bool m_encryption;
    VServerGuards m_guards;
    std::unique_ptr<VServerPolicy> m_ownPolicy;
    std::unique_ptr<VLoginThrottle> m_ownThrottle;
    bool m_countedLoggedIn = false;
    VNetIO &m_io;
    VConnectionTable *m_table;
    int32_t m_connectionId;
    std::unique_ptr<VArchive> m_archive;
    // Held while the archive is in use: a request, the connection's start
    // and end, or ReleaseIdleSnapshot from the server.
    std::mutex m_archiveMutex;
    VCaller m_caller;
    bool m_loggedIn = false;
    // When the descriptor exchange ended: the login time counts from there.
    std::optional<std::chrono::steady_clock::time_point> m_handshakeDone;
    bool m_replyStarted = false;
    int m_failedLogins = 0;
    bool m_closing = false;
    VServerSearches m_searches;
    // A record or a short list packed for the reply, its memory kept from
    // request to request.
    VByteBuffer m_packed{4096};
};
