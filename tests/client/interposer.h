#pragma once

// Someone between the client and the server on an unencrypted connection:
// passes every byte on, and changes or holds back the answers to the
// requests after the login as a test asks.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class Interposer
{
public:
    // The login's operation code, which the requests after it are counted from.
    static constexpr int32_t kLoginOperation = 500;

    explicit Interposer(int serverPort) : m_serverPort(serverPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::pipe(m_stop);
        m_thread = std::thread([this] { Run(); });
    }
    ~Interposer()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(m_stop[1], &byte, 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    Interposer(const Interposer &) = delete;
    Interposer &operator=(const Interposer &) = delete;

    int Port() const { return m_port; }

    // The answer to the nth request after the login (1: the first) begins
    // with this status word instead of the server's.
    void ReplaceStatus(int nth, int32_t word)
    {
        m_replaceAt = nth;
        m_word = word;
    }
    // The answers from the nth request after the login on never reach the
    // client.
    void HoldFrom(int nth) { m_holdFrom = nth; }
    // The nth request after the login never reaches the server: the
    // connection is closed instead, as by a server that went away.
    void HangUpAt(int nth)
    {
        std::lock_guard lock(m_mutex);
        m_hangUps.push_back(nth);
    }

    // Every answer to this operation, on every connection, has its word at
    // byte `at` (the count or length of what follows) set to -1, so that
    // the client cannot read it.
    void SpoilAnswersTo(int32_t operation, int at)
    {
        m_spoilAt = at;
        m_spoilOperation = operation;
    }
    // Every connection is closed when a request of this operation arrives
    // on it after the login, before the server sees it.
    void HangUpOn(int32_t operation) { m_hangUpOperation = operation; }
    // Every connection is closed right after the login has been answered
    // (the login's answer and the version announcement that goes with it).
    void CloseAfterLogin() { m_closeAfterLogin = true; }
    // Once this many logins have passed, every new connection is closed at
    // once: a client that logs in again and again meets a server that is
    // gone instead of going on for ever.
    void RefuseAfterLogins(int logins) { m_refuseAfterLogins = logins; }
    // The login requests that have passed so far, on every connection.
    int Logins() const { return m_logins; }

    // The requests after the login that have arrived so far.
    int RequestsAfterLogin()
    {
        std::lock_guard lock(m_mutex);
        return m_requestsAfterLogin;
    }
    // Waits until the nth request after the login has arrived here.
    bool WaitForRequest(int nth, int milliseconds)
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_requestsAfterLogin >= nth; });
    }

private:
    struct Link
    {
        int client = -1;
        int server = -1;
        bool handshakeDone = false;
        bool loggedIn = false;
        int answering = 0; // the request after the login the server answers now
        bool statusPending = false;
        int32_t operation = 0; // of the request the server answers now
        int64_t answered = 0;  // bytes of its answer passed on so far
        int requestsOnLink = 0;
    };

    void Run()
    {
        std::vector<Link> links;
        for (;;) {
            std::vector<pollfd> entries{{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Link &link : links) {
                entries.push_back({link.client, POLLIN, 0});
                entries.push_back({link.server, POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), -1) < 0)
                continue;
            if (entries[0].revents)
                break;
            if (entries[1].revents & POLLIN)
                Accept(links);
            for (size_t i = 0; i < links.size(); ++i) {
                Link &link = links[i];
                const bool fromClient = entries[2 + 2 * i].revents != 0;
                const bool fromServer = entries[3 + 2 * i].revents != 0;
                if ((fromClient && !PassRequest(link)) || (fromServer && !PassAnswer(link))) {
                    ::close(link.client);
                    ::close(link.server);
                    link.client = link.server = -1;
                }
            }
            std::erase_if(links, [](const Link &link) { return link.client < 0; });
        }
        for (const Link &link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    void Accept(std::vector<Link> &links)
    {
        Link link;
        link.client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (link.client < 0)
            return;
        if (m_refuseAfterLogins > 0 && m_logins >= m_refuseAfterLogins) {
            ::close(link.client);
            return;
        }
        link.server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
        if (::connect(link.server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(link.client);
            ::close(link.server);
            return;
        }
        links.push_back(link);
    }

    // One request leaves the client in one piece; the first piece of all is
    // the connection's handshake.
    bool PassRequest(Link &link)
    {
        char buffer[65536];
        const ssize_t got = ::recv(link.client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        if (!link.handshakeDone) {
            link.handshakeDone = true;
        } else if (got >= 4) {
            int32_t operation = 0;
            std::memcpy(&operation, buffer, 4);
            link.operation = operation;
            link.answered = 0;
            if (!link.loggedIn && operation == kLoginOperation) {
                link.loggedIn = true;
                ++m_logins;
            } else if (link.loggedIn) {
                ++link.requestsOnLink;
                if (m_hangUpOperation >= 0 && operation == m_hangUpOperation)
                    return false;
                std::lock_guard lock(m_mutex);
                link.answering = ++m_requestsAfterLogin;
                link.statusPending = true;
                m_arrived.notify_all();
                if (std::find(m_hangUps.begin(), m_hangUps.end(), link.answering) != m_hangUps.end())
                    return false;
            }
        }
        return ::send(link.server, buffer, size_t(got), MSG_NOSIGNAL) == got;
    }

    bool PassAnswer(Link &link)
    {
        char buffer[65536];
        const ssize_t got = ::recv(link.server, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        if (m_holdFrom > 0 && link.answering >= m_holdFrom)
            return true;
        if (link.statusPending && got >= 4 && link.answering == m_replaceAt) {
            const int32_t word = m_word;
            std::memcpy(buffer, &word, 4);
        }
        link.statusPending = false;
        if (link.loggedIn && link.operation == m_spoilOperation) {
            const int64_t from = m_spoilAt;
            for (int64_t at = std::max(from, link.answered); at < from + 4 && at < link.answered + got; ++at)
                buffer[at - link.answered] = char(0xFF);
        }
        link.answered += got;
        if (::send(link.client, buffer, size_t(got), MSG_NOSIGNAL) != got)
            return false;
        // The version announcement is the first request after the login.
        return !(m_closeAfterLogin && link.requestsOnLink >= 1);
    }

    int m_serverPort;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] = {-1, -1};
    std::atomic<int> m_replaceAt{0};
    std::atomic<int32_t> m_word{0};
    std::atomic<int> m_holdFrom{0};
    std::atomic<int32_t> m_spoilOperation{-1};
    std::atomic<int> m_spoilAt{0};
    std::atomic<int32_t> m_hangUpOperation{-1};
    std::atomic<bool> m_closeAfterLogin{false};
    std::atomic<int> m_refuseAfterLogins{0};
    std::atomic<int> m_logins{0};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_requestsAfterLogin = 0;
    std::vector<int> m_hangUps;
    std::thread m_thread;
};
