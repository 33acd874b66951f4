// The module tessivo-keyring: secrets in the desktop's keyring through QtKeychain.
#include "vmailmodules.h"
#include "vmodules.h"
#include "vsecretstore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tessivo");

// Only NoError and EntryNotFound have results of their own; a refusal such as AccessDeniedByUser
// falls to Failed.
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

// Makes the asynchronous job a blocking call by running a nested event loop until finished
// arrives. There is no timeout, and other events of this thread are handled meanwhile, so callers
// must allow for re-entry.
template <typename Job>
QKeychain::Error RunJob(Job &job)
{
    // The job lives on the caller's stack and its error and text are read after it finishes, so it
    // must not delete itself.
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
        // The output is overwritten on failure too, so no earlier text stays in it.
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
        // Removing a key that is not there counts as success.
        return result == Result::NotFound ? Result::Ok : result;
    }
};

class KeyringModule final : public VKeyringModule
{
public:
    // The module keeps ownership; the pointer is good only while the module lives.
    VSecretBackend *Keyring() override { return &m_keyring; }

private:
    KeychainBackend m_keyring;
};

} // namespace

TESSIVO_MODULE_ENTRY(VKeyringModule, KeyringModule)
