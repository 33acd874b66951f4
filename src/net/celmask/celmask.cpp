// The exported functions of libcelmask.so: one process-wide cipher session.
#include "celmask.h"

#include "vciphersession.h"

namespace {

VCipherSession &Session()
{
    // Built on the first call from any exported function and kept until the process ends. The
    // functions below share its keys and streams and take no lock, so callers have to keep their
    // calls in order.
    static VCipherSession session;
    return session;
}

} // namespace

extern "C" {

int EncryptionInit(char *identifier, int *version)
{
    return Session().EncryptionInit(identifier, version);
}

int GeneratePKCkeys(unsigned char *keyPair)
{
    return Session().GeneratePKCkeys(keyPair);
}

int GenerateSKCkey(unsigned char *sessionKey)
{
    return Session().GenerateSKCkey(sessionKey);
}

// The result depends on earlier calls: once DecryptSKCkey has opened a peer's key, the block
// becomes an answer salted with that key, otherwise it is a first block.
int EncryptSKCkey(const unsigned char *sessionKey, unsigned char *block, const unsigned char *peerPublicKey)
{
    return Session().EncryptSKCkey(sessionKey, block, peerPublicKey);
}

int DecryptSKCkey(const unsigned char *block, unsigned char *sessionKey, const unsigned char *privateKey)
{
    return Session().DecryptSKCkey(block, sessionKey, privateKey);
}

int EncryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return Session().EncryptBlock(in, out, count);
}

int DecryptBlock(const unsigned char *in, unsigned char *out, int count)
{
    return Session().DecryptBlock(in, out, count);
}

int SetEncryptSKCkey(const unsigned char *sessionKey)
{
    return Session().SetEncryptSKCkey(sessionKey);
}

int SetDecryptSKCkey(const unsigned char *sessionKey)
{
    return Session().SetDecryptSKCkey(sessionKey);
}

} // extern "C"
