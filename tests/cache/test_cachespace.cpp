// Space of the local file cache: eviction, the offer of a larger cache, the
// first-start limit, the forced clean-up with its orphan and backup checks,
// and the rebuild of the index from the companions.

#include "cachefixture.h"
#include "scriptedanswerer.h"

#include "vinifile.h"
#include "vrequeststatus.h"

#include <gtest/gtest.h>

namespace {

class CacheSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override { cache = folders.Open(); }

    // n files of the given size inside the cache folder; the i-th was last
    // handed out i hours ago, so the oldest go first.
    void Fill(int n, int64_t size, int32_t firstHandle = 1)
    {
        for (int i = 0; i < n; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(firstHandle + i);
            folders.PutFile(name, QByteArray(size, 'x'));
            folders.now = CacheFolders::kServerTime + 100000 - i * 3600;
            VRequestStatus status;
            ASSERT_TRUE(cache->AddFile({firstHandle + i, 1}, QString(), name, 0,
                                       CacheFolders::Record(firstHandle + i, 1), status));
        }
        folders.now = CacheFolders::kServerTime + 100000;
    }
    int Remaining() const
    {
        QList<VCacheKey> keys;
        cache->GetAllKeys(keys);
        return int(keys.size());
    }

    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
};

TEST_F(CacheSpaceTest, EvictionExampleFreesThreeOldestFiles)
{
    cache->SwapCacheSize(10000000);
    Fill(10, 1000000);
    ScriptedAnswerer answers;
    EXPECT_TRUE(cache->HasEnoughCache(1000000, LocalFileManager::kEvictFlag));
    EXPECT_EQ(Remaining(), 7);
    // The oldest (handed out longest ago) are f10, f9, f8.
    for (int handle : {10, 9, 8})
        EXPECT_FALSE(cache->Lookup({handle, 1})) << handle;
    EXPECT_TRUE(cache->Lookup({7, 1}));
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("RemoveFile in HasEnoughCache(): 10 1")));
}

TEST_F(CacheSpaceTest, FullnessLimitsAndEditsAreKept)
{
    Fill(4, 1000);
    // Unlimited: only the disk counts.
    cache->SwapCacheSize(0);
    EXPECT_TRUE(cache->HasEnoughCache(1 << 30, LocalFileManager::kEvictFlag));
    folders.freeKb = 10;
    EXPECT_FALSE(cache->HasEnoughCache(20 * 1024, LocalFileManager::kEvictFlag));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Недостаточно места на диске")));
    folders.freeKb = 1 << 30;

    // One byte below the limit does not evict, even for a large file.
    cache->SwapCacheSize(4001);
    EXPECT_TRUE(cache->HasEnoughCache(1 << 20, LocalFileManager::kEvictFlag));
    EXPECT_EQ(Remaining(), 4);
    // Exactly full: without permission nothing goes and the answer is no.
    cache->SwapCacheSize(4000);
    EXPECT_FALSE(cache->HasEnoughCache(10, 0));
    EXPECT_EQ(Remaining(), 4);

    // Held for editing or changed on this computer: never evicted, and the
    // user is offered a larger cache instead.
    for (int handle = 1; handle <= 3; ++handle) {
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({handle, 1}, entry));
        entry.for_edit = 1;
        cache->UpdateInfo({handle, 1}, entry, CacheFolders::Record(handle, 1));
    }
    CacheFolders::Stamp(folders.config.cacheFolder + QStringLiteral("f4.bin"), CacheFolders::kServerTime + 99);
    // The offer first clears the cache, which asks about the changed copy,
    // and then grows the cache past what it holds.
    ScriptedAnswerer answers({VMB::IdNo});
    EXPECT_TRUE(cache->HasEnoughCache(10, LocalFileManager::kEvictFlag));
    EXPECT_EQ(Remaining(), 4);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("f4.bin")));
    EXPECT_EQ(cache->GetCacheSize(), 4000 + 100000);
}

TEST_F(CacheSpaceTest, OfferOfALargerCacheRoundsUpToMillions)
{
    // 3 200 000 bytes of growth become 4 000 000.
    cache->SwapCacheSize(10000000);
    Fill(1, 5000000);
    ScriptedAnswerer answers({VMB::IdYes});
    // The margin is capped at half the cache (5 000 000); the file needs more.
    ASSERT_TRUE(cache->SetCacheSize(8200000));
    // cached 5 000 000 + need 8 200 000 - size 10 000 000 = 3 200 000 -> 4 000 000.
    EXPECT_EQ(cache->GetCacheSize(), 14000000);
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("с {b}10{n} до {b}14{n} МБайт")));
    EXPECT_EQ(VProfile::GetInt(folders.config.clientIniPath, QStringLiteral("Main"), QStringLiteral("CacheSize"), 0),
              14000000);
    // Room enough now for that file: nothing to offer.
    EXPECT_TRUE(cache->SetCacheSize(8200000));
    ScriptedAnswerer refuse({VMB::IdNo});
    EXPECT_FALSE(cache->SetCacheSize(12000000));
    EXPECT_EQ(cache->GetCacheSize(), 14000000);
    // Not even the file fits on the disk: nothing is asked.
    folders.freeKb = 1;
    EXPECT_FALSE(cache->SetCacheSize(12000000));
    EXPECT_EQ(refuse.Count(), 1);
}

TEST(CacheFirstStart, LimitIsHalfTheFreeSpace)
{
    struct Case
    {
        int64_t freeKb;
        int64_t size;
        int64_t expected;
    };
    for (const Case &c : {Case{3145728, 2000000000, 1610612736}, Case{10485760, 2000000000, 2000000000}}) {
        CacheFolders folders(QStringLiteral("first%1").arg(c.freeKb));
        folders.config.firstStart = true;
        folders.config.cacheSize = c.size;
        folders.freeKb = c.freeKb;
        const int64_t freeKb = c.freeKb;
        folders.config.freeSpaceKb = [freeKb] { return freeKb; };
        LocalFileManager manager(folders.config);
        EXPECT_EQ(manager.GetCacheSize(), c.expected);
        EXPECT_EQ(VProfile::GetInt(folders.config.clientIniPath, QStringLiteral("Main"), QStringLiteral("CacheSize"), 0),
                  int32_t(c.expected));
    }
}

TEST_F(CacheSpaceTest, ClearCacheKeepsEditsAndHandlesOrphansAndBackups)
{
    Fill(2, 10);
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({1, 1}, entry));
    entry.for_edit = 1;
    cache->UpdateInfo({1, 1}, entry, CacheFolders::Record(1, 1));
    const QString &root = folders.config.cacheFolder;
    const QString &hdocs = folders.config.hDocsFolder;
    // Backups, by the time they were made.
    const QString fresh = folders.PutFile(QStringLiteral("K/fresh.doc.BAK"), "f", folders.now - 604800);
    const QString old = folders.PutFile(QStringLiteral("K/old.doc.bak"), "o", folders.now - 604802);
    // A companion whose file is gone; a read-only and a writable file nobody knows.
    TestEnv::WriteFile(hdocs + QStringLiteral("Z/lost.doc.hDoc"), SerializeCacheCompanion({50, 1, 0, 0, 0, 0, 0}));
    const QString readOnly = folders.PutFile(QStringLiteral("ro.doc"), "r");
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    const QString writable = folders.PutFile(QStringLiteral("rw.doc"), "w");
    // A file the index forgot but whose companion knows it: indexed again.
    folders.PutFile(QStringLiteral("M/known.doc"), "k");
    TestEnv::WriteFile(hdocs + QStringLiteral("M/known.doc.hDoc"),
                       SerializeCacheCompanion({60, 2, 1, int32_t(CacheFolders::kServerTime), 4, 9, 0}));

    ScriptedAnswerer answers({VMB::IdNo});
    ASSERT_TRUE(cache->ClearCache());
    EXPECT_TRUE(cache->Lookup({1, 1})) << "held for editing";
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("f1.bin")));
    EXPECT_FALSE(cache->Lookup({2, 1}));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("f2.bin")));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_EQ(cache->TrashedBackups(), QStringList{old});
    EXPECT_FALSE(QFileInfo::exists(hdocs + QStringLiteral("Z/lost.doc.hDoc")));
    EXPECT_FALSE(QFileInfo::exists(hdocs + QStringLiteral("Z")));
    EXPECT_FALSE(QFileInfo::exists(readOnly));
    EXPECT_TRUE(QFileInfo::exists(writable));
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("на который нет ссылки из БД кеша")));
    VCacheEntry known;
    ASSERT_TRUE(cache->GetInfo({60, 2}, known));
    EXPECT_EQ(known.for_edit, 1);
    EXPECT_EQ(known.crc, 9u);

    // With the purge flag every backup goes to the trash, none is deleted outright.
    cache->SwapPurgeBackups(true);
    ScriptedAnswerer keep({VMB::IdNo});
    cache->ClearCache();
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(cache->TrashedBackups(), QStringList{fresh});
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash/files");
    EXPECT_EQ(QDir(trash).entryList(QDir::Files).size(), 2);
}

TEST_F(CacheSpaceTest, RestoreTakesTheFirstOfDuplicateKeys)
{
    folders.PutFile(QStringLiteral("A/one.doc"), "1");
    folders.PutFile(QStringLiteral("B/two.doc"), "2");
    const VCacheCompanion companion{77, 2, 1, int32_t(CacheFolders::kServerTime), 3, 42, 0};
    TestEnv::WriteFile(folders.config.hDocsFolder + QStringLiteral("A/one.doc.hDoc"), SerializeCacheCompanion(companion));
    TestEnv::WriteFile(folders.config.hDocsFolder + QStringLiteral("B/two.doc.hDoc"), SerializeCacheCompanion(companion));
    // A companion too short to read.
    folders.PutFile(QStringLiteral("C/three.doc"), "3");
    TestEnv::WriteFile(folders.config.hDocsFolder + QStringLiteral("C/three.doc.hDoc"), "\x02" "7");

    ASSERT_TRUE(cache->RestoreBaseAfterGPF());
    EXPECT_EQ(cache->Count(), 1);
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({77, 2}, entry));
    EXPECT_EQ(entry.ShortPath, QStringLiteral("A/one.doc"));
    EXPECT_EQ(entry.for_edit, 1);
    EXPECT_EQ(entry.referenceCount, 1);
    EXPECT_EQ(entry.lastAccess, folders.now);
    EXPECT_EQ(entry.crc, 42u) << "the companion's date, version and CRC are kept";
    EXPECT_EQ(entry.localModificationDate, CacheFolders::kServerTime);
    // The duplicate lost its companion and stays on the disk.
    EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("B/two.doc")));
    EXPECT_FALSE(QFileInfo::exists(folders.config.hDocsFolder + QStringLiteral("B/two.doc.hDoc")));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Найден файл с дуплицирующимся хендлом:  - 77 v.2")));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("CArchiveException в AddFileAndHDocInfoToCache")));

    // The next clean-up offers it; with No it stays.
    ScriptedAnswerer answers({VMB::IdNo, VMB::IdNo});
    cache->ClearCache();
    EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("B/two.doc")));
    EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("C/three.doc")));
    EXPECT_TRUE(cache->Lookup({77, 2})) << "held for editing";
    EXPECT_GE(answers.Count(), 2);
}

TEST_F(CacheSpaceTest, Statistics)
{
    cache->SwapCacheSize(1000);
    Fill(3, 100);
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({1, 1}, entry));
    entry.for_edit = 1;
    cache->UpdateInfo({1, 1}, entry, CacheFolders::Record(1, 1));
    VCacheStatistics s;
    ASSERT_TRUE(cache->GetStatistics(s));
    EXPECT_EQ(s.cachedBytes, 300);
    EXPECT_EQ(s.cachedCount, 3);
    EXPECT_EQ(s.editCount, 1);
    EXPECT_EQ(s.editBytes, 100);
    EXPECT_EQ(s.freeInCache, 700);
    EXPECT_EQ(s.filesNotHeld, 2);
    EXPECT_EQ(s.freePercent, 70);
    EXPECT_EQ(s.usedPercent, 30);
    EXPECT_EQ(s.heldPercent, 10);
    EXPECT_EQ(s.notHeldPercent, 20);
    cache->SwapCacheSize(0);
    ASSERT_TRUE(cache->GetStatistics(s));
    EXPECT_EQ(s.usedPercent, 0);
}

} // namespace
