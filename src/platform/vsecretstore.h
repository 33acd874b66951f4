#pragma once

#include <QString>

#include <memory>

// Secrets the program keeps (the mail account's password and the like) live
// in the desktop keyring, never in a settings file. Without a keyring
// nothing is stored and the caller asks again when it needs the secret.
class VSecretBackend
{
public:
    enum class Result { Ok, NotFound, NoKeyring, Failed };
    virtual ~VSecretBackend() = default;
    virtual Result Read(const QString &key, QString &secret) = 0;
    virtual Result Write(const QString &key, const QString &secret) = 0;
    virtual Result Remove(const QString &key) = 0;
};

namespace VSecretStore {
// The keyring through QtKeychain (service "Tessivo") unless another backend
// is registered (tests register one kept in memory); nullptr restores it.
void SetBackend(std::shared_ptr<VSecretBackend> backend);
std::shared_ptr<VSecretBackend> Backend();

VSecretBackend::Result Read(const QString &key, QString &secret);
VSecretBackend::Result Write(const QString &key, const QString &secret);
VSecretBackend::Result Remove(const QString &key);

// A backend that keeps the secrets in memory for the life of the object.
std::shared_ptr<VSecretBackend> MakeMemoryBackend(bool keyringAvailable = true);
} // namespace VSecretStore
