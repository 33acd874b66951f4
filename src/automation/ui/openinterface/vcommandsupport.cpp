/*
 * Gives the archive commands their shared argument parsing, session and main-frame access and
 * answer format, and passes registration on to the folder, import and document groups.
 */
#include "vcommandsupport.h"

#include "vwindowcommands.h"
#include "cmainframe.h"
#include "varchivecommands.h"
#include "vclientcontext.h"
#include "vopeninterface.h"

namespace VCommandSupport {

QString Argument(const QString &commandText, int index)
{
    return OpenInterface::SplitArguments(commandText, index).trimmed();
}

int32_t LenientNumber(const QString &text) { return OpenInterface::ParseLenientId(text); }

VServerSession *Session() { return VClientContext::CurrentSession(); }

int32_t CurrentUser()
{
    const VClientContext *context = VClientContext::Instance();
    // Without a context the result is 0, which would equal the holder id 0 of a document;
    // UpdateDocumentToServer therefore rejects holder 0 separately.
    return context ? context->UserId() : 0;
}

void AddToRefresh(int32_t folder)
{
    if (CMainFrame *frame = CMainFrame::Instance())
        frame->AddToOpenInterfaceRefresh(folder);
}

void PopUp() { OpenInterface::PopUp(CMainFrame::Instance()); }

// The payload follows the dot directly: "12,15" gives "Ok.12,15", and an empty one leaves "Ok.".
QString Ok(const QString &payload) { return QStringLiteral("Ok.") + payload; }

QString Error(const QString &reason) { return QStringLiteral("Error.") + reason; }

QString NotReady() { return Error(QStringLiteral("Клиент не готов")); }

} // namespace VCommandSupport

void RegisterArchiveCommands()
{
    RegisterFolderCommands();
    RegisterImportCommands();
    RegisterDocumentCommands();
}

void UnregisterArchiveCommands()
{
    UnregisterFolderCommands();
    UnregisterImportCommands();
    UnregisterDocumentCommands();
}
