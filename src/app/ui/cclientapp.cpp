#include "cclientapp.h"
#include "vdiagnostics.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcolumnpresets.h"
#include "vconnectionprofile.h"
#include "vdlgabout.h"
#include "vdlgconnectionlost.h"
#include "vdlglogin.h"
#include "vdlgprofileproperties.h"
#include "vdlgprofiles.h"
#include "veventsounds.h"
#include "vfilechoosers.h"
#include "vfilenames.h"
#include "vfiletypes.h"
#include "vfolderrecords.h"
#include "vioerrors.h"
#include "vioexception.h"
#include "vloginsupport.h"
#include "vmarkuptext.h"
#include "vmessagelog.h"
#include "vnetpipeio.h"
#include "vnetsocketio.h"
#include "vpasteguard.h"
#include "vwindowonscreen.h"
#include "vprocessexit.h"
#include "vprofiletransport.h"
#include "vprogramcaption.h"
#include "vprogramkey.h"
#include "vrequesthost.h"
#include "vserverkeypins.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vsystemerrors.h"
#include "vterminationsignals.h"
#include "vuihelpers.h"
#include "vuserfiles.h"
#include "vwaitcursor.h"
#include "vworkdir.h"
#include "vstartuptimes.h"

#include <QDir>
#include <QDebug>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <utility>

namespace {

// The server keys this user's profiles have met, pinned at first use: an
// encrypted login never sends the password to a server whose key changed
// unless the user accepts the new key.
VServerKeyPins &ServerKeyPins()
{
    static VServerKeyPins pins(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/Tessivo/ServerKeys.ini"));
    return pins;
}

CClientApp *g_instance = nullptr;

constexpr int kMarkerClassId = 63062;
constexpr int kMainClassId = 63061;
constexpr int kBusyAnimation = 626;
constexpr uint32_t kSettingsOnlyPages = 0x30000F3Fu & ~0x3u;

const QString kPersonalFolderName = QStringLiteral("Личное");

QString Caption()
{
    return LoadProgramCaption();
}

// Keeps the reconnecting flag set for one pass of the reconnection.
class FlagScope
{
public:
    explicit FlagScope(int32_t &flag) : m_flag(flag) { m_flag = 1; }
    ~FlagScope() { m_flag = 0; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    int32_t &m_flag;
};

QString ExceptionText(const VIOException &exception)
{
    return ConnectionErrorText(exception);
}

// A connection that breaks under a list read from the event loop is lost
// like one that breaks under a window's request.
class VAppRequestHost : public VRequestHost
{
public:
    void ConnectionFailed(const VIOException &failure) override
    {
        if (CClientApp *app = CClientApp::Instance())
            app->ProcessWndProcException(failure);
    }
    void ReportUnknownReply(const QString &text) override
    {
        VRequestHost::ReportUnknownReply(text);
        if (CClientApp *app = CClientApp::Instance())
            app->NoteUnreadableAnswer(text);
    }
};

VAppRequestHost g_requestHost;

} // namespace

CClientApp::CClientApp(VMainFrameFactory frameFactory, QObject *parent)
    : QObject(parent)
    , m_frameFactory(std::move(frameFactory))
{
    g_instance = this;
    VRequestHost::SetInstance(&g_requestHost);
    InstallBusyNotices(true);
    VNetIO::SetInterruptedWaitHandler([] {
        CClientApp *app = Instance();
        return app && app->EndOnSignalWhileWaiting();
    });
    VTerminationSignals::SetEndWhileBusyHandler([] {
        CClientApp *app = Instance();
        return app && app->EndOnSignalWhileWaiting();
    });
}

CClientApp::~CClientApp()
{
    m_loggedMarker.Close();
    m_runningMarker.Close();
    m_startupBusy.reset();
    if (VClientContext *context = VClientContext::Instance(); context && m_frame)
        context->SetMainWindow(nullptr, nullptr);
    m_frame.reset();
    // The session must not outlive the transport it reads from.
    if (VClientContext *context = VClientContext::Instance())
        context->DeleteServerSession();
    m_transport.reset();
    if (g_instance == this) {
        g_instance = nullptr;
        VRequestHost::SetInstance(nullptr);
        VNetIO::SetInterruptedWaitHandler(nullptr);
        VTerminationSignals::SetEndWhileBusyHandler(nullptr);
        InstallBusyNotices(false);
    }
}

CClientApp *CClientApp::Instance()
{
    return g_instance;
}

QWidget *CClientApp::MainWidget() const
{
    if (m_mainWidgetAway)
        return nullptr;
    return m_frame ? qobject_cast<QWidget *>(m_frame->FrameObject()) : nullptr;
}

QWidget *CClientApp::ExchangeMainWidget(QWidget *window)
{
    QWidget *before = MainWidget();
    m_mainWidgetAway = window == nullptr;
    return before;
}

QString CClientApp::LoadClassName(int stringId) const
{
    const QString name = LoadResString(stringId);
    return m_connectionSuffix.isEmpty() ? name : name + QLatin1Char('_') + m_connectionSuffix;
}

bool CClientApp::InitInstance(const QStringList &arguments)
{
    VClientSettings *settings = VClientSettings::Instance();
    // Settings, profiles, pins, the cache and logs are the user's alone.
    VUserFiles::RestrictNewFiles();

    // 1-5: the foreground window is kept for the external commands; the
    // component and control-library checks of other systems have nothing to
    // check here and pass.
    m_foregroundAtStart = QApplication::activeWindow();
    LoadFileNameCharacters();

    // 6-7: the command line, parsed once.
    m_commandLine.Parse(arguments);
    // A relative script path means the folder this copy was started in, also
    // when the options are handed over to a copy already running.
    m_commandLine.MakeScriptPathsAbsolute(QDir::currentPath());
    ResolveCommandLinePassword(m_commandLine);
    m_commandLine.GetOption(QStringLiteral("Connection"), &m_connectionSuffix);

    // 8: the marker that later starts find.
    switch (m_runningMarker.Listen(LoadClassName(kMarkerClassId))) {
    case VInstanceListener::Result::Listening: break;
    case VInstanceListener::Result::TakenByOther: m_otherCopyRunning = true; break;
    case VInstanceListener::Result::Failed:
        AskUser(m_runningMarker.Problem().isEmpty() ? LoadResString(63060) : EscapeMarkup(m_runningMarker.Problem()),
                Caption(), VMB::Ok | VMB::IconHand);
        return false;
    }

    // 9: whether TCP/IP can be used at all; the profile dialog asks.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    m_tcpAvailable = probe >= 0;
    if (probe >= 0)
        ::close(probe);
    VDlgProfileProperties::SetSocketsUnusable(!m_tcpAvailable);

    // 11: the work folder, asked for until there is one.
    for (;;) {
        QString stored;
        ReadWorkDirSetting(&stored);
        if (settings->ReadWorkDirectory(stored))
            break;
        if (!AskWorkDirectory())
            return false;
    }
    VUserFiles::Tighten({settings->m_workFolder, settings->m_profilesIniPath}, false);
    VUserFiles::Tighten({VUserFiles::ConfigFolder()}, true);

    // 12-13.
    if (!ProcessCommandLine())
        return false;
    VStartupTimes::Mark("before login");
    if (!Connect())
        return false;
    VStartupTimes::Mark("logged in, cache open");

    // 14-18.
    SetRegistryKeys();
    SetMessageLogFile(settings->m_EnableVMessageLog ? settings->m_vMessageLogPath : QString());
    RegisterScriptFileType();
    RegisterSoundEvents();
    WriteDefaultColumnPresets(ProgramRegistryKey());

    // 17: the marker that tells later copies a logged-in copy runs here; a
    // copy that already holds it keeps it.
    if (m_loggedMarker.Listen(LoadClassName(kMainClassId)) == VInstanceListener::Result::Failed) {
        EndStartupBusy();
        AskUser(LoadResString(63060), Caption(), VMB::Ok | VMB::IconHand);
        return false;
    }
    m_loggedMarker.SetHandler([this](const VCommandLineOptions &options) { return OnHandOver(options); });

    VStartupTimes::Mark("settings, markers");
    // 19-20: the main window.
    m_frame = m_frameFactory ? m_frameFactory() : nullptr;
    if (!m_frame) {
        EndStartupBusy();
        return false;
    }
    VStartupTimes::Mark("main window made");
    // 21: the caption without a folder goes ahead of the window's first
    // events: the start folder is listed as soon as they run, and its name
    // in the caption must not be taken back by this one.
    if (VClientContext *context = VClientContext::Instance())
        context->PostToMainWindow(MakeMessage<&RWM_MAINFRAME_SETCAPTION>(nullptr));
    const int showMode = m_startState == 3 ? 2 : m_startState == 2 ? 1 : 0;
    if (!RunConnectedStep([this, showMode] { return m_frame->CreateAndShow(showMode); })) {
        EndStartupBusy();
        return false;
    }
    VStartupTimes::Mark("main window shown");
    // 22-24.
    EndStartupBusy();
    return RunConnectedStep([this] {
        m_frame->PlayCommandLine();
        return true;
    });
}

bool CClientApp::RunConnectedStep(const std::function<bool()> &step)
{
    for (;;) {
        try {
            return step();
        } catch (const VIOException &exception) {
            if (VClientContext *context = VClientContext::Instance(); context && context->ServerSession())
                context->ServerSession()->ResetBusyCount();
            if (OnConnectionLost(exception) != 1)
                return false;
        }
    }
}

bool CClientApp::EndOnSignalWhileWaiting()
{
    const int signalNumber = VTerminationSignals::TakePendingSignal();
    if (signalNumber == 0)
        return false;
    qCInfo(lcDiagnostics).noquote() << "asked to end by signal" << signalNumber << "outside the event loop";
    // Before the main window there is nothing of this run to keep. The
    // windows are not destroyed on this way out, so the text typed into a
    // pane is written here, as the close would write it.
    if (m_frame)
        m_frame->KeepUnsavedEdits();
    if (VClientSettings *settings = VClientSettings::Instance(); m_frame && settings) {
        m_frame->StoreLayout();
        // Nobody waits for a box on the way out by a signal.
        (void)settings->Save(VClientSettings::SaveFailure::Quiet);
    }
    ExitProcessNow(128 + signalNumber);
    return true;
}

void CClientApp::EndStartupBusy()
{
    m_startupBusy.reset();
}

int CClientApp::Run()
{
    int result = QApplication::exec();
    VClientContext::SetExternalCommandsReady(0);
    return result;
}

bool CClientApp::AskWorkDirectory()
{
    VClientSettings *settings = VClientSettings::Instance();
    QString folder = settings->m_workFolder;
    {
        VDlgWorkDirectory dialog(nullptr, &folder);
        if (dialog.exec() != QDialog::Accepted) {
            ExitProcessNow(0);
            return false;
        }
    }
    folder = folder.trimmed();
    QString message;
    if (!IsValidWorkFolderPath(folder, &message) || CreateFolderPath(folder, true) != 0) {
        AskUser(LoadResString(63308), Caption(), VMB::Ok | VMB::IconHand);
        ExitProcessNow(0);
        return false;
    }
    if (!WriteWorkDirSetting(folder)) {
        ExitProcessNow(0);
        return false;
    }
    return true;
}

void CClientApp::ShowUsage()
{
    AskUser(VCommandLineInfo::UsageText(), Caption(), VMB::Ok | VMB::IconAsterisk);
}

bool CClientApp::ProcessCommandLine()
{
    if (!m_commandLine.IsEmpty() && !m_commandLine.HasKnownOption()) {
        AskUser(LoadResString(64094), Caption(), VMB::Ok | VMB::IconHand);
        ShowUsage();
        return false;
    }
    if (m_commandLine.HasOption(QStringLiteral("?"))) {
        ShowUsage();
        return false;
    }
    if (!m_commandLine.HasOption(QStringLiteral("IgnorePrevInstance"))) {
        const QString logged = LoadClassName(kMainClassId);
        if (IsInstanceListening(logged) || m_otherCopyRunning) {
            int answer = 1003;
            if (!m_commandLine.HasOption(QStringLiteral("Script")))
                answer = AskUser(QStringLiteral("Клиентская часть Tessivo уже запущена, переключиться в нее или "
                                                "запустить новую клиентскую часть?"),
                                 QStringLiteral("Клиентская часть Tessivo"), VMB::IconQuestion, 0,
                                 {{QStringLiteral("Переключить"), 1003}, {QStringLiteral("Новую"), 1004}});
            if (answer == VMB::IdCancel)
                return false;
            if (answer == 1003 && IsInstanceListening(logged)) {
                int32_t reply = 0;
                SendHandOver(logged, m_commandLine.Serialize(), &reply);
                return false;
            }
        }
    }
    if (m_commandLine.HasOption(QStringLiteral("Options"))) {
        VClientSettings *settings = VClientSettings::Instance();
        if (AskUser(LoadResString(63620), Caption(), VMB::OkCancel | VMB::IconAsterisk) == VMB::IdOk) {
            QString path = settings->m_workFolder + QStringLiteral("Client.ini");
            if (BrowseForFileEx(&path, QString(), LoadResString(63456)) == 1 && !path.isEmpty()) {
                StripFileName(path);
                if (settings->SetProfileFolder(path, 1, true) && m_settingsSheet
                    && m_settingsSheet(kSettingsOnlyPages) == 1) {
                    settings->Save();
                    AskUser(LoadResString(63661), Caption(), VMB::Ok | VMB::IconExclamation);
                }
            }
        }
        ExitProcessNow(0);
        return false;
    }
    m_startState = m_commandLine.StartState();
    return true;
}

bool CClientApp::Connect()
{
    if (!Login())
        return false;
    // Requests after the login: a connection lost under them (or given up
    // after an answer that could not be read) is mended like one lost later.
    return RunConnectedStep([this] {
        FindPersonalFolder();
        VStartupTimes::Mark("personal folder found");
        return InitLocalCache();
    });
}

bool CClientApp::InitLocalCache()
{
    if (!m_cacheFactory)
        return true;
    try {
        VOwnedPtr<VFileCacheInterface> cache = m_cacheFactory();
        VClientContext::Instance()->SetFileCache(std::move(cache));
    } catch (const VIOException &) {
        // The cache asks the server about its marks: a connection lost
        // there is the caller's to mend.
        throw;
    } catch (...) {
        EndStartupBusy();
        AskUser(LoadResString(63324), Caption(), VMB::Ok);
        ExitProcessNow(0);
        return false;
    }
    return true;
}

void CClientApp::SetRegistryKeys()
{
    const VConnectionProfile *profile = VClientContext::Instance()->CurrentProfile();
    const QString name = profile ? profile->ProfileName : QString();
    // The profile name comes from Profiles.ini: it stays one key below ours.
    QString key = name;
    key.replace(QLatin1Char('\\'), QLatin1Char('_'));
    SetProgramRegistryKey(QStringLiteral("Software\\") + LoadResString(63655) + QLatin1Char('\\')
                          + LoadResString(57344) + QLatin1Char('\\') + key);
}

bool CClientApp::OpenTransport()
{
    VConnectionProfile &profile = *VClientContext::Instance()->CurrentProfile();
    if (profile.ConnectType != VConnectionProfile::PipeConnection
        && profile.ConnectType != VConnectionProfile::SocketConnection)
        return false;
    if (profile.ConnectType == VConnectionProfile::PipeConnection && profile.PipePath.isEmpty())
        profile.BuildPipePath();
    int32_t code = 0;
    m_transport = OpenProfileTransport(profile, &code);
    if (code != 0)
        throw VIOException(code, m_transport->ErrorText(), m_transport->FormatError(code));
    // The program's own messages of the connection are Russian.
    m_transport->SetMessageLanguage(1);
    return true;
}

bool CClientApp::Login()
{
    VClientContext *context = VClientContext::Instance();
    VClientSettings *settings = VClientSettings::Instance();
    for (;;) {
        bool commandLineProfile = false;
        QString profileFile;
        if (m_commandLine.GetOption(QStringLiteral("Profile"), &profileFile)) {
            commandLineProfile = true;
            VConnectionProfile profile;
            if (!LoadProfile(profileFile, profile, 0)) {
                AskUser(LoadResString(63682), Caption(), VMB::Ok | VMB::IconExclamation);
                return false;
            }
            profile.BuildPipePath();
            context->SetCurrentProfile(VAdoptOwned(new VConnectionProfile(profile)));
            QString password;
            if (m_commandLine.GetOption(QStringLiteral("Password"), &password)) {
                context->CurrentProfile()->Password = password;
            } else {
                commandLineProfile = false;
                VDlgLoginPassword dialog(MainWidget());
                if (dialog.exec() != QDialog::Accepted)
                    return false;
            }
        } else {
            VDlgLogin dialog(MainWidget());
            if (dialog.Abandoned())
                return false;
            if (dialog.exec() != QDialog::Accepted)
                return false;
        }

        // The dialogs are done: the rest of the pass keeps the user waiting.
        WaitCursor wait;
        m_startupBusy.reset();
        m_startupBusy = std::make_unique<VBusyIndicator>(63696, false, kBusyAnimation);
        context->DeleteServerSession();
        m_transport.reset();
        m_unreadableAnswer.clear();

        VConnectionProfile &profile = *context->CurrentProfile();
        bool loggedIn = false;
        // A user who reads the question about a new server key for long may
        // find the connection closed by the server's login deadline: the key
        // is pinned by then, so one more connection logs in without asking.
        bool reconnectAfterKeyQuestion = false;
        do {
            const bool secondTry = reconnectAfterKeyQuestion;
            reconnectAfterKeyQuestion = false;
            try {
                if (!OpenTransport()) {
                    m_startupBusy.reset();
                    AskUser(LoadResString(63536), Caption(), VMB::Ok | VMB::IconExclamation);
                    EditConnectionProfiles(MainWidget());
                    return false;
                }
                VStartupTimes::Mark("transport open");
                VBusyIndicator authorising(FormatResString(63563, {profile.UserName}), true, kBusyAnimation);
                context->SetServerSession(VAdoptOwned(new VServerSession(m_transport.get())));
                VServerSession *session = context->ServerSession();
                session->SetServerKeyPins(&ServerKeyPins(), profile.ProfileName);
                VRequestStatus status;
                int32_t userId = 0;
                int32_t userHandle = VClientContext::kInvalidHandle;
                if (!session->Login(profile.UserName, profile.Password, profile.Language, context->LoginConstant(),
                                    userId, userHandle, status)) {
                    AskUser(status.GetText(), Caption(), VMB::Ok | VMB::IconHand);
                    m_startupBusy.reset();
                    if (commandLineProfile)
                        return false;
                    break;
                }
                context->SetUserId(userId);
                context->SetUserHandle(userHandle);
                const bool folderSet = profile.WorkDir.isEmpty()
                    ? settings->SetProfileFolder(profile.UserName, 0, true)
                    : settings->SetProfileFolder(profile.WorkDir, 1, true);
                if (!folderSet)
                    return false;
                session->SetCacheFolder(settings->m_offLineFolder);
                loggedIn = true;
                VStartupTimes::Mark("login answered");
            } catch (const VIOException &exception) {
                const VServerSession *session = context->ServerSession();
                reconnectAfterKeyQuestion = !secondTry && session && session->AskedAboutServerKey();
                // The session reads from the transport: both go.
                context->DeleteServerSession();
                m_transport.reset();
                if (reconnectAfterKeyQuestion) {
                    qCInfo(lcDiagnostics).noquote()
                        << "connection closed while the server key question was open, connecting again:"
                        << exception.Where();
                    continue;
                }
                m_startupBusy.reset();
                ReportConnectionError(exception);
                if (commandLineProfile)
                    return false;
            }
        } while (reconnectAfterKeyQuestion);
        if (loggedIn)
            break;
    }
    SetStartupStatusText(LoadResString(64165));
    return true;
}

void CClientApp::FindPersonalFolder()
{
    VClientContext *context = VClientContext::Instance();
    VServerSession *session = context->ServerSession();
    if (!session)
        return;
    VFolderRecordArray folders;
    VRequestStatus status;
    if (!session->GetSubFolders(context->UserHandle(), folders, status))
        return;
    for (const VFolderRecord &folder : folders) {
        if (folder.GetName() == kPersonalFolderName)
            context->SetPersonalFolder(folder.GetHFolder());
    }
}

void CClientApp::ReportConnectionError(const VIOException &exception)
{
    VClientContext *context = VClientContext::Instance();
    VConnectionProfile *profile = context->CurrentProfile();
    QString server;
    if (profile && profile->ConnectType == VConnectionProfile::PipeConnection)
        server = profile->PipeServer;
    else if (profile && profile->ConnectType == VConnectionProfile::SocketConnection)
        server = profile->SocketServer;
    if (QWidget *main = MainWidget())
        BringWindowToFront(main);
    switch (exception.Code()) {
    case 5:
    case 1326: {
        AskUser(FormatResString(63405, {EscapeMarkup(server)}), Caption(), VMB::Ok | VMB::IconHand);
        uint32_t result = 0;
        VDlgFileServerLogin dialog(MainWidget(), profile, &result);
        dialog.exec();
        break;
    }
    case 2:
    case 3:
        AskUser(FormatResString(63406, {EscapeMarkup(server)}), Caption(), VMB::Ok | VMB::IconHand);
        break;
    case VIOErrors::BadHandshakeSignature:
    case VIOErrors::BadLength:
    case VIOErrors::BadCount:
    case VIOErrors::BadRecord:
        // The server was reached: what came back is what failed.
        AskUser(QStringLiteral("Ответ сервера {b}%1{n} не удалось прочитать: он поврежден.\n\nОшибка: %2")
                    .arg(EscapeMarkup(server), EscapeMarkup(ExceptionText(exception))),
                Caption(), VMB::Ok | VMB::IconHand);
        break;
    default:
        AskUser(FormatResString(63383, {EscapeMarkup(server), EscapeMarkup(ExceptionText(exception))}), Caption(),
                VMB::Ok | VMB::IconHand);
        break;
    }
}

void CClientApp::ReopenTransport()
{
    VClientContext *context = VClientContext::Instance();
    const VConnectionProfile *profile = context->CurrentProfile();
    if (!profile || !m_transport)
        return;
    {
        VIOThrowGuard quiet(*m_transport, 0);
        m_transport->Close();
    }
    if (profile->ConnectType == VConnectionProfile::PipeConnection)
        static_cast<VNetPipeIO *>(m_transport.get())->Open(profile->PipePath, profile->EncryptionEnabled);
    else if (profile->ConnectType == VConnectionProfile::SocketConnection)
        static_cast<VNetSocketIO *>(m_transport.get())
            ->Open(profile->SocketServer, profile->SocketPort & 0xFFFF, profile->EncryptionEnabled);
}

int CClientApp::OnConnectionLost(const QString &reason)
{
    return OnConnectionLost(reason, false);
}

int CClientApp::OnConnectionLost(const VIOException &exception)
{
    return OnConnectionLost(ExceptionText(exception), exception.Code() == VIOErrors::TimedOut);
}

int CClientApp::OnConnectionLost(const QString &reason, bool timedOut)
{
    // The ways out below end the process where it stands; the text typed
    // into a pane needs no server to reach its local file first.
    const auto endHere = [this] {
        if (m_frame)
            m_frame->KeepUnsavedEdits();
        ExitProcessNow(0);
    };
    if (VClientContext::Closing()) {
        endHere();
        return 0;
    }
    if (m_reconnecting)
        return 0;
    FlagScope reconnecting(m_reconnecting);
    VClientSettings::Instance()->Save();

    // The client connects again by itself once. A server that took the
    // connection and then said nothing in time would keep the window
    // waiting as long again after a silent reconnection, and a connection
    // lost again soon after the last reconnection was lost by the same
    // fault (an answer the server keeps sending unreadable, a server that
    // closes every connection after the login): a silent reconnection would
    // only come round again and again. The user decides then.
    bool ask = timedOut
               || (m_lastReconnection.isValid() && m_lastReconnection.elapsed() < kAskWhenLostAgainWithinMs);
    QString why = reason;
    VClientContext *context = VClientContext::Instance();
    for (;;) {
        // The session gave the connection up after an answer it could not
        // read: the user learns why, in the question when there is one.
        if (QString unreadable = std::exchange(m_unreadableAnswer, QString()); !unreadable.isEmpty()) {
            if (ask)
                why = unreadable;
            else
                AskUser(unreadable, Caption(), VMB::Ok | VMB::IconHand);
        }
        qCInfo(lcDiagnostics).noquote() << "connection lost:" << why
                                        << (ask ? "- asking whether to connect again" : "- connecting again");
        if (!ReopenOrAsk(why, ask)) {
            endHere();
            return 0;
        }

        const VConnectionProfile &profile = *context->CurrentProfile();
        VServerSession *session = context->ServerSession();
        VRequestStatus status;
        int32_t userId = 0;
        int32_t userHandle = VClientContext::kInvalidHandle;
        bool loggedIn = false;
        try {
            loggedIn = session->Login(profile.UserName, profile.Password, profile.Language,
                                      context->LoginConstant(), userId, userHandle, status);
        } catch (const VIOException &exception) {
            status.Set(-1, ExceptionText(exception));
        }
        if (!loggedIn) {
            AskUser(status.GetText(), Caption(), VMB::Ok | VMB::IconAsterisk);
            endHere();
            return 0;
        }
        context->SetUserId(userId);
        context->SetUserHandle(userHandle);
        m_lastReconnection.start();
        try {
            // A personal folder not found at the start (the connection gave
            // way under the login's own requests) is looked for again, so
            // that the folders read anew show it.
            if (context->PersonalFolder() == VClientContext::kInvalidHandle)
                FindPersonalFolder();
            if (m_frame)
                m_frame->OnConnectionRestored();
        } catch (const VIOException &exception) {
            // Lost again while the views read anew.
            session->ResetBusyCount();
            why = ExceptionText(exception);
            ask = true;
            continue;
        }
        return 1;
    }
}

bool CClientApp::ReopenOrAsk(const QString &reason, bool ask)
{
    if (!ask) {
        try {
            ReopenTransport();
            return true;
        } catch (const VIOException &) {
        }
    }
    for (;;) {
        // A signal to end has told the main window to end in order while a
        // box was open: its loop is over, and nothing is asked any more.
        if (VClientContext::Closing())
            return false;
        // The start's notice would stand over the question.
        EndStartupBusy();
        int32_t choice = 0;
        {
            VDlgConnectionLost dialog(MainWidget(), reason, choice);
            dialog.exec();
        }
        if (choice == 1 || VClientContext::Closing())
            return false;
        try {
            ReopenTransport();
            return true;
        } catch (const VIOException &exception) {
            ReportConnectionError(exception);
        }
    }
}

bool CClientApp::ProcessWndProcException(const VIOException &exception)
{
    // A request refused because a window asked the server while it was
    // painted during a file transfer: nothing was sent, the connection is
    // fine and the transfer underneath goes on (the session logged it); only
    // the work of the refused event is abandoned.
    if (exception.Code() == VIOErrors::SessionBusy)
        return false;
    if (VClientContext *context = VClientContext::Instance(); context && context->ServerSession())
        context->ServerSession()->ResetBusyCount();
    return OnConnectionLost(exception) == 1;
}

void CClientApp::GuardedCall(const std::function<void()> &call)
{
    try {
        call();
    } catch (const VIOException &exception) {
        if (CClientApp *app = Instance())
            app->ProcessWndProcException(exception);
    }
}

bool CClientApp::CallReconnecting(const std::function<void()> &call)
{
    CClientApp *app = Instance();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            call();
            return true;
        } catch (const VIOException &exception) {
            if (!app)
                throw;
            if (!app->ProcessWndProcException(exception))
                return false;
        }
    }
    return false;
}

int32_t CClientApp::OnHandOver(const VCommandLineOptions &options)
{
    m_commandLine.SetOptions(options);
    if (QWidget *main = MainWidget()) {
        // Back as it stood: a maximised window minimised meanwhile comes
        // back maximised.
        if (main->isMinimized())
            VWindowOnScreen::ShowRestored(main);
        BringWindowToFront(main);
    }
    if (m_frame)
        m_frame->PlayCommandLine();
    return 1;
}

void CClientApp::OnAppAbout()
{
    VDlgAbout dialog(nullptr);
    dialog.exec();
}

// --- CClientApplication ------------------------------------------------------

CClientApplication::CClientApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    VPasteGuard::Install();
    VWindowOnScreen::Install();
}

bool CClientApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const VIOException &exception) {
        if (CClientApp *app = CClientApp::Instance())
            app->ProcessWndProcException(exception);
        return false;
    } catch (const std::exception &) {
    } catch (...) {
    }
    QMessageBox::critical(nullptr, LoadResString(63030), LoadResString(63498));
    QCoreApplication::exit(0);
    return false;
}
