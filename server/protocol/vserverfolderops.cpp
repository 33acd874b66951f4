// Folder requests of VServerConnection.

#include "vserverconnection.h"

#include "vservererror.h"
#include "vserverwire.h"
#include "vpackedarraystream.h"

#include "vdocumentrecord.h"

#include "vnetio.h"

#include <QElapsedTimer>

void VServerConnection::DeleteFolder()
{
    const int32_t folder = ReadInt();
    const int32_t parent = ReadInt();
    Answer([&] {
        RequireLogin();
        const QStringList files = m_archive->DeleteFolder(folder, parent, m_caller);
        ReplyOk();
        RemoveFiles(files);
    });
}

void VServerConnection::RenameFolder()
{
    const int32_t folder = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->RenameFolder(folder, name, m_caller);
        ReplyOk();
    });
}

void VServerConnection::CreateFolder()
{
    const int32_t parent = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        const VArchiveFolder folder = m_archive->CreateFolder(parent, name, m_caller);
        ReplyOk();
        VServerWire::PutFolder(m_io, folder);
    });
}

void VServerConnection::MoveFolder()
{
    const int32_t folder = ReadInt();
    const int32_t oldParent = ReadInt();
    const int32_t newParent = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->MoveFolder(folder, oldParent, newParent, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetSubFolders()
{
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        // Handle 0 names the archive's root above every top folder; its
        // sub-folders are the top folders the caller may see.
        const QList<VArchiveFolder> folders = m_archive->SubFolders(folder == 0 ? -1 : folder, m_caller);
        ReplyOk();
        VServerWire::PutFolders(m_io, folders);
    });
}

void VServerConnection::GetFolder()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        if (id == 0) {
            // The archive's root is shown to administrators only, as the
            // server node at the top of their tree.
            if (!m_caller.isAdmin)
                throw VServerError::AccessDenied();
            VArchiveFolder root;
            root.id = 0;
            root.parentId = -1;
            root.subFolderCount = static_cast<int32_t>(m_archive->SubFolders(-1).size());
            ReplyOk();
            VServerWire::PutFolder(m_io, root);
            return;
        }
        SeeFolder(id);
        const VArchiveFolder folder = m_archive->Folder(id, m_caller);
        ReplyOk();
        VServerWire::PutFolder(m_io, folder);
    });
}

void VServerConnection::GetParentFolder()
{
    const int32_t id = ReadInt();
    Answer([&] {
        RequireLogin();
        SeeFolder(id);
        const int32_t parent = m_archive->ParentFolder(id);
        ReplyOk();
        m_io.Put(parent);
    });
}

void VServerConnection::LinkFolder()
{
    const int32_t folder = ReadInt();
    const int32_t target = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->LinkFolder(folder, target, m_caller);
        ReplyOk();
    });
}

void VServerConnection::SetFolderWorkingDir()
{
    const int32_t folder = ReadInt();
    const QString path = ReadString();
    Answer([&] {
        RequireLogin();
        m_archive->SetFolderWorkingDir(folder, path, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetFolderWorkingDir()
{
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        SeeFolder(folder);
        const QString path = m_archive->FolderWorkingDir(folder);
        ReplyOk();
        m_io.PutString(path);
    });
}

void VServerConnection::GetFolderWorkingDirTime()
{
    const int32_t folder = ReadInt();
    Answer([&] {
        RequireLogin();
        SeeFolder(folder);
        const QDateTime time = m_archive->FolderWorkingDirTime(folder);
        ReplyOk();
        VServerWire::PutTime(m_io, time);
    });
}

void VServerConnection::GetFolderDocumentIds()
{
    const int32_t folder = ReadInt();
    ReadInt(); // flags: every document is listed
    Answer([&] {
        RequireLogin();
        const QList<int32_t> ids = m_archive->FolderDocumentIds(folder, m_caller);
        ReplyOk();
        m_io.PutArray(ids);
    });
}

void VServerConnection::SetFolderFlags()
{
    const int32_t folder = ReadInt();
    const int32_t flags = ReadInt();
    Answer([&] {
        RequireLogin();
        m_archive->SetFolderFlags(folder, flags, m_caller);
        ReplyOk();
    });
}

void VServerConnection::GetFolderDocuments()
{
    const int32_t folder = ReadInt();
    ReadInt(); // flags: every document is listed
    Answer([&] {
        RequireLogin();
        SendFolderDocuments(folder, true);
    });
}

void VServerConnection::GetFolderStatistics()
{
    const int32_t folder = ReadInt();
    ReadString(); // what to count: the server always counts everything
    Answer([&] {
        RequireLogin();
        const QString text = m_archive->FolderStatistics(folder, m_caller);
        ReplyOk();
        m_io.PutString(text);
    });
}

void VServerConnection::FindFolderByName()
{
    const int32_t parent = ReadInt();
    const QString name = ReadString();
    Answer([&] {
        RequireLogin();
        SeeFolder(parent);
        // "No such folder" has a code of its own, which clients test; a folder
        // the caller may not see is not there either.
        const int32_t found = m_archive->FindFolderByName(parent, name);
        if (found == -1 || !m_archive->CanReadFolder(found, m_caller))
            throw VServerError(VReplyCode::FolderNotFound, QStringLiteral("Папка не найдена."));
        ReplyOk();
        m_io.Put(found);
    });
}

void VServerConnection::GetFolderDocumentList()
{
    const int32_t folder = ReadInt();
    if (!m_loggedIn)
        throw std::runtime_error("document list before login");
    // No status word: a folder that cannot be listed yields an empty list.
    SendFolderDocuments(folder, false);
}

void VServerConnection::SendFolderDocuments(int32_t folder, bool withStatus)
{
    // The records are packed as they are read into memory the connection
    // keeps, up to one piece of a streamed list: a list that fits, as most
    // folders' lists do, is read once and sent whole. A longer one tells its
    // count and length from the documents' index (list_bytes) and its rows
    // leave as they are read on (the same snapshot), so its first piece is on
    // its way before the rest is read and the list needs no more memory than
    // a piece however long it is.
    m_packed.SetPosition(0);
    m_packed.PutInt32(0); // the count, once known
    int32_t count = 0;
    bool whole = true;
    int32_t goOnAfter = 0;
    VArchive::PackedListSize size;
    try {
        const std::optional<int32_t> stopped =
            m_archive->TakeFolderDocumentRows(folder, m_caller, [&](const VSqlStatement &row) {
                if (m_packed.Position() >= VPackedArrayStream::kPiece)
                    return false;
                VArchive::PackDocumentRow(row, m_packed);
                ++count;
                return true;
            });
        whole = !stopped;
        goOnAfter = stopped.value_or(0);
        if (!whole)
            size = m_archive->FolderDocumentListSize(folder, m_caller);
    } catch (const VServerError &) {
        if (withStatus)
            throw;
        // An empty list instead.
        m_packed.SetPosition(4);
        count = 0;
        whole = true;
    }
    if (withStatus)
        ReplyOk();
    m_replyStarted = true;
    if (whole) {
        const int32_t end = m_packed.Position();
        m_packed.SetPosition(0);
        m_packed.PutInt32(count);
        m_packed.SetPosition(end);
        m_io.PutBlock(m_packed);
        return;
    }
    VPackedArrayStream stream(m_io, size.count, size.bytes);
    stream.AppendPacked(m_packed.Data() + 4, m_packed.Position() - 4, count);
    m_archive->VisitFolderDocumentRows(
        folder, m_caller,
        [&](const VSqlStatement &row) {
            if (stream.Appended() >= size.count)
                throw std::runtime_error("list grew while it was sent");
            stream.Append(VArchive::PackedDocumentRow{row});
        },
        goOnAfter);
    stream.Finish();
}

void VServerConnection::FindFolder()
{
    const QString name = ReadString();
    const int32_t start = ReadInt();
    const int32_t limit = ReadInt();
    Answer([&] {
        RequireLogin();
        QElapsedTimer spent;
        spent.start();
        int32_t total = 0;
        const QList<int32_t> found =
            m_archive->FindFolders(name, qMax(0, start), qBound(0, limit, 65536), total, m_caller);
        ReplyOk();
        m_io.Put(found.isEmpty() ? int32_t(-1) : found.constFirst());
        m_io.Put(total);
        // The client adds the whole seconds the server spent to its own wait.
        m_io.Put(static_cast<int32_t>(spent.elapsed() / 1000));
        m_io.PutArray(found);
    });
}
