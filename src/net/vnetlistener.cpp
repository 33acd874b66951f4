/*
 * Sets up one listening descriptor, either TCP or a local socket file, and waits on it with poll
 * together with an eventfd that lets another thread end the wait. Both listen calls drop the
 * previous listener first and fill in the descriptor and kind only once listening works, so a
 * failed attempt leaves the object closed. Accept yields bare descriptors, which AcceptTransport
 * wraps according to the stored kind. Failures go through Fail, which keeps the text and passes
 * the code back.
 */
#include "vnetlistener.h"

#include "vnetpipeio.h"
#include "vnetsocketio.h"

#include <QByteArray>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

VNetListener::VNetListener()
{
    // Non-blocking, so reading an empty counter returns at once. If creation fails, m_wake stays
    // negative: Accept then polls the listening descriptor alone and Interrupt does nothing.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

VNetListener::~VNetListener()
{
    Close();
    if (m_wake >= 0)
        ::close(m_wake);
}

// Returns the code it was given so that callers can report and leave in one statement. An errno
// passed as argument is read before the body runs, so building the text cannot disturb it.
int32_t VNetListener::Fail(const char *where, int32_t code)
{
    m_errorText = QLatin1String(where) + VIOErrors::FormatError(code, VIOErrors::English);
    return code;
}

int32_t VNetListener::ListenTcp(const QString &address, uint16_t port, int backlog)
{
    Close();
    m_errorText.clear();
    sockaddr_storage storage{};
    socklen_t length = 0;
    const QByteArray host = address.trimmed().toUtf8();
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    // The family is set only by the branch that recognises the address; a literal is tried as
    // IPv4, then IPv6, and only then does a name lookup run.
    if (host.isEmpty()) {
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo *found = nullptr;
        if (::getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
            return Fail("VNetListener::ListenTcp()->getaddrinfo(): ", 11001);
        // Only the first address found is used. The lookup was given no service, so the port is
        // filled in below for every branch.
        std::memcpy(&storage, found->ai_addr, std::min<size_t>(found->ai_addrlen, sizeof storage));
        length = found->ai_addrlen;
        ::freeaddrinfo(found);
    }
    if (storage.ss_family == AF_INET)
        v4->sin_port = htons(port);
    else
        v6->sin6_port = htons(port);

    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail("VNetListener::ListenTcp()->socket(): ", VIOErrors::FromErrno(errno));
    const int on = 1;
    // A restarted server must not wait for the old connections to time out.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&storage), length) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return Fail("VNetListener::ListenTcp()->bind(): ", VIOErrors::FromErrno(error));
    }
    if (::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail("VNetListener::ListenTcp()->listen(): ", VIOErrors::FromErrno(error));
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // Asks the kernel for the port really bound: with port 0 it picks a free one, and m_port then
    // holds that number instead of 0.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundLength) == 0) {
        m_port = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port)
                                            : ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);
    }
    m_fd = fd;
    m_kind = VNetIO::KindSocket;
    return 0;
}

int32_t VNetListener::ListenPipe(const QString &pipeName, int backlog)
{
    Close();
    m_errorText.clear();
    const QString path = VNetPipeIO::LocalSocketPath(pipeName);
    if (path.isEmpty())
        return Fail("VNetListener::ListenPipe(): ", VIOErrors::FromErrno(EINVAL));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Equality is refused too, which keeps room for the terminating zero: a 108-byte sun_path
    // takes at most 107 bytes of name. The zeroed structure supplies the terminator.
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return Fail("VNetListener::ListenPipe(): ", VIOErrors::FromErrno(ENAMETOOLONG));
    std::memcpy(address.sun_path, native.constData(), native.size());

    struct stat info;
    // lstat does not follow links, so a symbolic link at this path counts as a foreign file and is
    // refused with EEXIST rather than removed.
    if (::lstat(native.constData(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return Fail("VNetListener::ListenPipe(): ", VIOErrors::FromErrno(EEXIST));
        // Someone still answering on it is a running server; otherwise the
        // file is left over from one that died.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The probe does not block. EAGAIN means that the other server's backlog is full, so it
        // counts as alive although the connect failed.
        const bool alive = probe >= 0
            && (::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                || errno == EAGAIN);
        if (probe >= 0)
            ::close(probe);
        if (alive)
            return Fail("VNetListener::ListenPipe(): ", VIOErrors::FromErrno(EADDRINUSE));
        ::unlink(native.constData());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail("VNetListener::ListenPipe()->socket(): ", VIOErrors::FromErrno(errno));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return Fail("VNetListener::ListenPipe()->bind(): ", VIOErrors::FromErrno(error));
    }
    // The runtime folder is the user's alone already; the socket says so too.
    ::chmod(native.constData(), 0600);
    // Clients cannot connect before listen, so the file mode set above is in force by the time the
    // first one gets in.
    if (::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(native.constData());
        return Fail("VNetListener::ListenPipe()->listen(): ", VIOErrors::FromErrno(error));
    }
    // Remembers which file this bind created; Close compares device and inode before it removes
    // anything at the path.
    if (::lstat(native.constData(), &info) == 0) {
        m_localDevice = info.st_dev;
        m_localInode = info.st_ino;
    }
    m_fd = fd;
    m_kind = VNetIO::KindPipe;
    m_localPath = path;
    return 0;
}

int32_t VNetListener::Accept(int timeoutMs, VAcceptedConnection *connection)
{
    m_errorText.clear();
    if (connection)
        connection->descriptor = -1;
    if (m_fd < 0)
        return Fail("VNetListener::Accept(): ", VIOErrors::SocketNotOpened);
    pollfd entries[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
    const int count = m_wake >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(entries, count, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Fail("VNetListener::Accept()->poll(): ", VIOErrors::FromErrno(errno));
        if (ready == 0)
            return Fail("VNetListener::Accept(): ", VIOErrors::TimedOut);
        break;
    }
    // The wake-up is looked at before the connection. If both are ready, this call ends
    // interrupted and the connection stays queued for the next Accept.
    if (count == 2 && (entries[1].revents & POLLIN)) {
        // One read resets the counter to 0: three Interrupt calls made beforehand add up to 3, yet
        // end just one Accept.
        eventfd_t value = 0;
        ::eventfd_read(m_wake, &value);
        return Fail("VNetListener::Accept(): ", VIOErrors::FromErrno(EINTR));
    }
    int fd;
    do {
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail("VNetListener::Accept()->accept(): ", VIOErrors::FromErrno(errno));
    // Without a place to put the descriptor nobody would own it, so the connection is closed and
    // the call still succeeds.
    if (connection)
        connection->descriptor = fd;
    else
        ::close(fd);
    return 0;
}

std::unique_ptr<VNetIO> VNetListener::AcceptTransport(int timeoutMs, int32_t *code)
{
    VAcceptedConnection connection;
    const int32_t result = Accept(timeoutMs, &connection);
    if (code)
        *code = result;
    if (result != 0)
        return nullptr;
    if (m_kind == VNetIO::KindPipe)
        return std::make_unique<VNetPipeIO>(connection);
    return std::make_unique<VNetSocketIO>(connection);
}

void VNetListener::Interrupt()
{
    if (m_wake >= 0)
        ::eventfd_write(m_wake, 1);
}

// Can be called repeatedly. It leaves m_wake open, so the object can listen again, and an
// Interrupt not yet consumed ends the first Accept after that.
void VNetListener::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_localPath.isEmpty()) {
        // Only our own socket file goes: a later server may have replaced it.
        const QByteArray native = QFile::encodeName(m_localPath);
        struct stat info;
        if (::lstat(native.constData(), &info) == 0 && info.st_dev == m_localDevice && info.st_ino == m_localInode)
            ::unlink(native.constData());
        m_localPath.clear();
    }
    m_kind = -1;
    m_port = 0;
}
