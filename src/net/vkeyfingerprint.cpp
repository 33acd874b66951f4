/*
 * Hashes the key bytes as passed, without checking their length; the 32-byte digest becomes 43
 * Base64 characters after the prefix.
 */
#include "vkeyfingerprint.h"

#include <QCryptographicHash>

QString VKeyFingerprint(const QByteArray &publicKey)
{
    const QByteArray digest = QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(digest.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}
