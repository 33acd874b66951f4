// Document search of VServerSession.

#include "vserversession.h"

#include "vio.h"
#include "vsearchquery.h"
#include "vserverrequest.h"

// Runs document searches on the server and looks up single objects. StartSearch sends the query
// and brings back a search number and a hit count; GetSearchResults and SaveSearchResults use that
// number with a first and last position, and EndSearch takes it when the caller is done. Nothing
// here ends a search by itself, so the caller must keep the number. GetDigest and FindObject stand
// apart and need no search number.
bool VServerSession::GetSearchResults(int32_t search, int32_t first, int32_t last, VDocumentRecordArray &documents,
                                      QStringList &fragments, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetSearchResults);
    m_transport->Put(search);
    m_transport->Put(first);
    m_transport->Put(last);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // Documents come before their fragments in the reply. The two lists are read separately,
        // and their lengths are not compared here.
        m_transport->GetArray(documents);
        m_transport->GetStringArray(fragments);
    }
    return status.Succeeded();
}

bool VServerSession::EndSearch(int32_t search, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::EndSearch);
    m_transport->Put(search);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::StartSearch(const VSearchQuery &query, int32_t &search, int32_t &hits, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::StartSearch);
    query.Put(*m_transport);
    ReadReplyStatus(status);
    if (status.Succeeded()) {
        // The search number precedes the hit count. Both are int32, so a swap would compile and
        // later requests would name the wrong search.
        m_transport->Get(search);
        m_transport->Get(hits);
    }
    return status.Succeeded();
}

bool VServerSession::SaveSearchResults(int32_t search, int32_t first, int32_t last, int32_t hFolder,
                                       VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::SaveSearchResults);
    m_transport->Put(search);
    m_transport->Put(first);
    m_transport->Put(last);
    m_transport->Put(hFolder);
    ReadReplyStatus(status);
    return status.Succeeded();
}

bool VServerSession::GetDigest(const QString &subject, int32_t count, QString &text, VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::GetDigest);
    m_transport->PutString(subject);
    m_transport->Put(count);
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->GetString(text);
    return status.Succeeded();
}

// On failure the server's code and text are replaced by -1 and one fixed text, so callers cannot
// tell a missing object from another refusal.
bool VServerSession::FindObject(const QString &name, const VURL &parent, char type, VURL &found,
                                VRequestStatus &status)
{
    VServerRequest request(*this, *m_transport, VOperation::FindObject);
    m_transport->PutString(name);
    m_transport->Put(parent);
    // Plain char may be signed or unsigned by platform; the cast fixes it as one signed byte, so
    // 'A' goes out as 65.
    m_transport->Put(static_cast<int8_t>(type));
    ReadReplyStatus(status);
    if (status.Succeeded())
        m_transport->Get(found);
    // Callers tell the user one thing whatever the server's reason.
    if (status.Failed())
        status.Set(-1, QStringLiteral("Object not found"));
    return status.Succeeded();
}
