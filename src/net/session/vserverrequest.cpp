#include "vserverrequest.h"

#include "vio.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vnetio.h"
#include "vrequesthost.h"
#include "vserversession.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcRequest, "tessivo.session", QtCriticalMsg)

} // namespace

VServerRequest::VServerRequest(VServerSession &session, VIO &transport, int32_t operation)
    : m_session(session), m_operation(operation)
{
    // Started from the painting between the blocks of a transfer: the
    // transfer cannot go on until this returns, so waiting for it would never
    // end, and writing now would tear its stream apart. Nothing is sent; the
    // caller's work is abandoned (the application drops this failure).
    if (m_session.m_busy > 0 && m_session.m_transferring) {
        ++m_session.m_refusedRequests;
        qCWarning(lcRequest) << "request" << operation << "refused: started during a file transfer";
        throw VIOException(VIOErrors::SessionBusy, QStringLiteral("VServerRequest::VServerRequest(): "),
                           VIOErrors::FormatError(VIOErrors::SessionBusy, VIOErrors::Russian));
    }
    // The request that keeps the count raised lives further down this same
    // stack, so only events (or the reconnection resetting the count) can end
    // the wait.
    while (m_session.m_busy > 0) {
        VRequestHost *host = VRequestHost::Instance();
        host->PumpEvents();
        for (int32_t count = 0; m_session.m_busy > 0 && host->OnIdle(count); ++count) {
        }
    }
    ++m_session.m_busy;
    m_session.ReportProgress(VServerSession::PhaseRequestBegins, m_operation);
    m_net = dynamic_cast<VNetIO *>(&transport);
    if (m_net)
        m_net->BeginBatch();
    try {
        transport.Put(operation);
    } catch (...) {
        End();
        throw;
    }
}

VServerRequest::~VServerRequest()
{
    End();
}

void VServerRequest::End()
{
    if (m_net) {
        // A failure shows at the next request, as it would have on a send
        // of its own; a destructor must not throw.
        VIOThrowGuard quiet(*m_net, 0);
        m_net->Flush();
    }
    m_session.ReportProgress(VServerSession::PhaseRequestEnds, m_operation);
    --m_session.m_busy;
}
