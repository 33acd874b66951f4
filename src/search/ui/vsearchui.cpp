#include "vsearchui.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vdlgsearchfolder.h"
#include "vdlgsearchparent.h"
#include "vfoldertreeservices.h"

namespace {

constexpr int kDocumentSearchCommands[] = {332, 32877};

void OpenDocumentSearch()
{
    if (!VDlgSearchParent::OpenSearchWindow())
        AskUser(QStringLiteral("Ошибка."), QString(), VMB::Ok | VMB::IconHand);
}

} // namespace

namespace VSearchUi {

void Install()
{
    for (const int command : kDocumentSearchCommands)
        CMainFrame::SetCommandHandler(command, OpenDocumentSearch);
    VFolderTreeActions::SetFolderSearchHandler([](int32_t &folder, QWidget *parent) {
        DlgSearchFolder dialog(parent, &folder);
        return dialog.exec() == QDialog::Accepted;
    });
}

void Uninstall()
{
    for (const int command : kDocumentSearchCommands)
        CMainFrame::SetCommandHandler(command, nullptr);
    VFolderTreeActions::SetFolderSearchHandler(nullptr);
}

} // namespace VSearchUi
