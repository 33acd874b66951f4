// The local file cache with 100 000 entries: loading and saving the index,
// finding an entry by key and by path, and choosing and evicting the oldest
// tenth when the cache is full. Each figure is measured beside its floor in
// the same round (the same work done with bare files and a bare hash) and
// judged as the median of the rounds' ratios, printed beside its goal with
// the spread of the rounds; a goal missed by more than that noise makes the
// exit code 1.

#include "benchbarefiles.h"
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

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <unordered_map>

namespace {

constexpr int kEntries = 100000;
constexpr int kFolders = 100;
constexpr int kLookups = 1000000;
constexpr int kRounds = 5;
// Goals, each a ratio to the floor measured beside the figure in the same
// round, set at about 1.5 to 2 times the larger ratio of a quiet run and
// of one with the other processors busy: load 1.6 and 1.8, by key 2.2 and
// 2.2, by path 3.3 and 2.1, eviction 2.2 and 2.3. The save is judged
// without its sync, whose time was most of the durable save's and of its
// floor's: 7.4, 8.7 and 7.6 times the bare write at load 33-41, 2026-12-18
// (the save's floor holds no copy of the entries into records, no sorting
// of them and no file writer); its goal fails a save twice as slow on
// every run (14.8 at the least) and leaves the busiest run a third.
constexpr double kLoadGoal = 3;
constexpr double kSaveGoal = 12;
constexpr double kByKeyGoal = 4;
constexpr double kByPathGoal = 5;
constexpr double kEvictionGoal = 4;

QString ShortPath(int i) { return QStringLiteral("F%1/doc%2.txt").arg(i % kFolders).arg(i); }

bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

uint64_t BareKey(int32_t hDoc, int32_t edition) { return (uint64_t(uint32_t(hDoc)) << 32) | uint32_t(edition); }

// The floor of the eviction: the status of every file read, the entries
// sorted by their last access, the oldest tenth of the files removed;
// false when a file could not be.
bool BareEviction(const QString &folder, const QList<VCacheIndexRecord> &records)
{
    struct Entry
    {
        int32_t lastAccess;
        int64_t size;
        const QString *shortPath;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(records.size()));
    bool ok = true;
    for (const VCacheIndexRecord &record : records) {
        struct stat status{};
        ok = ::stat(QFile::encodeName(folder + record.shortPath).constData(), &status) == 0 && ok;
        entries.push_back({record.lastAccess, int64_t(status.st_size), &record.shortPath});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.lastAccess < b.lastAccess; });
    for (size_t i = 0; i < entries.size() / 10; ++i)
        ok = ::unlink(QFile::encodeName(folder + *entries[i].shortPath).constData()) == 0 && ok;
    return ok;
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

    // The bare hashes the lookups' floors search: the same keys, and the
    // same paths, in tables of nothing but them.
    std::unordered_map<uint64_t, int> bareByKey;
    QHash<QString, uint64_t> bareByPath;
    bareByKey.reserve(size_t(kEntries));
    bareByPath.reserve(kEntries);
    for (const VCacheIndexRecord &record : records) {
        bareByKey.emplace(BareKey(record.hDoc, record.edition), record.lastAccess);
        bareByPath.insert(config.cacheFolder + record.shortPath, BareKey(record.hDoc, record.edition));
    }

    BenchBeside load, save, durableSave, byKey, byPath;
    std::unique_ptr<LocalFileManager> cache;
    QElapsedTimer timer;
    bool failed = false;
    BenchRounds(kRounds, {load.Rounds(), save.Rounds(), byKey.Rounds(), byPath.Rounds()}, [&](int) {
        if (failed)
            return;
        // The floor of the load: the index's bytes read and the same
        // records filed in bare hashes by key and by path.
        timer.start();
        {
            QFile index(config.indexPath);
            const QByteArray bytes = index.open(QIODevice::ReadOnly) ? index.readAll() : QByteArray();
            std::unordered_map<uint64_t, VCacheIndexRecord> entries;
            QHash<QString, uint64_t> byShortPath;
            entries.reserve(size_t(records.size()));
            byShortPath.reserve(records.size());
            for (const VCacheIndexRecord &record : records) {
                entries.emplace(BareKey(record.hDoc, record.edition), record);
                byShortPath.insert(record.shortPath, BareKey(record.hDoc, record.edition));
            }
            failed = bytes.isEmpty() || entries.size() != size_t(kEntries);
        }
        const double loadFloor = double(timer.nsecsElapsed()) / 1e6;
        cache.reset();
        timer.restart();
        cache = std::make_unique<LocalFileManager>(config);
        load.Add(double(timer.nsecsElapsed()) / 1e6, loadFloor);
        if (failed || cache->Count() != kEntries) {
            std::printf("loaded %d entries instead of %d\n", cache->Count(), kEntries);
            failed = true;
            return;
        }

        // The save twice: once as a copy taken for editing saves it, forced
        // to the disk, and once as a copy for viewing does, without the
        // sync. The sync is most of the durable save's time and of its
        // floor's, so the serialising and writing are judged on the second.
        timer.restart();
        if (!cache->SaveCache(true)) {
            failed = true;
            return;
        }
        const double saved = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        if (!cache->SaveCache(true, LocalFileManager::Durability::MayBeLost)) {
            failed = true;
            return;
        }
        const double savedUnsynced = double(timer.nsecsElapsed()) / 1e6;
        // The floor: the same records' fields and paths appended to a
        // buffer, and the bytes written, synced or not, and renamed over a
        // file beside the index.
        const auto bareSave = [&](bool sync) {
            QByteArray bytes;
            bytes.reserve(records.size() * 80);
            for (const VCacheIndexRecord &record : std::as_const(records)) {
                const int32_t fields[] = {record.hDoc,           record.edition,  record.forEdit,
                                          record.lastAccess,     record.referenceCount, record.pinned,
                                          record.localModificationDate, record.version, int32_t(record.crc),
                                          record.manTime};
                bytes.append(reinterpret_cast<const char *>(fields), sizeof fields);
                const int32_t length = int32_t(record.shortPath.size());
                bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
                bytes.append(reinterpret_cast<const char *>(record.shortPath.utf16()), length * 2);
            }
            return BenchBareWrite(config.indexPath + QStringLiteral(".bare"), bytes, sync);
        };
        timer.restart();
        failed = !bareSave(true);
        durableSave.Add(saved, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        failed = !bareSave(false) || failed;
        save.Add(savedUnsynced, double(timer.nsecsElapsed()) / 1e6);

        int found = 0;
        timer.restart();
        for (int i : order)
            found += bareByKey.find(BareKey(1000 + i, i % 3)) != bareByKey.end() ? 1 : 0;
        const double keyFloor = double(timer.nsecsElapsed()) / 1e3 / kLookups;
        timer.restart();
        for (int i : order)
            found += cache->Lookup({1000 + i, i % 3}) ? 1 : 0;
        byKey.Add(double(timer.nsecsElapsed()) / 1e3 / kLookups, keyFloor);

        timer.restart();
        for (const QString &path : paths)
            found += bareByPath.contains(path) ? 1 : 0;
        const double pathFloor = double(timer.nsecsElapsed()) / 1e3 / kLookups;
        VCacheKey key;
        timer.restart();
        for (const QString &path : paths)
            found += cache->FindKeyByPath(path, key) ? 1 : 0;
        byPath.Add(double(timer.nsecsElapsed()) / 1e3 / kLookups, pathFloor);
        if (found != 4 * kLookups) {
            std::printf("lookups found %d of %d\n", found, 4 * kLookups);
            failed = true;
        }
    });
    if (failed)
        return 1;
    BenchVerdict verdict;
    std::printf("medians of %d rounds\n", load.Figure().Count());
    verdict.AtMostFloor("load (100 000 entries)", load, kLoadGoal,
                        "the index's bytes read and the same records filed in bare hashes by key and by path; "
                        "figure 1.4-2.0 x it at load 25-50, 2026-12-17",
                        "ms");
    verdict.AtMostFloor("save without its sync (100 000 entries)", save, kSaveGoal,
                        "the same records' fields and paths appended to a buffer, written to a temporary file and "
                        "renamed with bare system calls; figure 7.4-8.7 x it at load 33-41, 2026-12-18",
                        "ms");
    verdict.Information("save forced to the disk", durableSave.Figure(), "ms");
    verdict.Information("the same, bare, forced to the disk (floor)", durableSave.Floor(), "ms");
    verdict.AtMostFloor("lookup by key", byKey, kByKeyGoal,
                        "a bare std::unordered_map lookup of the same keys in the same order; figure 1.9-2.3 x it at "
                        "load 25-50, "
                        "2026-12-17",
                        "us");
    verdict.AtMostFloor("lookup by path", byPath, kByPathGoal,
                        "a bare QHash lookup of the same paths in the same order; figure 2.6-3.1 x it at load 25-50, "
                        "2026-12-17",
                        "us");

    // Each round starts from the full 100 000 entries, their files and the
    // index as they were made, and the cache one hundred bytes too small:
    // the choice reads the status of every file, scores and sorts the
    // entries, then evicts the oldest tenth (the files are a byte each).
    BenchBeside eviction;
    bool room = true;
    int evicted = 0;
    const auto restoreFiles = [&] {
        for (int i = 0; i < kEntries; ++i) {
            const QString path = config.cacheFolder + ShortPath(i);
            if (!QFileInfo::exists(path) && !WriteFile(path, "x"))
                room = false;
        }
    };
    BenchRounds(kRounds, {eviction.Rounds()}, [&](int) {
        cache.reset();
        restoreFiles();
        timer.restart();
        room = BareEviction(config.cacheFolder, records) && room;
        const double floor = double(timer.nsecsElapsed()) / 1e6;
        restoreFiles();
        if (!WriteFile(config.indexPath, SerializeCacheIndex(records)))
            room = false;
        cache = std::make_unique<LocalFileManager>(config);
        cache->SwapCacheSize(kEntries - 100);
        timer.restart();
        room = cache->HasEnoughCache(1, LocalFileManager::kEvictFlag) && room;
        eviction.Add(double(timer.nsecsElapsed()) / 1e6, floor);
        evicted = kEntries - cache->Count();
    });
    std::printf("evicted %d of %d files in each round\n", evicted, kEntries);
    // The document being added waits for it, the status bar showing its
    // progress; it comes once the cache has filled.
    verdict.AtMostFloor("eviction of the oldest tenth", eviction, kEvictionGoal,
                        "the status of every file read, the entries sorted by last access and the oldest tenth "
                        "removed with bare system calls; figure 1.2-3.4 x it at load 25-50, 2026-12-17",
                        "ms");
    if (!room)
        return 1;
    return verdict.Report("bench_cache");
}
