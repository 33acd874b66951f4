/*
 * Makes and checks password hashes that carry their own salt and iteration count. Make derives a
 * hash from a fresh salt and joins the parts with "$"; Verify splits them again, repeats the
 * derivation with the stored values and compares the results.
 */
#include "vpasswordhash.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <stdexcept>

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
constexpr int kHashBytes = 32;
constexpr int kMaxIterations = 10000000;
std::atomic<int> g_newHashIterations{VPasswordHash::kDefaultIterations};

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

} // namespace

namespace VPasswordHash {

void SetNewHashIterations(int iterations)
{
    // Kept within the range Verify accepts, as a hash with a higher count could never be verified:
    // 0 becomes 1, 20000000 becomes 10000000.
    g_newHashIterations = qBound(1, iterations, kMaxIterations);
}

QString Make(const QString &password)
{
    return Make(password, g_newHashIterations);
}

QString Make(const QString &password, int iterations)
{
    // A new salt for each hash gives equal passwords different stored values.
    QByteArray salt(16, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("no random bytes for a salt");
    const QByteArray hash = Derive(password, salt, iterations);
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool Verify(const QString &password, const QString &stored)
{
    // Base64 does not use "$", so a well-formed value splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The upper bound also limits how long one stored value can keep the derivation busy.
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // The comparison below reads kHashBytes from both buffers, so a shorter stored hash must not
    // reach it.
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    const QByteArray actual = Derive(password, salt, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

} // namespace VPasswordHash
