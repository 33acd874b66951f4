// Entries of the local file cache: adding, finding, following and removing
// files, the refusals, the messages, and crash safety of every write.

#include "cachefixture.h"
#include "diskfull.h"
#include "scriptedanswerer.h"

#include "vcachedfilelookup.h"
#include "vclientmessages.h"
#include "vrequeststatus.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class CacheEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClientMessages();
        cache = folders.Open();
        cache->SetChangeListener([this](VMessageId id, const VCacheKey &key) { events.append({id, key}); });
    }

    bool Add(VCacheKey key, const QString &path, int32_t forEdit = 0, VRequestStatus *status = nullptr)
    {
        VRequestStatus local;
        VRequestStatus &s = status ? *status : local;
        return cache->AddFile(key, QString(), path, forEdit, CacheFolders::Record(key.hDoc, key.edition), s);
    }
    QString HDoc(const QString &relative) const { return folders.config.hDocsFolder + relative + QStringLiteral(".hDoc"); }

    CacheFolders folders;
    std::unique_ptr<LocalFileManager> cache;
    QList<QPair<VMessageId, VCacheKey>> events;
};

TEST_F(CacheEntriesTest, AddRefusesATakenPathOrAKnownKey)
{
    folders.PutFile(QStringLiteral("a.doc"), "a");
    folders.PutFile(QStringLiteral("b.doc"), "b");
    VRequestStatus status;
    ASSERT_TRUE(Add({1, 1}, QStringLiteral("a.doc"), 0, &status));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, RWM_FILEMANAGER_FILE_ADDED_TO_CACHE);

    EXPECT_FALSE(Add({2, 1}, QStringLiteral("a.doc"), 0, &status));
    EXPECT_EQ(status.Code(), 9000);
    EXPECT_TRUE(status.GetText().contains(QStringLiteral("уже есть файл с таким именем")));
    EXPECT_FALSE(Add({1, 1}, QStringLiteral("b.doc"), 0, &status));
    EXPECT_EQ(status.Code(), 9000);
    EXPECT_TRUE(status.GetText().contains(QStringLiteral("уникальным идентификатором")));

    // A known key whose file is gone: the old entry is dropped and the new file taken.
    QFile::remove(folders.config.cacheFolder + QStringLiteral("a.doc"));
    events.clear();
    EXPECT_TRUE(Add({1, 1}, QStringLiteral("b.doc"), 0, &status)) << status.GetText().toStdString();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].first, RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE);
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("GetInfo файл не найден - удалим запись")));

    // Names from outside may not climb out of the cache folder.
    for (const QString &bad : {QStringLiteral("../escape.doc"), QStringLiteral("A/../../x"), QString()}) {
        EXPECT_FALSE(Add({9, 9}, bad, 0, &status)) << bad.toStdString();
        EXPECT_TRUE(status.Failed());
    }
}

TEST_F(CacheEntriesTest, APathTheIndexCannotRecordAsItIsIsRefusedSoNoEntryIsLostAtTheNextStart)
{
    // The index keeps paths in Windows-1251: "★" would come back as "?".
    const QString outside = TestEnv::MakeDir(QStringLiteral("outside")) + QStringLiteral("/Важный ★.doc");
    ASSERT_TRUE(TestEnv::WriteFile(outside, "o"));
    folders.PutFile(QStringLiteral("Важный ★.doc"), "s");
    folders.PutFile(QStringLiteral("Важный.doc"), "v");
    VRequestStatus status;
    for (const QString &path : {QStringLiteral("Важный ★.doc"), outside}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(Add({3, 1}, path, 0, &status));
        EXPECT_TRUE(status.Failed());
        EXPECT_FALSE(cache->Lookup({3, 1}));
    }
    ASSERT_TRUE(Add({4, 1}, QStringLiteral("Важный.doc"), 0, &status)) << status.GetText().toStdString();
    // Renaming the entry's file to such a name is refused too, and the entry
    // keeps the name it had.
    VCacheEntry entry;
    ASSERT_TRUE(cache->PeekInfo({4, 1}, entry));
    VCacheEntry renamed = entry;
    renamed.ShortPath = QStringLiteral("Важный ★.doc");
    EXPECT_FALSE(cache->UpdateInfo({4, 1}, renamed, CacheFolders::Record(4, 1)));
    ASSERT_TRUE(cache->PeekInfo({4, 1}, entry));
    EXPECT_EQ(entry.ShortPath, QStringLiteral("Важный.doc"));

    cache.reset();
    cache = folders.Open();
    ASSERT_TRUE(cache->GetInfo({4, 1}, entry));
    EXPECT_EQ(entry.fullPath, folders.config.cacheFolder + QStringLiteral("Важный.doc"));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(CacheEntriesTest, GetInfoTouchAndLatest)
{
    folders.PutFile(QStringLiteral("a1.doc"), "1");
    folders.PutFile(QStringLiteral("a3.doc"), "333");
    ASSERT_TRUE(Add({1, 1}, QStringLiteral("a1.doc")));
    ASSERT_TRUE(Add({1, 3}, QStringLiteral("a3.doc")));
    folders.now += 100;
    TestEnv::WriteFile(folders.config.cacheFolder + QStringLiteral("a3.doc"), "33333");
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({1, 3}, entry));
    EXPECT_EQ(entry.fileSize, 5) << "fresh status";
    EXPECT_EQ(entry.referenceCount, 1);
    ASSERT_TRUE(cache->Touch({1, 3}));
    ASSERT_TRUE(cache->GetInfo({1, 3}, entry));
    EXPECT_EQ(entry.referenceCount, 2);
    EXPECT_EQ(entry.lastAccess, folders.now);
    int32_t edition = 0;
    ASSERT_TRUE(cache->GetLatestInfo(1, edition, entry));
    EXPECT_EQ(edition, 3);
    EXPECT_FALSE(cache->GetLatestInfo(2, edition, entry));
    EXPECT_FALSE(cache->Touch({7, 7}));
    VCacheStatistics statistics;
    cache->GetStatistics(statistics);
    EXPECT_EQ(statistics.hits, 4);
    // Each AddFile first looks for its key: two misses, and the unknown key.
    EXPECT_EQ(statistics.misses, 3);

    // The window layer finds cached files through the lookup hook.
    QString path;
    ASSERT_TRUE(GetCachedFilePath(&path, 1, 1));
    EXPECT_EQ(path, folders.config.cacheFolder + QStringLiteral("a1.doc"));
    EXPECT_FALSE(GetCachedFilePath(&path, 1, 2));
    cache.reset();
    EXPECT_EQ(VCachedFileLookup::Instance(), nullptr);
}

// The latest cached edition of a document is kept by document, not found by
// a walk over the index: after every kind of change it must still agree with
// the keys the index holds.
TEST_F(CacheEntriesTest, LatestEditionFollowsEveryChangeOfTheIndex)
{
    auto expectLatestAsInIndex = [this](const char *step) {
        QList<VCacheKey> keys;
        cache->GetAllKeys(keys);
        for (int32_t hDoc : {1, 2, 3}) {
            int32_t expected = -1;
            for (const VCacheKey &key : keys) {
                if (key.hDoc == hDoc)
                    expected = std::max(expected, key.edition);
            }
            int32_t edition = -1;
            VCacheEntry entry;
            const bool found = cache->GetLatestInfo(hDoc, edition, entry);
            EXPECT_EQ(found, expected >= 0) << step << ", document " << hDoc;
            if (found && expected >= 0) {
                EXPECT_EQ(edition, expected) << step << ", document " << hDoc;
            }
        }
    };
    for (const char *name : {"e1.doc", "e3.doc", "e2.doc", "f5.doc", "f9.doc"})
        folders.PutFile(QString::fromLatin1(name), "x");
    // Added out of order, and editions of two documents mixed.
    ASSERT_TRUE(Add({1, 1}, QStringLiteral("e1.doc")));
    ASSERT_TRUE(Add({1, 3}, QStringLiteral("e3.doc")));
    ASSERT_TRUE(Add({2, 5}, QStringLiteral("f5.doc")));
    ASSERT_TRUE(Add({1, 2}, QStringLiteral("e2.doc")));
    expectLatestAsInIndex("added");

    ASSERT_TRUE(cache->RemoveEntryKeepFile({1, 3}));
    expectLatestAsInIndex("latest removed");
    ASSERT_TRUE(cache->ChangeVersion({1, 2}, 7, CacheFolders::Record(1, 7)));
    expectLatestAsInIndex("edition renamed");
    ASSERT_TRUE(cache->ChangeVersion({1, 7}, 1, CacheFolders::Record(1, 1)));
    expectLatestAsInIndex("renamed onto a kept edition");
    ASSERT_TRUE(Add({2, 9}, QStringLiteral("f9.doc")));
    ASSERT_TRUE(cache->RemoveEntryKeepFile({2, 5}));
    expectLatestAsInIndex("older edition removed");

    // An entry whose file went away is dropped by the look-up itself.
    QFile::remove(folders.config.cacheFolder + QStringLiteral("f9.doc"));
    int32_t edition = -1;
    VCacheEntry entry;
    EXPECT_FALSE(cache->GetLatestInfo(2, edition, entry));
    expectLatestAsInIndex("missing file");

    ASSERT_TRUE(cache->RemoveDocument(1, false));
    expectLatestAsInIndex("document removed");

    // The index read back from disk answers the same.
    folders.PutFile(QStringLiteral("g4.doc"), "x");
    ASSERT_TRUE(Add({3, 4}, QStringLiteral("g4.doc")));
    ASSERT_TRUE(cache->SaveCache(true));
    ASSERT_TRUE(cache->InitCache());
    expectLatestAsInIndex("reloaded");
    ASSERT_TRUE(cache->GetLatestInfo(3, edition, entry));
    EXPECT_EQ(edition, 4);
}

TEST_F(CacheEntriesTest, CompanionsFollowUpdatesAndNewEditions)
{
    folders.PutFile(QStringLiteral("A/x.doc"), "x");
    ASSERT_TRUE(Add({4, 1}, QStringLiteral("A/x.doc")));
    ASSERT_TRUE(QFileInfo::exists(HDoc(QStringLiteral("A/x.doc"))));

    // The file moves to another sub-folder: its companion moves with it.
    QDir().mkpath(folders.config.cacheFolder + QStringLiteral("B"));
    QFile::rename(folders.config.cacheFolder + QStringLiteral("A/x.doc"), folders.config.cacheFolder + QStringLiteral("B/x.doc"));
    VCacheEntry entry;
    entry.ShortPath = QStringLiteral("B/x.doc");
    entry.for_edit = 1;
    ASSERT_TRUE(cache->UpdateInfo({4, 1}, entry, CacheFolders::Record(4, 1)));
    EXPECT_FALSE(QFileInfo::exists(HDoc(QStringLiteral("A/x.doc"))));
    EXPECT_FALSE(QFileInfo::exists(folders.config.hDocsFolder + QStringLiteral("A"))) << "empty folder removed";
    VCacheCompanion companion;
    ASSERT_TRUE(ParseCacheCompanion(TestEnv::ReadFile(HDoc(QStringLiteral("B/x.doc"))), companion));
    EXPECT_EQ(companion.forEdit, 1);

    ASSERT_TRUE(cache->ChangeVersion({4, 1}, 2, CacheFolders::Record(4, 2, CacheFolders::kServerTime + 10, 99, 1, 5)));
    EXPECT_FALSE(cache->Lookup({4, 1}));
    ASSERT_TRUE(cache->GetInfo({4, 2}, entry));
    EXPECT_EQ(entry.crc, 99u);
    EXPECT_EQ(entry.version, 5);
    ASSERT_TRUE(ParseCacheCompanion(TestEnv::ReadFile(HDoc(QStringLiteral("B/x.doc"))), companion));
    EXPECT_EQ(companion.edition, 2);
    EXPECT_FALSE(cache->UpdateInfo({4, 1}, entry, CacheFolders::Record(4, 1)));
    EXPECT_FALSE(cache->ChangeVersion({4, 1}, 3, CacheFolders::Record(4, 3)));

    ASSERT_TRUE(cache->RemoveEntryKeepFile({4, 2}));
    EXPECT_FALSE(QFileInfo::exists(HDoc(QStringLiteral("B/x.doc"))));
    EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("B/x.doc")));
}

TEST_F(CacheEntriesTest, RemovalRules)
{
    const QString work = TestEnv::MakeDir(QStringLiteral("work")) + QStringLiteral("/w.doc");
    TestEnv::WriteFile(work, "w");
    CacheFolders::Stamp(work, CacheFolders::kServerTime);
    folders.PutFile(QStringLiteral("C/c.doc"), "c");
    ASSERT_TRUE(Add({6, 1}, QStringLiteral("C/c.doc")));
    ASSERT_TRUE(Add({6, 2}, work));

    // Outside the cache folder and without force: nothing happens.
    EXPECT_TRUE(cache->RemoveFromCache({6, 2}, false, QString(), false, true));
    EXPECT_TRUE(cache->Lookup({6, 2}));
    EXPECT_TRUE(QFileInfo::exists(work));

    // The user says No: file, companion and entry stay.
    cache->SwapAskWhenDelete(true);
    {
        ScriptedAnswerer answers({VMB::IdNo});
        EXPECT_FALSE(cache->RemoveFromCache({6, 1}, false, QStringLiteral("причина"), false, true));
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_TRUE(answers.LastText().contains(QStringLiteral("причина")));
        EXPECT_TRUE(answers.LastText().contains(QStringLiteral("Удалить документ {b}c{n}")));
    }
    EXPECT_TRUE(cache->Lookup({6, 1}));
    EXPECT_TRUE(QFileInfo::exists(HDoc(QStringLiteral("C/c.doc"))));
    cache->SwapAskWhenDelete(false);

    // The whole document: the cached file goes, the working-folder copy stays.
    events.clear();
    ASSERT_TRUE(cache->RemoveDocument(6, true));
    EXPECT_FALSE(cache->Lookup({6, 1}));
    EXPECT_FALSE(cache->Lookup({6, 2}));
    EXPECT_FALSE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("C/c.doc")));
    EXPECT_FALSE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("C")));
    EXPECT_FALSE(QFileInfo::exists(HDoc(QStringLiteral("C/c.doc"))));
    EXPECT_TRUE(QFileInfo::exists(work));
    EXPECT_EQ(events.size(), 2);
    EXPECT_FALSE(cache->RemoveDocument(6, true));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Из кеша удален файл: ")));

    // A file deleted behind the cache's back cannot be removed; the entry stays.
    folders.PutFile(QStringLiteral("d.doc"), "d");
    ASSERT_TRUE(Add({8, 1}, QStringLiteral("d.doc")));
    QFile::remove(folders.config.cacheFolder + QStringLiteral("d.doc"));
    EXPECT_FALSE(cache->RemoveFromCache({8, 1}, false, QString(), false, true));
    EXPECT_TRUE(cache->Lookup({8, 1}));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("не удалось!")));
}

TEST_F(CacheEntriesTest, EditsAndChangedCopiesAreRemovedOnlyWithTheUsersAnswer)
{
    folders.PutFile(QStringLiteral("edit.doc"), "e");
    folders.PutFile(QStringLiteral("changed.doc"), "c");
    ASSERT_TRUE(Add({1, 1}, QStringLiteral("edit.doc"), 1));
    ASSERT_TRUE(Add({2, 1}, QStringLiteral("changed.doc"), 0));
    CacheFolders::Stamp(folders.config.cacheFolder + QStringLiteral("changed.doc"), CacheFolders::kServerTime + 500);
    for (const VCacheKey key : {VCacheKey{1, 1}, VCacheKey{2, 1}}) {
        ScriptedAnswerer answers({VMB::IdNo});
        EXPECT_FALSE(cache->RemoveFromCache(key, false, QString(), false, true));
        EXPECT_EQ(answers.Count(), 1) << "asked even though the option is off";
        EXPECT_TRUE(cache->Lookup(key));
    }
    ScriptedAnswerer answers({VMB::IdYes});
    EXPECT_TRUE(cache->RemoveFromCache({1, 1}, false, QString(), false, true));
    EXPECT_FALSE(cache->Lookup({1, 1}));
}

TEST_F(CacheEntriesTest, DumpListsEveryEntry)
{
    folders.PutFile(QStringLiteral("a.doc"), "a");
    ASSERT_TRUE(Add({12, 3}, QStringLiteral("a.doc"), 1));
    cache->SetChangeListener({});
    // The viewer start is the desktop's business; only the file is checked.
    ASSERT_TRUE(cache->DumpToText());
    const QString dump = QString::fromUtf8(TestEnv::ReadFile(folders.config.dumpPath));
    EXPECT_TRUE(dump.startsWith(QStringLiteral("hDoc=0000000012 edition=03 for_edit=1 ShortPath=a.doc referenceCount = 001")));
    EXPECT_TRUE(dump.endsWith(QStringLiteral("\r\n")));
}

// A copy for viewing can be fetched again: its records are written without
// forcing the disk, which would first write out the document just received.
// A copy taken for editing may hold the user's work: its records are forced,
// and so are a view copy's once it is taken for editing.
TEST_F(CacheEntriesTest, OnlyTheRecordsOfACopyForEditingAreForcedToTheDisk)
{
    folders.PutFile(QStringLiteral("view.doc"), "v");
    folders.PutFile(QStringLiteral("edit.doc"), "e");
    const int64_t before = LocalFileManager::DurableWritesForTests();
    ASSERT_TRUE(Add({1, 1}, QStringLiteral("view.doc"), 0));
    EXPECT_EQ(LocalFileManager::DurableWritesForTests(), before);
    EXPECT_TRUE(QFileInfo::exists(HDoc(QStringLiteral("view.doc"))));
    ASSERT_TRUE(Add({2, 1}, QStringLiteral("edit.doc"), 1));
    EXPECT_EQ(LocalFileManager::DurableWritesForTests(), before + 2); // the companion and the index
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({1, 1}, entry));
    entry.for_edit = 1;
    const int64_t taken = LocalFileManager::DurableWritesForTests();
    cache->UpdateInfo({1, 1}, entry, CacheFolders::Record(1, 1));
    EXPECT_GT(LocalFileManager::DurableWritesForTests(), taken);

    // Both are found by the next start, with their marks; no temporary file
    // is left beside the records.
    cache = folders.Open();
    ASSERT_TRUE(cache->GetInfo({1, 1}, entry));
    EXPECT_EQ(entry.for_edit, 1);
    ASSERT_TRUE(cache->GetInfo({2, 1}, entry));
    EXPECT_EQ(entry.for_edit, 1);
    const QStringList left = QDir(folders.config.hDocsFolder).entryList(QDir::Files);
    EXPECT_EQ(left, (QStringList{QStringLiteral("edit.doc.hDoc"), QStringLiteral("view.doc.hDoc")}));
}

// A crash during any write of the cache leaves on the disk either the old or
// the new version of that file. Every write from number N on is made to fail
// (the process has stopped), and a fresh start must find every entry that was
// complete before the first failed write, with its edit mark.
TEST(CacheCrashSafety, EveryWriteInterruptedAtEveryStep)
{
    struct Step
    {
        const char *what;
        std::function<void(LocalFileManager &, CacheFolders &)> run;
        // The keys that are complete after the step, with their edit marks.
        QList<QPair<VCacheKey, int32_t>> complete;
    };
    const auto record = [](int32_t hDoc, int32_t edition) { return CacheFolders::Record(hDoc, edition); };
    const QList<Step> steps = {
        {"add", [&](LocalFileManager &c, CacheFolders &) {
             VRequestStatus s;
             c.AddFile({1, 1}, QString(), QStringLiteral("a.doc"), 0, record(1, 1), s);
         }, {{{1, 1}, 0}}},
        {"add edit", [&](LocalFileManager &c, CacheFolders &) {
             VRequestStatus s;
             c.AddFile({2, 1}, QString(), QStringLiteral("E/b.doc"), 1, record(2, 1), s);
         }, {{{1, 1}, 0}, {{2, 1}, 1}}},
        {"take for edit", [&](LocalFileManager &c, CacheFolders &) {
             VCacheEntry e;
             c.GetInfo({1, 1}, e);
             e.for_edit = 1;
             c.UpdateInfo({1, 1}, e, record(1, 1));
         }, {{{1, 1}, 1}, {{2, 1}, 1}}},
        {"new edition", [&](LocalFileManager &c, CacheFolders &) { c.ChangeVersion({2, 1}, 2, record(2, 2)); },
         {{{1, 1}, 1}, {{2, 2}, 1}}},
        {"add third", [&](LocalFileManager &c, CacheFolders &) {
             VRequestStatus s;
             c.AddFile({3, 1}, QString(), QStringLiteral("c.doc"), 0, record(3, 1), s);
         }, {{{1, 1}, 1}, {{2, 2}, 1}, {{3, 1}, 0}}},
        {"clear", [&](LocalFileManager &c, CacheFolders &) { c.ClearCache(); }, {{{1, 1}, 1}, {{2, 2}, 1}}},
    };

    // How many writes the whole run makes.
    int64_t total = 0;
    {
        CacheFolders folders(QStringLiteral("count"));
        folders.PutFile(QStringLiteral("a.doc"), "a");
        folders.PutFile(QStringLiteral("E/b.doc"), "b");
        folders.PutFile(QStringLiteral("c.doc"), "c");
        auto cache = folders.Open();
        LocalFileManager::SetWriteFailureForTests(-1);
        for (const Step &step : steps)
            step.run(*cache, folders);
        total = LocalFileManager::WritesForTests();
    }
    ASSERT_GT(total, 10);

    for (int64_t failFrom = 0; failFrom <= total; ++failFrom) {
        SCOPED_TRACE(failFrom);
        CacheFolders folders(QStringLiteral("crash%1").arg(failFrom));
        folders.PutFile(QStringLiteral("a.doc"), "a");
        folders.PutFile(QStringLiteral("E/b.doc"), "b");
        folders.PutFile(QStringLiteral("c.doc"), "c");
        // The entries complete before the interrupted step, and what that
        // step was making of them: an entry in both must be found, with
        // either edit mark.
        QList<QPair<VCacheKey, int32_t>> before;
        QList<QPair<VCacheKey, int32_t>> during;
        {
            auto cache = folders.Open();
            LocalFileManager::SetWriteFailureForTests(failFrom);
            bool interrupted = false;
            for (const Step &step : steps) {
                step.run(*cache, folders);
                if (LocalFileManager::WritesForTests() > failFrom) {
                    during = step.complete;
                    interrupted = true;
                    break;
                }
                before = step.complete;
            }
            if (!interrupted)
                during = before;
        }
        LocalFileManager::SetWriteFailureForTests(-1);
        ScriptedAnswerer answers;
        auto reopened = folders.Open();
        for (const auto &[key, forEdit] : before) {
            const auto later = std::find_if(during.begin(), during.end(), [&, key = key](const auto &p) { return p.first == key; });
            if (later == during.end())
                continue;
            VCacheEntry entry;
            ASSERT_TRUE(reopened->GetInfo(key, entry)) << key.Text().toStdString();
            EXPECT_TRUE(entry.for_edit == forEdit || entry.for_edit == later->second) << key.Text().toStdString();
        }
        // No edit is lost, whatever was interrupted.
        EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("E/b.doc")));
        EXPECT_TRUE(QFileInfo::exists(folders.config.cacheFolder + QStringLiteral("a.doc")));
        // Never a torn file beside them.
        const QStringList strays = QDir(folders.profile).entryList({QStringLiteral("FileCache.dat.*")}, QDir::Files);
        EXPECT_TRUE(strays.isEmpty()) << strays.join(u' ').toStdString();
    }
    LocalFileManager::SetWriteFailureForTests(-1);
}

TEST_F(CacheEntriesTest, AFullDiskNeverLeavesAnEmptyCompanionAndTheFailedIndexSaveIsReported)
{
    folders.PutFile(QStringLiteral("E/report.doc"), "edited");
    ASSERT_TRUE(Add({7, 1}, QStringLiteral("E/report.doc"), 1));
    const QByteArray companionBefore = TestEnv::ReadFile(HDoc(QStringLiteral("E/report.doc")));
    const QByteArray indexBefore = TestEnv::ReadFile(folders.config.indexPath);
    ASSERT_FALSE(companionBefore.isEmpty());
    ASSERT_FALSE(indexBefore.isEmpty());
    folders.PutFile(QStringLiteral("new.doc"), "new");

    ScriptedAnswerer answers;
    {
        DiskFull full;
        // The upload's new edition, a later change of the same entry, and a new file.
        EXPECT_TRUE(cache->ChangeVersion({7, 1}, 2, CacheFolders::Record(7, 2)));
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({7, 2}, entry));
        entry.for_edit = 0;
        EXPECT_TRUE(cache->UpdateInfo({7, 2}, entry, CacheFolders::Record(7, 2)));
        EXPECT_TRUE(Add({8, 1}, QStringLiteral("new.doc")));
    }
    // The companions and the index keep what they held before; none is empty.
    EXPECT_EQ(TestEnv::ReadFile(HDoc(QStringLiteral("E/report.doc"))), companionBefore);
    EXPECT_FALSE(QFileInfo::exists(HDoc(QStringLiteral("new.doc"))));
    EXPECT_EQ(TestEnv::ReadFile(folders.config.indexPath), indexBefore);
    const QStringList strays = QDir(folders.profile).entryList({QStringLiteral("FileCache.dat.*")}, QDir::Files);
    EXPECT_TRUE(strays.isEmpty()) << strays.join(u' ').toStdString();
    // The user is told once that the index could not be saved, not at every change.
    ASSERT_EQ(answers.Count(), 1);
    EXPECT_TRUE(answers.LastText().contains(QStringLiteral("FileCache.dat"))) << answers.LastText().toStdString();
    EXPECT_EQ(answers.Questions().at(0).style & 0xF0, VMB::IconHand);

    // With room again the next change is saved in full, and a later failure is told again.
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({7, 2}, entry));
    EXPECT_TRUE(cache->UpdateInfo({7, 2}, entry, CacheFolders::Record(7, 2)));
    VCacheCompanion companion;
    ASSERT_TRUE(ParseCacheCompanion(TestEnv::ReadFile(HDoc(QStringLiteral("E/report.doc"))), companion));
    EXPECT_EQ(companion.edition, 2);
    auto reopened = folders.Open();
    EXPECT_TRUE(reopened->Lookup({8, 1}));
    EXPECT_TRUE(reopened->Lookup({7, 2}));
    {
        DiskFull full;
        EXPECT_TRUE(cache->UpdateInfo({7, 2}, entry, CacheFolders::Record(7, 2)));
    }
    EXPECT_EQ(answers.Count(), 2);
}

} // namespace
