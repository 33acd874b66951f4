/*
 * Passes a fixed set of buffers round between one caller and one worker thread: TakeBuffer takes
 * an index from m_free, Queue puts it in m_queue, and Work writes the block and gives the index
 * back. One mutex guards the lists and flags, while the disk work runs outside it. Each TakeBuffer
 * needs its Queue before the next one, since m_taken holds a single index. The VDurable functions
 * stand apart and wrap fsync.
 */
#include "vuploadwriter.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

VUploadWriter::VUploadWriter(int descriptor, qsizetype blockSize) : m_descriptor(descriptor)
{
    const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
    m_start = at < 0 ? 0 : int64_t(at);
    m_buffers.reserve(kBuffers);
    for (int i = 0; i < kBuffers; ++i) {
        m_buffers.emplace_back(blockSize, Qt::Uninitialized);
        m_free.push_back(i);
    }
    // Started last, when the buffers and the free list it uses are complete.
    m_thread = std::thread([this] { Work(); });
}

// Work returns only once the queue is empty, so blocks still queued are written before the join
// ends.
VUploadWriter::~VUploadWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

QByteArray &VUploadWriter::TakeBuffer()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_taken = m_free.back();
    m_free.pop_back();
    return m_buffers[m_taken];
}

void VUploadWriter::Queue(qsizetype size)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Block{m_taken, size});
        m_taken = -1;
    }
    m_changed.notify_all();
}

bool VUploadWriter::Failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

bool VUploadWriter::Finish()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: while the last block is being written, only 3 of the 4 buffers
    // are free.
    m_changed.wait(lock, [this] { return m_queue.empty() && m_free.size() + (m_taken >= 0 ? 1 : 0) == m_buffers.size(); });
    return !m_failed;
}

void VUploadWriter::Work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        const Block block = m_queue.front();
        m_queue.pop_front();
        // After a failure blocks are still drained unwritten, so their buffers come back and
        // TakeBuffer does not wait forever.
        const bool skip = m_failed;
        lock.unlock();
        // The buffer belongs to this thread until it is handed back.
        const char *data = m_buffers[block.buffer].constData();
        bool written = true;
        if (!skip) {
            written = WriteAll(data, block.size);
            if (written) {
                m_crc = static_cast<uint32_t>(crc32(m_crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(block.size)));
                m_written += block.size;
                WriteBehind();
            }
        }
        lock.lock();
        if (!written)
            m_failed = true;
        m_free.push_back(block.buffer);
        m_changed.notify_all();
    }
}

// Counts from the last handover: with blocks of 3 MiB the third makes 9 MiB, past the 8 MiB
// threshold, and all 9 are handed over.
void VUploadWriter::WriteBehind()
{
#ifdef __linux__
    // Only a start: the sync at the end still makes the bytes durable, and a
    // failure here shows there.
    if (m_written - m_handed < kWriteBehind)
        return;
    ::sync_file_range(m_descriptor, m_start + m_handed, m_written - m_handed, SYNC_FILE_RANGE_WRITE);
    m_handed = m_written;
#endif
}

bool VUploadWriter::WriteAll(const char *data, qsizetype size)
{
    // write may take fewer bytes than asked, so the rest is offered again.
    while (size > 0) {
        const ssize_t done = ::write(m_descriptor, data, static_cast<size_t>(size));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0)
            return false;
        data += done;
        size -= done;
    }
    return true;
}

namespace VDurable {

bool SyncDescriptor(int descriptor)
{
    int result;
    do
        result = ::fsync(descriptor);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

namespace {
bool SyncPath(const QString &path, int flags)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = SyncDescriptor(descriptor);
    ::close(descriptor);
    return synced;
}
} // namespace

bool SyncFile(const QString &path)
{
    return SyncPath(path, O_RDONLY);
}

// O_DIRECTORY makes the open fail when the path is not a folder.
bool SyncFolder(const QString &path)
{
    return SyncPath(path, O_RDONLY | O_DIRECTORY);
}

} // namespace VDurable
