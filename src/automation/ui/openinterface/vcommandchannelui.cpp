#include "vcommandchannelui.h"

#include "cclientapp.h"
#include "cmainframe.h"
#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcommandchannel.h"
#include "vdocumentrecord.h"
#include "vforegroundwindows.h"
#include "vinifile.h"
#include "vmarkuptext.h"
#include "vopeninterface.h"
#include "vserversession.h"

#include <QDir>
#include <QtDebug>

namespace VCommandChannelUi {

namespace {

uint64_t &StartupForeground()
{
    static uint64_t window = 0;
    return window;
}

// The verbs of local files first find the file in the local file cache and
// read the document's record; the user is told when either fails.
bool LookUpLocalFile(const QString &path)
{
    VClientContext *context = VClientContext::Instance();
    auto *cache = context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
    VCacheKey key;
    if (!cache || !cache->FindKeyByPath(path, key)) {
        AskUser(EscapeMarkup(QStringLiteral("Документ \"%1\" отсутствует в архиве!").arg(path)), QString(),
                VMB::Ok | VMB::IconHand);
        return false;
    }
    VDocumentRecord record;
    VRequestStatus status;
    VServerSession *session = context->ServerSession();
    if (!session || !session->GetDocumentInfo(key.hDoc, 0, record, status)) {
        AskUser(EscapeMarkup(QStringLiteral("Невозможно показать карточку документа \"%1\".\n%2")
                                 .arg(path, status.GetText())),
                QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    return true;
}

} // namespace

void RememberStartupForeground() { StartupForeground() = VForegroundWindows::Desktop().ActiveWindow(); }

bool IsEnabled()
{
    const VClientSettings *settings = VClientSettings::Instance();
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
    OpenInterface::SetDocumentLookup(LookUpLocalFile);
}

void RemoveDispatcherTies()
{
    OpenInterface::SetMainWindowExchange(nullptr);
    OpenInterface::SetDocumentLookup(nullptr);
}

std::unique_ptr<VCommandChannel> Start()
{
    InstallDispatcherTies();
    if (!IsEnabled())
        return nullptr;
    VCommandChannel::Environment environment;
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
        qWarning().noquote() << "external commands not available:" << channel->Problem();
        return nullptr;
    }
    return channel;
}

} // namespace VCommandChannelUi
