#pragma once

#include "vdocmanipulator.h"

#include <memory>

class VBusyIndicator;

// The document operations' dialogs as windows over the main window: the
// take-for-editing dialog, the version comment, the copy's source and
// the save dialog; an opened document goes to the main window's recently
// used documents and the open history. Constructing one
// registers it; destroying it restores the plain defaults.
class VDocumentDialogsUi : public VDocOperationWindows
{
public:
    VDocumentDialogsUi();
    ~VDocumentDialogsUi() override;
    VDocumentDialogsUi(const VDocumentDialogsUi &) = delete;
    VDocumentDialogsUi &operator=(const VDocumentDialogsUi &) = delete;

    int ConfirmCheckOut(const VDocumentRecord &record, VTakeRecord &take, bool *viewOnly) override;
    // The structure dialog with check marks, over the main window.
    int ChooseCompoundParts(const VDocumentRecord &record, const QString &text, const VPartArray &all,
                            VPartArray &parts) override;
    int AskVersionComment(VVersionCommentInfo &info, const QString &title) override;
    // The main window's preview pane, which shows the types its viewers take.
    bool HasPreviewPane() override;
    bool CanShowInOwnViewer(const QString &fileName) override;
    bool ShowsTextInOwnViewer(const QString &fileName) override;
    int ChooseCopySource(const VDocumentRecord &record, int &source) override;
    int ChooseSavePath(const QString &title, const QString &filter, const QString &folder, const QString &name,
                       QString &path) override;
    void ShowBusy(const QString &text) override;
    // "Открыть при помощи" over the main window.
    bool ChooseProgram(const VDocumentRecord &record, QString *program, QString *verb, int *access) override;
    void AddRecentDocument(const VDocumentRecord &record) override;
    void RecentDocumentRenamed(const VDocumentRecord &record) override;
    void RecentDocumentDeleted(int32_t hDoc) override;

private:
    std::unique_ptr<VBusyIndicator> m_busy;
};
