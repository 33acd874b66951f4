/*
 * Decides what follows when another program saves or closes a document's file. Handle reads a
 * fresh record, checks that this user holds the document, asks if the settings want it, runs one
 * of the two actions and names the result as an Outcome. Answer reduces that to the watcher's 0 or
 * 1, and HandOver does both steps with the default reader and user id, which go through
 * VClientContext.
 */
#include "veditedfilecontroller.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vmarkuptext.h"
#include "vprotocol.h"
#include "vserversession.h"

namespace {

VEditedFileController::Read ReadFromSession(int32_t hDoc, VDocumentRecord &record, VRequestStatus &status)
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return VEditedFileController::Read::NoSession;
    return session->GetDocumentInfo(hDoc, 0, record, status) ? VEditedFileController::Read::Done
                                                               : VEditedFileController::Read::Failed;
}

// Gives 0 without a context. Handle rejects a holder id of 0 by itself, so this 0 cannot match a
// record that has no holder.
int32_t ContextUserId()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->UserId() : 0;
}

// Escaping keeps braces in the text from being read as markup such as {b}.
void ShowError(const QString &text)
{
    AskUser(EscapeMarkup(text), QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

// An empty std::function tests false and is replaced by the default here, so Handle calls both
// members without checking them.
VEditedFileController::VEditedFileController(Reader reader, UserId userId)
    : m_reader(reader ? std::move(reader) : Reader(ReadFromSession))
    , m_userId(userId ? std::move(userId) : UserId(ContextUserId))
{
}

VEditedFileController::Outcome VEditedFileController::Handle(Event event, const VDocumentRecord *given,
                                                             VEditedFileActions *actions, const View &view) const
{
    if (!given)
        return Outcome::NoDocument;
    const bool closed = event == Event::Closed;
    // The watcher's copy is only valid during its message, and the server
    // may know better by now (renamed, returned, deleted).
    VDocumentRecord record;
    VRequestStatus status;
    switch (m_reader(given->GetHDoc(), record, status)) {
    case Read::Done:
        break;
    case Read::NoSession:
        return Outcome::Unread;
    case Read::Failed:
        // A document deleted while its file was open has nothing left to
        // publish or return: its editor closing is no news to the user.
        if (status.Code() != VReplyCode::Missing)
            ShowError(status.GetText());
        return Outcome::Unread;
    }
    if (view.showRecord)
        view.showRecord(record);
    const int32_t userId = m_userId();
    if (record.GetHolderId() == 0 || record.GetHolderId() != userId)
        return Outcome::NotHeld;
    const VClientSettings *settings = VClientSettings::Instance();
    // Only mode 1 asks. Missing settings give 0, and every value other than 1 goes on without a
    // question.
    const int mode = settings ? (closed ? settings->m_EventsLocalFileClosedMode : settings->m_EventsLocalFileChangedMode)
                              : 0;
    if (mode == 1) {
        const QString name = EscapeMarkup(record.GetName());
        const QString question =
            closed ? QStringLiteral("Документ {b}%1{n} закрыт. Опубликовать изменения и освободить документ?").arg(name)
                   : QStringLiteral("Документ {b}%1{n} изменен. Опубликовать изменения на сервер?").arg(name);
        // Any answer but Yes counts as Declined, and the actions are not called.
        if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return Outcome::Declined;
    }
    if (!actions)
        return Outcome::NoActions;
    // The reader has already used this status; clearing it keeps older text from being shown as
    // the error of EndEdit.
    status.Clear();
    Outcome outcome = Outcome::Failed;
    if (closed) {
        if (actions->EndEdit(record, status))
            outcome = Outcome::Returned;
        else if (!status.GetText().isEmpty())
            ShowError(status.GetText());
    } else if (actions->UpdateFromLocalFile(record, status)) {
        outcome = Outcome::Published;
    }
    // Runs after a failed step too, with the record as the action left it.
    if (view.showResult)
        view.showResult(record);
    return outcome;
}

VLResult VEditedFileController::Answer(Outcome outcome)
{
    // There is no default branch, so a compiler that checks enum switches can point out an Outcome
    // added later.
    switch (outcome) {
    case Outcome::NoDocument:
    case Outcome::Unread:
    case Outcome::NotHeld:
        return 0;
    case Outcome::Declined:
    case Outcome::NoActions:
    case Outcome::Published:
    case Outcome::Returned:
    case Outcome::Failed:
        return 1;
    }
    return 0;
}

VLResult VEditedFileController::HandOver(bool closed, const VDocumentRecord *given, VEditedFileActions *actions,
                                         const View &view)
{
    const VEditedFileController controller;
    return Answer(controller.Handle(closed ? Event::Closed : Event::Changed, given, actions, view));
}
