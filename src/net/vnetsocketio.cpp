/*
 * Runs the VNetIO connection over TCP. Open() resolves the host, connects within the connect
 * time-out, passes the descriptor to the base class with Adopt() and runs the client handshake; an
 * accepted connection comes in through the constructor and needs AcceptEncryption() next. Before
 * Adopt() a failing step closes the descriptor itself, afterwards it belongs to the object and
 * goes with Close() or the destructor. Select() waits for readiness through poll(), and
 * CheckData() is built on it.
 */
#include "vnetsocketio.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The WinSock code for an unknown host. Open() reports it whenever Resolve() fails, whatever the
// resolver's own reason was.
constexpr int32_t kHostNotFound = 11001;

// Numeric forms first, then a name lookup; false when nothing is found.
bool Resolve(const QString &host, uint16_t port, sockaddr_storage *address, socklen_t *length)
{
    // Blanks around the host are dropped, so a name of blanks alone counts as empty and fails
    // without a lookup.
    const QByteArray name = host.trimmed().toUtf8();
    std::memset(address, 0, sizeof *address);
    // Both pointers view the same storage, and the family field written later tells which view
    // holds.
    auto *v4 = reinterpret_cast<sockaddr_in *>(address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(address);
    // inet_aton() also takes shortened forms: "127.1" becomes 127.0.0.1. Such text is used as an
    // address and never looked up as a name.
    if (!name.isEmpty() && ::inet_aton(name.constData(), &v4->sin_addr)) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *length = sizeof *v4;
        return true;
    }
    // Takes plain IPv6 text only; a form with a zone such as "fe80::1%eth0" goes on to
    // getaddrinfo().
    if (::inet_pton(AF_INET6, name.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *length = sizeof *v6;
        return true;
    }
    if (name.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the lookup would list the same address once for each type. No service
    // is passed either, so the port has to be filled in after the copy.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    const addrinfo *chosen = found;
    for (const addrinfo *item = found; item; item = item->ai_next) {
        if (item->ai_family == AF_INET) {
            chosen = item;
            break;
        }
    }
    // Guards the copy into the caller's storage and the choice of port field, which exists here
    // for these two families only.
    const bool ok = chosen->ai_addrlen <= sizeof *address
        && (chosen->ai_family == AF_INET || chosen->ai_family == AF_INET6);
    if (ok) {
        std::memcpy(address, chosen->ai_addr, chosen->ai_addrlen);
        *length = chosen->ai_addrlen;
        if (chosen->ai_family == AF_INET)
            v4->sin_port = htons(port);
        else
            v6->sin6_port = htons(port);
    }
    ::freeaddrinfo(found);
    return ok;
}

// connect() that gives up after timeout milliseconds (0: the system's own
// limit); an errno or 0. The socket is blocking again afterwards.
int ConnectWithin(int fd, const sockaddr *address, socklen_t length, int timeout)
{
    // The old flags are kept so that the end of the function can put them back on success and
    // failure alike.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    int error = 0;
    if (::connect(fd, address, length) != 0) {
        error = errno;
        // In both cases the attempt goes on in the kernel, so it is waited for and connect() is
        // not called again.
        if (error == EINPROGRESS || error == EINTR) {
            using Clock = std::chrono::steady_clock;
            // Fixed once, so interruptions do not lengthen the wait: with 30000 ms and a signal
            // after 12000 ms, the next poll() gets 18000.
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
            for (;;) {
                int wait = -1;
                if (timeout > 0) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                    // Held at 0 because poll() takes a negative time as no limit, which is what
                    // the -1 above uses for a timeout of 0.
                    wait = static_cast<int>(std::max<int64_t>(0, left.count()));
                }
                pollfd entry{fd, POLLOUT, 0};
                const int ready = ::poll(&entry, 1, wait);
                if (ready < 0 && errno == EINTR)
                    continue;
                if (ready < 0) {
                    error = errno;
                } else if (ready == 0) {
                    error = ETIMEDOUT;
                } else {
                    // Writable means only that the attempt has ended. SO_ERROR tells how, and it
                    // replaces the EINPROGRESS in error with 0 on success or with the real errno,
                    // such as ECONNREFUSED.
                    socklen_t size = sizeof error;
                    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                        error = errno;
                }
                break;
            }
        }
    }
    // A connect error found earlier is kept; a failure to restore the flags is reported only when
    // the connect itself succeeded.
    if (::fcntl(fd, F_SETFL, flags) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

VNetSocketIO::VNetSocketIO() : VNetIO(KindSocket) {}

VNetSocketIO::VNetSocketIO(VAcceptedConnection connection) : VNetIO(KindSocket)
{
    // Set ahead of ApplyTimeouts() below. With a negative descriptor the object simply stays
    // closed.
    m_readTimeout = 0;
    if (connection.descriptor < 0)
        return;
    Adopt(connection.descriptor);
    const int on = 1;
    ::setsockopt(m_handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ApplyTimeouts();
}

VNetSocketIO::~VNetSocketIO()
{
    // Keeps Close() from recording SocketClosed for an object that holds no descriptor.
    if (m_handle >= 0) {
        VIOThrowGuard quiet(*this, 0);
        Close();
    }
}

int32_t VNetSocketIO::Open(const QString &host, int32_t port, int32_t mode)
{
    ClearError();
    if (m_handle >= 0)
        return FailIn("Open", VIOErrors::SocketAlreadyOpened);

    sockaddr_storage address;
    socklen_t length = 0;
    if (!Resolve(host, static_cast<uint16_t>(port), &address, &length))
        return FailAt("Open", "gethostbyname()", kHostNotFound);

    // The family comes from the resolved address, so the same code serves IPv4 and IPv6.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailAt("Open", "socket()", VIOErrors::FromErrno(errno));
    // Switches off the Nagle algorithm, which would otherwise hold back small writes while earlier
    // data is unacknowledged.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        // Saved first, because close() may change errno.
        const int error = errno;
        ::close(fd);
        return FailAt("Open", "setsockopt()", VIOErrors::FromErrno(error));
    }
    if (const int error = ConnectWithin(fd, reinterpret_cast<const sockaddr *>(&address), length, m_connectTimeout)) {
        ::close(fd);
        return FailAt("Open", "connect()", VIOErrors::FromErrno(error));
    }
    Adopt(fd);
    if (const int error = ApplyTimeouts())
        return FailAt("Open", "setsockopt()", VIOErrors::FromErrno(error));

    // RequestEncryption() does not set m_open itself; that happens here once the handshake has
    // returned 0.
    const int32_t code = RequestEncryption(mode);
    if (code == 0)
        m_open = 1;
    return PrefixedBy(code, "Open");
}

int32_t VNetSocketIO::RequestEncryption(int32_t mode)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("RequestEncryption", VIOErrors::SocketNotOpened);
    return ClientHandshake(mode);
}

int32_t VNetSocketIO::AcceptEncryption(int32_t mode)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("AcceptEncryption", VIOErrors::SocketNotOpened);
    const int32_t code = ServerHandshake(mode);
    if (code == 0)
        m_open = 1;
    return code;
}

int32_t VNetSocketIO::Select(int32_t which, int32_t seconds, int32_t *ready)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("Select", VIOErrors::SocketNotOpened);
    // Refused because poll() would take a negative time as a wait without end.
    if (seconds < 0)
        return FailAt("Select", "select()", VIOErrors::FromErrno(EINVAL));
    // POLLHUP and POLLERR are reported by poll() even though they are not asked for; the counting
    // below relies on that.
    pollfd entry{m_handle, 0, 0};
    if (which & 1)
        entry.events |= POLLIN;
    if (which & 2)
        entry.events |= POLLOUT;
    if (which & 4)
        entry.events |= POLLPRI;
    int result;
    do {
        // 0 seconds looks once without waiting, as CheckData() needs. When the time runs out
        // revents is 0, so the call succeeds with a count of 0.
        result = ::poll(&entry, 1, seconds * 1000);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return FailAt("Select", "select()", VIOErrors::FromErrno(errno));
    // select() counts a socket once per set it is ready in; a closed or
    // failed connection counts as readable (and writable), as there.
    int32_t count = 0;
    // With which = 3, a sound idle connection gives 1 (writable), one with input waiting gives 2,
    // and POLLERR gives 2. POLLHUP by itself adds to the readable count only.
    const bool broken = entry.revents & (POLLHUP | POLLERR);
    if ((which & 1) && (entry.revents & POLLIN || broken))
        ++count;
    if ((which & 2) && (entry.revents & POLLOUT || (entry.revents & POLLERR)))
        ++count;
    if ((which & 4) && (entry.revents & POLLPRI))
        ++count;
    if (ready)
        *ready = count;
    return 0;
}

int32_t VNetSocketIO::CheckData(int32_t *waiting)
{
    int32_t ready = 0;
    // A connection the peer has closed counts as readable, so waiting becomes 1 with code 0 and
    // the following read meets the end. VNetPipeIO reports an error from CheckData() in that
    // situation.
    if (const int32_t code = Select(1, 0, &ready))
        return PrefixedBy(code, "CheckData");
    if (waiting)
        *waiting = ready > 0 ? 1 : 0;
    return 0;
}

int32_t VNetSocketIO::Close()
{
    ClearError();
    if (m_handle < 0)
        return FailIn("Close", VIOErrors::SocketClosed);
    ::shutdown(m_handle, SHUT_RDWR);
    // The shutdown() before this ends the connection itself, even if another descriptor still
    // refers to it; close() alone would only drop this one.
    const int result = ::close(m_handle);
    // Taken before Release() can disturb errno. EINTR is no failure, since Linux has freed the
    // descriptor by then.
    const int error = errno;
    Release();
    if (result != 0 && error != EINTR)
        return FailAt("Close", "closesocket()", VIOErrors::FromErrno(error));
    return 0;
}

int32_t VNetSocketIO::Send(const void *data, int32_t n)
{
    return SendCommon(data, n);
}

int32_t VNetSocketIO::Recv(void *data, int32_t n)
{
    return RecvCommon(data, n);
}

int32_t VNetSocketIO::SendData(const void *data, int32_t n)
{
    int error = 0;
    // The whole block goes to SendRaw() in one call, without the pieces of the pipe transport. A
    // short count without an errno becomes CantSendBlock.
    const int64_t sent = SendRaw(data, n, &error);
    if (error)
        return FailAt("SendData", "send()", VIOErrors::FromErrno(error));
    if (sent < n)
        return FailIn("SendData", VIOErrors::CantSendBlock);
    return 0;
}

int32_t VNetSocketIO::RecvData(void *data, int32_t n)
{
    int error = 0;
    // A short count without an errno means the peer ended the stream before n bytes had come.
    const int64_t got = RecvRaw(data, n, &error);
    if (error)
        return FailAt("RecvData", "recv()", VIOErrors::FromErrno(error));
    if (got < n)
        return FailIn("RecvData", VIOErrors::ConnectionClosed);
    return 0;
}

QString VNetSocketIO::PeerAddress() const
{
    if (m_handle < 0)
        return {};
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Fails when the connection is already gone although the descriptor is still held; the result
    // is then empty, and no error is recorded.
    if (::getpeername(m_handle, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    // Sized for the longest IPv6 text, so IPv4 fits as well.
    char text[INET6_ADDRSTRLEN] = {};
    uint16_t port = 0;
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
        return QStringLiteral("%1:%2").arg(QLatin1String(text)).arg(port);
    }
    if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
        // The brackets keep the colons of the address apart from the port, as in "[::1]:80".
        return QStringLiteral("[%1]:%2").arg(QLatin1String(text)).arg(port);
    }
    return {};
}
