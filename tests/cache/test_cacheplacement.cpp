// Placement of new files in the cache folder and comparison of cached
// copies with the server's record.

#include "cachefixture.h"
#include "scriptedanswerer.h"

#include "vfilestatus.h"
#include "vrequeststatus.h"

#include <gtest/gtest.h>

namespace {

// Exercises how the cache manager picks free places for new files, checks that parts of a set lie
// together, and rates a cached copy against the server's record. Each test starts with a manager
// opened from its own CacheFolders and a fixed folder letter. The tests write real files to occupy
// places, then call the manager and compare relative paths, return values and comparison codes.
class CachePlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = folders.Open();
        // Counting from A as 0, index 10 gives K; without a fixed letter the expected paths below
        // could not be written down.
        cache->SetLetterSource([](int) { return 10; }); // always "K"
    }
    // Declared before cache, so it is destroyed after the manager that was opened from it.
    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
};

TEST_F(CachePlacementTest, AllocateFileNameWalksTheSubFolders)
{
    QString relative;
    ASSERT_TRUE(cache->AllocateFileName(QStringLiteral("/somewhere/else/отчёт.doc"), relative));
    // Only the last path component is kept, and the root of the cache is tried first.
    EXPECT_EQ(relative, QStringLiteral("отчёт.doc"));
    folders.PutFile(QStringLiteral("отчёт.doc"), "0");
    ASSERT_TRUE(cache->AllocateFileName(QStringLiteral("отчёт.doc"), relative));
    EXPECT_EQ(relative, QStringLiteral("K/отчёт.doc"));
    // The call creates the subfolder but not the file, so the place counts as taken only after
    // PutFile.
    EXPECT_TRUE(QFileInfo(folders.config.cacheFolder + QStringLiteral("K")).isDir());
    folders.PutFile(QStringLiteral("K/отчёт.doc"), "1");
    // Attempts 1 to 25 all land in K; attempt 26 is K1.
    ASSERT_TRUE(cache->AllocateFileName(QStringLiteral("отчёт.doc"), relative));
    EXPECT_EQ(relative, QStringLiteral("K1/отчёт.doc"));
    // Every place taken: false after the last attempt (K100).
    for (int n = 1; n <= 100; ++n)
        folders.PutFile(QStringLiteral("K%1/отчёт.doc").arg(n), "n");
    EXPECT_FALSE(cache->AllocateFileName(QStringLiteral("отчёт.doc"), relative));
    // No file placed above has this name, so the refusal does not come from those taken places.
    EXPECT_FALSE(cache->AllocateFileName(QStringLiteral(".."), relative));
}

TEST_F(CachePlacementTest, AllocateFolderForFilesKeepsPartsTogether)
{
    QStringList paths;
    ASSERT_TRUE(cache->AllocateFolderForFiles({QStringLiteral("main.doc"), QStringLiteral("sub\\x.doc")}, paths));
    // The backslash in the part name comes back as a forward slash.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("main.doc"), QStringLiteral("sub/x.doc")}));
    EXPECT_TRUE(QFileInfo(folders.config.cacheFolder + QStringLiteral("sub")).isDir());
    // One part already there: all parts move on together.
    folders.PutFile(QStringLiteral("sub/x.doc"), "x");
    ASSERT_TRUE(cache->AllocateFolderForFiles({QStringLiteral("main.doc"), QStringLiteral("sub/x.doc")}, paths));
    // main.doc was still free in the root, yet it moves to K along with the taken sub/x.doc.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("K/main.doc"), QStringLiteral("K/sub/x.doc")}));
    // Part names from the server may not leave the chosen folder.
    for (const QString &bad : {QStringLiteral("../x.doc"), QStringLiteral("/etc/passwd"), QStringLiteral("a//b")}) {
        EXPECT_FALSE(cache->AllocateFolderForFiles({QStringLiteral("main.doc"), bad}, paths)) << bad.toStdString();
        // One bad name fails the whole set and empties the list, which still held two paths before
        // the first round.
        EXPECT_TRUE(paths.isEmpty());
    }
}

TEST_F(CachePlacementTest, AreAllPartsCached)
{
    folders.PutFile(QStringLiteral("K/main.doc"), "m");
    folders.PutFile(QStringLiteral("K/sub/x.doc"), "x");
    folders.PutFile(QStringLiteral("y.doc"), "y");
    VRequestStatus status;
    ASSERT_TRUE(cache->AddFile({1, 1}, QString(), QStringLiteral("K/main.doc"), 0, CacheFolders::Record(1, 1), status));
    ASSERT_TRUE(cache->AddFile({2, 1}, QString(), QStringLiteral("K/sub/x.doc"), 0, CacheFolders::Record(2, 1), status));
    ASSERT_TRUE(cache->AddFile({3, 1}, QString(), QStringLiteral("y.doc"), 0, CacheFolders::Record(3, 1), status));
    const QStringList names{QStringLiteral("main.doc"), QStringLiteral("sub/x.doc")};
    EXPECT_TRUE(cache->AreAllPartsCached({CacheFolders::Record(1, 1), CacheFolders::Record(2, 1)}, names));
    // Record 3 is cached, but as y.doc in the root, so it does not match sub/x.doc beside
    // K/main.doc.
    EXPECT_FALSE(cache->AreAllPartsCached({CacheFolders::Record(1, 1), CacheFolders::Record(3, 1)}, names));
    // Handle 4 was never added.
    EXPECT_FALSE(cache->AreAllPartsCached({CacheFolders::Record(1, 1), CacheFolders::Record(4, 1)}, names));
}

TEST_F(CachePlacementTest, CompareWithServerCodes)
{
    const QByteArray content = "content of the file";
    const int32_t size = int32_t(content.size());
    const int64_t t = CacheFolders::kServerTime;
    uint32_t crc = 0;
    ASSERT_TRUE(CalcFileCRC(folders.PutFile(QStringLiteral("c.doc"), content), &crc));
    // A server CRC of 0 compares as no CRC, so a zero here would undermine the cases that use it.
    ASSERT_NE(crc, 0u);
    VRequestStatus status;
    ASSERT_TRUE(cache->AddFile({1, 1}, QString(), QStringLiteral("c.doc"), 0, CacheFolders::Record(1, 1), status));

    struct Case
    {
        const char *what;
        int64_t fileTime;
        uint32_t serverCrc;
        int32_t serverSize;
        bool useCrc;
        // 0 means equal, 1 local copy later, -1 earlier, 2 other CRC, 3 other length. Equal CRCs
        // win over time; next, a gap above 2 s decides; within it a differing CRC comes before the
        // length, so t + 1 with size + 7 gives 2.
        int expected;
    };
    const Case cases[] = {
        {"2 s apart, no CRC", t + 2, 0, size, false, 0},
        {"3 s later", t + 3, 0, size, false, 1},
        {"3 s earlier", t - 3, 0, size, false, -1},
        {"same time, other length", t, 0, size + 1, false, 3},
        {"equal CRCs ignore the time", t + 5000, crc, size, true, 0},
        {"same time, other CRC", t + 1, crc ^ 1, size + 7, true, 2},
        {"server CRC 0 never differs", t, 0, size, true, 0},
        {"CRC off ignores a different CRC", t, crc ^ 1, size, false, 0},
        {"other CRC but far apart", t + 10, crc ^ 1, size, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one file, so its time is set anew each round.
        CacheFolders::Stamp(folders.config.cacheFolder + QStringLiteral("c.doc"), c.fileTime);
        VCacheEntry entry;
        // 99 is no valid code, so a result left unset fails the check.
        int comparison = 99;
        ASSERT_TRUE(cache->CompareWithServer(CacheFolders::Record(1, 1, t, c.serverCrc, c.serverSize), entry, comparison,
                                             c.useCrc));
        EXPECT_EQ(comparison, c.expected);
    }
    VCacheEntry entry;
    int comparison = 0;
    EXPECT_FALSE(cache->CompareWithServer(CacheFolders::Record(1, 2), entry, comparison, false));
    QFile::remove(folders.config.cacheFolder + QStringLiteral("c.doc"));
    // The key was added, but with its file gone there is nothing to compare and the call returns
    // false.
    EXPECT_FALSE(cache->CompareWithServer(CacheFolders::Record(1, 1), entry, comparison, false));
}

} // namespace
