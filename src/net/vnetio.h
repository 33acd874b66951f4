#pragma once

#include "vcryptengine.h"
#include "vhandshake.h"
#include "vio.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class VCryptLibrary;

// A connected descriptor handed from VNetListener::Accept to the transport
// that takes it over (and then owns it).
struct VAcceptedConnection
{
    int descriptor = -1;
};

// How the last handshake ended for a side that may have asked for encryption.
enum class VEncryptionOutcome : int32_t {
    NotRequested = 0,   // opened with mode 0
    Agreed = 1,         // every byte is encrypted
    LibraryMissing = 2, // asked, but this machine has no usable encryption library
    NotAgreed = 3,      // asked, but the peer did not want it or names another cipher
};

// A stream over a network connection (TCP or a local pipe): byte counters,
// progress phases 1/2 around each receive and 3/4 around each send, the
// connection descriptor exchanged right after connecting and, when both ends
// agree, encryption of every byte in 8-byte units.
//
// Every Put of n bytes travels as n rounded up to 8 bytes once encrypted, so
// the reader must Get the same sizes in the same order.
//
// A connection that asked for encryption but ended plain stays usable, as
// peers expect; EndedPlainAgainstRequest tells the caller, which must not
// send secrets over it.
class VNetIO : public VIO
{
public:
    static constexpr int32_t KindPipe = 0;
    static constexpr int32_t KindSocket = 1;

    ~VNetIO() override;

    // Put/Get: count the bytes, report progress, encrypt when agreed.
    int32_t PutBytes(const void *data, int32_t n) override;
    int32_t GetBytes(void *data, int32_t n) override;

    // Client side of the descriptor exchange (Open runs it); mode 1 asks for
    // encryption.
    virtual int32_t RequestEncryption(int32_t mode) = 0;
    // Server side of the exchange, run on a freshly accepted connection.
    virtual int32_t AcceptEncryption(int32_t mode) = 0;
    virtual int32_t Send(const void *data, int32_t n) = 0;
    virtual int32_t Recv(void *data, int32_t n) = 0;

    int32_t IsSecure() const { return m_secure; }
    VEncryptionOutcome EncryptionOutcome() const { return m_outcome; }
    // Why the encryption library found was not loaded (see
    // VCryptLibrary::Refusal); empty when it was, or none was there.
    QString CryptLibraryRefusal() const;
    // True when the last handshake was asked for encryption and ended plain
    // (no library here, or the peer would not agree).
    bool EndedPlainAgainstRequest() const
    {
        return m_outcome == VEncryptionOutcome::LibraryMissing || m_outcome == VEncryptionOutcome::NotAgreed;
    }

    // Loads the encryption library and fills the cipher identifier and
    // version; 1 when it is ready, 0 when missing or incomplete.
    int32_t LoadCryptLibrary();
    // Gives this connection a cipher of its own instead of the process-wide
    // library (the server: one per connection). Takes effect at the next
    // handshake.
    void SetCryptEngine(std::unique_ptr<VCryptEngine> engine);
    // The server's long-term key pair (448 bytes), used by its side of the
    // key exchange instead of a fresh pair; empty for a fresh pair.
    void SetOwnKeyPair(const QByteArray &keyPair);

    // The public key the peer gave in the last key exchange (128 bytes),
    // empty when the connection is plain.
    QByteArray PeerPublicKey() const;
    // The peer answered the key exchange with a key sealed under this side's
    // session key, so it holds the private key of PeerPublicKey.
    bool PeerProvedKey() const { return m_secure && m_peerProved; }

    uint64_t BytesSent() const { return m_bytesSent; }
    uint64_t BytesReceived() const { return m_bytesReceived; }
    const QString &PeerDescription() const { return m_peerDescription; }
    // -1 unknown, KindSocket, KindPipe.
    int32_t TransportKind() const { return m_kind; }
    QByteArray CipherIdentifier() const;
    int32_t CipherVersion() const { return m_cipherVersion; }
    // The connection's descriptor, -1 while closed.
    int Descriptor() const { return m_handle; }

    // A receive (or a send that cannot get rid of its bytes) that waits
    // longer than this fails with 10060; 0 waits for ever. Applies at once
    // and to later connections.
    void SetReadTimeout(int milliseconds);
    int ReadTimeout() const { return m_readTimeout; }

    static constexpr int kDefaultReadTimeout = 120000;

    // A time limit over everything moved from now on, however it trickles:
    // once it passes, every receive and send fails with 10060. 0 clears it.
    void SetDeadline(int milliseconds);
    bool HasDeadline() const { return m_deadline.has_value(); }
    // The client's handshake must be over within this time, or within the
    // read time-out when that is shorter (0: the read time-out alone); a
    // silent peer fails it with 10060.
    void SetHandshakeTimeout(int milliseconds) { m_handshakeTimeout = milliseconds < 0 ? 0 : milliseconds; }
    int HandshakeTimeout() const { return m_handshakeTimeout; }
    static constexpr int kDefaultHandshakeTimeout = 30000;
    // The handshake time-out transports made from now on start with.
    static void SetDefaultHandshakeTimeout(int milliseconds);
    static int DefaultHandshakeTimeout();
    // Asked whenever a signal interrupts a wait for the peer (a program
    // asked to end while it waits for an answer): true gives the wait up,
    // and the receive or send fails with the interruption; false (and no
    // handler) waits on.
    static void SetInterruptedWaitHandler(std::function<bool()> handler);
    // Called every kWaitSlice milliseconds while a wait under a deadline (as
    // the client's handshake is) goes on, so a program that waits on its
    // window thread keeps its windows painted.
    void SetWaitCallback(std::function<void()> callback) { m_waitCallback = std::move(callback); }
    static constexpr int kWaitSlice = 50;

    // Waits until the peer sent something (or closed); 1 when it did, 0
    // when the wait ran out, -1 on a failure of the descriptor. A side that
    // reads ahead takes what came in the same call.
    int WaitReadable(int milliseconds);
    // How many of the wanted bytes a read can take now without waiting: what
    // has arrived, and on an encrypted connection whole cipher blocks of it
    // unless all of the wanted bytes are in (the last read of a value may
    // end inside a block). 0 while nothing usable has arrived.
    int32_t ReadableNow(int32_t wanted) const;
    // While batching, what is sent waits in memory and leaves in one system
    // call: at Flush, before the next receive, or when kBatchLimit bytes
    // wait. The bytes and their order on the wire stay the same.
    void BeginBatch() { m_batching = true; }
    // Sends what waits and ends batching; 0 or the failure's code.
    int32_t Flush();
    static constexpr int64_t kBatchLimit = 64 * 1024;
    // Small receives take whatever has arrived into a buffer of this
    // connection and serve the next ones from it. Only for a side that reads
    // through this transport alone (the server's connections): the
    // descriptor no longer shows what is waiting.
    void SetReadAhead(bool on);
    static constexpr int64_t kReadAhead = 16 * 1024;
    // Bytes taken off the descriptor so far, whole values or not.
    uint64_t RawBytesReceived() const { return m_rawReceived; }

protected:
    explicit VNetIO(int32_t kind);

    // The transport's own names in error texts.
    virtual const char *ClassName() const = 0;
    virtual const char *SendCallName() const = 0;
    virtual const char *RecvCallName() const = 0;
    virtual int32_t NotOpenedCode() const = 0;

    virtual int32_t SendData(const void *data, int32_t n) = 0;
    virtual int32_t RecvData(void *data, int32_t n) = 0;
    int32_t SecureSendData(const void *data, int32_t n);
    int32_t SecureRecvData(void *data, int32_t n);
    // The common body of Send and Recv.
    int32_t SendCommon(const void *data, int32_t n);
    int32_t RecvCommon(void *data, int32_t n);

    // Clears the last connection's encryption and notes what this one asks; true
    // when it asks and a cipher is ready.
    bool BeginHandshake(int32_t mode);
    int32_t ClientHandshake(int32_t mode);
    int32_t ServerHandshake(int32_t mode);

    // Moves bytes on the descriptor, riding over interruptions and short
    // transfers; at most `piece` bytes per system call when piece > 0.
    // Returns the count moved; *error is the errno of a failure (ETIMEDOUT
    // for an expired time-out) or 0, in which case a short count means the
    // peer closed the connection.
    int64_t SendRaw(const void *data, int64_t n, int *error, int32_t piece = 0);
    int64_t RecvRaw(void *data, int64_t n, int *error, int32_t piece = 0);

    // Applies the read time-out to the open descriptor; an errno or 0.
    int ApplyTimeouts();
    // Takes a connected descriptor (own connect or accepted), as closed
    // streams start over: plain, no cipher chosen.
    void Adopt(int descriptor);
    // Forgets the descriptor after the transport closed it.
    void Release();

    int32_t FailAt(const char *method, const char *call, int32_t code);
    int32_t FailIn(const char *method, int32_t code);
    int32_t PrefixedBy(int32_t code, const char *method);

    int m_handle = -1;
    int m_readTimeout = kDefaultReadTimeout;
    int m_handshakeTimeout = DefaultHandshakeTimeout();
    std::function<void()> m_waitCallback;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;

private:
    int64_t SendNow(const char *bytes, int64_t n, int *error, int32_t piece);
    // Sends what waits in the batch; false with *error set on failure.
    bool SendBatch(int *error);
    bool m_batching = false;
    QByteArray m_batch;
    bool m_readAhead = false;
    QByteArray m_ahead;
    qsizetype m_aheadStart = 0;
    uint64_t m_rawReceived = 0;

protected:

private:
    // Chooses the cipher for a handshake that wants encryption: the
    // connection's own engine, else the library. False when there is none.
    bool PrepareCipher();
    int32_t HandshakeSend(const char *method, const void *data, int32_t n, int32_t shortCode);
    int32_t HandshakeRecv(const char *method, void *data, int32_t n, int32_t shortCode);
    int32_t ExchangeKeys(const char *method, bool clientSide);
    VHandshake OwnDescriptor(bool wants) const;
    // Waits for the descriptor to be ready for events before the deadline;
    // 0, or ETIMEDOUT / the errno of a failed wait.
    int AwaitDeadline(short events);
    // poll for events up to milliseconds (-1: for ever): 1 ready, 0 not, -1 failed.
    int Poll(short events, int milliseconds);
    // WaitReadable for a side that reads ahead.
    int ReceiveAhead(int milliseconds);
    bool DeadlinePassed() const;
    void WipeKeys();
    // The identifier and version the engine announces in the handshake.
    void ReadCipherIdentity(VCryptEngine &engine);
    // The library's session keys serve one connection at a time.
    bool TakeLibrary();
    void LetGoOfLibrary();

    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    QString m_peerDescription = QStringLiteral("-= UNKNOWN =-");
    int32_t m_kind = -1;
    int32_t m_secure = 0;
    VEncryptionOutcome m_outcome = VEncryptionOutcome::NotRequested;

    std::array<unsigned char, VCryptEngine::kSessionKeyBlockSize> m_ownSessionKeyBlock{};
    std::array<unsigned char, VCryptEngine::kSessionKeyBlockSize> m_peerSessionKeyBlock{};
    std::array<unsigned char, VCryptEngine::kSessionKeySize> m_ownSessionKey{};
    std::array<unsigned char, VCryptEngine::kSessionKeySize> m_peerSessionKey{};
    std::array<unsigned char, VCryptEngine::kKeyPairSize> m_keyPair{};
    std::array<unsigned char, VCryptEngine::kPublicKeySize> m_peerPublicKey{};

    std::unique_ptr<VCryptLibrary> m_library;
    std::unique_ptr<VCryptEngine> m_ownEngine;
    std::unique_ptr<VCryptEngine> m_sideEngine; // when another connection holds the library
    VCryptEngine *m_engine = nullptr; // the cipher of the current connection
    std::array<char, VCryptEngine::kIdentifierBufferSize> m_cipherIdentifier{};
    int32_t m_cipherVersion = 0;
    std::vector<unsigned char> m_sendBuffer; // reused by encrypted sends
    QByteArray m_longTermKeyPair;
    bool m_peerProved = false;
};
