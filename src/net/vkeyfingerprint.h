#pragma once

#include <QByteArray>
#include <QString>

// The fingerprint people compare to recognise a server's public key, written
// as ssh writes its own: "SHA256:" and the unpadded Base64 of the SHA-256 of
// the 128-byte public key buffer.
QString VKeyFingerprint(const QByteArray &publicKey);
