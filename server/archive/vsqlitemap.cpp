#include "vsqlitemap.h"

#include <cerrno>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kVfsName[] = "tessivo-shared-map";
// A mapping reaches past the file's end by as much again as the file holds,
// at least 64 MB and at most 1 GB, so a growing archive is mapped anew only
// now and then.
constexpr int64_t kMinHeadroom = 64ll << 20;
std::atomic<int64_t> s_maxHeadroom{1ll << 30};

struct Mapping
{
    const char *base;
    int64_t length;
};

// One database file's mapping, shared by every connection that has the
// file open. Pointers into a mapping may be held by any connection until it
// releases its pages, so a mapping the file outgrew stays until the last
// connection closes.
struct SharedFile
{
    std::string path;
    int opened = 0; // guarded by s_registry
    int fd = -1;
    std::mutex growing;
    std::atomic<const Mapping *> current{nullptr};
    // Bytes known to be in the file, never more than current->length.
    std::atomic<int64_t> size{0};
    std::vector<Mapping *> mappings;
};

std::mutex s_registry;
std::unordered_map<std::string, SharedFile *> s_files;
std::atomic<int> s_mappings{0};
sqlite3_vfs *s_root = nullptr;
sqlite3_vfs s_vfs;

SharedFile *Attach(const char *path)
{
    std::lock_guard registry(s_registry);
    SharedFile *&shared = s_files[path];
    if (!shared) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            s_files.erase(path);
            return nullptr;
        }
        shared = new SharedFile;
        shared->path = path;
        shared->fd = fd;
    }
    ++shared->opened;
    return shared;
}

void Detach(SharedFile *shared)
{
    std::lock_guard registry(s_registry);
    if (--shared->opened > 0)
        return;
    for (Mapping *mapping : shared->mappings) {
        ::munmap(const_cast<char *>(mapping->base), static_cast<size_t>(mapping->length));
        s_mappings.fetch_sub(1, std::memory_order_relaxed);
        delete mapping;
    }
    ::close(shared->fd);
    s_files.erase(shared->path);
    delete shared;
}

struct File
{
    sqlite3_file base;
    SharedFile *shared; // main database files only
    int64_t limit;      // the connection's mapping limit; 0: pages are read
    sqlite3_file *Inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

File *Of(sqlite3_file *file)
{
    return reinterpret_cast<File *>(file);
}

sqlite3_file *InnerOf(sqlite3_file *file)
{
    return Of(file)->Inner();
}

// Makes sure the first `end` bytes lie in the file and in the mapping;
// false when they do not (the page is then read as usual).
bool Reach(File *file, int64_t end)
{
    SharedFile *shared = file->shared;
    std::lock_guard growing(shared->growing);
    if (end <= shared->size.load(std::memory_order_acquire))
        return true;
    sqlite3_int64 fileSize = 0;
    sqlite3_file *inner = file->Inner();
    if (inner->pMethods->xFileSize(inner, &fileSize) != SQLITE_OK || fileSize < end)
        return false;
    const Mapping *current = shared->current.load(std::memory_order_relaxed);
    if (!current || current->length < fileSize) {
        const int64_t most = s_maxHeadroom.load(std::memory_order_relaxed);
        const int64_t length = fileSize + std::clamp<int64_t>(fileSize, std::min(kMinHeadroom, most), most);
        void *base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, shared->fd, 0);
        if (base == MAP_FAILED)
            return false;
        auto *mapping = new Mapping{static_cast<const char *>(base), length};
        shared->mappings.push_back(mapping);
        s_mappings.fetch_add(1, std::memory_order_relaxed);
        shared->current.store(mapping, std::memory_order_release);
    }
    shared->size.store(fileSize, std::memory_order_release);
    return true;
}

int Close(sqlite3_file *file)
{
    sqlite3_file *inner = InnerOf(file);
    const int rc = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
    if (Of(file)->shared)
        Detach(Of(file)->shared);
    Of(file)->shared = nullptr;
    return rc;
}

int Read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    return InnerOf(file)->pMethods->xRead(InnerOf(file), buffer, amount, offset);
}

int Write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    const int rc = InnerOf(file)->pMethods->xWrite(InnerOf(file), buffer, amount, offset);
    // The library calls only ENOSPC a full disk; a quota used up or the
    // limit on a file's size refuses the write just as finally, and the
    // client is to be told the same.
    if (rc == SQLITE_IOERR_WRITE && (errno == EDQUOT || errno == EFBIG))
        return SQLITE_FULL;
    return rc;
}

int Truncate(sqlite3_file *file, sqlite3_int64 size)
{
    const int rc = InnerOf(file)->pMethods->xTruncate(InnerOf(file), size);
    if (SharedFile *shared = Of(file)->shared) {
        // Pages past the new end must be read (and found missing), not
        // taken from the mapping: touching them would fault the process.
        std::lock_guard growing(shared->growing);
        if (shared->size.load(std::memory_order_relaxed) > size)
            shared->size.store(size, std::memory_order_release);
    }
    return rc;
}

int Sync(sqlite3_file *file, int flags)
{
    return InnerOf(file)->pMethods->xSync(InnerOf(file), flags);
}

int FileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    return InnerOf(file)->pMethods->xFileSize(InnerOf(file), size);
}

int Lock(sqlite3_file *file, int level)
{
    return InnerOf(file)->pMethods->xLock(InnerOf(file), level);
}

int Unlock(sqlite3_file *file, int level)
{
    return InnerOf(file)->pMethods->xUnlock(InnerOf(file), level);
}

int CheckReservedLock(sqlite3_file *file, int *reserved)
{
    return InnerOf(file)->pMethods->xCheckReservedLock(InnerOf(file), reserved);
}

int FileControl(sqlite3_file *file, int op, void *arg)
{
    File *own = Of(file);
    if (op == SQLITE_FCNTL_MMAP_SIZE && own->shared) {
        // The limit is the connection's; the mapping is not. The file below
        // never maps anything of its own.
        auto *value = static_cast<sqlite3_int64 *>(arg);
        const sqlite3_int64 requested = *value;
        *value = own->limit;
        if (requested >= 0)
            own->limit = requested;
        return SQLITE_OK;
    }
    return InnerOf(file)->pMethods->xFileControl(InnerOf(file), op, arg);
}

int SectorSize(sqlite3_file *file)
{
    return InnerOf(file)->pMethods->xSectorSize(InnerOf(file));
}

int DeviceCharacteristics(sqlite3_file *file)
{
    return InnerOf(file)->pMethods->xDeviceCharacteristics(InnerOf(file));
}

int ShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **p)
{
    return InnerOf(file)->pMethods->xShmMap(InnerOf(file), region, size, extend, p);
}

int ShmLock(sqlite3_file *file, int offset, int n, int flags)
{
    return InnerOf(file)->pMethods->xShmLock(InnerOf(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file *file)
{
    InnerOf(file)->pMethods->xShmBarrier(InnerOf(file));
}

int ShmUnmap(sqlite3_file *file, int deleteFlag)
{
    return InnerOf(file)->pMethods->xShmUnmap(InnerOf(file), deleteFlag);
}

int Fetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **p)
{
    *p = nullptr;
    File *own = Of(file);
    SharedFile *shared = own->shared;
    const int64_t end = offset + amount;
    if (!shared || end > own->limit)
        return SQLITE_OK;
    if (end > shared->size.load(std::memory_order_acquire) && !Reach(own, end))
        return SQLITE_OK;
    const Mapping *mapping = shared->current.load(std::memory_order_acquire);
    if (mapping && end <= mapping->length)
        *p = const_cast<char *>(mapping->base + offset);
    return SQLITE_OK;
}

// Pages stay mapped while the file is open; asked to let go of everything
// (after another connection wrote), there is nothing to do either.
int Unfetch(sqlite3_file *, sqlite3_int64, void *)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,           Close,   Read,       Write,    Truncate, Sync,        FileSize,
    Lock,        Unlock,  CheckReservedLock,    FileControl,           SectorSize,
    DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    File *own = Of(file);
    own->base.pMethods = nullptr;
    own->shared = nullptr;
    own->limit = 0;
    sqlite3_file *inner = own->Inner();
    const int rc = s_root->xOpen(s_root, name, inner, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    // Without a mapping of its own (no descriptor to spare) the file is
    // read as usual.
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && inner->pMethods->iVersion >= 3)
        own->shared = Attach(name);
    own->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int Register()
{
    s_root = sqlite3_vfs_find(nullptr);
    s_vfs = *s_root;
    s_vfs.iVersion = std::min(s_root->iVersion, 3);
    s_vfs.szOsFile = static_cast<int>(sizeof(File)) + s_root->szOsFile;
    s_vfs.zName = kVfsName;
    s_vfs.pNext = nullptr;
    s_vfs.xOpen = Open;
    return sqlite3_vfs_register(&s_vfs, 0);
}

} // namespace

const char *VSqliteSharedMapVfs()
{
    static const int registered = Register();
    return registered == SQLITE_OK ? kVfsName : nullptr;
}

VSqliteSharedMapKeep::VSqliteSharedMapKeep(const char *path)
{
    if (!VSqliteSharedMapVfs())
        return;
    // Connections attach under the full name the library gives the file.
    std::vector<char> full(static_cast<size_t>(s_root->mxPathname) + 1);
    if ((s_root->xFullPathname(s_root, path, static_cast<int>(full.size()), full.data()) & 0xff) == SQLITE_OK)
        m_file = Attach(full.data());
}

VSqliteSharedMapKeep::~VSqliteSharedMapKeep()
{
    if (m_file)
        Detach(static_cast<SharedFile *>(m_file));
}

void VSqliteSharedMapKeep::Populate(const std::atomic<bool> &stop)
{
    auto *shared = static_cast<SharedFile *>(m_file);
    if (!shared)
        return;
    const Mapping *mapping = nullptr;
    int64_t size = 0;
    {
        std::lock_guard growing(shared->growing);
        struct stat status = {};
        if (::fstat(shared->fd, &status) != 0)
            return;
        const Mapping *current = shared->current.load(std::memory_order_relaxed);
        if (!current || current->length < status.st_size) {
            const int64_t most = s_maxHeadroom.load(std::memory_order_relaxed);
            const int64_t length =
                status.st_size + std::clamp<int64_t>(status.st_size, std::min(kMinHeadroom, most), most);
            void *base = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, shared->fd, 0);
            if (base == MAP_FAILED)
                return;
            current = new Mapping{static_cast<const char *>(base), length};
            shared->mappings.push_back(const_cast<Mapping *>(current));
            s_mappings.fetch_add(1, std::memory_order_relaxed);
            shared->current.store(current, std::memory_order_release);
        }
        mapping = current;
        // The connections' limit of a mapping (1 GB) bounds what they read
        // from it; pages past it are read with system calls.
        size = std::min<int64_t>(std::min<int64_t>(status.st_size, mapping->length), int64_t(1) << 30);
    }
    constexpr int64_t kStep = 4 << 20;
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    for (int64_t at = 0; at < size && !stop.load(std::memory_order_relaxed); at += kStep) {
        const int64_t length = (std::min(kStep, size - at) + page - 1) / page * page;
        if (::madvise(const_cast<char *>(mapping->base + at), static_cast<size_t>(length), MADV_POPULATE_READ) != 0)
            return;
    }
}

int VSqliteSharedMappings()
{
    return s_mappings.load(std::memory_order_relaxed);
}

void VSqliteSetSharedMapHeadroom(int64_t bytes)
{
    s_maxHeadroom.store(std::max<int64_t>(0, bytes));
}
