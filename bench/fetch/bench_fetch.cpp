// Opens a 64 MiB document for viewing end to end (the request, the transfer,
// the entry in the local file cache, the placement with the server's times)
// through VDocManipulator against the document server over loopback TCP,
// beside its floor: the session's download of the same version into a file,
// followed by the least a cache must do to remember the file, a record of
// the size of the cache's index written to a temporary file and renamed over
// the previous one. That rename is not free: on ext4 replacing a file by
// rename makes the file system allocate the new file's blocks at once, which
// costs milliseconds right after a large write, a fifth of the opening of
// 64 MiB on a machine whose transfer runs at 1.5 GB/s. The phases run in
// interleaved rounds, which goes first alternating from round to round (the
// disk's own work after a phase falls on either alike); the fetched files of
// the previous phase are written out and dropped from the page cache before
// each phase, while the server's stored file stays in memory, so both phases
// read the same thing at the same speed and what differs is the client's own
// work. Once the archive is made, the whole run keeps to one processor (a
// virtual machine's processors may differ in speed by three times, and an
// opening on a slow one beside a floor on a fast one compared those). Every
// fetched file is checked against the source. Prints the median
// rate and spread per phase and the median of the rounds' ratios of the
// opening to its floor beside the goal; exits non-zero when that median
// misses the goal.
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
#include <QTemporaryFile>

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

// Writes record to a temporary file beside path and renames it over path,
// as the cache writes a record that may be lost.
void ReplaceByRename(const QString &path, const QByteArray &record)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || file.write(record) != record.size() || !file.flush())
        Die("index record");
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        Die("index record renamed");
    file.setAutoRemove(false);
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
    const int processor = BenchKeepToOneProcessor();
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

    // The floor's files in a folder of their own: the target and a record
    // of the size the cache's index has with one entry, present before the
    // first round as the index is.
    const QString floorFolder = work.filePath(QStringLiteral("floor/"));
    QDir().mkpath(floorFolder);
    const QString target = floorFolder + QStringLiteral("target.bin");
    const QString floorIndex = floorFolder + QStringLiteral("index.dat");
    QByteArray floorRecord;
    const auto dropFetched = [&] {
        BenchFiles::DropFromPageCache(profile);
        BenchFiles::DropFromPageCache(floorFolder);
    };
    // Nothing local: every opening fetches the file afresh.
    const auto emptyCache = [&] {
        QList<VCacheKey> keys;
        cache.GetAllKeys(keys);
        for (const VCacheKey &key : keys)
            cache.RemoveFromCache(key, true, QString(), false, false);
    };
    const auto openForViewing = [&] {
        QString path;
        VDocumentRecord record;
        if (!session.GetDocumentInfo(document, 0, record, status))
            Die("document record");
        VDocManipulator manipulator(environment);
        if (!manipulator.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, &status, 0))
            Die(qPrintable(QStringLiteral("opening: ") + status.GetText()));
        return path;
    };
    // One opening before the rounds brings the server's stored file into
    // memory and gives the index its size with the entry.
    openForViewing();
    {
        QFile index(config.indexPath);
        if (!index.open(QIODevice::ReadOnly))
            Die("the cache's index");
        floorRecord = index.readAll();
    }
    ReplaceByRename(floorIndex, floorRecord);
    emptyCache();

    BenchFigures bare, opened, ratio;
    BenchRounds(rounds, {&bare, &opened, &ratio}, [&](int r) {
        double bareRate = 0;
        const auto transfer = [&] {
            // A new file, as the cache's is after its removal.
            QFile::remove(target);
            dropFetched();
            {
                QFile out(target);
                if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
                    Die("target");
                const auto start = Clock::now();
                if (!session.GetDocumentFile(document, 0, out, status))
                    Die(qPrintable(status.GetText()));
                out.flush();
                out.close();
                ReplaceByRename(floorIndex, floorRecord);
                bareRate = Rate(Clock::now() - start);
                bare.Add(bareRate);
            }
            if (!BenchFiles::SameFiles(source, target))
                Die("the transferred file differs from its source");
        };

        double openedRate = 0;
        const auto opening = [&] {
            emptyCache();
            dropFetched();
            const auto start = Clock::now();
            const QString path = openForViewing();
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

    std::printf("%lld MiB over loopback, %d interleaved rounds (which phase goes first alternates), the fetched\n"
                "files written out and dropped from the page cache before each phase, the server's stored file in\n"
                "memory; index record of %lld bytes; machine load (1 minute average) %.2f\n",
                static_cast<long long>(g_total >> 20), bare.Count(), static_cast<long long>(floorRecord.size()),
                BenchLoadAverage());
    if (processor >= 0)
        std::printf("  the server, the client and the floor on processor %d\n", processor);
    std::printf("  floor: transfer + index record renamed into place  median %9.1f MB/s, spread %5.1f%%\n",
                bare.Median(), 100 * bare.Spread());
    std::printf("  open for viewing                                   median %9.1f MB/s, spread %5.1f%%\n",
                opened.Median(), 100 * opened.Spread());
    BenchVerdict verdict;
    verdict.AtLeast("open for viewing / floor", ratio, 0.8, "ratio",
                    "a ratio to the floor of the same round: the session's transfer and the index record");
    return verdict.Report("bench_fetch");
}
