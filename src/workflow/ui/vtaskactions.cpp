// Row commands shared by the assignment windows.

#include "vtaskactions.h"

#include "chelpwindow.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vmarkuptext.h"
#include "vobjectlocation.h"
#include "vserversession.h"
#include "vtasklists.h"
#include "vtaskreportctrl.h"
#include "vtasksheet.h"
#include "vurl.h"
#include "vwaitcursor.h"

namespace {

} // namespace

bool DeleteTaskOfRow(VTaskReportCtrl &list, int row, const QString &questionText, VTaskInfo &neighbour)
{
    VTaskInfo *task = list.TaskOfRow(row);
    VServerSession *session = VClientContext::CurrentSession();
    if (!task || !session)
        return false;
    // The text is escaped because the question is itself markup: braces in it must not be read as
    // {b} or {n}.
    const QString question = QStringLiteral("Удалить поручение {b}%1{n}?").arg(EscapeMarkup(questionText));
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return false;
    // Taken while the row is still in the list, since its position is what leads to the neighbour.
    // If the server then refuses, neighbour is already filled although the result is false.
    list.SelectNeighbourTask(row, neighbour);
    VRequestStatus status;
    if (!session->DeleteTask(VURL().MakeTask(task->GetId()), status)) {
        AskUser(status.GetText(), QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    list.DeleteTaskRow(row);
    return true;
}

bool EditTaskOfRow(VTaskReportCtrl &list, int row, QWidget *parent, VTaskInfo &edited)
{
    VTaskInfo *task = list.TaskOfRow(row);
    VServerSession *session = VClientContext::CurrentSession();
    if (!task || !session)
        return false;
    QString text;
    QString report;
    {
        // The wait cursor lasts only for the request; the block ends before the sheet opens.
        const WaitCursor wait;
        VRequestStatus status;
        // The answer goes straight into the list's own record, so that record is refreshed even
        // when the user then cancels the sheet.
        if (!session->GetTask(VURL().MakeTask(task->GetId()), *task, text, report, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok);
            return false;
        }
    }
    // The sheet works on a copy: Cancel leaves the row's record alone, and after OK the changes
    // reach the caller only through edited.
    VTaskInfo record = *task;
    if (EditTask(record, text, report, parent) != 1)
        return false;
    edited = record;
    return true;
}

bool GoToTaskDocument(VTaskReportCtrl &list, int row)
{
    const VTaskInfo *task = list.TaskOfRow(row);
    if (!task)
        return false;
    const int32_t hDoc = TaskDocumentHandle(*task);
    if (hDoc <= 0) {
        AskUser(QStringLiteral("Поручение {b}%1{n} не содержит документов.").arg(EscapeMarkup(task->GetDirective())),
                QString(), VMB::Ok | VMB::IconHand);
        return false;
    }
    if (const VClientContext *context = VClientContext::Instance()) {
        const VObjectLocation location = VObjectLocation::Document(hDoc);
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
    }
    return true;
}

void ShowTaskHelp(int templateId, const QString &title)
{
    // Dialog topics sit above 0x20000, the way the help has always numbered them.
    CHelpWindow *help = CHelpWindow::Instance();
    // A template id of 0x64 asks for topic 0x20064.
    if (!help->ShowTopic(quint32(0x20000 + templateId), title))
        help->ShowContents();
}
