/*
 * Keeps the client's shared connection state and passes calls on to the main window and the status
 * bar. Messages for the main window go through a target ref copied under a mutex. The status bar
 * calls use a plain pointer without a lock and do nothing while it is null. Setting or deleting
 * the session raises a serial, by which readers notice that what they hold came from an earlier
 * one.
 */
#include "vclientcontext.h"

#include "vclientsettings.h"
#include "vhooks.h"
#include "vserversession.h"

#include "vservertime.h"

#include "vaskuser.h"
#include "vstringtable.h"

#include <QDateTime>

VClientContext::VClientContext()
{
    // VClientGlobals registers this object only after the constructor returns, so a message about
    // an unreadable zone is shown before Instance() can return it.
    ReadTimeZone();
}

VClientContext::~VClientContext()
{
    // Left to the compiler, the members would go in reverse order of declaration, the session
    // last; here it goes while the file cache and the profile still exist.
    m_serverSession.reset();
    m_fileCache.reset();
    m_profile.reset();
}

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VClientContext *> &Slot()
{
    // Built on first use, so it does not depend on the order of static initialisation.
    static VHookSlot<VClientContext *> slot;
    return slot;
}

} // namespace

VClientContext *VClientContext::Instance()
{
    return Slot().Get();
}

VServerSession *VClientContext::CurrentSession()
{
    const VClientContext *context = Instance();
    return context ? context->ServerSession() : nullptr;
}

void VClientContext::SetInstance(VClientContext *context)
{
    Slot().Set(context);
}

void VClientContext::SetMainWindow(VMainFrameInterface *frame, VMessageTarget *hub)
{
    QMutexLocker lock(&m_mainWindowMutex);
    m_mainWindow = frame;
    m_mainWindowTarget = VMessageTargetRef(hub);
}

VMainFrameInterface *VClientContext::MainWindow() const
{
    QMutexLocker lock(&m_mainWindowMutex);
    return m_mainWindow;
}

VMessageTargetRef VClientContext::MainWindowTarget() const
{
    QMutexLocker lock(&m_mainWindowMutex);
    return m_mainWindowTarget;
}

VLResult VClientContext::SendToMainWindow(VMessageId id, VWParam wParam, VLParam lParam) const
{
    // The mutex is released before Send runs. QMutex is not recursive, so a handler calling
    // MainWindow() on this thread would otherwise deadlock.
    return VWindowMessages::Send(MainWindowTarget(), id, wParam, lParam);
}

bool VClientContext::PostToMainWindow(VMessageId id, VWParam wParam, VLParam lParam) const
{
    return VWindowMessages::Post(MainWindowTarget(), id, wParam, lParam);
}

VLResult VClientContext::SendToMainWindow(const VWindowMessage &message) const
{
    return SendMessageTo(MainWindowTarget(), message);
}

bool VClientContext::PostToMainWindow(const VWindowMessage &message) const
{
    return PostMessageTo(MainWindowTarget(), message);
}

void VClientContext::SetServerSession(VOwnedPtr<VServerSession> session)
{
    m_serverSession = std::move(session);
    // Raised for a null session too.
    ++s_sessionSerial;
    const VClientSettings *settings = VClientSettings::Instance();
    // Without settings, or with a size of 0 or less, the session keeps its own block size.
    if (m_serverSession && settings && settings->UploadBlockSize() > 0)
        m_serverSession->SetUploadBlockSize(static_cast<uint32_t>(settings->UploadBlockSize()));
}

void VClientContext::DeleteServerSession()
{
    m_serverSession.reset();
    ++s_sessionSerial;
}

void VClientContext::SetFileCache(VOwnedPtr<VFileCacheInterface> cache)
{
    m_fileCache = std::move(cache);
}

void VClientContext::SetCurrentProfile(VOwnedPtr<VConnectionProfile> profile)
{
    m_profile = std::move(profile);
}

void VClientContext::ClearStatusText()
{
    if (m_statusBar)
        m_statusBar->ClearMessageText();
}

void VClientContext::SetStatusText(const QString &text)
{
    if (m_statusBar)
        m_statusBar->SetMessageText(text);
}

QString VClientContext::StatusText() const
{
    return m_statusBar ? m_statusBar->MessageText() : QString();
}

void VClientContext::SetStatusBar(VStatusBarInterface *statusBar)
{
    m_statusBar = statusBar;
    // Replays a text given before the bar existed; an empty one is not sent.
    if (m_statusBar && !m_standingStatusText.isEmpty())
        m_statusBar->SetStandingText(m_standingStatusText);
}

void VClientContext::SetStandingStatusText(const QString &text)
{
    // Stored even without a bar, so that SetStatusBar can hand it over later.
    m_standingStatusText = text;
    if (m_statusBar)
        m_statusBar->SetStandingText(text);
}

void VClientContext::SetStatusTextId(int32_t stringId)
{
    if (m_statusBar)
        m_statusBar->SetMessageTextId(stringId);
}

void VClientContext::SetProgress(int32_t mode, int32_t value)
{
    if (m_statusBar)
        m_statusBar->SetProgress(mode, value);
}

void VClientContext::SetPaneState(int32_t pane, int32_t state)
{
    if (m_statusBar)
        m_statusBar->SetPaneState(pane, state);
}

void VClientContext::SetPaneText(int32_t pane, const QString &text)
{
    if (m_statusBar)
        m_statusBar->SetPaneText(pane, text);
}

void VClientContext::ReadTimeZone(const QTimeZone &zone)
{
    // The current time goes along because a zone's offset can differ between dates.
    m_timeZone = VTimeZoneInfo::FromZone(zone, QDateTime::currentSecsSinceEpoch());
    // Server times are converted with the zone read here; without one they travel unshifted.
    VServerTime::SetTimeZone(m_timeZone.state != VTimeZoneInfo::Unavailable ? zone : QTimeZone());
    // The zone is stored and passed on by now, so the message only informs and the caller carries
    // on.
    if (m_timeZone.state != VTimeZoneInfo::Unavailable)
        return;
    // The system gives no error code or text for a zone it cannot read.
    AskUser(FormatResString(63532, {0, QString()}), QString(),
            VMB::Ok | VMB::IconHand);
}
