#pragma once

#include <cstdint>

// The cipher behind an encrypted connection, as the handshake drives it: one
// method per entry point of the encryption library, with the same buffers.
// The client reaches it through the loaded library (process-wide keys); the
// server gives every connection an engine of its own.
//
// Buffers: public key 128 bytes, private key 320 bytes (a key pair is the two
// back to back, 448 bytes), session key 16 bytes, encrypted session key 256
// bytes; block calls take counts that are multiples of 8.
class VCryptEngine
{
public:
    static constexpr int32_t kIdentifierBufferSize = 65;
    static constexpr int32_t kPublicKeySize = 128;
    static constexpr int32_t kPrivateKeySize = 320;
    static constexpr int32_t kKeyPairSize = kPublicKeySize + kPrivateKeySize;
    static constexpr int32_t kSessionKeySize = 16;
    static constexpr int32_t kSessionKeyBlockSize = 256;
    static constexpr int32_t kBlockSize = 8;

    virtual ~VCryptEngine() = default;

    // Fills the zero-terminated cipher identifier (at most 64 characters) and
    // the cipher version.
    virtual int EncryptionInit(char *identifier, int *version) = 0;
    // Fills a key pair; 0 on failure.
    virtual int GeneratePKCkeys(unsigned char *keyPair) = 0;
    // Fills a fresh session key and starts encrypting with it.
    virtual int GenerateSKCkey(unsigned char *sessionKey) = 0;
    // Seals the session key for the owner of peerPublicKey; 0 on failure.
    virtual int EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block,
                              const unsigned char *peerPublicKey) = 0;
    // Opens a sealed session key and starts decrypting with it; 0 when the
    // block was not sealed for this private key.
    virtual int DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                              const unsigned char *privateKey) = 0;
    // Run the cipher over count bytes (a multiple of 8); in and out may be
    // the same buffer. 0 on failure (no key yet, bad count).
    virtual int EncryptBlock(const unsigned char *in, unsigned char *out, int count) = 0;
    virtual int DecryptBlock(const unsigned char *in, unsigned char *out, int count) = 0;
    // Start encrypting or decrypting with a session key given directly.
    virtual int SetEncryptSKCkey(const unsigned char *sessionKey) = 0;
    virtual int SetDecryptSKCkey(const unsigned char *sessionKey) = 0;
};
