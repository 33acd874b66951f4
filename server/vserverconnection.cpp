/*
 * Serves one client from handshake to close. Run prepares the transport, opens the archive and
 * then loops, reading an operation number that Dispatch maps to a handler. Handlers such as Login
 * and Extended read their arguments first and then work inside Answer, which turns a refusal or
 * store error into a failure reply so that the loop can go on. m_replyStarted marks the point
 * after which that is no longer possible and the connection must end. Login sets m_loggedIn and
 * m_caller, which Run refreshes before each later request and which the rights checks and the work
 * log use.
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

#include <QFile>
#include <QLoggingCategory>

#include <stdexcept>

#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcConnection, "tessivo.server.connection")

constexpr int32_t kStatusOk = 1;
constexpr int32_t kStatusFailed = 4;
// Bits of the flag word in the login answer: an administrator gets 0x8000 | 0x0001 = 0x8001, other
// users 0x8000.
constexpr int32_t kFlagAdministrator = 0x0001;
constexpr int32_t kFlagExtendedRequests = 0x8000;
// What the version announcement answers.
constexpr int32_t kServerVersionMajor = 2;
constexpr int32_t kServerVersionMinor = 6;

const char kServerText[] = "Сервер документов Tessivo";

// A request the server cannot follow: the stream is out of step.
class ProtocolBreak : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

// The guards are copied, and a missing policy or throttle is replaced by one this connection owns,
// so later code uses both without a null check. The address limits stay optional and are tested at
// each use. A throttle made here counts the failures of this connection only.
VServerConnection::VServerConnection(const QString &dataFolder, bool encryption, VNetIO &transport,
                                     VConnectionTable *table, int32_t connectionId, const VServerGuards *guards)
    : m_dataFolder(dataFolder), m_encryption(encryption), m_io(transport), m_table(table), m_connectionId(connectionId)
{
    if (guards)
        m_guards = *guards;
    // The policy must be settled before the throttle, because VLoginThrottle keeps a reference to
    // it, not a copy.
    if (!m_guards.policy) {
        m_ownPolicy = std::make_unique<VServerPolicy>();
        m_guards.policy = m_ownPolicy.get();
    }
    if (!m_guards.throttle) {
        m_ownThrottle = std::make_unique<VLoginThrottle>(*m_guards.policy);
        m_guards.throttle = m_ownThrottle.get();
    }
}

// Passes on whether this connection was counted as logged in, so the release can match what
// NoteLoggedIn reported.
VServerConnection::~VServerConnection()
{
    if (m_guards.limits)
        m_guards.limits->Release(m_guards.address, m_countedLoggedIn);
}

void VServerConnection::StartDeadline()
{
    m_io.SetDeadline(Policy().requestMs);
}

void VServerConnection::NoteLoggedIn()
{
    // A second login on the same connection must not be counted again.
    if (m_countedLoggedIn)
        return;
    m_countedLoggedIn = true;
    if (m_guards.limits)
        m_guards.limits->LoggedIn(m_guards.address);
}

void VServerConnection::Run()
{
    // The reads and writes below do not check results: a failure has to arrive as an exception,
    // which ends the loop.
    m_io.SetThrowOnError(1);
    // No request carries a value larger than an upload block: a client
    // cannot make its connection allocate more than that at a time.
    m_io.SetMaxValueBytes(kMaxBlockSize);
    m_io.SetReadTimeout(Policy().requestMs);
    m_io.SetCryptEngine(std::make_unique<VCipherSession>());
    m_io.SetOwnKeyPair(m_guards.keyPair);
    // gettid names the calling thread, so this belongs in Run, on the thread that serves the
    // client, and not in the constructor.
    if (m_table)
        m_table->SetThread(m_connectionId, static_cast<int32_t>(::gettid()));
    bool loggedOut = false;
    try {
        // A connection that never finishes its descriptor holds a slot for
        // nothing: it gets a few seconds.
        m_io.SetDeadline(Policy().handshakeMs);
        m_io.AcceptEncryption(m_encryption ? 1 : 0);
        m_io.SetDeadline(0);
        // Opened only after the handshake, so a peer that fails it costs no archive; the handlers
        // rely on it being set.
        m_archive = std::make_unique<VArchive>(m_dataFolder);
        while (!m_closing) {
            // Between requests a client may stay quiet for the idle time; once
            // the first byte of a request is in, the whole request must follow
            // within the request time, however it trickles.
            if (m_io.WaitReadable(Policy().idleMs > 0 ? Policy().idleMs : -1) != 1) {
                qCInfo(lcConnection) << "idle too long - closing the connection";
                break;
            }
            StartDeadline();
            int32_t operation = 0;
            m_io.Get(operation);
            // Cleared for each request; left over from the previous reply, it would make Answer
            // treat an ordinary refusal as a broken stream.
            m_replyStarted = false;
            // Rights and memberships may have changed since the last request;
            // a user deleted or disabled meanwhile is served no more.
            if (m_loggedIn && !m_archive->RefreshCaller(m_caller)) {
                qCInfo(lcConnection) << "user" << m_caller.userId << "is gone - closing the connection";
                // Keeps the code after the loop from writing a closing log entry for a user who is
                // gone.
                m_loggedIn = false;
                break;
            }
            if (operation == 501)
                loggedOut = true;
            if (m_table)
                m_table->BeginRequest(m_connectionId);
            const bool known = Dispatch(operation);
            m_io.SetDeadline(0);
            if (m_table)
                m_table->EndRequest(m_connectionId);
            // The arguments of an unknown operation have an unknown length, so the start of the
            // next request cannot be found. No reply is sent.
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
    // Reached after a logout, an idle timeout or an error alike. Only operation 501 sets
    // loggedOut, so an idle timeout is logged as a broken connection. A failure to log is caught
    // here so that the transport is still closed below.
    if (m_loggedIn && m_archive) {
        try {
            Log(501, QStringLiteral("U%1").arg(m_caller.userId),
                loggedOut ? QStringLiteral("Выход из системы") : QStringLiteral("Соединение прервано"));
        } catch (const std::exception &error) {
            qCWarning(lcConnection) << "work log:" << error.what();
        }
    }
    // Throwing is switched off for the close, since the line may already be broken and nothing
    // here would catch the error.
    VIOThrowGuard quiet(m_io, 0);
    m_io.Close();
}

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

void VServerConnection::ReplyOk()
{
    // Set before the write, so a Put that fails halfway also counts as a reply begun.
    m_replyStarted = true;
    m_io.Put(kStatusOk);
}

void VServerConnection::ReplyFailure(int32_t code, const QString &text)
{
    m_replyStarted = true;
    // A failure travels as the status 4, then the code, then the text; a success is the status 1
    // followed by whatever the operation returns.
    m_io.Put(kStatusFailed);
    m_io.Put(code);
    m_io.PutString(text);
}

// Runs work and answers its VServerError with the error's own code and text, but a VSqlError only
// with a general message, its detail going to the server's log. Either one after ReplyOk becomes a
// ProtocolBreak, because the client would read a failure status as part of the result. Other
// exceptions, such as a lost connection, pass through to Run.
void VServerConnection::Answer(const std::function<void()> &work)
{
    try {
        work();
        return;
    } catch (const VServerError &error) {
        if (m_replyStarted)
            throw ProtocolBreak("refusal after the reply began");
        ReplyFailure(error.Code(), error.Text());
    } catch (const VSqlError &error) {
        qCCritical(lcConnection) << "store failure:" << error.what();
        if (m_replyStarted)
            throw ProtocolBreak("store failure after the reply began");
        ReplyFailure(VServerCode::Internal, QStringLiteral("Внутренняя ошибка сервера."));
    }
}

// Throws its refusal, so it has to be called inside Answer and before ReplyOk.
void VServerConnection::RequireLogin()
{
    if (!m_loggedIn)
        throw VServerError(VServerCode::NotLoggedIn, QStringLiteral("Подключение не авторизовано."));
}

int32_t VServerConnection::ReadInt()
{
    // A failed read throws, as Run has arranged, so this 0 is never mistaken for a value the
    // client sent.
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

// Results are ignored: a file that is already gone or cannot be removed does not stop the rest.
void VServerConnection::RemoveFiles(const QStringList &files)
{
    for (const QString &file : files)
        QFile::remove(file);
}

// False means only that the number has no handler. A request that was refused still returns true,
// and the connection goes on.
bool VServerConnection::Dispatch(int32_t operation)
{
    switch (operation) {
    case 1: Echo(); break;
    case 2: TestReceive(); break;
    case 3: TestSend(); break;
    case 402: GetServerInfo(); break;
    case 500: Login(); break;
    // Logout gets no reply: the flag ends the loop in Run once this request is finished.
    case 501: m_closing = true; break;
    case 807: GetServerText(); break;
    case 2000: Extended(); break;
    case 102: DeleteFolder(); break;
    case 103: RenameFolder(); break;
    case 104: CreateFolder(); break;
    case 105: MoveFolder(); break;
    case 106: GetSubFolders(); break;
    case 107: GetFolder(); break;
    case 108: GetParentFolder(); break;
    case 109: LinkFolder(); break;
    case 110: SetFolderWorkingDir(); break;
    case 111: GetFolderWorkingDir(); break;
    case 112: GetFolderWorkingDirTime(); break;
    case 113: GetFolderDocumentIds(); break;
    case 114: SetFolderFlags(); break;
    case 115: GetFolderDocuments(); break;
    case 116: GetFolderStatistics(); break;
    case 226: FindFolderByName(); break;
    case 242: GetFolderDocumentList(); break;
    case 902: FindFolder(); break;
    case 200: GetDocumentCount(); break;
    case 201: GetDocumentIds(); break;
    case 202: GetDocument(); break;
    case 203: GetDocumentFile(); break;
    case 204: CreateDocument(); break;
    case 205: DeleteDocument(); break;
    case 206: RenameDocument(); break;
    case 207: MoveDocument(); break;
    case 208: LinkDocument(); break;
    case 209: ReleaseDocument(); break;
    case 210: TakeDocument(); break;
    case 212: PutDocumentFile(); break;
    case 220: GetSubordinateDocuments(); break;
    case 221: AddSubordinateDocument(); break;
    case 224: GetVersions(); break;
    case 225: SetActiveVersion(); break;
    case 227: FindDocumentByName(); break;
    case 228: DeleteVersion(); break;
    case 230: SetVersionComment(); break;
    case 231: CreateDocumentFromTemplate(); break;
    case 232: SetDocumentProperty(); break;
    case 233: GetDocumentProperty(); break;
    case 234: GetDocumentsByVURL(); break;
    case 235: SignDocument(); break;
    case 236: RemoveSignature(); break;
    case 237: GetDocumentState(); break;
    case 238: SetDocumentFlags(); break;
    case 239: GetDocumentStatistics(); break;
    case 241: RemoveSubordinateDocument(); break;
    case 243: GetRegistrationNumber(); break;
    case 244: CheckRegistrationNumber(); break;
    case 245: SetResolution(); break;
    case 247: GetResolution(); break;
    case 248: GetApprovals(); break;
    case 300: GetUserName(); break;
    case 301: GetUser(); break;
    case 302: GetGroupMembers(); break;
    case 303: SetUser(); break;
    case 304: RenameUserOrGroup(); break;
    case 305: CreateUserOrGroup(); break;
    case 306: MoveGroupMember(); break;
    case 307: AddGroupMember(); break;
    case 308: RemoveGroupMember(); break;
    case 309: DeleteUserOrGroup(); break;
    case 310: ChangePassword(); break;
    case 311: GetUsersAndGroups(); break;
    case 312: FindUserByName(); break;
    case 600: GetAccessRights(); break;
    case 601: GetSecurityClasses(); break;
    case 602: DeleteSecurityClass(); break;
    case 603: DuplicateSecurityClass(); break;
    case 604: RenameSecurityClass(); break;
    case 605: SetSecurityClassRight(); break;
    case 606: CreateSecurityClass(); break;
    case 611: SetObjectAccessRights(); break;
    case 613: GetFolderRightsInfo(); break;
    case 614: SetObjectRightsEx(); break;
    case 615: SetUserObjectRights(); break;
    case 616: SetChildObjectRights(); break;
    case 617: ResetChildObjectRights(); break;
    case 618: SetObjectSecurityClass(); break;
    case 619: GetObjectSecurityClass(); break;
    case 700: GetTakenDocuments(); break;
    case 702: GetConnectedUsers(); break;
    case 703: DisconnectUser(); break;
    case 704: GetLog(); break;
    case 705: WriteLog(); break;
    case 800: SendMessage(); break;
    case 801: ReceiveMessage(); break;
    case 802: GetValueList(); break;
    case 803: GetMessageCount(); break;
    case 808: GetObjectValue(); break;
    case 809: SetConstant(); break;
    case 810: GetConstant(); break;
    case 904: GetSearchResults(); break;
    case 905: EndSearch(); break;
    case 906: StartSearch(); break;
    case 907: SaveSearchResults(); break;
    case 908: GetDigest(); break;
    case 909: FindObject(); break;
    case 1001: DeleteTask(); break;
    case 1002: CreateTask(); break;
    case 1003: GetTasks(); break;
    case 1004: GetTask(); break;
    case 3000: GetReport0(); break;
    case 3001: GetReport1(); break;
    case 3002: GetReport2(); break;
    case 3003: GetReport3(); break;
    case 3004: GetReport4(); break;
    default: return false;
    }
    return true;
}

// --- connection and server ---------------------------------------------------

void VServerConnection::Echo()
{
    const int32_t n = ReadInt();
    // Checked before the buffer is allocated. A bad length throws outside Answer and so ends the
    // connection without a reply, because the bytes that may follow it cannot be skipped reliably.
    // Zero is valid and moves no data.
    if (n < 0 || n > kMaxTestBytes)
        throw ProtocolBreak("echo length out of range");
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0)
        m_io.GetBytes(bytes.data(), n);
    ReplyOk();
    if (n > 0)
        m_io.PutBytes(bytes.constData(), n);
}

// Named from the client's side: the server sends n filler bytes after the status, and the client
// receives them.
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

void VServerConnection::TestSend()
{
    const int32_t n = ReadInt();
    if (n < 0 || n > kMaxTestBytes)
        throw ProtocolBreak("test length out of range");
    if (n > 0) {
        QByteArray bytes(n, Qt::Uninitialized);
        m_io.GetBytes(bytes.data(), n);
    }
    // Sent only after all n bytes have been read, so the status confirms that they arrived.
    ReplyOk();
}

void VServerConnection::GetServerInfo()
{
    // No status word: the record is the whole answer.
    VServerWire::PutServerInfo(m_io, QString::fromUtf8(kServerText), m_archive->TemplatesFolder(),
                               m_archive->RootFolder());
}

void VServerConnection::GetServerText()
{
    // The request carries an integer that is not used; left unread, it would be taken for the next
    // operation number.
    ReadInt();
    m_io.PutString(QStringLiteral("%1 %2.%3").arg(QString::fromUtf8(kServerText)).arg(kServerVersionMajor).arg(kServerVersionMinor));
}

void VServerConnection::Login()
{
    VServerWire::Login login;
    VServerWire::GetLogin(m_io, login);
    Answer([&] {
        VLoginThrottle &throttle = *m_guards.throttle;
        // While guessing is slowed down the password is not even looked at,
        // so waiting is the only way on.
        if (const int wait = throttle.WaitMs(m_guards.address, login.userName); wait > 0) {
            // Thrown before the attempt is counted, so asking too early does not lengthen the
            // wait. Seconds are rounded up: 1 ms gives 1 and 1500 ms gives 2.
            throw VServerError(VServerCode::LoginThrottled,
                               QStringLiteral("Слишком много неудачных попыток входа. Повторите через %1 с.")
                                   .arg((wait + 999) / 1000));
        }
        const auto user = m_archive->Authenticate(login.userName, login.password);
        // Id 0 stands for a failed authentication. RefreshCaller then fills in the rights and can
        // still turn away a user whose password was right; both cases count as a failure and get
        // the same answer, so the client cannot tell them apart.
        VCaller caller{user ? user->id : 0, false};
        if (!user || !m_archive->RefreshCaller(caller)) {
            const VLoginThrottle::Failure failure = throttle.Failed(m_guards.address, login.userName);
            // A name that names nobody may be a password typed into the wrong
            // field: it is never written down.
            const int32_t named = m_archive->FindSubject(login.userName);
            const QString shown = named > 0 ? VFieldCheck::Printable(login.userName.left(64))
                                            : QStringLiteral("(неизвестное имя)");
            // Only the first failure of a burst and the one that locks are logged, so a long run
            // of guesses does not fill the work log.
            if (failure.startsBurst || failure.locks) {
                qCInfo(lcConnection).noquote() << "login refused for" << shown << "from" << m_guards.address
                                               << "failures:" << failure.failures;
                m_archive->LogAction(0, 500, named > 0 ? QStringLiteral("U%1").arg(named) : QString(),
                                     failure.locks ? QStringLiteral("Отказ во входе: %1 (попыток: %2), вход временно "
                                                                    "заблокирован")
                                                         .arg(shown)
                                                         .arg(failure.failures)
                                                   : QStringLiteral("Отказ во входе: %1").arg(shown));
            }
            // Counts failures on this connection, apart from the throttle's counts, which outlive
            // it when the throttle is shared. The refusal thrown below is still sent, as Run looks
            // at m_closing only before the next request.
            if (++m_failedLogins >= kMaxFailedLogins)
                m_closing = true;
            throw VServerError(VServerCode::LoginRefused, QStringLiteral("Неверное имя пользователя или пароль."));
        }
        throttle.Succeeded(m_guards.address, login.userName);
        m_loggedIn = true;
        // Has to precede the Log call below, which takes the user id from m_caller.
        m_caller = caller;
        NoteLoggedIn();
        if (m_table)
            m_table->SetUser(m_connectionId, user->id, user->name);
        Log(500, QStringLiteral("U%1").arg(user->id), QStringLiteral("Вход в систему"));
        ReplyOk();
        VServerWire::PutLoginAnswer(m_io, user->id, user->homeFolder,
                                    kFlagExtendedRequests | (m_caller.isAdmin ? kFlagAdministrator : 0));
    });
}

// Carries further operations inside one request: a parameter list names the inner operation and
// its arguments. The whole list is read before any check, so a refusal leaves the stream in step.
// A missing operation becomes -1 and ends in the default branch.
void VServerConnection::Extended()
{
    VServerWire::ParameterList request;
    VServerWire::GetParameters(m_io, request);
    const int32_t operation = request.Int(QStringLiteral("operation"), -1);
    const int32_t document = request.Int(QStringLiteral("hDoc"), -1);
    const int32_t version = request.Int(QStringLiteral("hSubVersion"), 0);
    if (operation == 12) {
        // The recognised text is not kept apart from the document's file.
        Answer([&] {
            RequireLogin();
            // SendFile is left to give the whole answer, so neither ReplyOk nor a parameter list
            // follows it.
            SendFile(document, version);
        });
        return;
    }
    Answer([&] {
        RequireLogin();
        VServerWire::ParameterList reply;
        switch (operation) {
        case 1:
            // The version is packed into one number: major 3 and minor 12 give 312.
            if (m_table)
                m_table->SetClientVersion(m_connectionId, request.Int(QStringLiteral("clientVerMajor")) * 100 +
                                                              request.Int(QStringLiteral("clientVerMinor")));
            reply.items = {{QStringLiteral("serverVerMajor"), 1, kServerVersionMajor, {}},
                           {QStringLiteral("serverVerMinor"), 1, kServerVersionMinor, {}}};
            break;
        case 10:
            m_archive->SetRecognitionState(document, version, request.Int(QStringLiteral("statusOCR")),
                                           request.Int(QStringLiteral("strategyOCR")), m_caller);
            // The status is the whole answer here; returning skips the parameter list sent below.
            ReplyOk();
            return;
        case 11: {
            // The right to the document is checked before its state is read.
            SeeDocument(document);
            const auto [status, strategy] = m_archive->RecognitionState(document, version);
            reply.items = {{QStringLiteral("statusOCR"), 1, status, {}}, {QStringLiteral("strategyOCR"), 1, strategy, {}}};
            break;
        }
        default:
            // Unlike an unknown number in Dispatch, this is only refused: the parameter list has
            // been read to its end, so the next request can be found.
            throw VServerError(VServerCode::UnknownOperation, QStringLiteral("Неизвестная операция."));
        }
        // Sent once the reply is complete, so an error in any branch above can still be answered
        // as a failure.
        ReplyOk();
        VServerWire::PutParameters(m_io, reply);
    });
}
