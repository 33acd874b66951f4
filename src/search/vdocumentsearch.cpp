/*
 * Holds one server result set by its handle and brings its hits to the client. A search runs as
 * EndOpen, Start, then FetchAll or SaveTo. Start overwrites the handle without ending an earlier
 * set, so EndOpen has to come first.
 */
#include "vdocumentsearch.h"

#include "vclientcontext.h"
#include "vserversession.h"

VDocumentSearch::VDocumentSearch(VServerSession *session) : m_session(session) {}

VDocumentSearch::~VDocumentSearch()
{
    // Nobody is left to hear of a failure, so the status is dropped.
    VRequestStatus status;
    EndOpen(status);
}

VServerSession *VDocumentSearch::Session(VRequestStatus &status) const
{
    VServerSession *session = m_session;
    if (!session) {
        session = VClientContext::CurrentSession();
    }
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    return session;
}

bool VDocumentSearch::EndOpen(VRequestStatus &status)
{
    if (m_handle == -1)
        return true;
    // The handle is forgotten before the request, so a failed end is not tried again by the
    // destructor.
    const int32_t handle = m_handle;
    m_handle = -1;
    VServerSession *session = Session(status);
    return session && session->EndSearch(handle, status);
}

bool VDocumentSearch::Start(const VSearchQuery &query, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    if (!session)
        return false;
    int32_t handle = -1;
    int32_t count = 0;
    if (!session->StartSearch(query, handle, count, status))
        return false;
    m_handle = handle;
    m_count = count;
    return true;
}

bool VDocumentSearch::FetchAll(VRequestStatus &status)
{
    m_records.clear();
    m_fragments.clear();
    if (m_handle == -1 || m_count <= 0)
        return true;
    VServerSession *session = Session(status);
    // The range is inclusive: 5 hits ask for 0 to 4. Locals receive the answer, so a failure
    // leaves both members empty.
    VDocumentRecordArray records;
    QStringList fragments;
    if (!session || !session->GetSearchResults(m_handle, 0, m_count - 1, records, fragments, status))
        return false;
    m_records = std::move(records);
    m_fragments = std::move(fragments);
    return true;
}

bool VDocumentSearch::SaveTo(int32_t hFolder, VRequestStatus &status)
{
    VServerSession *session = Session(status);
    return session && session->SaveSearchResults(m_handle, 0, m_count - 1, hFolder, status);
}
