#include "vdocumentdialogsui.h"

#include "vclientcontext.h"
#include "vdlgcheckout.h"
#include "vdlgcreatemode.h"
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

int Answer(int dialogResult)
{
    return dialogResult == QDialog::Accepted ? VDocumentDialogs::kOk : VDocumentDialogs::kCancel;
}

} // namespace

VDocumentDialogsUi::VDocumentDialogsUi()
{
    VDocumentDialogs::SetInstance(this);
}

VDocumentDialogsUi::~VDocumentDialogsUi()
{
    if (VDocumentDialogs::Instance() == this)
        VDocumentDialogs::SetInstance(nullptr);
}

int VDocumentDialogsUi::CheckOut(const VDocumentRecord &document, VTakeRecord &take, bool &viewOnly)
{
    VDlgCheckOut dialog(&document, &take, MainWindowWidget());
    const int answer = Answer(dialog.exec());
    viewOnly = answer == kOk && dialog.ViewOnly();
    return answer;
}

int VDocumentDialogsUi::CreateMode(const VDocumentRecord &document, int &choice)
{
    VDlgCreateMode dialog(MainWindowWidget(), &document, choice);
    const int answer = Answer(dialog.exec());
    if (answer == kOk)
        choice = dialog.GetChoice();
    return answer;
}

int VDocumentDialogsUi::VersionComment(VVersionCommentInfo &info, int captionStringId)
{
    VDlgVersionComment dialog(MainWindowWidget(), &info, captionStringId);
    return Answer(dialog.exec());
}
