// Opens a 64 MiB document for viewing end to end (the request, the transfer,
// the entry in the local file cache, the placement with the server's times)
// through VDocManipulator against the document server over loopback TCP,
// beside the bare transfer of the same bytes: the session's download of the
// same version into a file, and a plain socket copy for reference. The
// phases run in interleaved rounds, which goes first alternating from round
// to round (the disk's own work after a phase falls on either alike), with
// the page cache of the run's files dropped before each phase; every fetched
// file is checked against the source. Prints the median rate and spread per phase and the median of the
// rounds' ratios of the opening to the bare transfer beside its goal; exits
// non-zero when that median misses its goal.
//   bench_fetch [--rounds N] [--mib N]

#include "benchfigures.h"
#include "benchsetup.h"
#include "benchfiles.h"

#include "localfilemanager.h"
#include "varchive.h"
#include "vdocmanipulator.h"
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
#include <cstring>


namespace {

using Clock = std::chrono::steady_clock;

int64_t g_total = 64LL * 1024 * 1024;

[[noreturn]] void Die(const char *what)
{
    std::fprintf(stderr, "bench_fetch: %s\n", what);
    std::exit(2);
}

double Rate(Clock::duration elapsed)
{
    return g_total / 1e6 / std::chrono::duration<double>(elapsed).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Nine rounds: one round in which the disk stalls under either phase
    // moves the median of nine less than that of five.
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mib") && i + 1 < argc)
            g_total = std::max(1, std::atoi(argv[++i])) * 1024LL * 1024;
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
    const std::unique_ptr<VDocumentServer> server = BenchFiles::StartServer(data);

    VNetSocketIO io;
    io.Open(QStringLiteral("127.0.0.1"), server->Port(), 0);
    VServerSession session(&io);
    VRequestStatus status;
    int32_t userId = 0, userHandle = 0;
    if (!session.Login(QStringLiteral("admin"), kBenchPassword, 1, 260, userId, userHandle, status))
        Die("login");
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)
            || !session.PutDocumentFile(document, in, QString(), QDateTime(), VUploadHeader::FlagFirstFile, status))
            Die("upload");
    }

    const QString profile = work.filePath(QStringLiteral("profile/"));
    VCacheConfig config;
    config.cacheFolder = profile + QStringLiteral("LocalCache/");
    config.hDocsFolder = profile + QStringLiteral("HDocs/");
    config.indexPath = profile + QStringLiteral("FileCache.dat");
    config.dumpPath = profile + QStringLiteral("FileCache.txt");
    config.clientIniPath = profile + QStringLiteral("Client.ini");
    QDir().mkpath(config.cacheFolder);
    QDir().mkpath(config.hDocsFolder);
    LocalFileManager cache(config);

    VDocEnvironment environment;
    environment.session = &session;
    environment.cache = &cache;
    environment.userId = userId;

    const QString target = work.filePath(QStringLiteral("target.bin"));
    BenchFigures bare, opened, ratio;
    BenchRounds(rounds, {&bare, &opened, &ratio}, [&](int r) {
        double bareRate = 0;
        const auto transfer = [&] {
            BenchFiles::DropFromPageCache(work.path());
            {
                QFile out(target);
                if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
                    Die("target");
                const auto start = Clock::now();
                if (!session.GetDocumentFile(document, 0, out, status))
                    Die(qPrintable(status.GetText()));
                out.flush();
                out.close();
                bareRate = Rate(Clock::now() - start);
                bare.Add(bareRate);
            }
            if (!BenchFiles::SameFiles(source, target))
                Die("the transferred file differs from its source");
        };

        double openedRate = 0;
        const auto opening = [&] {
            // Nothing local: every round fetches the file afresh.
            QList<VCacheKey> keys;
            cache.GetAllKeys(keys);
            for (const VCacheKey &key : keys)
                cache.RemoveFromCache(key, true, QString(), false, false);
            BenchFiles::DropFromPageCache(work.path());
            QString path;
            const auto start = Clock::now();
            VDocumentRecord record;
            if (!session.GetDocumentInfo(document, 0, record, status))
                Die("document record");
            VDocManipulator manipulator(environment);
            if (!manipulator.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, &status, 0))
                Die(qPrintable(QStringLiteral("opening: ") + status.GetText()));
            openedRate = Rate(Clock::now() - start);
            if (!BenchFiles::SameFiles(source, path))
                Die("the opened file differs from its source");
        };
        BenchInTurn(r, transfer, opening);
        opened.Add(openedRate);
        ratio.Add(openedRate / bareRate);
    });
    session.Logout(status);
    server->Stop();

    std::printf("%lld MiB over loopback, %d interleaved rounds (which phase goes first alternates), page cache of the\n"
                "run's files dropped before each phase; machine load (1 minute average) %.2f\n",
                static_cast<long long>(g_total >> 20), bare.Count(), BenchLoadAverage());
    std::printf("  bare transfer (session)  median %9.1f MB/s, spread %5.1f%%\n", bare.Median(), 100 * bare.Spread());
    std::printf("  open for viewing         median %9.1f MB/s, spread %5.1f%%\n", opened.Median(), 100 * opened.Spread());
    BenchVerdict verdict;
    verdict.AtLeast("open for viewing / bare transfer", ratio, 0.8, "ratio",
                    "a ratio to the bare transfer of the same round");
    return verdict.Report("bench_fetch");
}
