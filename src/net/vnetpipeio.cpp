/*
 * Carries the VNetIO connection over an AF_UNIX stream socket while taking Windows pipe paths and
 * reporting failures under Win32 call names. Open() splits the path, maps the name to a socket
 * file, connects, hands the descriptor to the base class with Adopt() and then runs the client
 * handshake. On the server side the constructor adopts an accepted descriptor and
 * AcceptEncryption() must follow. A nonnegative m_handle means a descriptor is held, while m_open
 * is set to 1 here just after a handshake that returned 0. Close() gives the descriptor back.
 */
#include "vnetpipeio.h"

#include "vfilenamerule.h"
#include "vprivatefolder.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Open() answers with this for a malformed path, a name that gives no socket path, and a socket
// that is absent or has no listener, so they all look like a pipe that does not exist.
constexpr int32_t kFileNotFound = 2;

} // namespace

VNetPipeIO::VNetPipeIO() : VNetIO(KindPipe) {}

VNetPipeIO::VNetPipeIO(VAcceptedConnection connection) : VNetIO(KindPipe)
{
    // Set ahead of ApplyTimeouts() below. A negative descriptor leaves the object closed, and
    // Open() can still be used on it.
    m_readTimeout = 0;
    if (connection.descriptor < 0)
        return;
    Adopt(connection.descriptor);
    ApplyTimeouts();
}

VNetPipeIO::~VNetPipeIO()
{
    // Without this test Close() would record PipeNotOpened for an object that holds nothing.
    // During destruction the call reaches this class's Close(), not an override further down.
    if (m_handle >= 0) {
        VIOThrowGuard quiet(*this, 0);
        Close();
    }
}

QString VNetPipeIO::RuntimeFolder()
{
    return VPrivateFolder::RuntimeFolder();
}

bool VNetPipeIO::ParsePipePath(const QString &path, QString *server, QString *name)
{
    if (!path.startsWith(QLatin1String("\\\\")))
        return false;
    // For "\\.\pipe\abc" the search from 2 gives serverEnd = 3 and wordEnd = 8, so the server is
    // ".", the word is "pipe" and the name is "abc". The outputs are written only after the whole
    // form has matched, and either may be null. The name may still be empty or hold more
    // backslashes; LocalSocketPath() judges that.
    const qsizetype serverEnd = path.indexOf(QLatin1Char('\\'), 2);
    if (serverEnd < 0)
        return false;
    const qsizetype wordEnd = path.indexOf(QLatin1Char('\\'), serverEnd + 1);
    if (wordEnd < 0 || path.mid(serverEnd + 1, wordEnd - serverEnd - 1).compare(QLatin1String("pipe"), Qt::CaseInsensitive) != 0)
        return false;
    if (server)
        *server = path.mid(2, serverEnd - 2);
    if (name)
        *name = path.mid(wordEnd + 1);
    return true;
}

QString VNetPipeIO::LocalSocketPath(const QString &pipeName)
{
    // The name becomes the last part of a file path, so it is checked before it is joined to the
    // folder; otherwise a slash or ".." could lead out of the folder.
    if (!VFileNameRule::Accepts(VFileNameRule::Kind::SocketName, pipeName))
        return {};
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + pipeName;
}

int32_t VNetPipeIO::Open(const QString &pipePath, int32_t mode)
{
    ClearError();
    if (m_handle >= 0)
        return FailIn("Open", VIOErrors::PipeAlreadyOpened);

    QString server;
    QString name;
    if (!ParsePipePath(pipePath, &server, &name))
        return FailAt("Open", "WaitNamedPipe()", kFileNotFound);
    // Only "." means this computer. Any other server name, even this machine's own, is refused
    // without trying a connection.
    if (server != QLatin1String("."))
        return FailAt("Open", "WaitNamedPipe()", kNetworkNameNotFound);
    const QString path = LocalSocketPath(name);
    if (path.isEmpty())
        return FailAt("Open", "WaitNamedPipe()", kFileNotFound);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // A path that exactly fills sun_path is refused too, since the zeroed structure must keep one
    // byte as the terminator. With the 108 bytes of Linux the longest path is 107 bytes.
    if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return FailAt("Open", "CreateFile()", VIOErrors::FromErrno(ENAMETOOLONG));
    std::memcpy(address.sun_path, native.constData(), native.size());

    // Nonblocking for the connect alone: a full backlog then answers EAGAIN at once instead of
    // holding the thread, which is what lets the loop keep its own deadline.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return FailAt("Open", "CreateFile()", VIOErrors::FromErrno(errno));
    // A full backlog is a server with every instance busy: wait for a free one.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMilliseconds);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        // Tries again about every 10 ms until the 3000 ms are used up. Once the deadline has
        // passed, the same errno falls through to the ETIMEDOUT report below.
        if ((error == EAGAIN || error == EWOULDBLOCK) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ::close(fd);
        // ENOENT means there is no socket file; ECONNREFUSED means the file is there but nobody
        // listens on it. Neither is waited for.
        if (error == ENOENT || error == ECONNREFUSED)
            return FailAt("Open", "WaitNamedPipe()", kFileNotFound);
        if (error == EAGAIN || error == EWOULDBLOCK)
            return FailAt("Open", "WaitNamedPipe()", VIOErrors::FromErrno(ETIMEDOUT));
        return FailAt("Open", "CreateFile()", VIOErrors::FromErrno(error));
    }
    // Back to blocking mode before the descriptor is handed over. Until Adopt() it belongs to this
    // function, so each failure up to here has to close it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return FailAt("Open", "CreateFile()", VIOErrors::FromErrno(error));
    }
    Adopt(fd);
    if (const int error = ApplyTimeouts())
        return FailAt("Open", "CreateFile()", VIOErrors::FromErrno(error));

    // m_open is set only after the handshake succeeds, so an adopted descriptor alone does not
    // count as an open connection.
    const int32_t code = RequestEncryption(mode);
    if (code == 0)
        m_open = 1;
    return PrefixedBy(code, "Open");
}

int32_t VNetPipeIO::RequestEncryption(int32_t mode)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("RequestEncryption", VIOErrors::PipeNotOpened);
    return ClientHandshake(mode);
}

int32_t VNetPipeIO::AcceptEncryption(int32_t mode)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("AcceptEncryption", VIOErrors::PipeNotOpened);
    const int32_t code = ServerHandshake(mode);
    if (code == 0)
        m_open = 1;
    return code;
}

int32_t VNetPipeIO::CheckData(int32_t *waiting)
{
    ClearError();
    if (m_handle < 0)
        return FailIn("CheckData", VIOErrors::PipeNotOpened);
    // FIONREAD asks for the number of unread bytes without taking them out of the socket. The
    // caller gets just 0 or 1, and nothing is written to waiting when the call fails.
    int count = 0;
    if (::ioctl(m_handle, FIONREAD, &count) != 0)
        return FailAt("CheckData", "PeekNamedPipe()", VIOErrors::FromErrno(errno));
    if (count == 0) {
        // Nothing waits: a peer that has gone away is an error here, as it
        // is for a pipe.
        pollfd entry{m_handle, POLLIN, 0};
        if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLIN)))
            return FailAt("CheckData", "PeekNamedPipe()", VIOErrors::ConnectionClosed);
    }
    if (waiting)
        *waiting = count > 0 ? 1 : 0;
    return 0;
}

int32_t VNetPipeIO::Close()
{
    ClearError();
    if (m_handle < 0)
        return FailIn("Close", VIOErrors::PipeNotOpened);
    const int result = ::close(m_handle);
    // Kept before Release() can disturb errno, and looked at only when close() failed. Linux frees
    // the descriptor even when close() reports EINTR, so that case counts as closed, and the
    // descriptor must not be closed a second time.
    const int error = errno;
    Release();
    if (result != 0 && error != EINTR)
        return FailAt("Close", "CloseHandle()", VIOErrors::FromErrno(error));
    return 0;
}

int32_t VNetPipeIO::Send(const void *data, int32_t n)
{
    return SendCommon(data, n);
}

int32_t VNetPipeIO::Recv(void *data, int32_t n)
{
    return RecvCommon(data, n);
}

// The single write step is virtual, so a derived class can replace it while SendData() keeps the
// splitting and the error mapping.
int64_t VNetPipeIO::WritePiece(const void *data, int32_t n, int *error)
{
    return SendRaw(data, n, error);
}

int32_t VNetPipeIO::SendData(const void *data, int32_t n)
{
    const char *bytes = static_cast<const char *>(data);
    // 150000 bytes go out as pieces of 65535, 65535 and 18930. A piece that comes back short
    // without an errno ends the transfer as ConnectionClosed, and n = 0 writes nothing and
    // succeeds.
    for (int32_t done = 0; done < n;) {
        const int32_t piece = std::min(kPieceSize, n - done);
        int error = 0;
        const int64_t written = WritePiece(bytes + done, piece, &error);
        if (error)
            return FailAt("SendData", "WriteFile()", VIOErrors::FromErrno(error));
        if (written < piece)
            return FailIn("SendData", VIOErrors::ConnectionClosed);
        done += piece;
    }
    return 0;
}

int32_t VNetPipeIO::RecvData(void *data, int32_t n)
{
    int error = 0;
    // A short count without an errno means the stream ended before n bytes came; the bytes already
    // received stay in data although the call fails.
    const int64_t got = RecvRaw(data, n, &error, kPieceSize);
    if (error)
        return FailAt("RecvData", "ReadFile()", VIOErrors::FromErrno(error));
    if (got < n)
        return FailIn("RecvData", VIOErrors::ConnectionClosed);
    return 0;
}
