/*
 * Carries the main window's services: it answers window messages, runs the frame's own commands,
 * checks for waiting messages on a timer, and handles start-up, script verbs and closing.
 * HandleWindowMessage offers a message to the hub first, then tries the frame's own branches, and
 * leaves the rest to DefWindowProc. Handlers, dialogs and hooks are kept in file-level state that
 * setters fill, so the frame calls windows it does not itself know. OnStartMessage runs once and
 * releases pending commands only after the panes are filled. The way out is CanCloseClient, which
 * may ask the user, or ShutDownInOrder, which does not.
 */
#include "cmainframe.h"
#include "vhooks.h"
#include "vstartuppainted.h"
#include "vstartuptimes.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vmarkuptext.h"
#include "vmessage.h"
#include "vpanes.h"
#include "vprocessexit.h"
#include "vscriptline.h"
#include "vshellhelpers.h"
#include "veventsounds.h"
#include "vsplitterwnd.h"
#include "vstatusbar.h"
#include "vstringtable.h"
#include "vwaitcursor.h"
#include "chelpwindow.h"
#include "vdlgpasswords.h"
#include "vdlgprofiles.h"
#include "vmenutables.h"
#include "vmessagefile.h"
#include "vsystemerrors.h"
#include "vunstoredmessages.h"

#include <QApplication>
#include <cmath>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

VFrameDialogs g_defaultDialogs;
// Points at the built-in dialogs until SetDialogs installs others; it is never null, so callers
// use it without a check.
VFrameDialogs *g_dialogs = &g_defaultDialogs;

// A function static is built at first use, so a handler can be registered from a static
// initializer elsewhere, whatever the order in which the files are initialized.
QHash<int, std::function<void()>> &CommandHandlers()
{
    static QHash<int, std::function<void()>> handlers;
    return handlers;
}

// The commands whose handler runs only when the active pane leaves them.
QSet<int> &PaneFirstCommands()
{
    static QSet<int> commands;
    return commands;
}

VClientSettings *Settings()
{
    return VClientSettings::Instance();
}

// Empty until one of the setters fills it; RunPendingCommands then does nothing.
std::function<void()> &PendingCommandsRunner()
{
    static std::function<void()> runner;
    return runner;
}

VFrameScriptHooks &ScriptHooks()
{
    static VFrameScriptHooks hooks;
    return hooks;
}

std::function<bool()> &HandOverReader()
{
    static std::function<bool()> reader;
    return reader;
}

// Reads a dynamic Qt property: a window on which "pinned" was never set gives an invalid variant,
// which converts to false, so it counts as not pinned. The plain window made by OpenMessageWindow
// is such a case.
bool IsPinned(const QWidget *window)
{
    return window && window->property("pinned").toBool();
}

} // namespace

// Set when the user answers no to showing several new messages. OnTimer then shows the tray icon
// instead of opening windows, until command 32837 or 32908 clears the flag. Like its neighbours it
// returns a reference, so callers assign through the call.
bool &VFrameGlobals::AutoDisplayDeclined()
{
    static bool declined = false;
    return declined;
}

// Guards the question in ShowOnlineMessages: while it is on the screen, a second unasked-for call
// returns at once instead of putting up another one.
bool &VFrameGlobals::QuestionOpen()
{
    static bool open = false;
    return open;
}

// Which of the two tray images comes next. ShowTrayIcon resets the blink counter but not this
// phase, so a new run of blinking goes on from where the last one stopped.
int &VFrameGlobals::BlinkPhase()
{
    static int phase = 0;
    return phase;
}

// OnStartMessage waits for this flag and for ListFilled before it lets external commands run; a
// pane that exists but neither sets its flag nor closes the frame would keep the start-up waiting.
bool &VFrameGlobals::TreeFilled()
{
    static bool filled = false;
    return filled;
}

bool &VFrameGlobals::ListFilled()
{
    static bool filled = false;
    return filled;
}

// Cleared by OnStartMessage as soon as the wait for the panes ends, also when it ended because the
// frame is closing.
bool &VFrameGlobals::Starting()
{
    static bool starting = false;
    return starting;
}

int32_t &VFrameGlobals::PreviewedDocument()
{
    static int32_t handle = 0;
    return handle;
}

// Null brings the built-in dialogs back. The pointer is kept without ownership, so the object must
// live until another one is set.
void CMainFrame::SetDialogs(VFrameDialogs *dialogs)
{
    g_dialogs = dialogs ? dialogs : &g_defaultDialogs;
}

namespace {
CMainFrame::ScanSink *g_scanSink = nullptr;
} // namespace

// The sink is not owned: reset it to null before it is destroyed. With null, CopyImage and
// TransfersFinished drop what they are given.
void CMainFrame::SetScanSink(ScanSink *sink)
{
    g_scanSink = sink;
}

void CMainFrame::CopyImage(const QByteArray &dib, const VImageInfo &info)
{
    if (g_scanSink)
        g_scanSink->CopyImage(dib, info);
}

void CMainFrame::TransfersFinished()
{
    if (g_scanSink)
        g_scanSink->TransfersFinished();
}

void CMainFrame::SetCommandHandler(int commandId, std::function<void()> handler, VCommandTurn turn)
{
    // The old mark goes first, so registering a command again with another turn does not leave it
    // waiting for the panes.
    PaneFirstCommands().remove(commandId);
    // An empty function unregisters the command. OwnCommandState and IsAwaitingItsWindow look at
    // the table on each call, so their answers change at once.
    if (!handler) {
        CommandHandlers().remove(commandId);
        return;
    }
    CommandHandlers().insert(commandId, std::move(handler));
    if (turn == VCommandTurn::AfterThePanes)
        PaneFirstCommands().insert(commandId);
}

bool CMainFrame::PanesGoFirst(int commandId)
{
    return PaneFirstCommands().contains(commandId);
}

namespace {

// The documents the current user holds; a failure is shown to the user.
bool ReadHeldDocuments(VDocumentRecordArray &held)
{
    VFrameServer server;
    QString error;
    if (server.GetHeldDocuments(held, error))
        return true;
    // The user sees a failure only if it came with a text; the caller gets false either way and
    // must not use the list.
    if (!error.isEmpty())
        AskUser(error, QString(), VMB::Ok | VMB::IconHand);
    return false;
}

} // namespace

namespace {
VHookSlot<VCheckedDocumentsHost *> &CheckedDocumentsSlot()
{
    static VHookSlot<VCheckedDocumentsHost *> slot;
    return slot;
}
} // namespace

// An installed host takes over both the count and the list of held documents from VFrameDialogs.
void VCheckedDocumentsHost::SetInstance(VCheckedDocumentsHost *host)
{
    CheckedDocumentsSlot().Set(host);
}

VCheckedDocumentsHost *VCheckedDocumentsHost::Instance()
{
    return CheckedDocumentsSlot().Get();
}

int VFrameDialogs::CheckedOutDocumentCount()
{
    if (VCheckedDocumentsHost *host = VCheckedDocumentsHost::Instance())
        return host->Count();
    VDocumentRecordArray held;
    // A failed read counts as no documents, so CheckedOutDocumentCount cannot tell the two apart;
    // ReadHeldDocuments has already shown the error if it had a text.
    if (!ReadHeldDocuments(held))
        return 0;
    return int(held.size());
}

// Without the document windows (a program built without them): a plain
// list of the held documents; "Закрыть" answers 1, the close box and
// Escape 2 (which stops the closing of the program).
int VFrameDialogs::ShowCheckedOutDocuments(QWidget *owner)
{
    if (VCheckedDocumentsHost *host = VCheckedDocumentsHost::Instance())
        return host->Show(owner);
    VDocumentRecordArray held;
    // A failed read answers 1, the same as "Закрыть", so an error here does not stop the closing
    // of the program; only 2 does that in CanCloseClient.
    if (!ReadHeldDocuments(held))
        return 1;
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("VCheckedDocsDlg"));
    dialog.setWindowTitle(QStringLiteral("Список занятых документов"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("CheckedOutDocuments"));
    for (const VDocumentRecord &record : held)
        list->addItem(record.GetName() + record.GetExtension());
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(480, 260);
    return dialog.exec() == QDialog::Accepted ? VMB::IdOk : VMB::IdCancel;
}

// A plain window for a message until the message windows exist. Like them
// it keeps the message in the local message file as a received one; a file
// that cannot be written leaves the message shown but not kept.
QWidget *VFrameDialogs::OpenMessageWindow(const VMessage &message, QWidget *owner)
{
    if (const VClientSettings *settings = Settings(); settings && !settings->m_messagesPath.isEmpty()) {
        // Works on a copy because the message is const here; the window below shows the caller's
        // message, not the stored one.
        VMessage stored = message;
        VMessageFile(settings->m_messagesPath).Append(stored, VMessage::kMagicReceived);
    }
    auto *window = new QDialog(owner);
    window->setWindowTitle(QStringLiteral("Сообщение"));
    // The window deletes itself when closed. That is why the frame keeps QPointers to these
    // windows, which turn null by themselves, and not plain pointers.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    auto *text = new QPlainTextEdit(message.GetText(), window);
    text->setReadOnly(true);
    layout->addWidget(text);
    window->resize(360, 220);
    // Returned unshown: ShowOnlineMessages places it in the cascade first and then shows it.
    return window;
}

// Tells whether a listed command still has no handler. For example 332 answers true until
// SetCommandHandler registers a handler for it, and true again after that handler is removed.
bool CMainFrame::IsAwaitingItsWindow(int commandId)
{
    static const QList<int> later = {
        32845, 32855, 32853, 32849, 32907,  // assignments
        32846,                              // server information sheet
        32854, 32917,                       // settings sheets
        32885, 40001,                       // new message, message history
        32897,                              // user directory
        32813, 40002,                       // digest, open history
        332, 32877,                         // search
        32940, 32941,                       // order forms
        32991, 64217,                       // e-mail options, the Inbox import
    };
    return later.contains(commandId) && !CommandHandlers().contains(commandId);
}

// --- the window procedure ---------------------------------------------------

VLResult CMainFrame::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    VLResult answer = 0;
    // The hub comes first: a message it handles never reaches the branches below, and its answer
    // is returned as it is.
    if (m_hub.HandleTableMessage(id, wParam, lParam, answer))
        return answer;
    if (id == 0)
        return 0;
    if (const auto command = ReadMessage<&kWmCommand>(id, wParam, lParam)) {
        OnCommand(command->wParam, command->lParam);
        return 0;
    }
    if (const auto tick = ReadMessage<&kWmTimer>(id, wParam, lParam)) {
        OnTimer(tick->wParam);
        return DefWindowProc(id, wParam, lParam); // ticks reach timer subscribers too
    }
    if (const auto tray = ReadMessage<&RWM_TRAY_NOTIFYMESSAGE>(id, wParam, lParam)) {
        if (tray->lParam == 515)
            ShowOnlineMessages(1, -1);
        return 1;
    }
    // The pending commands run only if the reader reports success; without a reader nothing runs.
    // The sender gets 1 in each case.
    if (id == RWM_CLIENT2CLIENT_ACTIVATE_FIRST_INSTANCE) {
        if (const auto &reader = HandOverReader(); reader && reader())
            RunPendingCommands();
        return 1;
    }
    if (id == RWM_START_MESSAGE) {
        OnStartMessage();
        return 0;
    }
    if (const auto script = ReadMessage<&RWM_SCRIPT_PLAYSCRIPTCOMMAND>(id, wParam, lParam))
        return script->lParam ? OnPlayScriptCommand(*script->lParam) : 0;
    // Minimizes or restores the open message windows together, leaving pinned ones as they are.
    // Only the low 16 bits of wParam carry the command, and other command values change nothing.
    if (const auto control = ReadMessage<&RWM_BOSSWINDOW_CONTROL_ONLINE_MESSAGES>(id, wParam, lParam)) {
        const int command = control->wParam & 0xFFFF;
        for (QWidget *window : MessageWindows()) {
            if (IsPinned(window))
                continue;
            if (command == 0xF020)
                window->showMinimized();
            else if (command == 0xF120)
                window->showNormal();
        }
        return 1;
    }
    if (const auto show = ReadMessage<&RWM_MAINFRAME_GETONLINEMESSAGE>(id, wParam, lParam)) {
        ShowOnlineMessages(show->wParam & 0xFFFF, -1);
        return 1;
    }
    if (const auto caption = ReadMessage<&RWM_MAINFRAME_SETCAPTION>(id, wParam, lParam)) {
        VLResult result = 1;
        SetCaption(caption->lParam, result);
        return result;
    }
    // Answers 0 while a server request or a command is under way. Otherwise the answer is the flag
    // that OnStartMessage sets once the panes are filled, so a caller is also refused during
    // start-up.
    if (id == RWM_IS_CLIENT_READY_FOR_OI_COMMAND) {
        if (m_server->IsBusy() || s_commandRunning)
            return 0;
        return VClientContext::ExternalCommandsReady();
    }
    if (const auto refresh = ReadMessage<&RWM_ADD_TO_OI_REFRESH>(id, wParam, lParam)) {
        AddToOpenInterfaceRefresh(refresh->lParam);
        return 1;
    }
    // Moves to the next pane and wraps round: with 3 panes, active index 2 gives (2 + 1) % 3 = 0.
    // With no active pane the first one is taken. The check for an empty list also keeps the
    // remainder from dividing by zero.
    if (const auto tab = ReadMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(id, wParam, lParam)) {
        if (tab->lParam && !m_panes.isEmpty()) {
            const int active = ActivePaneIndex();
            ActivatePane(active < 0 ? 0 : (active + 1) % int(m_panes.size()));
        }
        return 0;
    }
    // A key that belongs to no pane gives a negative index and leaves the active pane unchanged.
    if (const auto activate = ReadMessage<&RWM_ACTIVATE_ME>(id, wParam, lParam)) {
        const int index = FindPaneByKey(activate->lParam);
        if (index >= 0)
            ActivatePane(index);
        return 0;
    }
    if (const auto selection = ReadMessage<&RWM_LIST_ITEMSELCHANGED>(id, wParam, lParam)) {
        OnSelectionChanged(selection->wParam & 0xFFFF, selection->lParam);
        return 1;
    }
    // The error is shown inside the preview: the frame notes the pane and the error state,
    // switches to viewer 0 and passes the error on. A viewer that is not a VMessageTarget gets no
    // message, but the sender still receives 1.
    if (const auto error = ReadMessage<&RWM_SHOW_3DIRI_ERROR>(id, wParam, lParam)) {
        m_errorPane = PreviewPaneWindow();
        m_errorShown = true;
        if (QWidget *viewer = SwitchPreviewViewer(0)) {
            if (auto *target = dynamic_cast<VMessageTarget *>(viewer))
                DeliverMessage(*target, MakeMessage<&RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR>(error->wParam & 0xFFFF,
                                                                                              error->lParam));
        }
        return 1;
    }
    // Switches to viewer 0 as for an error, but hands it the stored document instead. The pointer
    // is only lent; m_storedDocument goes on owning it.
    if (id == RWM_SHOW_3DIRI_WRONG_FILE_TYPE) {
        if (QWidget *viewer = SwitchPreviewViewer(0)) {
            if (auto *target = dynamic_cast<VMessageTarget *>(viewer))
                DeliverMessage(*target,
                               MakeMessage<&RWM_MAINFRM_TO_3D_EYE_LIST_ITEMSELCHANGED>(0, m_storedDocument.get()));
        }
        return 1;
    }
    return DefWindowProc(id, wParam, lParam);
}

// Last stop for a message the frame did not answer itself: the hub may forward it, and if nobody
// takes it the answer is 0. WM_TIMER comes here even after OnTimer has run.
VLResult CMainFrame::DefWindowProc(VMessageId id, VWParam wParam, VLParam lParam)
{
    VLResult answer = 0;
    if (m_hub.ForwardMessage(id, wParam, lParam, answer))
        return answer;
    return 0; // the base procedure's answer to a message it does not know
}

// A sent message returns the receiver's answer. A posted one returns only 1 or 0 for what Post
// reports, so code that needs an answer must send.
VLResult CMainFrame::SendOrPost(VMessageTarget *target, VMessageId id, VWParam wParam, VLParam lParam, bool send)
{
    if (send)
        return VWindowMessages::Send(VMessageTargetRef(target), id, wParam, lParam);
    return VWindowMessages::Post(VMessageTargetRef(target), id, wParam, lParam) ? 1 : 0;
}

// Sends to the frame itself and never posts. CanCloseClient depends on this: it passes the address
// of a local variable and reads it straight after the call.
VLResult CMainFrame::Broadcast(VMessageId id, VWParam wParam, VLParam lParam)
{
    return SendOrPost(this, id, wParam, lParam, true);
}

VLResult CMainFrame::Broadcast(const VWindowMessage &message)
{
    return Broadcast(message.id, message.wParam, message.lParam);
}

// --- the frame's own commands ----------------------------------------------

int CMainFrame::OwnCommandState(int commandId) const
{
    // Gives 1 for available, 0 for unavailable and -1 for a command that is neither listed here
    // nor registered. The fixed cases come before the handler table, so a registered handler does
    // not change their state.
    if (commandId >= 59408 && commandId <= 59413)
        return 0; // list view styles: the lists have their own settings
    switch (commandId) {
    case 32799:
    case 32837:
    case 32908:
    case 32866:
    case 32902:
    case 32920:
        return 1;
    case 32795:
    case 32796:
        return m_server->HasSession() ? 1 : 0;
    case 32859:
        return 1;
    case 32841:
        return 1;
    case kScanCommand:
        // Scanning needs the scanning library and the flow that takes its pages.
        return IsValidDriver() && CommandHandlers().contains(commandId) ? 1 : 0;
    default:
        break;
    }
    if (CommandHandlers().contains(commandId))
        return 1;
    return -1;
}

// Returns false only for a command with no case and no handler. The fixed cases win over the
// table: a handler registered for, say, 32799 would not be run from here. Keep the ids in step
// with OwnCommandState.
bool CMainFrame::HandleOwnCommand(int commandId)
{
    // These ids count as handled but do nothing, and they return before CommandExecuted is
    // emitted.
    if (commandId >= 59408 && commandId <= 59413)
        return true;
    switch (commandId) {
    case 32799:
        ShowCheckedOutDocuments(0);
        break;
    case 32837:
    case 32908:
        // An explicit request also takes back an earlier refusal, so the timer may open new
        // messages by itself again.
        VFrameGlobals::AutoDisplayDeclined() = false;
        ShowOnlineMessages(1, -1);
        break;
    case 32866: {
        {
            // The caches are emptied before the refresh goes out, so panes that read anew are not
            // served old answers. The inner block ends the wait cursor before the broadcast.
            WaitCursor wait;
            m_server->ClearAnswerCaches();
        }
        Broadcast(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(1, nullptr));
        break;
    }
    case 32902:
        Broadcast(MakeMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>());
        break;
    case 32795:
    case 32796: {
        // The login and the signing password are changed alike.
        const VClientContext *context = VClientContext::Instance();
        // Without a client context the dialog is opened for user id 0.
        VDlgChangePassword dialog(context ? context->UserId() : 0, this);
        dialog.exec();
        break;
    }
    case 32859:
        EditConnectionProfiles(this);
        break;
    case 32920:
        OnExploreCommand();
        break;
    case 32841:
        CHelpWindow::Instance()->ShowContents();
        break;
    case 32807:
        break;
    default: {
        // value() copies the function out of the table, so a handler that removes or replaces its
        // own registration does not destroy itself while it runs. An unknown id gives an empty
        // function.
        const auto handler = CommandHandlers().value(commandId);
        if (!handler)
            return false;
        handler();
        break;
    }
    }
    emit CommandExecuted(commandId);
    return true;
}

void CMainFrame::OnConnectionRestored()
{
    // What met the lost connection was dropped with it; the tree and the
    // list read anew as after a login, so that they show the same folder.
    Broadcast(RWM_EV_BOSSWINDOW_LOGIN, 0, 0);
}

// With no remembered path, or one that no longer exists, the home folder is opened, whatever
// folder is current. Otherwise the current folder's working directory is opened, with the
// remembered path as the fallback when the server names none. Without a current folder nothing
// opens in that second case.
void CMainFrame::OnExploreCommand()
{
    const VClientSettings *settings = Settings();
    const QString previous = settings ? settings->m_PrevExploredPath : QString();
    if (previous.isEmpty() || !QFileInfo::exists(previous)) {
        OpenFolderInExplorer(QDir::homePath());
        return;
    }
    if (m_currentFolder < 0)
        return;
    const QString workDir = m_server->FolderWorkDir(m_currentFolder);
    OpenFolderInExplorer(workDir.isEmpty() ? previous : workDir);
}

// --- timers and the tray icon ----------------------------------------------

void CMainFrame::OnTimer(int timerId)
{
    if (timerId == kTimerMessages) {
        // A message the disk had no room for is written at the first check
        // that finds room, whatever the server says.
        WriteHeldMessages();
        // No count is requested without a session or while another request is running; the tick
        // then passes without a check.
        if (!m_server->HasSession() || m_server->IsBusy())
            return;
        const int count = GetNewMessageCount();
        if (count == 0)
            return;
        const VClientSettings *settings = Settings();
        if (settings && settings->m_AutoDisplayOnLineUserMessage && !VFrameGlobals::AutoDisplayDeclined()) {
            PlayEventSound(VSoundEvent::Message);
            // The count just read is handed over, so the server is not asked for it a second time.
            ShowOnlineMessages(0, count);
        } else {
            ShowTrayIcon();
        }
    } else if (timerId == kTimerTrayBlink) {
        OnTrayBlink();
    } else if (timerId == kTimerPreview) {
        OnPreviewTick();
    }
}

// Returns true also when there are no settings or no message path, since there is then no file to
// write to. CanCloseClient does not use it because it needs the file object for the path and the
// error text.
bool CMainFrame::WriteHeldMessages()
{
    const VClientSettings *settings = Settings();
    if (!settings || settings->m_messagesPath.isEmpty())
        return true;
    VMessageFile file(settings->m_messagesPath);
    return VUnstoredMessages::WriteHeld(file);
}

// A failed request reads as 0, so a server error in the background looks like no new messages and
// puts up no error box here.
int CMainFrame::GetNewMessageCount()
{
    int32_t count = 0;
    QString error;
    if (!m_server->GetMessageCount(count, error))
        return 0;
    return count;
}

void CMainFrame::ShowTrayIcon()
{
    // While the icon is up nothing is repeated, so further message checks neither play the sound
    // again nor restart the blinking.
    if (m_trayShown)
        return;
    PlayEventSound(VSoundEvent::Message);
    m_desktop.clock->Start(kTimerTrayBlink, 500);
    m_blinkCounter = 0;
    m_desktop.tray->Add(kTrayIcon, LoadResString(64022));
    m_trayShown = true;
}

// Swaps the two images and counts each change of the phase from 0 to 1. Starting at phase 0, ticks
// 1, 3, 5 and 7 raise the counter to 4, so at 500 ms a tick blinking ends after about 3.5 seconds.
// That leaves the phase at 1, so the next run starts with the other image and takes 8 ticks.
void CMainFrame::OnTrayBlink()
{
    if (!m_trayShown || m_blinkCounter > 4)
        return;
    int &phase = VFrameGlobals::BlinkPhase();
    int image = phase == 0 ? kTrayIcon : kTrayIconBlink;
    phase = phase == 0 ? 1 : 0;
    if (phase == 1)
        ++m_blinkCounter;
    // The last change forces the normal image, so the icon does not come to rest on the blink
    // image. The icon stays in the tray; only the timer stops.
    if (m_blinkCounter == 4) {
        image = kTrayIcon;
        m_desktop.clock->Stop(kTimerTrayBlink);
    }
    m_desktop.tray->Modify(image);
}

void CMainFrame::RemoveTrayIcon()
{
    // Does nothing when no icon is shown, so the closing paths and ShowOnlineMessages can call it
    // without checking.
    if (!m_trayShown)
        return;
    m_desktop.tray->Remove();
    m_trayShown = false;
    m_desktop.clock->Stop(kTimerTrayBlink);
}

// --- messages ---------------------------------------------------------------

QList<QWidget *> CMainFrame::MessageWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : m_messageWindows) {
        if (window)
            windows.append(window);
    }
    return windows;
}

// A count of -1 means that the server is to be asked. A nonzero report marks a call the user made:
// it is told when there is nothing new and is not asked before several messages open. Returns 1
// when the display ran through, and 0 when there was nothing to show, the user declined or the
// server failed.
int CMainFrame::ShowOnlineMessages(int report, int count)
{
    WriteHeldMessages();
    int number = count;
    if (count == -1) {
        WaitCursor wait;
        int32_t waiting = 0;
        QString error;
        if (!m_server->GetMessageCount(waiting, error))
            return 0;
        number = waiting;
    }
    if (number <= 0) {
        if (report)
            AskUser(QStringLiteral("Нет новых сообщений!"), QString(), VMB::Ok);
        return 0;
    }
    // A single message opens without a question; only two or more that the user did not ask for
    // are announced first.
    if (number > 1 && !report) {
        bool &open = VFrameGlobals::QuestionOpen();
        if (open)
            return 0;
        open = true;
        const int answer = AskUser(
            FormatText(QStringLiteral("Вы получили новые сообщения ( %d шт. )\r\nПоказать сейчас?"), {number}),
            QString(), VMB::YesNo | VMB::IconQuestion);
        open = false;
        if (answer != VMB::IdYes) {
            VFrameGlobals::AutoDisplayDeclined() = true;
            return 0;
        }
    }
    // At most 10 messages are taken in one call. With 14 waiting, 10 are fetched and 4 stay on the
    // server, and the tray icon is left in place because shown differs from number.
    const int shown = std::min(number, 10);
    if (m_statusBar)
        m_statusBar->SetMessageText(QStringLiteral("Получение сообщений ..."));
    WaitCursor wait;
    // The start-up sound waits until here, past the count and the question, so it is not played
    // when there is nothing to show or the user says no.
    if (m_messagesWaitingAtStart) {
        PlayEventSound(VSoundEvent::Message);
        m_messagesWaitingAtStart = false;
    }
    // Drops the entries of closed windows, whose QPointers have turned null; otherwise the list
    // would only grow.
    std::erase_if(m_messageWindows, [](const QPointer<QWidget> &window) { return window.isNull(); });
    const int caption = m_desktop.screen->CaptionHeight();
    for (int i = 0; i < shown; ++i) {
        VMessage message;
        QString error;
        // A failure ends the whole run. Windows opened earlier in the loop stay open, and the tray
        // icon stays too, as messages may still be waiting.
        if (!m_server->ReceiveMessage(message, error)) {
            AskUser(error, QString(), VMB::Ok);
            if (m_statusBar)
                m_statusBar->ClearMessageText();
            return 0;
        }
        if (windowState() & Qt::WindowMinimized)
            showNormal();
        QWidget *window = g_dialogs->OpenMessageWindow(message, this);
        if (!window)
            continue;
        // Each window starts centred over the main window and steps down by
        // the cascade, so that they never hide one another.
        const QRect frame = frameGeometry();
        const QPoint centred = frame.center() - QPoint(window->width() / 2, window->height() / 2);
        window->move(centred + m_cascade);
        // Steps by half a caption height. With a caption of 24 and a start at -25 the offsets are
        // -25, -13, -1, 11 and 23; the next, 35, is over 25 and goes back to -25. The offset is a
        // member, so the next call continues the cascade.
        m_cascade += QPoint(caption / 2, caption / 2);
        if (m_cascade.x() > 25)
            m_cascade = QPoint(-25, -25);
        window->show();
        if (i == 0)
            window->raise();
        m_messageWindows.emplace_back(window);
    }
    if (shown == number)
        RemoveTrayIcon();
    if (m_statusBar)
        m_statusBar->ClearMessageText();
    return 1;
}

// With ask set the list is offered by a question and an empty result is passed over in silence;
// without it the list opens directly and an empty result is reported. It returns 1 in these cases,
// while the dialog's own answer is passed through, and 2 there makes CanCloseClient stop.
int CMainFrame::ShowCheckedOutDocuments(int ask)
{
    int count = 0;
    {
        // The wait cursor and the busy indicator live only in this block, so they are gone before
        // a question or the list appears.
        WaitCursor wait;
        VBusyIndicator busy(QStringLiteral("Получение списка занятых документов..."));
        count = g_dialogs->CheckedOutDocumentCount();
    }
    if (count > 0) {
        if (ask) {
            const int answer = AskUser(
                FormatText(QStringLiteral("Вы имеете документы (%d шт.), занятые Вами для редактирования. Показать список?"),
                           {count}),
                QString(), VMB::YesNo | VMB::IconQuestion);
            if (answer != VMB::IdYes)
                return 1;
        }
        return g_dialogs->ShowCheckedOutDocuments(this);
    }
    if (!ask)
        AskUser(QStringLiteral("Нет документов, занятых Вами для редактирования."), QString(), VMB::Ok);
    return 1;
}

// --- start-up and close -----------------------------------------------------

void CMainFrame::OnStartMessage()
{
    // The start message takes effect once; a repeated one must not subscribe again or run the
    // pending commands a second time.
    if (m_started)
        return;
    m_started = true;
    VStartupTimes::Mark("start message");
    VClientSettings *settings = Settings();
    if (settings)
        settings->m_NewVersion = 0;
    if (VClientContext *context = VClientContext::Instance())
        context->SetStatusBar(m_statusBar);
    FitPanesToWindow();
    m_lastResizeRect = frameGeometry();
    if (settings && settings->m_AutoDisplayOnLineUserMessage) {
        // ShowOnlineMessages plays the sound itself when this is set, once it knows that messages
        // will be shown.
        m_messagesWaitingAtStart = true;
        ShowOnlineMessages(0, -1);
    } else if (GetNewMessageCount() != 0) {
        ShowTrayIcon();
    }
    VStartupTimes::Mark("start message: messages looked at");
    // Subscribed before the waiting loop, so that selections announced while the panes fill
    // already reach the frame.
    m_hub.SubscribeMessage(RWM_LIST_ITEMSELCHANGED, this);
    // The panes fill themselves from the server first; the external commands
    // must not run against half-filled panes. Panes that are not there do
    // not hold the start-up back.
    const auto *tree = qobject_cast<VPaneView *>(GetPaneWindow(kPaneLeftView));
    const auto *list = qobject_cast<VPaneView *>(GetPaneWindow(kPaneRightView));
    const bool hasTree = tree && tree->PaneControl();
    const bool hasList = list && list->PaneControl();
    // Waits only for panes that have a control: with a tree and no list, TreeFilled alone ends the
    // loop. WaitForMoreEvents sleeps until something arrives, so the loop does not spin, and the
    // events it handles are what set the flags or m_closing.
    while (((hasTree && !VFrameGlobals::TreeFilled()) || (hasList && !VFrameGlobals::ListFilled())) && !m_closing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    VFrameGlobals::Starting() = false;
    // A pane that could not fill (no folder to show) ends the program.
    if (m_closing)
        return;
    VStartupTimes::Mark("start message: tree and list filled");
    // The first screen shows the filled panes whole: the commands' states
    // for them (the idle update comes only every 400 ms) and the preview of
    // the list's first choice, before the panes are painted.
    UpdateCommandUi();
    ShowStartPreview();
    {
        QList<QWidget *> painted;
        for (const VPaneView *pane : {tree, list})
            if (pane && pane->PaneControl() && pane->Control())
                painted.append(pane->Control());
        // The callback may come after the frame is gone or has begun to close; the QPointer and
        // the IsClosing check cover both.
        QPointer<CMainFrame> self(this);
        VStartupPainted::Watch(painted, [self] {
            if (self && !self->IsClosing())
                self->QuitInOrder(0);
        });
    }
    // Set before the pending commands run, so that a readiness query during them is no longer
    // refused for the start-up's sake.
    VClientContext::SetExternalCommandsReady(1);
    RunPendingCommands();
}

void CMainFrame::SetStartUpHooks(std::function<bool()> readHandOver, std::function<void()> runPending)
{
    HandOverReader() = std::move(readHandOver);
    PendingCommandsRunner() = std::move(runPending);
}

// Replaces the runner alone; the reader given to SetStartUpHooks stays in force.
void CMainFrame::SetPendingCommandsRunner(std::function<void()> runPending)
{
    PendingCommandsRunner() = std::move(runPending);
}

void CMainFrame::SetScriptHooks(VFrameScriptHooks hooks)
{
    ScriptHooks() = std::move(hooks);
}

// Does nothing before the start message, since OnStartMessage runs the pending commands as its
// last step, and nothing once the frame is closing.
void CMainFrame::PlayCommandLine()
{
    if (m_started && !m_closing)
        RunPendingCommands();
}

void CMainFrame::RunStartupScript()
{
    if (const auto &run = ScriptHooks().runStartupScript)
        run(*this);
}

bool CMainFrame::RunOpenInterfaceSection(const QStringList &lines)
{
    // Copied, so hooks replaced by a running line do not destroy the function in use; the
    // remaining lines still go to the old one.
    const auto execute = ScriptHooks().executeCommand;
    for (const QString &line : lines) {
        if (m_closing)
            break;
        int restoreForeground = 1;
        if (execute)
            execute(line, restoreForeground);
        // Checked again after the line because the line itself may have shut the frame down; a
        // closing window must not be raised and activated.
        if (m_closing)
            break;
        raise();
        activateWindow();
    }
    return true;
}

// Pending commands are started through here from start-up, a hand-over by another instance and
// PlayCommandLine.
void CMainFrame::RunPendingCommands()
{
    if (const auto &runner = PendingCommandsRunner())
        runner();
}

// Returns 0 when closing may go on; 1 when the list of held documents was cancelled; 3 when the
// user chose to stay; 4 when a subscriber objected. Mode 0 is the full sequence, and any other
// mode except 1 returns 0 without doing anything. Placement, tray icon and session are touched
// only after the last objection, so a refused close leaves the program working.
int CMainFrame::CanCloseClient(int mode)
{
    if (mode == 1) {
        // Asked to end at once: the process ends here, as it stands; the
        // settings are not written and the session is not logged out.
        ExitProcessNow(0);
        return 0;
    }
    if (mode != 0)
        return 0;
    VClientSettings *settings = Settings();
    if (settings && settings->m_ShowCheckedDocsOnExit) {
        if (ShowCheckedOutDocuments(1) == 2)
            return 1;
    }
    QList<QWidget *> open;
    // Pinned windows do not count as unread, so with only those open no question is asked.
    for (QWidget *window : MessageWindows()) {
        if (!IsPinned(window))
            open.append(window);
    }
    if (!open.isEmpty()) {
        QPoint offset(-25, -25);
        const int caption = m_desktop.screen->CaptionHeight();
        // Brings the windows into view before the question, so the user sees what may be unread.
        // Here the step is a whole caption: with 24 the offsets run -25, -1, 23 and then start
        // again.
        for (QWidget *window : open) {
            window->showNormal();
            window->move(QPoint(200, 150) + offset);
            window->raise();
            window->activateWindow();
            offset += QPoint(caption, caption);
            if (offset.x() > 25)
                offset = QPoint(-25, -25);
        }
        if (windowState() & Qt::WindowMinimized)
            showNormal();
        if (AskUser(QStringLiteral("Возможно, не все сообщения были прочитаны.\n\nЗавершить работу?"), QString(),
                    VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return 3;
    }
    // The server gave these messages up when it handed them over: past this
    // point they would be in no file at all.
    if (settings && !settings->m_messagesPath.isEmpty()) {
        VMessageFile file(settings->m_messagesPath);
        if (!VUnstoredMessages::WriteHeld(file)) {
            const int held = VUnstoredMessages::HeldCount(file.Path());
            const QString reason = FormatSystemError(file.LastError());
            if (AskUser(QStringLiteral("Сообщения (%1 шт.) не удалось записать в файл сообщений {b}%2{n}: %3\n\n"
                                       "После выхода из программы они будут потеряны. Завершить работу?")
                            .arg(held)
                            .arg(EscapeMarkup(file.Path()), EscapeMarkup(reason)),
                        QString(), VMB::YesNo | VMB::IconExclamation, 1) != VMB::IdYes)
                return 3;
        }
    }
    // Subscribers object by clearing the lowest bit through the pointer; if nobody touches it,
    // closing goes on.
    int canClose = 1;
    Broadcast(MakeMessage<&RWM_EV_BOSSWINDOW_CANCLOSE>(&canClose));
    if ((canClose & 1) == 0) {
        Broadcast(MakeMessage<&RWM_EV_BOSSWINDOW_STOP_OPERATION>());
        return 4;
    }
    StorePlacement();
    RemoveTrayIcon();
    Logout();
    // Written again when the program ends, but only here can the user still
    // be told that the settings did not reach the disk.
    if (VClientSettings *settings = Settings())
        (void)settings->Save();
    return 0;
}

void CMainFrame::StorePlacement()
{
    VClientSettings *settings = Settings();
    // A window that is not on the screen has no placement to keep: its panes
    // read as zero wide and would hide the tree at the next start.
    if (!settings || (windowState() & Qt::WindowMinimized) || !isVisible())
        return;
    // Placing the window sets the frame's corner and the size inside the
    // frame (the window manager adds its frame around that), so those two
    // are what is stored: storing the frame's size would grow the window by
    // the frame at every start.
    // A maximized window is stored as it stood last when it was not: the
    // placement it is restored to.
    const QRect rect = (windowState() & Qt::WindowMaximized) && m_normalPlacement.isValid()
                           ? m_normalPlacement
                           : QRect(frameGeometry().topLeft(), geometry().size());
    const QSize screen = m_desktop.screen->ScreenSize();
    settings->m_WindowPosX = rect.left();
    settings->m_WindowPosY = rect.top();
    // The size is stored as a rounded percentage of the screen: 1280 of 1920 is 66.67 and becomes
    // 67. The position is stored in pixels. A screen that reports no size leaves the stored
    // percentages as they were and avoids a division by zero.
    if (screen.width() > 0 && screen.height() > 0) {
        settings->m_WindowWidth = int(std::floor(rect.width() * 100.0 / screen.width() + 0.5));
        settings->m_WindowHeight = int(std::floor(rect.height() * 100.0 / screen.height() + 0.5));
    }
    settings->m_WindowMaximized = (windowState() & Qt::WindowMaximized) ? 1 : 0;
    SavePaneSizes();
}

// Marks the frame as logged out and the client as closing even without a session; ShutDownInOrder
// reads the mark, so it does not log out again after CanCloseClient has.
void CMainFrame::Logout()
{
    m_loggedOut = true;
    VClientContext::SetClosing(1);
    if (m_server->HasSession())
        m_server->Logout();
}

// StorePlacement must come before hide(), because it stores nothing for a window that is not
// visible. It must also come before Save(), which would otherwise write the old placement.
// QCoreApplication::exit only tells the event loop to end, so control still returns to the caller.
void CMainFrame::ShutDownInOrder(int exitCode)
{
    // Nobody is asked on this way out; the last chance for the messages held.
    WriteHeldMessages();
    StorePlacement();
    RemoveTrayIcon();
    if (!m_loggedOut)
        Logout();
    if (VClientSettings *settings = Settings())
        settings->Save();
    m_closing = true;
    ReleaseTwain();
    hide();
    QCoreApplication::exit(exitCode);
}

// If the user name cannot be read the title stays as it is and the result is 0. A null extra
// selects the shorter template, without a third argument.
void CMainFrame::SetCaption(const QString *extra, VLResult &result)
{
    QString user;
    if (!m_server->GetCurrentUserName(user)) {
        result = 0;
        return;
    }
    const QString program = LoadResString(100);
    if (extra)
        setWindowTitle(FormatResString(63441, {user, program, *extra}));
    else
        setWindowTitle(FormatResString(63440, {user, program}));
    result = 1;
}

// Keeps each waiting handle once, in order of arrival: adding 5, 7 and 5 again leaves 5 and 7.
void CMainFrame::AddToOpenInterfaceRefresh(int32_t folderHandle)
{
    if (!m_refreshList.contains(folderHandle))
        m_refreshList.append(folderHandle);
}

void CMainFrame::RunOpenInterfaceRefresh()
{
    while (!m_refreshList.isEmpty()) {
        // Taken off the list before the broadcast, so a handle added while it runs, even the same
        // one, is queued again and handled by this loop. The value -1 asks for a general refresh
        // instead of one by handle.
        const int32_t handle = m_refreshList.takeFirst();
        if (handle == -1)
            Broadcast(MakeMessage<&RWM_EV_BOSSWINDOW_REFRESH>(0, nullptr));
        else
            Broadcast(MakeMessage<&RWM_REFRESH_BY_HANDLE>(1, handle));
    }
}

// --- script verbs -----------------------------------------------------------

VLResult CMainFrame::OnPlayScriptCommand(const VScriptLine &line)
{
    // VIEWFOLDERTREE takes the text after "=" as written: only exactly "0"
    // hides the tree.
    if (line.verb == QLatin1String("VIEWFOLDERTREE")) {
        if (line.text == QLatin1String("0") && m_mainSplitter) {
            // RecalcLayout comes last, after both the column and the row have been set to zero.
            // Without a splitter the verb is still answered with 1.
            m_mainSplitter->SetColumnInfo(0, 0, 0);
            m_mainSplitter->SetRowInfo(0, 0, 0);
            m_mainSplitter->RecalcLayout();
        }
        return 1;
    }
    // The text is escaped because AskUser's texts can carry markup such as {b}; a script's braces
    // are to appear as written.
    if (line.verb == QLatin1String("MESSAGE")) {
        // The argument: a quoted text is shown without its quotes, commas and all.
        AskUser(EscapeMarkup(line.Argument(0)), QString(), VMB::Ok | VMB::IconAsterisk);
        return 1;
    }
    // A code that is not a number, such as "abc", becomes 0, since toInt gives 0 when it fails.
    if (line.verb == QLatin1String("EXIT")) {
        // The loop ends with the code, but only after the layout, the
        // settings and the logout have been done.
        ShutDownInOrder(line.Argument(0).trimmed().toInt());
        return 1;
    }
    if (line.verb == QLatin1String("SHOWMODE")) {
        // The argument is compared without regard to case, unlike the verb. Modes other than MIN
        // and MAX change nothing but are still answered with 1.
        const QString mode = line.Argument(0).toUpper();
        if (mode == QLatin1String("MIN"))
            showMinimized();
        else if (mode == QLatin1String("MAX"))
            showMaximized();
        return 1;
    }
    return 0;
}

// --- server feedback --------------------------------------------------------

void CMainFrame::IoProgressCallback(int32_t phase, int32_t value)
{
    // There may be no status bar; progress is then dropped.
    if (!m_statusBar)
        return;
    // Phases 1 and 2 switch the request pane on and off. Phases 5, 6 and 7 become progress steps
    // 1, 2 and 3; the last ignores the value passed in and sends 0. Other phases are ignored.
    switch (phase) {
    case 1: m_statusBar->SetPaneState(VStatusBar::kPaneRequest, 1); break;
    case 2: m_statusBar->SetPaneState(VStatusBar::kPaneRequest, 0); break;
    case 5: m_statusBar->SetProgress(1, value); break;
    case 6: m_statusBar->SetProgress(2, value); break;
    case 7: m_statusBar->SetProgress(3, 0); break;
    default: break;
    }
}

void CMainFrame::ConnectionStateCallback(int32_t phase)
{
    if (!m_statusBar)
        return;
    // Phases 1 and 3 each put up a state of their own, 4 and 5, and phases 2 and 4 both set the
    // pane back to 0.
    switch (phase) {
    case 1: m_statusBar->SetPaneState(VStatusBar::kPaneTransfer, 4); break;
    case 3: m_statusBar->SetPaneState(VStatusBar::kPaneTransfer, 5); break;
    case 2:
    case 4: m_statusBar->SetPaneState(VStatusBar::kPaneTransfer, 0); break;
    default: break;
    }
}
