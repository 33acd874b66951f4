/*
 * Keeps an index of local document copies and the files it describes in step. m_entries maps a
 * document handle and edition to a slot, and two lookup structures, by path hash and by document
 * order, must follow each insertion and removal. Loading the index files the records mostly
 * unchecked; a slot is compared with the disk on first use and dropped when its file is missing.
 * Changes to the set of entries go through Put and Erase and are followed by a save of the whole
 * index, while a file below the cache folder also gets a ".hDoc" companion in a parallel folder
 * tree. Deleting a copy takes the file first, then its companion, then the entry.
 */
#include "localfilemanager.h"

#include "vaskuser.h"
#include "vcacheformat.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vdatetimetext.h"
#include "vdiskspace.h"
#include "vdocumentrecord.h"
#include "vfilewriter.h"
#include "vfilecalls.h"
#include "vfilechanges.h"
#include "vfilenamerule.h"
#include "vfilenames.h"
#include "vhooks.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vmessagelog.h"
#include "vnamevalidator.h"
#include "vrequeststatus.h"
#include "vshellhelpers.h"
#include "vstringtable.h"
#include "vsystemerrors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Enters the sort order of OrderedKeys, so changing it changes the order in which the index is
// written.
constexpr int kBucketCount = 1000;
// An index larger than this is not one the cache wrote.
constexpr qint64 kMaxIndexBytes = qint64(1) << 30;
constexpr qint64 kMaxCompanionBytes = 4096;

std::atomic<int64_t> g_writeCount{0};
// A negative value switches the fault injection off. With N, the write numbered N, counting from
// 0, fails, and so does each later one.
std::atomic<int64_t> g_failFrom{-1};
std::atomic<int64_t> g_durableWrites{0};

// Counts a file write of the cache; true when the fault injection has the
// process stop halfway through it.
bool StopsAtThisWrite()
{
    const int64_t number = g_writeCount.fetch_add(1);
    const int64_t failFrom = g_failFrom.load();
    return failFrom >= 0 && number >= failFrom;
}

// The slot is built on first use, so a factory can be set during static initialisation, before
// this translation unit's own globals are ready.
VHookSlot<VCacheProgress::Factory> &ProgressFactory()
{
    static VHookSlot<VCacheProgress::Factory> slot;
    return slot;
}

// An invalid date becomes 0, which IsLocallyChanged takes as having nothing to compare with.
int64_t LocalSeconds(const VDocumentRecord &record)
{
    const QDateTime local = record.GetModified().GetLocalTime();
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

// Keeps the final slash: "a/b/c.txt" gives "a/b/", and a bare "c.txt" gives an empty string.
QString FolderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// An empty folder stays empty; with a slash added it would name the root of the file system.
QString WithTrailingSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

} // namespace

// --- keys, progress ---------------------------------------------------------------

QString VCacheKey::Text() const { return QStringLiteral("%1 v.%2").arg(hDoc).arg(edition); }

void VCacheProgress::SetFactory(Factory factory) { ProgressFactory().Set(std::move(factory)); }

// Gives null when no factory is set, so a caller has to be able to work without a progress
// display.
VCacheProgress *VCacheProgress::Create(int range, const QString &text)
{
    const Factory factory = ProgressFactory().Get();
    return factory ? factory(range, text) : nullptr;
}

// --- construction -----------------------------------------------------------------

LocalFileManager::LocalFileManager(const QString &indexPath, const QString &cacheFolder, int64_t cacheSize)
{
    VCacheConfig config;
    config.indexPath = indexPath;
    config.cacheFolder = cacheFolder;
    config.cacheSize = cacheSize;
    // Without a settings object only the three parameters apply and the rest of the configuration
    // keeps its defaults. Without a profile folder the log and dump paths stay empty, which
    // disables both.
    if (const VClientSettings *settings = VClientSettings::Instance()) {
        config.hDocsFolder = settings->m_hDocsFolder;
        if (!settings->m_profileFolder.isEmpty()) {
            config.logPath = settings->m_profileFolder + QStringLiteral("FileManager.log");
            config.dumpPath = settings->m_profileFolder + QStringLiteral("FileCache.txt");
        }
        config.clientIniPath = settings->m_clientIniPath;
        config.logging = settings->m_EnableVMessageLog != 0;
        config.firstStart = settings->m_firstStart != 0;
        config.clearAtStart = settings->m_NewVersion != 0;
    }
    if (!config.clientIniPath.isEmpty())
        config.askWhenDelete =
            VProfile::GetInt(config.clientIniPath, QStringLiteral("Main"), QStringLiteral("AskWhenDeleteFilesFromCache"), 0) != 0;
    Construct(config);
}

LocalFileManager::LocalFileManager(const VCacheConfig &config) { Construct(config); }

void LocalFileManager::Construct(const VCacheConfig &config)
{
    m_askWhenDelete = config.askWhenDelete;
    m_logging = config.logging;
    m_cacheSize = std::max<int64_t>(0, config.cacheSize);
    m_logPath = config.logPath;
    m_dumpPath = config.dumpPath;
    m_clientIniPath = config.clientIniPath;
    m_freeSpaceSource = config.freeSpaceKb;
    m_clock = config.clock;
    // The trailing slash makes the later prefix tests match whole folder names: "/c/cache" would
    // also match "/c/cache2/x", while "/c/cache/" does not. It also lets paths be joined by plain
    // concatenation.
    m_cacheFolder = WithTrailingSlash(config.cacheFolder);
    m_hDocsFolder = WithTrailingSlash(config.hDocsFolder);
    if (!m_cacheFolder.isEmpty() && !QFileInfo::exists(m_cacheFolder))
        QDir().mkdir(m_cacheFolder);

    const QFileInfo index(config.indexPath);
    // The index always ends in ".dat": "/p/cache" gets it appended, while "/p/cache.idx" and
    // "/p/cache." both become "/p/cache.dat" through the second branch.
    m_indexPath = index.completeSuffix().isEmpty() && !config.indexPath.endsWith(u'.')
                      ? config.indexPath + QStringLiteral(".dat")
                      : index.path() + u'/' + index.completeBaseName() + QStringLiteral(".dat");
    // The expression above turns an empty path into ".dat"; clearing it keeps "no index"
    // recognisable to InitCache and SaveCache.
    if (config.indexPath.isEmpty())
        m_indexPath.clear();

    if (config.firstStart)
        ApplyStartupLimit();
    m_initialised = InitCache();
    if (m_initialised && config.clearAtStart)
        ClearCache();
    // Registered last, so that a lookup through the instance pointer meets a table that is already
    // loaded.
    VCachedFileLookup::SetInstance(this);
}

bool LocalFileManager::FindCachedFile(int32_t documentHandle, int32_t edition, QString *path) const
{
    // A lookup from the windows may drop an entry whose file is gone, as
    // GetInfo always does.
    VCacheEntry entry;
    if (!const_cast<LocalFileManager *>(this)->GetInfo({documentHandle, edition}, entry))
        return false;
    if (path)
        *path = entry.fullPath;
    return true;
}

LocalFileManager::~LocalFileManager()
{
    // Another manager may have registered itself since; its pointer must not be cleared from here.
    if (VCachedFileLookup::Instance() == this)
        VCachedFileLookup::SetInstance(nullptr);
    if (m_initialised)
        SaveCache(true);
}

int64_t LocalFileManager::Now() const { return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch(); }

// --- container --------------------------------------------------------------------

void LocalFileManager::ClearEntries()
{
    // The path lookups hold the addresses of slots in m_entries, so they have to be emptied
    // together with it.
    m_entries.clear();
    m_byPath.clear();
    m_byPathMore.clear();
    m_byDocument.clear();
    m_byDocumentReady = false;
    m_unchecked = 0;
}

QList<VCacheKey> LocalFileManager::OrderedKeys() const
{
    struct Item
    {
        uint32_t bucket;
        uint64_t sequence;
        VCacheKey key;
    };
    std::vector<Item> items;
    items.reserve(m_entries.size());
    // The order is by bucket, then newest first within a bucket. Handle 1001 with edition 2 falls
    // into bucket 1003 % 1000 = 3. The casts to unsigned keep the remainder from being negative
    // for negative numbers.
    for (const auto &[key, slot] : m_entries)
        items.push_back({(uint32_t(key.hDoc) + uint32_t(key.edition)) % kBucketCount, slot.sequence, key});
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.sequence > b.sequence;
    });
    QList<VCacheKey> keys;
    keys.reserve(qsizetype(items.size()));
    for (const Item &item : items)
        keys.append(item.key);
    return keys;
}

namespace {

bool ByDocument(const VCacheKey &a, const VCacheKey &b)
{
    return a.hDoc != b.hDoc ? a.hDoc < b.hDoc : a.edition < b.edition;
}

} // namespace

// The sorted list is built only when a lookup by document first needs it, and Put and Erase
// maintain it from then on. FileRecord does not, so it relies on ClearEntries having reset the
// flag before a load.
void LocalFileManager::EnsureByDocument()
{
    if (m_byDocumentReady)
        return;
    m_byDocument.clear();
    m_byDocument.reserve(m_entries.size());
    for (const auto &[key, slot] : m_entries)
        m_byDocument.push_back(key);
    std::sort(m_byDocument.begin(), m_byDocument.end(), ByDocument);
    m_byDocumentReady = true;
}

// Inserts or replaces. The entry counts as checked, so its full path and file status are taken as
// the caller supplies them. A replaced entry keeps its sequence and with it its place in the
// order.
void LocalFileManager::Put(const VCacheKey &key, const VCacheEntry &entry)
{
    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        // The old path has to leave the lookup before the entry is overwritten, because its hash
        // is computed from the old ShortPath.
        UnindexPath(key, it->second.entry.ShortPath);
        if (!it->second.checked)
            --m_unchecked;
        it->second.entry = entry;
        it->second.checked = true;
        IndexPath(key, it->second);
    } else {
        it = m_entries.emplace(key, Slot{entry, ++m_sequence, true}).first;
        IndexPath(key, it->second);
        if (m_byDocumentReady)
            m_byDocument.insert(std::upper_bound(m_byDocument.begin(), m_byDocument.end(), key, ByDocument), key);
    }
}

// Pointers and references to the erased entry are invalid afterwards, so callers that still need
// its data copy it first.
void LocalFileManager::Erase(const VCacheKey &key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    // Must come before the slot is erased: the lookup is found through the slot's ShortPath and
    // would otherwise keep a dangling address.
    UnindexPath(key, it->second.entry.ShortPath);
    if (!it->second.checked)
        --m_unchecked;
    m_entries.erase(it);
    if (m_byDocumentReady) {
        const auto at = std::lower_bound(m_byDocument.begin(), m_byDocument.end(), key, ByDocument);
        if (at != m_byDocument.end() && *at == key)
            m_byDocument.erase(at);
    }
}

// Looks only in the table; unlike Checked it does not touch the disk, so the file may be gone and
// an unchecked entry has no full path yet.
VCacheEntry *LocalFileManager::Find(const VCacheKey &key)
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second.entry;
}

const VCacheEntry *LocalFileManager::Find(const VCacheKey &key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second.entry;
}

// Writes only to the slot it is given and reads only the cache folder's name besides, which is
// what lets CheckAll run it on several threads.
bool LocalFileManager::CheckSlot(Slot &slot) const
{
    return ResolvePath(slot.entry.ShortPath, slot.entry.fullPath) && ReadFileStatus(slot.entry);
}

// On false the slot has been erased, and the caller's reference to it must not be used again. The
// optional flag tells that the status was read during this very call, so the caller can save a
// second stat.
bool LocalFileManager::EnsureChecked(const VCacheKey &key, Slot &slot, bool *fresh)
{
    if (fresh)
        *fresh = false;
    if (slot.checked)
        return true;
    if (!CheckSlot(slot)) {
        Erase(key);
        return false;
    }
    slot.checked = true;
    --m_unchecked;
    if (fresh)
        *fresh = true;
    return true;
}

VCacheEntry *LocalFileManager::Checked(const VCacheKey &key, bool *fresh)
{
    if (fresh)
        *fresh = false;
    auto it = m_entries.find(key);
    if (it == m_entries.end() || !EnsureChecked(key, it->second, fresh))
        return nullptr;
    return &it->second.entry;
}

// The work function gets half-open ranges that together cover 0 to count, and it must tolerate
// running in parallel. The threads are joined before the return, so it may refer to the caller's
// locals.
void LocalFileManager::ForRangesOnThreads(size_t count, const std::function<void(size_t, size_t)> &work)
{
    // Small counts stay on the calling thread. The clamp also covers a hardware_concurrency of 0,
    // which means unknown.
    const size_t workers =
        count < 4096 ? 1 : std::clamp<size_t>(size_t(std::thread::hardware_concurrency()), 1, 8);
    if (workers == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> threads;
    // Rounded up so that no tail is left over: 4097 items on 8 workers give chunks of 513, and the
    // last range is 3591 to 4097.
    const size_t chunk = (count + workers - 1) / workers;
    for (size_t from = 0; from < count; from += chunk)
        threads.emplace_back(work, from, std::min(count, from + chunk));
    for (std::thread &thread : threads)
        thread.join();
}

void LocalFileManager::CheckAll()
{
    if (m_unchecked == 0)
        return;
    // Reading the status of many files is most of the work; it touches
    // nothing shared, so it runs on a few threads.
    std::vector<std::pair<VCacheKey, Slot *>> pending;
    pending.reserve(m_unchecked);
    for (auto &[key, slot] : m_entries) {
        if (!slot.checked)
            pending.emplace_back(key, &slot);
    }
    const size_t count = pending.size();
    // Bytes rather than vector<bool>, whose neighbouring elements share a byte: two threads
    // writing next to each other would then race.
    std::vector<char> present(count, 0);
    ForRangesOnThreads(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            present[i] = CheckSlot(*pending[i].second);
    });
    // The results are applied after the threads have ended, because erasing and counting change
    // shared tables. The pointers collected above must survive the erasure of other entries.
    for (size_t i = 0; i < count; ++i) {
        if (present[i]) {
            pending[i].second->checked = true;
            --m_unchecked;
        } else {
            // Erase lowers m_unchecked itself, as the slot is still marked unchecked; counting
            // here too would take it off twice.
            Erase(pending[i].first);
        }
    }
}

namespace {

// FNV-1a over the UTF-16 units, with the high bits folded in: the table
// takes the value modulo its bucket count.
size_t PathHash(QStringView path)
{
    uint64_t hash = 14695981039346656037ull;
    for (const QChar c : path) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return size_t(hash ^ (hash >> 29));
}

} // namespace

// The first entry of a hash goes into m_byPath and further ones into m_byPathMore, so a lookup
// usually ends after one probe. The stored address requires a container for m_entries that does
// not move its elements when others come or go.
void LocalFileManager::IndexPath(const VCacheKey &key, Slot &slot)
{
    const size_t hash = PathHash(slot.entry.ShortPath);
    const auto at = m_byPath.find(hash);
    if (at == m_byPath.end())
        m_byPath.insert(hash, PathRef{key, &slot});
    else
        m_byPathMore.emplace(hash, PathRef{key, &slot});
}

// Keeps the rule that m_byPathMore holds a hash only while m_byPath holds it too; KeysAtPath gives
// up at once when the first table has no match. The path passed in must be the one the entry was
// indexed under.
void LocalFileManager::UnindexPath(const VCacheKey &key, const QString &shortPath)
{
    const size_t hash = PathHash(shortPath);
    auto [more, end] = m_byPathMore.equal_range(hash);
    const auto at = m_byPath.find(hash);
    if (at != m_byPath.end() && at->key == key) {
        // The next entry of the same hash moves up.
        if (more != end) {
            *at = more->second;
            m_byPathMore.erase(more);
        } else {
            m_byPath.erase(at);
        }
        return;
    }
    for (; more != end; ++more) {
        if (more->second.key == key) {
            m_byPathMore.erase(more);
            return;
        }
    }
}

QVarLengthArray<LocalFileManager::PathRef, 4> LocalFileManager::KeysAtPath(const QString &path) const
{
    // A relative ShortPath stands for the cache folder plus itself; any
    // other is the whole path.
    QVarLengthArray<PathRef, 4> refs;
    const auto collect = [&](QStringView shortPath) {
        const size_t hash = PathHash(shortPath);
        const auto at = m_byPath.constFind(hash);
        if (at == m_byPath.cend())
            return;
        // Different paths can share a hash, so the text itself decides.
        if (at->slot->entry.ShortPath == shortPath)
            refs.append(*at);
        if (m_byPathMore.empty())
            return;
        for (auto [more, end] = m_byPathMore.equal_range(hash); more != end; ++more) {
            if (more->second.slot->entry.ShortPath == shortPath)
                refs.append(more->second);
        }
    };
    // A file below the cache folder may be recorded either way: "/c/cache/12/a.txt" is looked up
    // under its whole path and, with the folder "/c/cache/", also as "12/a.txt".
    if (!IsInCacheFolder(path))
        collect(path);
    if (path.startsWith(m_cacheFolder)) {
        const QStringView rest = QStringView(path).mid(m_cacheFolder.size());
        // After a doubled slash the rest would itself look like an absolute path and match the
        // entry of some other file.
        if (!rest.startsWith(u'/'))
            collect(rest);
    }
    return refs;
}

// --- paths ------------------------------------------------------------------------

bool LocalFileManager::IsInCacheFolder(const QString &path) { return !path.startsWith(u'/'); }

bool LocalFileManager::ResolvePath(const QString &shortPath, QString &fullPath) const
{
    // An empty path would resolve to the cache folder itself.
    if (shortPath.isEmpty())
        return false;
    // The index keeps paths in Windows-1251: a path it could not give back
    // as it is would name another file at the next start, and the file
    // itself would be left behind.
    if (!IsInCacheFolder(shortPath)) {
        if (!VFileNameRule::FitsCodePage(shortPath))
            return false;
        fullPath = shortPath;
        return true;
    }
    // A relative path comes from our own placement or from the index on the
    // disk; either way it must name a file below the cache folder.
    if (!VNameValidator::Accepts(VNameValidator::Kind::CacheKey, shortPath))
        return false;
    fullPath = m_cacheFolder + shortPath;
    return true;
}

// Joins the path like ResolvePath but checks nothing, so it cannot refuse a name.
void LocalFileManager::MakeFullPath(const QString &path, QString &fullPath) const
{
    fullPath = IsInCacheFolder(path) ? m_cacheFolder + path : path;
}

// The companion mirrors the file's place under the other root: with "/c/cache/" and "/c/hdocs/",
// "/c/cache/12/a.txt" becomes "/c/hdocs/12/a.txt.hDoc". Files outside the cache folder have no
// companion and give false.
bool LocalFileManager::GetHDocFilePath(const QString &path, QString &hDocPath) const
{
    if (m_cacheFolder.isEmpty() || m_hDocsFolder.isEmpty() || !path.startsWith(m_cacheFolder)
        || path.size() == m_cacheFolder.size())
        return false;
    const QString rest = path.mid(m_cacheFolder.size());
    if (!VNameValidator::Accepts(VNameValidator::Kind::CachePath, rest))
        return false;
    hDocPath = m_hDocsFolder + rest + QStringLiteral(".hDoc");
    return true;
}

// The inverse of GetHDocFilePath. It takes off five characters, the length of ".hDoc", without
// looking at them; IsHDocFile is the test for the ending.
bool LocalFileManager::GetDataFilePath(const QString &hDocPath, QString &dataPath) const
{
    if (hDocPath.size() <= 5 || m_hDocsFolder.isEmpty())
        return false;
    const QString stem = hDocPath.left(hDocPath.size() - 5);
    if (!stem.startsWith(m_hDocsFolder) || stem.size() == m_hDocsFolder.size())
        return false;
    dataPath = m_cacheFolder + stem.mid(m_hDocsFolder.size());
    return true;
}

bool LocalFileManager::IsHDocFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && name.mid(dot).compare(QLatin1String(".hDoc"), Qt::CaseInsensitive) == 0;
}

void LocalFileManager::RemoveEmptyFolders(const QString &path, const QString &root) const
{
    const QString base = root.isEmpty() ? m_cacheFolder : WithTrailingSlash(root);
    if (base.isEmpty())
        return;
    QString folder = FolderPart(path);
    // Climbs from the file's folder towards the root and stops before the root itself. For
    // "/c/cache/12/3/a.txt" it tries "/c/cache/12/3/", then "/c/cache/12/"; the next folder is the
    // base, no longer than itself, and ends the loop.
    while (folder.size() > base.size() && folder.startsWith(base)) {
        QDir().rmdir(folder); // only an empty folder goes
        folder.chop(1);
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash < 0)
            break;
        folder.truncate(slash + 1);
    }
}

// --- files ------------------------------------------------------------------------

void LocalFileManager::SetWriteFailureForTests(int64_t failFrom)
{
    // The count restarts with each call, so the failing write is numbered from this point.
    g_writeCount = 0;
    g_failFrom = failFrom;
}

int64_t LocalFileManager::WritesForTests() { return g_writeCount.load(); }

int64_t LocalFileManager::DurableWritesForTests() { return g_durableWrites.load(); }

bool LocalFileManager::WriteFileAtomically(const QString &path, const QByteArray &data, Durability durability)
{
    if (durability == Durability::MayBeLost)
        return WriteFileRenamed(path, data);
    if (!WriteThroughWriter(path, data, VWriteDurability::Synced))
        return false;
    // Counts only synced writes that succeeded; writes that may be lost returned earlier.
    ++g_durableWrites;
    return true;
}

// Forcing even a small file to the disk makes the file system write out
// what was written before it: a document of 64 MB just received for viewing
// would take twice as long to open. A record that may be lost is written to
// a temporary file and renamed into place, which still never leaves half a
// file under the name.
bool LocalFileManager::WriteFileRenamed(const QString &path, const QByteArray &data)
{
    return WriteThroughWriter(path, data, VWriteDurability::Flushed);
}

// The callers read errno after a failure, as after any system call.
bool LocalFileManager::WriteThroughWriter(const QString &path, const QByteArray &data, VWriteDurability durability)
{
    if (StopsAtThisWrite()) {
        // The process "stops" halfway through the temporary file: the
        // target never sees any of it.
        VSafeFile file(path);
        if (file.open(QIODevice::WriteOnly))
            (void)file.write(data.left(data.size() / 2));
        // Set by hand so that callers see the simulated stop as an ordinary input/output error.
        errno = EIO;
        return false;
    }
    const VWriteResult written = VFileWriter::WriteFile(path, data, durability);
    if (!written)
        errno = written.error;
    return written.Ok();
}

bool LocalFileManager::ReadFileStatus(VCacheEntry &entry)
{
    // One stat call: loading a large index reads the status of every file.
    struct stat status;
    // stat follows links, so a link to a regular file passes here; RemoveFromCache tests for links
    // separately. On failure the entry keeps its previous values.
    if (::stat(QFile::encodeName(entry.fullPath).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    entry.fileSize = int64_t(status.st_size);
    entry.modifiedTime = int64_t(status.st_mtim.tv_sec);
    // There is no creation time to read here; the modification time stands in.
    entry.createdTime = entry.modifiedTime;
    entry.accessedTime = int64_t(status.st_atim.tv_sec);
    // Judged by the owner's write bit alone, not by whether the current user could really write.
    entry.readOnly = (status.st_mode & S_IWUSR) == 0;
    return true;
}

bool LocalFileManager::IsLocallyChanged(const VCacheEntry &entry)
{
    // Without one of the two times there is nothing to compare, and the copy counts as unchanged.
    if (entry.localModificationDate == 0 || entry.modifiedTime == 0)
        return false;
    const int64_t difference = entry.modifiedTime - entry.localModificationDate;
    // Two seconds either way count as equal: against a recorded 1000, a file time of 1002 is
    // unchanged and 1003 is a change.
    return difference > 2 || difference < -2;
}

// --- log --------------------------------------------------------------------------

void LocalFileManager::Log(const QString &text) const
{
    if (!m_logging || text.isNull() || m_logPath.isEmpty())
        return;
    const QString line = QStringLiteral("Запись от ") + FormatCTime(QDateTime::currentDateTime())
                         + QStringLiteral(" : ") + text + u'\n';
    // The cache's own log: a line that cannot be written is dropped whole
    // and must not stop the work it describes.
    if (const VWriteResult written = VFileWriter::AppendToFile(m_logPath, line.toUtf8()); !written)
        qWarning("cache log %s not written: %s", qPrintable(m_logPath), ::strerror(written.error));
}

void LocalFileManager::Log2(const QString &text, const QString &detail) const
{
    if (text.isNull())
        return;
    Log(text + QStringLiteral(" - ") + detail);
}

void LocalFileManager::Notify(VMessageId id, const VCacheKey &key)
{
    // The listener is called first and does not depend on a client context, so it also works where
    // there is no main window.
    if (m_listener)
        m_listener(id, key);
    VClientContext *context = VClientContext::Instance();
    if (!context)
        return;
    if (id == RWM_FILEMANAGER_FILE_ADDED_TO_CACHE)
        context->SendToMainWindow(MakeMessage<&RWM_FILEMANAGER_FILE_ADDED_TO_CACHE>(&key));
    else if (id == RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE)
        context->SendToMainWindow(MakeMessage<&RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE>(&key));
}

// --- index ------------------------------------------------------------------------

bool LocalFileManager::InitCache()
{
    ClearEntries();
    QFile file(m_indexPath);
    if (m_indexPath.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("Не найден FileCache.dat файл, начинаем востановление."));
        return RestoreBaseAfterGPF();
    }
    if (file.size() > kMaxIndexBytes) {
        Log2(QStringLiteral("CMemoryException в InitCache"), QStringLiteral("index too large"));
        file.close();
        return RestoreBaseAfterGPF();
    }
    const QByteArray data = file.readAll();
    // Taken before the file is closed, because closing can reset the error state.
    const bool readOk = file.error() == QFileDevice::NoError;
    file.close();
    if (!readOk) {
        Log2(QStringLiteral("CFileException в InitCache"), file.errorString());
        return RestoreBaseAfterGPF();
    }

    // The records are filed as they are read, their files unchecked: each is
    // looked at when its entry is first used. A damaged index is found only
    // at its end; the rebuild then starts from an empty table.
    class Filing : public VCacheIndexSink
    {
    public:
        Filing(LocalFileManager &cache, int64_t now) : m_cache(cache), m_now(now) {}
        void Begin(uint32_t count) override
        {
            // A count the file could hold but no cache reaches is not
            // reserved in full.
            const size_t expected = std::min<size_t>(count, size_t(1) << 22);
            m_cache.m_entries.reserve(expected);
            m_cache.m_byPath.reserve(expected);
        }
        void Add(VCacheIndexRecord &record) override { m_cache.FileRecord(record, m_now); }

    private:
        LocalFileManager &m_cache;
        int64_t m_now;
    };
    // One time is taken for the whole load, so all records without access data get the same value.
    Filing filing(*this, Now());
    QString version;
    QString error;
    const VCacheIndexParse result = ParseCacheIndex(data, filing, version, error);
    if (result == VCacheIndexParse::UnknownVersion) {
        // Answering No returns false and leaves the cache uninitialised, so the destructor does
        // not save over the index it could not read.
        const int answer = AskUser(LoadResString(64026), QString(), VMB::YesNo | VMB::IconHand);
        if (answer != VMB::IdYes)
            return false;
        Log2(QStringLiteral("CArchiveException в InitCache"), QStringLiteral("Unsupported version"));
        return RestoreBaseAfterGPF();
    }
    if (result == VCacheIndexParse::Failed) {
        Log2(QStringLiteral("CArchiveException в InitCache"), error);
        return RestoreBaseAfterGPF();
    }
    if (version == QLatin1String("v1.0"))
        Log(QStringLiteral("Читаем старую версию FileCache.dat - версия 1"));
    return true;
}

void LocalFileManager::FileRecord(VCacheIndexRecord &record, int64_t now)
{
    const VCacheKey key{record.hDoc, record.edition};
    Slot filed;
    VCacheEntry &entry = filed.entry;
    entry.ShortPath = std::move(record.shortPath);
    // Indexes written on the old system separate folders by backslashes; no
    // valid name holds one, so they can only be separators.
    if (IsInCacheFolder(entry.ShortPath))
        entry.ShortPath.replace(u'\\', u'/');
    entry.for_edit = record.forEdit;
    // A record without access data counts as used once, just now, rather than as one that has not
    // been used for ages.
    entry.lastAccess = record.hasAccess ? record.lastAccess : now;
    entry.referenceCount = record.hasAccess ? record.referenceCount : 1;
    entry.pinned = record.pinned;
    entry.localModificationDate = record.localModificationDate;
    entry.version = record.version;
    entry.crc = record.crc;
    entry.manTime = record.manTime;
    filed.checked = false;

    // try_emplace leaves an existing slot as it is, so a repeated key whose file is missing can
    // return below without harming the earlier entry.
    const auto [at, added] = m_entries.try_emplace(key);
    Slot &slot = at->second;
    if (added) {
        filed.sequence = ++m_sequence;
        ++m_unchecked;
    } else {
        // A key twice in one index: the later entry wins when its file is
        // there. Our own writer never does this, so the check costs nothing.
        if (!CheckSlot(filed))
            return;
        filed.checked = true;
        // The replacement inherits the place of the entry it ousts. The old path is unindexed
        // while the slot still holds it, and an unchecked predecessor leaves the count because its
        // successor is already checked.
        filed.sequence = slot.sequence;
        UnindexPath(key, slot.entry.ShortPath);
        if (!slot.checked)
            --m_unchecked;
    }
    slot = std::move(filed);
    // Only after the move: the lookup must keep the address of the slot in the table, not that of
    // the local one.
    IndexPath(key, slot);
}

bool LocalFileManager::SaveCache(bool quiet, Durability durability)
{
    if (m_indexPath.isEmpty())
        return false;
    // While saves are deferred a quiet save only notes that one is owed, so true does not mean
    // that anything was written. A save that is not quiet still goes to the disk.
    if (m_deferSave > 0 && quiet) {
        m_saveDeferred = true;
        return true;
    }
    m_saveDeferred = false;
    QList<VCacheIndexRecord> records;
    records.reserve(qsizetype(m_entries.size()));
    // Unchecked entries are written as well, so saving needs no look at the files and a copy not
    // used in this session keeps its record.
    for (const VCacheKey &key : OrderedKeys()) {
        // Find cannot give null here: the keys were just taken from the table and nothing is
        // erased in the loop.
        const VCacheEntry &entry = *Find(key);
        VCacheIndexRecord record;
        record.hDoc = key.hDoc;
        record.edition = key.edition;
        record.shortPath = entry.ShortPath;
        record.forEdit = entry.for_edit;
        record.lastAccess = ClampToInt32(entry.lastAccess);
        record.referenceCount = entry.referenceCount;
        record.pinned = entry.pinned;
        record.localModificationDate = ClampToInt32(entry.localModificationDate);
        record.version = entry.version;
        record.crc = entry.crc;
        record.manTime = entry.manTime;
        records.append(record);
    }
    // Cleared so that the error reported below belongs to this write; a failure that sets no errno
    // is shown as EIO.
    errno = 0;
    if (!WriteFileAtomically(m_indexPath, SerializeCacheIndex(records), durability)) {
        const int error = errno ? errno : EIO;
        Log2(QStringLiteral("Не удалось сохранить FileCache.dat"), FormatSystemError(error));
        // The quiet saves follow every change: the user hears of the first
        // of a run of failures, and again once a save has worked in between.
        if (!quiet || !m_saveFailureReported)
            ReportFileException(error, m_indexPath);
        m_saveFailureReported = true;
        return false;
    }
    m_saveFailureReported = false;
    return true;
}

// --- entries ----------------------------------------------------------------------

bool LocalFileManager::AddFile(const VCacheKey &key, const QString & /*comment*/, const QString &path,
                               int32_t forEdit, const VDocumentRecord &record, VRequestStatus &status)
{
    status.Clear();
    QString full;
    if (!ResolvePath(path, full)) {
        status.Set(-1, QStringLiteral("Недопустимое имя файла в локальном кеше: ") + EscapeMarkup(path));
        return false;
    }
    VCacheKey owner;
    // A path may belong to one key only, and below a key may have one file only. Both refusals
    // come before anything is written, so they leave the table and the disk record of a valid
    // entry alone.
    if (FindKeyByPath(full, owner)) {
        status.Set(kClientRefusalCode, FormatResString(63829, {EscapeMarkup(full)}));
        return false;
    }
    VCacheEntry existing;
    // GetInfo drops an entry whose file has disappeared, so a stale record does not block adding
    // the document again.
    if (GetInfo(key, existing)) {
        status.Set(kClientRefusalCode, FormatResString(63830, {EscapeMarkup(existing.fullPath)}));
        return false;
    }
    VCacheEntry entry;
    entry.referenceCount = 1;
    entry.lastAccess = Now();
    entry.fullPath = full;
    ReadFileStatus(entry);
    entry.ShortPath = path;
    entry.for_edit = forEdit;
    entry.localModificationDate = LocalSeconds(record);
    entry.version = record.GetVersion();
    entry.crc = record.GetCrc();
    // A copy taken for editing may hold the user's work: its record must
    // outlive a power failure. A copy for viewing can be fetched again.
    const Durability durability = forEdit ? Durability::Durable : Durability::MayBeLost;
    // The companion is written before the index. If the process stops in between, the file's
    // handle and edition are already on the disk.
    if (IsInCacheFolder(path))
        WriteHDocFile(key, entry, durability);
    Put(key, entry);
    SaveCache(true, durability);
    Notify(RWM_FILEMANAGER_FILE_ADDED_TO_CACHE, key);
    return true;
}

bool LocalFileManager::GetInfo(const VCacheKey &key, VCacheEntry &entry)
{
    bool justRead = false;
    const VCacheEntry *found = Checked(key, &justRead);
    if (!found) {
        ++m_missCount;
        return false;
    }
    // A copy, because RemoveEntry below frees what found points to. The refreshed status goes to
    // the caller and is not stored in the slot.
    VCacheEntry fresh = *found;
    // Skips the second stat when Checked has read the status a moment ago.
    if (!justRead && !ReadFileStatus(fresh)) {
        const QString path = fresh.fullPath;
        RemoveEntry(key, true);
        Log2(QStringLiteral("GetInfo файл не найден - удалим запись"), path);
        ++m_missCount;
        return false;
    }
    entry = fresh;
    ++m_hitCount;
    return true;
}

bool LocalFileManager::GetLatestInfo(int32_t hDoc, int32_t &edition, VCacheEntry &entry)
{
    EnsureByDocument();
    for (;;) {
        // The last key of the document: the first one past it, less one.
        const auto past = std::upper_bound(m_byDocument.begin(), m_byDocument.end(),
                                           VCacheKey{hDoc, std::numeric_limits<int32_t>::max()}, ByDocument);
        if (past == m_byDocument.begin() || std::prev(past)->hDoc != hDoc)
            return false;
        const VCacheKey latest = *std::prev(past);
        // An edition whose file had gone before it was ever used does not
        // count, as if the load had dropped it.
        if (!Checked(latest))
            continue;
        // Set before GetInfo has the last word, so the edition is meaningful only when the call
        // returns true.
        edition = latest.edition;
        return GetInfo(latest, entry);
    }
}

bool LocalFileManager::Lookup(const VCacheKey &key) { return Checked(key) != nullptr; }

// The first call after a load may read the status of each unchecked file. Entries whose files are
// missing are dropped before the count is taken.
int LocalFileManager::Count()
{
    CheckAll();
    return int(m_entries.size());
}

// Leaves the hit and miss counters alone and does not read the status again, so size and times can
// be older than those from GetInfo.
bool LocalFileManager::PeekInfo(const VCacheKey &key, VCacheEntry &entry)
{
    const VCacheEntry *found = Checked(key);
    if (!found)
        return false;
    entry = *found;
    return true;
}

// Changes the stored entry in place without saving; the new access time and count reach the index
// with the next save. A file that vanished after its first check gives false, but its entry stays.
bool LocalFileManager::Touch(const VCacheKey &key)
{
    bool justRead = false;
    VCacheEntry *found = Checked(key, &justRead);
    if (!found || (!justRead && !ReadFileStatus(*found))) {
        ++m_missCount;
        return false;
    }
    found->lastAccess = Now();
    found->referenceCount += 1;
    ++m_hitCount;
    return true;
}

bool LocalFileManager::UpdateInfo(const VCacheKey &key, VCacheEntry &entry, const VDocumentRecord &record)
{
    QString full;
    // The new path is checked before anything changes, so a refused name leaves table, index and
    // companion as they were.
    if (!ResolvePath(entry.ShortPath, full))
        return false;
    entry.fullPath = full;
    const VCacheEntry *found = Checked(key);
    if (!found)
        return false;
    // Copied now, because Put overwrites the entry that found points to, and the companion update
    // needs the former place.
    const QString previous = found->fullPath;
    entry.localModificationDate = LocalSeconds(record);
    Put(key, entry);
    SaveCache(true);
    UpdateHDocFile(key, entry, &previous);
    return true;
}

bool LocalFileManager::ChangeVersion(const VCacheKey &key, int32_t newEdition, const VDocumentRecord &record)
{
    const VCacheEntry *found = Checked(key);
    if (!found)
        return false;
    // Copied before Erase frees the original. The file stays where it is; only the key and the
    // document data change.
    VCacheEntry entry = *found;
    Erase(key);
    entry.localModificationDate = LocalSeconds(record);
    entry.version = record.GetVersion();
    entry.crc = record.GetCrc();
    const VCacheKey moved{key.hDoc, newEdition};
    // An entry already held under the new edition is replaced by this one.
    Put(moved, entry);
    SaveCache(true);
    // No previous path is passed because the file has not moved; the companion is rewritten in
    // place with the new edition.
    UpdateHDocFile(moved, entry, nullptr);
    return true;
}

// Drops the record only and leaves the file and its companion. It returns true even when the key
// was not there.
bool LocalFileManager::RemoveEntry(const VCacheKey &key, bool notify)
{
    Erase(key);
    SaveCache(true);
    if (notify)
        Notify(RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE, key);
    return true;
}

bool LocalFileManager::RemoveFromCache(const VCacheKey &key, bool force, const QString &reason, bool reportErrors,
                                       bool notify)
{
    const VCacheEntry *found = Checked(key);
    if (!found)
        return true;
    // A file outside the cache folder is left alone with its entry unless forced, and the answer
    // is still true. True therefore does not prove that the entry is gone.
    if (!IsInCacheFolder(found->ShortPath) && !force)
        return true;
    VCacheEntry fresh = *found;
    // A link put in the place of the file (a co-worker's, in a shared working
    // folder) is not the document's copy: the entry goes, the link and what
    // it leads to stay as they are.
    if (QFileInfo(fresh.fullPath).isSymLink()) {
        Log(FormatText(QStringLiteral("RemoveFile: %s is a link, only its entry is removed"), {fresh.fullPath}));
        RemoveEntry(key, notify);
        return true;
    }
    // Read again so that the comparison below uses the file's present time, not the one from its
    // first check.
    ReadFileStatus(fresh);
    // An edit, or a copy that no longer matches the server's, goes only when
    // the user says so.
    const bool keepUnlessAsked = fresh.for_edit != 0 || IsLocallyChanged(fresh);
    // When the user refuses or the deletion fails, the entry stays, so the file is still known to
    // the cache.
    if (!DeleteCachedFile(fresh.fullPath, reason, reportErrors, keepUnlessAsked))
        return false;
    RemoveEntry(key, notify);
    return true;
}

bool LocalFileManager::RemoveDocument(int32_t hDoc, bool notify)
{
    QList<VCacheKey> inside;
    QList<VCacheKey> outside;
    // The keys are sorted into two lists first, because both Checked and the removals change the
    // table. OrderedKeys returns its own list, so entries dropped meanwhile do not disturb the
    // loop.
    for (const VCacheKey &key : OrderedKeys()) {
        if (key.hDoc != hDoc)
            continue;
        if (const VCacheEntry *entry = Checked(key))
            (IsInCacheFolder(entry->ShortPath) ? inside : outside).append(key);
    }
    if (inside.isEmpty() && outside.isEmpty())
        return false;
    // Results are not looked at: true means that the document had copies, not that each one was
    // removed.
    for (const VCacheKey &key : inside)
        RemoveFromCache(key, false, LoadResString(63969), false, notify);
    // Copies outside the cache folder lose only their entry; the files stay with the user.
    for (const VCacheKey &key : outside)
        RemoveEntry(key, notify);
    return true;
}

bool LocalFileManager::RemoveEntryKeepFile(const VCacheKey &key, bool notify)
{
    const VCacheEntry *found = Checked(key);
    if (!found)
        return false;
    QString hDocPath;
    // The companion goes with the entry, so none is left describing a file the cache no longer
    // tracks.
    if (GetHDocFilePath(found->fullPath, hDocPath)) {
        QFile::remove(hDocPath);
        RemoveEmptyFolders(hDocPath, m_hDocsFolder);
    }
    return RemoveEntry(key, notify);
}

bool LocalFileManager::OpenFileFolder(const QString &fullPath, VConfinedFolder &folder, QString &name) const
{
    name = QFileInfo(fullPath).fileName();
    const QString parent = QFileInfo(fullPath).absolutePath();
    bool opened = false;
    if (fullPath.startsWith(m_cacheFolder)) {
        const QString root = QFileInfo(m_cacheFolder).canonicalFilePath();
        // Only the cache folder's own path is resolved. With "/c/cache" leading to "/d/real", the
        // parent "/c/cache/12" leaves "/12" and the folder opened is "/d/real/12".
        const QString below = parent.mid(QDir::cleanPath(m_cacheFolder).size());
        opened = !root.isEmpty() && folder.Open(root, QDir::cleanPath(root + below));
    } else {
        opened = folder.Open(QStringLiteral("/"), parent);
    }
    // DeleteCachedFile logs errno, so the reason is passed on through it, with ENOENT when the
    // folder object gives none.
    if (!opened)
        errno = folder.Error() ? folder.Error() : ENOENT;
    return opened;
}

bool LocalFileManager::DeleteWithQuestion(const QString &fullPath, const QString &reason, bool reportErrors,
                                          bool alwaysAsk)
{
    if (m_askWhenDelete || alwaysAsk) {
        QString text;
        if (!reason.isEmpty())
            text = FormatResString(63058, {EscapeMarkup(reason)});
        text += FormatResString(63961, {EscapeMarkup(QFileInfo(fullPath).completeBaseName()), EscapeMarkup(fullPath)});
        if (AskUser(text, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return false;
    }
    // Only a file of its own: never what a link put in its place leads to,
    // nor a file reached through a folder swapped for a link since the copy
    // was placed. The folder is opened once as it was when the file was
    // placed there (its path was stored resolved; below the cache folder,
    // from the cache folder as it is now), no link followed on the way,
    // and the file is removed inside it.
    VConfinedFolder folder;
    QString name;
    const bool opened = OpenFileFolder(fullPath, folder, name);
    if (!opened || !folder.IsFile(name)) {
        // After a failed open errno already holds the cause; only the case of a missing file in an
        // opened folder needs setting.
        if (opened)
            errno = ENOENT;
        return false;
    }
    bool deleted = false;
    for (;;) {
        const int error = folder.Remove(name);
        // A file that vanished since the check above counts as deleted, since the wanted state is
        // reached.
        deleted = error == 0 || error == ENOENT;
        // The loop ends on success, when errors are not to be shown, or when the user declines to
        // retry.
        if (deleted || !reportErrors
            || !VFileCalls::AskRetry(QStringLiteral("Ошибка при работе с файлом {b}\"%1\"{n}\n%2\nПовторить операцию или прервать?")
                             .arg(EscapeMarkup(fullPath), EscapeMarkup(FormatSystemError(error))))) {
            errno = error;
            break;
        }
    }
    if (deleted) {
        QString line = FormatResString(63938, {fullPath});
        if (!reason.isEmpty())
            line += LoadResString(63939) + reason;
        Log(line);
    }
    return deleted;
}

bool LocalFileManager::DeleteCachedFile(const QString &fullPath, const QString &reason, bool reportErrors,
                                        bool alwaysAsk)
{
    const int savedErrno = errno;
    const bool deleted = DeleteWithQuestion(fullPath, reason, reportErrors, alwaysAsk);
    // The companion goes only after the file itself, so a refused or failed deletion leaves the
    // pair together.
    if (deleted) {
        QString hDocPath;
        if (GetHDocFilePath(fullPath, hDocPath)) {
            QFile::remove(hDocPath);
            RemoveEmptyFolders(hDocPath, m_hDocsFolder);
        }
    } else {
        Log2(FormatResString(63933, {fullPath}), QString::fromLocal8Bit(std::strerror(errno ? errno : savedErrno)));
    }
    RemoveEmptyFolders(fullPath, m_cacheFolder);
    return deleted;
}

bool LocalFileManager::FindKeyByPath(const QString &path, VCacheKey &key)
{
    QVarLengthArray<VCacheKey, 4> keys;
    // The candidates are copies, so entries dropped by the check do not upset the loop.
    for (const PathRef &candidate : KeysAtPath(path)) {
        // A check may drop an entry, never another one's slot.
        if (EnsureChecked(candidate.key, *candidate.slot))
            keys.append(candidate.key);
    }
    if (keys.isEmpty())
        return false;
    if (keys.size() == 1) {
        key = keys.first();
        return true;
    }
    // Several entries name the same file: the first in index order wins, so the answer does not
    // depend on the hash table. The full sort is paid only in this case.
    for (const VCacheKey &candidate : OrderedKeys()) {
        if (keys.contains(candidate)) {
            key = candidate;
            return true;
        }
    }
    return false;
}

void LocalFileManager::GetAllKeys(QList<VCacheKey> &keys)
{
    // Comes first so that the list holds no key whose file was found missing at its first check.
    CheckAll();
    keys = OrderedKeys();
}

// --- companions -------------------------------------------------------------------

bool LocalFileManager::WriteHDocFile(const VCacheKey &key, const VCacheEntry &entry, Durability durability)
{
    QString hDocPath;
    if (!GetHDocFilePath(entry.fullPath, hDocPath))
        return false;
    if (CreateFolderPath(FolderPart(hDocPath), true) != 0)
        return false;
    // The key is stored along with the entry's data, so the companion identifies its document
    // without the index. Access time and reference count are not kept here.
    VCacheCompanion companion;
    companion.hDoc = key.hDoc;
    companion.edition = key.edition;
    companion.forEdit = entry.for_edit;
    companion.localModificationDate = ClampToInt32(entry.localModificationDate);
    companion.version = entry.version;
    companion.crc = entry.crc;
    companion.manTime = entry.manTime;
    return WriteFileAtomically(hDocPath, SerializeCacheCompanion(companion), durability);
}

bool LocalFileManager::UpdateHDocFile(const VCacheKey &key, const VCacheEntry &entry, const QString *previousPath)
{
    QString newPath;
    if (!GetHDocFilePath(entry.fullPath, newPath))
        return false;
    // Starts equal to the new path, so without a previous path nothing is removed at the end.
    QString oldPath = newPath;
    if (previousPath && !GetHDocFilePath(*previousPath, oldPath))
        return false;
    // Writing the new companion replaces the old one at the same place; a
    // moved file's old companion goes only once the new one is there, so a
    // crash in between leaves one of the two.
    if (!WriteHDocFile(key, entry))
        return false;
    if (oldPath != newPath) {
        QFile::remove(oldPath);
        RemoveEmptyFolders(oldPath, m_hDocsFolder);
    }
    return true;
}

bool LocalFileManager::ReadHDocFile(const QString &hDocPath, VCacheCompanion &companion, QString &error) const
{
    QFile file(hDocPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // The read is capped, so an oversized file under a companion's name is not loaded whole.
    const QByteArray data = file.read(kMaxCompanionBytes);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    if (!ParseCacheCompanion(data, companion)) {
        error = QStringLiteral("Unexpected end of file");
        return false;
    }
    return true;
}

// --- options ----------------------------------------------------------------------

int64_t LocalFileManager::SwapCacheSize(int64_t size)
{
    // The former size is returned so that a caller can put it back; negative sizes become 0.
    // Nothing is removed from the cache here, even when the new size is smaller.
    const int64_t old = m_cacheSize;
    m_cacheSize = std::max<int64_t>(0, size);
    return old;
}

bool LocalFileManager::SwapAskWhenDelete(bool ask) { return std::exchange(m_askWhenDelete, ask); }

bool LocalFileManager::SwapPurgeBackups(bool purge) { return std::exchange(m_purgeBackups, purge); }

bool LocalFileManager::DumpToText()
{
    if (m_dumpPath.isEmpty())
        return false;
    // Drops entries with missing files first, so that the loop can use Find without a null check
    // and lists only copies that passed their check.
    CheckAll();
    QByteArray text;
    for (const VCacheKey &key : OrderedKeys()) {
        const VCacheEntry &entry = *Find(key);
        const QString line = FormatText(
            QStringLiteral("hDoc=%010d edition=%02d for_edit=%d ShortPath=%s referenceCount = %03d lastAccess = %s "
                           "manTime = %03d localModificationDate = %s version = %02d"),
            {key.hDoc, key.edition, entry.for_edit, entry.ShortPath, entry.referenceCount,
             FormatDateTime(entry.lastAccess, true), entry.manTime, FormatDateTime(entry.localModificationDate, true),
             entry.version});
        text += line.toUtf8() + "\r\n";
    }
    if (!WriteFileAtomically(m_dumpPath, text))
        return false;
    // Reached only after a successful write, so an old or missing dump is not opened as if it were
    // new.
    OpenWithShell(m_dumpPath);
    return true;
}
