#pragma once

#include "vbytebuffer.h"

#include <array>
#include <cstdint>

// The connection descriptor both ends send right after connecting: whether
// the sender wants encryption and which cipher it would use.
// 76 bytes: signature "hSGN", int32 wants, 64 bytes of cipher identifier
// (only its first 4 characters are filled), int32 cipher version.
struct VHandshake
{
    static constexpr int32_t kWireSize = 76;
    static constexpr uint32_t kSignature = 0x4E475368;
    static constexpr int32_t kIdentifierSize = 64;
    static constexpr int32_t kComparedCharacters = 4;

    uint32_t signature = kSignature;
    int32_t wantsEncryption = 0;
    std::array<char, kIdentifierSize> cipherIdentifier{};
    int32_t cipherVersion = 0;

    // Keeps the first 4 characters of a cipher identifier, zeroes the rest.
    void SetCipherIdentifier(const char *identifier);
    bool HasSignature() const { return signature == kSignature; }
    // Both want encryption and name the same cipher (first 4 characters and
    // version).
    bool AgreesWith(const VHandshake &peer) const;

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
};
