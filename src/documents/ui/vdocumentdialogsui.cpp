/*
 * Puts the document operations' questions on screen as modal dialogs over the main window and
 * turns their outcomes into the plain numbers and out-parameters that the operations expect.
 * Constructing the object makes it the shared VDocOperationWindows instance and installs the
 * checked-documents and rights handlers, and destroying it takes them out again. The methods keep
 * no state between calls except the busy indicator, which stays up from one ShowBusy call to the
 * next.
 */
#include "vdocumentdialogsui.h"
#include "vcheckeddocsdlg.h"
#include "vdocumentrights.h"

#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vdlgcheckout.h"
#include "vdlgcompoundstructure.h"
#include "vdlgapplications.h"
#include "vdlgcreatemode.h"
#include "vdlgversioncomment.h"
#include "vfilechoosers.h"
#include "vframeglobals.h"
#include "vmainframeinterface.h"
#include "vpreviewtypes.h"

#include <QWidget>

namespace {

// Answers null when there is no client context, no main window or no widget behind it; the dialogs
// then open without a parent.
QWidget *MainWindowWidget()
{
    const VClientContext *context = VClientContext::Instance();
    VMainFrameInterface *frame = context ? context->MainWindow() : nullptr;
    return frame ? qobject_cast<QWidget *>(frame->FrameObject()) : nullptr;
}

} // namespace

VDocumentDialogsUi::VDocumentDialogsUi()
{
    VDocOperationWindows::SetInstance(this);
    InstallCheckedDocuments();
    InstallDocumentRights();
}

VDocumentDialogsUi::~VDocumentDialogsUi()
{
    // The busy window goes first, while the rest is still installed. The shared instance is
    // cleared only if it is still this object, so an instance registered later stays in place.
    m_busy.reset();
    InstallDocumentRights(false);
    InstallCheckedDocuments(false);
    if (&VDocOperationWindows::Instance() == this)
        VDocOperationWindows::SetInstance(nullptr);
}

int VDocumentDialogsUi::ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly)
{
    VDlgCheckOut dialog(&record, &take, MainWindowWidget());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // View-only is reported only together with OK: after a cancel the caller reads false, whatever
    // was ticked in the dialog.
    if (viewOnly)
        *viewOnly = accepted && dialog.ViewOnly();
    return accepted ? 1 : 0;
}

int VDocumentDialogsUi::ChooseCompoundParts(const VDocumentRecord &record, const QString &text, const VPartArray &,
                                            VPartArray &parts)
{
    // The dialog reads the structure from the server itself.
    return ChooseCompoundPartsDialog(MainWindowWidget(), record.GetHDoc(), text, parts);
}

int VDocumentDialogsUi::AskVersionComment(VVersionCommentInfo &info, const QString &title)
{
    VDlgVersionComment dialog(MainWindowWidget(), &info, title);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}

bool VDocumentDialogsUi::ChooseProgram(const VDocumentRecord &record, QString *program, QString *verb, int *access)
{
    // The chooser counts in 0 and 1, so the access is translated both ways: ModeEdit goes in as 1,
    // anything else as 0 and comes back as ModeView or ModeEdit. A cancel leaves *access as it
    // was.
    int mode = *access == VDocManipulator::ModeEdit ? 1 : 0;
    if (!ChooseOpenWith(MainWindowWidget(), record, mode, program, verb, &mode))
        return false;
    *access = mode == 1 ? VDocManipulator::ModeEdit : VDocManipulator::ModeView;
    return true;
}

int VDocumentDialogsUi::ChooseCopySource(const VDocumentRecord &record, int &source)
{
    // A source of 1 preselects the local file and any other value the server. The same coding is
    // written back, and only after OK.
    VDlgCreateMode dialog(MainWindowWidget(), &record,
                          source == 1 ? VDlgCreateMode::kFromLocalFile : VDlgCreateMode::kFromServer);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    source = dialog.GetChoice() == VDlgCreateMode::kFromLocalFile ? 1 : 0;
    return 1;
}

int VDocumentDialogsUi::ChooseSavePath(const QString &title, const QString &filter, const QString &folder,
                                       const QString &name, QString &path)
{
    return BrowseForSaveFile(&path, title, filter, folder, name);
}

void VDocumentDialogsUi::ShowBusy(const QString &text)
{
    // The old indicator is destroyed before a new one is made, so two never stand at once. An
    // empty text therefore just takes the indicator down.
    m_busy.reset();
    if (!text.isEmpty())
        m_busy = std::make_unique<VBusyIndicator>(text);
}

void VDocumentDialogsUi::AddRecentDocument(const VDocumentRecord &record)
{
    ::AddRecentDocument(record);
}

void VDocumentDialogsUi::RecentDocumentRenamed(const VDocumentRecord &record)
{
    ::RenameRecentDocument(record);
}

void VDocumentDialogsUi::RecentDocumentDeleted(int32_t hDoc)
{
    ::ForgetRecentDocument(hDoc);
}

bool VDocumentDialogsUi::HasPreviewPane()
{
    return VMainFrameInterface::IsPreviewPresent();
}

bool VDocumentDialogsUi::CanShowInOwnViewer(const QString &fileName)
{
    return ::CanShowInOwnViewer(fileName);
}

bool VDocumentDialogsUi::ShowsTextInOwnViewer(const QString &fileName)
{
    // The type check alone is not enough: without a preview pane the answer is false even for a
    // file the rich text viewer accepts.
    return VMainFrameInterface::IsPreviewPresent() && VPreviewTypes::Accepts(kPreviewRichText, fileName);
}
