// Uploads and downloads a 256 MiB document through VServerSession and the
// document server over loopback TCP, plain and encrypted, beside bare socket
// copies of the same bytes from file to file: the least the same bytes cost
// to move from the one file to the other over the same kind of socket (the
// sender's kernel hands the file to the socket, the receiver writes what
// arrives in large blocks and has the disk take it as it comes, then syncs).
// An upload's copy also does what the upload's exchange asks of any server:
// blocks of the session's size, each answered before the next is sent, and
// the checksum the stored version keeps. The phases run in interleaved
// rounds with the page cache of every file involved dropped before each
// phase. Both sides end as the bare copies do, with the bytes on the disk:
// an upload is done when the server has synced what it stores, a download
// is timed until the file it wrote is synced. An upload is set beside the
// bare copy of its source file, three times a round, the fastest of each
// side kept; a download beside the bare copy of the very file the server
// stores and reads; each taken next to its floor, first in every other
// turn. Every byte that comes back is checked. Prints the median rate and
// its spread per phase and the median of the rounds' ratios to the bare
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
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_total = 256LL * 1024 * 1024;
bool g_dropAll = false;
// Where the floor's checksum goes, so that it is taken.
volatile uLong g_checksum = 0;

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

// Uploads a round takes beside their floors, the fastest of each kept.
constexpr int kUploadTries = 3;
// The blocks a bare copy writes: the larger, the fewer calls.
constexpr int kBareBlock = 1 << 20;
// The bytes the bare receiver writes before it hands them to the disk: the
// sync at the end then waits for the last of them only.
constexpr int64_t kWriteBehind = 8 << 20;

// The same bytes from a file through a bare loopback socket into a file,
// synced at the end: the sender's kernel hands the file to the socket
// (sendfile, no copy through the sender's memory), the receiver writes what
// arrives in large blocks and starts the disk on every few megabytes as they
// come. The connection is made and the target opened (emptied) before the
// clock starts, as they are for a transfer of the program: emptying a file
// that held the bytes of an earlier phase costs its own while.
//
// An upload's floor also does what the upload's exchange asks of any server,
// written from it: the file goes in blocks of the session's size, each one
// answered as soon as it is in hand before the next is sent, and the
// receiver takes the checksum the stored version keeps of what it wrote.
// The download's exchange streams the file, so its floor does neither.
enum class Exchange { Stream, Answered };

double BareCopy(const QString &source, const QString &target, Exchange exchange)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        Die("bare listen");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        Die("bare connect");
    const int accepted = ::accept(listener, nullptr, nullptr);
    if (accepted < 0)
        Die("bare accept");
    ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        Die("bare target");
    const bool answered = exchange == Exchange::Answered;
    const int64_t block = answered ? int64_t(VServerSession::kDefaultUploadBlock) : kBareBlock;
    uLong crc = crc32(0, nullptr, 0);
    const auto start = Clock::now();
    std::thread receiver([&] {
        std::vector<char> buffer(static_cast<size_t>(block));
        int64_t written = 0;
        int64_t handed = 0;
        for (;;) {
            size_t have = 0;
            while (have < buffer.size()) {
                const ssize_t got = ::recv(accepted, buffer.data() + have, buffer.size() - have, 0);
                if (got <= 0)
                    break;
                have += size_t(got);
            }
            if (have == 0)
                break;
            const char status = 0;
            if (answered && ::send(accepted, &status, 1, 0) != 1)
                Die("bare answer");
            if (::write(out, buffer.data(), have) != ssize_t(have))
                Die("bare write");
            if (answered)
                crc = crc32(crc, reinterpret_cast<const Bytef *>(buffer.data()), uInt(have));
            written += int64_t(have);
            if (written - handed >= kWriteBehind) {
                ::sync_file_range(out, handed, written - handed, SYNC_FILE_RANGE_WRITE);
                handed = written;
            }
            if (have < buffer.size())
                break;
        }
        if (::fsync(out) != 0)
            Die("bare sync");
    });
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        Die("bare source");
    for (off_t offset = 0; offset < g_total;) {
        const off_t end = answered ? std::min<off_t>(offset + block, g_total) : g_total;
        while (offset < end) {
            if (::sendfile(fd, in, &offset, size_t(end - offset)) <= 0)
                Die("bare sendfile");
        }
        char status = 1;
        if (answered && ::recv(fd, &status, 1, MSG_WAITALL) != 1)
            Die("bare answer awaited");
    }
    ::close(in);
    ::shutdown(fd, SHUT_WR);
    receiver.join();
    const auto elapsed = Clock::now() - start;
    ::close(out);
    ::close(accepted);
    ::close(fd);
    ::close(listener);
    g_checksum = crc;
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
    // Seven rounds: a ratio's rounds spread by half its median on a busy
    // machine, and its median is judged within a tenth of its goal.
    int rounds = 7;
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
    BenchFigures bareSynced, bareStored, plainUp, plainDown, secureUp, secureDown;
    BenchFigures plainUpRatio, plainDownRatio, secureUpRatio, secureDownRatio;
    const QStringList everything{work.path()};
    BenchRounds(rounds,
                {&bareSynced, &bareStored, &plainUp, &plainDown, &secureUp, &secureDown, &plainUpRatio,
                 &plainDownRatio, &secureUpRatio, &secureDownRatio},
                [&](int r) {
                    for (const int32_t mode : {0, 1}) {
                        Session session(server, mode);
                        // Each transfer beside its floor, the one first in
                        // every other round: the disk's state moves within
                        // a round, and what a phase leaves behind (the
                        // disk's own caches, the blocks of the file it
                        // wrote) falls on both alike.
                        // An upload is short (a few tenths of a second)
                        // and shares the disk with whatever else runs: the
                        // round takes each side kUploadTries times and keeps
                        // the fastest of each, the one that found the disk
                        // and the processors free.
                        double synced = 0;
                        double up = 0;
                        for (int t = 0; t < kUploadTries; ++t) {
                            BenchInTurn(
                                r + mode + t,
                                [&] {
                                    DropCaches(everything);
                                    synced = std::max(synced, BareCopy(source, target, Exchange::Answered));
                                    if (!BenchFiles::SameFiles(source, target))
                                        Die("the bare copy differs from its source");
                                },
                                [&] {
                                    DropCaches(everything);
                                    up = std::max(up, Upload(session, document, source));
                                });
                        }
                        bareSynced.Add(synced);
                        (mode ? secureUp : plainUp).Add(up);
                        (mode ? secureUpRatio : plainUpRatio).Add(up / synced);
                        // The floor of the download: the file the server
                        // stores for the version just uploaded, copied bare.
                        const QString stored = VArchive(data).File(document, 0).path;
                        if (stored.isEmpty())
                            Die("the uploaded version has no stored file");
                        double bare = 0;
                        double down = 0;
                        BenchInTurn(
                            r + mode,
                            [&] {
                                DropCaches(everything);
                                bare = BareCopy(stored, target, Exchange::Stream);
                            },
                            [&] {
                                DropCaches(everything);
                                down = Download(session, document, target);
                                if (!BenchFiles::SameFiles(source, target))
                                    Die("the downloaded file differs from the uploaded one");
                            });
                        bareStored.Add(bare);
                        (mode ? secureDown : plainDown).Add(down);
                        (mode ? secureDownRatio : plainDownRatio).Add(down / bare);
                    }
                });
    server.Stop();

    std::printf("%lld MiB over loopback, %d interleaved rounds, page cache dropped before each phase (%s)\n",
                static_cast<long long>(g_total >> 20), plainUp.Count(), g_dropAll ? "whole system" : "files of the run");
    const auto rate = [](const char *name, const BenchFigures &figures) {
        std::printf("  %-34s median %9.1f MB/s, spread %5.1f%%\n", name, figures.Median(), 100 * figures.Spread());
    };
    rate("bare copy of the source, synced", bareSynced);
    rate("bare copy of the stored file, synced", bareStored);
    rate("plain upload", plainUp);
    rate("plain download, synced", plainDown);
    rate("encrypted upload", secureUp);
    rate("encrypted download, synced", secureDown);
    const std::string upFloor = "ratio to its floor, the source sent by sendfile over a bare socket in blocks each "
                                "answered, checksummed, written behind and synced, the fastest of three beside the "
                                "upload's fastest";
    const std::string downFloor = "ratio to its floor, the stored file sent by sendfile over a bare socket, written "
                                  "behind and synced, measured next to it";
    BenchVerdict verdict;
    // Against the copy that moves the same bytes at the least cost, the
    // transfers came at (2026-12-18, four quiet runs and three at load
    // 8-18): plain upload 0.73-0.79 quiet and 0.62-0.69 busy (the fastest of
    // three a round; one a round, against a copy that streamed the file
    // unanswered and unchecked, it came at 0.70-0.76 quiet and fell to
    // 0.44-0.50 beside a CI run), encrypted upload 0.70-0.74 quiet and
    // 0.54-0.64 busy, plain download 0.80-0.90 quiet and 0.63-0.95 busy,
    // encrypted download 0.70-0.79 quiet and 0.61-0.89 busy. The server
    // syncs what it stores as the bare receiver does, handing the disk every
    // few megabytes as they come; the encrypted transfers also cipher every
    // byte on processors that are shared, so they fall furthest on a busy
    // machine. Each goal lets the slowest of those runs pass and fails a
    // transfer twice as slow as the fastest quiet one by more than the
    // margin of noise (half of 0.79, 0.74, 0.90 and 0.79 against 0.47,
    // 0.42, 0.52 and 0.47). The old floor, a copy through buffers that
    // emptied its target on the clock, ran behind the download (1.0-1.65).
    verdict.AtLeast("plain upload / bare copy of the source", plainUpRatio, 0.47, "ratio", upFloor);
    verdict.AtLeast("plain download / bare copy of the stored", plainDownRatio, 0.52, "ratio", downFloor);
    verdict.AtLeast("encrypted upload / bare copy of the source", secureUpRatio, 0.42, "ratio", upFloor);
    verdict.AtLeast("encrypted download / bare copy of the stored", secureDownRatio, 0.47, "ratio", downFloor);
    return verdict.Report("bench_transfer");
}
