// The index FileCache.dat and the companion files: the exact bytes written,
// the older formats read, and damaged or hostile files refused without harm.

#include "cachefixture.h"
#include "scriptedanswerer.h"

#include "vcacheformat.h"
#include "vrequeststatus.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Little-endian bytes spelled out by hand, independent of the writer.
QByteArray U32(uint32_t v)
{
    // Least significant byte first: U32(1005) gives ed 03 00 00, since 1005 is 0x03ED. Negative
    // numbers do not come through here; handles are written as text by Str.
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}
QByteArray Str(const QByteArray &latin)
{
    // The one-byte length holds for at most 254 bytes, because 0xFF opens the longer prefix forms.
    // The argument has to be in the encoding of the file already, as nothing is converted here.
    return QByteArray(1, char(latin.size())) + latin;
}

QByteArray Header(const QByteArray &version, uint32_t count)
{
    // Gives just the start of an index. The caller appends the entries, whose number should equal
    // count unless a mismatch is the point of the test, and then the four signature bytes.
    return Str("LocalFileManager") + Str(version) + U32(count);
}

// Checks the prefix at both sides of each change of form. Up to 254 the length is one byte; from
// 255 to 0xFFFD it is ff and 16 bits, so 300 (0x012C) gives ff 2c 01; from 0xFFFE on it is ff,
// ffff and 32 bits. The 16-bit value 0xFFFE cannot be used as a length, because it marks wide
// text.
TEST(CacheArchiveText, PrefixFormsAndRoundTrip)
{
    struct Case
    {
        int length;
        QByteArray prefix;
    };
    const Case cases[] = {
        {0, QByteArray::fromHex("00")},
        {254, QByteArray::fromHex("fe")},
        {255, QByteArray::fromHex("ffff00")},
        {300, QByteArray::fromHex("ff2c01")},
        {0xFFFD, QByteArray::fromHex("fffdff")},
        {0xFFFE, QByteArray::fromHex("ffffff" "feff0000")},
        {70000, QByteArray::fromHex("ffffff" "70110100")},
    };
    for (const Case &c : cases) {
        // A Cyrillic letter takes one byte in Windows-1251 but two in UTF-8, so the size check
        // below also tells the two encodings apart.
        const QString text(c.length, u'ж');
        QByteArray out;
        AppendCountedString(out, text);
        EXPECT_EQ(out.left(c.prefix.size()).toHex(), c.prefix.toHex()) << c.length;
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);
        // With length 0 the output is just the prefix byte 00, so there is no text byte to look
        // at.
        if (c.length > 0) {
            EXPECT_EQ(uchar(out.back()), 0xE6) << "Windows-1251 bytes";
        }
        VArchiveReader in(out);
        QString back;
        ASSERT_TRUE(in.ReadCountedString(back));
        EXPECT_EQ(back, text);
    }
}

TEST(CacheArchiveText, WideFormIsReadAndShortTextFails)
{
    // 0xFF, 0xFFFE marks 16-bit characters; the length follows.
    QByteArray wide = QByteArray::fromHex("fffeff02") + QByteArray::fromHex("3604") + QByteArray::fromHex("4100");
    // The length 02 counts characters, not bytes, so four bytes follow it: 36 04 is U+0436 and 41
    // 00 is U+0041, low byte first.
    VArchiveReader in(wide);
    QString text;
    ASSERT_TRUE(in.ReadCountedString(text));
    EXPECT_EQ(text, QStringLiteral("жA"));

    // The prefix promises five bytes and three follow; the reader has to report failure instead of
    // returning the part it has.
    const QByteArray shortText = QByteArray::fromHex("05") + "abc";
    VArchiveReader shortIn(shortText);
    EXPECT_FALSE(shortIn.ReadCountedString(text));
    // A length of four billion with nothing behind it is refused, not allocated.
    const QByteArray huge = QByteArray::fromHex("ffffffffffffff");
    VArchiveReader hugeIn(huge);
    EXPECT_FALSE(hugeIn.ReadCountedString(text));
    // After the first wide marker a length is expected, and a second marker stands there instead.
    // The reader must refuse it rather than take the marker for a length or start over.
    const QByteArray doubleMarker = QByteArray::fromHex("fffefffffeff01");
    VArchiveReader doubleIn(doubleMarker);
    EXPECT_FALSE(doubleIn.ReadCountedString(text));
}

TEST(CacheArchiveText, HandleTextAndClamping)
{
    // Handles are signed and stored as decimal text. Reading is lenient: leading spaces are
    // skipped, reading stops at the first character that is no digit, text without digits gives 0,
    // and a number too large for 32 bits stops at INT32_MAX.
    EXPECT_EQ(CacheHandleText(-42), QStringLiteral("-42"));
    EXPECT_EQ(ParseCacheHandleText(QStringLiteral("-42")), -42);
    EXPECT_EQ(ParseCacheHandleText(QStringLiteral("  17xyz")), 17);
    EXPECT_EQ(ParseCacheHandleText(QStringLiteral("abc")), 0);
    EXPECT_EQ(ParseCacheHandleText(QStringLiteral("99999999999999")), INT32_MAX);
    // The sum is made in 64 bits, so it is still INT32_MAX + 5 when it reaches the clamp; in 32
    // bits it would have overflowed before the call.
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MAX) + 5), INT32_MAX);
    EXPECT_EQ(ClampToInt32(int64_t(INT32_MIN) - 5), INT32_MIN);
    EXPECT_EQ(ClampToInt32(12), 12);
}

// GoogleTest builds a new fixture for each test, so the folders and the log are not shared between
// tests. Within one test they outlive every cache opened on them, which is what lets a test close
// a cache and open the next one on the same files.
class CacheIndexTest : public ::testing::Test
{
protected:
    CacheFolders folders;
};

TEST_F(CacheIndexTest, GoldenIndexAndCompanions)
{
    folders.PutFile(QStringLiteral("report.doc"), "12345");
    folders.PutFile(QStringLiteral("K/план.txt"), "abc");
    const QString outside = TestEnv::MakeDir(QStringLiteral("work")) + QStringLiteral("/draft.odt");
    TestEnv::WriteFile(outside, "draft");
    {
        // The block closes this cache before the files are compared and before a second cache is
        // opened on them.
        auto cache = folders.Open();
        VRequestStatus status;
        // The clock is moved before each AddFile so that the three entries carry different access
        // times, and a time written to the wrong entry shows in the bytes.
        folders.now = 1700000100;
        ASSERT_TRUE(cache->AddFile({5, 1}, QString(), QStringLiteral("report.doc"), 0,
                                   CacheFolders::Record(5, 1, CacheFolders::kServerTime, 0xA1B2C3D4u, 5, 3), status));
        folders.now = 1700000200;
        ASSERT_TRUE(cache->AddFile({-7, 2}, QString(), QStringLiteral("K/план.txt"), 1,
                                   CacheFolders::Record(-7, 2, CacheFolders::kServerTime + 60, 7, 3, 2), status));
        folders.now = 1700000300;
        ASSERT_TRUE(cache->AddFile({1005, 0}, QString(), outside, 0, CacheFolders::Record(1005, 0), status));
    }
    // Buckets: (5+1)%1000 = 6, (1005+0)%1000 = 5, (-7+2 as unsigned)%1000 = 291.
    QByteArray expected = Header("v3.0", 3);
    // Entries stand in bucket order, not in the order of adding: 5, 6, 291. After the handle text
    // come edition, path, edit mark, last access, reference count, pin, modification date,
    // version, checksum and a closing zero. The path is taken as UTF-8 with a one-byte length,
    // which matches the index while the test folder's path is ASCII and shorter than 255 bytes.
    expected += Str("1005") + U32(0) + QByteArray(1, char(outside.toUtf8().size())) + outside.toUtf8() + U32(0)
                + U32(1700000300) + U32(1) + U32(0) + U32(CacheFolders::kServerTime) + U32(1) + U32(0) + U32(0);
    expected += Str("5") + U32(1) + Str("report.doc") + U32(0) + U32(1700000100) + U32(1) + U32(0)
                + U32(CacheFolders::kServerTime) + U32(3) + U32(0xA1B2C3D4u) + U32(0);
    // The path is spelled in Windows-1251 bytes because a literal in the source would give UTF-8.
    // The prefix 0a counts ten bytes: two for the folder, four for the Cyrillic name and four for
    // the extension.
    expected += Str("-7") + U32(2) + QByteArray::fromHex("0a") + "K/" + QByteArray::fromHex("efebe0ed") + ".txt"
                + U32(1) + U32(1700000200) + U32(1) + U32(0) + U32(CacheFolders::kServerTime + 60) + U32(2) + U32(7)
                + U32(0);
    // The signature is given as plain bytes rather than through kCacheIndexSignature, so that a
    // changed constant makes this comparison fail.
    expected += QByteArray::fromHex("d2029649");
    EXPECT_EQ(TestEnv::ReadFile(folders.config.indexPath).toHex(), expected.toHex());

    // Companions mirror the cached files in the HDocs tree; none for the file outside.
    EXPECT_EQ(TestEnv::ReadFile(folders.config.hDocsFolder + QStringLiteral("report.doc.hDoc")).toHex(),
              (Str("5") + U32(1) + U32(0) + U32(CacheFolders::kServerTime) + U32(3) + U32(0xA1B2C3D4u) + U32(0)).toHex());
    // A companion has the entry's handle, edition, edit mark, modification date, version and
    // checksum, but no path, access time, count or pin. The path follows from where the companion
    // lies.
    EXPECT_EQ(TestEnv::ReadFile(folders.config.hDocsFolder + QStringLiteral("K/план.txt.hDoc")).toHex(),
              (Str("-7") + U32(2) + U32(1) + U32(CacheFolders::kServerTime + 60) + U32(2) + U32(7) + U32(0)).toHex());
    // The listing does not go into sub-folders, so the companion under K is not counted. The one
    // file is that of report.doc; a companion made for draft.odt in this folder would make it two.
    QDir hdocs(folders.config.hDocsFolder);
    EXPECT_EQ(hdocs.entryList(QDir::Files).size(), 1);

    // And it all comes back.
    auto cache = folders.Open();
    EXPECT_EQ(cache->Count(), 3);
    VCacheEntry entry;
    ASSERT_TRUE(cache->GetInfo({-7, 2}, entry));
    EXPECT_EQ(entry.fullPath, folders.config.cacheFolder + QStringLiteral("K/план.txt"));
    EXPECT_EQ(entry.for_edit, 1);
    EXPECT_EQ(entry.crc, 7u);
    // The size is not among the fields of the index, so the 3 comes from the file on the disk.
    EXPECT_EQ(entry.fileSize, 3);
}

TEST_F(CacheIndexTest, OlderFormatsAreReadAndWrittenBackAsCurrent)
{
    folders.PutFile(QStringLiteral("A/a.doc"), "a");
    folders.PutFile(QStringLiteral("b.doc"), "bb");
    // Each case holds two entries on purpose: if the reader took too many or too few bytes for the
    // first one, the second would not be read correctly.
    struct Case
    {
        QByteArray version;
        QByteArray entries;
        // Tells whether this version stores the access time and count. Without them an entry
        // starts with the present time and a count of 1.
        bool access;
        int32_t pinned;
    };
    // The versions differ in what follows the edit mark: v1.0 has nothing there, v2.0 adds the
    // access time and count, and v2.1 adds the pin after them. A reader that took the wrong set
    // would lose its place at the second entry.
    const Case cases[] = {
        // v1.0: a second text, read and dropped; no time nor count. The old
        // separator of folders is a backslash.
        {"v1.0", Str("11") + U32(1) + Str("A\\a.doc") + Str("comment") + U32(1) + Str("12") + U32(0) + Str("b.doc")
                     + Str("") + U32(0),
         false, 0},
        {"v2.0", Str("11") + U32(1) + Str("A/a.doc") + U32(1) + U32(1600000000) + U32(4) + Str("12") + U32(0)
                     + Str("b.doc") + U32(0) + U32(1600000001) + U32(2),
         true, 0},
        {"v2.1", Str("11") + U32(1) + Str("A/a.doc") + U32(1) + U32(1600000000) + U32(4) + U32(1) + Str("12") + U32(0)
                     + Str("b.doc") + U32(0) + U32(1600000001) + U32(2) + U32(1),
         true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        TestEnv::WriteFile(folders.config.indexPath, Header(c.version, 2) + c.entries + U32(kCacheIndexSignature));
        auto cache = folders.Open();
        ASSERT_EQ(cache->Count(), 2);
        VCacheEntry a;
        ASSERT_TRUE(cache->GetInfo({11, 1}, a));
        EXPECT_EQ(a.ShortPath, QStringLiteral("A/a.doc"));
        EXPECT_EQ(a.for_edit, 1);
        EXPECT_EQ(a.lastAccess, c.access ? 1600000000 : folders.now);
        // GetInfo does not raise the count, so the stored 4 is seen unchanged even though the
        // entry has just been looked up.
        EXPECT_EQ(a.referenceCount, c.access ? 4 : 1);
        EXPECT_EQ(a.pinned, c.pinned);
        // The older versions hold neither modification date nor version, so both stay 0 instead of
        // being taken from the disk.
        EXPECT_EQ(a.localModificationDate, 0);
        EXPECT_EQ(a.version, 0);
        // The save replaces the old file, and parsing it directly shows the new version without
        // going through the loader of another cache.
        ASSERT_TRUE(cache->SaveCache(true));
        QList<VCacheIndexRecord> records;
        QString version, error;
        ASSERT_EQ(ParseCacheIndex(TestEnv::ReadFile(folders.config.indexPath), records, version, error),
                  VCacheIndexParse::Ok);
        EXPECT_EQ(version, QStringLiteral("v3.0"));
        EXPECT_EQ(records.size(), 2);
    }
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Читаем старую версию FileCache.dat - версия 1")));
}

TEST_F(CacheIndexTest, DamagedIndexesAreRebuiltFromCompanions)
{
    folders.PutFile(QStringLiteral("a.doc"), "aaaa");
    folders.PutFile(QStringLiteral("B/b.doc"), "bb");
    QByteArray good;
    {
        auto cache = folders.Open();
        VRequestStatus status;
        // The edit mark set here is the one thing below that shows the rebuild reads the
        // companions' contents and does not just list the cached files.
        ASSERT_TRUE(cache->AddFile({1, 1}, QString(), QStringLiteral("a.doc"), 1, CacheFolders::Record(1, 1), status));
        ASSERT_TRUE(cache->AddFile({2, 3}, QString(), QStringLiteral("B/b.doc"), 0, CacheFolders::Record(2, 3), status));
    }
    good = TestEnv::ReadFile(folders.config.indexPath);

    QList<QByteArray> damaged;
    // Takes every proper prefix of the index, from the empty file to one byte short of the whole,
    // so the data ends once inside each field, the signature included.
    for (qsizetype cut = 0; cut < good.size(); ++cut)
        damaged.append(good.left(cut));
    // Byte 0 is the length of the type name, so byte 3 is its third letter. The lengths stay right
    // and the name alone is wrong.
    QByteArray garbled = good;
    garbled[3] = 'X'; // type name
    damaged.append(garbled);
    damaged.append(good.left(good.size() - 4) + U32(42)); // signature
    damaged.append(Header("v3.0", 0xFFFFFFFFu) + U32(kCacheIndexSignature)); // absurd count
    // One entry is announced, and its handle text claims 0x7FFFFFFF bytes: ff and ffff lead to the
    // 32-bit length ff ff ff 7f. The length has to be checked against the bytes left before memory
    // is taken for it.
    damaged.append(Header("v3.0", 1) + QByteArray::fromHex("ffffffffffff7f") + U32(kCacheIndexSignature));
    damaged.append(QByteArray(5000, '\xff'));
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.size());
        // The bytes are written anew for each round, because the cache of the round before may
        // have replaced the damaged index with a rebuilt one.
        TestEnv::WriteFile(folders.config.indexPath, bytes);
        // It has to exist before Open, since a question about the index would come up during the
        // load.
        ScriptedAnswerer answers;
        auto cache = folders.Open();
        EXPECT_TRUE(cache->IsInitialised());
        EXPECT_EQ(cache->Count(), 2);
        VCacheEntry entry;
        ASSERT_TRUE(cache->GetInfo({1, 1}, entry));
        EXPECT_EQ(entry.for_edit, 1);
        EXPECT_TRUE(cache->GetInfo({2, 3}, entry));
        EXPECT_EQ(answers.Count(), 0) << "a damaged index is not the user's business";
    }
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Bad signature")));
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Unknown file type - incorrect description !")));

    // Missing altogether.
    QFile::remove(folders.config.indexPath);
    // The companions from the first block are still there, so the entries come back even with no
    // index at all.
    auto cache = folders.Open();
    EXPECT_EQ(cache->Count(), 2);
    EXPECT_TRUE(folders.Log().contains(QStringLiteral("Не найден FileCache.dat файл, начинаем востановление.")));
}

TEST_F(CacheIndexTest, UnknownVersionAsksWhetherToRebuild)
{
    folders.PutFile(QStringLiteral("a.doc"), "a");
    {
        auto cache = folders.Open();
        VRequestStatus status;
        // This add also writes the companion from which the rebuild at the end restores the entry.
        ASSERT_TRUE(cache->AddFile({1, 1}, QString(), QStringLiteral("a.doc"), 0, CacheFolders::Record(1, 1), status));
    }
    // Header, count and signature are all in order, so the version is the one reason to stop. It
    // lists no entries, so an entry found later can only come from the rebuild.
    const QByteArray future = Header("v9.9", 0) + U32(kCacheIndexSignature);
    {
        TestEnv::WriteFile(folders.config.indexPath, future);
        ScriptedAnswerer answers({VMB::IdNo});
        auto cache = folders.Open();
        EXPECT_FALSE(cache->IsInitialised());
        ASSERT_EQ(answers.Count(), 1);
        EXPECT_EQ(answers.Questions()[0].style, uint32_t(VMB::YesNo | VMB::IconHand));
        EXPECT_TRUE(answers.LastText().startsWith(QStringLiteral("Формат локального кеша неизвестен")));
    }
    // The refused cache is closed by now, so this also shows that closing a cache that was not
    // initialised does not write its empty state over the index.
    EXPECT_EQ(TestEnv::ReadFile(folders.config.indexPath), future) << "leaving keeps the file as it was";
    ScriptedAnswerer answers({VMB::IdYes});
    auto cache = folders.Open();
    EXPECT_TRUE(cache->IsInitialised());
    EXPECT_TRUE(cache->Lookup({1, 1}));
}

TEST_F(CacheIndexTest, EntriesThatLeaveTheCacheFolderOrLostTheirFileAreDropped)
{
    folders.PutFile(QStringLiteral("ok.doc"), "x");
    const QString victim = TestEnv::MakeDir(QStringLiteral("elsewhere")) + QStringLiteral("/victim.txt");
    TestEnv::WriteFile(victim, "keep me");
    // The 28 zero bytes are the seven 32-bit fields after the edit mark, from the last access to
    // the closing zero. The four entries are one good file, a path that climbs out of the folder,
    // a missing file, and an empty path, which would name the cache folder itself.
    const QByteArray index = Header("v3.0", 4)
                             + (Str("1") + U32(0) + Str("ok.doc") + U32(0) + QByteArray(28, '\0'))
                             + (Str("2") + U32(0) + Str("../../elsewhere/victim.txt") + U32(0) + QByteArray(28, '\0'))
                             + (Str("3") + U32(0) + Str("gone.doc") + U32(0) + QByteArray(28, '\0'))
                             + (Str("4") + U32(0) + Str("") + U32(0) + QByteArray(28, '\0')) + U32(kCacheIndexSignature);
    TestEnv::WriteFile(folders.config.indexPath, index);
    auto cache = folders.Open();
    EXPECT_TRUE(cache->Lookup({1, 0}));
    EXPECT_FALSE(cache->Lookup({2, 0}));
    EXPECT_FALSE(cache->Lookup({3, 0}));
    EXPECT_FALSE(cache->Lookup({4, 0}));
    // Clearing deletes the files of the entries it holds, so a climbing entry kept by mistake
    // could cost the file outside.
    cache->ClearCache();
    EXPECT_TRUE(QFileInfo::exists(victim));
}

TEST_F(CacheIndexTest, TimesPast2038AreClampedNotWrapped)
{
    folders.PutFile(QStringLiteral("a.doc"), "a");
    auto cache = folders.Open();
    // The value is 2147484647. Cut to 32 bits it would become -2147482649, an access time long
    // before all others, and the newest copy would be first in line for eviction.
    folders.now = int64_t(INT32_MAX) + 1000;
    VRequestStatus status;
    ASSERT_TRUE(cache->AddFile({1, 1}, QString(), QStringLiteral("a.doc"), 0, CacheFolders::Record(1, 1), status));
    QList<VCacheIndexRecord> records;
    QString version, error;
    ASSERT_EQ(ParseCacheIndex(TestEnv::ReadFile(folders.config.indexPath), records, version, error), VCacheIndexParse::Ok);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].lastAccess, INT32_MAX);
}

TEST_F(CacheIndexTest, CompanionReaderRefusesShortFiles)
{
    // The fields in order are handle, edition, edit mark, modification date, version, checksum and
    // the closing zero. The checksum has its top bit set, so a signed conversion on the way would
    // show.
    VCacheCompanion companion{-3, 4, 1, 1600000000, 2, 0xDEADBEEF, 0};
    const QByteArray bytes = SerializeCacheCompanion(companion);
    VCacheCompanion back;
    ASSERT_TRUE(ParseCacheCompanion(bytes, back));
    EXPECT_EQ(back.hDoc, -3);
    EXPECT_EQ(back.crc, 0xDEADBEEFu);
    // Every proper prefix has to fail, including the empty one and those cut between two fields,
    // so a half-read companion is not taken for a complete one.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ParseCacheCompanion(bytes.left(cut), back)) << cut;
}

// A cache whose index names files that are then deleted, changed or turned
// into folders after the load and before the entries are used.
class CacheFirstUseTest : public CacheIndexTest
{
protected:
    // One file and its entry. A path beginning with a slash is taken as absolute and stands for a
    // document outside the cache folder.
    struct Item
    {
        VCacheKey key;
        QString path; // relative to the cache folder, or absolute
        QByteArray content;
        int32_t forEdit = 0;
        int32_t lastAccess = int32_t(CacheFolders::kServerTime);
    };

    // The files and an index naming them, as a previous run left them.
    void Prepare(const QList<Item> &items)
    {
        // A test may call this twice. Files and companions of the first round have to go, and so
        // does the folder that ChangeTheDisk leaves in place of d.doc, where no file could be
        // written.
        QDir(folders.config.cacheFolder).removeRecursively();
        QDir(folders.config.hDocsFolder).removeRecursively();
        QList<VCacheIndexRecord> records;
        for (const Item &item : items) {
            if (item.path.startsWith(u'/')) {
                TestEnv::WriteFile(item.path, item.content);
                // The stamp equals the modification date put into the index below, so the copy
                // counts as unchanged until a test alters it.
                CacheFolders::Stamp(item.path, CacheFolders::kServerTime);
            } else {
                folders.PutFile(item.path, item.content);
            }
            VCacheIndexRecord record;
            record.hDoc = item.key.hDoc;
            record.edition = item.key.edition;
            record.shortPath = item.path;
            record.forEdit = item.forEdit;
            // Marks the access time below as present in the record, so the load has no need to put
            // the current time in its place.
            record.hasAccess = true;
            record.lastAccess = item.lastAccess;
            record.localModificationDate = int32_t(CacheFolders::kServerTime);
            records.append(record);
        }
        // No companions are written, so what the cache knows at the start comes from this index.
        TestEnv::WriteFile(folders.config.indexPath, SerializeCacheIndex(records));
    }
    QString Path(const QString &relative) const { return folders.config.cacheFolder + relative; }
    void Replace(const QString &relative, const QByteArray &content, int64_t modified)
    {
        // The order matters: writing sets the file's time to the present, so the stamp has to come
        // after it.
        TestEnv::WriteFile(Path(relative), content);
        CacheFolders::Stamp(Path(relative), modified);
    }
    static QList<VCacheKey> Sorted(QList<VCacheKey> keys)
    {
        // The tests compare whole lists, and the order in which the index gives its keys is not
        // part of what they check.
        std::sort(keys.begin(), keys.end(), [](const VCacheKey &a, const VCacheKey &b) {
            return a.hDoc != b.hDoc ? a.hDoc < b.hDoc : a.edition < b.edition;
        });
        return keys;
    }

    // Document 2 has two editions, so that losing the newer one leaves an older edition to fall
    // back on.
    const QList<Item> items = {
        {{1, 1}, QStringLiteral("a.doc"), "aaaa"},
        {{2, 1}, QStringLiteral("b.doc"), "bb"},
        {{2, 2}, QStringLiteral("B/b2.doc"), "bbb"},
        {{3, 1}, QStringLiteral("c.doc"), "c"},
        {{4, 1}, QStringLiteral("d.doc"), "dddd"},
    };
    // Between the load and the first use: a.doc and the newer edition of
    // document 2 are deleted, c.doc is rewritten larger and later, d.doc
    // becomes a folder.
    void ChangeTheDisk()
    {
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("a.doc"))));
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("B/b2.doc"))));
        Replace(QStringLiteral("c.doc"), "cccccc", CacheFolders::kServerTime + 1000);
        // The file has to go first, because a folder cannot be made under a name that a file still
        // holds.
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("d.doc"))));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("d.doc"))));
    }
};

TEST_F(CacheFirstUseTest, FilesGoneOrChangedAfterTheLoadAreNeverServed)
{
    Prepare(items);
    {
        auto cache = folders.Open();
        // The change comes after Open on purpose. Files already missing at the load are a
        // different case; here the entries are in memory and each look-up has to check the disk
        // itself.
        ChangeTheDisk();
        VCacheEntry entry;
        QString path;
        EXPECT_FALSE(cache->GetInfo({1, 1}, entry));
        EXPECT_FALSE(cache->Lookup({1, 1}));
        EXPECT_FALSE(cache->PeekInfo({1, 1}, entry));
        EXPECT_FALSE(cache->Touch({1, 1}));
        EXPECT_FALSE(cache->FindCachedFile(1, 1, &path));
        VCacheKey key;
        EXPECT_FALSE(cache->FindKeyByPath(Path(QStringLiteral("a.doc")), key));
        EXPECT_FALSE(cache->GetInfo({4, 1}, entry)) << "a folder is no cached file";
        EXPECT_FALSE(cache->Lookup({4, 1}));

        // The latest edition whose file is there.
        int32_t edition = -1;
        ASSERT_TRUE(cache->GetLatestInfo(2, edition, entry));
        EXPECT_EQ(edition, 1);
        EXPECT_EQ(entry.fullPath, Path(QStringLiteral("b.doc")));

        // A changed file is served with what the disk says now.
        ASSERT_TRUE(cache->GetInfo({3, 1}, entry));
        EXPECT_EQ(entry.fileSize, 6);
        EXPECT_EQ(entry.modifiedTime, CacheFolders::kServerTime + 1000);
        // The index holds kServerTime as the modification date and the file now has kServerTime +
        // 1000; that difference makes it a local change.
        EXPECT_TRUE(LocalFileManager::IsLocallyChanged(entry));
        ASSERT_TRUE(cache->PeekInfo({3, 1}, entry));
        EXPECT_EQ(entry.fileSize, 6);
        ASSERT_TRUE(cache->FindKeyByPath(Path(QStringLiteral("c.doc")), key));
        EXPECT_EQ(key, (VCacheKey{3, 1}));
        // Five entries were loaded. The look-ups above met the missing a.doc and b2.doc and the
        // folder d.doc, which leaves b.doc and c.doc.
        EXPECT_EQ(cache->Count(), 2);
    }
    EXPECT_FALSE(folders.Log().contains(QStringLiteral("не удалось")));

    // Lists and sums count only what is there, at its present size.
    Prepare(items);
    {
        auto cache = folders.Open();
        ChangeTheDisk();
        VCacheStatistics figures;
        // No look-up comes before this call, so the sums have to notice the missing files
        // themselves: 2 bytes of b.doc and 6 of the rewritten c.doc.
        ASSERT_TRUE(cache->GetStatistics(figures));
        EXPECT_EQ(figures.cachedCount, 2);
        EXPECT_EQ(figures.cachedBytes, 2 + 6);
        QList<VCacheKey> keys;
        cache->GetAllKeys(keys);
        EXPECT_EQ(Sorted(keys), (QList<VCacheKey>{{2, 1}, {3, 1}}));
    }
    // The index written at the end holds what was found.
    QList<VCacheIndexRecord> records;
    QString version, error;
    ASSERT_EQ(ParseCacheIndex(TestEnv::ReadFile(folders.config.indexPath), records, version, error),
              VCacheIndexParse::Ok);
    EXPECT_EQ(records.size(), 2);
}

TEST_F(CacheFirstUseTest, APlaceWhoseFileWentUnseenTakesANewFile)
{
    Prepare(items);
    auto cache = folders.Open();
    ChangeTheDisk();
    // The placement finds a.doc free on the disk; the stale entry must not
    // refuse the new file as a second owner of the path.
    QString relative;
    // The path given need not exist; its file name is what the placement uses. No look-up of {1,
    // 1} comes first, as that would drop the stale entry and leave nothing to test.
    ASSERT_TRUE(cache->AllocateFileName(QStringLiteral("/elsewhere/a.doc"), relative));
    EXPECT_EQ(relative, QStringLiteral("a.doc"));
    folders.PutFile(relative, "new");
    VRequestStatus status;
    ASSERT_TRUE(cache->AddFile({9, 1}, QString(), relative, 0, CacheFolders::Record(9, 1), status)) << status.GetText().toStdString();
    VCacheKey key;
    ASSERT_TRUE(cache->FindKeyByPath(Path(relative), key));
    EXPECT_EQ(key, (VCacheKey{9, 1}));
    // A file lies at a.doc again, so a check of the disk alone would revive the old key. The path
    // must now belong to {9, 1} alone.
    EXPECT_FALSE(cache->Lookup({1, 1}));
}

// A cache large enough that the eviction reads the files' status on several
// threads: the oldest copy, changed on this computer, stays; the oldest
// unchanged ones go in their order.
TEST_F(CacheFirstUseTest, EvictionInALargeCacheKeepsTheCopyChangedHere)
{
    constexpr int kFiles = 5000;
    QList<Item> many;
    for (int i = 0; i < kFiles; ++i) {
        // Item i has handle i + 1 and an access time i seconds before kServerTime, so a higher
        // handle means an older copy: f4999.bin, handle 5000, is the oldest of all.
        many.append({{i + 1, 1}, QStringLiteral("F%1/f%2.bin").arg(i % 10).arg(i), "x", 0,
                     int32_t(CacheFolders::kServerTime) - i});
    }
    Prepare(many);
    auto cache = folders.Open();
    ASSERT_EQ(cache->Count(), kFiles);
    const QString oldest = QStringLiteral("F9/f4999.bin");
    // The new content is again one byte long, so the total stays at 5000 and the later time alone
    // marks the copy as changed.
    Replace(oldest, "y", CacheFolders::kServerTime + 1000);
    // The files take 5000 bytes and the limit is 4999, so the cache is already over it when one
    // more byte is asked for.
    cache->SwapCacheSize(kFiles - 1);
    ScriptedAnswerer answers;
    EXPECT_TRUE(cache->HasEnoughCache(1, LocalFileManager::kEvictFlag));
    EXPECT_EQ(answers.Count(), 0);
    EXPECT_TRUE(cache->Lookup({kFiles, 1})) << "changed here";
    EXPECT_TRUE(QFileInfo::exists(Path(oldest)));
    EXPECT_FALSE(cache->Lookup({kFiles - 1, 1})) << "the oldest unchanged";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("F8/f4998.bin"))));
    EXPECT_TRUE(cache->Lookup({1, 1})) << "the newest";
    // Eviction goes on past the one byte needed, leaving between 4000 and 4750 entries. Handle
    // 5000 is one of them, so the rest must be handles 1 to left - 1: with 4500 left, 1 to 4499.
    const int left = cache->Count();
    EXPECT_LT(left, kFiles * 95 / 100);
    EXPECT_GT(left, kFiles * 80 / 100);
    // What went is a run of the oldest: every newer entry is still there.
    for (int handle = 1; handle <= left - 1; ++handle)
        ASSERT_TRUE(cache->Lookup({handle, 1})) << handle;
}

TEST_F(CacheFirstUseTest, CleanUpAndEvictionAfterTheLoadWorkOnWhatIsThere)
{
    const QString outside = TestEnv::MakeDir(QStringLiteral("work")) + QStringLiteral("/draft.odt");
    Prepare({
        {{1, 1}, QStringLiteral("a.doc"), "aaaa"},
        {{2, 1}, QStringLiteral("b.doc"), "bb", 1},
        {{3, 1}, QStringLiteral("c.doc"), "c"},
        {{4, 1}, QStringLiteral("D/d.doc"), "dddd"},
        {{5, 1}, outside, "draft"},
    });
    {
        ScriptedAnswerer answers;
        auto cache = folders.Open();
        // The entry is still in memory when the clearing reaches it; its file is already gone,
        // which must end in a dropped entry and not in a failed deletion.
        ASSERT_TRUE(QFile::remove(Path(QStringLiteral("c.doc"))));
        ASSERT_TRUE(cache->ClearCache());
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("a.doc"))));
        EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("D/d.doc"))));
        EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("b.doc")))) << "held for editing";
        EXPECT_TRUE(QFileInfo::exists(outside));
        QList<VCacheKey> keys;
        cache->GetAllKeys(keys);
        // Two entries stay for different reasons: {2, 1} is held for editing, and the file of {5,
        // 1} lies outside the cache folder.
        EXPECT_EQ(Sorted(keys), (QList<VCacheKey>{{2, 1}, {5, 1}}));
        EXPECT_EQ(answers.Count(), 0);
    }
    EXPECT_FALSE(folders.Log().contains(QStringLiteral("не удалось"))) << "the vanished file is no failed deletion";

    // Eviction sums the sizes the files have now: f1 grew from 10 bytes to
    // 1000 after the load, so the cache of 1100 bytes is full.
    Prepare({
        {{11, 1}, QStringLiteral("f1.bin"), QByteArray(10, 'x'), 0, int32_t(CacheFolders::kServerTime)},
        {{12, 1}, QStringLiteral("f2.bin"), QByteArray(100, 'x'), 0, int32_t(CacheFolders::kServerTime + 10)},
        {{13, 1}, QStringLiteral("f3.bin"), QByteArray(100, 'x'), 0, int32_t(CacheFolders::kServerTime + 20)},
    });
    ScriptedAnswerer answers;
    auto cache = folders.Open();
    cache->SwapCacheSize(1100);
    // The stamp is kept at kServerTime so that the file grows without counting as changed here,
    // which would keep it from eviction. The sum is now 1000 + 100 + 100 = 1200, over the limit of
    // 1100; the sizes at the load made 210 and would have left room.
    Replace(QStringLiteral("f1.bin"), QByteArray(1000, 'x'), CacheFolders::kServerTime);
    EXPECT_TRUE(cache->HasEnoughCache(1, LocalFileManager::kEvictFlag));
    EXPECT_FALSE(cache->Lookup({11, 1})) << "the oldest, and big enough to make room alone";
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("f1.bin"))));
    // Without f1.bin 200 bytes remain, and the one byte asked for fits easily, so eviction has to
    // stop before the two newer files.
    EXPECT_TRUE(cache->Lookup({12, 1}));
    EXPECT_TRUE(cache->Lookup({13, 1}));
}

} // namespace
