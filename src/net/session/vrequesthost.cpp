#include "vrequesthost.h"

#include "vhooks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcSession, "tessivo.session")

VRequestHost g_defaultHost;

} // namespace

void VRequestHost::PumpEvents()
{
    // Without an application object nothing can ever lower the busy count.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool VRequestHost::OnIdle(int32_t)
{
    return false;
}

void VRequestHost::ReportUnknownReply(const QString &text)
{
    qCWarning(lcSession).noquote() << text;
}

VRequestHost *VRequestHost::Instance()
{
    VRequestHost *host = VHooks::Get(&VHooks::Values::requestHost);
    return host ? host : &g_defaultHost;
}

void VRequestHost::SetInstance(VRequestHost *host)
{
    VHooks::Set(&VHooks::Values::requestHost, host);
}
