#include "vserverkey.h"

#include "vprivatefiles.h"

#include "vciphersession.h"

#include <QDir>
#include <QFile>

#include <openssl/crypto.h>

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
    // Private before the first byte goes in; renamed in place only when whole.
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    QFile file(temp);
    const bool written = VPrivateFiles::CreateFile(temp) && file.open(QIODevice::WriteOnly)
        && file.write(pair) == pair.size() && file.flush();
    file.close();
    if (!written || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        OPENSSL_cleanse(pair.data(), pair.size());
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    }
    return pair;
}

} // namespace VServerKey
