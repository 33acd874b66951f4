#pragma once

#include "vcommandlineinfo.h"
#include "vinstancemarker.h"
#include "vmainframeinterface.h"
#include "vownedptr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class VFileCacheInterface;
class VBusyIndicator;
class VIOException;
class VNetIO;
class QWidget;

// The application object: brings the program from a bare process to a
// logged-in main window in a fixed order, logs in and reconnects, finds a
// running copy and hands it the options, and turns an I/O failure that
// reaches the event dispatch into the reconnection. One exists per process;
// the program's globals (VClientGlobals) must exist while it runs.
class CClientApp : public QObject
{
    Q_OBJECT
public:
    // The local file cache is built by its own subsystem, which registers
    // how; any exception from it ends the start-up with message 63324.
    using LocalCacheFactory = std::function<VOwnedPtr<VFileCacheInterface>()>;
    // The settings sheet of the settings-only start: page flags in, 1 when
    // the user confirmed it.
    using SettingsSheet = std::function<int(uint32_t pageFlags)>;

    explicit CClientApp(VMainFrameFactory frameFactory, QObject *parent = nullptr);
    // Deletes the transport and gives up the markers.
    ~CClientApp() override;

    static CClientApp *Instance();

    void SetLocalCacheFactory(LocalCacheFactory factory) { m_cacheFactory = std::move(factory); }
    void SetSettingsSheet(SettingsSheet sheet) { m_settingsSheet = std::move(sheet); }

    // The start-up sequence; false ends the program before the message loop.
    // arguments: the command line without the program's name.
    bool InitInstance(const QStringList &arguments);
    // The message loop; clears the external-commands-ready flag when it ends.
    int Run();

    // An I/O failure escaped from event handling: resets the session's busy
    // count and reconnects. True when the session is logged in again.
    bool ProcessWndProcException(const VIOException &exception);
    // Runs a piece of event handling that talks to the server, sending an
    // I/O failure into the reconnection instead of letting it propagate.
    static void GuardedCall(const std::function<void()> &call);
    // Runs a piece of a window's set-up that talks to the server. A lost
    // connection goes into the reconnection and, once that has logged in
    // again, the piece runs once more; false when it did not run to its end
    // (the reconnection has told the user why). Without the application
    // object the failure propagates.
    static bool CallReconnecting(const std::function<void()> &call);

    // A signal that asks the program to end (SIGTERM and the like) came
    // while it waits for the server, or works long, outside the event loop
    // (a large text made ready for the preview pane): the window's
    // layout and the settings are saved and the process ends at once with
    // 128 + the signal's number; no logout, as the connection may be in the
    // middle of a request. False when no such signal came: the wait goes on.
    bool EndOnSignalWhileWaiting();

    // The steps, callable on their own.
    bool AskWorkDirectory();
    bool ProcessCommandLine();
    bool Connect();
    bool Login();
    void FindPersonalFolder();
    bool InitLocalCache();
    void SetRegistryKeys();
    void ShowUsage();
    // 1 after a successful reconnection, 0 while one already runs;
    // otherwise the process ends.
    int OnConnectionLost(const QString &reason);
    // The same for the failure itself: a server that did not answer in time
    // is not connected to again without asking.
    int OnConnectionLost(const VIOException &exception);
    // The session gave its connection up after an answer it could not read
    // (text: what it says of it); the reconnection that follows tells the user.
    void NoteUnreadableAnswer(const QString &text) { m_unreadableAnswer = text; }
    // Closes and reopens the session's transport; throws VIOException.
    void ReopenTransport();
    void ReportConnectionError(const VIOException &exception);
    // The string's text, plus "_" and the "Connection" value when given.
    QString LoadClassName(int stringId) const;

    // What a later start handed over: replaces the options, brings the main
    // window forward and lets it play them. Answers 1.
    int32_t OnHandOver(const VCommandLineOptions &options);
    // "О программе...": the about box, modal, without a parent.
    void OnAppAbout();

    VCommandLineInfo &CommandLine() { return m_commandLine; }
    const VCommandLineInfo &CommandLine() const { return m_commandLine; }
    VNetIO *Transport() const { return m_transport.get(); }
    VMainFrameInterface *MainFrame() const { return m_frame.get(); }
    QWidget *MainWidget() const;
    // The main-window pointer as owners of dialogs see it: nullptr hides the
    // main window (while an external command runs), any other value shows it
    // again. Returns what MainWidget() gave before.
    QWidget *ExchangeMainWidget(QWidget *window);
    int32_t StartState() const { return m_startState; }
    bool TcpAvailable() const { return m_tcpAvailable; }
    bool IsReconnecting() const { return m_reconnecting; }
    const QString &ConnectionSuffix() const { return m_connectionSuffix; }
    VInstanceListener &RunningMarker() { return m_runningMarker; }
    VInstanceListener &LoggedMarker() { return m_loggedMarker; }

private:
    bool OpenTransport();
    // Runs a step of the start-up that reads the server once logged in. A
    // connection lost under it (the server gone, or an answer that could
    // not be read, which gives the connection up) goes into the
    // reconnection as under a window, and the step runs again once logged
    // in again. The step's answer; false when the client did not log in
    // again.
    bool RunConnectedStep(const std::function<bool()> &step);
    void EndStartupBusy();
    int OnConnectionLost(const QString &reason, bool timedOut);
    // Reopens the transport, at once unless ask, then after the lost
    // connection's question as often as the user chooses to connect again.
    // False when the user chose to end, or the program is ending.
    bool ReopenOrAsk(const QString &reason, bool ask);
    // A connection lost again within this time after a reconnection is not
    // connected to again without asking.
    static constexpr int kAskWhenLostAgainWithinMs = 60000;

    VMainFrameFactory m_frameFactory;
    LocalCacheFactory m_cacheFactory;
    SettingsSheet m_settingsSheet;
    std::unique_ptr<VNetIO> m_transport;
    int32_t m_reconnecting = 0;
    VInstanceListener m_runningMarker;
    VInstanceListener m_loggedMarker;
    bool m_otherCopyRunning = false;
    VCommandLineInfo m_commandLine;
    QString m_connectionSuffix;
    int32_t m_startState = 0;
    bool m_tcpAvailable = false;
    QPointer<QWidget> m_foregroundAtStart;
    std::unique_ptr<VBusyIndicator> m_startupBusy;
    std::unique_ptr<VMainFrameInterface> m_frame;
    bool m_mainWidgetAway = false;
    QString m_unreadableAnswer;
    QElapsedTimer m_lastReconnection;
};

// The program's QApplication: its event dispatch sends an I/O failure into
// the reconnection, and any other failure into an orderly end after message
// 63498, so no exception crosses the event loop.
class CClientApplication : public QApplication
{
    Q_OBJECT
public:
    CClientApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
