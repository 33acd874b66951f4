/*
 * Supplies the fallback behaviour of the session's host and the slot through which another host
 * takes its place. Instance() asks the slot on each call, so callers that keep the pointer would
 * not notice a later SetInstance.
 */
#include "vrequesthost.h"

#include "vhooks.h"
#include "vioexception.h"
#include "vpaintpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

namespace {

// Messages below critical are off by default, so the warnings logged here appear only when logging
// rules enable them.
Q_LOGGING_CATEGORY(lcSession, "tessivo.session", QtCriticalMsg)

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

void VRequestHost::KeepWindowsPainted()
{
    VPaintPump::KeepWindowsPainted();
}

void VRequestHost::ReportUnknownReply(const QString &text)
{
    qCWarning(lcSession).noquote() << text;
}

void VRequestHost::ConnectionFailed(const VIOException &failure)
{
    qCWarning(lcSession).noquote() << "connection failed:" << failure.Where();
}

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VRequestHost *> &Slot()
{
    // Built on the first call, so a host can be registered during static initialisation.
    static VHookSlot<VRequestHost *> slot;
    return slot;
}

} // namespace

VRequestHost *VRequestHost::Instance()
{
    VRequestHost *host = Slot().Get();
    return host ? host : &g_defaultHost;
}

void VRequestHost::SetInstance(VRequestHost *host)
{
    Slot().Set(host);
}
