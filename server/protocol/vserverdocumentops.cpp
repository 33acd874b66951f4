// Document requests of VServerConnection, file transfers included.

#include "vserverconnection.h"

#include "vdiskreserve.h"

#include "vservererror.h"
#include "vserverwire.h"
#include "vuploadwriter.h"

#include "vnetio.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <stdexcept>


namespace {

// Bits of the flags word in an upload header, tested one by one in PutDocumentFile: a value of 0x3
// sets both.
constexpr int32_t kUploadReplaceActive = 0x1;
constexpr int32_t kUploadFirstFile = 0x2;
constexpr int32_t kAcknowledgement = 1;
// Blocks SendFile may have unanswered before it starts reading answers. A file of eight blocks or
// fewer goes out whole before the first acknowledgement is read.
constexpr int kAcknowledgementWindow = 8;

// A reference that does not name a document names none.
int32_t DocumentOf(const VServerWire::Reference &reference)
{
    // Zero and negative ids are both refused. Call this inside Answer, which turns the
    // VServerError into a status 4 reply; thrown outside, it would leave the request handler.
    if (reference.document <= 0)
        throw VServerError::Missing();
    return reference.document;
}

} // namespace

// Shows the order the handlers below keep: read every argument, then check login and do the work
// inside Answer. An argument left unread by a refusal would be taken for the operation code of the
// next request.
void VServerConnection::GetDocumentCount()
{
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        // The result is complete before ReplyOk, so a refusal by the archive goes out in place of
        // the success status and not behind it.
        const int32_t count = static_cast<int32_t>(m_archive->FolderDocumentIds(folder, m_caller).size());
        ReplyOk();
        m_io.Put(count);
    });
}

// The reply is a bare array with no status word, so Answer is not used here: a status 4 would be
// read by the client as part of the array.
void VServerConnection::GetDocumentIds()
{
    const int32_t folder = ReadInt();
    // Without a status word there is no way to say "not logged in", so the exception leaves the
    // handler instead of becoming a reply.
    if (!m_loggedIn)
        throw std::runtime_error("document ids before login");
    QList<int32_t> ids;
    try {
        // The list is assigned only if the call returns, so a refused folder is answered with an
        // empty array, the same as a folder without documents.
        ids = m_archive->FolderDocumentIds(folder, m_caller);
    } catch (const VServerError &) {
    }
    m_io.PutArray(ids);
}

void VServerConnection::GetDocument()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    Answer([&] {
        RequireLogin();
        const VSqlStatement row = m_archive->SeenDocumentRow(id, version, m_caller);
        // Packed straight from the row into memory the connection keeps.
        m_packed.SetPosition(0);
        VArchive::PackDocumentRow(row, m_packed);
        ReplyOk();
        m_io.PutBlock(m_packed);
    });
}

// SendFile writes the whole reply itself. Answer is needed for what it throws before its first
// status, which then becomes an ordinary refusal.
void VServerConnection::GetDocumentFile()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    Answer([&] {
        RequireLogin();
        SendFile(id, version);
    });
}

// Works in two phases. Up to ReplyOk a problem is thrown and becomes status 4; after it the client
// counts on the announced number of bytes, so a read error can be told only in the final status. A
// file of 300000 bytes goes out as blocks of 131072, 131072 and 37856.
void VServerConnection::SendFile(int32_t document, int32_t version)
{
    // File below is not given the caller, so the rights are checked first, and both seeing and
    // opening are asked for.
    SeeDocument(document, VRight::See | VRight::Open);
    const VArchiveFile stored = m_archive->File(document, version);
    // The size travels as 32 bits. Without this check the cast below would turn a file of
    // 4294967296 bytes into one of 0.
    if (stored.size > 0xFFFFFFFFLL)
        throw VServerError(VReplyCode::BadTransfer, QStringLiteral("Файл слишком велик для передачи."));
    // An empty path is let through unopened. With a size of 0 nothing is read from it, and the
    // client gets an empty file.
    QFile file(stored.path);
    if (!stored.path.isEmpty() && !file.open(QIODevice::ReadOnly))
        throw VServerError(VReplyCode::Internal, QStringLiteral("Файл документа недоступен на сервере."));
    const uint32_t total = static_cast<uint32_t>(stored.size);
    // A transfer may take long; no snapshot of the archive is held meanwhile.
    m_archive->Database().EndRead();
    ReplyOk();
    m_io.Put(total);
    m_io.Put(kBlockSize);
    QByteArray buffer(kBlockSize, Qt::Uninitialized);
    bool readFailed = false;
    uint32_t left = total;
    // The acknowledgements are read a few blocks behind, so the line never
    // stands still waiting for one; they are four bytes each and cannot
    // fill the client's buffers.
    int outstanding = 0;
    // Takes one answer for one block. Any value but 1 means the two sides no longer agree on the
    // transfer, so it throws a plain runtime error and not a refusal.
    const auto takeAcknowledgement = [&] {
        int32_t acknowledgement = 0;
        m_io.Get(acknowledgement);
        if (acknowledgement != kAcknowledgement)
            throw std::runtime_error("download not acknowledged");
        --outstanding;
    };
    // An empty file skips this loop and the one after it: the client gets the status, the two
    // sizes and the final status.
    while (left > 0) {
        const uint32_t piece = qMin(left, kBlockSize);
        // The client waits for exactly this many bytes, so a file that cannot
        // be read is still sent out in full (as zeros) and the final status
        // tells the client it failed.
        StartDeadline();
        // A short read counts as a failure too, for instance when the stored file is shorter than
        // its recorded size. The flag stays set, so later blocks do not touch the file again.
        if (!readFailed && file.read(buffer.data(), piece) != piece)
            readFailed = true;
        // The whole buffer is cleared, so neither a partly read block nor the previous one goes
        // out as if it were file content.
        if (readFailed)
            buffer.fill('\0');
        m_io.PutBytes(buffer.constData(), static_cast<int32_t>(piece));
        ++outstanding;
        // After the ninth block nine are outstanding, one answer is read and eight remain; from
        // then on each block sent is paired with one answer read.
        if (outstanding > kAcknowledgementWindow)
            takeAcknowledgement();
        left -= piece;
    }
    // The remaining answers must be taken off the line before the final status, or they would be
    // read as the next operation codes.
    while (outstanding > 0)
        takeAcknowledgement();
    if (readFailed) {
        ReplyFailure(VReplyCode::Internal, QStringLiteral("Ошибка чтения файла на сервере."));
    } else {
        m_io.Put(int32_t(1));
        // The answer is out: a log that cannot be written costs no download.
        try {
            Log(VOperation::GetDocumentFile, VWorkLogRef::Document(document), QStringLiteral("Получен файл документа"));
        } catch (const VSqlError &error) {
            qWarning("work log: %s", error.what());
        }
    }
}

// Runs in three phases: the header is checked and answered inside Answer, the blocks are received
// outside it with one status each, and the commit is answered by a second Answer. The archive
// learns of the new file only in the last phase, so returning earlier leaves the document
// unchanged.
void VServerConnection::PutDocumentFile()
{
    VServerWire::UploadHeader header;
    VServerWire::GetUploadHeader(m_io, header);
    std::unique_ptr<QTemporaryFile> temp;
    int32_t document = -1;
    // Only an accepted header makes the client send blocks; after any
    // refusal the next thing on the line is its next request.
    bool accepted = false;
    Answer([&] {
        RequireLogin();
        document = DocumentOf(header.document);
        m_archive->CheckUpload(document, (header.flags & kUploadFirstFile) != 0, m_caller);
        // A block size of 0 would make every piece empty and the receiving loop endless. The upper
        // limit bounds the buffers and keeps a piece within the int32_t that GetBytes is given.
        if (header.blockSize == 0 || header.blockSize > kMaxBlockSize)
            throw VServerError(VReplyCode::BadTransfer, QStringLiteral("Недопустимый размер блока передачи."));
        // The bytes the user already stores are looked up only when the policy sets a user quota;
        // otherwise 0 is passed and the query is spared.
        VDiskReserve::CheckUpload(m_archive->UploadFolder(), header.total,
                                  Policy().userQuotaBytes > 0 ? m_archive->ContentBytesOf(m_caller.userId) : 0,
                                  Policy());
        temp = std::make_unique<QTemporaryFile>(QDir(m_archive->UploadFolder()).filePath(QStringLiteral("upload-XXXXXX")));
        // Opening is what creates the file and gives it its final name; the writer's handle and
        // the path passed to the commit both depend on it.
        if (!temp->open())
            throw VServerError(VReplyCode::Internal, QStringLiteral("Не удалось создать файл на сервере."));
        ReplyOk();
        // Answer swallows refusals, so this flag is how the code after it learns the outcome. It
        // is set last, when nothing can be refused any more.
        accepted = true;
    });
    if (!accepted)
        return;
    // Receiving takes as long as the client needs, so the read used for the checks ends here and
    // is not held across the blocks.
    m_archive->Database().EndRead();
    // From here on a broken connection throws, and the temporary file goes
    // with the QTemporaryFile: the document stays as it was. Each block is
    // answered as soon as it is in hand; the writer stores and checksums it
    // while the next one travels.
    bool writeFailed = false;
    uint32_t crc = 0;
    {
        // Buffers need hold no more than the smaller of block size and file size: 10 bytes for a
        // 10-byte file announced with 16 MiB blocks, and 1 for an empty file. The writer works on
        // the handle of the temporary file, so the enclosing scope ends it before that file is
        // closed.
        VUploadWriter writer(temp->handle(), qMax<qsizetype>(1, qMin(header.blockSize, header.total)));
        uint32_t left = header.total;
        while (left > 0) {
            const uint32_t piece = qMin(left, header.blockSize);
            QByteArray &buffer = writer.TakeBuffer();
            // Each block gets its own time: a large file may take long as a
            // whole, but never stalls.
            StartDeadline();
            m_io.GetBytes(buffer.data(), static_cast<int32_t>(piece));
            // A disk that already failed stops the client early; a later
            // failure is told in the final status.
            if (writer.Failed()) {
                // This failure takes the place of the block's own answer. The block was read in
                // full first, so the next thing on the line is a new request.
                ReplyFailure(VReplyCode::Internal, QStringLiteral("Ошибка записи файла на сервере."));
                return;
            }
            writer.Queue(piece);
            // Success here means the block was received, not that it is on disk; that is settled
            // by Finish.
            m_io.Put(VReplyStatus::Success);
            left -= piece;
        }
        // The last blocks may still be waiting to be written, so the result and the checksum are
        // taken only after Finish.
        writeFailed = !writer.Finish();
        crc = writer.Crc();
    }
    // Every block has had its answer by now, so this failure is the final status. Returning drops
    // the temporary file without a commit.
    if (writeFailed) {
        ReplyFailure(VReplyCode::Internal, QStringLiteral("Ошибка записи файла на сервере."));
        return;
    }
    VArchive::PassCommitStep(VCommitStep::Received);
    // Closing does not delete the file: a QTemporaryFile keeps it until the object is destroyed,
    // so the path stays valid for the commit.
    temp->close();
    VArchiveUpload upload;
    upload.documentId = document;
    upload.tempPath = temp->fileName();
    // The announced size is also the received one, since the loop ends only when nothing is left
    // of it.
    upload.size = header.total;
    upload.crc = crc;
    upload.fileTime = header.fileTime;
    upload.comment = header.comment;
    upload.sourcePath = header.sourcePath;
    upload.replaceActive = (header.flags & kUploadReplaceActive) != 0;
    upload.firstFile = (header.flags & kUploadFirstFile) != 0;
    // This request replies twice, for the header and for the commit. The flag still stands from
    // the first reply and is cleared so that the second Answer starts afresh.
    m_replyStarted = false;
    Answer([&] {
        m_archive->CommitUpload(upload, m_caller);
        ReplyOk();
    });
    // The reply is pushed out before the Acknowledged step is passed. A refused commit comes
    // through here as well, since Answer returns normally after it.
    m_io.Flush();
    VArchive::PassCommitStep(VCommitStep::Acknowledged);
}

void VServerConnection::CreateDocument()
{
    VArchiveDocument given;
    VServerWire::GetDocument(m_io, given);
    Answer([&] {
        RequireLogin();
        // A record that names a document stores its card; one without makes a new document.
        const VArchiveDocument created =
            given.id > 0 ? m_archive->StoreDocumentCard(given, m_caller) : m_archive->CreateDocument(given, m_caller);
        ReplyOk();
        // Sends back the record the archive returned, not the one the client gave.
        VServerWire::PutDocument(m_io, created);
    });
}

void VServerConnection::CreateDocumentFromTemplate()
{
    VServerWire::Reference source;
    VServerWire::GetReference(m_io, source);
    VArchiveDocument given;
    VServerWire::GetDocument(m_io, given);
    Answer([&] {
        RequireLogin();
        // DocumentOf runs inside Answer, so a source that names no document is refused only after
        // both records were read.
        const VArchiveDocument created =
            m_archive->CreateFromTemplate(DocumentOf(source), source.version, given, m_caller);
        ReplyOk();
        VServerWire::PutDocument(m_io, created);
    });
}

void VServerConnection::DeleteDocument()
{
    const int32_t folder = ReadInt();
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        const QStringList files = m_archive->DeleteDocument(folder, id, m_caller);
        ReplyOk();
        // Files are removed only once the archive has given up the document and returned their
        // paths; a refusal throws earlier and leaves them all in place. The client has its status
        // queued before this work starts.
        RemoveFiles(files);
    });
}

void VServerConnection::RenameDocument()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->RenameDocument(id, version, name, m_caller);
        ReplyOk();
    });
}

void VServerConnection::MoveDocument()
{
    // Three integers of the same type: the order of these reads is the wire order, and swapping
    // the folders would compile but reverse the move.
    const int32_t id = ReadInt();
    const int32_t oldFolder = ReadInt();
    const int32_t newFolder = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->MoveDocument(id, oldFolder, newFolder, m_caller);
        ReplyOk();
    });
}

void VServerConnection::LinkDocument()
{
    // The document comes before the folder here, the other way round than in DeleteDocument.
    const int32_t id = ReadInt();
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->LinkDocument(id, folder, m_caller);
        ReplyOk();
    });
}

void VServerConnection::ReleaseDocument()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    Answer([&] {
        RequireLogin();
        // Only the document of the reference counts; its version is read from the line but not
        // used.
        m_archive->ReleaseDocument(DocumentOf(reference), m_caller);
        ReplyOk();
    });
}

void VServerConnection::TakeDocument()
{
    VServerWire::Take take;
    VServerWire::GetTake(m_io, take);
    Answer([&] {
        RequireLogin();
        m_archive->TakeDocument(DocumentOf(take.document), take.intentions, take.plannedReturn, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetSubordinateDocuments()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        const QList<VArchiveCompoundLink> links = m_archive->SubordinateDocuments(id, m_caller);
        ReplyOk();
        VServerWire::PutCompoundLinks(m_io, links);
    });
}

void VServerConnection::AddSubordinateDocument()
{
    VArchiveCompoundLink link;
    VServerWire::GetCompoundLink(m_io, link);
    Answer([&] {
        RequireLogin();
        m_archive->AddSubordinateDocument(link, m_caller);
        ReplyOk();
    });
}

void VServerConnection::RemoveSubordinateDocument()
{
    // The master document comes first, then its part.
    const int32_t master = ReadInt();
    const int32_t part = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->RemoveSubordinateDocument(master, part, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetVersions()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        // Versions is not given the caller, so this check must come first. Handlers that pass
        // m_caller to the archive have no such line.
        SeeDocument(id);
        const QList<VArchiveVersion> versions = m_archive->Versions(id);
        ReplyOk();
        VServerWire::PutVersions(m_io, versions);
    });
}

void VServerConnection::GetVersionDocuments()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        // A packed array: the count, then each version's record.
        m_packed.SetPosition(0);
        // Holds the place of the count, which is known only after the rows were visited. With
        // three versions the 0 is later overwritten by 3.
        m_packed.PutInt32(0);
        int32_t count = 0;
        m_archive->VisitSeenVersionRows(id, m_caller, [&](const VSqlStatement &row) {
            VArchive::PackDocumentRow(row, m_packed);
            ++count;
        });
        // Remembers where the records end: after the count is written at the start, the position
        // must return here, or it would stand just behind the count.
        const int32_t end = m_packed.Position();
        m_packed.SetPosition(0);
        m_packed.PutInt32(count);
        m_packed.SetPosition(end);
        ReplyOk();
        m_io.PutBlock(m_packed);
    });
}

void VServerConnection::SetActiveVersion()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->SetActiveVersion(id, version, m_caller);
        ReplyOk();
    });
}

void VServerConnection::FindDocumentByName()
{
    const int32_t folder = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        SeeFolder(folder);
        const int32_t id = m_archive->FindDocumentByName(folder, name);
        // The search by name takes no caller, so the document found is checked separately. One the
        // caller may not see is refused as missing, which keeps its existence hidden.
        if (!m_archive->HasDocumentRight(id, VRight::See, m_caller))
            throw VServerError::Missing();
        ReplyOk();
        m_io.Put(id);
    });
}

void VServerConnection::DeleteVersion()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    Answer([&] {
        RequireLogin();
        // Collects the paths first, as in DeleteDocument: files go only after the archive accepted
        // the deletion.
        const QStringList files = m_archive->DeleteVersion(id, version, m_caller);
        ReplyOk();
        RemoveFiles(files);
    });
}

void VServerConnection::SetVersionComment()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    const QString text = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->SetVersionComment(id, version, text, m_caller);
        ReplyOk();
    });
}

void VServerConnection::SetDocumentProperty()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    const QString name = ReadString();
    const QString value = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->SetDocumentProperty(id, version, name, value, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetDocumentProperty()
{
    const int32_t id = ReadInt();
    const int32_t version = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        SeeDocument(id);
        const QString value = m_archive->DocumentProperty(id, version, name);
        ReplyOk();
        m_io.PutString(value);
    });
}

// Like GetDocumentIds, this replies without a status word and outside Answer, so a request before
// login throws.
void VServerConnection::GetDocumentsByVURL()
{
    QList<VServerWire::Reference> references;
    VServerWire::GetReferences(m_io, references);
    if (!m_loggedIn)
        throw std::runtime_error("documents before login");
    QList<std::pair<int32_t, int32_t>> wanted;
    // References are passed on as they came, without DocumentOf, so one that names no document
    // does not by itself refuse the whole list.
    for (const VServerWire::Reference &reference : std::as_const(references))
        wanted.append({reference.document, reference.version});
    VServerWire::PutDocuments(m_io, m_archive->DocumentsByReference(wanted, m_caller));
}

void VServerConnection::SignDocument()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    const QString resolution = ReadString();
    const QString comment = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->SignDocument(DocumentOf(reference), reference.version, resolution, comment, m_caller);
        ReplyOk();
    });
}

void VServerConnection::RemoveSignature()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    // The request carries a string that is not used, but it must be taken off the line or its
    // bytes would be read as the next operation.
    ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->RemoveSignature(DocumentOf(reference), reference.version, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetDocumentState()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    Answer([&] {
        RequireLogin();
        SeeDocument(DocumentOf(reference));
        const VArchiveSignature state = m_archive->DocumentState(DocumentOf(reference), reference.version);
        ReplyOk();
        VServerWire::PutDocumentState(m_io, state);
    });
}

void VServerConnection::SetDocumentFlags()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    const int32_t flags = ReadInt();
    // A second integer belongs to the request and is read only to keep the stream in step.
    ReadInt();
    Answer([&] {
        RequireLogin();
        // The cast keeps the bit pattern, so a flag in the top bit survives: -1 on the line
        // becomes 0xFFFFFFFF.
        m_archive->SetDocumentFlags(DocumentOf(reference), static_cast<uint32_t>(flags), m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetDocumentStatistics()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    Answer([&] {
        RequireLogin();
        SeeDocument(DocumentOf(reference));
        // Loads the record of the requested version, though only its size is sent.
        const VArchiveDocument document = m_archive->Document(DocumentOf(reference), reference.version);
        ReplyOk();
        VServerWire::PutDocumentStatistics(m_io, document.size);
    });
}

void VServerConnection::GetRegistrationNumber()
{
    // The reference names a folder here, so its folder field is used and DocumentOf, which would
    // demand a document, is not.
    VServerWire::Reference folder;
    VServerWire::GetReference(m_io, folder);
    const int32_t kind = ReadInt();
    Answer([&] {
        RequireLogin();
        const QString number = m_archive->ProposeRegistrationNumber(folder.folder, kind, m_caller);
        ReplyOk();
        m_io.PutString(number);
    });
}

void VServerConnection::CheckRegistrationNumber()
{
    VServerWire::Reference folder;
    VServerWire::GetReference(m_io, folder);
    const int32_t kind = ReadInt();
    const QString number = ReadString();
    Answer([&] {
        RequireLogin();
        // The check of the number takes no caller; without this line the answer would tell about
        // numbers in a folder the caller may not see.
        SeeFolder(folder.folder);
        // Success means "in use"; the failure 427 means the number is free.
        if (!m_archive->RegistrationNumberUsed(folder.folder, kind, number))
            throw VServerError(VReplyCode::NumberFree, QStringLiteral("Регистрационный номер не занят."));
        ReplyOk();
    });
}

void VServerConnection::SetResolution()
{
    VArchiveResolution resolution;
    VServerWire::GetResolution(m_io, resolution);
    Answer([&] {
        RequireLogin();
        m_archive->SetResolution(resolution, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetResolution()
{
    // The client sends a whole resolution record as the question, but only its document and user
    // ids are looked at.
    VArchiveResolution wanted;
    VServerWire::GetResolution(m_io, wanted);
    Answer([&] {
        RequireLogin();
        SeeDocument(wanted.documentId);
        // A user id of 0 or less asks for the caller's own resolution: for caller 7, an id of 0
        // looks up user 7, while 12 looks up user 12.
        const VArchiveResolution found =
            m_archive->Resolution(wanted.documentId, wanted.userId > 0 ? wanted.userId : m_caller.userId);
        ReplyOk();
        VServerWire::PutResolution(m_io, found);
    });
}

void VServerConnection::GetApprovals()
{
    VServerWire::Reference reference;
    VServerWire::GetReference(m_io, reference);
    Answer([&] {
        RequireLogin();
        // Approvals takes no caller either, so the right to see the document is settled before the
        // list is read.
        SeeDocument(DocumentOf(reference));
        const QList<VArchiveResolution> approvals = m_archive->Approvals(DocumentOf(reference));
        ReplyOk();
        VServerWire::PutApprovals(m_io, approvals);
    });
}
