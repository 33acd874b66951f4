#pragma once

#include "vnetio.h"

#include <QString>

#include <cstdint>
#include <memory>

// The server's end of the transports: listens on a TCP address and port, or
// on the local socket that the pipe path "\\.\pipe\NAME" reaches, and hands
// each accepted connection to a VNetSocketIO or VNetPipeIO, which then runs
// AcceptEncryption.
//
// Failures answer the error codes of VIOErrors (WinSock codes for socket
// errors); ErrorText says where and why in English.
class VNetListener
{
public:
    VNetListener();
    ~VNetListener();
    VNetListener(const VNetListener &) = delete;
    VNetListener &operator=(const VNetListener &) = delete;

    // address: a numeric IPv4 or IPv6 address or a host name; empty listens
    // on every IPv4 address. Port 0 takes a free port (see Port()).
    int32_t ListenTcp(const QString &address, uint16_t port, int backlog = 128);
    // Listens on the local socket of a pipe name, owner-only. A stale socket
    // file is replaced; a name another server still answers on fails with
    // 10048 "Address already in use".
    int32_t ListenPipe(const QString &pipeName, int backlog = 128);

    // Waits up to timeoutMs (-1: for ever) for the next connection; 0 and
    // the connection, 10060 when the time ran out, 10004 after Interrupt,
    // another code on failure.
    int32_t Accept(int timeoutMs, VAcceptedConnection *connection);
    // Accept, wrapped in the transport of the listener's kind (the handshake
    // is still to run); null on failure with *code set.
    std::unique_ptr<VNetIO> AcceptTransport(int timeoutMs, int32_t *code = nullptr);
    // Wakes a thread waiting in Accept; safe from any thread. The wake-up
    // stays pending until an Accept consumes it.
    void Interrupt();
    void Close();

    bool IsListening() const { return m_fd >= 0; }
    // VNetIO::KindSocket or VNetIO::KindPipe; -1 while not listening.
    int32_t Kind() const { return m_kind; }
    uint16_t Port() const { return m_port; }
    // The socket file of a pipe listener.
    const QString &LocalPath() const { return m_localPath; }
    int Descriptor() const { return m_fd; }
    const QString &ErrorText() const { return m_errorText; }

private:
    int32_t Fail(const char *where, int32_t code);

    int m_fd = -1;
    int m_wake = -1;
    int32_t m_kind = -1;
    uint16_t m_port = 0;
    QString m_localPath;
    uint64_t m_localDevice = 0;
    uint64_t m_localInode = 0;
    QString m_errorText;
};
