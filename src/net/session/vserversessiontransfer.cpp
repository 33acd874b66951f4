// File transfers of VServerSession: downloads answer every block with an
// acknowledgement, uploads get a status word for every block.

#include "vserversession.h"

#include "vio.h"
#include "vrequesthost.h"
#include "vserverrequest.h"
#include "vuploadheader.h"

#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int32_t kAcknowledgement = 1;

const char kBadTransfer[] = "Сервер сообщил недопустимые размеры при передаче файла.";
const char kWriteFailed[] = "Ошибка записи файла: %1";
const char kReadFailed[] = "Ошибка чтения файла: %1";
const char kTooLarge[] = "Файл слишком велик для передачи на сервер.";

// Marks the session as moving a file for as long as the blocks go, also when
// the transport gives up in the middle.
class TransferScope
{
public:
    explicit TransferScope(bool &transferring) : m_transferring(transferring), m_before(transferring)
    {
        m_transferring = true;
    }
    ~TransferScope() { m_transferring = m_before; }
    TransferScope(const TransferScope &) = delete;
    TransferScope &operator=(const TransferScope &) = delete;

private:
    bool &m_transferring;
    bool m_before;
};

std::atomic<bool> s_fullDisk{false};

// The test's full disk: the blocks of the file go to "/dev/full", whose every
// write fails as on a disk without space.
void WriteIntoFullDisk(QFileDevice &file)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        return;
    ::dup2(full, file.handle());
    ::close(full);
}

// The windows repaint between the blocks and show the progress just reported.
void KeepWindowsPainted()
{
    VRequestHost::Instance()->KeepWindowsPainted();
}

} // namespace

bool VServerSession::GetDocumentFile(int32_t hDoc, int32_t version, QIODevice &file, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentFile);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    ReadReplyStatus(status);
    if (status.Succeeded())
        ReceiveFile(file, status);
    return status.Succeeded();
}

void VServerSession::ReceiveFile(QIODevice &file, VRequestStatus &status)
{
    uint32_t total = 0;
    uint32_t blockSize = 0;
    m_transport->Get(total);
    m_transport->Get(blockSize);
    // Counting blocks needs a positive size, and each block is held in
    // memory: anything else cannot be followed, so the connection is given
    // up like any broken stream.
    if (blockSize == 0 || blockSize > kMaxTransferBlock) {
        status.Set(-1, QString::fromUtf8(kBadTransfer));
        {
            VIOThrowGuard quiet(*m_transport, 0);
            m_transport->Close();
        }
        m_transport->SetError(QStringLiteral("VServerSession::ReceiveFile(): "), VIOErrors::BadLength);
        return;
    }
    // A local failure must not leave the stream out of step: the blocks are
    // still read and acknowledged, and the status reports the failure.
    // The file grows with the blocks as they arrive: the total is the
    // server's word until its bytes are here.
    QString localError;
    m_fileWriteError = 0;
    // The system's error number is taken at once, before anything else can
    // change it: the file's own text of it is the system's English one.
    const auto failed = [&] {
        if (!localError.isEmpty())
            return;
        m_fileWriteError = errno ? errno : EIO;
        localError = file.errorString();
    };
    // A plain file may hold an older content; a device of the one writer
    // starts empty.
    QFileDevice *plain = qobject_cast<QFileDevice *>(&file);
    if (plain && (!plain->resize(0) || !plain->seek(0)))
        failed();
    if (s_fullDisk && localError.isEmpty()) {
        if (plain) {
            WriteIntoFullDisk(*plain);
        } else {
            errno = ENOSPC;
            failed();
        }
    }
    const uint32_t blocks = total / blockSize;
    const uint32_t remainder = total - blocks * blockSize;
    TransferScope transferring(m_transferring);
    ReportProgress(PhaseTransferBegins, static_cast<int32_t>(blocks));
    KeepWindowsPainted();
    QByteArray buffer(static_cast<qsizetype>(blocks > 0 ? blockSize : remainder), Qt::Uninitialized);
    const auto receive = [&](uint32_t n) {
        m_transport->GetBytes(buffer.data(), static_cast<int32_t>(n));
        if (localError.isEmpty() && file.write(buffer.constData(), n) != qint64(n))
            failed();
        m_transport->Put(kAcknowledgement);
    };
    for (uint32_t i = 0; i < blocks; ++i) {
        receive(blockSize);
        ReportProgress(PhaseBlockDone, static_cast<int32_t>(i));
        KeepWindowsPainted();
    }
    if (remainder != 0)
        receive(remainder);
    if (localError.isEmpty() && plain && !plain->flush())
        failed();
    ReportProgress(PhaseTransferEnds, 0);
    ReadReplyStatus(status);
    if (status.Succeeded() && !localError.isEmpty())
        status.Set(-1, QString::fromUtf8(kWriteFailed).arg(localError));
}

void VServerSession::SetFullDiskForTests(bool full)
{
    s_fullDisk = full;
}

void VServerSession::SetUploadBlockSize(uint32_t bytes)
{
    m_uploadBlock = std::clamp(bytes, kMinUploadBlock, kMaxUploadBlock);
}

bool VServerSession::PutDocumentFile(int32_t hDoc, QFileDevice &file, const QString &comment,
                                     const QDateTime &modified, int32_t flags, VRequestStatus &status)
{
    QDateTime time = modified;
    if (!time.isValid())
        time = file.fileTime(QFileDevice::FileModificationTime);
    return PutDocumentFile(hDoc, file, QFileInfo(file.fileName()).absoluteFilePath(), comment, time, flags, status);
}

bool VServerSession::PutDocumentFile(int32_t hDoc, QIODevice &file, const QString &sourcePath, const QString &comment,
                                     const QDateTime &modified, int32_t flags, VRequestStatus &status)
{
    const qint64 size = file.size();
    // The header counts bytes in 32 bits; a larger file would arrive cut.
    if (size < 0 || size > qint64(0xFFFFFFFFu)) {
        status.Set(-1, QString::fromUtf8(kTooLarge));
        return false;
    }
    VUploadHeader header;
    header.document.MakeDocument(hDoc, 0);
    header.sourcePath = sourcePath;
    header.comment = comment;
    QDateTime time = modified;
    if (!time.isValid())
        time = QDateTime::currentDateTime();
    header.fileTime.SetTime(time);
    header.total = static_cast<uint32_t>(size);
    header.blockSize = m_uploadBlock;
    header.flags = flags;

    VServerRequest request(*this, *m_transport, VOperation::PutDocumentFile);
    m_transport->Put(header);
    ReadReplyStatus(status);
    TransferScope transferring(m_transferring);
    if (status.Succeeded()) {
        const uint32_t blocks = header.total / header.blockSize;
        const uint32_t remainder = header.total % header.blockSize;
        ReportProgress(PhaseTransferBegins, static_cast<int32_t>(remainder ? blocks + 1 : blocks));
        KeepWindowsPainted();
        // The next block is read from the file while the server answers the
        // last one; what travels, and in which order, stays the same.
        const qsizetype bufferSize = blocks > 0 ? header.blockSize : remainder;
        QByteArray buffers[2] = {QByteArray(bufferSize, Qt::Uninitialized), QByteArray(bufferSize, Qt::Uninitialized)};
        int current = 0;
        const auto giveUp = [&]() {
            // Bytes that were never read cannot be sent; a short upload must
            // not become a version, so the connection is given up and the
            // server drops the transfer.
            status.Set(-1, QString::fromUtf8(kReadFailed).arg(file.errorString()));
            VIOThrowGuard quiet(*m_transport, 0);
            m_transport->Close();
            return false;
        };
        const auto readBlock = [&](int index, uint32_t n) { return file.read(buffers[index].data(), n) == qint64(n); };
        const uint32_t pieces = remainder ? blocks + 1 : blocks;
        const auto pieceSize = [&](uint32_t i) { return i < blocks ? header.blockSize : remainder; };
        bool sent = file.seek(0) && (pieces == 0 || readBlock(current, pieceSize(0)));
        if (!sent)
            giveUp();
        for (uint32_t i = 0; sent && i < pieces; ++i) {
            m_transport->PutBytes(buffers[current].constData(), static_cast<int32_t>(pieceSize(i)));
            const bool more = i + 1 < pieces;
            const bool nextRead = !more || readBlock(1 - current, pieceSize(i + 1));
            ReadReplyStatus(status);
            sent = status.Succeeded();
            if (!sent)
                break;
            ReportProgress(PhaseBlockDone, static_cast<int32_t>(i + 1));
            KeepWindowsPainted();
            if (!nextRead) {
                sent = giveUp();
                break;
            }
            current = 1 - current;
        }
        if (sent)
            ReadReplyStatus(status);
    }
    ReportProgress(PhaseTransferEnds, 0);
    return status.Succeeded();
}
