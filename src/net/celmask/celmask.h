#pragma once

// celmask: the encryption library of Tessivo connections.
//
// The client loads it at run time (libcelmask.so; see VNetIO for where it is
// looked for) and finds these nine functions by name. The library holds one
// set of session keys for the whole process, so one encrypted connection per
// process is meaningful; a server keeps a VCipherSession per connection
// instead.
//
// Cryptography (OpenSSL):
// - Key pair: X25519 (a server keeps one for good, see below). Public key buffer (128 bytes): "CMPK", the 32-byte
//   public key, zeros. Private key buffer (320 bytes): "CMSK", the 32-byte
//   private key, the 32-byte public key, zeros.
// - Session key: 16 random bytes. Each side draws its own and encrypts what
//   it sends with it, so the two directions never share a key stream.
// - Sealed session key (256 bytes): a magic, a fresh ephemeral X25519 public
//   key (32 bytes), the session key under AES-128-GCM (16 bytes), the GCM tag
//   (16 bytes), zeros. The GCM key is HKDF-SHA256 over the X25519 shared
//   secret of the ephemeral key and the recipient's key, with the info
//   "celmask session key" followed by both public keys; as every GCM key is
//   used once, the nonce is 12 zero bytes and the magic is the associated data.
//   The magic is "CMSB" for a key sealed first, and "CMSA" for an answer: a
//   key sealed by a side that has already opened the peer's session key, with
//   that key as the HKDF salt. Opening an answer takes the session key this
//   side sealed last (so a side that sealed none cannot open one).
//
// The authenticated exchange (the order of calls is the connection's, the
// bytes on the wire are unchanged):
// 1. The server's public key is a long-term one, kept in its data folder;
//    the client makes a fresh pair for every connection.
// 2. The client seals its session key for the server's public key ("CMSB"):
//    only the holder of the server's private key can open it, so nothing the
//    client sends can be read by anyone else.
// 3. The server opens it first, then answers with its own session key sealed
//    for the client's public key as "CMSA", salted with the client's key.
//    Only a peer that opened the client's key can make an answer the client
//    opens: a client that receives one knows it speaks to the owner of the
//    key it sealed for, in both directions.
// 4. The client compares the server's public key with the one it pinned for
//    the connection profile (first use pins it); a key other than the pinned
//    one, or a peer that did not answer, gets no password.
// A peer that seals first on both sides (both "CMSB") still works: the
// exchange is then as safe as the keys each side chose to trust.
// - Data: AES-128-CTR under the session key with a zero initial counter,
//   run over the stream in multiples of 8 bytes; the counter carries over
//   from call to call, so both ends must see the same sequence of bytes.
//
// Identifier "CMSK X25519 AES-128-CTR", version 1. Peers compare the first 4
// characters of the identifier and the version.
//
// Every function answers 1 on success and 0 on failure.

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CELMASK_BUILD)
#define CELMASK_EXPORT __attribute__((visibility("default")))
#else
#define CELMASK_EXPORT
#endif

CELMASK_EXPORT int EncryptionInit(char *identifier /* 65 bytes */, int *version);
CELMASK_EXPORT int GeneratePKCkeys(unsigned char *keyPair /* 128 + 320 bytes */);
CELMASK_EXPORT int GenerateSKCkey(unsigned char *sessionKey /* 16 bytes */);
CELMASK_EXPORT int EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block /* 256 bytes */,
                                 const unsigned char *peerPublicKey /* 128 bytes */);
CELMASK_EXPORT int DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey,
                                 const unsigned char *privateKey /* 320 bytes */);
CELMASK_EXPORT int EncryptBlock(const unsigned char *in, unsigned char *out, int count);
CELMASK_EXPORT int DecryptBlock(const unsigned char *in, unsigned char *out, int count);
CELMASK_EXPORT int SetEncryptSKCkey(const unsigned char *sessionKey);
CELMASK_EXPORT int SetDecryptSKCkey(const unsigned char *sessionKey);

typedef int (*CelmaskEncryptionInit)(char *, int *);
typedef int (*CelmaskGeneratePKCkeys)(unsigned char *);
typedef int (*CelmaskGenerateSKCkey)(unsigned char *);
typedef int (*CelmaskEncryptSKCkey)(const unsigned char *, unsigned char *, const unsigned char *);
typedef int (*CelmaskDecryptSKCkey)(const unsigned char *, unsigned char *, const unsigned char *);
typedef int (*CelmaskBlock)(const unsigned char *, unsigned char *, int);
typedef int (*CelmaskSetKey)(const unsigned char *);

#ifdef __cplusplus
}
#endif
