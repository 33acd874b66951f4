/*
 * Ties the message windows to the main window for the lifetime of a VMessagesUi object. The
 * constructor installs the strings, the received-message dialogs, two command handlers, the
 * document list's message sender and the import progress; the destructor withdraws all of these
 * but the strings.
 */
#include "vmessagesui.h"

#include "cmainframe.h"
#include "dlgmessage.h"
#include "dlgmessageshistory.h"
#include "dlgsendmessage.h"
#include "vdocmanipulator.h"
#include "vforwardimportprogress.h"
#include "vmessagestrings.h"
#include "vpanes.h"

#include <QApplication>

namespace {

// The received-message windows of the main window; the rest of its
// windows keep their defaults.
class VMessageFrameDialogs : public VFrameDialogs
{
public:
    QWidget *OpenMessageWindow(const VMessage &message, QWidget *owner) override
    {
        auto *window = new DlgMessage(owner, message, true);
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    }
};

// The frame is given this object's address, so it has static lifetime, and the destructor of
// VMessagesUi resets the pointer.
VMessageFrameDialogs g_frameDialogs;

QWidget *Owner()
{
    if (CMainFrame *frame = CMainFrame::Instance())
        return frame;
    return QApplication::activeWindow();
}

void SendMessage(const VDocumentRecord *record, const QString &text, int32_t recipient)
{
    // A recipient of 0 means none is preset. The pointer refers to the parameter, which lives
    // until the modal dialog ends.
    DlgSendMessage dialog(Owner(), record, text, recipient != 0 ? &recipient : nullptr, false, nullptr);
    dialog.exec();
}

} // namespace

VMessagesUi::VMessagesUi()
{
    InstallMessageStrings();
    CMainFrame::SetDialogs(&g_frameDialogs);
    CMainFrame::SetCommandHandler(kSendMessageCommand, [] {
        // The document list, when it is the active pane, sends about its
        // selected document.
        if (CMainFrame *frame = CMainFrame::Instance()) {
            // The cast gives null for a pane of another type. Unless the pane both enables and
            // handles the command, an empty message dialog opens instead.
            auto *view = qobject_cast<VPaneView *>(frame->GetPaneAt(frame->ActivePaneIndex()));
            if (view && view->OnUpdateCmd(kSendMessageCommand) == 1 && view->OnCmdMsg(kSendMessageCommand))
                return;
        }
        SendMessage(nullptr, QString(), 0);
    });
    CMainFrame::SetCommandHandler(kHistoryCommand, [] {
        // An open history window is brought to the front, so a second one is not created.
        if (DlgMessagesHistory *open = DlgMessagesHistory::OpenWindow()) {
            open->raise();
            open->activateWindow();
            return;
        }
        DlgMessagesHistory dialog(Owner());
        dialog.exec();
    });
    VDocOperationWindows::SetMessageSender(SendMessage);
    InstallForwardImportProgress();
}

VMessagesUi::~VMessagesUi()
{
    InstallForwardImportProgress(false);
    VDocOperationWindows::SetMessageSender({});
    CMainFrame::SetCommandHandler(kHistoryCommand, nullptr);
    CMainFrame::SetCommandHandler(kSendMessageCommand, nullptr);
    CMainFrame::SetDialogs(nullptr);
}
