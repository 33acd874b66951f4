#pragma once

#include "vfilecacheinterface.h"
#include "vwindowmessages.h"

#include <QHash>
#include <QList>
#include <QHash>
#include <QVarLengthArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class VConfinedFolder;

enum class VWriteDurability;

class VDocumentRecord;
class VRequestStatus;
class VServerSession;
struct VCacheCompanion;
struct VCacheIndexRecord;

// Identifies one cached file: a document and the edition of its content.
struct VCacheKey
{
    int32_t hDoc = -1;
    int32_t edition = 0;

    bool operator==(const VCacheKey &) const = default;
    // "12345 v.2", as the log writes keys.
    QString Text() const;
};

struct VCacheKeyHash
{
    size_t operator()(const VCacheKey &key) const noexcept
    {
        return std::hash<uint64_t>()((uint64_t(uint32_t(key.hDoc)) << 32) | uint32_t(key.edition));
    }
};

// What the cache knows of one file. Times are seconds since 1970 (UTC);
// they are kept in 64 bits here and clamped only where a file stores them
// in 32. Sizes are 64-bit.
struct VCacheEntry
{
    QString fullPath;  // derived, never stored
    QString ShortPath; // relative to the cache folder, or absolute for a file outside it
    int32_t for_edit = 0;
    int64_t lastAccess = 0;
    int32_t referenceCount = 1;
    int32_t pinned = 0;
    int64_t localModificationDate = 0; // the server's modification time of the cached version
    int32_t version = 0;
    uint32_t crc = 0;
    int32_t manTime = 0;
    // File status, re-read from the disk.
    int64_t modifiedTime = 0;
    int64_t createdTime = 0;
    int64_t accessedTime = 0;
    int64_t fileSize = 0;
    bool readOnly = false;
};

// The figures of the cache page of the options.
struct VCacheStatistics
{
    int64_t cachedBytes = 0;
    int64_t cachedCount = 0;
    int64_t editCount = 0;
    int64_t editBytes = 0;
    int64_t outsideCount = 0;
    QString cacheFolder;
    int64_t cacheSize = 0;
    int64_t freeInCache = 0;
    int64_t bytesNotHeld = 0;
    int64_t filesNotHeld = 0;
    // Percentages of the cache size; all 0 when the size is not limited.
    int32_t freePercent = 0;
    int32_t usedPercent = 0;
    int32_t heldPercent = 0;
    int32_t notHeldPercent = 0;
    int64_t hits = 0;
    int64_t misses = 0;
};

// The progress window of long cache loops (clearing, synchronising). The
// window layer registers a factory; without one the loops run unseen.
class VCacheProgress
{
public:
    virtual ~VCacheProgress() = default;
    virtual void SetPosition(int position) = 0;
    virtual void Finish() = 0;

    using Factory = std::function<VCacheProgress *(int range, const QString &text)>;
    static void SetFactory(Factory factory);
    static VCacheProgress *Create(int range, const QString &text);
};

// Where the cache lives and how it behaves; normally taken from the settings.
struct VCacheConfig
{
    QString indexPath;   // FileCache.dat
    QString cacheFolder; // LocalCache/
    QString hDocsFolder; // HDocs/
    QString logPath;     // FileManager.log; empty: no log
    QString dumpPath;    // FileCache.txt
    QString clientIniPath;
    int64_t cacheSize = 0;
    bool askWhenDelete = false;
    bool logging = false;
    bool firstStart = false;
    bool clearAtStart = false; // a new version of the program was installed
    // Free space of the cache's disk in KB; the file system's when empty.
    std::function<int64_t()> freeSpaceKb;
    // The current time in seconds since 1970; the system's when empty.
    std::function<int64_t()> clock;
};

// The local file cache: every document file fetched for viewing or editing,
// recorded by (document, edition). The entries are the truth while the
// program runs; FileCache.dat holds all of them and is rewritten after every
// change, and each file inside the cache folder has a companion in the HDocs
// tree holding its key, so the index can be rebuilt from the folders when it
// is lost. Every file is replaced by writing a temporary and renaming it.
//
// Files held for editing, and files whose content differs from what the
// server sent, are never deleted by the cache without the user's answer.
//
// Loading the index does not look at the files: an entry's file is checked
// the first time the entry is used (served, opened, counted as present), and
// an entry whose file has gone is then dropped as the load would have dropped
// it. Everything that lists or sums entries checks them all first.
class LocalFileManager : public VFileCacheInterface
{
public:
    static constexpr int32_t kEvictFlag = 4;
    static constexpr int64_t kBackupAgeSeconds = 604801;
    static constexpr int kAllocationAttempts = 2601;

    // From the settings: LocalCache, HDocs, FileCache.dat, FileManager.log.
    LocalFileManager(const QString &indexPath, const QString &cacheFolder, int64_t cacheSize);
    explicit LocalFileManager(const VCacheConfig &config);
    // Saves the index quietly.
    ~LocalFileManager() override;
    LocalFileManager(const LocalFileManager &) = delete;
    LocalFileManager &operator=(const LocalFileManager &) = delete;

    // False when the user chose to leave rather than rebuild an index of an
    // unknown format; the start-up then fails.
    bool IsInitialised() const { return m_initialised; }

    // The full path of a cached document file that is really there; the
    // window layer finds files through this.
    bool FindCachedFile(int32_t documentHandle, int32_t edition, QString *path) const override;

    // --- index ------------------------------------------------------------------
    // Reloads the index; rebuilds it from the companions when it is missing
    // or damaged. False only when the user chose to leave at the question on
    // an unknown format.
    bool InitCache();
    // Whether a write of the cache's records must survive a power failure.
    // A record that may be lost is that of a copy for viewing: without it
    // the document is fetched again when it is opened, and cleaning the
    // cache removes the read-only file left without its record.
    enum class Durability { Durable, MayBeLost };
    bool SaveCache(bool quiet, Durability durability = Durability::Durable);

    // --- entries ----------------------------------------------------------------
    // Records a file that has just been placed; refusals (code 9000) go into status.
    bool AddFile(const VCacheKey &key, const QString &comment, const QString &path, int32_t forEdit,
                 const VDocumentRecord &record, VRequestStatus &status);
    bool GetInfo(const VCacheKey &key, VCacheEntry &entry);
    bool GetLatestInfo(int32_t hDoc, int32_t &edition, VCacheEntry &entry);
    // True when the key is recorded and its file was there when the entry
    // was first used.
    bool Lookup(const VCacheKey &key);
    // The entry as recorded, without looking at its file: the operations
    // that rename or move a copy find it even while it is not where the
    // index says.
    bool PeekInfo(const VCacheKey &key, VCacheEntry &entry);
    // An entry rebuilt from a file and its companion; the companion keeps the
    // server's time and CRC of the copy, so a changed copy stays recognisable.
    VCacheEntry EntryFromCompanion(const QString &path, const VCacheCompanion &companion) const;
    bool Touch(const VCacheKey &key);
    bool UpdateInfo(const VCacheKey &key, VCacheEntry &entry, const VDocumentRecord &record);
    bool ChangeVersion(const VCacheKey &key, int32_t newEdition, const VDocumentRecord &record);
    bool RemoveEntry(const VCacheKey &key, bool notify);
    bool RemoveFromCache(const VCacheKey &key, bool force, const QString &reason, bool reportErrors, bool notify);
    bool RemoveDocument(int32_t hDoc, bool notify);
    // Forgets the entry and its companion file, keeps the document's file;
    // the windows are told unless notify is false.
    bool RemoveEntryKeepFile(const VCacheKey &key, bool notify = true);
    bool DeleteWithQuestion(const QString &fullPath, const QString &reason, bool reportErrors,
                            bool alwaysAsk = false);
    bool FindKeyByPath(const QString &path, VCacheKey &key);
    void GetAllKeys(QList<VCacheKey> &keys);
    int Count();

    // --- paths ------------------------------------------------------------------
    static bool IsInCacheFolder(const QString &path);
    void MakeFullPath(const QString &path, QString &fullPath) const;
    bool GetHDocFilePath(const QString &path, QString &hDocPath) const;
    bool GetDataFilePath(const QString &hDocPath, QString &dataPath) const;
    static bool IsHDocFile(const QString &path);
    void RemoveEmptyFolders(const QString &path, const QString &root = QString()) const;
    const QString &CacheFolder() const { return m_cacheFolder; }
    const QString &HDocsFolder() const { return m_hDocsFolder; }
    const QString &IndexPath() const { return m_indexPath; }

    // --- options of the cache page ---------------------------------------------
    int64_t GetCacheSize() const { return m_cacheSize; }
    int64_t SwapCacheSize(int64_t size);
    bool SwapAskWhenDelete(bool ask);
    bool SwapPurgeBackups(bool purge);
    bool DumpToText();

    // --- space, restore, synchronisation ---------------------------------------
    bool HasEnoughCache(int64_t size, int32_t flags);
    bool SetCacheSize(int64_t size);
    int64_t GetFreeDiskSpace() const; // KB
    bool ClearCache();
    bool RestoreBaseAfterGPF();
    void CheckIfFileAndHDocIsInCache(const QString &path);
    bool SynchronizeCache(VServerSession &session);
    // At start: every file marked for editing is checked against the
    // server. A mark the server no longer backs (the document is not held
    // by the user) is cleared, the file kept; the user is told once, in one
    // message, of the copies that differ from the server's version. An
    // older edition still marked while the user holds the document (the
    // edit reached the server, the program stopped before the cache
    // followed) moves to the server's edition when its content is the
    // server's. Documents the server cannot answer for are left as they are.
    void ReconcileEditMarks(VServerSession &session, int32_t userId);
    bool GetStatistics(VCacheStatistics &statistics);
    void WalkDirectory(const QString &folder, const std::function<void(const QString &)> &operation);
    // The backup copies the last ClearCache moved to the trash.
    const QStringList &TrashedBackups() const { return m_trashedBackups; }

    // --- placement and comparison ----------------------------------------------
    bool AllocateFileName(const QString &path, QString &relativePath);
    bool AllocateFolderForFiles(const QStringList &names, QStringList &relativePaths);
    bool AreAllPartsCached(const QList<VDocumentRecord> &records, const QStringList &names);
    bool CompareWithServer(const VDocumentRecord &record, VCacheEntry &entry, int &comparison, bool useCrc);
    // Whether the file on the disk was changed since it came from the server
    // (its time no longer matches the server's); such files are kept unless
    // the user says otherwise.
    static bool IsLocallyChanged(const VCacheEntry &entry);

    // --- log --------------------------------------------------------------------
    void Log(const QString &text) const;
    void Log2(const QString &text, const QString &detail) const;

    // --- hooks ------------------------------------------------------------------
    // Besides the messages to the main window, every added or removed key is
    // reported here (message id, key).
    void SetChangeListener(std::function<void(VMessageId, const VCacheKey &)> listener)
    {
        m_listener = std::move(listener);
    }
    // Replaces the free-space query (KB); tests and the benchmark.
    void SetFreeDiskSpaceSource(std::function<int64_t()> source) { m_freeSpaceSource = std::move(source); }
    // Replaces the letter source of the sub-folders (0..25 per attempt).
    void SetLetterSource(std::function<int(int attempt)> source) { m_letterSource = std::move(source); }
    // The current time (seconds since 1970); tests move it.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int64_t Now() const;
    // Fault injection: the write with this number (counted from 0 over every
    // file the cache writes from now on) and every later one fail, as if the
    // process had stopped there; -1 turns it off.
    static void SetWriteFailureForTests(int64_t failFrom);
    static int64_t WritesForTests();
    // How many writes were forced to the disk.
    static int64_t DurableWritesForTests();

    // Every file write of the cache: a temporary file renamed into place;
    // a durable one reaches the disk before it replaces the old file.
    static bool WriteFileAtomically(const QString &path, const QByteArray &data,
                                    Durability durability = Durability::Durable);

    struct Totals
    {
        int64_t cachedBytes = 0;
        int64_t cachedCount = 0;
        int64_t editCount = 0;
        int64_t editBytes = 0;
        int64_t outsideCount = 0;
    };
    Totals ComputeTotals();

private:
    struct Slot
    {
        VCacheEntry entry;
        uint64_t sequence = 0;
        // The file was found and its status read; until then fullPath and
        // the file status are empty.
        bool checked = true;
    };
    // An entry of the index by path.
    struct PathRef
    {
        VCacheKey key;
        Slot *slot = nullptr;
    };

    // Bulk loops (eviction, clean-up, synchronisation) write the index once
    // at their end instead of after every removal; a file deleted before the
    // write is simply not found at the next start.
    class DeferredSave
    {
    public:
        explicit DeferredSave(LocalFileManager &cache) : m_cache(cache) { ++m_cache.m_deferSave; }
        ~DeferredSave()
        {
            if (--m_cache.m_deferSave == 0 && m_cache.m_saveDeferred)
                m_cache.SaveCache(true);
        }
        DeferredSave(const DeferredSave &) = delete;
        DeferredSave &operator=(const DeferredSave &) = delete;

    private:
        LocalFileManager &m_cache;
    };

    void Construct(const VCacheConfig &config);
    void ApplyStartupLimit();
    void ClearEntries();
    // One record of the index being loaded, its file not looked at.
    void FileRecord(VCacheIndexRecord &record, int64_t now);
    // Container order: by the bucket of the key (hDoc + edition modulo 1000),
    // newest first within a bucket.
    QList<VCacheKey> OrderedKeys() const;
    void Put(const VCacheKey &key, const VCacheEntry &entry);
    void Erase(const VCacheKey &key);
    // The recorded entry as it stands, checked or not.
    VCacheEntry *Find(const VCacheKey &key);
    const VCacheEntry *Find(const VCacheKey &key) const;
    // The entry, its file checked when this is its first use; null when the
    // key is not recorded or its file is gone (the entry is then dropped
    // quietly, as a load drops it). fresh, when given, tells whether the
    // file status was read just now.
    VCacheEntry *Checked(const VCacheKey &key, bool *fresh = nullptr);
    // Checks every entry not checked yet (on a few threads for many) and
    // drops those whose file is gone.
    void CheckAll();
    bool CheckSlot(Slot &slot) const;
    // Runs work over [0, count) in ranges on a few threads when count is
    // large; the status of many files is read this way.
    static void ForRangesOnThreads(size_t count, const std::function<void(size_t, size_t)> &work);
    // Every key whose full path is path, in no particular order, unchecked.
    QVarLengthArray<PathRef, 4> KeysAtPath(const QString &path) const;
    void IndexPath(const VCacheKey &key, Slot &slot);
    void UnindexPath(const VCacheKey &key, const QString &shortPath);
    // Checks the slot's file on its first use; false (and the entry dropped)
    // when it is gone.
    bool EnsureChecked(const VCacheKey &key, Slot &slot, bool *fresh = nullptr);
    // The keys by document and edition, ascending, built when first needed.
    void EnsureByDocument();

    bool ResolvePath(const QString &shortPath, QString &fullPath) const;
    static bool ReadFileStatus(VCacheEntry &entry);
    // The folder of a file of the cache's (fullPath as stored, resolved),
    // opened once with no link followed on the way (below the cache folder,
    // from the cache folder as it is now), and the file's name in it; false
    // with errno set when it cannot be opened so.
    bool OpenFileFolder(const QString &fullPath, VConfinedFolder &folder, QString &name) const;
    // CRC-32 of a file of the cache's, read inside its folder opened so.
    bool CalcEntryCRC(const QString &fullPath, uint32_t *crc) const;
    bool WriteHDocFile(const VCacheKey &key, const VCacheEntry &entry,
                       Durability durability = Durability::Durable);
    static bool WriteFileRenamed(const QString &path, const QByteArray &data);
    static bool WriteThroughWriter(const QString &path, const QByteArray &data, VWriteDurability durability);
    bool UpdateHDocFile(const VCacheKey &key, const VCacheEntry &entry, const QString *previousPath);
    bool ReadHDocFile(const QString &hDocPath, struct VCacheCompanion &companion, QString &error) const;
    bool DeleteCachedFile(const QString &fullPath, const QString &reason, bool reportErrors, bool alwaysAsk);
    void AddFileAndHDocInfoToCache(const QString &path);
    int64_t Margin(const Totals &totals) const;
    void SaveCacheSizeSetting();
    void Notify(VMessageId id, const VCacheKey &key);
    QString SubFolder(int attempt);

    QString m_cacheFolder;
    QString m_hDocsFolder;
    QString m_indexPath;
    QString m_logPath;
    QString m_dumpPath;
    QString m_clientIniPath;
    int64_t m_cacheSize = 0;
    bool m_askWhenDelete = false;
    bool m_logging = false;
    bool m_purgeBackups = false;
    bool m_initialised = true;
    int m_deferSave = 0;
    bool m_saveDeferred = false;
    bool m_saveFailureReported = false; // told the user of the last failed index save

    std::unordered_map<VCacheKey, Slot, VCacheKeyHash> m_entries;
    // Entries by the hash of their ShortPath, the text the entry holds
    // anyway (a relative one stands for the cache folder plus itself); a
    // lookup compares the paths of the entries it finds. A second entry
    // under the same hash (two keys for one path) waits in m_byPathMore.
    QHash<size_t, PathRef> m_byPath;
    std::unordered_multimap<size_t, PathRef> m_byPathMore;
    // Every key sorted by document and edition once built, then kept in step
    // with m_entries: the list asks for the latest edition of every row.
    std::vector<VCacheKey> m_byDocument;
    bool m_byDocumentReady = false;
    size_t m_unchecked = 0;
    uint64_t m_sequence = 0;

    int64_t m_maxAge = 0;
    int64_t m_maxReferenceCount = 0;
    int64_t m_hitCount = 0;
    int64_t m_missCount = 0;
    QStringList m_trashedBackups;

    std::function<void(VMessageId, const VCacheKey &)> m_listener;
    std::function<int64_t()> m_freeSpaceSource;
    std::function<int(int)> m_letterSource;
    std::function<int64_t()> m_clock;

};
