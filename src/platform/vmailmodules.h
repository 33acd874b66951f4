#pragma once

#include "vmimemail.h"
#include "vsmtpclient.h"

#include <QByteArray>

#include <atomic>
#include <functional>

// The modules of mail (vmodules.h): tessivo-mail builds and reads messages
// with GMime, tessivo-smtp sends them with libcurl. The checks of the
// addresses stay with their callers in vmimemail.cpp and vsmtpclient.cpp.
class VMimeMailModule
{
public:
    static constexpr char kModuleName[] = "tessivo-mail";
    static constexpr int kInterfaceVersion = 1;

    virtual ~VMimeMailModule() = default;
    // The sender and the recipients are plain addresses.
    virtual QByteArray BuildMessage(const VOutgoingMail &mail) = 0;
    virtual bool ParseMessage(const QByteArray &bytes, VIncomingMail &mail) = 0;
};

class VSmtpModule
{
public:
    static constexpr char kModuleName[] = "tessivo-smtp";
    static constexpr int kInterfaceVersion = 1;

    virtual ~VSmtpModule() = default;
    // The request's addresses are plain; url is the server as libcurl takes
    // it; with passwordNeedsTls a password goes only inside TLS.
    virtual VSmtpResult Send(const VSmtpRequest &request, const QByteArray &url, bool passwordNeedsTls,
                             const std::function<void(qint64, qint64)> &progress,
                             const std::atomic<bool> *cancel) = 0;
};

// The keyring module, tessivo-keyring: the secrets in the desktop's keyring
// through QtKeychain.
class VSecretBackend;
class VKeyringModule
{
public:
    static constexpr char kModuleName[] = "tessivo-keyring";
    static constexpr int kInterfaceVersion = 1;

    virtual ~VKeyringModule() = default;
    virtual VSecretBackend *Keyring() = 0;
};
