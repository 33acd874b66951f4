/*
 * Carries out the folder tree's commands by handing each to a short-lived VDocCreator, a
 * VDocManipulator or a free function, and reduces the result to whether something came of it. Each
 * call makes its own helper objects, so nothing is remembered between commands. Imports and
 * dropped files show progress and count as successful once at least one document or folder was
 * created.
 */
#include "vdocumenttreeactions.h"
#include "vdocumentrights.h"
#include "vurl.h"
#include "vworklog.h"
#include "vsheetlaunchers.h"
#include <QDialog>

#include "vdoccreator.h"
#include "vdoclinks.h"
#include "vdocmanipulator.h"
#include "vcreationdialogsui.h"
#include "vdocumentrecord.h"
#include "vfolderrecords.h"
#include "vreportdragdrop.h"

namespace {

// Imports are judged by what they left behind and not by a return code, so an import that made one
// document out of ten still answers true.
bool MadeSomething(const VDocCreator &creator)
{
    return !creator.Created().isEmpty() || !creator.CreatedFolders().isEmpty();
}

} // namespace

bool VDocumentTreeActions::ImportIntoFolder(const VFolderRecord &folder, bool diskFolder, QWidget *parent)
{
    // The creator holds a bare pointer to the progress object, so the progress is declared first
    // and thus destroyed last.
    const std::unique_ptr<VImportProgress> progress = MakeImportProgress(parent);
    VDocCreator creator(nullptr, progress.get());
    creator.ImportFiles(folder.GetHFolder(), diskFolder ? 1 : 0);
    return MadeSomething(creator);
}

bool VDocumentTreeActions::NewDocumentInFolder(const VFolderRecord &folder, int kind, QWidget *)
{
    VDocCreator creator;
    VDocumentRecord record;
    record.SetCategory(kind);
    // Kind 0 means that the kind is still open and the user is asked; giving up there ends the
    // command before anything is created. Any other kind goes straight on with the category set
    // above.
    if (kind == 0 && !creator.ChooseNewDocumentKind(folder.GetHFolder(), record, QString()))
        return false;
    VDocCreateParams options;
    return creator.NewDocument(QString(), folder.GetHFolder(), record, options, 1) == 1;
}

bool VDocumentTreeActions::AddDocumentFromFile(const QString &path, const QString &name, int32_t folder, QWidget *)
{
    VDocCreator creator;
    return creator.CreateDocumentFromFile(name, path, folder, false, nullptr, true, nullptr) == 1;
}

bool VDocumentTreeActions::PasteIntoFolder(int kind, const QStringList &items, const VFolderRecord &folder,
                                           Qt::DropAction effect, QWidget *parent)
{
    if (kind != VDragDrop::KindFiles) {
        // Documents dropped on a folder are pasted as on the list: Ctrl
        // copies through the card, a plain drop moves, a link drop changes
        // nothing.
        int flags = VDocManipulator::PasteMove;
        // Move is the default, so an effect that is neither copy nor link also moves. With
        // Qt::LinkAction, Paste is still called, but with flags 0.
        if (effect == Qt::CopyAction)
            flags = VDocManipulator::PasteCopy;
        else if (effect == Qt::LinkAction)
            flags = 0;
        VDocManipulator operation;
        return operation.Paste(kind, items, folder.GetHFolder(), flags) != 0;
    }
    const std::unique_ptr<VImportProgress> progress = MakeImportProgress(parent);
    VDocCreator creator(nullptr, progress.get());
    creator.ImportPaths(folder.GetHFolder(), items);
    return MadeSomething(creator);
}

bool VDocumentTreeActions::CreateFolderLinkDocument(const VFolderRecord &folder, QWidget *)
{
    VDocumentRecord created;
    // Success needs both a true answer and a positive document handle in the record that was
    // filled in.
    return CreateFolderLink(folder, 2, created) && created.GetHDoc() > 0;
}

void VDocumentTreeActions::ShowFolderLog(const VFolderRecord &folder, QWidget *parent)
{
    ShowWorkLog(VURL().MakeFolder(folder.GetHFolder()), 0, parent);
}

bool VDocumentTreeActions::ShowFolderRights(const VFolderRecord &folder, QWidget *parent)
{
    // The :: is needed: inside the class the plain name finds this method, which hides the free
    // function. The full path is passed so that the dialog's caption shows it in place of the bare
    // folder name.
    return ::ShowFolderRights(folder, FolderPath(folder), parent);
}

QString VDocumentTreeActions::FolderPath(const VFolderRecord &folder)
{
    return GetObjectPathText(folder.GetHFolder());
}

int VDocumentTreeActions::ShowFolderProperties(const VFolderRecord &folder, int page, QWidget *parent)
{
    // The sheet works on a copy, so the caller's record keeps its values whatever is edited.
    VFolderRecord record = folder;
    // Answers 1 after OK and 2 for any other ending, never 0.
    return ShowFolderPropertiesSheet(record, page, parent) == QDialog::Accepted ? 1 : 2;
}
