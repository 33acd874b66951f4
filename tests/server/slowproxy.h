/*
 * Puts itself between a client and a server on the loopback interface and slows what the server
 * sends back. One accepting thread opens a server connection for each client and starts two pump
 * threads for the pair, one for each direction. The pumps share the link's answerDue flag: the
 * client's pump sets it, and the server's pump takes it to choose a delay. A test connects to
 * Port(), may change the delays meanwhile and can read the counters. The destructor ends the
 * threads before it closes their sockets.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback TCP proxy to the server. What the client sends passes at once;
// the server's bytes wait `answerDelay` when they begin an answer (the
// client has sent something since the last of them) and `pieceDelay`
// otherwise, and each lot is passed on as a 3-byte piece and the rest, so
// the first value of an answer arrives split. The delays can be changed while
// the proxy runs (a test that slows down one transfer only).
class SlowProxy
{
public:
    // The address asks for port 0, so the system picks a free one and getsockname reads it back
    // for Port(). The accepting thread starts last, once the listener is ready; a failure before
    // that throws.
    SlowProxy(int serverPort, std::chrono::milliseconds answerDelay, std::chrono::milliseconds pieceDelay)
        : m_serverPort(serverPort), m_answerDelay(answerDelay.count()), m_pieceDelay(pieceDelay.count())
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("proxy: cannot listen");
        m_port = ntohs(address.sin_port);
        m_accepter = std::thread([this] { AcceptLoop(); });
    }
    ~SlowProxy()
    {
        // The accepter ends first, so no socket or pump can join the lists after this. The
        // shutdown then wakes pumps blocked in recv, and the descriptors are closed only after the
        // pumps have ended, since a closed number could be given out again while a pump still used
        // it.
        m_stopping = true;
        m_accepter.join();
        {
            std::lock_guard lock(m_mutex);
            for (const int fd : m_sockets)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &pump : m_pumps)
            pump.join();
        for (const int fd : m_sockets)
            ::close(fd);
        ::close(m_listener);
    }
    int Port() const { return m_port; }
    void SetDelays(std::chrono::milliseconds answerDelay, std::chrono::milliseconds pieceDelay)
    {
        m_answerDelay = answerDelay.count();
        m_pieceDelay = pieceDelay.count();
    }
    // Answers held back, and lots of the server's bytes passed on.
    int HeldAnswers() const { return m_heldAnswers; }
    int Lots() const { return m_lots; }

private:
    struct Link
    {
        Link(int client, int server) : client(client), server(server) {}

        int client;
        int server;
        std::atomic<bool> answerDue{false};
    };

    void AcceptLoop()
    {
        pollfd entry{m_listener, POLLIN, 0};
        while (!m_stopping) {
            // The wait ends after 50 ms at the latest, so that the loop sees m_stopping even when
            // no client comes.
            if (::poll(&entry, 1, 50) != 1)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(m_serverPort));
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::lock_guard lock(m_mutex);
            // Both sockets are listed before the connect, so the destructor closes them whether or
            // not it succeeds.
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            if (::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::shutdown(client, SHUT_RDWR);
                continue;
            }
            Link &link = m_links.emplace_back(client, server);
            m_pumps.emplace_back([&link] { Forward(link); });
            m_pumps.emplace_back([this, &link] { HoldBack(link); });
        }
    }

    // send may take fewer bytes than it is given, hence the loop. MSG_NOSIGNAL makes a broken
    // connection an error instead of a signal that would end the test process. With n at 0 it
    // succeeds at once.
    static bool SendAll(int fd, const char *bytes, ssize_t n)
    {
        while (n > 0) {
            const ssize_t sent = ::send(fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            n -= sent;
        }
        return true;
    }

    // Client to server, at once.
    static void Forward(Link &link)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(link.client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // Set before the bytes go on, so that the flag is already up when the server's answer
            // to them arrives.
            link.answerDue = true;
            if (!SendAll(link.server, buffer, got))
                break;
        }
        ::shutdown(link.server, SHUT_WR);
    }

    // Server to client, late and in pieces.
    void HoldBack(Link &link)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::recv(link.server, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            // Reading and clearing are one step, so a request that comes in between is not lost.
            const bool answer = link.answerDue.exchange(false);
            m_heldAnswers += answer ? 1 : 0;
            ++m_lots;
            std::this_thread::sleep_for(std::chrono::milliseconds(answer ? m_answerDelay.load() : m_pieceDelay.load()));
            // A lot of 10 bytes goes out as 3 and 7, one of 2 bytes as 2 and 0. With delays of 200
            // and 20 ms an answer's first piece leaves after 200 ms and the rest 20 ms later.
            const ssize_t first = std::min<ssize_t>(3, got);
            if (!SendAll(link.client, buffer, first))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pieceDelay.load()));
            if (!SendAll(link.client, buffer + first, got - first))
                break;
        }
        ::shutdown(link.client, SHUT_WR);
    }

    int m_serverPort;
    // Both delays are in milliseconds; they are atomic because the test writes them while the
    // pumps read them.
    std::atomic<int64_t> m_answerDelay;
    std::atomic<int64_t> m_pieceDelay;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_heldAnswers{0};
    std::atomic<int> m_lots{0};
    std::thread m_accepter;
    std::mutex m_mutex;
    // A list keeps its elements in place, so the references held by running pumps stay valid as
    // links are added.
    std::list<Link> m_links;
    std::list<int> m_sockets;
    std::list<std::thread> m_pumps;
};
