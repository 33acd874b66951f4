#pragma once

#include "vdocmanipulator.h"

// The document operations' dialogs as windows over the main window: the
// take-for-editing dialog and the version comment. Constructing one
// registers it; destroying it restores the plain defaults.
class VDocumentDialogsUi : public VDocOperationWindows
{
public:
    VDocumentDialogsUi();
    ~VDocumentDialogsUi() override;
    VDocumentDialogsUi(const VDocumentDialogsUi &) = delete;
    VDocumentDialogsUi &operator=(const VDocumentDialogsUi &) = delete;

    int ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly) override;
    int AskVersionComment(VVersionCommentInfo &info, const QString &title) override;
};
