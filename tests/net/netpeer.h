#pragma once

#include "vciphersession.h"
#include "vcryptlibrary.h"
#include "vnetio.h"
#include "vnetlistener.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>

// A cipher that announces another identifier or version than the real one,
// so a peer can disagree on purpose.
class NamedCipher : public VCipherSession
{
public:
    NamedCipher(std::string identifier, int version) : m_identifier(std::move(identifier)), m_version(version) {}
    int EncryptionInit(char *identifier, int *version) override
    {
        std::memset(identifier, 0, kIdentifierBufferSize);
        std::memcpy(identifier, m_identifier.data(), m_identifier.size());
        *version = m_version;
        return 1;
    }

private:
    std::string m_identifier;
    int m_version;
};

// Runs the server end of connections in a thread: accepts from the listener
// and hands each transport to the body. Joins on destruction; an exception
// that escapes the body is kept for the test to look at.
class PeerThread
{
public:
    using Body = std::function<void(VNetIO &)>;

    PeerThread(VNetListener &listener, Body body, int connections = 1)
        : m_thread([this, &listener, body = std::move(body), connections] {
              for (int i = 0; i < connections; ++i) {
                  int32_t code = 0;
                  std::unique_ptr<VNetIO> io = listener.AcceptTransport(5000, &code);
                  if (!io) {
                      m_failure = "accept failed: " + listener.ErrorText().toStdString();
                      return;
                  }
                  try {
                      body(*io);
                  } catch (const VIOException &error) {
                      m_failure = "peer: " + error.Where().toStdString();
                  }
              }
          })
    {
    }
    ~PeerThread() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Empty when the peer ran through.
    const std::string &Failure()
    {
        Join();
        return m_failure;
    }

private:
    std::string m_failure;
    std::thread m_thread;
};

// Every byte the other end sends until it closes, read under the transport.
inline QByteArray ReadRawUntilClosed(VNetIO &io)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(io.Descriptor(), buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        all.append(buffer, got);
    }
    return all;
}

// Restores the default library search on scope exit.
struct LibraryFolders
{
    explicit LibraryFolders(const QStringList &folders) { VCryptLibrary::SetSearchFolders(folders); }
    ~LibraryFolders() { VCryptLibrary::SetSearchFolders({}); }
};
