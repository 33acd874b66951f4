#include "vdoclistoperations.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdocmanipulator.h"
#include "vmarkuptext.h"
#include "vserversession.h"

namespace C = VDocListCommand;

bool VDocListOperations::Offers(int commandId) const
{
    switch (commandId) {
    case C::Edit: case C::View: case C::EndEdit: case C::Publish: case C::CheckOut: case C::CheckIn:
    case C::GetLatest: case C::Delete: case C::SaveAs: case C::Rename: case C::Card:
        return true;
    default:
        // New documents, import, paste, printing, mail and replacing the
        // content come with the windows that ask for their details.
        return false;
    }
}

bool VDocListOperations::OpenDocument(VDocumentRecord &record, int mode)
{
    VDocManipulator operation;
    if (!m_program.isEmpty())
        operation.SetOpenMode(m_program, VDocManipulator::OpenWithProgram);
    return operation.OpenDocument(record, mode, 1, 0) != 0;
}

bool VDocListOperations::CheckOut(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.CheckOut(record, status, nullptr, 1) != 0;
}

bool VDocListOperations::CheckIn(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.CheckIn(record, status, 1, 0, nullptr) != 0;
}

bool VDocListOperations::Publish(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.UpdateToServer(record, status) != 0;
}

bool VDocListOperations::EndEdit(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.EndEdit(record, status) != 0;
}

bool VDocListOperations::GetLatestVersion(VDocumentRecord &record, QString &path)
{
    VDocManipulator operation;
    return operation.GetLatestVersion(record, &path, VDocManipulator::ModeGet, 1, nullptr, nullptr, 0) != 0;
}

int VDocListOperations::DeleteDocument(const VFolderRecord &folder, VDocumentRecord &record)
{
    VClientContext *context = VClientContext::Instance();
    VServerSession *session = context ? context->ServerSession() : nullptr;
    if (!session)
        return 0;
    VRequestStatus status;
    if (!session->DeleteDocument(folder.GetHFolder(), record.GetHDoc(), status)) {
        AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
        return 0;
    }
    return 2;
}

bool VDocListOperations::NewDocument(const VFolderRecord &, int)
{
    return false;
}

bool VDocListOperations::ImportFiles(const VFolderRecord &)
{
    return false;
}

bool VDocListOperations::SaveAs(VDocumentRecord &record)
{
    VDocManipulator operation;
    return operation.SaveAs(record) == 1;
}

bool VDocListOperations::Print(VDocumentRecord &)
{
    return false;
}

bool VDocListOperations::SendByMail(const QList<VDocumentRecord> &)
{
    return false;
}

bool VDocListOperations::ReplaceContent(VDocumentRecord &, const QString &, VRequestStatus &)
{
    return false;
}

int VDocListOperations::Paste(int, const QStringList &, const VFolderRecord &, int)
{
    return 0;
}

bool VDocListOperations::PasteText(const VFolderRecord &, const QString &)
{
    return false;
}

bool VDocListOperations::UpdateFromLocalFile(VDocumentRecord &record, VRequestStatus &status)
{
    VDocManipulator operation;
    return operation.UpdateFromLocalFile(record, status, 1, 0, 0) != 0;
}

QString VDocListOperations::GetWorkDir(const VDocumentRecord &record)
{
    VDocManipulator operation;
    return operation.GetWorkDir(record);
}

bool VDocListOperations::Rename(VDocumentRecord &record, const QString &name, const QString &comment)
{
    VDocManipulator operation;
    return operation.Rename(record, name, comment) == 1;
}

bool VDocListOperations::ShowCard(VDocumentRecord &record, int flags)
{
    VDocManipulator operation;
    return operation.ShowCard(record, flags) == 1;
}
