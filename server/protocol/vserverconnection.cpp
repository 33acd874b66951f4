/*
 * Serves one client connection from the handshake to the close. Run waits for an operation number,
 * takes m_archiveMutex, refreshes the caller's rights and lets Dispatch pick the handler. A
 * handler typically reads its arguments from m_io first and then works inside Answer, which turns
 * refusals and store failures into failure replies. The batched reply is flushed once the mutex is
 * free. Login sets m_loggedIn and m_caller, which later requests rely on, and m_replyStarted tells
 * whether a failure can still be reported. Errors that leave the stream out of step travel up to
 * Run and end the connection.
 */
#include "vserverconnection.h"

#include "vconnectionlimits.h"
#include "vconnectiontable.h"
#include "vfieldcheck.h"
#include "vloginthrottle.h"
#include "vservererror.h"
#include "vserverwire.h"

#include "vciphersession.h"
#include "vioexception.h"
#include "vnetio.h"
#include "vprotocol.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <cerrno>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcConnection, "tessivo.server.connection")

const char kServerText[] = "Сервер документов Tessivo";

// A request the server cannot follow: the stream is out of step.
class ProtocolBreak : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

// The guards are copied, and a missing policy or throttle is replaced by one this connection owns.
// A throttle made here sees the failures of this connection alone. The limits and the table may
// stay null, so their uses are tested first.
VServerConnection::VServerConnection(const QString &dataFolder, bool encryption, VNetIO &transport,
                                     VConnectionTable *table, int32_t connectionId, const VServerGuards *guards)
    : m_dataFolder(dataFolder), m_encryption(encryption), m_io(transport), m_table(table), m_connectionId(connectionId)
{
    if (guards)
        m_guards = *guards;
    if (!m_guards.policy) {
        m_ownPolicy = std::make_unique<VServerPolicy>();
        m_guards.policy = m_ownPolicy.get();
    }
    // The policy must be filled in before this point, because the throttle is built from it.
    if (!m_guards.throttle) {
        m_ownThrottle = std::make_unique<VLoginThrottle>(*m_guards.policy);
        m_guards.throttle = m_ownThrottle.get();
    }
}

VServerConnection::~VServerConnection()
{
    // The release goes by m_countedLoggedIn and not by m_loggedIn: Run clears the latter when the
    // user is gone, while the limits still count the connection as logged in.
    if (m_guards.limits)
        m_guards.limits->Release(m_guards.address, m_countedLoggedIn);
}

// Starts the clock for one request. With requestMs 30000 and 4000 ms of login time left the limit
// is 4000; with no login time left it is 1, because a deadline of 0 is how Run lifts the limit.
void VServerConnection::StartDeadline()
{
    int limit = Policy().requestMs;
    // Before the login a request cannot outlast the time left for it.
    if (const std::optional<int> left = LoginTimeLeft())
        limit = std::min(limit, std::max(*left, 1));
    m_io.SetDeadline(limit);
}

// Empty means that no login limit applies: the user is logged in, the policy sets none, or the
// handshake is not done. Zero means that the time is up.
std::optional<int> VServerConnection::LoginTimeLeft() const
{
    if (m_loggedIn || Policy().loginMs <= 0 || !m_handshakeDone)
        return std::nullopt;
    const auto left = *m_handshakeDone + std::chrono::milliseconds(Policy().loginMs) - std::chrono::steady_clock::now();
    // Rounding up makes 0.4 ms count as 1, so 0 is returned only when the time has really run out;
    // a negative rest also becomes 0.
    return static_cast<int>(std::max<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0));
}

void VServerConnection::NoteLoggedIn()
{
    // A second login on the same connection must not be counted again, since the destructor
    // releases it once.
    if (m_countedLoggedIn)
        return;
    m_countedLoggedIn = true;
    if (m_guards.limits)
        m_guards.limits->LoggedIn(m_guards.address);
}

// Runs the whole life of the connection on the calling thread and returns when it is over.
// Transport errors and broken requests are caught here, so they end the loop but still reach the
// work log entry and the close at the bottom.
void VServerConnection::Run()
{
    // Transport errors arrive as VIOException from here on, which is why the handlers read and
    // write without testing results.
    m_io.SetThrowOnError(1);
    // No request carries a value larger than an upload block: a client
    // cannot make its connection allocate more than that at a time.
    m_io.SetMaxValueBytes(kMaxBlockSize);
    // One limit for each receive of the whole connection, set once; between
    // requests the idle time applies instead, and a request once begun must
    // be done within its deadline.
    m_io.SetReadTimeout(Policy().requestMs);
    // The cipher session and the key pair have to be in place before AcceptEncryption negotiates
    // with the client.
    m_io.SetCryptEngine(std::make_unique<VCipherSession>());
    m_io.SetOwnKeyPair(m_guards.keyPair);
    // This must run on the serving thread, since gettid names the caller's own thread.
    // DisconnectUser later finds the connection by this id together with the user id.
    if (m_table)
        m_table->SetThread(m_connectionId, static_cast<int32_t>(::gettid()));
    VConnectionTable::RequestMarks *marks = m_table ? m_table->Marks(m_connectionId) : nullptr;
    bool loggedOut = false;
    try {
        // A connection that never finishes its descriptor holds a slot for
        // nothing: it gets a few seconds.
        m_io.SetDeadline(Policy().handshakeMs);
        m_io.AcceptEncryption(m_encryption ? 1 : 0);
        m_io.SetDeadline(0);
        // The login time counts from here, so a slow handshake does not use it up.
        m_handshakeDone = std::chrono::steady_clock::now();
        m_io.SetReadAhead(true);
        {
            // ReleaseIdleSnapshot looks at m_archive under the same mutex, so the pointer is set
            // under it too. The archive is opened only after the handshake, and a client that
            // fails there costs no store access.
            std::lock_guard serving(m_archiveMutex);
            m_archive = std::make_unique<VArchive>(m_dataFolder);
        }
        // Handlers end the connection by setting m_closing. It is tested only after the flush
        // below, so the last reply still goes out.
        while (!m_closing) {
            // The wait happens without the mutex; otherwise ReleaseIdleSnapshot could never get in
            // while the client is quiet.
            const std::optional<int32_t> next = NextOperation();
            if (!next) {
                // NextOperation gives the same empty result for both time limits, so the login
                // time is looked at again to log the right reason.
                if (LoginTimeLeft() == 0)
                    qCInfo(lcConnection) << "no login in time - closing the connection";
                else
                    qCInfo(lcConnection) << "idle too long - closing the connection";
                break;
            }
            const int32_t operation = *next;
            bool known = false;
            {
                // While it waited, the server may have ended its snapshot.
                std::lock_guard serving(m_archiveMutex);
                // Answer relies on this flag to know whether a failure may still be sent, so it
                // has to start clear for each request.
                m_replyStarted = false;
                // The reply leaves in one piece when the request ends (or
                // earlier when the client must answer in between).
                m_io.BeginBatch();
                // Everything a request reads comes from one snapshot of the
                // archive, and its rights work stays valid while nothing that
                // decides rights has changed since the last request.
                VArchive::RequestScope scope(*m_archive);
                // Rights and memberships may have changed since the last
                // request; a user deleted or disabled meanwhile is served no
                // more.
                if (m_loggedIn && !m_archive->RefreshCaller(m_caller)) {
                    qCInfo(lcConnection) << "user" << m_caller.userId << "is gone - closing the connection";
                    // Clearing the flag keeps the ending below from writing a logout for a user
                    // who no longer exists or is disabled. The request gets no reply.
                    m_loggedIn = false;
                    break;
                }
                // Remembered so that the ending can tell a requested logout from a connection that
                // broke off.
                if (operation == VOperation::Logout)
                    loggedOut = true;
                if (marks)
                    marks->Begin();
                known = Dispatch(operation);
                if (marks)
                    marks->End();
            }
            // The reply still belongs to the request and its deadline. It
            // leaves after the request's own ending, so that the thread goes
            // straight back to waiting once it is sent: the client it wakes
            // may be waiting for this processor.
            m_io.Flush();
            // The deadline belonged to the finished request; left running, it would cut into the
            // idle wait that follows.
            m_io.SetDeadline(0);
            // The arguments of an unknown operation have an unknown length, so the start of the
            // next request cannot be found and the connection has to end.
            if (!known) {
                qCWarning(lcConnection) << "unknown operation" << operation << "- closing the connection";
                break;
            }
        }
    } catch (const VIOException &error) {
        // The client went away or sent what cannot be read: only this
        // connection ends.
        if (error.Code() != VIOErrors::ConnectionClosed)
            qCInfo(lcConnection).noquote() << "connection ended:" << error.Where();
    } catch (const std::exception &error) {
        // Also a failure of the store while a reply was under way.
        qCWarning(lcConnection) << "connection ended:" << error.what();
    }
    // The loop's lock is already released on every path that leads here, and the log entry below
    // uses the archive again.
    std::lock_guard serving(m_archiveMutex);
    // The archive is still null when the handshake failed, and a connection that never logged in
    // has no logout to record.
    if (m_loggedIn && m_archive) {
        // This code stands outside the large try block, so a store failure here needs its own
        // catch or it would leave Run and skip the close.
        try {
            Log(VOperation::Logout, VWorkLogRef::User(m_caller.userId),
                loggedOut ? QStringLiteral("Выход из системы") : QStringLiteral("Соединение прервано"));
        } catch (const std::exception &error) {
            qCWarning(lcConnection) << "work log:" << error.what();
        }
    }
    // The client may already be gone, so throwing is switched off while the last bytes are flushed
    // and the connection is closed.
    VIOThrowGuard quiet(m_io, 0);
    m_io.Flush();
    m_io.Close();
}

// Lets go of a snapshot whose time is over while the client is quiet. The mutex is only tried: if
// it is taken, a request is using the archive and the snapshot must stay. Before the handshake
// ends there is no archive to look at.
void VServerConnection::ReleaseIdleSnapshot()
{
    std::unique_lock serving(m_archiveMutex, std::try_to_lock);
    if (serving && m_archive && m_archive->SnapshotTimeLeft().count() <= 0)
        m_archive->ReleaseSnapshot();
}

// Returns the next operation number with its deadline already running, or nothing when the idle or
// login time ended first. Transport errors other than an empty wake-up go on to Run.
std::optional<int32_t> VServerConnection::NextOperation()
{
    for (;;) {
        // Between requests a client may stay quiet for the idle time, and
        // before its login no longer than the login time left; once the
        // first byte of a request is in, the whole request must follow
        // within the request time, however it trickles.
        int wait = Policy().idleMs > 0 ? Policy().idleMs : -1;
        // With 600000 ms of idle time and 20000 ms of login time left the wait is 20000. Without
        // an idle limit wait is -1, which std::min would wrongly prefer, so the login time is then
        // taken directly.
        if (const std::optional<int> left = LoginTimeLeft()) {
            if (*left == 0)
                return std::nullopt;
            wait = wait < 0 ? *left : std::min(wait, *left);
        }
        if (m_io.WaitReadable(wait) != 1)
            return std::nullopt;
        // Started before the first read, so the operation number, the arguments, the work and the
        // reply share one time limit.
        StartDeadline();
        // Comparing this count after a timeout separates a wake-up without data from a request
        // that stopped halfway; the second must end the connection.
        const uint64_t before = m_io.RawBytesReceived();
        try {
            int32_t operation = 0;
            m_io.Get(operation);
            return operation;
        } catch (const VIOException &error) {
            // Readable yet nothing came and the deadline still runs: the wait
            // woke for nothing, so the idle wait starts over.
            if (error.Code() != VIOErrors::FromErrno(ETIMEDOUT) || m_io.RawBytesReceived() != before)
                throw;
            // The deadline is lifted before waiting again. The idle time starts afresh, but the
            // login time goes on falling, because it is measured from the handshake.
            m_io.SetDeadline(0);
        }
    }
}

// Writes the entry under m_caller, so Login has to set m_caller before it calls this.
void VServerConnection::Log(int32_t operation, const QString &objectRef, const QString &text)
{
    m_archive->LogAction(m_caller.userId, operation, objectRef, text);
}

void VServerConnection::SeeFolder(int32_t folder, int32_t right)
{
    m_archive->RequireFolderRight(folder, right, m_caller);
}

void VServerConnection::SeeDocument(int32_t document, int32_t right)
{
    m_archive->RequireDocumentRight(document, right, m_caller);
}

// From this call on a refusal can no longer be reported, so a handler does everything that may
// fail first and calls this just before it writes its result.
void VServerConnection::ReplyOk()
{
    m_replyStarted = true;
    m_io.Put(VReplyStatus::Success);
}

// The order on the wire is status, code, text. The flag is set before the first write, so a reply
// that breaks off midway also counts as begun.
void VServerConnection::ReplyFailure(int32_t code, const QString &text)
{
    m_replyStarted = true;
    m_io.Put(VReplyStatus::Failure);
    m_io.Put(code);
    m_io.PutString(text);
}

// Runs the part of a handler that may refuse. The arguments must have been read before, or the
// unread ones would be taken for the next operation after a failure reply. Only refusals and store
// errors are handled here; transport errors and other exceptions pass on to Run.
void VServerConnection::Answer(Work work)
{
    try {
        work();
        return;
    } catch (const VServerError &error) {
        // The client has already been told of success and would read a failure status as part of
        // the result, so ending the connection is the only way out.
        if (m_replyStarted)
            throw ProtocolBreak("refusal after the reply began");
        ReplyFailure(error.Code(), error.Text());
    } catch (const VSqlError &error) {
        // The details go to the server's log only; the client gets one of two general texts.
        qCCritical(lcConnection) << "store failure:" << error.what();
        if (m_replyStarted)
            throw ProtocolBreak("store failure after the reply began");
        // The change was rolled back whole; the user can free space and try
        // again, which an internal error would not tell.
        ReplyFailure(VReplyCode::Internal, error.DiskFull() ? QStringLiteral("Недостаточно места на диске сервера.")
                                                            : QStringLiteral("Внутренняя ошибка сервера."));
    }
}

// Called inside Answer, where the throw becomes a NotLoggedIn reply and the connection stays
// usable.
void VServerConnection::RequireLogin()
{
    if (!m_loggedIn)
        throw VServerError(VReplyCode::NotLoggedIn, QStringLiteral("Подключение не авторизовано."));
}

// A failed read leaves by exception because Run switched throwing on, so the initial 0 is not a
// substitute for a missing argument.
int32_t VServerConnection::ReadInt()
{
    int32_t value = 0;
    m_io.Get(value);
    return value;
}

QString VServerConnection::ReadString()
{
    QString text;
    m_io.GetString(text);
    return text;
}

// The result of each removal is ignored, so a file that is already gone does not stop the rest
// from being removed.
void VServerConnection::RemoveFiles(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

// Each handler reads its own arguments, so a new case must consume exactly what the client sends
// for it. The result tells only whether the number is known: a request that was refused still
// returns true.
bool VServerConnection::Dispatch(int32_t operation)
{
    switch (operation) {
    case VOperation::Echo: Echo(); break;
    case VOperation::TestReceive: TestReceive(); break;
    case VOperation::TestSend: TestSend(); break;
    case VOperation::GetServerInfo: GetServerInfo(); break;
    case VOperation::Login: Login(); break;
    // Logout has no reply of its own. Run leaves its loop after this request and then writes the
    // log entry.
    case VOperation::Logout: m_closing = true; break;
    case VOperation::GetServerText: GetServerText(); break;
    case VOperation::Extended: Extended(); break;
    case VOperation::DeleteFolder: DeleteFolder(); break;
    case VOperation::RenameFolder: RenameFolder(); break;
    case VOperation::CreateFolder: CreateFolder(); break;
    case VOperation::MoveFolder: MoveFolder(); break;
    case VOperation::GetSubFolders: GetSubFolders(); break;
    case VOperation::GetFolder: GetFolder(); break;
    case VOperation::GetParentFolder: GetParentFolder(); break;
    case VOperation::LinkFolder: LinkFolder(); break;
    case VOperation::SetFolderWorkingDir: SetFolderWorkingDir(); break;
    case VOperation::GetFolderWorkingDir: GetFolderWorkingDir(); break;
    case VOperation::GetFolderWorkingDirTime: GetFolderWorkingDirTime(); break;
    case VOperation::GetFolderDocumentIds: GetFolderDocumentIds(); break;
    case VOperation::SetFolderFlags: SetFolderFlags(); break;
    case VOperation::GetFolderDocuments: GetFolderDocuments(); break;
    case VOperation::GetFolderStatistics: GetFolderStatistics(); break;
    case VOperation::FindFolderByName: FindFolderByName(); break;
    case VOperation::GetFolderDocumentList: GetFolderDocumentList(); break;
    case VOperation::FindFolder: FindFolder(); break;
    case VOperation::GetDocumentCount: GetDocumentCount(); break;
    case VOperation::GetDocumentIds: GetDocumentIds(); break;
    case VOperation::GetDocument: GetDocument(); break;
    case VOperation::GetDocumentFile: GetDocumentFile(); break;
    case VOperation::CreateDocument: CreateDocument(); break;
    case VOperation::DeleteDocument: DeleteDocument(); break;
    case VOperation::RenameDocument: RenameDocument(); break;
    case VOperation::MoveDocument: MoveDocument(); break;
    case VOperation::LinkDocument: LinkDocument(); break;
    case VOperation::ReleaseDocument: ReleaseDocument(); break;
    case VOperation::TakeDocument: TakeDocument(); break;
    case VOperation::PutDocumentFile: PutDocumentFile(); break;
    case VOperation::GetSubordinateDocuments: GetSubordinateDocuments(); break;
    case VOperation::AddSubordinateDocument: AddSubordinateDocument(); break;
    case VOperation::GetVersions: GetVersions(); break;
    case VOperation::GetVersionDocuments: GetVersionDocuments(); break;
    case VOperation::SetActiveVersion: SetActiveVersion(); break;
    case VOperation::FindDocumentByName: FindDocumentByName(); break;
    case VOperation::DeleteVersion: DeleteVersion(); break;
    case VOperation::SetVersionComment: SetVersionComment(); break;
    case VOperation::CreateDocumentFromTemplate: CreateDocumentFromTemplate(); break;
    case VOperation::SetDocumentProperty: SetDocumentProperty(); break;
    case VOperation::GetDocumentProperty: GetDocumentProperty(); break;
    case VOperation::GetDocumentsByVURL: GetDocumentsByVURL(); break;
    case VOperation::SignDocument: SignDocument(); break;
    case VOperation::RemoveSignature: RemoveSignature(); break;
    case VOperation::GetDocumentState: GetDocumentState(); break;
    case VOperation::SetDocumentFlags: SetDocumentFlags(); break;
    case VOperation::GetDocumentStatistics: GetDocumentStatistics(); break;
    case VOperation::RemoveSubordinateDocument: RemoveSubordinateDocument(); break;
    case VOperation::GetRegistrationNumber: GetRegistrationNumber(); break;
    case VOperation::CheckRegistrationNumber: CheckRegistrationNumber(); break;
    case VOperation::SetResolution: SetResolution(); break;
    case VOperation::GetResolution: GetResolution(); break;
    case VOperation::GetApprovals: GetApprovals(); break;
    case VOperation::GetUserName: GetUserName(); break;
    case VOperation::GetUser: GetUser(); break;
    case VOperation::GetUsers: GetUsers(); break;
    case VOperation::GetGroupMembers: GetGroupMembers(); break;
    case VOperation::SetUser: SetUser(); break;
    case VOperation::RenameUserOrGroup: RenameUserOrGroup(); break;
    case VOperation::CreateUserOrGroup: CreateUserOrGroup(); break;
    case VOperation::MoveGroupMember: MoveGroupMember(); break;
    case VOperation::AddGroupMember: AddGroupMember(); break;
    case VOperation::RemoveGroupMember: RemoveGroupMember(); break;
    case VOperation::DeleteUserOrGroup: DeleteUserOrGroup(); break;
    case VOperation::ChangePassword: ChangePassword(); break;
    case VOperation::GetUsersAndGroups: GetUsersAndGroups(); break;
    case VOperation::FindUserByName: FindUserByName(); break;
    case VOperation::GetAccessRights: GetAccessRights(); break;
    case VOperation::GetSecurityClasses: GetSecurityClasses(); break;
    case VOperation::DeleteSecurityClass: DeleteSecurityClass(); break;
    case VOperation::DuplicateSecurityClass: DuplicateSecurityClass(); break;
    case VOperation::RenameSecurityClass: RenameSecurityClass(); break;
    case VOperation::SetSecurityClassRight: SetSecurityClassRight(); break;
    case VOperation::CreateSecurityClass: CreateSecurityClass(); break;
    case VOperation::SetObjectAccessRights: SetObjectAccessRights(); break;
    case VOperation::GetFolderRightsInfo: GetFolderRightsInfo(); break;
    case VOperation::SetObjectRightsEx: SetObjectRightsEx(); break;
    case VOperation::SetUserObjectRights: SetUserObjectRights(); break;
    case VOperation::SetChildObjectRights: SetChildObjectRights(); break;
    case VOperation::ResetChildObjectRights: ResetChildObjectRights(); break;
    case VOperation::SetObjectSecurityClass: SetObjectSecurityClass(); break;
    case VOperation::GetObjectSecurityClass: GetObjectSecurityClass(); break;
    case VOperation::GetTakenDocuments: GetTakenDocuments(); break;
    case VOperation::GetConnectedUsers: GetConnectedUsers(); break;
    case VOperation::DisconnectUser: DisconnectUser(); break;
    case VOperation::GetLog: GetLog(); break;
    case VOperation::WriteLog: WriteLog(); break;
    case VOperation::SendMessage: SendMessage(); break;
    case VOperation::ReceiveMessage: ReceiveMessage(); break;
    case VOperation::GetValueList: GetValueList(); break;
    case VOperation::GetMessageCount: GetMessageCount(); break;
    case VOperation::GetObjectValue: GetObjectValue(); break;
    case VOperation::SetConstant: SetConstant(); break;
    case VOperation::GetConstant: GetConstant(); break;
    case VOperation::GetSearchResults: GetSearchResults(); break;
    case VOperation::EndSearch: EndSearch(); break;
    case VOperation::StartSearch: StartSearch(); break;
    case VOperation::SaveSearchResults: SaveSearchResults(); break;
    case VOperation::GetDigest: GetDigest(); break;
    case VOperation::FindObject: FindObject(); break;
    case VOperation::DeleteTask: DeleteTask(); break;
    case VOperation::CreateTask: CreateTask(); break;
    case VOperation::GetTasks: GetTasks(); break;
    case VOperation::GetTask: GetTask(); break;
    case VOperation::GetReport0: GetReport0(); break;
    case VOperation::GetReport1: GetReport1(); break;
    case VOperation::GetReport2: GetReport2(); break;
    case VOperation::GetReport3: GetReport3(); break;
    case VOperation::GetReport4: GetReport4(); break;
    default: return false;
    }
    return true;
}

// --- connection and server ---------------------------------------------------

void VServerConnection::Echo()
{
    // The length is checked before the buffer is allocated. A bad one ends the connection, because
    // the bytes that follow it could not be skipped reliably.
    const int32_t n = ReadInt();
    if (n < 0 || n > kMaxTestBytes)
        throw ProtocolBreak("echo length out of range");
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0)
        m_io.GetBytes(bytes.data(), n);
    // The status goes out after all bytes are in, and a length of 0 is answered by the status
    // alone.
    ReplyOk();
    if (n > 0)
        m_io.PutBytes(bytes.constData(), n);
}

// Sends n filler bytes after the status without repeating the length, since the client chose n
// itself.
void VServerConnection::TestReceive()
{
    const int32_t n = ReadInt();
    if (n < 0 || n > kMaxTestBytes)
        throw ProtocolBreak("test length out of range");
    ReplyOk();
    if (n > 0) {
        QByteArray bytes(n, '\x5A');
        m_io.PutBytes(bytes.constData(), n);
    }
}

// The bytes are read and dropped. Success is sent only after the last one, so it tells the client
// that all n arrived.
void VServerConnection::TestSend()
{
    const int32_t n = ReadInt();
    if (n < 0 || n > kMaxTestBytes)
        throw ProtocolBreak("test length out of range");
    if (n > 0) {
        QByteArray bytes(n, Qt::Uninitialized);
        m_io.GetBytes(bytes.data(), n);
    }
    ReplyOk();
}

// This stands outside Answer: the reply has no status word that could announce a failure, so a
// store error here ends the connection.
void VServerConnection::GetServerInfo()
{
    // No status word: the record is the whole answer.
    VServerWire::PutServerInfo(m_io, QString::fromUtf8(kServerText), m_archive->TemplatesFolder(),
                               m_archive->RootFolder());
}

void VServerConnection::GetServerText()
{
    // The value is not used, but it has to be read to keep the stream in step.
    ReadInt();
    m_io.PutString(QStringLiteral("%1 %2.%3").arg(QString::fromUtf8(kServerText)).arg(VProtocolVersion::Major).arg(VProtocolVersion::Minor));
}

// The order is throttle, password, account state, then the session. A refusal at any of the first
// three steps leaves m_loggedIn and m_caller as they were.
void VServerConnection::Login()
{
    VServerWire::Login login;
    VServerWire::GetLogin(m_io, login);
    Answer([&] {
        VLoginThrottle &throttle = *m_guards.throttle;
        // While guessing is slowed down the password is not even looked at,
        // so waiting is the only way on.
        if (const int wait = throttle.WaitMs(m_guards.address, login.userName); wait > 0) {
            // The seconds are rounded up: 1500 ms gives (1500 + 999) / 1000 = 2, and 1 ms gives 1,
            // so the user is never told to wait 0 seconds.
            throw VServerError(VReplyCode::LoginThrottled,
                               QStringLiteral("Слишком много неудачных попыток входа. Повторите через %1 с.")
                                   .arg((wait + 999) / 1000));
        }
        // Failures from other addresses only hold the answer back a little:
        // a guesser elsewhere never keeps the real user out.
        if (const int delay = throttle.DelayMs(login.userName); delay > 0)
            throttle.Pause(delay);
        const auto user = m_archive->Authenticate(login.userName, login.password);
        // The administrator mark starts as false and is left to RefreshCaller. An id of 0 stands
        // for a failed password check, and the short circuit below keeps it from reaching
        // RefreshCaller.
        VCaller caller{user ? user->id : 0, false};
        // A correct password is not enough: RefreshCaller also fails for a disabled user. Both
        // cases count as a failure and get the same answer.
        if (!user || !m_archive->RefreshCaller(caller)) {
            const VLoginThrottle::Failure failure = throttle.Failed(m_guards.address, login.userName);
            // A name that names nobody may be a password typed into the wrong
            // field: it is never written down.
            const int32_t named = m_archive->FindSubject(login.userName);
            const QString shown = named > 0 ? VFieldCheck::Printable(login.userName.left(64))
                                            : QStringLiteral("(неизвестное имя)");
            // Only the start of a burst and a lock are written down, so a long run of guesses does
            // not add an entry for every try.
            if (failure.startsBurst || failure.locks) {
                qCInfo(lcConnection).noquote() << "login refused for" << shown << "from" << m_guards.address
                                               << "failures:" << failure.failures;
                // LogAction is called directly with user 0, because nobody has logged in through
                // this attempt and Log would use m_caller.
                m_archive->LogAction(0, VOperation::Login, named > 0 ? VWorkLogRef::User(named) : QString(),
                                     failure.locks ? QStringLiteral("Отказ во входе: %1 (попыток: %2), вход с адреса "
                                                                    "%3 временно заблокирован")
                                                         .arg(shown)
                                                         .arg(failure.failures)
                                                         .arg(m_guards.address)
                                                   : QStringLiteral("Отказ во входе: %1").arg(shown));
            }
            // The refusal thrown below is still delivered, since Run flushes the reply before it
            // tests m_closing.
            if (++m_failedLogins >= kMaxFailedLogins)
                m_closing = true;
            throw VServerError(VReplyCode::LoginRefused, QStringLiteral("Неверное имя пользователя или пароль."));
        }
        throttle.Succeeded(m_guards.address, login.userName);
        // This must come before StartDeadline: LoginTimeLeft then returns nothing and the deadline
        // is the full request time.
        m_loggedIn = true;
        m_caller = caller;
        NoteLoggedIn();
        // The request ran under what was left of the login time; its answer
        // gets the time of an ordinary request.
        StartDeadline();
        if (m_table)
            m_table->SetUser(m_connectionId, user->id, user->name);
        // Written before ReplyOk, so a store failure here can still be answered with a failure.
        Log(VOperation::Login, VWorkLogRef::User(user->id), QStringLiteral("Вход в систему"));
        ReplyOk();
        VServerWire::PutLoginAnswer(m_io, user->id, user->homeFolder,
                                    VServerFlag::ExtendedRequests | (m_caller.isAdmin ? VServerFlag::Administrator : 0));
    });
}

// Carries a second set of operations whose arguments come as one named list. The list is read
// whole before Answer, so even an unknown operation leaves the stream in step and is merely
// refused, unlike an unknown number in Dispatch.
void VServerConnection::Extended()
{
    VServerWire::ParameterList request;
    VServerWire::GetParameters(m_io, request);
    // Missing keys get defaults: -1 for the operation and the document, 0 for the version.
    const int32_t operation = request.Int(QString::fromLatin1(VExtendedKey::Operation), -1);
    const int32_t document = request.Int(QString::fromLatin1(VExtendedKey::Document), -1);
    const int32_t version = request.Int(QString::fromLatin1(VExtendedKey::Version), 0);
    // Handled apart from the switch because its answer is a file and not the parameter list sent
    // at the end.
    if (operation == VExtendedOperation::GetRecognizedFile) {
        // The recognised text is not kept apart from the document's file.
        Answer([&] {
            RequireLogin();
            SendFile(document, version);
        });
        return;
    }
    Answer([&] {
        RequireLogin();
        VServerWire::ParameterList reply;
        switch (operation) {
        case VExtendedOperation::ClientVersion:
            // Major and minor are joined into one number: 3 and 7 become 3 * 100 + 7 = 307.
            if (m_table)
                m_table->SetClientVersion(m_connectionId, request.Int(QString::fromLatin1(VExtendedKey::ClientVersionMajor)) * 100 +
                                                              request.Int(QString::fromLatin1(VExtendedKey::ClientVersionMinor)));
            reply.items = {{QString::fromLatin1(VExtendedKey::ServerVersionMajor), 1, VProtocolVersion::Major, {}},
                           {QString::fromLatin1(VExtendedKey::ServerVersionMinor), 1, VProtocolVersion::Minor, {}}};
            break;
        case VExtendedOperation::SetRecognitionState:
            m_archive->SetRecognitionState(document, version, request.Int(QString::fromLatin1(VExtendedKey::RecognitionState)),
                                           request.Int(QString::fromLatin1(VExtendedKey::RecognitionStrategy)), m_caller);
            // This operation answers with the bare status, so it returns before the shared reply
            // below would add a list.
            ReplyOk();
            return;
        case VExtendedOperation::GetRecognitionState: {
            // RecognitionState is not given the caller, so the right to the document has to be
            // checked here first.
            SeeDocument(document);
            const auto [status, strategy] = m_archive->RecognitionState(document, version);
            reply.items = {{QString::fromLatin1(VExtendedKey::RecognitionState), 1, status, {}}, {QString::fromLatin1(VExtendedKey::RecognitionStrategy), 1, strategy, {}}};
            break;
        }
        default:
            throw VServerError(VReplyCode::UnknownOperation, QStringLiteral("Неизвестная операция."));
        }
        // Shared by the cases that fill reply. It stands after the switch so that a refusal in any
        // case comes before the status.
        ReplyOk();
        VServerWire::PutParameters(m_io, reply);
    });
}
