#include "vadminviews.h"

#include "vadminitemtree.h"
#include "vadminlistctrl.h"
#include "vadmintreectrl.h"
#include "vdlggroupproperties.h"
#include "vdlguserproperties.h"
#include "vpanes.h"

#include <QApplication>

namespace {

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
        VDlgUserProperties dialog(record, mode, caption, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
    bool GroupsOfUser(int32_t) override { return false; }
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

void VAdminViews::RegisterDialogs()
{
    static VAdminWindowDialogs dialogs;
    VAdminDialogs::SetInstance(&dialogs);
}
