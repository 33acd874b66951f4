#include "vnetio.h"

#include "vciphersession.h"
#include "vcryptlibrary.h"
#include "vhooks.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

constexpr int32_t kBlock = VCryptEngine::kBlockSize;
// Encrypted sends up to this size reuse one buffer; larger ones take their own.
constexpr int32_t kKeptSendBuffer = 1 << 20;

// The connection whose cipher is the encryption library's one set of session
// keys for the whole process; null while no connection uses it.
std::atomic<const VNetIO *> g_libraryHolder{nullptr};

template <typename Array>
void Wipe(Array &bytes)
{
    explicit_bzero(bytes.data(), bytes.size());
}

} // namespace

VNetIO::VNetIO(int32_t kind) : m_kind(kind) {}

namespace {

std::atomic<int> g_defaultHandshakeTimeout{VNetIO::kDefaultHandshakeTimeout};

VHookSlot<std::function<bool()>> &InterruptedWaitSlot()
{
    static VHookSlot<std::function<bool()>> slot;
    return slot;
}

// A signal cut a wait short: whether the program gives the wait up.
bool GivesUpInterruptedWait()
{
    const std::function<bool()> handler = InterruptedWaitSlot().Get();
    return handler && handler();
}

// After a send or receive that failed (errno says why): true to try again
// (interrupted while the program waits on, or a socket with a deadline that
// awaitReady saw ready in time); false with the error set otherwise.
template <typename AwaitReady>
bool RetryAfterFailure(bool hasDeadline, const AwaitReady &awaitReady, int *error)
{
    const int failure = errno;
    if (failure == EINTR) {
        if (!GivesUpInterruptedWait())
            return true;
        *error = EINTR;
        return false;
    }
    const bool wouldBlock = failure == EAGAIN || failure == EWOULDBLOCK;
    if (hasDeadline && wouldBlock) {
        if (const int late = awaitReady()) {
            *error = late;
            return false;
        }
        return true;
    }
    // A blocking socket only says "would block" when its time-out ran out.
    *error = wouldBlock ? ETIMEDOUT : failure;
    return false;
}

} // namespace

void VNetIO::SetInterruptedWaitHandler(std::function<bool()> handler)
{
    InterruptedWaitSlot().Set(std::move(handler));
}

void VNetIO::SetDefaultHandshakeTimeout(int milliseconds)
{
    g_defaultHandshakeTimeout = milliseconds < 0 ? 0 : milliseconds;
}

int VNetIO::DefaultHandshakeTimeout()
{
    return g_defaultHandshakeTimeout;
}

VNetIO::~VNetIO()
{
    WipeKeys();
    m_engine = nullptr;
    LetGoOfLibrary();
}

bool VNetIO::TakeLibrary()
{
    const VNetIO *holder = nullptr;
    return g_libraryHolder.compare_exchange_strong(holder, this) || holder == this;
}

void VNetIO::LetGoOfLibrary()
{
    const VNetIO *self = this;
    g_libraryHolder.compare_exchange_strong(self, nullptr);
}

void VNetIO::WipeKeys()
{
    Wipe(m_ownSessionKeyBlock);
    Wipe(m_peerSessionKeyBlock);
    Wipe(m_ownSessionKey);
    Wipe(m_peerSessionKey);
    Wipe(m_keyPair);
    Wipe(m_peerPublicKey);
}

int32_t VNetIO::PutBytes(const void *data, int32_t n)
{
    ClearError();
    Progress(3);
    const int32_t code = Send(data, n);
    m_bytesSent += n > 0 ? static_cast<uint64_t>(n) : 0;
    Progress(4);
    return Prefixed(code, "VNetIO::Put()->");
}

int32_t VNetIO::GetBytes(void *data, int32_t n)
{
    ClearError();
    Progress(1);
    const int32_t code = Recv(data, n);
    m_bytesReceived += n > 0 ? static_cast<uint64_t>(n) : 0;
    Progress(2);
    return Prefixed(code, "VNetIO::Get()->");
}

QByteArray VNetIO::CipherIdentifier() const
{
    return QByteArray(m_cipherIdentifier.data());
}

QString VNetIO::CryptLibraryRefusal() const
{
    return m_library && !m_library->IsComplete() ? m_library->Refusal() : QString();
}

int32_t VNetIO::LoadCryptLibrary()
{
    ClearError();
    if (EncryptionPermitted() != 1)
        return 0;
    if (!m_library)
        m_library = std::make_unique<VCryptLibrary>();
    if (!m_library->Load())
        return 0;
    ReadCipherIdentity(*m_library);
    return 1;
}

void VNetIO::ReadCipherIdentity(VCryptEngine &engine)
{
    int version = 0;
    m_cipherIdentifier.fill(0);
    engine.EncryptionInit(m_cipherIdentifier.data(), &version);
    m_cipherIdentifier.back() = 0;
    m_cipherVersion = version;
}

void VNetIO::SetOwnKeyPair(const QByteArray &keyPair)
{
    m_longTermKeyPair = keyPair.size() == VCryptEngine::kKeyPairSize ? keyPair : QByteArray();
}

QByteArray VNetIO::PeerPublicKey() const
{
    if (!m_secure)
        return {};
    return QByteArray(reinterpret_cast<const char *>(m_peerPublicKey.data()), VCryptEngine::kPublicKeySize);
}

void VNetIO::SetCryptEngine(std::unique_ptr<VCryptEngine> engine)
{
    if (m_engine == m_ownEngine.get())
        m_engine = nullptr;
    m_ownEngine = std::move(engine);
}

bool VNetIO::PrepareCipher()
{
    if (EncryptionPermitted() != 1)
        return false;
    if (m_ownEngine) {
        ReadCipherIdentity(*m_ownEngine);
        m_engine = m_ownEngine.get();
        return true;
    }
    if (!TakeLibrary()) {
        // Another connection of this process runs on the library's session
        // keys (the connection test opens one while the user is logged in);
        // sharing them would garble both streams. This one runs the same
        // cipher in an object of its own: the peer sees the same bytes.
        if (!m_sideEngine)
            m_sideEngine = std::make_unique<VCipherSession>();
        ReadCipherIdentity(*m_sideEngine);
        m_engine = m_sideEngine.get();
        return true;
    }
    if (!LoadCryptLibrary()) {
        LetGoOfLibrary();
        return false;
    }
    m_engine = m_library.get();
    return true;
}

void VNetIO::SetReadTimeout(int milliseconds)
{
    m_readTimeout = milliseconds < 0 ? 0 : milliseconds;
    if (m_handle >= 0)
        ApplyTimeouts();
}

int VNetIO::ApplyTimeouts()
{
    timeval limit{};
    limit.tv_sec = m_readTimeout / 1000;
    limit.tv_usec = (m_readTimeout % 1000) * 1000;
    if (::setsockopt(m_handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0
        || ::setsockopt(m_handle, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        return errno;
    return 0;
}

void VNetIO::SetDeadline(int milliseconds)
{
    if (milliseconds <= 0)
        m_deadline.reset();
    else
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

int VNetIO::WaitReadable(int milliseconds)
{
    if (m_handle < 0)
        return -1;
    // The peer may be waiting for what is still batched before it sends more.
    int error = 0;
    if (!m_batch.isEmpty() && !SendBatch(&error))
        return -1;
    // Bytes already taken off the descriptor are not shown by poll.
    if (m_aheadStart < m_ahead.size())
        return 1;
    if (m_readAhead && !m_deadline)
        return ReceiveAhead(milliseconds);
    return Poll(POLLIN, milliseconds);
}

int32_t VNetIO::ReadableNow(int32_t wanted) const
{
    if (m_handle < 0 || wanted <= 0 || !m_batch.isEmpty())
        return 0;
    int waiting = 0;
    if (::ioctl(m_handle, FIONREAD, &waiting) != 0)
        waiting = 0;
    const int64_t arrived = int64_t(waiting) + (m_ahead.size() - m_aheadStart);
    if (!m_secure)
        return static_cast<int32_t>(std::min<int64_t>(arrived, wanted));
    const int64_t wholeBlocks = (int64_t(wanted) + kBlock - 1) & ~int64_t(kBlock - 1);
    if (arrived >= wholeBlocks)
        return wanted;
    return static_cast<int32_t>(std::min<int64_t>(arrived & ~int64_t(kBlock - 1), wanted));
}

int VNetIO::Poll(short events, int milliseconds)
{
    pollfd entry{m_handle, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, milliseconds < 0 ? -1 : milliseconds);
        if (ready < 0 && errno == EINTR && !GivesUpInterruptedWait())
            continue;
        if (ready < 0)
            return -1;
        return ready > 0 ? 1 : 0;
    }
}

int VNetIO::ReceiveAhead(int milliseconds)
{
    // The wait is the receive itself, so the bytes that end it cost no
    // second system call. The descriptor's time-out cuts it into slices;
    // what is left of the wait when shorter than a slice is polled for.
    using Clock = std::chrono::steady_clock;
    // The clock is read once for the first slice, and again only when the
    // wait goes on past it.
    std::optional<Clock::time_point> end;
    for (;;) {
        if (milliseconds >= 0) {
            int64_t left = milliseconds;
            if (!end)
                end = Clock::now() + std::chrono::milliseconds(milliseconds);
            else
                left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - Clock::now()).count();
            if (left <= 0)
                return 0;
            if (m_readTimeout == 0 || left < m_readTimeout)
                return Poll(POLLIN, static_cast<int>(left));
        }
        if (m_ahead.size() != kReadAhead)
            m_ahead.resize(kReadAhead);
        const ssize_t got = ::recv(m_handle, m_ahead.data(), static_cast<size_t>(kReadAhead), 0);
        if (got > 0) {
            m_rawReceived += static_cast<uint64_t>(got);
            m_ahead.resize(got);
            m_aheadStart = 0;
            return 1;
        }
        m_ahead.clear();
        m_aheadStart = 0;
        if (got < 0 && errno == EINTR && GivesUpInterruptedWait())
            return -1;
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Closed or failed: the next read finds out which, as after a poll.
        return 1;
    }
}

int VNetIO::AwaitDeadline(short events)
{
    if (!m_deadline)
        return 0;
    pollfd entry{m_handle, events, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline
                                                                               - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ETIMEDOUT;
        int64_t wait = std::min<int64_t>(left.count(), 1 << 30);
        if (m_waitCallback)
            wait = std::min<int64_t>(wait, kWaitSlice);
        const int ready = ::poll(&entry, 1, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR && !GivesUpInterruptedWait())
            continue;
        if (ready < 0)
            return errno;
        if (ready == 0) {
            if (m_waitCallback) {
                m_waitCallback();
                continue;
            }
            return ETIMEDOUT;
        }
        return 0;
    }
}

bool VNetIO::DeadlinePassed() const
{
    return m_deadline && std::chrono::steady_clock::now() >= *m_deadline;
}

void VNetIO::Adopt(int descriptor)
{
    m_handle = descriptor;
    m_deadline.reset();
    m_secure = 0;
    m_outcome = VEncryptionOutcome::NotRequested;
    m_engine = nullptr;
}

void VNetIO::Release()
{
    m_ahead.clear();
    m_aheadStart = 0;
    m_batch.clear();
    m_batching = false;
    m_handle = -1;
    m_open = 0;
    LetGoOfLibrary();
}

// --- error texts -------------------------------------------------------------

int32_t VNetIO::FailAt(const char *method, const char *call, int32_t code)
{
    return SetError(QStringLiteral("%1::%2()->%3: ")
                        .arg(QLatin1String(ClassName()), QLatin1String(method), QLatin1String(call)),
                    code);
}

int32_t VNetIO::FailIn(const char *method, int32_t code)
{
    return SetError(QStringLiteral("%1::%2(): ").arg(QLatin1String(ClassName()), QLatin1String(method)), code);
}

int32_t VNetIO::PrefixedBy(int32_t code, const char *method)
{
    if (code != 0) {
        const QByteArray place = QByteArray(ClassName()) + "::" + method + "()->";
        Prefixed(code, place.constData());
    }
    return code;
}

// --- descriptor-level transfer ---------------------------------------------

int64_t VNetIO::SendNow(const char *bytes, int64_t n, int *error, int32_t piece)
{
    *error = 0;
    int64_t done = 0;
    while (done < n) {
        const int64_t want = piece > 0 ? std::min<int64_t>(piece, n - done) : n - done;
        // Under a deadline the send is tried at once and waited for only
        // when the socket is full, so a reply costs one system call.
        if (DeadlinePassed()) {
            *error = ETIMEDOUT;
            break;
        }
        const ssize_t sent = ::send(m_handle, bytes + done, static_cast<size_t>(want),
                                    MSG_NOSIGNAL | (m_deadline ? MSG_DONTWAIT : 0));
        if (sent < 0) {
            if (RetryAfterFailure(bool(m_deadline), [this] { return AwaitDeadline(POLLOUT); }, error))
                continue;
            break;
        }
        if (sent == 0)
            break;
        done += sent;
    }
    return done;
}

bool VNetIO::SendBatch(int *error)
{
    *error = 0;
    if (m_batch.isEmpty())
        return true;
    const int64_t sent = SendNow(m_batch.constData(), m_batch.size(), error, 0);
    const bool whole = *error == 0 && sent == m_batch.size();
    if (!whole && *error == 0)
        *error = EPIPE;
    // Emptied, not freed: the next request batches into the same memory.
    m_batch.resize(0);
    return whole;
}

int64_t VNetIO::SendRaw(const void *data, int64_t n, int *error, int32_t piece)
{
    const char *bytes = static_cast<const char *>(data);
    if (m_batching) {
        if (m_batch.size() + n <= kBatchLimit) {
            if (m_batch.capacity() < kBatchLimit)
                m_batch.reserve(kBatchLimit);
            m_batch.append(bytes, n);
            *error = 0;
            return n;
        }
        if (!SendBatch(error))
            return 0;
    }
    return SendNow(bytes, n, error, piece);
}

int32_t VNetIO::Flush()
{
    m_batching = false;
    if (m_handle < 0) {
        m_batch.clear();
        return 0;
    }
    int error = 0;
    if (!SendBatch(&error))
        return FailAt("Flush", SendCallName(), VIOErrors::FromErrno(error));
    return 0;
}

int64_t VNetIO::RecvRaw(void *data, int64_t n, int *error, int32_t piece)
{
    // The peer may be waiting for what is still batched before it answers.
    if (!m_batch.isEmpty() && !SendBatch(error))
        return 0;
    *error = 0;
    char *bytes = static_cast<char *>(data);
    int64_t done = 0;
    if (m_aheadStart < m_ahead.size()) {
        const int64_t take = std::min<int64_t>(n, m_ahead.size() - m_aheadStart);
        std::memcpy(bytes, m_ahead.constData() + m_aheadStart, static_cast<size_t>(take));
        m_aheadStart += take;
        done = take;
    }
    while (done < n) {
        const int64_t want = piece > 0 ? std::min<int64_t>(piece, n - done) : n - done;
        // Each read may wait its own time-out; the deadline bounds them all.
        // Under a deadline what has arrived is taken at once, and the
        // descriptor is waited for only when nothing has.
        if (DeadlinePassed()) {
            *error = ETIMEDOUT;
            break;
        }
        // A small read takes whatever has arrived, so the values of one
        // request cost one system call instead of one each.
        const bool ahead = m_readAhead && want < kReadAhead;
        if (ahead && m_ahead.size() != kReadAhead)
            m_ahead.resize(kReadAhead);
        char *into = ahead ? m_ahead.data() : bytes + done;
        const ssize_t got = ::recv(m_handle, into, static_cast<size_t>(ahead ? kReadAhead : want),
                                   m_deadline ? MSG_DONTWAIT : 0);
        if (got < 0) {
            if (RetryAfterFailure(bool(m_deadline), [this] { return AwaitDeadline(POLLIN); }, error))
                continue;
            break;
        }
        if (got == 0)
            break;
        m_rawReceived += static_cast<uint64_t>(got);
        if (ahead) {
            const int64_t take = std::min<int64_t>(got, want);
            std::memcpy(bytes + done, m_ahead.constData(), static_cast<size_t>(take));
            m_ahead.resize(got);
            m_aheadStart = take;
            done += take;
        } else {
            done += got;
        }
    }
    return done;
}

void VNetIO::SetReadAhead(bool on)
{
    m_readAhead = on;
}

// --- Send and Recv -----------------------------------------------------------

int32_t VNetIO::SendCommon(const void *data, int32_t n)
{
    if (m_handle < 0)
        return FailIn("Send", NotOpenedCode());
    if (n < 0)
        return FailIn("Send", VIOErrors::FromErrno(EINVAL));
    if (n == 0)
        return 0;
    return PrefixedBy(m_secure ? SecureSendData(data, n) : SendData(data, n), "Send");
}

int32_t VNetIO::RecvCommon(void *data, int32_t n)
{
    if (m_handle < 0)
        return FailIn("Recv", NotOpenedCode());
    if (n < 0)
        return FailIn("Recv", VIOErrors::FromErrno(EINVAL));
    if (n == 0)
        return 0;
    return PrefixedBy(m_secure ? SecureRecvData(data, n) : RecvData(data, n), "Recv");
}

int32_t VNetIO::SecureSendData(const void *data, int32_t n)
{
    const int32_t whole = n & ~(kBlock - 1);
    const int32_t tail = n - whole;
    const int32_t total = tail ? whole + kBlock : whole;
    std::unique_ptr<unsigned char[]> large;
    unsigned char *out;
    if (total <= kKeptSendBuffer) {
        if (m_sendBuffer.size() < static_cast<size_t>(total))
            m_sendBuffer.resize(total);
        out = m_sendBuffer.data();
    } else {
        large.reset(new unsigned char[total]);
        out = large.get();
    }
    const auto *in = static_cast<const unsigned char *>(data);
    if (!m_engine || (whole > 0 && !m_engine->EncryptBlock(in, out, whole)))
        return FailIn("SecureSendData", VIOErrors::CantSendBlock);
    if (tail) {
        // The pad bytes carry no meaning; the reader drops them.
        unsigned char block[kBlock] = {};
        std::memcpy(block, in + whole, tail);
        if (!m_engine->EncryptBlock(block, out + whole, kBlock))
            return FailIn("SecureSendData", VIOErrors::CantSendBlock);
    }
    return PrefixedBy(SendData(out, total), "SecureSendData");
}

int32_t VNetIO::SecureRecvData(void *data, int32_t n)
{
    const int32_t whole = n & ~(kBlock - 1);
    const int32_t tail = n - whole;
    auto *out = static_cast<unsigned char *>(data);
    if (!m_engine)
        return FailIn("SecureRecvData", VIOErrors::CantReceiveBlock);
    if (whole > 0) {
        if (const int32_t code = RecvData(out, whole))
            return PrefixedBy(code, "SecureRecvData");
        if (!m_engine->DecryptBlock(out, out, whole))
            return FailIn("SecureRecvData", VIOErrors::CantReceiveBlock);
    }
    if (tail) {
        unsigned char block[kBlock];
        if (const int32_t code = RecvData(block, kBlock))
            return PrefixedBy(code, "SecureRecvData");
        if (!m_engine->DecryptBlock(block, block, kBlock))
            return FailIn("SecureRecvData", VIOErrors::CantReceiveBlock);
        std::memcpy(out + whole, block, tail);
    }
    return 0;
}

// --- handshake ---------------------------------------------------------------

VHandshake VNetIO::OwnDescriptor(bool wants) const
{
    VHandshake own;
    own.wantsEncryption = wants ? 1 : 0;
    own.SetCipherIdentifier(m_cipherIdentifier.data());
    own.cipherVersion = m_cipherVersion;
    return own;
}

int32_t VNetIO::HandshakeSend(const char *method, const void *data, int32_t n, int32_t shortCode)
{
    int error = 0;
    const int64_t sent = SendRaw(data, n, &error);
    if (error)
        return FailAt(method, SendCallName(), VIOErrors::FromErrno(error));
    if (sent < n)
        return FailIn(method, shortCode);
    return 0;
}

int32_t VNetIO::HandshakeRecv(const char *method, void *data, int32_t n, int32_t shortCode)
{
    int error = 0;
    const int64_t got = RecvRaw(data, n, &error);
    if (error)
        return FailAt(method, RecvCallName(), VIOErrors::FromErrno(error));
    if (got < n)
        return FailIn(method, shortCode);
    return 0;
}

bool VNetIO::BeginHandshake(int32_t mode)
{
    // Encryption belongs to one connection: every handshake decides anew.
    m_secure = 0;
    m_peerProved = false;
    m_engine = nullptr;
    LetGoOfLibrary();
    const bool wants = mode == 1 && PrepareCipher();
    m_outcome = mode != 1 ? VEncryptionOutcome::NotRequested
        : wants            ? VEncryptionOutcome::NotAgreed
                           : VEncryptionOutcome::LibraryMissing;
    return wants;
}

int32_t VNetIO::ClientHandshake(int32_t mode)
{
    const char *method = "RequestEncryption";
    const bool wants = BeginHandshake(mode);
    // A server that accepts and then says nothing must not hold the caller
    // for the whole read time-out.
    // A shorter read time-out bounds it too.
    const auto previousDeadline = m_deadline;
    int limit = m_handshakeTimeout;
    if (m_readTimeout > 0 && (limit == 0 || m_readTimeout < limit))
        limit = m_readTimeout;
    if (limit > 0)
        SetDeadline(limit);
    struct RestoreDeadline
    {
        VNetIO &io;
        std::optional<std::chrono::steady_clock::time_point> previous;
        ~RestoreDeadline() { io.m_deadline = previous; }
    } restore{*this, previousDeadline};

    VByteBuffer out(VHandshake::kWireSize);
    OwnDescriptor(wants).Write(out);
    if (const int32_t code = HandshakeSend(method, out.Data(), VHandshake::kWireSize, VIOErrors::CantSendDescriptor))
        return code;
    VByteBuffer in;
    in.SetSize(VHandshake::kWireSize);
    if (const int32_t code = HandshakeRecv(method, in.Data(), VHandshake::kWireSize, VIOErrors::CantReceiveDescriptor))
        return code;
    VHandshake peer;
    peer.Read(in);
    if (!peer.HasSignature())
        return FailIn(method, VIOErrors::BadHandshakeSignature);
    if (!OwnDescriptor(wants).AgreesWith(peer))
        return 0;
    m_secure = 1;
    if (const int32_t code = ExchangeKeys(method, true))
        return code;
    m_outcome = VEncryptionOutcome::Agreed;
    return 0;
}

int32_t VNetIO::ServerHandshake(int32_t mode)
{
    const char *method = "AcceptEncryption";
    const bool wants = BeginHandshake(mode);

    VByteBuffer in;
    in.SetSize(VHandshake::kWireSize);
    if (const int32_t code = HandshakeRecv(method, in.Data(), VHandshake::kWireSize, VIOErrors::CantReceiveDescriptor))
        return code;
    VHandshake peer;
    peer.Read(in);
    // Nothing goes back to a peer that does not speak this protocol.
    if (!peer.HasSignature())
        return FailIn(method, VIOErrors::BadHandshakeSignature);
    VByteBuffer out(VHandshake::kWireSize);
    OwnDescriptor(wants).Write(out);
    if (const int32_t code = HandshakeSend(method, out.Data(), VHandshake::kWireSize, VIOErrors::CantSendDescriptor))
        return code;
    if (!OwnDescriptor(wants).AgreesWith(peer))
        return 0;
    m_secure = 1;
    if (const int32_t code = ExchangeKeys(method, false))
        return code;
    m_outcome = VEncryptionOutcome::Agreed;
    return 0;
}

int32_t VNetIO::ExchangeKeys(const char *method, bool clientSide)
{
    using namespace VIOErrors;
    constexpr int32_t publicSize = VCryptEngine::kPublicKeySize;
    constexpr int32_t blockSize = VCryptEngine::kSessionKeyBlockSize;
    if (!clientSide && !m_longTermKeyPair.isEmpty())
        std::memcpy(m_keyPair.data(), m_longTermKeyPair.constData(), m_keyPair.size());
    else if (!m_engine->GeneratePKCkeys(m_keyPair.data()))
        return FailIn(method, CantReadKeyFile);

    // The client speaks first at every step, so neither side waits for the other.
    const auto sendPublic = [&] { return HandshakeSend(method, m_keyPair.data(), publicSize, CantSendPublicKey); };
    const auto recvPublic = [&] { return HandshakeRecv(method, m_peerPublicKey.data(), publicSize, CantReceivePublicKey); };
    if (const int32_t code = clientSide ? sendPublic() : recvPublic())
        return code;
    if (const int32_t code = clientSide ? recvPublic() : sendPublic())
        return code;

    const auto seal = [&] {
        return m_engine->GenerateSKCkey(m_ownSessionKey.data())
            && m_engine->EncryptSKCkey(m_ownSessionKey.data(), m_ownSessionKeyBlock.data(), m_peerPublicKey.data());
    };
    // A block that does not open would leave the two ends with different
    // keys and every later byte garbled.
    const auto open = [&] {
        return m_engine->DecryptSKCkey(m_peerSessionKeyBlock.data(), m_peerSessionKey.data(),
                                       m_keyPair.data() + publicSize);
    };
    const auto sendBlock = [&] { return HandshakeSend(method, m_ownSessionKeyBlock.data(), blockSize, CantSendSecretKey); };
    const auto recvBlock = [&] { return HandshakeRecv(method, m_peerSessionKeyBlock.data(), blockSize, CantReceiveSecretKey); };
    if (clientSide) {
        if (!seal())
            return FailIn(method, CantSendSecretKey);
        if (const int32_t code = sendBlock())
            return code;
        if (const int32_t code = recvBlock())
            return code;
        if (!open())
            return FailIn(method, CantReceiveSecretKey);
        // The answer is sealed under the key this side sent (see celmask.h).
        m_peerProved = std::memcmp(m_peerSessionKeyBlock.data(), "CMSA", 4) == 0;
        return 0;
    }
    // The server opens the client's key before sealing its own, so its
    // answer proves it holds the private key the client sealed for.
    if (const int32_t code = recvBlock())
        return code;
    if (!open())
        return FailIn(method, CantReceiveSecretKey);
    if (!seal())
        return FailIn(method, CantSendSecretKey);
    return sendBlock();
}
