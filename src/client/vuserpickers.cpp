/*
 * Joins windows that need a user, a group or a document to the dialogs that supply one, through
 * callbacks set at run time. Install hands over lambdas that open the user directory, the object
 * picker or the message dialog when called, and Uninstall puts empty callbacks back. The lambdas
 * capture nothing, so no state is kept here between calls.
 */
#include "vuserpickers.h"

#include "dlgsendmessage.h"
#include "vadminmessagesender.h"
#include "vdlgrightsonobject.h"
#include "vdlgsearchpages.h"
#include "vdlgselectobject.h"
#include "vdlguserdirectory.h"
#include "vlogviewdlg.h"
#include "vscansettings.h"
#include "vtasksheet.h"

namespace VUserPickers {

void Install()
{
    VUserDirectory::Install();
    DlgSendMessage::SetRecipientChooser(
        [](QWidget *parent, QList<int32_t> &ids) { return VUserDirectory::PickMany(parent, ids); });
    SetTaskUserPicker([](QWidget *parent, int32_t &userId) {
        // PickOne also returns a name, which this callback has no place for, so it is dropped.
        QString name;
        return VUserDirectory::PickOne(parent, userId, name);
    });
    SetSearchUserPicker([](int32_t &userId, QString &name, QWidget *parent) {
        return VUserDirectory::PickOne(parent, userId, name);
    });
    SetRightsSubjectChooser([](QWidget *parent, int32_t &subject, int &preset) {
        return VUserDirectory::PickWithRights(parent, subject, preset);
    });
    SetLogSubjectChooser([](QWidget *parent, int32_t &subject) { return VUserDirectory::PickSubject(parent, subject); });
    SetLogObjectChooser([](QWidget *parent, VURL &object) {
        QString reference;
        VDlgSelectObject dialog(&reference, VDlgSelectObject::kFoldersAndDocuments, parent);
        // Accepting with nothing chosen counts as a cancel, and the caller's object keeps its
        // value.
        if (dialog.exec() != QDialog::Accepted || reference.isEmpty())
            return false;
        object = VURL(reference);
        return true;
    });
    SetScanFolderPicker([](QWidget *parent, QString &reference) {
        VDlgSelectObject dialog(&reference, VDlgSelectObject::kFoldersAndDocuments, parent);
        return dialog.exec() == QDialog::Accepted && !reference.isEmpty();
    });
    SetAdminMessageSender([](QWidget *parent, const QList<int32_t> &ids) {
        DlgSendMessage dialog(parent, nullptr, QString(), nullptr, false, nullptr);
        // The recipients go in before exec, which returns only when the dialog closes.
        dialog.SetRecipients(ids);
        dialog.exec();
    });
}

void Uninstall()
{
    // Reverse order of Install: the directory goes last, once the callbacks that call it are
    // emptied.
    SetAdminMessageSender({});
    SetScanFolderPicker({});
    SetLogObjectChooser({});
    SetLogSubjectChooser({});
    SetRightsSubjectChooser({});
    SetSearchUserPicker({});
    SetTaskUserPicker({});
    DlgSendMessage::SetRecipientChooser({});
    VUserDirectory::Uninstall();
}

} // namespace VUserPickers
