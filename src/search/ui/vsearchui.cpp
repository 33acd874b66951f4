/*
 * Registers the search, digest, history, export and import windows as handlers and factories of
 * the main window and the folder tree. Install sets the hooks and Uninstall replaces them with
 * null, so a hook added to one needs its counterpart in the other. The digest, history and folder
 * search dialogs live on the stack for one modal run, while VDlgSearchParent opens the document
 * search window itself.
 */
#include "vsearchui.h"

#include "vdlginputctrldescription.h"

#include "cmainframe.h"
#include "dlgopenhistory.h"
#include "vaskuser.h"
#include "vdlgsearchfolder.h"
#include "vdlgsearchparent.h"
#include "vdlgselectobject.h"
#include "vdlgdigest.h"
#include "vdlgexportfolder.h"
#include "vdlgimportprogress.h"
#include "vfoldertreeservices.h"
#include "vsettingssheet.h"

namespace {

constexpr int kDocumentSearchCommands[] = {332, 32877};
constexpr int kDigestCommand = 32813;
constexpr int kOpenHistoryCommand = 40002;

QWidget *MainWindow()
{
    return CMainFrame::Instance();
}

void OpenDigest()
{
    VDlgDigest dialog(MainWindow());
    dialog.exec();
}

void OpenOpenHistory()
{
    DlgOpenHistory dialog(MainWindow());
    dialog.exec();
}

void OpenDocumentSearch()
{
    // The failure carries no reason here, so the user gets a general error box.
    if (!VDlgSearchParent::OpenSearchWindow())
        AskUser(QStringLiteral("Ошибка."), QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

namespace VSearchUi {

void Install()
{
    for (const int command : kDocumentSearchCommands)
        CMainFrame::SetCommandHandler(command, OpenDocumentSearch);
    // The dialog works on the caller's own folder variable; true tells the caller that it was
    // accepted.
    VFolderTreeActions::SetFolderSearchHandler([](int32_t &folder, QWidget *parent) {
        DlgSearchFolder dialog(parent, &folder);
        return dialog.exec() == QDialog::Accepted;
    });
    SetSearchFolderPicker(PickFolder);
    CMainFrame::SetCommandHandler(kDigestCommand, OpenDigest);
    CMainFrame::SetCommandHandler(kOpenHistoryCommand, OpenOpenHistory);
    // The developers' tool for control descriptions, only when asked for.
    InstallControlDescriptionTool();
    VFolderTreeActions::SetFolderExportHandler(ExportFolderToDisk);
    VImportStages::SetFactory([](QWidget *parent) -> std::unique_ptr<VImportStages> {
        // The main window is preferred as owner, and the given parent serves when there is none.
        QWidget *owner = CMainFrame::Instance();
        return std::make_unique<VDlgImportProgress>(owner ? owner : parent);
    });
    VOptionsUi::Install();
}

void Uninstall()
{
    for (const int command : kDocumentSearchCommands)
        CMainFrame::SetCommandHandler(command, nullptr);
    VFolderTreeActions::SetFolderSearchHandler(nullptr);
    SetSearchFolderPicker(nullptr);
    CMainFrame::SetCommandHandler(kDigestCommand, nullptr);
    CMainFrame::SetCommandHandler(kOpenHistoryCommand, nullptr);
    VFolderTreeActions::SetFolderExportHandler(nullptr);
    VImportStages::SetFactory(nullptr);
    VOptionsUi::Uninstall();
}

} // namespace VSearchUi
