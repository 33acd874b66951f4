#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Stores the blocks of one upload in a file and checksums them on a thread of
// its own, so the connection answers a block as soon as it is in hand and
// takes the next one off the wire while the disk works. Memory stays bounded:
// a block waits for a free buffer when the disk falls behind. Every few
// megabytes written are handed to the disk as they come, so the sync that
// ends an upload waits for the last of them only.
class VUploadWriter
{
public:
    // descriptor: an open file the writer appends to; not closed here.
    VUploadWriter(int descriptor, qsizetype blockSize);
    ~VUploadWriter();
    VUploadWriter(const VUploadWriter &) = delete;
    VUploadWriter &operator=(const VUploadWriter &) = delete;

    // A buffer of blockSize bytes for the next block; waits while every
    // buffer is queued.
    QByteArray &TakeBuffer();
    // Queues the first `size` bytes of the buffer TakeBuffer gave.
    void Queue(qsizetype size);
    // True once a write has failed; later blocks are dropped.
    bool Failed() const;
    // Waits until every queued block is written; false when a write failed.
    bool Finish();
    // The CRC-32 of everything written, valid after Finish.
    uint32_t Crc() const { return m_crc; }

    // Buffers in flight per upload.
    static constexpr int kBuffers = 4;
    // Bytes written before they are handed to the disk.
    static constexpr int64_t kWriteBehind = 8 << 20;

private:
    struct Block
    {
        int buffer = 0;
        qsizetype size = 0;
    };
    void Work();
    bool WriteAll(const char *data, qsizetype size);
    void WriteBehind();

    int m_descriptor;
    std::vector<QByteArray> m_buffers;
    std::vector<int> m_free;
    int m_taken = -1;
    std::deque<Block> m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_failed = false;
    uint32_t m_crc = 0;
    // Written, and handed to the disk, from the file's offset at the start.
    int64_t m_written = 0;
    int64_t m_handed = 0;
    int64_t m_start = 0;
    std::thread m_thread;
};

// Makes what was written to a file, or a folder's list of names, survive a
// power cut.
namespace VDurable {
bool SyncDescriptor(int descriptor);
bool SyncFile(const QString &path);
bool SyncFolder(const QString &path);
} // namespace VDurable
