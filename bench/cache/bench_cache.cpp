// The local file cache with 100 000 entries: loading and saving the index,
// finding an entry by key and by path, and choosing and evicting the oldest
// tenth when the cache is full. Each figure is the median of several rounds,
// printed beside its goal with the spread of the rounds; a goal missed by
// more than that noise makes the exit code 1.

#include "benchfigures.h"
#include "localfilemanager.h"
#include "vcacheformat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kEntries = 100000;
constexpr int kFolders = 100;
constexpr int kLookups = 1000000;
constexpr int kRounds = 5;

QString ShortPath(int i) { return QStringLiteral("F%1/doc%2.txt").arg(i % kFolders).arg(i); }

bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/bench-cache-XXXXXX"));
    if (!root.isValid())
        return 2;
    VCacheConfig config;
    config.cacheFolder = root.path() + QStringLiteral("/LocalCache/");
    config.hDocsFolder = root.path() + QStringLiteral("/HDocs/");
    config.indexPath = root.path() + QStringLiteral("/FileCache.dat");
    config.freeSpaceKb = [] { return int64_t(1) << 40; };

    // The files and an index naming them, made directly: adding them one by
    // one would rewrite the whole index 100 000 times.
    std::printf("preparing %d cached files...\n", kEntries);
    for (int f = 0; f < kFolders; ++f)
        QDir().mkpath(config.cacheFolder + QStringLiteral("F%1").arg(f));
    QList<VCacheIndexRecord> records;
    const int32_t now = int32_t(QDateTime::currentSecsSinceEpoch());
    for (int i = 0; i < kEntries; ++i) {
        if (!WriteFile(config.cacheFolder + ShortPath(i), "x"))
            return 2;
        VCacheIndexRecord record;
        record.hDoc = 1000 + i;
        record.edition = i % 3;
        record.shortPath = ShortPath(i);
        record.lastAccess = now - i;
        record.referenceCount = 1 + i % 7;
        records.append(record);
    }
    if (!WriteFile(config.indexPath, SerializeCacheIndex(records)))
        return 2;

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kEntries - 1);
    std::vector<int> order(kLookups);
    for (int &i : order)
        i = pick(random);
    QStringList paths;
    paths.reserve(kLookups);
    for (int i : order)
        paths.append(config.cacheFolder + ShortPath(i));

    BenchFigures load, save, byKey, byPath;
    std::unique_ptr<LocalFileManager> cache;
    QElapsedTimer timer;
    bool failed = false;
    BenchRounds(kRounds, {&load, &save, &byKey, &byPath}, [&](int) {
        if (failed)
            return;
        cache.reset();
        timer.start();
        cache = std::make_unique<LocalFileManager>(config);
        load.Add(double(timer.nsecsElapsed()) / 1e6);
        if (cache->Count() != kEntries) {
            std::printf("loaded %d entries instead of %d\n", cache->Count(), kEntries);
            failed = true;
            return;
        }

        timer.restart();
        if (!cache->SaveCache(true)) {
            failed = true;
            return;
        }
        save.Add(double(timer.nsecsElapsed()) / 1e6);

        int found = 0;
        timer.restart();
        for (int i : order)
            found += cache->Lookup({1000 + i, i % 3}) ? 1 : 0;
        byKey.Add(double(timer.nsecsElapsed()) / 1e3 / kLookups);

        VCacheKey key;
        timer.restart();
        for (const QString &path : paths)
            found += cache->FindKeyByPath(path, key) ? 1 : 0;
        byPath.Add(double(timer.nsecsElapsed()) / 1e3 / kLookups);
        if (found != 2 * kLookups) {
            std::printf("lookups found %d of %d\n", found, 2 * kLookups);
            failed = true;
        }
    });
    if (failed)
        return 1;
    BenchVerdict verdict;
    std::printf("medians of %d rounds\n", load.Count());
    verdict.AtMost("load (100 000 entries)", load, 90, "ms", "2.3 x idle figure 39 ms, 2026-12-17");
    verdict.AtMost("save (100 000 entries)", save, 143, "ms", "2.5 x idle figure 57 ms, 2026-12-17");
    verdict.AtMost("lookup by key", byKey, 0.2, "us", "2 x idle figure 0.1 us, 2026-12-17");
    verdict.AtMost("lookup by path", byPath, 1, "us", "1.6 x idle figure 0.62 us, 2026-12-17");

    // Each round starts from the full 100 000 entries, their files and the
    // index as they were made, and the cache one hundred bytes too small:
    // the choice reads the status of every file, scores and sorts the
    // entries, then evicts the oldest tenth (the files are a byte each).
    BenchFigures eviction;
    bool room = true;
    int evicted = 0;
    BenchRounds(kRounds, {&eviction}, [&](int) {
        cache.reset();
        for (int i = 0; i < kEntries; ++i) {
            const QString path = config.cacheFolder + ShortPath(i);
            if (!QFileInfo::exists(path) && !WriteFile(path, "x"))
                room = false;
        }
        if (!WriteFile(config.indexPath, SerializeCacheIndex(records)))
            room = false;
        cache = std::make_unique<LocalFileManager>(config);
        cache->SwapCacheSize(kEntries - 100);
        timer.restart();
        room = cache->HasEnoughCache(1, LocalFileManager::kEvictFlag) && room;
        eviction.Add(double(timer.nsecsElapsed()) / 1e6);
        evicted = kEntries - cache->Count();
    });
    std::printf("evicted %d of %d files in each round\n", evicted, kEntries);
    // The document being added waits for it, the status bar showing its
    // progress; it comes once the cache has filled.
    verdict.AtMost("eviction of the oldest tenth", eviction, 2000, "ms", "2.4 x idle figure 830 ms, 2026-12-17");
    if (!room)
        return 1;
    return verdict.Report("bench_cache");
}
