/*
 * Carries out commands from other programs that act on the client's windows: they show, minimise
 * or restore the main window, go to a document or open a dialog. RegisterWindowCommands binds
 * names to handlers; a handler gets the whole command text, picks its arguments by position from 1
 * and returns one text that starts with "Ok." or "Error.". Where the main window is indispensable,
 * its absence is answered with kNoWindow. A command that runs a modal dialog answers only after
 * the user has closed it.
 */
#include "vwindowcommands.h"

#include "cmainframe.h"
#include "dlgsendmessage.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdlgabout.h"
#include "vdlgsearchparent.h"
#include "vdlgtaskssimple.h"
#include "vaskuser.h"
#include "vdocumentrecord.h"
#include "vmarkuptext.h"
#include "vlistcommands.h"
#include "vobjectlocation.h"
#include "vopeninterface.h"
#include "vserversession.h"
#include "vtasklists.h"

#include <QDialog>

namespace OpenInterface {

namespace {

// Also the prefix of answers with a value, which follows without a blank, as in "Ok.57".
const QString kOk = QStringLiteral("Ok.");
const QString kNoWindow = QStringLiteral("Error.Главное окно клиента не создано.");

// Trimmed, so an argument of blanks alone counts as empty in the handlers' checks.
QString Argument(const QString &commandText, int index) { return SplitArguments(commandText, index).trimmed(); }

} // namespace

void PopUp(QWidget *frame)
{
    // OpenDocumentSearchDlg passes the frame on unchecked and relies on this test.
    if (!frame)
        return;
    // Minimising first makes the restore below a real change of state even for a window that is
    // open but behind others.
    if (!frame->isMinimized())
        frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
    // Restored to the state it had: a maximised window stays maximised.
    frame->setWindowState((frame->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // A change of state does not show a hidden window, so show() is still needed; raise() and
    // activateWindow() then ask for the top place and the focus.
    frame->show();
    frame->raise();
    frame->activateWindow();
}

QString GotoDocument(const QString &commandText)
{
    const int32_t hDoc = ReadLenientNumber(Argument(commandText, 1));
    if (hDoc == 0)
        return QStringLiteral("Error.Неверно указан ид документа.");
    VServerSession *session = VClientContext::CurrentSession();
    VDocumentRecord record;
    VRequestStatus status;
    // Without a session no call fills the status, so it is set by hand to give the shared error
    // below a reason.
    if (!session)
        status.Set(-1, QStringLiteral("Нет соединения с сервером."));
    if (!session || !session->GetDocumentInfo(hDoc, 0, record, status))
        return QStringLiteral("Error.Ошибка получения информации о документе: ") + status.GetText();
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    // Runs before the jump, so that the window already reflects what earlier commands changed when
    // the document is looked for.
    frame->RunOpenInterfaceRefresh();
    const VObjectLocation location = VObjectLocation::Document(hDoc);
    // The message carries the address of a local variable, so it must be handled before this
    // function returns. Posting it for later would leave a dangling pointer.
    if (VClientContext *context = VClientContext::Instance())
        context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
    return kOk;
}

QString OpenCurrentTasks(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    // The same window as the main menu's "На сегодня...": modeless, it stays
    // open after the answer.
    DlgTasksSimple::Show(frame, VTaskListKind::Incoming);
    return kOk;
}

// The about box's version text on the answer's one line: no line breaks
// and no two blanks in a row.
QString OneLine(QString text)
{
    // Line breaks go first, because replacing them can put blanks side by side: "A\r\n\r\nB"
    // becomes "A", two blanks, "B", and the second loop leaves one. That loop repeats since one
    // pass turns four blanks into two.
    while (text.contains(QLatin1String("\r\n")))
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

QString About(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    PopUp(frame);
    VDlgAbout dialog(frame);
    dialog.exec();
    // The text is read from the dialog after it has closed but while the object still exists.
    return OneLine(kOk + dialog.VersionText());
}

QString BringClientToTop(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    PopUp(frame);
    frame->RunOpenInterfaceRefresh();
    return kOk;
}

QString MinimizeClientWindow(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    frame->showMinimized();
    return kOk;
}

QString MaximizeClientWindow(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    frame->showMaximized();
    return kOk;
}

// showNormal() also clears the maximised state, so it serves only a window that is not minimised:
// a maximised one goes back to its normal size.
QString RestoreClientWindow(const QString &)
{
    CMainFrame *frame = CMainFrame::Instance();
    if (!frame)
        return kNoWindow;
    // A restore from minimised returns to the maximised state it had.
    if (frame->isMinimized())
        frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
    else
        frame->showNormal();
    frame->show();
    return kOk;
}

QString SendMessage(const QString &commandText)
{
    const QString documentText = Argument(commandText, 1);
    const QString text = Argument(commandText, 2);
    VDocumentRecord record;
    bool withDocument = false;
    // The attachment is optional, but once named it must be found: a bad id or a failed lookup
    // ends the command before the dialog opens, so no message goes out without the document the
    // caller wanted.
    if (!documentText.isEmpty()) {
        const int32_t hDoc = ReadLenientNumber(documentText);
        if (hDoc == 0)
            return QStringLiteral("Error.Неверно указан документ для вложения в сообщение.");
        VServerSession *session = VClientContext::CurrentSession();
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(hDoc, 0, record, status))
            return QStringLiteral("Error.Ошибка при получении информации о документе. "
                                  "Вложить документ в сообщение не удалось.");
        withDocument = true;
    }
    // The dialog gets the record by address, so the record is declared outside the block above and
    // outlives it. Without a main window the dialog simply has no parent.
    DlgSendMessage dialog(CMainFrame::Instance(), withDocument ? &record : nullptr, text, nullptr, false, nullptr);
    if (dialog.exec() != QDialog::Accepted)
        return QStringLiteral("Error.Отправка сообщения отменена пользователем");
    return kOk;
}

QString OpenDocumentSearchDlg(const QString &commandText)
{
    CMainFrame *frame = CMainFrame::Instance();
    PopUp(frame);
    const QString initial = Argument(commandText, 1);
    VDocumentRecord chosen;
    // The dialog writes the choice into chosen, which is read only after acceptance. An empty
    // argument is passed as null, meaning no initial text.
    VDlgSearchParent dialog(frame, &chosen, 1, initial.isEmpty() ? nullptr : &initial);
    if (dialog.exec() != QDialog::Accepted)
        return QStringLiteral("Error.Диалог поиска документов был закрыт пользователем.");
    return kOk + QString::number(chosen.GetHDoc());
}

QString ShowCallerMessage(const QString &commandText)
{
    // The caller's words as plain text, under a caption that says they are
    // not the client's own.
    AskUser(EscapeMarkup(Argument(commandText, 1)), QStringLiteral("Сообщение от другой программы"),
            VMB::Ok | VMB::IconAsterisk);
    return kOk;
}

} // namespace OpenInterface

// The quoted names are what other programs send, so changing one breaks its callers, while the
// functions can be renamed freely.
void RegisterWindowCommands()
{
    using namespace OpenInterface;
    RegisterCommand(QStringLiteral("GotoDocument"), GotoDocument);
    RegisterCommand(QStringLiteral("OpenCurrentTasks"), OpenCurrentTasks);
    RegisterCommand(QStringLiteral("About"), About);
    RegisterCommand(QStringLiteral("BringClientToTop"), BringClientToTop);
    RegisterCommand(QStringLiteral("MinimizeClientWindow"), MinimizeClientWindow);
    RegisterCommand(QStringLiteral("MaximizeClientWindow"), MaximizeClientWindow);
    RegisterCommand(QStringLiteral("RestoreClientWindow"), RestoreClientWindow);
    RegisterCommand(QStringLiteral("SendMessage"), SendMessage);
    RegisterCommand(QStringLiteral("OpenDocumentSearchDlg"), OpenDocumentSearchDlg);
    // The one command here whose name differs from its function's.
    RegisterCommand(QStringLiteral("Message"), ShowCallerMessage);
}
