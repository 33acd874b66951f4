/*
 * Connects the command channel to the running application: its callbacks answer for readiness,
 * folder refresh, the frame window and the audit path out of the main frame and the settings.
 * Start installs the dispatcher ties, checks the switch, then builds the channel and puts it on
 * the bus. RememberStartupForeground has to run before Start, which copies the stored window into
 * the channel.
 */
#include "vcommandchannelui.h"
#include "vdiagnostics.h"

#include "cclientapp.h"
#include "cmainframe.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcommandchannel.h"
#include "vforegroundwindows.h"
#include "vinifile.h"
#include "vopeninterface.h"

#include <QDir>
#include <QtDebug>

namespace VCommandChannelUi {

namespace {

// Holds 0 until RememberStartupForeground stores a window.
uint64_t &StartupForeground()
{
    static uint64_t window = 0;
    return window;
}

} // namespace

void RememberStartupForeground() { StartupForeground() = VForegroundWindows::Desktop().ActiveWindow(); }

bool IsEnabled()
{
    const VClientSettings *settings = VClientSettings::Instance();
    // Without settings or an ini path the service counts as enabled, in line with the default of 1
    // passed below.
    if (!settings || settings->m_clientIniPath.isEmpty())
        return true;
    return VProfile::GetInt(settings->m_clientIniPath, QStringLiteral("OpenInterface"), QStringLiteral("Enabled"), 1)
           != 0;
}

QString AuditLogPath()
{
    const VClientSettings *settings = VClientSettings::Instance();
    if (!settings || settings->m_profileFolder.isEmpty())
        return QString();
    return QDir(settings->m_profileFolder).filePath(QStringLiteral("OpenInterface.log"));
}

void InstallDispatcherTies()
{
    OpenInterface::SetMainWindowExchange([](void *window) -> void * {
        CClientApp *app = CClientApp::Instance();
        if (!app)
            return nullptr;
        return app->ExchangeMainWidget(static_cast<QWidget *>(window));
    });
}

void RemoveDispatcherTies()
{
    OpenInterface::SetMainWindowExchange(nullptr);
}

std::unique_ptr<VCommandChannel> Start()
{
    // Comes before the switch check, so the ties are in place even when the service is off or
    // fails to start.
    InstallDispatcherTies();
    if (!IsEnabled())
        return nullptr;
    VCommandChannel::Environment environment;
    // The frame is looked up at each call, not captured; while there is none, the answer is "not
    // ready".
    environment.ready = [] {
        CMainFrame *frame = CMainFrame::Instance();
        return frame && frame->HandleWindowMessage(RWM_IS_CLIENT_READY_FOR_OI_COMMAND, 0, 0) != 0;
    };
    environment.addToRefresh = [](int32_t folder) {
        if (CMainFrame *frame = CMainFrame::Instance())
            frame->AddToOpenInterfaceRefresh(folder);
    };
    environment.frameWindow = [] { return VForegroundWindows::Desktop().WindowOf(CMainFrame::Instance()); };
    environment.auditLog = AuditLogPath;
    auto channel = std::make_unique<VCommandChannel>(std::move(environment));
    channel->SetStartupForeground(StartupForeground());
    if (!channel->Start()) {
        qCWarning(lcDiagnostics).noquote() << "external commands not available:" << channel->Problem();
        return nullptr;
    }
    return channel;
}

} // namespace VCommandChannelUi
