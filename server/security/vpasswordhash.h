#pragma once

#include <QString>

// Salted slow password hashes: PBKDF2-HMAC-SHA256 with a random 16-byte salt,
// kept as "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so the
// work factor can grow without invalidating stored hashes.
namespace VPasswordHash {

inline constexpr int kDefaultIterations = 120000;

// The work factor of hashes made without one: kDefaultIterations unless set.
// Test fixtures lower it, since an archive made for each test case would
// otherwise spend most of its time hashing sample passwords. A stored hash
// carries its own count, so verifying follows whatever made it.
void SetNewHashIterations(int iterations);

QString Make(const QString &password);
QString Make(const QString &password, int iterations);
// Constant-time comparison; false for a malformed stored value.
bool Verify(const QString &password, const QString &stored);

} // namespace VPasswordHash
