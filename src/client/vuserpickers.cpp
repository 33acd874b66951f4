#include "vuserpickers.h"

#include "dlgsendmessage.h"
#include "vadminmessagesender.h"
#include "vdlgsearchpages.h"
#include "vdlguserdirectory.h"
#include "vtasksheet.h"

namespace VUserPickers {

void Install()
{
    VUserDirectory::Install();
    DlgSendMessage::SetRecipientChooser(
        [](QWidget *parent, QList<int32_t> &ids) { return VUserDirectory::PickMany(parent, ids); });
    SetTaskUserPicker([](QWidget *parent, int32_t &userId) {
        QString name;
        return VUserDirectory::PickOne(parent, userId, name);
    });
    SetSearchUserPicker([](int32_t &userId, QString &name, QWidget *parent) {
        return VUserDirectory::PickOne(parent, userId, name);
    });
    SetAdminMessageSender([](QWidget *parent, const QList<int32_t> &ids) {
        DlgSendMessage dialog(parent, nullptr, QString(), nullptr, false, nullptr);
        dialog.SetRecipients(ids);
        dialog.exec();
    });
}

void Uninstall()
{
    SetAdminMessageSender({});
    SetSearchUserPicker({});
    SetTaskUserPicker({});
    DlgSendMessage::SetRecipientChooser({});
    VUserDirectory::Uninstall();
}

} // namespace VUserPickers
