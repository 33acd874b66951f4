#pragma once

#include "vownedptr.h"
#include "vprotocol.h"
#include "vtimezone.h"
#include "vtypedmessages.h"
#include "vwindowmessages.h"

#include <QMutex>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <cstdint>

class VFileCacheInterface;
class VMainFrameInterface;
class VConnectionProfile;
class VServerSession;

// What the context needs of the main window's status bar; the status bar
// implements it and the main window stores it here at the end of start-up.
class VStatusBarInterface
{
public:
    virtual ~VStatusBarInterface() = default;
    virtual void ClearMessageText() = 0;
    virtual void SetMessageText(const QString &text) = 0;
    virtual void SetMessageTextId(int32_t stringId) = 0;
    // mode 1: range 0..value, 2: position, 3: reset.
    virtual void SetProgress(int32_t mode, int32_t value) = 0;
    virtual void SetPaneState(int32_t pane, int32_t state) = 0;
    virtual void SetPaneText(int32_t pane, const QString &text) = 0;
    // The message text shown now.
    virtual QString MessageText() const { return QString(); }
    // The text the message pane comes back to whenever an operation's own
    // text is cleared (the document list's count and size); shown at once.
    virtual void SetStandingText(const QString &text) { SetMessageText(text); }
};

// The one place through which every part of the program reaches the
// connection and the main window: the main window, the server session, the
// local file cache, the current connection profile and user, the personal
// folder and the status bar. Created and destroyed by VClientGlobals, so the
// order against the settings is explicit.
class VClientContext
{
public:
    static constexpr int32_t kInvalidHandle = -1;
    static constexpr int32_t kLoginConstant = 260;

    // Reads the system's time zone; a zone the system cannot report is
    // announced once through the question interface.
    VClientContext();
    // Deletes the server session (which writes its answer caches), then the
    // local file cache (which saves its index).
    virtual ~VClientContext();
    VClientContext(const VClientContext &) = delete;
    VClientContext &operator=(const VClientContext &) = delete;

    // The global context, or nullptr outside VClientGlobals' lifetime.
    static VClientContext *Instance();

    // Main window: not owned. Its constructor stores itself here with the
    // target that receives the messages for it, and clears both when it goes.
    void SetMainWindow(VMainFrameInterface *frame, VMessageTarget *hub);
    VMainFrameInterface *MainWindow() const;
    // A ref to the main window's message target, safe to take on any thread.
    VMessageTargetRef MainWindowTarget() const;
    // Send/post to the main window (0 / false without one). Send works from
    // worker threads too: the call runs on the user-interface thread.
    VLResult SendToMainWindow(VMessageId id, VWParam wParam = 0, VLParam lParam = 0) const;
    bool PostToMainWindow(VMessageId id, VWParam wParam = 0, VLParam lParam = 0) const;
    VLResult SendToMainWindow(const VWindowMessage &message) const;
    bool PostToMainWindow(const VWindowMessage &message) const;

    // Server session: owned; replaced by every login attempt, which deletes
    // the old one first.
    VServerSession *ServerSession() const { return m_serverSession.get(); }
    // The session of the running client's context, or null before there is
    // a context or a login.
    static VServerSession *CurrentSession();
    void SetServerSession(VOwnedPtr<VServerSession> session);
    void DeleteServerSession();
    // Changes whenever a session is set or deleted (every login attempt):
    // what was read from one user's session is not shown to the next.
    static uint64_t SessionSerial() { return s_sessionSerial.load(); }

    // Local file cache: owned; created at the end of the connection.
    VFileCacheInterface *FileCache() const { return m_fileCache.get(); }
    void SetFileCache(VOwnedPtr<VFileCacheInterface> cache);

    // Current connection profile: filled by the login dialog or the "Profile"
    // option; the reconnection reuses its user name and password.
    VConnectionProfile *CurrentProfile() const { return m_profile.get(); }
    void SetCurrentProfile(VOwnedPtr<VConnectionProfile> profile);

    // Status bar: not owned; the forwarders do nothing while it is not set.
    // A status bar set later takes the standing text given before it came:
    // the start folder is listed before the window's start-up hands over
    // its bar.
    void SetStatusBar(VStatusBarInterface *statusBar);
    VStatusBarInterface *StatusBar() const { return m_statusBar; }
    void ClearStatusText();
    void SetStatusText(const QString &text);
    void SetStatusTextId(int32_t stringId);
    // What the first pane shows when no operation has a text of its own
    // there (empty for nothing): the document list's count and size.
    void SetStandingStatusText(const QString &text);
    QString StatusText() const;
    void SetProgress(int32_t mode, int32_t value);
    void SetPaneState(int32_t pane, int32_t state);
    void SetPaneText(int32_t pane, const QString &text);

    // From the login answer.
    int32_t UserHandle() const { return m_userHandle; }
    void SetUserHandle(int32_t handle) { m_userHandle = handle; }
    int32_t PersonalFolder() const { return m_personalFolder; }
    void SetPersonalFolder(int32_t handle) { m_personalFolder = handle; }
    int32_t UserId() const { return m_userId; }
    void SetUserId(int32_t id) { m_userId = id; }
    int32_t LoginConstant() const { return m_loginConstant; }

    // Whether the server accepts the extended requests. Requires a session;
    // instantiated where the session's class is complete.
    template <class Session = VServerSession>
    bool HasExtendedServer() const
    {
        const Session *session = ServerSession();
        return (session->ServerFlags() & VServerFlag::ExtendedRequests) != 0;
    }

    // The time zone read at start; the server-time conversion uses it.
    const VTimeZoneInfo &TimeZone() const { return m_timeZone; }
    int32_t TimeZoneResult() const { return m_timeZone.state; }
    // Reads the zone into the context; an invalid zone shows message 63532.
    void ReadTimeZone(const QTimeZone &zone);
    void ReadTimeZone() { ReadTimeZone(QTimeZone::systemTimeZone()); }

    // Process-wide flags, shared with worker threads.
    // Set by the external command interface around each command and call.
    static int32_t ExternalCommand() { return s_externalCommand.load(); }
    static void SetExternalCommand(int32_t value) { s_externalCommand.store(value); }
    static int32_t Quiet() { return s_quiet.load(); }
    static void SetQuiet(int32_t value) { s_quiet.store(value); }
    // Set by the main window at the end of start-up, cleared when the message loop ends.
    static int32_t ExternalCommandsReady() { return s_externalCommandsReady.load(); }
    static void SetExternalCommandsReady(int32_t value) { s_externalCommandsReady.store(value); }
    // Set by the main window before it logs out: a lost connection then ends the process.
    static int32_t Closing() { return s_closing.load(); }
    static void SetClosing(int32_t value) { s_closing.store(value); }

private:
    friend class VClientGlobals;
    static void SetInstance(VClientContext *context);

    mutable QMutex m_mainWindowMutex;
    VMainFrameInterface *m_mainWindow = nullptr;
    VMessageTargetRef m_mainWindowTarget;
    VOwnedPtr<VServerSession> m_serverSession = VNullOwned<VServerSession>();
    VOwnedPtr<VFileCacheInterface> m_fileCache = VNullOwned<VFileCacheInterface>();
    VOwnedPtr<VConnectionProfile> m_profile = VNullOwned<VConnectionProfile>();
    VStatusBarInterface *m_statusBar = nullptr;
    QString m_standingStatusText;
    int32_t m_userHandle = kInvalidHandle;
    int32_t m_personalFolder = kInvalidHandle;
    int32_t m_userId = 0;
    int32_t m_loginConstant = kLoginConstant;
    VTimeZoneInfo m_timeZone;

    static inline std::atomic<int32_t> s_externalCommand{0};
    static inline std::atomic<int32_t> s_quiet{0};
    static inline std::atomic<int32_t> s_externalCommandsReady{0};
    static inline std::atomic<int32_t> s_closing{0};
    static inline std::atomic<uint64_t> s_sessionSerial{0};
};
