#include "vdocumentdialogsui.h"

#include "vclientcontext.h"
#include "vdlgcheckout.h"
#include "vdlgversioncomment.h"
#include "vmainframeinterface.h"

#include <QWidget>

namespace {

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
}

VDocumentDialogsUi::~VDocumentDialogsUi()
{
    if (&VDocOperationWindows::Instance() == this)
        VDocOperationWindows::SetInstance(nullptr);
}

int VDocumentDialogsUi::ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly)
{
    VDlgCheckOut dialog(&record, &take, MainWindowWidget());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (viewOnly)
        *viewOnly = accepted && dialog.ViewOnly();
    return accepted ? 1 : 0;
}

int VDocumentDialogsUi::AskVersionComment(VVersionCommentInfo &info, const QString &title)
{
    VDlgVersionComment dialog(MainWindowWidget(), &info, title);
    return dialog.exec() == QDialog::Accepted ? 1 : 0;
}
