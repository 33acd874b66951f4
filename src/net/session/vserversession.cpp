/*
 * Talks to the document server over one transport: connection tests, login and extended requests.
 * A method opens a VServerRequest, puts its values on m_transport, reads the status through
 * ReadReplyStatus where the reply has one, and only then parses results. The request lasts as long
 * as its scope, so a second one must not be opened on the same call stack before the first has
 * ended. Login has to come before the extended requests, because its answer fills m_serverFlags,
 * which CheckExtendedRequests tests. Before the password is sent, RefusesSecrets and
 * TrustsServerKey decide whether this connection may carry it.
 */
#include "vserversession.h"

#include "vkeyfingerprint.h"
#include "vserverkeypins.h"

#include "vio.h"
#include "vloginrecord.h"
#include "vnetio.h"
#include "vparameter.h"
#include "vrequesthost.h"
#include "vserverrequest.h"
#include "vuserrecords.h"

#include <QFileDevice>

namespace {

// Both texts hold Cyrillic and are turned into QString with fromUtf8, so this source has to stay
// in UTF-8; fromLatin1, used below for the parameter keys, would garble them.
const char kUnknownReply[] = "Неизвестный ответ от сервера.";
const char kIncompatibleServer[] = "Несовместимость версии сервера и клиентской части Tessivo.";

} // namespace

VServerSession::VServerSession(VIO *transport) : m_transport(transport) {}

VServerSession::~VServerSession()
{
    // The transport is left alone here, as the session does not own it.
    m_answers.SavePlaces();
}

// Hands back the callback it replaces, so a caller can install its own for a while and then
// restore the former one. An empty callback turns the reports off, since ReportProgress tests it
// before the call.
VSessionProgressCallback VServerSession::SetProgressCallback(VSessionProgressCallback callback)
{
    VSessionProgressCallback previous = std::move(m_progress);
    m_progress = std::move(callback);
    return previous;
}

void VServerSession::ReadReplyStatus(VRequestStatus &status)
{
    status.Clear();
    int32_t word = 0;
    // On a network transport this first read also sends the gathered values of the request, so
    // whatever the server needs must be put before this method is called; a value put later would
    // leave the server waiting.
    m_transport->Get(word);
    if (word == VReplyStatus::Success) {
        ReportProgress(PhaseStatusOk, 0);
        return;
    }
    if (word == VReplyStatus::Failure) {
        int32_t code = 0;
        QString text;
        // Code first, then text, as they lie in the stream. Both are read even if the caller
        // ignores them, or the next reply would start in the middle of this one.
        m_transport->Get(code);
        m_transport->GetString(text);
        // A failure that carries code 0 would read as success and send the
        // caller on to parse results that never come.
        status.Set(code != 0 ? code : -1, text);
        ReportProgress(PhaseStatusFailed, 0);
        return;
    }
    // Whatever follows cannot be parsed: the stream is out of step with the
    // server, so the connection is given up as a broken one is, right here,
    // and the failure travels the lost connection's way to the
    // reconnection. (A request that merely failed the next one on the
    // closed connection would leave callers that tell a failure and go on
    // with a session that never comes back.)
    const QString text = QString::fromUtf8(kUnknownReply);
    // Set before the transport's error is raised below, because SetError may leave this method by
    // an exception.
    status.Set(-1, text);
    VRequestHost::Instance()->ReportUnknownReply(text);
    {
        // The guard covers the closing alone. Its scope ends before SetError, so a failure to
        // close stays quiet while the bad record itself can still be thrown.
        VIOThrowGuard quiet(*m_transport, 0);
        m_transport->Close();
    }
    m_transport->SetError(QStringLiteral("VServerSession::ReadReplyStatus(): "), VIOErrors::BadRecord);
}

bool VServerSession::CheckExtendedRequests(VRequestStatus &status)
{
    // The flags are 0 until a login has been answered, so an extended request before that fails
    // here with -1 and sends nothing.
    if (m_serverFlags & VServerFlag::ExtendedRequests)
        return true;
    status.Set(-1, QString::fromUtf8(kIncompatibleServer));
    return false;
}

// --- connection and server -----------------------------------------------------

bool VServerSession::Echo(const QByteArray &bytes, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::Echo);
    const int32_t n = static_cast<int32_t>(bytes.size());
    m_transport->Put(n);
    if (n > 0)
        m_transport->PutBytes(bytes.constData(), n);
    ReadReplyStatus(status);
    // The echoed bytes are taken off the stream so that the next reply starts at its own first
    // word; with n = 0 none follow.
    if (status.Succeeded() && n > 0) {
        QByteArray echoed(n, Qt::Uninitialized);
        m_transport->GetBytes(echoed.data(), n);
    }
    return status.Succeeded();
}

bool VServerSession::TestReceive(int32_t n, QByteArray &bytes, VRequestStatus &status)
{
    // Checked before the request opens, since n later becomes the size of the buffer. A refused
    // length sends nothing and leaves bytes as it was.
    if (n < 0 || n > VIOErrors::MaxValueBytes) {
        status.Set(-1, QStringLiteral("Invalid data length"));
        return false;
    }
    VServerRequest request(*this, *m_transport, VOperation::TestReceive);
    m_transport->Put(n);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        bytes.resize(n);
        if (n > 0)
            m_transport->GetBytes(bytes.data(), n);
    }
    return status.Succeeded();
}

bool VServerSession::TestSend(const QByteArray &bytes, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::TestSend);
    const int32_t n = static_cast<int32_t>(bytes.size());
    m_transport->Put(n);
    if (n > 0)
        m_transport->PutBytes(bytes.constData(), n);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetServerInfo(VServerInfoRecord &info, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetServerInfo);
    m_transport->Get(info);
    // Nothing here writes the status, so a caller that passes in a failed one gets false although
    // the record was read.
    return status.Succeeded();
}

bool VServerSession::RefusesSecrets(VRequestStatus &status) const
{
    // Only a network transport has an encryption outcome and a peer key; with another kind nothing
    // is refused.
    const auto *net = dynamic_cast<const VNetIO *>(m_transport);
    if (!net)
        return false;
    // A profile that asks for encryption never sends its password in the
    // clear: not without the library, not to a server that refused.
    if (net->EncryptionOutcome() == VEncryptionOutcome::LibraryMissing) {
        // A library that is there but that another user could have changed
        // is named, so that the user does not install one again in vain.
        if (const QString refusal = net->CryptLibraryRefusal(); !refusal.isEmpty()) {
            status.Set(-1, QStringLiteral("Библиотека шифрования не загружена: %1, ее мог изменить другой "
                                          "пользователь. Пароль не отправлен. Переустановите программу или "
                                          "отключите шифрование в профиле соединения.")
                               .arg(refusal));
            return true;
        }
        status.Set(-1, QStringLiteral("Библиотека шифрования не найдена, пароль не отправлен. Установите "
                                      "библиотеку шифрования или отключите шифрование в профиле соединения."));
        return true;
    }
    if (net->EncryptionOutcome() == VEncryptionOutcome::NotAgreed) {
        status.Set(-1, QStringLiteral("Сервер не согласился шифровать соединение, пароль не отправлен. "
                                      "Отключите шифрование в профиле соединения или обратитесь к администратору."));
        return true;
    }
    if (!m_pins || !net->IsSecure())
        return false;
    // The sense turns round here: true from TrustsServerKey means go on, true from this method
    // means keep the password back. The status is already filled when trust is denied.
    return !TrustsServerKey(*net, status);
}

bool VServerSession::TrustsServerKey(const VNetIO &net, VRequestStatus &status) const
{
    const QByteArray key = net.PeerPublicKey();
    const QString offered = VKeyFingerprint(key);
    // A peer that could not open what this side sealed for the key it showed
    // is not the owner of that key.
    if (!net.PeerProvedKey()) {
        // This stands before the pin check, so a key without proof is neither offered to the user
        // nor pinned.
        status.Set(-1, QStringLiteral("Сервер не подтвердил владение своим ключом (отпечаток %1), пароль не "
                                      "отправлен. Возможно, соединение перехвачено.")
                           .arg(offered));
        return false;
    }
    VServerKeyTrust *trust = VServerKeyTrust::Instance();
    switch (m_pins->Check(m_profile, key)) {
    case VServerKeyPins::Verdict::Known:
        return true;
    case VServerKeyPins::Verdict::FirstUse:
        // The order matters: the key is pinned only after the answer is yes. If the pin cannot be
        // stored, the login is refused just as if the answer had been no.
        if (trust->TrustFirstKey(m_profile, offered) && m_pins->Pin(m_profile, key))
            return m_askedAboutKey = true;
        status.Set(-1, QStringLiteral("Ключ сервера (отпечаток %1) не принят, пароль не отправлен.").arg(offered));
        return false;
    case VServerKeyPins::Verdict::Changed: {
        // Fetched before Pin can replace the stored key, so the question and the message show the
        // old fingerprint.
        const QString pinned = m_pins->PinnedFingerprint(m_profile);
        if (trust->AcceptChangedKey(m_profile, pinned, offered) && m_pins->Pin(m_profile, key))
            return m_askedAboutKey = true;
        status.Set(-1, QStringLiteral("Ключ сервера изменился: запомнен %1, предъявлен %2. Возможно, соединение "
                                      "перехвачено, пароль не отправлен. Если ключ сервера заменен намеренно, "
                                      "примите новый ключ в профиле соединения.")
                           .arg(pinned, offered));
        return false;
    }
    }
    return false;
}

bool VServerSession::Login(const QString &user, const QString &password, int32_t language, int32_t clientValue,
                           int32_t &userId, int32_t &userHandle, VRequestStatus &status)
{
    // Cleared for each login, so AskedAboutServerKey speaks of the last one only; a known key
    // leaves it false.
    m_askedAboutKey = false;
    if (RefusesSecrets(status))
        return false;
    {
        // The inner scope ends this request before SendClientVersion opens its own. Were it still
        // open, the busy count would be 1 and the new request would wait for a holder further down
        // its own stack.
        VServerRequest request(*this, *m_transport, VOperation::Login);
        VLoginRecord record;
        record.userName = user;
        record.password = password;
        record.language = language;
        record.clientValue = clientValue;
        m_transport->Put(record);
        ReadReplyStatus(status);
        if (status.Failed())
            return false;
        VLoginAnswer answer;
        m_transport->Get(answer);
        userId = answer.userId;
        userHandle = answer.userHandle;
        // Must be stored before the version is announced, as both the test below and
        // CheckExtendedRequests read it.
        m_serverFlags = answer.serverFlags;
    }
    if (m_serverFlags & VServerFlag::ExtendedRequests)
        SendClientVersion(VProtocolVersion::Major, VProtocolVersion::Minor, status);
    // A failed version announcement fails the login too, though userId, userHandle and the flags
    // are already filled in by then.
    return status.Succeeded();
}

void VServerSession::Logout(VRequestStatus &)
{
    // No reply is read, so on a network transport the operation code leaves when the request's
    // destructor flushes the batch.
    VServerRequest request(*this, *m_transport, VOperation::Logout);
}

bool VServerSession::GetServerText(int32_t what, QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetServerText);
    m_transport->Put(what);
    m_transport->GetString(text);
    return status.Succeeded();
}

// --- extended requests ---------------------------------------------------------

bool VServerSession::Extended(const VParameterList &list, int32_t *first, int32_t *second, VRequestStatus &status)
{
    if (!CheckExtendedRequests(status))
        return false;
    VServerRequest request(*this, *m_transport, VOperation::Extended);
    list.Put(*m_transport);
    ReadReplyStatus(status);
    // A null first means that the caller expects no values after the status. When first is given,
    // second must be too, as both are written below.
    if (status.Failed() || !first)
        return status.Succeeded();
    VParameterList reply;
    // The whole list is read before its items are examined, so a missing or wrongly typed item
    // fails the status without leaving part of the list in the stream.
    reply.Get(*m_transport);
    VParameter item0;
    VParameter item1;
    if (!reply.GetAt(0, item0, VParameter::TypeInt) || !reply.GetAt(1, item1, VParameter::TypeInt)) {
        status.Set(-1, QStringLiteral("Object not found"));
        return false;
    }
    *first = item0.GetInt();
    *second = item1.GetInt();
    return true;
}

bool VServerSession::SendClientVersion(int32_t major, int32_t minor, VRequestStatus &status)
{
    VParameterList list;
    list.Add(VParameter(VExtendedOperation::ClientVersion, QString::fromLatin1(VExtendedKey::Operation)));
    list.Add(VParameter(major, QString::fromLatin1(VExtendedKey::ClientVersionMajor)));
    list.Add(VParameter(minor, QString::fromLatin1(VExtendedKey::ClientVersionMinor)));
    // The answers land in locals first, so a failed announcement keeps the session's earlier
    // version answers.
    int32_t first = 0;
    int32_t second = 0;
    if (!Extended(list, &first, &second, status))
        return false;
    m_versionAnswer1 = first;
    m_versionAnswer2 = second;
    return true;
}

bool VServerSession::SetRecognitionState(int32_t hDoc, int32_t version, int32_t state, int32_t strategy,
                                         VRequestStatus &status)
{
    VParameterList list;
    list.Add(VParameter(VExtendedOperation::SetRecognitionState, QString::fromLatin1(VExtendedKey::Operation)));
    list.Add(VParameter(hDoc, QString::fromLatin1(VExtendedKey::Document)));
    list.Add(VParameter(version, QString::fromLatin1(VExtendedKey::Version)));
    list.Add(VParameter(state, QString::fromLatin1(VExtendedKey::RecognitionState)));
    list.Add(VParameter(strategy, QString::fromLatin1(VExtendedKey::RecognitionStrategy)));
    return Extended(list, nullptr, nullptr, status);
}

bool VServerSession::GetRecognitionState(int32_t hDoc, int32_t version, int32_t &state, int32_t &strategy,
                                         VRequestStatus &status)
{
    VParameterList list;
    list.Add(VParameter(VExtendedOperation::GetRecognitionState, QString::fromLatin1(VExtendedKey::Operation)));
    list.Add(VParameter(hDoc, QString::fromLatin1(VExtendedKey::Document)));
    list.Add(VParameter(version, QString::fromLatin1(VExtendedKey::Version)));
    // Item 0 of the answer becomes state and item 1 strategy; on failure neither is changed.
    return Extended(list, &state, &strategy, status);
}

bool VServerSession::GetRecognizedFile(int32_t hDoc, int32_t version, QFileDevice &file, VRequestStatus &status)
{
    if (!CheckExtendedRequests(status))
        return false;
    VParameterList list;
    list.Add(VParameter(VExtendedOperation::GetRecognizedFile, QString::fromLatin1(VExtendedKey::Operation)));
    list.Add(VParameter(hDoc, QString::fromLatin1(VExtendedKey::Document)));
    list.Add(VParameter(version, QString::fromLatin1(VExtendedKey::Version)));
    // Opens the request itself instead of calling Extended: the file's blocks follow the status
    // within the same request, and Extended would have ended its request on return.
    VServerRequest request(*this, *m_transport, VOperation::Extended);
    list.Put(*m_transport);
    ReadReplyStatus(status);
    if (status.Succeeded())
        ReceiveFile(file, status);
    // Read again after ReceiveFile, which can still fail a status that began as success.
    return status.Succeeded();
}
