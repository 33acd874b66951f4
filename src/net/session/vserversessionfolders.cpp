// Folder operations of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vserverrequest.h"

// The folder is put before its parent, unlike DeleteDocument, where the containing folder comes
// first. DeleteFolder(7, 3) writes 7 then 3, asking to delete 7 under parent 3.
bool VServerSession::DeleteFolder(int32_t hFolder, int32_t hParent, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteFolder);
    m_transport->Put(hFolder);
    m_transport->Put(hParent);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::RenameFolder(int32_t hFolder, const QString &name, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RenameFolder);
    m_transport->Put(hFolder);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The new folder's record comes back in the reply, so the caller learns its details without a
// further GetFolder call. Folder records are read with Get, while document records use GetBlob;
// the two are not interchangeable.
bool VServerSession::CreateFolder(int32_t hParent, const QString &name, VFolderRecord &folder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CreateFolder);
    m_transport->Put(hParent);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(folder);
    return status.Succeeded();
}

// The old parent is sent as well as the new one, in that order after the folder itself.
// MoveFolder(7, 3, 9) writes 7, 3, 9.
bool VServerSession::MoveFolder(int32_t hFolder, int32_t hOldParent, int32_t hNewParent, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::MoveFolder);
    m_transport->Put(hFolder);
    m_transport->Put(hOldParent);
    m_transport->Put(hNewParent);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetSubFolders(int32_t hFolder, VFolderRecordArray &folders, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetSubFolders);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // The reply is read into a QList first, since the caller's array is a different type, and
        // then copied over by iterator range. The assignment replaces the former contents instead
        // of appending: an array of 5 entries holds 2 after a reply of 2 records, and none after
        // an empty one.
        QList<VFolderRecord> records;
        m_transport->GetArray(records);
        folders = VFolderRecordArray(records.cbegin(), records.cend());
    }
    return status.Succeeded();
}

bool VServerSession::GetFolder(int32_t hFolder, VFolderRecord &folder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolder);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(folder);
    return status.Succeeded();
}

// Only the parent's handle is returned. A caller that needs its record has to pass that handle to
// GetFolder in a second request.
bool VServerSession::GetParentFolder(int32_t hFolder, int32_t &hParent, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetParentFolder);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(hParent);
    return status.Succeeded();
}

bool VServerSession::LinkFolder(int32_t hFolder, int32_t hTarget, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::LinkFolder);
    m_transport->Put(hFolder);
    m_transport->Put(hTarget);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::SetFolderWorkingDir(int32_t hFolder, const QString &path, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetFolderWorkingDir);
    m_transport->Put(hFolder);
    m_transport->PutString(path);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetFolderWorkingDir(int32_t hFolder, QString &path, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderWorkingDir);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(path);
    return status.Succeeded();
}

// The time is fetched by a request separate from GetFolderWorkingDir. A caller that uses both
// calls gets two answers, and the folder may have changed between them.
bool VServerSession::GetFolderWorkingDirTime(int32_t hFolder, VServerTime &time, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderWorkingDirTime);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(time);
    return status.Succeeded();
}

// The handle and flags are put just as in GetFolderDocuments, but the reply is read as bare
// integers. Ids and full records are distinct replies, so the operation code and the list type
// must be changed together.
bool VServerSession::GetFolderDocumentIds(int32_t hFolder, int32_t flags, QList<int32_t> &ids, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderDocumentIds);
    m_transport->Put(hFolder);
    m_transport->Put(flags);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(ids);
    return status.Succeeded();
}

// The flags are a signed int32_t here, while SetDocumentFlags takes them unsigned and adds a
// separate value. This request carries no such value.
bool VServerSession::SetFolderFlags(int32_t hFolder, int32_t flags, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetFolderFlags);
    m_transport->Put(hFolder);
    m_transport->Put(flags);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetFolderDocuments(int32_t hFolder, int32_t flags, VDocumentRecordArray &documents,
                                        VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderDocuments);
    m_transport->Put(hFolder);
    m_transport->Put(flags);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(documents);
    return status.Succeeded();
}

// The string sent selects what is reported, and the answer is a single text that is handed over
// unparsed. GetDocumentStatistics, by contrast, fills a structure.
bool VServerSession::GetFolderStatistics(int32_t hFolder, const QString &what, QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderStatistics);
    m_transport->Put(hFolder);
    m_transport->PutString(what);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(text);
    return status.Succeeded();
}

// The search is given one parent handle, and the result is one handle, assigned only on success.
// After a false return it still holds whatever the caller put there.
bool VServerSession::FindFolderByName(int32_t hParent, const QString &name, int32_t &hFolder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::FindFolderByName);
    m_transport->Put(hParent);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(hFolder);
    return status.Succeeded();
}

bool VServerSession::GetFolderDocumentList(int32_t hFolder, VDocumentRecordArray &documents, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetFolderDocumentList);
    m_transport->Put(hFolder);
    m_transport->GetArray(documents);
    return status.Succeeded();
}

bool VServerSession::FindFolder(const QString &name, int32_t value1, int32_t value2, int32_t &hFolder,
                                int32_t &result1, int32_t &result2, QList<int32_t> &found, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::FindFolder);
    // The name goes before the two numbers, whereas FindFolderByName puts its number first.
    m_transport->PutString(name);
    m_transport->Put(value1);
    m_transport->Put(value2);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // The four results must be taken in this order, as each read starts where the one before
        // it stopped. With a reply of 7, 1, 2 and a list, the handle becomes 7 and the two results
        // 1 and 2; leaving out one read would shift the rest. On failure none of the four is
        // assigned.
        m_transport->Get(hFolder);
        m_transport->Get(result1);
        m_transport->Get(result2);
        m_transport->GetArray(found);
    }
    return status.Succeeded();
}
