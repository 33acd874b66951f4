#include "vserverrequest.h"

#include "vio.h"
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
    try {
        transport.Put(operation);
    } catch (...) {
        m_session.ReportProgress(VServerSession::PhaseRequestEnds, m_operation);
        --m_session.m_busy;
        throw;
    }
}

VServerRequest::~VServerRequest()
{
    m_session.ReportProgress(VServerSession::PhaseRequestEnds, m_operation);
    --m_session.m_busy;
}
