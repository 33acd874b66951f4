#include "vsecretstore.h"

#include "vhooks.h"

#include <QEventLoop>
#include <QHash>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tessivo");

VSecretBackend::Result FromJob(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return VSecretBackend::Result::Ok;
    case QKeychain::EntryNotFound: return VSecretBackend::Result::NotFound;
    // No secret service on the bus (or none that answers) shows as these two.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: return VSecretBackend::Result::NoKeyring;
    default: return VSecretBackend::Result::Failed;
    }
}

template <typename Job>
QKeychain::Error RunJob(Job &job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

class KeychainBackend final : public VSecretBackend
{
public:
    Result Read(const QString &key, QString &secret) override
    {
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        const Result result = FromJob(RunJob(job));
        secret = result == Result::Ok ? job.textData() : QString();
        return result;
    }
    Result Write(const QString &key, const QString &secret) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(secret);
        return FromJob(RunJob(job));
    }
    Result Remove(const QString &key) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        const Result result = FromJob(RunJob(job));
        return result == Result::NotFound ? Result::Ok : result;
    }
};

class MemoryBackend final : public VSecretBackend
{
public:
    explicit MemoryBackend(bool available) : m_available(available) {}
    Result Read(const QString &key, QString &secret) override
    {
        secret.clear();
        if (!m_available)
            return Result::NoKeyring;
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

std::shared_ptr<VSecretBackend> Backend()
{
    static const std::shared_ptr<VSecretBackend> keychain = std::make_shared<KeychainBackend>();
    const std::shared_ptr<VSecretBackend> registered = BackendSlot().Get();
    return registered ? registered : keychain;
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
