/*
 * Routes secret reads, writes and removals to one backend, chosen anew on each call. A backend set
 * through SetBackend comes first, then the one offered by the keyring module, and last a memory
 * backend that answers NoKeyring. Because the choice is not cached, a change through SetBackend
 * takes effect with the next call.
 */
#include "vsecretstore.h"

#include "vhooks.h"
#include "vmailmodules.h"
#include "vmodules.h"

#include <QHash>

namespace {

class MemoryBackend final : public VSecretBackend
{
public:
    explicit MemoryBackend(bool available) : m_available(available) {}
    Result Read(const QString &key, QString &secret) override
    {
        // Cleared before the checks, so on NotFound or NoKeyring the caller does not keep an old
        // secret.
        secret.clear();
        if (!m_available)
            return Result::NoKeyring;
        // An empty secret that was stored is still found and gives Ok.
        if (!m_secrets.contains(key))
            return Result::NotFound;
        secret = m_secrets.value(key);
        return Result::Ok;
    }
    Result Write(const QString &key, const QString &secret) override
    {
        if (!m_available)
            return Result::NoKeyring;
        m_secrets.insert(key, secret);
        return Result::Ok;
    }
    Result Remove(const QString &key) override
    {
        if (!m_available)
            return Result::NoKeyring;
        // Removing a key that was not stored also gives Ok.
        m_secrets.remove(key);
        return Result::Ok;
    }

private:
    bool m_available;
    QHash<QString, QString> m_secrets;
};

VHookSlot<std::shared_ptr<VSecretBackend>> &BackendSlot()
{
    static VHookSlot<std::shared_ptr<VSecretBackend>> slot;
    return slot;
}

} // namespace

namespace VSecretStore {

void SetBackend(std::shared_ptr<VSecretBackend> backend)
{
    BackendSlot().Set(std::move(backend));
}

// The module's keyring is wrapped with an empty owner: the returned pointer deletes nothing when
// it goes, so the object stays the module's.
std::shared_ptr<VSecretBackend> Backend()
{
    if (std::shared_ptr<VSecretBackend> registered = BackendSlot().Get())
        return registered;
    // The keyring's module lives as long as the process; without it there
    // is no keyring, and the secret is asked for when needed.
    if (VKeyringModule *module = LoadModule<VKeyringModule>())
        return std::shared_ptr<VSecretBackend>(std::shared_ptr<VSecretBackend>(), module->Keyring());
    static const std::shared_ptr<VSecretBackend> none = MakeMemoryBackend(false);
    return none;
}

VSecretBackend::Result Read(const QString &key, QString &secret)
{
    return Backend()->Read(key, secret);
}

VSecretBackend::Result Write(const QString &key, const QString &secret)
{
    return Backend()->Write(key, secret);
}

VSecretBackend::Result Remove(const QString &key)
{
    return Backend()->Remove(key);
}

std::shared_ptr<VSecretBackend> MakeMemoryBackend(bool keyringAvailable)
{
    return std::make_shared<MemoryBackend>(keyringAvailable);
}

} // namespace VSecretStore
