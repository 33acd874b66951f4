// Uploads and downloads a 256 MiB document through VServerSession and the
// document server over loopback TCP, plain and encrypted, beside a bare
// socket copy of the same bytes from file to file in the same run, and
// prints the rates and their ratios. Target: plain at least 0.7 of the bare
// copy.

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vuploadheader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int64_t kTotal = 256LL * 1024 * 1024;
constexpr int kChunk = 131072;
const QString kPassword = QStringLiteral("bench-password");

using Clock = std::chrono::steady_clock;

double Rate(Clock::duration elapsed)
{
    return kTotal / 1e6 / std::chrono::duration<double>(elapsed).count();
}

[[noreturn]] void Die(const char *what)
{
    std::fprintf(stderr, "bench_transfer: %s\n", what);
    std::exit(1);
}

// The same bytes from a file through a bare loopback socket into a file.
double BareCopy(const QString &source, const QString &target)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        Die("bare listen");
    const auto start = Clock::now();
    std::thread receiver([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Die("bare target");
        std::vector<char> buffer(kChunk);
        for (;;) {
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0)
                break;
            out.write(buffer.data(), got);
        }
        out.close();
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Die("bare connect");
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        Die("bare source");
    std::vector<char> buffer(kChunk);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kChunk);
        if (got <= 0)
            break;
        for (qint64 sent = 0; sent < got;) {
            const ssize_t n = ::send(fd, buffer.data() + sent, got - sent, 0);
            if (n <= 0)
                Die("bare send");
            sent += n;
        }
    }
    ::shutdown(fd, SHUT_WR);
    receiver.join();
    const auto elapsed = Clock::now() - start;
    ::close(fd);
    ::close(listener);
    return Rate(elapsed);
}

struct Rates
{
    double upload = 0;
    double download = 0;
};

Rates ThroughServer(VDocumentServer &server, int32_t mode, int32_t document, const QString &source,
                    const QString &target)
{
    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server.Port(), mode);
    if (io.IsSecure() != mode)
        Die("encryption not as asked");
    VServerSession session(&io);
    VRequestStatus status;
    int32_t id = 0, handle = 0;
    if (!session.Login(QStringLiteral("admin"), kPassword, 1, 260, id, handle, status))
        Die("login");
    Rates rates;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        Die("source");
    auto start = Clock::now();
    if (!session.PutDocumentFile(document, in, QString(), QDateTime(), VUploadHeader::FlagReplaceActive, status))
        Die(qPrintable(status.GetText()));
    rates.upload = Rate(Clock::now() - start);
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        Die("target");
    start = Clock::now();
    if (!session.GetDocumentFile(document, 0, out, status))
        Die(qPrintable(status.GetText()));
    rates.download = Rate(Clock::now() - start);
    session.Logout(status);
    return rates;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        Die("temporary folder");
    const QString data = work.filePath(QStringLiteral("archive"));
    VArchive::Create(data, QStringLiteral("admin"), kPassword);
    int32_t document = 0;
    {
        VArchive archive(data);
        VArchiveDocument given;
        given.folderId = archive.RootFolder();
        given.name = QStringLiteral("Большой файл");
        given.extension = QStringLiteral(".bin");
        document = archive.CreateDocument(given, VCaller{5, true}).id;
    }
    const QString source = work.filePath(QStringLiteral("source.bin"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            Die("source file");
        QByteArray block(kChunk, Qt::Uninitialized);
        uint32_t x = 12345;
        for (int64_t written = 0; written < kTotal; written += kChunk) {
            for (char &c : block) {
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 24);
            }
            file.write(block);
        }
    }
    VDocumentServer::Options options;
    options.dataFolder = data;
    options.listenAddress = QStringLiteral("127.0.0.1");
    options.port = 0;
    VDocumentServer server(options);
    server.Start();

    const QString target = work.filePath(QStringLiteral("target.bin"));
    const double bare = BareCopy(source, target);
    const Rates plain = ThroughServer(server, 0, document, source, target);
    const Rates secure = ThroughServer(server, 1, document, source, target);
    server.Stop();

    std::printf("256 MiB over loopback, MB/s (ratio to the bare socket copy)\n");
    std::printf("  bare socket copy      %8.1f\n", bare);
    std::printf("  plain upload          %8.1f  (%.2f)\n", plain.upload, plain.upload / bare);
    std::printf("  plain download        %8.1f  (%.2f)\n", plain.download, plain.download / bare);
    std::printf("  encrypted upload      %8.1f  (%.2f)\n", secure.upload, secure.upload / bare);
    std::printf("  encrypted download    %8.1f  (%.2f)\n", secure.download, secure.download / bare);
    std::printf("target: plain at least 0.70 of the bare copy\n");
    return 0;
}
