#pragma once

#include "vnetio.h"

#include <QString>

// The TCP transport: a blocking socket with TCP_NODELAY, a connect time-out
// and the read time-out of VNetIO. Errors carry the WinSock codes of the
// error tables.
class VNetSocketIO : public VNetIO
{
public:
    static constexpr int kDefaultConnectTimeout = 30000;

    VNetSocketIO();
    // Server side: takes over an accepted connection; run AcceptEncryption
    // next. Starts without a read time-out, as an idle client may stay quiet
    // for hours; set one around the handshake if a silent peer must not hold
    // the thread.
    explicit VNetSocketIO(VAcceptedConnection connection);
    ~VNetSocketIO() override;

    // Connects to host (a dotted address, an IPv6 address or a name; the
    // first address the lookup gives, IPv4 preferred) and runs the client
    // handshake; mode 1 asks for encryption.
    int32_t Open(const QString &host, int32_t port, int32_t mode);
    // which: bit 0 readable, bit 1 writable, bit 2 exceptional; ready gets
    // the number of conditions that hold.
    int32_t Select(int32_t which, int32_t seconds, int32_t *ready);

    int32_t Close() override;
    int32_t CheckData(int32_t *waiting) override;
    int32_t RequestEncryption(int32_t mode) override;
    int32_t AcceptEncryption(int32_t mode) override;
    int32_t Send(const void *data, int32_t n) override;
    int32_t Recv(void *data, int32_t n) override;

    // 0 waits as long as the system does.
    void SetConnectTimeout(int milliseconds) { m_connectTimeout = milliseconds < 0 ? 0 : milliseconds; }
    int ConnectTimeout() const { return m_connectTimeout; }
    // "address:port" of the other end, empty while closed.
    QString PeerAddress() const;

protected:
    const char *ClassName() const override { return "VNetSocketIO"; }
    const char *SendCallName() const override { return "send()"; }
    const char *RecvCallName() const override { return "recv()"; }
    int32_t NotOpenedCode() const override { return VIOErrors::SocketNotOpened; }
    int32_t SendData(const void *data, int32_t n) override;
    int32_t RecvData(void *data, int32_t n) override;

private:
    int m_connectTimeout = kDefaultConnectTimeout;
};
