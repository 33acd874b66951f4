/*
 * Connects main window commands and document list hooks to the assignment dialogs. Install
 * registers the callbacks and Uninstall clears them again; in between, control arrives from
 * CMainFrame, VDocTaskHooks or VTaskSheetOpener and ends in a search window, a list or the
 * assignment sheet. No state is kept here, so each callback looks up the frame or session it needs
 * when it runs.
 */
#include "vtasksui.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vdlgincomingpropexecuting.h"
#include "vdlgtasks.h"
#include "vdlgtaskssimple.h"
#include "vdoctaskhooks.h"
#include "vmessageobjects.h"
#include "vdocumentrecord.h"
#include "vpanes.h"
#include "vserversession.h"
#include "vtasklists.h"
#include "vtasksheet.h"
#include "vurl.h"

namespace {

// Install and Uninstall both go by these ids, so a new command has to be added to both.
constexpr int kSearchCommand = 32907;
constexpr int kNewCommand = 32849;
constexpr int kIncomingCommand = 32845;
constexpr int kOnControlCommand = 32853;
constexpr int kOutgoingCommand = 32855;

QWidget *Frame() { return CMainFrame::Instance(); }

void ShowSearch()
{
    // Not modal, so the dialog must outlive this function: it lives on the heap and
    // WA_DeleteOnClose frees it.
    auto *dialog = new DlgTasks(Frame());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
}

// F7 and the menu: about the document selected in the document list when
// that list is the active pane, else about nothing.
void NewTaskFromFrame()
{
    CMainFrame *frame = CMainFrame::Instance();
    if (frame) {
        // The cast gives null for a pane of another kind, and the command then falls through to a
        // sheet without a document.
        if (auto *view = qobject_cast<VPaneView *>(frame->GetPaneAt(frame->ActivePaneIndex()))) {
            if (view->OnUpdateCmd(kNewCommand) == 1 && view->OnCmdMsg(kNewCommand))
                return;
        }
    }
    NewTask(nullptr, frame);
}

bool InAssignment(const VDocumentRecord &document)
{
    if (document.GetFlags() & VDocumentRecord::FlagInAssignment)
        return true;
    // The list's copy may predate an assignment made since: ask the server.
    VServerSession *session = VClientContext::CurrentSession();
    VDocumentRecord fresh;
    VRequestStatus status;
    // Without a session, or when the request fails, the document counts as being in no assignment.
    return session && session->GetDocumentInfo(document.GetHDoc(), 0, fresh, status) &&
           (fresh.GetFlags() & VDocumentRecord::FlagInAssignment);
}

void TasksOfDocument(const VDocumentRecord &document, QWidget *parent)
{
    if (!InAssignment(document)) {
        AskUser(QStringLiteral("Документ не входит ни в одно из поручений."), QString(), VMB::Ok);
        return;
    }
    // The list is narrowed by a reference built from the document's handle, not by the record
    // itself.
    const QString reference = VURL().MakeDocument(document.GetHDoc(), 0).GetText();
    DlgTasksSimple dialog(parent, 0, nullptr, true, reference);
    dialog.exec();
}

} // namespace

namespace VTasksUi {

void Install()
{
    CMainFrame::SetCommandHandler(kSearchCommand, ShowSearch);
    CMainFrame::SetCommandHandler(kNewCommand, NewTaskFromFrame);
    CMainFrame::SetCommandHandler(kIncomingCommand, [] { DlgTasksSimple::Show(Frame(), VTaskListKind::Incoming); });
    CMainFrame::SetCommandHandler(kOnControlCommand, [] { DlgTasksSimple::Show(Frame(), VTaskListKind::OnControl); });
    CMainFrame::SetCommandHandler(kOutgoingCommand, [] { DlgTasksSimple::Show(Frame(), VTaskListKind::Outgoing); });
    VDocTaskHandlers handlers;
    handlers.newTask = [](const VDocumentRecord *document, QWidget *parent) { NewTask(document, parent); };
    handlers.tasksOfDocument = TasksOfDocument;
    handlers.executionPage = [](VDocumentRecord *document) -> std::unique_ptr<VPropertyPage> {
        return std::make_unique<DlgIncomingPropExecuting>(document);
    };
    VDocTaskHooks::SetHandlers(std::move(handlers));
    // A message about an assignment opens its sheet.
    VTaskSheetOpener::Set([](QWidget *parent, VTaskInfo &task, QString &text, QString &report) {
        EditTask(task, text, report, parent);
    });
}

void Uninstall()
{
    // Empty handlers replace the ones from Install, so no later command or message reaches these
    // functions.
    VDocTaskHooks::SetHandlers({});
    VTaskSheetOpener::Set({});
    for (const int command : {kSearchCommand, kNewCommand, kIncomingCommand, kOnControlCommand, kOutgoingCommand})
        CMainFrame::SetCommandHandler(command, nullptr);
}

} // namespace VTasksUi
