#pragma once

#include <QString>

// Salted slow password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt,
// kept as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the
// work factor can grow without invalidating stored hashes.
namespace VPasswordHash {

inline constexpr int kDefaultIterations = 120000;

QString Make(const QString &password, int iterations = kDefaultIterations);
// Constant-time comparison; false for a malformed stored value.
bool Verify(const QString &password, const QString &stored);

} // namespace VPasswordHash
