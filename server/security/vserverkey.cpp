/*
 * Keeps one key pair per data folder. LoadOrCreate returns the stored pair, throws if the file has
 * the wrong size, and generates a pair only when no file exists. A new pair reaches the caller
 * only after it has been committed to disk, so clients are not shown a key that a restart would
 * lose.
 */
#include "vserverkey.h"

#include "vprivatefiles.h"

#include "vciphersession.h"
#include "vfilewriter.h"

#include <QDir>
#include <QFile>

#include <openssl/crypto.h>

#include <cstring>
#include <stdexcept>

namespace VServerKey {

QString FilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("server.key"));
}

QByteArray PublicPart(const QByteArray &keyPair)
{
    return keyPair.left(VCryptEngine::kPublicKeySize);
}

QByteArray LoadOrCreate(const QString &dataFolder)
{
    const QString path = FilePath(dataFolder);
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("cannot read %1").arg(path).toStdString());
        // Asks for one byte more than a pair holds, so that a longer file shows up as 449 bytes
        // and is refused like a short one.
        QByteArray pair = existing.read(VCryptEngine::kKeyPairSize + 1);
        if (pair.size() != VCryptEngine::kKeyPairSize)
            throw std::runtime_error(QStringLiteral("%1 is not a server key").arg(path).toStdString());
        VPrivateFiles::RestrictFile(path);
        return pair;
    }
    QByteArray pair(VCryptEngine::kKeyPairSize, '\0');
    VCipherSession cipher;
    if (!cipher.GeneratePKCkeys(reinterpret_cast<unsigned char *>(pair.data())))
        throw std::runtime_error("cannot make the server key");
    // Private before the first byte goes in, forced to the disk and only
    // then renamed in place: a power cut after the first start must not
    // leave an empty key under the name.
    VSafeFile file(path);
    file.SetMode(0600);
    VWriteResult written = file.Open();
    if (written && file.write(pair) != pair.size())
        written = {file.Error()};
    if (written)
        written = file.Commit(VWriteDurability::Synced);
    // The pair is of no use if it was not stored, so its private half is wiped from memory before
    // the throw.
    if (!written) {
        OPENSSL_cleanse(pair.data(), pair.size());
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(written.error))).toStdString());
    }
    return pair;
}

} // namespace VServerKey
