// Uploads and downloads a 256 MiB document through VServerSession and the
// document server over loopback TCP, plain and encrypted, beside a bare
// socket copy of the same bytes from file to file. The phases run in
// interleaved rounds with the page cache of every file involved dropped
// before each phase. Each side is set beside a bare copy that ends the same
// way: an upload (the server syncs what it stores) beside a bare copy synced
// at the end, a download (the client only writes) beside a bare copy that is
// not synced. Every byte that comes back is checked. Prints the median rate
// and its spread per phase and the median of the rounds' ratios to the bare
// copy beside its goal; exits non-zero when a median misses its goal.
//   bench_transfer [--rounds N] [--mib N] [--drop-caches]

#include "benchfigures.h"
#include "benchsetup.h"
#include "benchfiles.h"

#include "varchive.h"
#include "vdocumentserver.h"
#include "vnetsocketio.h"
#include "vserversession.h"
#include "vuploadheader.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_total = 256LL * 1024 * 1024;
bool g_dropAll = false;

[[noreturn]] void Die(const char *what)
{
    std::fprintf(stderr, "bench_transfer: %s\n", what);
    std::exit(2);
}

double Rate(Clock::duration elapsed)
{
    return g_total / 1e6 / std::chrono::duration<double>(elapsed).count();
}

// Every file below the folders leaves the page cache: written pages are
// synced first, since only clean pages can be dropped.
void DropCaches(const QStringList &folders)
{
    if (g_dropAll) {
        ::sync();
        QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
        if (control.open(QIODevice::WriteOnly) && control.write("1\n") == 2)
            return;
    }
    for (const QString &folder : folders)
        BenchFiles::DropFromPageCache(folder);
}

// The same bytes from a file through a bare loopback socket into a file,
// written in the blocks the server writes, and synced at the end when sync.
double BareCopy(const QString &source, const QString &target, int block, bool sync)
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
        const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0)
            Die("bare target");
        std::vector<char> buffer(block);
        for (;;) {
            size_t have = 0;
            while (have < buffer.size()) {
                const ssize_t got = ::recv(fd, buffer.data() + have, buffer.size() - have, 0);
                if (got <= 0)
                    break;
                have += size_t(got);
            }
            if (have == 0)
                break;
            if (::write(out, buffer.data(), have) != ssize_t(have))
                Die("bare write");
            if (have < buffer.size())
                break;
        }
        if (sync)
            ::fsync(out);
        ::close(out);
        ::close(fd);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Die("bare connect");
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Die("bare source");
    std::vector<char> buffer(block);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t n = ::send(fd, buffer.data() + sent, size_t(got - sent), 0);
            if (n <= 0)
                Die("bare send");
            sent += n;
        }
    }
    ::close(in);
    ::shutdown(fd, SHUT_WR);
    receiver.join();
    const auto elapsed = Clock::now() - start;
    ::close(fd);
    ::close(listener);
    return Rate(elapsed);
}

struct Session
{
    Session(const VDocumentServer &server, int32_t mode)
    {
        io.Open(QStringLiteral("127.0.0.1"), server.Port(), mode);
        if (io.IsSecure() != mode)
            Die("encryption not as asked");
        if (!BenchSessionLogIn(session))
            Die("login");
    }
    ~Session() { session.Logout(status); }
    VNetSocketIO io;
    VServerSession session{&io};
    VRequestStatus status;
};

double Upload(Session &s, int32_t document, const QString &source)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        Die("source");
    const auto start = Clock::now();
    if (!s.session.PutDocumentFile(document, in, QString(), QDateTime(), VUploadHeader::FlagReplaceActive, s.status))
        Die(qPrintable(s.status.GetText()));
    return Rate(Clock::now() - start);
}

double Download(Session &s, int32_t document, const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        Die("target");
    const auto start = Clock::now();
    if (!s.session.GetDocumentFile(document, 0, out, s.status))
        Die(qPrintable(s.status.GetText()));
    return Rate(Clock::now() - start);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mib") && i + 1 < argc)
            g_total = std::max(1, std::atoi(argv[++i])) * 1024LL * 1024;
        else if (!std::strcmp(argv[i], "--drop-caches"))
            g_dropAll = true;
    }
    QTemporaryDir work;
    if (!work.isValid())
        Die("temporary folder");
    const QString data = work.filePath(QStringLiteral("archive"));
    const int32_t document =
        BenchFiles::CreateArchiveWithDocument(data, kBenchPassword, QStringLiteral("Большой файл"), QStringLiteral(".bin"));
    const QString source = work.filePath(QStringLiteral("source.bin"));
    if (!BenchFiles::WriteSample(source, g_total))
        Die("source file");
    const std::unique_ptr<VDocumentServer> started = BenchFiles::StartServer(data);
    VDocumentServer &server = *started;

    const QString target = work.filePath(QStringLiteral("target.bin"));
    const int block = static_cast<int>(VServerSession::kDefaultUploadBlock);
    BenchFigures bareSynced, bareWritten, plainUp, plainDown, secureUp, secureDown;
    BenchFigures plainUpRatio, plainDownRatio, secureUpRatio, secureDownRatio;
    const QStringList everything{work.path()};
    BenchRounds(rounds,
                {&bareSynced, &bareWritten, &plainUp, &plainDown, &secureUp, &secureDown, &plainUpRatio,
                 &plainDownRatio, &secureUpRatio, &secureDownRatio},
                [&](int) {
                    DropCaches(everything);
                    const double synced = BareCopy(source, target, block, true);
                    bareSynced.Add(synced);
                    if (!BenchFiles::SameFiles(source, target))
                        Die("the bare copy differs from its source");
                    DropCaches(everything);
                    const double written = BareCopy(source, target, block, false);
                    bareWritten.Add(written);
                    for (const int32_t mode : {0, 1}) {
                        Session session(server, mode);
                        DropCaches(everything);
                        const double up = Upload(session, document, source);
                        (mode ? secureUp : plainUp).Add(up);
                        (mode ? secureUpRatio : plainUpRatio).Add(up / synced);
                        DropCaches(everything);
                        const double down = Download(session, document, target);
                        (mode ? secureDown : plainDown).Add(down);
                        (mode ? secureDownRatio : plainDownRatio).Add(down / written);
                        if (!BenchFiles::SameFiles(source, target))
                            Die("the downloaded file differs from the uploaded one");
                    }
                });
    server.Stop();

    std::printf("%lld MiB over loopback, %d interleaved rounds, page cache dropped before each phase (%s)\n",
                static_cast<long long>(g_total >> 20), bareSynced.Count(), g_dropAll ? "whole system" : "files of the run");
    const auto rate = [](const char *name, const BenchFigures &figures) {
        std::printf("  %-34s median %9.1f MB/s, spread %5.1f%%\n", name, figures.Median(), 100 * figures.Spread());
    };
    rate("bare socket copy, synced", bareSynced);
    rate("bare socket copy, written", bareWritten);
    rate("plain upload", plainUp);
    rate("plain download", plainDown);
    rate("encrypted upload", secureUp);
    rate("encrypted download", secureDown);
    BenchVerdict verdict;
    verdict.AtLeast("plain upload / bare synced", plainUpRatio, 0.8, "ratio");
    verdict.AtLeast("plain download / bare written", plainDownRatio, 0.8, "ratio");
    verdict.AtLeast("encrypted upload / bare synced", secureUpRatio, 0.6, "ratio");
    verdict.AtLeast("encrypted download / bare written", secureDownRatio, 0.6, "ratio");
    return verdict.Report("bench_transfer");
}
