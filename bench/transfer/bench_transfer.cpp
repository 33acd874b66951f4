// Uploads and downloads a 256 MiB document through VServerSession and the
// document server over loopback TCP, plain and encrypted, beside bare socket
// copies of the same bytes from file to file: read from a socket, written
// and synced at the end, with no protocol. The phases run in interleaved
// rounds with the page cache of every file involved dropped before each
// phase. Both sides end as the bare copies do, with the bytes on the disk:
// an upload is done when the server has synced what it stores, a download is
// timed until the file it wrote is synced. An upload is set beside the bare
// copy of its source file, a download beside the bare copy of the very file
// the server stores and reads, each taken just before it. Every byte that
// comes back is checked. Prints the median rate and its spread per phase and
// the median of the rounds' ratios to the bare copy beside its goal; exits
// non-zero when a median misses its goal.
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
// written in the blocks the server writes, and synced at the end.
double BareCopy(const QString &source, const QString &target, int block)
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

// Until the downloaded bytes are on the disk, as the bare copy ends.
double Download(Session &s, int32_t document, const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        Die("target");
    const auto start = Clock::now();
    if (!s.session.GetDocumentFile(document, 0, out, s.status))
        Die(qPrintable(s.status.GetText()));
    if (!out.flush() || ::fsync(out.handle()) != 0)
        Die("download sync");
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
    BenchFigures bareSynced, bareStored, plainUp, plainDown, secureUp, secureDown;
    BenchFigures plainUpRatio, plainDownRatio, secureUpRatio, secureDownRatio;
    const QStringList everything{work.path()};
    BenchRounds(rounds,
                {&bareSynced, &bareStored, &plainUp, &plainDown, &secureUp, &secureDown, &plainUpRatio,
                 &plainDownRatio, &secureUpRatio, &secureDownRatio},
                [&](int) {
                    for (const int32_t mode : {0, 1}) {
                        Session session(server, mode);
                        // The upload's floor, just before it: the disk's
                        // state moves within a round.
                        DropCaches(everything);
                        const double synced = BareCopy(source, target, block);
                        bareSynced.Add(synced);
                        if (!BenchFiles::SameFiles(source, target))
                            Die("the bare copy differs from its source");
                        DropCaches(everything);
                        const double up = Upload(session, document, source);
                        (mode ? secureUp : plainUp).Add(up);
                        (mode ? secureUpRatio : plainUpRatio).Add(up / synced);
                        // The floor of the download: the file the server
                        // stores for the version just uploaded, copied bare.
                        const QString stored = VArchive(data).File(document, 0).path;
                        if (stored.isEmpty())
                            Die("the uploaded version has no stored file");
                        DropCaches(everything);
                        const double bare = BareCopy(stored, target, block);
                        bareStored.Add(bare);
                        DropCaches(everything);
                        const double down = Download(session, document, target);
                        (mode ? secureDown : plainDown).Add(down);
                        (mode ? secureDownRatio : plainDownRatio).Add(down / bare);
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
    rate("bare copy of the source, synced", bareSynced);
    rate("bare copy of the stored file, synced", bareStored);
    rate("plain upload", plainUp);
    rate("plain download, synced", plainDown);
    rate("encrypted upload", secureUp);
    rate("encrypted download, synced", secureDown);
    const std::string upFloor = "ratio to its floor, bare socket + write + fsync of the source measured just before";
    const std::string downFloor =
        "ratio to its floor, bare socket + write + fsync of the stored file measured just before";
    BenchVerdict verdict;
    // The upload's floor is the same bytes sent and written bare; the
    // upload came at 0.82 to 0.92 of it on quiet and busy runs, the spread
    // of a round up to a quarter.
    verdict.AtLeast("plain upload / bare copy of the source", plainUpRatio, 0.7, "ratio", upFloor);
    // The download comes at or above the bare copy of the file it reads
    // (plain 1.06-1.65 on earlier runs, 1.05 and 1.23 at load 19-24,
    // 2026-12-18; encrypted 0.93 and 0.75): the floor bounds it loosely, so
    // the goals sit where a download at half its rate fails on every run
    // (0.83 and 0.47 at the most), the plain one a fifth below its slowest
    // run.
    verdict.AtLeast("plain download / bare copy of the stored", plainDownRatio, 0.85, "ratio", downFloor);
    verdict.AtLeast("encrypted upload / bare copy of the source", secureUpRatio, 0.6, "ratio", upFloor);
    verdict.AtLeast("encrypted download / bare copy of the stored", secureDownRatio, 0.6, "ratio", downFloor);
    return verdict.Report("bench_transfer");
}
