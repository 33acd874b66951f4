/*
 * Builds, compares and serialises the descriptor two connecting ends exchange. Neither Read nor
 * AgreesWith looks at the signature, so the caller has to ask HasSignature.
 */
#include "vhandshake.h"

#include <cstring>

void VHandshake::SetCipherIdentifier(const char *identifier)
{
    // Clearing first gives a null or short identifier zero padding, so "AB" compares as A, B, 0,
    // 0.
    cipherIdentifier.fill(0);
    if (!identifier)
        return;
    for (int32_t i = 0; i < kComparedCharacters && identifier[i]; ++i)
        cipherIdentifier[i] = identifier[i];
}

bool VHandshake::AgreesWith(const VHandshake &peer) const
{
    // Only the exact value 1 counts as a wish to encrypt.
    return wantsEncryption == 1 && peer.wantsEncryption == 1
        && std::memcmp(cipherIdentifier.data(), peer.cipherIdentifier.data(), kComparedCharacters) == 0
        && cipherVersion == peer.cipherVersion;
}

void VHandshake::Write(VByteBuffer &buffer) const
{
    buffer.PutUInt32(signature);
    buffer.PutInt32(wantsEncryption);
    buffer.Put(cipherIdentifier.data(), kIdentifierSize);
    buffer.PutInt32(cipherVersion);
}

bool VHandshake::Read(VByteBuffer &buffer)
{
    // A local takes the fields, so a short buffer leaves this descriptor unchanged.
    VHandshake read;
    if (!buffer.GetUInt32(read.signature) || !buffer.GetInt32(read.wantsEncryption)
        || !buffer.Get(read.cipherIdentifier.data(), kIdentifierSize) || !buffer.GetInt32(read.cipherVersion))
        return false;
    // The last byte is a terminator whatever the peer sent.
    read.cipherIdentifier.back() = 0;
    *this = read;
    return true;
}
