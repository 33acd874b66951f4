/*
 * Opens the rights dialog for stored documents and folders, and plugs it into the places that
 * offer it through replaceable handlers. InstallDocumentRights swaps those handlers in or out: the
 * document commands for rights and work log, the property sheets' rights editor and the
 * registration dialogs' edit function. The registration path differs from the others in that the
 * dialog works on a rights record passed in by the caller.
 */
#include "vdocumentrights.h"

#include "vdlgrightsonobject.h"
#include "vdlgregister.h"
#include "vdocadminhooks.h"
#include "vdocproppages.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vurl.h"
#include "vworklog.h"

#include <QDialog>

#include <functional>

namespace {

// The registration dialogs' rights: the record is theirs to store.
bool EditLocalRights(QWidget *parent, const QString &caption, const VURL &object, bool isDocument,
                     VAccessRights &rights)
{
    // The handle starts at 0, so the dialog gets a defined value if the URL yields none.
    int32_t handle = 0;
    if (isDocument)
        object.GetDocument(handle);
    else
        object.GetFolder(handle);
    int changed = 0;
    VDlgRightsOnObject dialog(caption, isDocument, handle, parent, &rights, &changed);
    // OK without a change counts as false, so a caller acts only on rights that really differ.
    return dialog.exec() == QDialog::Accepted && changed;
}

using EditRights = decltype(VRegistrationServices::editRights);

// Keeps the edit function found at installation until it is undone. Being a local static, it is
// built on first use and does not depend on the start-up order of other globals.
EditRights &PreviousEditRights()
{
    static EditRights previous;
    return previous;
}

} // namespace

bool ShowDocumentRights(const VDocumentRecord &document, QWidget *parent)
{
    VDlgRightsOnObject dialog(document.GetName(), true, document.GetHDoc(), parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ShowFolderRights(const VFolderRecord &folder, const QString &name, QWidget *parent)
{
    // An empty name falls back to the record's own, so callers without a path text can pass an
    // empty string.
    VDlgRightsOnObject dialog(name.isEmpty() ? folder.GetName() : name, false, folder.GetHFolder(), parent);
    return dialog.exec() == QDialog::Accepted;
}

void InstallDocumentRights(bool install)
{
    // The present set is read, two entries are replaced and the whole set is written back;
    // starting from an empty set would drop the other handlers.
    VDocAdminHandlers handlers = VDocAdminHooks::Handlers();
    handlers.rights = install ? std::function<void(const VDocumentRecord &, QWidget *)>(
                                    [](const VDocumentRecord &document, QWidget *parent) {
                                        ShowDocumentRights(document, parent);
                                    })
                              : nullptr;
    handlers.workLog = install ? std::function<void(const VDocumentRecord &, QWidget *)>(
                                     [](const VDocumentRecord &document, QWidget *parent) {
                                         ShowWorkLog(VURL().MakeDocument(document.GetHDoc(), 0), 0, parent);
                                     })
                               : nullptr;
    VDocAdminHooks::SetHandlers(handlers);
    // "Редактировать..." of the property sheets' access pages.
    SetObjectRightsEditor(install ? VObjectRightsEditor([](QWidget *parent, const QString &name, bool folder,
                                                           int32_t handle) {
        // The editor is told whether the object is a folder while the dialog asks whether it is a
        // document, hence the negation.
        VDlgRightsOnObject dialog(name, !folder, handle, parent);
        dialog.exec();
    })
                                  : VObjectRightsEditor());
    EditRights &edit = VRegistrationServices::Instance().editRights;
    if (install) {
        // The old function must be saved before it is overwritten. Installing twice in a row would
        // save EditLocalRights itself as the previous one.
        PreviousEditRights() = edit;
        edit = EditLocalRights;
    } else if (PreviousEditRights()) {
        edit = PreviousEditRights();
    }
}
