/*
 * Decides which document list commands are known, which have their window ready and which may be
 * used on the current selection. A context is made first from the first document, the user and the
 * folder; IsEnabled then tests availability and after that the context's flags. The context is a
 * snapshot and must be made again when the selection or the holder changes, whereas availability
 * is asked of the hooks at each call.
 */
#include "vdoclistcommands.h"

#include "vdocmanipulator.h"
#include "vdocadminhooks.h"
#include "vdoctaskhooks.h"
#include "vdocumentrecord.h"
#include "vmenutables.h"

#include <QList>

VDocListCommandContext VDocListCommandContext::Make(const VDocumentRecord *first, int32_t currentUserId,
                                                    bool administrator, bool hasFolder)
{
    VDocListCommandContext context;
    context.hasFolder = hasFolder;
    context.administrator = administrator;
    if (first) {
        context.hasFirst = true;
        // The test against 0 matters when the user id is 0 as well: a free document would
        // otherwise count as held by that user.
        context.firstMine = first->GetHolderId() != 0 && first->GetHolderId() == currentUserId;
        context.firstFree = first->GetHolderId() == 0;
        // The two bits are independent, so flags of 0x3 mark a document as both signed and
        // compound.
        context.firstSigned = (first->GetFlags() & 0x2) != 0;
        context.firstCompound = (first->GetFlags() & 0x1) != 0;
    }
    return context;
}

namespace VDocListCommands {

namespace C = VDocListCommand;

const QList<int> &All()
{
    // IsListCommand knows only what is listed here, so a new command has to be added; IsEnabled
    // does not consult the list.
    static const QList<int> commands = {
        C::NewDocument, C::NewInternal, C::NewIncoming, C::NewOutgoing, C::ImportFiles, C::Paste,
        C::CopyDocument, C::ReplaceContent, C::Edit, C::View, C::EndEdit, C::Publish, C::CheckOut, C::CheckIn,
        C::GetLatest, C::Versions, C::CompareVersions, C::CompareLocal, C::Sign, C::RemoveSignature,
        C::SignatureInfo, C::SetMaster, C::CompoundStructure, C::DisconnectCompound, C::AddResolution,
        C::ViewResolutions, C::Card, C::Properties, C::PropertiesButton, C::Print, C::Rename, C::Delete,
        C::RemoveFromCache, C::OpenWith, C::DocumentFolder, C::SaveAs, C::SendMail, C::SendPelicast,
        C::SendMessage, C::NewTask, C::TasksOfDocument, C::Applications, C::Rights, C::WorkLog, C::Refresh,
        C::RecognitionState, C::Cut,
    };
    return commands;
}

bool IsListCommand(int commandId)
{
    return All().contains(commandId);
}

bool IsNotYetAvailable(int commandId)
{
    // Registered handlers are looked at first; without them the same commands reach the switch
    // below and are reported as unavailable.
    if ((commandId == C::NewTask || commandId == C::TasksOfDocument) && VDocTaskHooks::Installed())
        return false;
    if ((commandId == C::Rights && VDocAdminHooks::Handlers().rights) ||
        (commandId == C::WorkLog && VDocAdminHooks::Handlers().workLog))
        return false;
    switch (commandId) {
    case C::NewTask: case C::TasksOfDocument:                           // assignments
    case C::Rights:                                                      // rights dialog
    case C::WorkLog:                                                     // work-log views
        return true;
    case C::SendPelicast: // the mail windows register the envelope dialog
        return !VDocOperationWindows::HasEnvelopeOpener();
    case C::SendMessage: // the message windows register their send dialog
        return !VDocOperationWindows::HasMessageSender();
    default:
        return false;
    }
}

QString NotYetAvailableTip()
{
    return VMenuTables::NotYetAvailableTip();
}

bool IsEnabled(int commandId, const VDocListCommandContext &c)
{
    // Comes before the switch, so the plain true given below for NewTask, Rights, WorkLog and
    // SendMessage counts only once their windows are registered.
    if (IsNotYetAvailable(commandId))
        return false;
    switch (commandId) {
    case C::EndEdit:
    case C::Publish:
    case C::ReplaceContent:
        // "Заменить содержимое" stays enabled with nothing selected and then does nothing.
        return commandId == C::ReplaceContent ? (!c.hasFirst || c.firstMine) : c.firstMine;
    case C::CheckOut:
        return c.hasFirst && c.firstFree;
    case C::CheckIn:
        return c.administrator || c.firstMine;
    case C::Rename:
        // A document that anyone holds cannot be renamed, not even by its holder.
        return !c.hasFirst || c.firstFree;
    case C::Sign:
        return c.hasFirst && !c.firstSigned;
    case C::RemoveSignature:
    case C::SignatureInfo:
        return c.firstSigned;
    case C::CompoundStructure:
    case C::DisconnectCompound:
        return c.firstCompound;
    case C::NewDocument: case C::NewInternal: case C::NewIncoming: case C::NewOutgoing:
    case C::ImportFiles: case C::Paste: case C::Print: case C::OpenWith: case C::DocumentFolder:
    case C::SendMessage: case C::NewTask: case C::Rights: case C::WorkLog: case C::Refresh:
    case C::RecognitionState: case C::Cut:
        return true;
    // Commands without a case, such as Card or Delete, need a selected document; a new command
    // gets this rule unless it is given its own case.
    default:
        return c.hasFirst;
    }
}

} // namespace VDocListCommands
