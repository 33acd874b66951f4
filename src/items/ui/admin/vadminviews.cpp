/*
 * Connects the administrator panes and the dialogs behind user and group items to the code that
 * asks for them. Registering the pane controls stores a factory for each pane and then installs
 * the dialogs; a caller that needs just the dialogs can run that second step alone. The user sheet
 * sits in its own slot that is read at each request, so it may be set before or after
 * registration.
 */
#include "vadminviews.h"

#include "vadminitemtree.h"
#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vdlggroupproperties.h"
#include "vdlgusergroups.h"
#include "vdlgusergrouprights.h"
#include "vdlgsecurityclass.h"
#include "vlogviewdlg.h"
#include "vdlguserproperties.h"
#include "vclientcontext.h"
#include "vhooks.h"
#include "vpanes.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <QApplication>

namespace {

// The function-local static is built on first use, so the slot can be filled at any point of
// start-up.
VHookSlot<VAdminViews::UserSheet> &UserSheetSlot()
{
    static VHookSlot<VAdminViews::UserSheet> slot;
    return slot;
}

QWidget *DialogParent()
{
    return QApplication::activeWindow();
}

class VAdminWindowDialogs final : public VAdminDialogs
{
public:
    bool GroupProperties(VUserInfo &record, int flags) override
    {
        VDlgGroupProperties dialog(record, flags, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
    bool UserProperties(VUserInfo &record, int mode, const QString &caption) override
    {
        // An empty function tests false, and the request falls through to the plain card.
        if (const VAdminViews::UserSheet sheet = UserSheetSlot().Get())
            return sheet(record, mode, caption, DialogParent());
        VDlgUserProperties dialog(record, mode, caption, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
    bool GroupsOfUser(int32_t userId) override
    {
        QString name;
        VUserListEntry row;
        if (GetUserGroupInfo(VClientContext::Instance() ? VClientContext::Instance()->ServerSession() : nullptr,
                             userId, row))
            name = row.GetDisplayName();
        VDlgUserGroups dialog(DialogParent(), userId, name);
        // OK without a change answers false, so true means an accepted change.
        return dialog.exec() == QDialog::Accepted && dialog.IsChanged();
    }
};

} // namespace

void VAdminViews::RegisterPaneControls()
{
    VPaneControls::Register(kPaneAdminTree, [](QWidget *parent) {
        auto *tree = new VAdminTreeCtrl(parent);
        return tree;
    });
    VPaneControls::Register(kPaneAdminList, [](QWidget *parent) { return new VAdminListCtrl(parent); });
    RegisterDialogs();
}

void VAdminViews::SetUserSheet(UserSheet sheet)
{
    UserSheetSlot().Set(std::move(sheet));
}

void VAdminViews::RegisterDialogs()
{
    // Static because its address is handed over and must stay valid after this call.
    static VAdminWindowDialogs dialogs;
    VAdminDialogs::SetInstance(&dialogs);
    InstallRightsDialogs();
    InstallSecurityDialogs();
    InstallWorkLogViewer();
}
