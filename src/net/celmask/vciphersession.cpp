/*
 * Carries one side of an encrypted connection on OpenSSL: it makes key pairs, seals and opens
 * session keys, and runs the two data streams. SetEncryptSKCkey starts the outgoing stream and
 * remembers the own key; DecryptSKCkey opens the peer's key, starts the incoming stream and
 * remembers that key too. The two remembered keys tie the halves of the exchange together: the
 * peer's key turns the next sealed block into an answer, and the own key is needed to open one.
 * GeneratePKCkeys forgets both, so it has to run before the session keys are exchanged.
 */
#include "vciphersession.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>

namespace {

constexpr int kRawKeySize = 32;
constexpr int kTagSize = 16;
constexpr unsigned char kPublicMagic[4] = {'C', 'M', 'P', 'K'};
constexpr unsigned char kPrivateMagic[4] = {'C', 'M', 'S', 'K'};
// Both block magics must keep the same length, as the code uses the size of this one for either of
// them.
constexpr unsigned char kSealedMagic[4] = {'C', 'M', 'S', 'B'};
constexpr unsigned char kAnsweredMagic[4] = {'C', 'M', 'S', 'A'};
// Part of the key derivation, so both ends need the identical text; a changed letter makes every
// block from the other end fail to open.
constexpr char kSealInfo[] = "celmask session key";

// Offsets inside the buffers.
constexpr int kPublicKeyAt = 4;
constexpr int kPrivateKeyAt = 4;
constexpr int kPrivatePublicAt = kPrivateKeyAt + kRawKeySize;
constexpr int kEphemeralAt = 4;
constexpr int kSealedKeyAt = kEphemeralAt + kRawKeySize;
// With a 16-byte session key the block holds the magic at 0, the ephemeral key at 4, the sealed
// key at 36 and the tag at 52; from 68 on it is zeros.
constexpr int kTagAt = kSealedKeyAt + VCryptEngine::kSessionKeySize;

struct PkeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

struct PkeyContextDeleter
{
    void operator()(EVP_PKEY_CTX *context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Zeroes a secret when it goes out of scope.
template <size_t N>
struct Secret
{
    std::array<unsigned char, N> bytes{};
    // A plain memset on memory about to die may be optimised away; OPENSSL_cleanse is not.
    ~Secret() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    unsigned char *data() { return bytes.data(); }
};

bool RawPublicKey(EVP_PKEY *key, unsigned char *out)
{
    // Goes in as the room in out and comes back as the bytes written, so out must hold 32 bytes.
    size_t length = kRawKeySize;
    return EVP_PKEY_get_raw_public_key(key, out, &length) == 1 && length == kRawKeySize;
}

// X25519 agreement: the sealing side combines its ephemeral private key with the recipient's
// public key, the opening side its own private key with the ephemeral public one, and both get the
// same 32 bytes.
bool SharedSecret(EVP_PKEY *own, EVP_PKEY *peer, unsigned char *out)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(own, nullptr));
    size_t length = kRawKeySize;
    // OpenSSL refuses a peer key of small order (an all-zero secret).
    return context && EVP_PKEY_derive_init(context.get()) == 1
        && EVP_PKEY_derive_set_peer(context.get(), peer) == 1
        && EVP_PKEY_derive(context.get(), out, &length) == 1 && length == kRawKeySize;
}

// The one-time GCM key that seals a session key from ephemeral to recipient.
// salt: the session key the answered peer sealed before, or null.
bool SealingKey(const unsigned char *secret, const unsigned char *ephemeralPublic,
                const unsigned char *recipientPublic, const unsigned char *salt, unsigned char *key)
{
    // The label without its closing zero, then both public keys: 19 + 32 + 32 = 83 bytes. Binding
    // the public keys in means a block with a swapped key derives a different GCM key.
    unsigned char info[sizeof kSealInfo - 1 + 2 * kRawKeySize];
    std::memcpy(info, kSealInfo, sizeof kSealInfo - 1);
    std::memcpy(info + sizeof kSealInfo - 1, ephemeralPublic, kRawKeySize);
    std::memcpy(info + sizeof kSealInfo - 1 + kRawKeySize, recipientPublic, kRawKeySize);

    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        return false;
    EVP_KDF_CTX *context = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can go at once, also when
    // the context could not be made.
    EVP_KDF_free(kdf);
    if (!context)
        return false;
    char digest[] = "SHA256";
    // Two end markers on purpose: the first is a free slot for the salt. Without a salt the list
    // ends at index 3, with one at index 4.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char *>(secret), kRawKeySize),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, sizeof info),
        OSSL_PARAM_construct_end(),
        OSSL_PARAM_construct_end(),
    };
    if (salt)
        params[3] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<unsigned char *>(salt),
                                                      VCryptEngine::kSessionKeySize);
    const bool ok = EVP_KDF_derive(context, key, VCryptEngine::kSessionKeySize, params) == 1;
    EVP_KDF_CTX_free(context);
    return ok;
}

// Seals or opens one session key with AES-128-GCM; tag is written when sealing and read when
// opening. The magic goes in as associated data, so a block whose magic was exchanged for the
// other one does not open.
bool Gcm(bool seal, const unsigned char *magic, const unsigned char *key, const unsigned char *in, unsigned char *out,
         unsigned char *tag)
{
    CipherContext context(EVP_CIPHER_CTX_new());
    const unsigned char nonce[12] = {};
    int length = 0;
    // The order is fixed by OpenSSL: cipher first, then the nonce length, then key and nonce, then
    // associated data (null output), then the key bytes.
    if (!context
        || EVP_CipherInit_ex(context.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr, seal ? 1 : 0) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sizeof nonce, nullptr) != 1
        || EVP_CipherInit_ex(context.get(), nullptr, nullptr, key, nonce, seal ? 1 : 0) != 1
        || EVP_CipherUpdate(context.get(), nullptr, &length, magic, sizeof kSealedMagic) != 1
        || EVP_CipherUpdate(context.get(), out, &length, in, VCryptEngine::kSessionKeySize) != 1)
        return false;
    // The expected tag must be in place before the final step, which does the comparison.
    if (!seal && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1)
        return false;
    // When opening, this fails if the tag does not match. By then out already holds unverified
    // bytes, so a caller must not use them after a false.
    if (EVP_CipherFinal_ex(context.get(), out + length, &length) != 1)
        return false;
    // When sealing, the tag exists only after the final step.
    return !seal || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

} // namespace

void VCipherSession::ContextDeleter::operator()(evp_cipher_ctx_st *context) const
{
    EVP_CIPHER_CTX_free(context); // clears the expanded key
}

VCipherSession::VCipherSession() = default;

// The remembered keys are plain arrays and need wiping by hand; the stream contexts are cleared by
// their deleter.
VCipherSession::~VCipherSession()
{
    Forget(m_ownKey, m_haveOwnKey);
    Forget(m_peerKey, m_havePeerKey);
}

int VCipherSession::EncryptionInit(char *identifier, int *version)
{
    if (identifier) {
        // Clears the whole buffer first, so no old bytes of the caller's remain behind the text.
        std::memset(identifier, 0, kIdentifierBufferSize);
        std::memcpy(identifier, kIdentifier, sizeof kIdentifier);
    }
    if (version)
        *version = kVersion;
    return 1;
}

// Fills one buffer with the public part followed by the private part. On failure after the null
// check the buffer is all zeros, so no half-written pair is left. Running streams are not touched,
// just the remembered session keys.
int VCipherSession::GeneratePKCkeys(unsigned char *keyPair)
{
    if (!keyPair)
        return 0;
    OPENSSL_cleanse(keyPair, kKeyPairSize);
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!key)
        return 0;
    unsigned char *publicPart = keyPair;
    unsigned char *privatePart = keyPair + kPublicKeySize;
    size_t length = kRawKeySize;
    if (!RawPublicKey(key.get(), publicPart + kPublicKeyAt)
        || EVP_PKEY_get_raw_private_key(key.get(), privatePart + kPrivateKeyAt, &length) != 1
        || length != kRawKeySize) {
        OPENSSL_cleanse(keyPair, kKeyPairSize);
        return 0;
    }
    std::memcpy(publicPart, kPublicMagic, sizeof kPublicMagic);
    std::memcpy(privatePart, kPrivateMagic, sizeof kPrivateMagic);
    std::memcpy(privatePart + kPrivatePublicAt, publicPart + kPublicKeyAt, kRawKeySize);
    // A new key pair starts a new exchange.
    Forget(m_ownKey, m_haveOwnKey);
    Forget(m_peerKey, m_havePeerKey);
    return 1;
}

int VCipherSession::GenerateSKCkey(unsigned char *sessionKey)
{
    if (!sessionKey || RAND_bytes(sessionKey, kSessionKeySize) != 1)
        return 0;
    // The new key becomes the sending key right away; EncryptSKCkey afterwards merely wraps it for
    // the peer.
    return SetEncryptSKCkey(sessionKey);
}

int VCipherSession::EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block,
                                  const unsigned char *peerPublicKey)
{
    if (!block)
        return 0;
    // Provides the zero padding behind the tag and makes sure that a refused call leaves no old
    // content.
    std::memset(block, 0, kSessionKeyBlockSize);
    if (!sessionKey || !peerPublicKey || std::memcmp(peerPublicKey, kPublicMagic, sizeof kPublicMagic) != 0)
        return 0;
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey + kPublicKeyAt, kRawKeySize));
    Pkey ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    Secret<kRawKeySize> secret;
    Secret<kSessionKeySize> sealingKey;
    // Answering a peer whose key this side opened proves that this side
    // holds the private key the peer sealed for.
    const unsigned char *magic = m_havePeerKey ? kAnsweredMagic : kSealedMagic;
    // Must change together with the magic, because the opening side decides from the magic whether
    // to use a salt.
    const unsigned char *salt = m_havePeerKey ? m_peerKey.data() : nullptr;
    // The steps depend on each other from left to right: SealingKey reads the ephemeral public key
    // that RawPublicKey has just written into the block.
    if (!peer || !ephemeral || !RawPublicKey(ephemeral.get(), block + kEphemeralAt)
        || !SharedSecret(ephemeral.get(), peer.get(), secret.data())
        || !SealingKey(secret.data(), block + kEphemeralAt, peerPublicKey + kPublicKeyAt, salt, sealingKey.data())
        || !Gcm(true, magic, sealingKey.data(), sessionKey, block + kSealedKeyAt, block + kTagAt)) {
        std::memset(block, 0, kSessionKeyBlockSize);
        return 0;
    }
    // Written last, so a block carries a magic only when sealing succeeded.
    std::memcpy(block, magic, sizeof kSealedMagic);
    return 1;
}

// Opens a block with the private key, hands out the session key and starts the incoming stream
// with it. The magic selects the salt: an answer uses the key last given to SetEncryptSKCkey, a
// first block uses none.
int VCipherSession::DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                                  const unsigned char *privateKey)
{
    if (!sessionKey)
        return 0;
    // A block that does not open leaves the caller with zeros instead of an older key.
    OPENSSL_cleanse(sessionKey, kSessionKeySize);
    if (!block || !privateKey || std::memcmp(privateKey, kPrivateMagic, sizeof kPrivateMagic) != 0)
        return 0;
    const bool answered = std::memcmp(block, kAnsweredMagic, sizeof kAnsweredMagic) == 0;
    if (!answered && std::memcmp(block, kSealedMagic, sizeof kSealedMagic) != 0)
        return 0;
    // An answer is sealed under the key this side sent: without one it
    // cannot be genuine.
    if (answered && !m_haveOwnKey)
        return 0;
    Pkey own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey + kPrivateKeyAt, kRawKeySize));
    Pkey ephemeral(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, block + kEphemeralAt, kRawKeySize));
    unsigned char ownPublic[kRawKeySize];
    Secret<kRawKeySize> secret;
    Secret<kSessionKeySize> sealingKey;
    // Receives the bytes before the tag is checked; they are copied to the caller after Gcm has
    // accepted them.
    Secret<kSessionKeySize> opened;
    unsigned char tag[kTagSize];
    // Gcm takes a writable tag because sealing fills it, while block is const here.
    std::memcpy(tag, block + kTagAt, kTagSize);
    if (!own || !ephemeral || !RawPublicKey(own.get(), ownPublic)
        || !SharedSecret(own.get(), ephemeral.get(), secret.data())
        || !SealingKey(secret.data(), block + kEphemeralAt, ownPublic, answered ? m_ownKey.data() : nullptr,
                       sealingKey.data())
        || !Gcm(false, block, sealingKey.data(), block + kSealedKeyAt, opened.data(), tag))
        return 0;
    std::memcpy(sessionKey, opened.data(), kSessionKeySize);
    if (!SetDecryptSKCkey(sessionKey))
        return 0;
    // Recorded after the stream has started, and from here on EncryptSKCkey produces answers. A
    // block that fails to open leaves an earlier peer key in place.
    std::memcpy(m_peerKey.data(), sessionKey, kSessionKeySize);
    m_havePeerKey = true;
    return 1;
}

bool VCipherSession::StartStream(Context &context, const unsigned char *sessionKey)
{
    // Drops the old stream first, so after a failure RunStream refuses data instead of going on
    // under the previous key.
    context.reset();
    if (!sessionKey)
        return false;
    Context fresh(EVP_CIPHER_CTX_new());
    // A session key serves one direction of one connection, so the counter
    // may start at zero.
    const unsigned char counter[16] = {};
    if (!fresh || EVP_EncryptInit_ex(fresh.get(), EVP_aes_128_ctr(), nullptr, sessionKey, counter) != 1)
        return false;
    context = std::move(fresh);
    return true;
}

// Serves both directions, since counter mode combines data with the same key stream either way.
// The context keeps its position: after 24 bytes the next call continues at byte 24, in the middle
// of an AES block. With a block size of 8, a count of 12 is refused and does not move the
// position.
int VCipherSession::RunStream(const Context &context, const unsigned char *in, unsigned char *out, int count)
{
    if (!context || !in || !out || count < 0 || count % kBlockSize != 0)
        return 0;
    if (count == 0)
        return 1;
    int length = 0;
    return EVP_EncryptUpdate(context.get(), out, &length, in, count) == 1 && length == count ? 1 : 0;
}

int VCipherSession::EncryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return RunStream(m_encrypt, in, out, count);
}

int VCipherSession::DecryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return RunStream(m_decrypt, in, out, count);
}

int VCipherSession::SetEncryptSKCkey(const unsigned char *sessionKey)
{
    if (!StartStream(m_encrypt, sessionKey))
        return 0;
    // Kept because the peer's answer is salted with it; without this copy DecryptSKCkey could not
    // open that answer.
    std::memcpy(m_ownKey.data(), sessionKey, kSessionKeySize);
    m_haveOwnKey = true;
    return 1;
}

void VCipherSession::Forget(std::array<unsigned char, kSessionKeySize> &key, bool &held)
{
    OPENSSL_cleanse(key.data(), key.size());
    held = false;
}

int VCipherSession::SetDecryptSKCkey(const unsigned char *sessionKey)
{
    // Starts the stream without remembering the key as the peer's, so a key set this way does not
    // turn the next sealed block into an answer. DecryptSKCkey does that itself.
    return StartStream(m_decrypt, sessionKey) ? 1 : 0;
}
