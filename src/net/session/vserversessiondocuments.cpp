// Document operations of VServerSession (file transfers are beside them).

#include "vserversession.h"

#include "vio.h"
#include "vserverrequest.h"

// The count is read only after a successful status. On failure it still holds the caller's old
// value, which need not be zero.
bool VServerSession::GetDocumentCount(int32_t hFolder, int32_t &count, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentCount);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(count);
    return status.Succeeded();
}

bool VServerSession::GetDocumentIds(int32_t hFolder, QList<int32_t> &ids, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentIds);
    m_transport->Put(hFolder);
    m_transport->GetArray(ids);
    return status.Succeeded();
}

// Handle and version together select the record, and both are sent even when the version is 0, as
// GetDocumentPlaceCached passes it. The record is read with GetBlob, the counterpart of the
// PutBlob in CreateDocument.
bool VServerSession::GetDocument(int32_t hDoc, int32_t version, VDocumentRecord &document, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocument);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetBlob(document);
    return status.Succeeded();
}

// The record passed in is const and is never updated. What the server sends back lands in the
// second record, so a caller that needs the record as the server returned it must go on with that
// one, and only after a true return.
bool VServerSession::CreateDocument(const VDocumentRecord &document, VDocumentRecord &stored, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CreateDocument);
    m_transport->PutBlob(document);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetBlob(stored);
    return status.Succeeded();
}

// The folder is put before the document, the reverse of LinkDocument. DeleteDocument(5, 12) writes
// 5 then 12, while LinkDocument(12, 5) writes 12 then 5 for the same pair, so lines must not be
// copied between the two without checking the order.
bool VServerSession::DeleteDocument(int32_t hFolder, int32_t hDoc, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteDocument);
    m_transport->Put(hFolder);
    m_transport->Put(hDoc);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::RenameDocument(int32_t hDoc, int32_t version, const QString &name, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RenameDocument);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// Both folders travel with the handle: MoveDocument(12, 5, 8) writes 12, 5, 8, naming folder 5 as
// the old one and 8 as the new one. All three are plain integers, so the compiler cannot catch an
// exchange.
bool VServerSession::MoveDocument(int32_t hDoc, int32_t hOldFolder, int32_t hNewFolder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::MoveDocument);
    m_transport->Put(hDoc);
    m_transport->Put(hOldFolder);
    m_transport->Put(hNewFolder);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::LinkDocument(int32_t hDoc, int32_t hFolder, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::LinkDocument);
    m_transport->Put(hDoc);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::ReleaseDocument(const VURL &document, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::ReleaseDocument);
    m_transport->Put(document);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The whole take record goes out in a single Put, so the caller has to fill it beforehand. Nothing
// but the status comes back.
bool VServerSession::TakeDocument(const VTakeRecord &take, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::TakeDocument);
    m_transport->Put(take);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetSubordinateDocuments(int32_t hDoc, QList<VCompoundLink> &links, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetSubordinateDocuments);
    m_transport->Put(hDoc);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(links);
    return status.Succeeded();
}

// Adding sends a complete VCompoundLink, the same type that GetSubordinateDocuments returns in its
// list. RemoveSubordinateDocument sends just two handles instead.
bool VServerSession::AddSubordinateDocument(const VCompoundLink &link, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::AddSubordinateDocument);
    m_transport->Put(link);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetVersions(int32_t hDoc, QList<VVersionRecord> &versions, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetVersions);
    m_transport->Put(hDoc);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(versions);
    return status.Succeeded();
}

// The request carries the same single handle as GetVersions. The operation code and the element
// type of the list are what differ, and they belong together: the element type decides how
// GetArray reads the reply.
bool VServerSession::GetVersionDocuments(int32_t hDoc, QList<VDocumentRecord> &documents, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetVersionDocuments);
    m_transport->Put(hDoc);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(documents);
    return status.Succeeded();
}

// DeleteVersion puts the same two values in the same order, so the operation code alone separates
// the two requests. A wrong code here would still form a complete request, but for the other
// action.
bool VServerSession::SetActiveVersion(int32_t hDoc, int32_t version, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetActiveVersion);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The received handle is passed on without being examined. A true return means that the status
// reported success, and nothing more is checked here about the handle.
bool VServerSession::FindDocumentByName(int32_t hFolder, const QString &name, int32_t &hDoc, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::FindDocumentByName);
    m_transport->Put(hFolder);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(hDoc);
    return status.Succeeded();
}

bool VServerSession::DeleteVersion(int32_t hDoc, int32_t version, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::DeleteVersion);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::SetVersionComment(int32_t hDoc, int32_t version, const QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetVersionComment);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    m_transport->PutString(text);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The template reference must go out ahead of the record blob. The reply is read as in
// CreateDocument, so the outcome is again in the returned record and not in the one passed in.
bool VServerSession::CreateDocumentFromTemplate(const VURL &templ, const VDocumentRecord &document,
                                                VDocumentRecord &stored, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CreateDocumentFromTemplate);
    m_transport->Put(templ);
    m_transport->PutBlob(document);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetBlob(stored);
    return status.Succeeded();
}

// Name and value are both strings and are told apart by position, name first. GetDocumentProperty
// sends the same handle, version and name, then takes the value from the reply instead of sending
// it.
bool VServerSession::SetDocumentProperty(int32_t hDoc, int32_t version, const QString &name, const QString &value,
                                         VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetDocumentProperty);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    m_transport->PutString(name);
    m_transport->PutString(value);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetDocumentProperty(int32_t hDoc, int32_t version, const QString &name, QString &value,
                                         VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentProperty);
    m_transport->Put(hDoc);
    m_transport->Put(version);
    m_transport->PutString(name);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(value);
    return status.Succeeded();
}

bool VServerSession::GetDocumentsByVURL(const QList<VURL> &references, VDocumentRecordArray &documents,
                                        VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentsByVURL);
    m_transport->PutArray(references);
    m_transport->GetArray(documents);
    return status.Succeeded();
}

// Resolution and comment are both strings, so exchanging them at a call or between the two
// PutString lines compiles without complaint and sends each in the other's place.
bool VServerSession::SignDocument(const VURL &document, const QString &resolution, const QString &comment,
                                  VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SignDocument);
    m_transport->Put(document);
    m_transport->PutString(resolution);
    m_transport->PutString(comment);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::RemoveSignature(const VURL &document, const QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RemoveSignature);
    m_transport->Put(document);
    m_transport->PutString(text);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetDocumentState(const VURL &document, VDocumentState &state, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentState);
    m_transport->Put(document);
    ReadReplyStatus(status);
    // The state object reads itself from the transport, whereas the other getters here let the
    // transport fill the output. The order in which its fields are read is therefore settled in
    // VDocumentState, not in this method.
    if (status.Succeeded())
        state.Get(*m_transport);
    return status.Succeeded();
}

bool VServerSession::SetDocumentFlags(const VURL &document, uint32_t flags, int32_t value, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetDocumentFlags);
    m_transport->Put(document);
    // The flags are unsigned and the value is signed. Put is resolved by the argument's type, so
    // changing a parameter type here can change what is written.
    m_transport->Put(flags);
    m_transport->Put(value);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetDocumentStatistics(const VURL &document, VDocumentStatistics &statistics,
                                           VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDocumentStatistics);
    m_transport->Put(document);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(statistics);
    return status.Succeeded();
}

// The link is named by the compound document first and its part second. Both are int32_t handles,
// so RemoveSubordinateDocument(12, 30) and (30, 12) are equally valid to the compiler but describe
// opposite links.
bool VServerSession::RemoveSubordinateDocument(int32_t hDoc, int32_t hPart, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::RemoveSubordinateDocument);
    m_transport->Put(hDoc);
    m_transport->Put(hPart);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// The number comes back as text, so whatever form the server gives it, including leading zeros,
// can be kept. Folder and kind are put in the same order as in CheckRegistrationNumber.
bool VServerSession::GetRegistrationNumber(const VURL &folder, int32_t kind, QString &number, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetRegistrationNumber);
    m_transport->Put(folder);
    m_transport->Put(kind);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(number);
    return status.Succeeded();
}

// The number is an input here and the reply holds no data beyond the status, so the verdict of the
// check is the return value itself. A false return can also stand for another failure, and the
// status object is where to look for the difference.
bool VServerSession::CheckRegistrationNumber(const VURL &folder, int32_t kind, const QString &number,
                                             VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::CheckRegistrationNumber);
    m_transport->Put(folder);
    m_transport->Put(kind);
    m_transport->PutString(number);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::SetResolution(const VResolution &resolution, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SetResolution);
    m_transport->PutBlob(resolution);
    ReadReplyStatus(status);
    return status.Succeeded();
}

// Question and answer have the same type: the first record is sent as a blob to describe what is
// wanted, and the second is filled from the reply. On failure the second is untouched, so it must
// not be taken for an answer.
bool VServerSession::GetResolution(const VResolution &wanted, VResolution &resolution, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetResolution);
    m_transport->PutBlob(wanted);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetBlob(resolution);
    return status.Succeeded();
}

// The elements are VResolution records, as in GetResolution, but they are selected by document
// reference and read as an array instead of one blob.
bool VServerSession::GetApprovals(const VURL &document, QList<VResolution> &approvals, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetApprovals);
    m_transport->Put(document);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetArray(approvals);
    return status.Succeeded();
}
