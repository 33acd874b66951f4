#include "vdoclistoperations.h"

#include "vaskuser.h"
#include "vcreationdialogsui.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdoccreator.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vmarkuptext.h"
#include "vserversession.h"

#include <QApplication>

namespace C = VDocListCommand;

bool VDocListOperations::Offers(int commandId) const
{
    switch (commandId) {
    case C::Edit: case C::View: case C::EndEdit: case C::Publish: case C::CheckOut: case C::CheckIn:
    case C::GetLatest: case C::Delete: case C::SaveAs:
    case C::NewDocument: case C::NewInternal: case C::NewIncoming: case C::NewOutgoing: case C::ImportFiles:
    case C::SendMail:
        return true;
    default:
        // Paste, printing and replacing the content come with the windows
        // that ask for their details.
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

bool VDocListOperations::NewDocument(const VFolderRecord &folder, int kind)
{
    VDocCreator creator;
    VDocumentRecord record;
    record.SetCategory(kind == 0 ? VDocumentRecord::CategoryInternal : kind);
    // Kind 0: the user chooses internal, incoming or outgoing first.
    if (kind == 0 && !creator.ChooseNewDocumentKind(folder.GetHFolder(), record, QString()))
        return false;
    VDocCreateParams options;
    // The creator tells the main window to refill the list with the new
    // document selected.
    return creator.NewDocument(QString(), folder.GetHFolder(), record, options, 0) == 1;
}

bool VDocListOperations::ImportFiles(const VFolderRecord &folder)
{
    VImportProgressWindow progress(QApplication::activeWindow());
    VDocCreator creator(nullptr, &progress);
    creator.ImportFiles(folder.GetHFolder(), 0);
    return !creator.Created().isEmpty() || !creator.CreatedFolders().isEmpty();
}

bool VDocListOperations::SaveAs(VDocumentRecord &record)
{
    return VDocOperationWindows::Instance().SaveAs(record) == 1;
}

bool VDocListOperations::Print(VDocumentRecord &)
{
    return false;
}

bool VDocListOperations::SendByMail(const QList<VDocumentRecord> &records)
{
    VClientContext *context = VClientContext::Instance();
    QStringList files;
    QList<VDocumentRecord> sent;
    for (VDocumentRecord record : records) {
        // A window that is still writing the document may hold it back.
        if (context && context->SendToMainWindow(RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT, 0,
                                                 reinterpret_cast<VLParam>(&record)) != 0)
            continue;
        // The mail carries the current file, fetched into the cache; the
        // operation has told the user why when it cannot.
        VDocManipulator operation;
        QString path;
        if (operation.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0) == 0)
            return false;
        files.append(path);
        sent.append(record);
    }
    return SendDocumentsByMail(files, sent, QString()) == 0;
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
