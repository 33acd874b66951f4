// The client's version, a message to the user, the server's named values,
// the folder operations and the two object pickers.

#include "vcommandsupport.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vdlgselectobject.h"
#include "vfolderrecords.h"
#include "vfoldertreectrl.h"
#include "vframeglobals.h"
#include "vopeninterface.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vurl.h"

using namespace VCommandSupport;

namespace {

// The limit FindFolder passes to the session's search.
constexpr int kMaxFoldersFound = 4096;

// Answers 2.6 from two constants, so it works without a server session.
QString GetClientVersion(const QString &)
{
    return Ok(QStringLiteral("%1.%2").arg(2).arg(6));
}

// The caller's text as plain text, captioned so that the user sees it comes
// from another program and not from the client.
QString SetValue(const QString &commandText)
{
    // The name is checked before the session, so a command without one gets its own error even
    // while there is no connection. The value is not checked: an empty second argument goes to the
    // session as it stands.
    const QString name = Argument(commandText, 1);
    if (name.isEmpty())
        return Error(QStringLiteral("Константа не указана"));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->SetConstant(name, Argument(commandText, 2), status))
        return Error(QStringLiteral("Ошибка записи константы: ") + status.GetText());
    return Ok();
}

QString GetValue(const QString &commandText)
{
    const QString name = Argument(commandText, 1);
    if (name.isEmpty())
        return Error(QStringLiteral("Константа не указана"));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    QString value;
    // The value is answered only after a successful read; otherwise the caller gets the status
    // text, so an empty value stays distinct from a failure.
    if (!session->GetConstant(name, value, status))
        return Error(QStringLiteral("Ошибка чтения константы: ") + status.GetText());
    return Ok(value);
}

QString CreateFolder(const QString &commandText)
{
    // Only -1 is refused here. A parent of 0, for example, passes this check and goes on to the
    // session.
    const int32_t parent = LenientNumber(Argument(commandText, 1));
    if (parent == -1)
        return Error(QStringLiteral("Неверно указана родительская папка."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    VFolderRecord folder;
    if (!session->CreateFolder(parent, Argument(commandText, 2), folder, status))
        return Error(QStringLiteral("Ошибка создания папки: ") + status.GetText());
    // The new folder appears under its parent, so that is the id noted for the refresh. A failed
    // creation has already returned and notes nothing.
    AddToRefresh(parent);
    return Ok(QString::number(folder.GetHFolder()));
}

QString DeleteFolder(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->DeleteFolder(folder, -1, status))
        return Error(QStringLiteral("Ошибка удаления папки: ") + status.GetText());
    // The command names the folder but not its parent, so there is no parent id to note and -1
    // goes in its place.
    AddToRefresh(-1);
    return Ok();
}

QString RenameFolder(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->RenameFolder(folder, Argument(commandText, 2), status))
        return Error(QStringLiteral("Ошибка переименования папки: ") + status.GetText());
    // A rename leaves the folder where it is, so its own id is enough.
    AddToRefresh(folder);
    return Ok();
}

QString FindFolder(const QString &commandText)
{
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    int32_t first = -1, total = 0, seconds = 0;
    QList<int32_t> found;
    // The search text is passed on unchecked, even when empty. The call also fills first, total
    // and seconds, but the answer is built from the found handles alone.
    if (!session->FindFolder(Argument(commandText, 1), 0, kMaxFoldersFound, first, total, seconds, found, status))
        return Error(QStringLiteral("Ошибка поиска папки: ") + status.GetText());
    // Handles 12 and 15 become "12,15". No match is still a success, with an empty list, so the
    // caller can tell it from a failed search.
    QStringList ids;
    for (const int32_t handle : std::as_const(found))
        ids << QString::number(handle);
    return Ok(ids.join(u','));
}

QString MoveFolder(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана перемещаемая папка."));
    // The target is read by the same rule as the parent in CreateFolder, while the moved folder
    // must get through ParseFolderId. Each has its own error text, so the caller learns which
    // argument was wrong.
    const int32_t parent = LenientNumber(Argument(commandText, 2));
    if (parent == -1)
        return Error(QStringLiteral("Неверно указана новая родительская папка."));
    VServerSession *session = Session();
    if (!session)
        return NotReady();
    VRequestStatus status;
    if (!session->MoveFolder(folder, -1, parent, status))
        return Error(QStringLiteral("Ошибка перемещения папки: ") + status.GetText());
    // Two places change: the folder's old parent, which the command does not name and for which -1
    // stands, and the new parent, which is known.
    AddToRefresh(-1);
    AddToRefresh(parent);
    return Ok();
}

// The picker with no parent window; true when it was confirmed.
bool RunPicker(int mode, QString &reference)
{
    // The picker gets the address of the caller's string, which must therefore outlive the dialog;
    // exec() returns only once the dialog is closed.
    VDlgSelectObject picker(&reference, mode, nullptr);
    return picker.exec() == QDialog::Accepted;
}

QString SelectDocumentDlg(const QString &)
{
    // The picker has no parent window that would bring the client forward with it, so this is done
    // first.
    PopUp();
    QString reference;
    if (!RunPicker(VDlgSelectObject::kFoldersAndDocuments, reference))
        return Error(QStringLiteral("Выбор документа отменен пользователем."));
    int32_t document = 0;
    // This mode offers folders as well, so a confirmed choice may hold no document; that is
    // answered as an error of its own, apart from a cancelled dialog.
    if (!VURL(reference).GetDocument(document))
        return Error(QStringLiteral("Необходимо выбрать документ!"));
    return Ok(QString::number(document));
}

QString SelectFolderDlg(const QString &)
{
    QString reference;
    if (!RunPicker(VDlgSelectObject::kFoldersOnly, reference))
        return Error(QStringLiteral("Выбор папки отменен пользователем."));
    int32_t folder = -1;
    // With only folders on offer, a confirmed choice without a folder is not something the user
    // can cause by a wrong pick, hence the internal error.
    if (!VURL(reference).GetFolder(folder))
        return Error(QStringLiteral("Внутренняя ошибка, команда прервана"));
    return Ok(QString::number(folder));
}

QString OpenFolder(const QString &commandText)
{
    const int32_t folder = OpenInterface::ParseFolderId(Argument(commandText, 1));
    if (folder == -1)
        return Error(QStringLiteral("Неверно указана папка."));
    VFolderTreeCtrl *tree = VFolderTreeCtrl::Instance();
    // This command works on the tree and not on the session: until the tree exists and is filled
    // there is nothing to select in.
    if (!tree || !VFrameGlobals::TreeFilled())
        return NotReady();
    // The tree shows first what earlier commands changed.
    if (CMainFrame *frame = CMainFrame::Instance())
        frame->RunOpenInterfaceRefresh();
    VRequestStatus status;
    if (!tree->SelectFolder(folder, true, &status))
        return Error(LoadResString(63462));
    return Ok();
}

// A command's name and its handler, a plain function that takes the whole command text and returns
// the finished answer.
struct Entry
{
    const char16_t *name;
    QString (*handler)(const QString &);
};

// Both registering and unregistering walk this table, so a new command needs one entry here and
// nothing else.
const Entry kCommands[] = {
    {u"GetClientVersion", GetClientVersion},
    {u"SetValue", SetValue},                 {u"GetValue", GetValue},
    {u"CreateFolder", CreateFolder},         {u"DeleteFolder", DeleteFolder},
    {u"RenameFolder", RenameFolder},         {u"FindFolder", FindFolder},
    {u"MoveFolder", MoveFolder},             {u"SelectDocumentDlg", SelectDocumentDlg},
    {u"SelectFolderDlg", SelectFolderDlg},   {u"OpenFolder", OpenFolder},
};

} // namespace

void RegisterFolderCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::RegisterCommand(QString::fromUtf16(entry.name), entry.handler);
}

// Must walk the same table as RegisterFolderCommands, or a name would stay bound to its handler.
void UnregisterFolderCommands()
{
    for (const Entry &entry : kCommands)
        OpenInterface::UnregisterCommand(QString::fromUtf16(entry.name));
}
