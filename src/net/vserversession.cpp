#include "vserversession.h"

#include "vio.h"
#include "vrequesthost.h"

namespace {

const char kUnknownReply[] = "Неизвестный ответ от сервера.";
const char kIncompatibleServer[] = "Несовместимость версии сервера и клиентской части Tessivo.";

} // namespace

VServerSession::VServerSession(VIO *transport) : m_transport(transport) {}

VServerSession::~VServerSession() = default;

VSessionProgressCallback VServerSession::SetProgressCallback(VSessionProgressCallback callback)
{
    VSessionProgressCallback previous = std::move(m_progress);
    m_progress = std::move(callback);
    return previous;
}

void VServerSession::ReadReplyStatus(VRequestStatus &status)
{
    status.Clear();
    int32_t word = 0;
    m_transport->Get(word);
    if (word == kReplySuccess) {
        ReportProgress(PhaseStatusOk, 0);
        return;
    }
    if (word == kReplyFailure) {
        int32_t code = 0;
        QString text;
        m_transport->Get(code);
        m_transport->GetString(text);
        // A failure that carries code 0 would read as success and send the
        // caller on to parse results that never come.
        status.Set(code != 0 ? code : -1, text);
        ReportProgress(PhaseStatusFailed, 0);
        return;
    }
    // Whatever follows cannot be parsed: the stream is out of step with the
    // server, so the connection is given up and the next request fails on
    // it, which leads to the reconnection.
    const QString text = QString::fromUtf8(kUnknownReply);
    status.Set(-1, text);
    VRequestHost::Instance()->ReportUnknownReply(text);
    VIOThrowGuard quiet(*m_transport, 0);
    m_transport->Close();
}

bool VServerSession::CheckExtendedRequests(VRequestStatus &status)
{
    if (m_serverFlags & kFlagExtendedRequests)
        return true;
    status.Set(-1, QString::fromUtf8(kIncompatibleServer));
    return false;
}
