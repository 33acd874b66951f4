#include "vserverrequest.h"

#include "vio.h"
#include "vnetio.h"
#include "vrequesthost.h"
#include "vserversession.h"

VServerRequest::VServerRequest(VServerSession &session, VIO &transport, int32_t operation)
    : m_session(session), m_operation(operation)
{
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
