// Space, clean-up, restore and synchronisation of the local file cache.
#include "localfilemanager.h"

#include "vaskuser.h"
#include "vcacheformat.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vconfinedfolder.h"
#include "vdocumentrecord.h"
#include "vfilenames.h"
#include "vfilestatus.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vnamevalidator.h"
#include "vprogramcaption.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vstringtable.h"
#include "vsystemerrors.h"
#include "vtrash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Keeps the closing slash, so a file name can be appended directly: "A/x.doc" gives "A/". A path
// without a slash gives an empty string.
QString FolderPart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash + 1);
}

// WalkDirectory puts its own slash between folder and name, so the stored folder paths lose theirs
// first. A lone "/" is kept, because cutting it would leave an empty path, which WalkDirectory
// ignores.
QString WithoutTrailingSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

// Clears the status-bar text however the eviction ends.
struct StatusTextScope
{
    StatusTextScope()
    {
        if (VClientContext *context = VClientContext::Instance())
            context->SetStatusTextId(63931);
    }
    ~StatusTextScope()
    {
        if (VClientContext *context = VClientContext::Instance())
            context->ClearStatusText();
    }
};

// HasEnoughCache sends mode 1 with the number of candidates, mode 2 with the running position and
// mode 3 with 0 when the loop ends. Without a client context nothing is shown.
void StatusProgress(int32_t mode, int32_t value)
{
    if (VClientContext *context = VClientContext::Instance())
        context->SetProgress(mode, value);
}

// Owns the progress window for the length of a loop, so an early return closes it too. The window
// may be null, and then the steps are only counted.
struct ProgressScope
{
    ProgressScope(int range, int textId) : window(VCacheProgress::Create(range, LoadResString(textId))) {}
    ~ProgressScope() { Finish(); }
    void Step()
    {
        if (window)
            window->SetPosition(++position);
    }
    void Set(int value)
    {
        position = value;
        if (window)
            window->SetPosition(position);
    }
    // Resetting the pointer makes a second call harmless: the loops finish explicitly and the
    // destructor calls this again.
    void Finish()
    {
        if (window) {
            window->Finish();
            window.reset();
        }
    }
    std::unique_ptr<VCacheProgress> window;
    int position = 0;
};

// The three answers of the synchronisation that "for all" remembers.
struct RememberedAnswer
{
    // 0 means that nothing is remembered yet; only the two "for all" answers are ever stored here.
    int answer = 0;
    // A plain Yes or No holds for one file, so the next call asks again. Cancel is returned but
    // not remembered.
    int Ask(const QString &text)
    {
        if (answer == VMB::IdYesAll || answer == VMB::IdNoAll)
            return answer;
        const int given = AskUser(text, QString(), VMB::YesAllNoAllCancel | VMB::IconQuestion);
        if (given == VMB::IdYesAll || given == VMB::IdNoAll)
            answer = given;
        return given;
    }
};

// Cancel is neither yes nor no; SynchronizeCache relies on both tests failing to recognise it.
bool IsYes(int answer) { return answer == VMB::IdYes || answer == VMB::IdYesAll; }
bool IsNo(int answer) { return answer == VMB::IdNo || answer == VMB::IdNoAll; }

} // namespace

// --- totals, free space -----------------------------------------------------------

LocalFileManager::Totals LocalFileManager::ComputeTotals()
{
    // Sizes come from the file status, which an unchecked entry does not have yet; without this
    // step such files would add 0 bytes, and files that have gone would still be counted.
    CheckAll();
    Totals totals;
    for (const auto &[key, slot] : m_entries) {
        const VCacheEntry &entry = slot.entry;
        // A file outside the cache folder takes none of the cache's space, so it is counted but
        // its size goes into no total.
        if (!IsInCacheFolder(entry.ShortPath)) {
            ++totals.outsideCount;
            continue;
        }
        totals.cachedBytes += entry.fileSize;
        ++totals.cachedCount;
        if (entry.for_edit) {
            totals.editBytes += entry.fileSize;
            ++totals.editCount;
        }
    }
    return totals;
}

// The path must begin with m_cacheFolder, because ShortPath is cut by length: with the folder
// "/c/LocalCache/" the file "/c/LocalCache/A/x.doc" becomes "A/x.doc". The last access is set to
// now, so a restored entry does not look old to the eviction. The caller still has to Put the
// entry.
VCacheEntry LocalFileManager::EntryFromCompanion(const QString &path, const VCacheCompanion &companion) const
{
    VCacheEntry entry;
    entry.lastAccess = Now();
    entry.fullPath = path;
    ReadFileStatus(entry);
    entry.ShortPath = path.mid(m_cacheFolder.size());
    entry.for_edit = companion.forEdit;
    entry.localModificationDate = companion.localModificationDate;
    entry.version = companion.version;
    entry.crc = companion.crc;
    return entry;
}

// Returns 0 when the disk cannot be queried, and HasEnoughCache then refuses every file, since no
// size in KB is below 0.
int64_t LocalFileManager::GetFreeDiskSpace() const
{
    if (m_freeSpaceSource)
        return m_freeSpaceSource();
    const QStorageInfo storage(m_cacheFolder);
    if (!storage.isValid() || !storage.isReady())
        return 0;
    return std::max<int64_t>(0, storage.bytesAvailable()) / 1024;
}

void LocalFileManager::SaveCacheSizeSetting()
{
    // The setting is an int32 of bytes; a larger cache is stored as the largest.
    const int32_t stored = ClampToInt32(m_cacheSize);
    // The settings object is used only when it stands for the same ini file as this cache; a cache
    // configured with another ini writes there directly, and one with no ini path stores nothing.
    if (VClientSettings *settings = VClientSettings::Instance(); settings && settings->m_clientIniPath == m_clientIniPath)
        settings->SaveCacheSize(stored);
    else if (!m_clientIniPath.isEmpty())
        VProfile::WriteInt(m_clientIniPath, QStringLiteral("Main"), QStringLiteral("CacheSize"), stored);
}

// Holds the limit to half of the free disk space. With 1,000,000 KB free the half is 500,000 KB,
// so a limit of 600,000 KB is cut to 512,000,000 bytes. The setting is written even when the limit
// did not change.
void LocalFileManager::ApplyStartupLimit()
{
    const int64_t half = GetFreeDiskSpace() / 2;
    if (m_cacheSize / 1024 > half)
        m_cacheSize = half * 1024;
    SaveCacheSizeSetting();
}

// The room the eviction leaves below the limit: one and a half average files or a tenth of the
// limit, whichever is larger, but at most half the limit. With a limit of 100,000,000 and 50 files
// of 2,000,000 bytes it is 10,000,000; with 4 files of 50,000,000 the 75,000,000 is cut to
// 50,000,000. The count is tested first because an empty cache has no average.
int64_t LocalFileManager::Margin(const Totals &totals) const
{
    const int64_t average = totals.cachedCount ? totals.cachedBytes / totals.cachedCount : 0;
    int64_t margin = std::max(average * 3 / 2, m_cacheSize / 10);
    if (margin > m_cacheSize / 2)
        margin = m_cacheSize / 2;
    return margin;
}

// --- eviction ---------------------------------------------------------------------

bool LocalFileManager::HasEnoughCache(int64_t size, int32_t flags)
{
    StatusTextScope statusText;
    const int64_t free = GetFreeDiskSpace();
    // Both sides are in KB, and equality is refused: a file of 10,485,760 bytes needs more than
    // 10,240 KB free. A negative size counts as 0. This test comes before the limit, so it holds
    // for an unlimited cache too.
    if (std::max<int64_t>(0, size) / 1024 >= free) {
        Log(FormatResString(63932, {qlonglong(free), qlonglong(std::max<int64_t>(0, size) / 1024)}));
        return false;
    }
    // A limit of 0 means that the cache is not limited; only the disk test above applies.
    if (m_cacheSize == 0)
        return true;
    Totals totals = ComputeTotals();
    if (totals.cachedBytes < m_cacheSize)
        return true;
    // Without the flag the caller only gets the answer: nothing is deleted and the user is not
    // asked.
    if (!(flags & kEvictFlag))
        return false;

    Log(QStringLiteral("Начинаем удаление файлов из кэша для освобождения места."));
    DeferredSave deferred(*this);
    struct Candidate
    {
        VCacheKey key;
        int64_t lastAccess;
        int32_t referenceCount;
        int64_t fileSize;
        float score;
    };
    std::vector<Candidate> candidates;
    // One time serves the whole pass. Reading the clock for each file could make an age larger
    // than m_maxAge and push a score below zero.
    const int64_t passTime = Now();
    m_maxAge = 0;
    m_maxReferenceCount = 0;
    // A copy changed on this computer is not the cache's to throw away: the
    // status of every file is read afresh, on a few threads.
    std::vector<std::pair<VCacheKey, VCacheEntry>> eligible;
    // Files held for editing, pinned files and files outside the folder are not offered. Find
    // cannot return null here, because ComputeTotals has just dropped the entries without a file.
    // The entries are copied, so the threads below work on data that nobody else changes.
    for (const VCacheKey &key : OrderedKeys()) {
        const VCacheEntry &entry = *Find(key);
        if (IsInCacheFolder(entry.ShortPath) && !entry.for_edit && !entry.pinned)
            eligible.emplace_back(key, entry);
    }
    // One char per file lets several threads write neighbouring results at once; a vector of bool
    // packs them into shared bytes, and such writes would race.
    std::vector<char> changed(eligible.size(), 0);
    ForRangesOnThreads(eligible.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            VCacheEntry now = eligible[i].second;
            // The status is read into a copy, so the recorded entry keeps its values. A file whose
            // status cannot be read counts as not changed and stays a candidate.
            changed[i] = ReadFileStatus(now) && IsLocallyChanged(now);
        }
    });
    for (size_t i = 0; i < eligible.size(); ++i) {
        if (changed[i])
            continue;
        const VCacheEntry &entry = eligible[i].second;
        candidates.push_back({eligible[i].first, entry.lastAccess, entry.referenceCount, entry.fileSize, 0.0f});
        m_maxAge = std::max(m_maxAge, passTime - entry.lastAccess);
        m_maxReferenceCount = std::max<int64_t>(m_maxReferenceCount, entry.referenceCount);
    }
    for (Candidate &candidate : candidates) {
        // The score adds recency and use, each from 0 to 1 for past access times, and the lowest
        // goes first. With a largest age of 1000 s and a largest count of 4, a file 250 s old used
        // twice gets 0.75 + 0.5 = 1.25, while the oldest file used once gets 0 + 0.25. A maximum
        // of 0 is skipped, as it would divide by zero.
        float score = 0;
        if (m_maxAge != 0)
            score += float(double(m_maxAge - (passTime - candidate.lastAccess)) / double(m_maxAge));
        if (m_maxReferenceCount != 0)
            score += float(double(candidate.referenceCount) / double(m_maxReferenceCount));
        candidate.score = score;
    }
    // The stable sort leaves files with equal scores in the order of OrderedKeys, so the choice
    // among them does not depend on the sort.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.score < b.score; });

    const int64_t margin = Margin(totals);
    // Counts the new file as if it were already placed, so the loop below makes room for it as
    // well.
    int64_t remaining = totals.cachedBytes + size;
    const auto offer = [&] {
        const bool accepted = SetCacheSize(size);
        if (!accepted)
            Log(QStringLiteral("Не смогли освободить место для добавления файла"));
        return accepted;
    };
    if (m_entries.empty())
        return offer();

    StatusProgress(1, int32_t(candidates.size()));
    int position = 0;
    for (const Candidate &candidate : candidates) {
        StatusProgress(2, ++position);
        Log(FormatText(QStringLiteral("RemoveFile in %s: %s %d"),
                       {QStringLiteral("HasEnoughCache()"), CacheHandleText(candidate.key.hDoc), candidate.key.edition}));
        RemoveFromCache(candidate.key, false, QStringLiteral("Очистка кэша при добавлении нового файла"), false, true);
        remaining -= candidate.fileSize;
        // The loop stops only once the total is below the limit by the margin: with a limit of
        // 100,000,000 and a margin of 10,000,000 it goes on until less than 90,000,000 remains.
        // Stopping at the limit itself would start the next eviction almost at once.
        if (remaining < m_cacheSize - margin) {
            StatusProgress(3, 0);
            return true;
        }
    }
    StatusProgress(3, 0);
    // Every candidate was tried and the margin was not reached. Being under the limit is still
    // enough for this file; otherwise the user is asked for a larger cache.
    if (remaining < m_cacheSize)
        return true;
    return offer();
}

// Tries to fit size more bytes by clearing the cache and then by offering the user a larger limit.
// True means that there is room now or that the user agreed to the growth; false means that the
// disk is too full or the user declined.
bool LocalFileManager::SetCacheSize(int64_t size)
{
    Totals totals = ComputeTotals();
    // A full cache is cleared before any growth is offered. What survives, such as files held for
    // editing, may still exceed the limit, and the limit is then raised without a question to
    // 100,000 bytes above it.
    if (totals.cachedBytes >= m_cacheSize) {
        ClearCache();
        totals = ComputeTotals();
        if (totals.cachedBytes >= m_cacheSize)
            m_cacheSize = totals.cachedBytes + 100000;
    }
    // With 95,000,000 bytes cached, a limit of 100,000,000, a margin of 10,000,000 and a file of
    // 20,000,000, the need is 20,000,000 and the growth 15,000,000. When the disk is tighter, the
    // second branch asks for the file's own size without the margin.
    const int64_t need = std::max(Margin(totals), size);
    const int64_t free = GetFreeDiskSpace();
    int64_t growth = 0;
    if (free >= (totals.cachedBytes + need) / 1024)
        growth = totals.cachedBytes + need - m_cacheSize;
    else if (free >= need / 1024)
        growth = totals.cachedBytes + size - m_cacheSize;
    else
        return false;
    // Room enough already (the clean-up above may have made it): nothing to offer.
    if (growth <= 0)
        return true;
    // Rounds the growth up to whole millions, the unit the question shows: 14,200,000 becomes 14.2
    // + 0.999999, cut to 15, so 15,000,000.
    growth = int64_t(double(growth) / 1000000.0 + 0.999999) * 1000000;
    const QString text = FormatResString(63934, {qlonglong(m_cacheSize / 1000000), qlonglong((m_cacheSize + growth) / 1000000)});
    if (AskUser(text, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return false;
    m_cacheSize += growth;
    SaveCacheSizeSetting();
    return true;
}

// --- clean-up ---------------------------------------------------------------------

bool LocalFileManager::ClearCache()
{
    CheckAll();
    // One step per entry, one after the first walk, and the rest is jumped over at the end: 10
    // entries give a range of 16, with 10 steps, then 11, then 15.
    const int range = int(m_entries.size() * 3 / 2 + 1);
    ProgressScope progress(range, 63063);
    DeferredSave deferred(*this);
    m_trashedBackups.clear();
    // The keys are collected first and removed afterwards, so no entry disappears while the list
    // is being made. Pinned entries are listed as well, although HasEnoughCache passes over them.
    QList<VCacheKey> doomed;
    for (const VCacheKey &key : OrderedKeys()) {
        progress.Step();
        const VCacheEntry &entry = *Find(key);
        if (IsInCacheFolder(entry.ShortPath) && entry.for_edit == 0)
            doomed.append(key);
    }
    for (const VCacheKey &key : doomed) {
        Log(FormatText(QStringLiteral("RemoveFile in %s: %s %d"),
                       {QStringLiteral("ClearCache()"), CacheHandleText(key.hDoc), key.edition}));
        RemoveFromCache(key, false, QStringLiteral("Принудительная очистка кэша"), false, true);
    }
    const auto check = [this](const QString &path) { CheckIfFileAndHDocIsInCache(path); };
    // The cache folder is walked before the companions: the first walk can restore a missing
    // companion or delete a stray file, and the second then removes companions whose file is no
    // longer there.
    WalkDirectory(WithoutTrailingSlash(m_cacheFolder), check);
    progress.Step();
    WalkDirectory(WithoutTrailingSlash(m_hDocsFolder), check);
    progress.Set(range - 1);
    SaveCache(true);
    progress.Finish();
    return true;
}

// Calls operation for each file, going into sub-folders first and trying to remove each one once
// its content is done. The list of a folder is taken before the calls, so operation may delete
// files. The same walk serves both trees, hence the two roots for the removal.
void LocalFileManager::WalkDirectory(const QString &folder, const std::function<void(const QString &)> &operation)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QFileInfoList items =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &item : items) {
        // Hidden files are listed, but names starting with a dot are skipped, whether files or
        // folders.
        if (item.fileName().startsWith(u'.'))
            continue;
        const QString path = folder + u'/' + item.fileName();
        // A link to a folder matches neither branch: it is not entered, so the walk cannot leave
        // the tree or run in circles, and it is not passed to operation.
        if (item.isDir() && !item.isSymLink()) {
            WalkDirectory(path, operation);
            RemoveEmptyFolders(path + u'/', m_cacheFolder);
            RemoveEmptyFolders(path + u'/', m_hDocsFolder);
        } else if (!item.isDir()) {
            operation(path);
        }
    }
}

bool LocalFileManager::RestoreBaseAfterGPF()
{
    QElapsedTimer timer;
    timer.start();
    // Everything recorded so far is forgotten. Only files below the cache folder are found again,
    // so entries for files outside it do not come back.
    ClearEntries();
    WalkDirectory(WithoutTrailingSlash(m_cacheFolder), [this](const QString &path) { AddFileAndHDocInfoToCache(path); });
    SaveCache(true);
    Log(FormatText(QStringLiteral("%d msec RestoreBaseAfterGPF() %ld elements "),
                   {qlonglong(timer.elapsed()), qlonglong(m_entries.size())}));
    return true;
}

void LocalFileManager::AddFileAndHDocInfoToCache(const QString &path)
{
    if (IsHDocFile(path))
        return;
    QString hDocPath;
    if (!GetHDocFilePath(path, hDocPath))
        return;
    CreateFolderPath(FolderPart(hDocPath), false);
    // The document and edition are stored only in the companion. Without it the file has no key
    // and is left out of the index.
    if (!QFileInfo(hDocPath).isFile()) {
        RemoveEmptyFolders(path, m_cacheFolder);
        Log2(QStringLiteral("Не найден соответствующий hDoc файл, удаляем... "), path);
        return;
    }
    VCacheCompanion companion;
    QString error;
    if (!ReadHDocFile(hDocPath, companion, error)) {
        Log2(QStringLiteral("CArchiveException в AddFileAndHDocInfoToCache"), error);
        return;
    }
    VCacheEntry entry = EntryFromCompanion(path, companion);
    const VCacheKey key{companion.hDoc, companion.edition};
    // The file met first in the walk keeps the key; a later file with the same key is not
    // recorded.
    if (Lookup(key)) {
        Log2(QStringLiteral("Найден файл с дуплицирующимся хендлом: "), key.Text());
        Log2(QStringLiteral("Удаляем файл, т.к. он дупликат: "), path);
        RemoveEmptyFolders(path, m_cacheFolder);
        // Only the companion goes; the file itself stays for the user.
        if (QFile::remove(hDocPath))
            Log(QStringLiteral("Удаление успешно"));
        return;
    }
    Put(key, entry);
}

// Brings one file into line with the index, for both walks of ClearCache. A companion must have
// its document file, a backup is judged by age alone, and a document file must have a companion
// and an entry; what is missing is rebuilt from the other where possible.
void LocalFileManager::CheckIfFileAndHDocIsInCache(const QString &path)
{
    if (IsHDocFile(path)) {
        QString dataPath;
        // A companion is also deleted when no document path can be derived from it.
        if (GetDataFilePath(path, dataPath) && QFileInfo(dataPath).isFile())
            return;
        QFile::remove(path);
        RemoveEmptyFolders(path, m_hDocsFolder);
        return;
    }
    if (path.endsWith(QLatin1String(".BAK"), Qt::CaseInsensitive)) {
        const QFileInfo info(path);
        // A backup is stamped with the time it was made in its modification time.
        const QDateTime created = info.lastModified();
        // The age limit is 604,801 seconds, seven days and one second; with m_purgeBackups set,
        // age does not matter. A backup that cannot be moved to the trash stays where it is and is
        // not listed.
        if (m_purgeBackups || created.toSecsSinceEpoch() < Now() - kBackupAgeSeconds) {
            // A backup may hold the only copy of an edit: it goes to the
            // trash and is listed, never deleted outright.
            if (VTrash::MoveToTrash(path)) {
                m_trashedBackups.append(path);
                Log2(QStringLiteral("Резервная копия перемещена в корзину"), path);
            }
        }
        return;
    }
    VCacheKey key;
    const bool known = FindKeyByPath(path, key);
    QString hDocPath;
    if (!GetHDocFilePath(path, hDocPath))
        return;
    CreateFolderPath(FolderPart(hDocPath), false);
    if (!QFileInfo(hDocPath).isFile()) {
        Log2(QStringLiteral("(CheckIfFileAndHDocIsInCache) Не найден соответствующий hDoc файл "), path);
        VCacheEntry entry;
        // The entry still knows the key, so the lost companion is written again from it and the
        // file is kept.
        if (known) {
            if (GetInfo(key, entry))
                UpdateHDocFile(key, entry, nullptr);
            return;
        }
        entry.fullPath = path;
        if (!ReadFileStatus(entry))
            return;
        // Copies for viewing are read-only, so a writable file may hold somebody's work. It is
        // kept on any answer but Yes, and a file whose status cannot be read was already left
        // alone above.
        if (!entry.readOnly) {
            Log2(QStringLiteral("(CheckIfFileAndHDocIsInCache) файл без hDoc и информации в БД кеша, при этом не readonly"),
                 path);
            const QString question =
                FormatText(QStringLiteral("В локальном кэше найден файл (%s), на который нет ссылки из БД кеша, без "
                                          "атрибута \"Только для чтения\".  Удалить его ?"),
                           {EscapeMarkup(path)});
            if (AskUser(question, LoadProgramCaption(), VMB::YesNo | VMB::IconQuestion, 1) != VMB::IdYes)
                return;
        }
        DeleteWithQuestion(path, QStringLiteral("удаляем файл, т.к. хендла нет"), true);
        return;
    }
    VCacheCompanion companion;
    QString error;
    if (!ReadHDocFile(hDocPath, companion, error)) {
        Log2(QStringLiteral("CArchiveException в CheckIfFileAndHDocIsInCache"), error);
        // The file's key is lost; it is offered for deletion, and kept unless
        // the user agrees.
        DeleteWithQuestion(path, QStringLiteral("удаляем файл, т.к. хендл невалиден"), true, true);
        return;
    }
    const VCacheKey companionKey{companion.hDoc, companion.edition};
    // Only the key is compared: when it is recorded, even for another path, the file is left as it
    // is. Otherwise the file is taken back into the index with the values of its companion.
    if (Lookup(companionKey))
        return;
    VCacheEntry entry = EntryFromCompanion(path, companion);
    Put(companionKey, entry);
    WriteHDocFile(companionKey, entry);
}

// --- synchronisation --------------------------------------------------------------

bool LocalFileManager::SynchronizeCache(VServerSession &session)
{
    CheckAll();
    ProgressScope progress(int(m_entries.size()), 63974);
    DeferredSave deferred(*this);
    RememberedAnswer unknownFile;
    RememberedAnswer unknownEdit;
    RememberedAnswer freeHold;
    QList<VCacheKey> doomed;
    // Cancelling skips the deletion loop, so no file is removed, but marks already changed stay
    // changed and are saved.
    const auto stop = [&] {
        SaveCache(true);
        progress.Finish();
        return false;
    };
    for (const VCacheKey &key : OrderedKeys()) {
        progress.Step();
        VCacheEntry *entry = Find(key);
        if (!entry || !IsInCacheFolder(entry->ShortPath))
            continue;
        VDocumentRecord record;
        VRequestStatus status;
        // A request that fails for any reason counts as "not on the server"; that is why the user
        // is asked before anything happens to the file.
        const bool onServer = session.GetDocumentInfo(key.hDoc, 0, record, status) && status.Succeeded();
        const QString path = EscapeMarkup(entry->fullPath);
        const auto logError = [&] {
            Log2(QStringLiteral("Ошибка в LocalFileManager::SynchronizeCache()"), status.GetText());
        };
        if (!onServer && entry->for_edit == 0) {
            // The error is logged only while the user is still being asked; after a "for all"
            // answer the log would otherwise get a line for every file.
            if (unknownFile.answer != VMB::IdYesAll && unknownFile.answer != VMB::IdNoAll)
                logError();
            const int answer = unknownFile.Ask(FormatResString(63935, {path}));
            if (IsYes(answer)) {
                doomed.append(key);
            } else if (IsNo(answer)) {
                // Keeping a file the server does not confirm means marking it for editing, because
                // the eviction and ClearCache pass over marked files. The companion gets the mark
                // too, so a rebuilt index still has it.
                entry->for_edit = 1;
                UpdateHDocFile(key, *entry, nullptr);
            } else {
                return stop();
            }
        } else if (!onServer) {
            if (unknownEdit.answer != VMB::IdYesAll && unknownEdit.answer != VMB::IdNoAll)
                logError();
            const int answer = unknownEdit.Ask(FormatResString(63936, {path}));
            if (IsYes(answer))
                doomed.append(key);
            else if (!IsNo(answer))
                return stop();
        } else if (entry->for_edit != 0 && record.GetHolderId() == 0) {
            if (freeHold.answer != VMB::IdYesAll && freeHold.answer != VMB::IdNoAll)
                logError();
            const int answer = freeHold.Ask(FormatResString(63937, {path}));
            if (IsYes(answer)) {
                entry->for_edit = 0;
                UpdateHDocFile(key, *entry, nullptr);
            } else if (!IsNo(answer)) {
                return stop();
            }
        }
    }
    for (const VCacheKey &key : doomed) {
        Log(FormatText(QStringLiteral("RemoveFile in %s: %s %d"),
                       {QStringLiteral("SynchronizeCache()"), CacheHandleText(key.hDoc), key.edition}));
        // The user has answered for this file already.
        const VCacheEntry *entry = Find(key);
        if (!entry)
            continue;
        // The path is copied before the entry is removed. The entry goes only when the file was
        // really deleted, so a file that stays on the disk stays recorded.
        const QString fullPath = entry->fullPath;
        if (DeleteCachedFile(fullPath, QString(), true, false))
            RemoveEntry(key, true);
    }
    progress.Finish();
    SaveCache(true);
    return true;
}

void LocalFileManager::ReconcileEditMarks(VServerSession &session, int32_t userId)
{
    DeferredSave deferred(*this);
    QStringList differing;
    for (const VCacheKey &key : OrderedKeys()) {
        // Find does not touch the disk, so only files marked for editing are checked here, not the
        // whole cache at every start.
        const VCacheEntry *recorded = Find(key);
        if (!recorded || recorded->for_edit == 0)
            continue;
        VCacheEntry *entry = Checked(key);
        if (!entry)
            continue;
        VDocumentRecord record;
        VRequestStatus status;
        if (!session.GetDocumentInfo(key.hDoc, 0, record, status) || status.Failed()) {
            Log2(QStringLiteral("LocalFileManager::ReconcileEditMarks(): ") + key.Text(), status.GetText());
            continue;
        }
        // Holder 0 means that nobody holds the document; the first test keeps a user id of 0 from
        // matching it.
        const bool heldByMe = record.GetHolderId() != 0 && record.GetHolderId() == userId;
        if (heldByMe && record.GetEdition() == key.edition)
            continue;
        VCacheEntry fresh = *entry;
        uint32_t crc = 0;
        const bool readable = ReadFileStatus(fresh) && CalcEntryCRC(fresh.fullPath, &crc);
        // The server's size is taken as unsigned 32 bits, so a file of 3,000,000,000 bytes
        // recorded as -1294967296 still matches. A server CRC of 0 means none is known, and the
        // size decides alone.
        const bool asOnServer = readable && fresh.fileSize == int64_t(uint32_t(record.GetSize()))
                                && (record.GetCrc() == 0 || crc == record.GetCrc());
        if (heldByMe) {
            // If edition 3 is marked, the server has 4 and the content is the same, the entry
            // moves to edition 4. When the content differs or edition 4 already has a usable copy,
            // the mark stays on the old edition.
            if (asOnServer && !Checked({key.hDoc, record.GetEdition()})) {
                Log(FormatText(QStringLiteral("ReconcileEditMarks(): %s -> %d"), {key.Text(), record.GetEdition()}));
                ChangeVersion(key, record.GetEdition(), record);
            }
            continue;
        }
        Log(FormatText(QStringLiteral("ReconcileEditMarks(): %s не занят Вами на сервере"), {key.Text()}));
        entry->for_edit = 0;
        UpdateHDocFile(key, *entry, nullptr);
        SaveCache(true);
        // A copy that could not be read loses its mark but is not listed, since nothing is known
        // about its content.
        if (readable && !asOnServer)
            differing.append(EscapeMarkup(fresh.fullPath));
    }
    if (!differing.isEmpty())
        AskUser(QStringLiteral("Эти документы больше не заняты Вами для редактирования на сервере. Их копии на этом "
                               "компьютере отличаются от версий на сервере и оставлены на месте:\r\n\r\n")
                    + differing.join(QStringLiteral("\r\n")),
                QString(), VMB::Ok | VMB::IconExclamation);
}

// --- statistics -------------------------------------------------------------------

bool LocalFileManager::GetStatistics(VCacheStatistics &statistics)
{
    const Totals totals = ComputeTotals();
    statistics = VCacheStatistics();
    statistics.cachedBytes = totals.cachedBytes;
    statistics.cachedCount = totals.cachedCount;
    statistics.editCount = totals.editCount;
    statistics.editBytes = totals.editBytes;
    statistics.outsideCount = totals.outsideCount;
    statistics.cacheFolder = m_cacheFolder;
    statistics.cacheSize = m_cacheSize;
    // Negative when the cached files exceed the limit.
    statistics.freeInCache = m_cacheSize - totals.cachedBytes;
    statistics.bytesNotHeld = totals.cachedBytes - totals.editBytes;
    statistics.filesNotHeld = totals.cachedCount - totals.editCount;
    // Adding 0.5 before the cut rounds to whole percent. With a limit of 200,000,000, 50,000,000
    // cached and 20,000,000 of it held, the figures are 75 free, 25 used, 10 held and 15 not held.
    if (m_cacheSize > 0) {
        const double size = double(m_cacheSize);
        statistics.freePercent = int32_t((1.0 - double(totals.cachedBytes) / size) * 100.0 + 0.5);
        statistics.usedPercent = int32_t(double(totals.cachedBytes) / size * 100.0 + 0.5);
        statistics.heldPercent = int32_t(double(totals.editBytes) / size * 100.0 + 0.5);
        statistics.notHeldPercent = int32_t(double(totals.cachedBytes - totals.editBytes) / size * 100.0 + 0.5);
    }
    statistics.hits = m_hitCount;
    statistics.misses = m_missCount;
    return true;
}

// --- placement --------------------------------------------------------------------

QString LocalFileManager::SubFolder(int attempt)
{
    if (attempt == 0)
        return QString();
    int letter = m_letterSource ? m_letterSource(attempt)
                                : int((std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count())
                                    % 26);
    // Brings any value of a replaced letter source into 0..25; the second step is for negative
    // ones: -1 becomes 25.
    letter = ((letter % 26) + 26) % 26;
    QString folder(QChar(u'A' + letter));
    if (attempt / 26 != 0)
        folder += QString::number(attempt / 26);
    return folder + u'/';
}

bool LocalFileManager::AllocateFileName(const QString &path, QString &relativePath)
{
    // Only the last part of the path is used, and it is checked before any folder is made.
    // relativePath is set only on success; the file itself is not created here.
    const QString name = QFileInfo(path).fileName();
    if (!VNameValidator::Accepts(VNameValidator::Kind::FileName, name))
        return false;
    for (int attempt = 0; attempt < kAllocationAttempts; ++attempt) {
        const QString sub = SubFolder(attempt);
        if (!sub.isEmpty() && !QFileInfo::exists(m_cacheFolder + sub))
            QDir().mkdir(m_cacheFolder + sub);
        if (!QFileInfo::exists(m_cacheFolder + sub + name)) {
            // An entry still naming the free place had lost its file before
            // it was ever used; looking it up drops it, so the new file's
            // entry can take the place.
            VCacheKey stale;
            FindKeyByPath(m_cacheFolder + sub + name, stale);
            relativePath = sub + name;
            return true;
        }
    }
    return false;
}

// Finds one sub-folder in which all names are free, so the parts keep their places relative to
// each other: "a.doc" and "sub/b.doc" may become "C1/a.doc" and "C1/sub/b.doc". On failure
// relativePaths is empty.
bool LocalFileManager::AllocateFolderForFiles(const QStringList &names, QStringList &relativePaths)
{
    relativePaths.clear();
    // Part names come from the server: each must be a relative path of
    // valid names, so nothing lands outside the chosen sub-folder.
    for (QString name : names) {
        name.replace(u'\\', u'/');
        if (!VNameValidator::Accepts(VNameValidator::Kind::CachePath, name))
            return false;
    }
    for (int attempt = 0; attempt < kAllocationAttempts; ++attempt) {
        // Drops the paths gathered in an attempt that met a taken name; one such name rejects the
        // whole sub-folder.
        relativePaths.clear();
        const QString sub = SubFolder(attempt);
        if (!sub.isEmpty() && !QFileInfo::exists(m_cacheFolder + sub))
            QDir().mkdir(m_cacheFolder + sub);
        bool allFree = true;
        for (QString name : names) {
            name.replace(u'\\', u'/');
            const QString candidate = m_cacheFolder + sub + name;
            QDir().mkpath(FolderPart(candidate));
            if (QFileInfo::exists(candidate)) {
                allFree = false;
                break;
            }
            VCacheKey stale;
            FindKeyByPath(candidate, stale); // drops an entry whose file had gone unseen
            relativePaths.append(sub + name);
        }
        if (allFree)
            return true;
    }
    relativePaths.clear();
    return false;
}

bool LocalFileManager::AreAllPartsCached(const QList<VDocumentRecord> &records, const QStringList &names)
{
    // All keys are looked up before any path is compared, so one missing part ends the check
    // early. An empty list of records counts as cached.
    for (const VDocumentRecord &record : records) {
        if (!Lookup({record.GetHDoc(), record.GetEdition()}))
            return false;
    }
    QString folder;
    for (qsizetype i = 0; i < records.size(); ++i) {
        VCacheEntry entry;
        if (!GetInfo({records[i].GetHDoc(), records[i].GetEdition()}, entry))
            return false;
        // The first record sets the folder and its own name is not compared; each other part must
        // lie at its name below that folder. A record without a name gets an empty one, which
        // matches no file, so the answer is false.
        if (i == 0) {
            folder = FolderPart(entry.fullPath);
            continue;
        }
        QString name = i < names.size() ? names[i] : QString();
        name.replace(u'\\', u'/');
        if (entry.fullPath != folder + name)
            return false;
    }
    return true;
}

bool LocalFileManager::CalcEntryCRC(const QString &fullPath, uint32_t *crc) const
{
    VConfinedFolder folder;
    QString name;
    // The result is cleared first, so a folder that cannot be opened leaves 0 and not an old
    // value.
    if (crc)
        *crc = 0;
    return OpenFileFolder(fullPath, folder, name) && CalcFileCRC(folder, name, crc);
}

// comparison becomes 0 for the same content, 1 when the local copy is newer and -1 when it is
// older; with matching times, 2 means different CRCs and 3 different sizes. False means that there
// is no usable copy, and comparison then says nothing.
bool LocalFileManager::CompareWithServer(const VDocumentRecord &record, VCacheEntry &entry, int &comparison,
                                         bool useCrc)
{
    comparison = 0;
    const VCacheKey key{record.GetHDoc(), record.GetEdition()};
    const uint32_t serverCrc = record.GetCrc();
    const QDateTime serverLocal = record.GetModified().GetLocalTime();
    const int64_t serverTime = serverLocal.isValid() ? serverLocal.toSecsSinceEpoch() : 0;
    const VCacheEntry *found = Checked(key);
    if (!found)
        return false;
    VCacheEntry fresh = *found;
    if (!ReadFileStatus(fresh))
        return false;
    entry = fresh;
    uint32_t localCrc = 0;
    if (useCrc) {
        // Read inside its folder opened once: a folder swapped for a link
        // since the copy was placed gives no one else's bytes, and the copy
        // is then as good as gone for the comparison.
        VConfinedFolder folder;
        QString name;
        if (!OpenFileFolder(entry.fullPath, folder, name)) {
            Log2(QStringLiteral("LocalFileManager::CompareWithServer(): ") + entry.fullPath,
                 FormatSystemError(errno));
            return false;
        }
        if (!CalcFileCRC(folder, name, &localCrc)) {
            // errno is saved at once, because the calls that follow may change it. ELOOP and
            // EINVAL make the copy count as missing; after any other error the comparison goes on
            // without a CRC, by time and size.
            const int error = errno;
            if (error == ELOOP || error == EINVAL) {
                Log2(QStringLiteral("LocalFileManager::CompareWithServer(): ") + entry.fullPath,
                     FormatSystemError(error));
                return false;
            }
            ReportLastFileError(entry.fullPath, error);
            localCrc = 0;
        }
    }
    const bool sameSize = entry.fileSize == int64_t(uint32_t(record.GetSize()));
    // Equal CRC and size settle it whatever the times say. A CRC of 0 on either side means unknown
    // and can neither prove nor disprove a match.
    if (localCrc != 0 && serverCrc != 0 && localCrc == serverCrc && sameSize) {
        comparison = 0;
        return true;
    }
    const int64_t difference = entry.modifiedTime - serverTime;
    // Up to two seconds apart counts as the same time: a local 1000 matches a server time of 998,
    // while 997 makes the copy newer.
    if (difference <= 2 && difference >= -2) {
        const bool crcDiffers = localCrc != 0 && serverCrc != 0 && localCrc != serverCrc;
        comparison = crcDiffers ? 2 : (sameSize ? 0 : 3);
        return true;
    }
    comparison = difference > 0 ? 1 : -1;
    return true;
}
