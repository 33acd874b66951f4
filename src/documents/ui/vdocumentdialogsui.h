#pragma once

#include "vdocumentdialogs.h"

// The document operations' dialogs as windows over the main window.
// Constructing one registers it; destroying it unregisters it.
class VDocumentDialogsUi : public VDocumentDialogs
{
public:
    VDocumentDialogsUi();
    ~VDocumentDialogsUi() override;
    VDocumentDialogsUi(const VDocumentDialogsUi &) = delete;
    VDocumentDialogsUi &operator=(const VDocumentDialogsUi &) = delete;

    int CheckOut(const VDocumentRecord &document, VTakeRecord &take, bool &viewOnly) override;
    int CreateMode(const VDocumentRecord &document, int &choice) override;
    int VersionComment(VVersionCommentInfo &info, int captionStringId) override;
};
