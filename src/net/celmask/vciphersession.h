#pragma once

#include "vcryptengine.h"

#include <array>
#include <memory>

struct evp_cipher_ctx_st;

// One side of an encrypted connection: X25519 key agreement seals each side's
// 16-byte session key, the side that answers proves it opened the other's,
// and AES-128-CTR runs one key stream per direction (the formats and the
// exchange are described in celmask.h). The encryption library holds one of
// these for the whole process; the server holds one per connection.
//
// Not thread-safe: one connection uses it at a time.
class VCipherSession : public VCryptEngine
{
public:
    static constexpr char kIdentifier[] = "CMSK X25519 AES-128-CTR";
    static constexpr int kVersion = 1;

    VCipherSession();
    ~VCipherSession() override;
    VCipherSession(const VCipherSession &) = delete;
    VCipherSession &operator=(const VCipherSession &) = delete;

    int EncryptionInit(char *identifier, int *version) override;
    int GeneratePKCkeys(unsigned char *keyPair) override;
    int GenerateSKCkey(unsigned char *sessionKey) override;
    int EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block,
                      const unsigned char *peerPublicKey) override;
    int DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                      const unsigned char *privateKey) override;
    int EncryptBlock(const unsigned char *in, unsigned char *out, int count) override;
    int DecryptBlock(const unsigned char *in, unsigned char *out, int count) override;
    int SetEncryptSKCkey(const unsigned char *sessionKey) override;
    int SetDecryptSKCkey(const unsigned char *sessionKey) override;

private:
    struct ContextDeleter
    {
        void operator()(evp_cipher_ctx_st *context) const;
    };
    using Context = std::unique_ptr<evp_cipher_ctx_st, ContextDeleter>;

    static bool StartStream(Context &context, const unsigned char *sessionKey);
    static int RunStream(const Context &context, const unsigned char *in, unsigned char *out, int count);

    static void Forget(std::array<unsigned char, kSessionKeySize> &key, bool &held);

    Context m_encrypt;
    Context m_decrypt;
    // The session keys of the current exchange: the own one seals nothing
    // but salts the answer this side expects, the peer's one salts the
    // answer this side gives.
    std::array<unsigned char, kSessionKeySize> m_ownKey{};
    std::array<unsigned char, kSessionKeySize> m_peerKey{};
    bool m_haveOwnKey = false;
    bool m_havePeerKey = false;
};
