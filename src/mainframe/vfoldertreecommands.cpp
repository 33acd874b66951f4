// The folder tree: folder commands, keys, the context menu, drops and the
// script verbs.

#include "vfoldertreectrl.h"

#include "cmainframe.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vclipboard.h"
#include "veventsounds.h"
#include "vfilenames.h"
#include "vfileoperations.h"
#include "vfoldertreeservices.h"
#include "vmarkuptext.h"
#include "vreportdragdrop.h"
#include "vrequeststatus.h"
#include "vscriptline.h"
#include "vstringtable.h"
#include "vwaitcursor.h"
#include "vwildcardmask.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The services object must be installed before a command or script verb that uses it runs, because
// the pointer is dereferenced here without a test.
VFolderTreeActions &Actions()
{
    return *VFolderTreeActions::Instance();
}

// Missing settings count as "ask": with no settings object the deletion question is still put to
// the user.
bool ConfirmDelete()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return !settings || settings->m_ConfirmDelete != 0;
}

void Beep()
{
    if (VEventSounds *sounds = VEventSounds::Instance())
        sounds->Beep();
}

// Script verbs that delete or upload the user's own files ask first, unless
// the line came through the external command interface the user enabled.
bool ScriptMayTouchFiles(int questionId, const QString &path)
{
    if (VClientContext::ExternalCommand())
        return true;
    // "No" is the default: a stray Enter keeps the files where they are.
    return AskUser(FormatResString(questionId, {path}), QString(), VMB::YesNo | VMB::IconQuestion, 1) == VMB::IdYes;
}

// A local path a script names for upload: absolute, made canonical, and a
// regular file (or, for a folder import, a directory) that is not a link;
// otherwise the user is told and the path is empty.
QString ScriptLocalPath(const QString &path, bool directory)
{
    // The link test looks at the path itself, so a link is refused even when its target is a
    // fitting file or directory.
    const QFileInfo info(path);
    const bool fits = info.isAbsolute() && !info.isSymLink() && (directory ? info.isDir() : info.isFile());
    // The canonical form drops "." and ".." and resolves links further up the path, so the later
    // steps work with the real location: with no links on the way, "/in/../docs/a.txt" becomes
    // "/docs/a.txt".
    if (fits)
        return info.canonicalFilePath();
    const QString text = directory
        ? QStringLiteral("Каталог {b}%1{n} не найден.\nКаталог для импорта задаётся полным путём.")
        : QStringLiteral("Файл {b}%1{n} не найден или не является обычным файлом.\nФайл задаётся полным путём.");
    // The path is escaped before it goes into the message, since the text carries markup such as
    // {b} and a file name may contain the same characters.
    AskUser(text.arg(EscapeMarkup(path)), QString(), VMB::Ok | VMB::IconHand);
    return QString();
}

// The title of a file as a document name: without its extension, first
// letter upper-case.
QString DocumentNameOfFile(const QString &path)
{
    // completeBaseName cuts at the last dot, so "report.final.pdf" gives "report.final" and then
    // "Report.final". A name such as ".profile" has nothing before its last dot, and the whole
    // file name is taken instead.
    QString title = QFileInfo(path).completeBaseName();
    if (title.isEmpty())
        title = QFileInfo(path).fileName();
    // The test guards the indexing: a path that ends in a slash has an empty file name, and there
    // is no first letter to change.
    if (!title.isEmpty())
        title[0] = title.at(0).toUpper();
    return title;
}

} // namespace

// --- routing -------------------------------------------------------------------

bool VFolderTreeCtrl::OnCmdMsg(int commandId)
{
    // Going through RunOwnCommand rather than straight to OnCommand makes sure the remembered node
    // and the drop mark are dropped once the command has run.
    return RunOwnCommand(commandId);
}

// Answers whether a command is the tree's and what state it is in: -1 for an id that is not
// handled here, 0 for unavailable, 1 for available, and bit 2 added for a checked mark. OnCommand
// relies on the -1 to turn foreign ids away, so a new command needs a case here as well as there,
// unless OnCommand deals with it before that test.
int VFolderTreeCtrl::OnUpdateCmd(int commandId)
{
    switch (commandId) {
    case VFolderCmd::NewDocumentChoose:
    case VFolderCmd::NewInternal:
    case VFolderCmd::NewIncoming:
    case VFolderCmd::NewOutgoing:
    case VFolderCmd::AddToFavorites:
    case VFolderCmd::Delete:
    case VFolderCmd::WorkLog:
    case VFolderCmd::Fields:
    case VFolderCmd::ImportFiles:
    case VFolderCmd::NewFolder:
    case VFolderCmd::Properties2:
    case VFolderCmd::Properties:
    case VFolderCmd::Refresh:
    case VFolderCmd::Rename:
    case VFolderCmd::Rights:
    case VFolderCmd::SearchAll:
    case VFolderCmd::SearchFolders:
    case VFolderCmd::SwitchTree:
    case VFolderCmd::ExportFolder:
    case VFolderCmd::ImportFolder:
    case VFolderCmd::MarkFolder:
    case VFolderCmd::UnmarkFolder:
    case VFolderCmd::MoveMarked:
    case VFolderCmd::LinkDocument: {
        const VFolderInfo *info = ItemData(GetCurrentItem());
        // Moving needs both a target folder and at least one marked folder, the same two
        // conditions MoveMarkedFolders tests again before it acts.
        if (commandId == VFolderCmd::MoveMarked)
            return info && m_marked.GetSize() > 0 ? 1 : 0;
        if (commandId == VFolderCmd::MarkFolder || commandId == VFolderCmd::UnmarkFolder) {
            const bool marked = info && IsMarked(info->Handle());
            if (commandId == VFolderCmd::UnmarkFolder)
                return marked ? 1 : 0;
            // A folder gives 1 when unmarked and 1 | 2 = 3 when marked, so the command stays
            // available in both states; without a folder the answer is 0.
            return info ? (1 | (marked ? 2 : 0)) : 0;
        }
        // The remaining commands report 1 even when no node is current. The test for a folder is
        // made in OnCommand, which then does nothing.
        return 1;
    }
    default: return -1;
    }
}

// Runs the command on the node GetCurrentItem picks. True means the id belongs to the tree, not
// that the action succeeded; false leaves the id to other handlers. Commands that can do without a
// folder come first, then unknown ids are turned away, and what follows may count on a folder
// object.
bool VFolderTreeCtrl::OnCommand(int commandId)
{
    // The previous value is put back by the destructor of the local struct, so each return below
    // restores it, and a command started inside another one leaves the outer one's state as it
    // was.
    const int previous = CMainFrame::SetCommandRunning(1);
    struct Restore
    {
        int value;
        ~Restore() { CMainFrame::SetCommandRunning(value); }
    } restore{previous};

    if (commandId == VFolderCmd::SearchAll || commandId == VFolderCmd::SearchFolders) {
        int32_t found = -1;
        // The message appears when the search gave a folder that could not be selected. A search
        // that returns false ends quietly.
        if (Actions().SearchFolder(found, this) && !SelectFolder(found, true, nullptr))
            AskUser(LoadResString(63462), QString(), VMB::Ok | VMB::IconHand);
        return true;
    }
    if (commandId == VFolderCmd::SwitchTree) {
        if (isVisible()) {
            hide();
        } else {
            // The order matters: the mode 0 notice goes out only for a visible tree, so the tree
            // has to be shown before the owner is told about the current node.
            show();
            setFocus();
            NotifyItemSelected(GetCurrentItem(), 0);
        }
        return true;
    }
    if (commandId == VFolderCmd::Fields) {
        NotifyOwner(MakeMessage<&RWM_RVMANAGER_DISPLAY_DIALOG>(), true);
        return true;
    }
    if (commandId == VFolderCmd::Refresh) {
        // Without a session the cached files are kept, as nothing could be fetched to replace
        // them. With one, the cache is cleared before the node is refreshed, so that the refresh
        // does not work from old files.
        if (Server().HasSession()) {
            Server().ClearCacheFiles();
            RefreshNode(GetCurrentItem(), 1);
        }
        return true;
    }
    if (OnUpdateCmd(commandId) < 0)
        return false;

    QTreeWidgetItem *node = GetCurrentItem();
    VFolderInfo *info = ItemData(node);
    // A known command without a folder counts as handled: it does nothing, but it is not passed on
    // to other handlers.
    if (!info)
        return true;
    switch (commandId) {
    case VFolderCmd::NewFolder: NewFolderCommand(); break;
    case VFolderCmd::Rename: BeginRename(node); break;
    case VFolderCmd::Delete: DeleteFolder(node); break;
    case VFolderCmd::Properties:
    case VFolderCmd::Properties2: ShowFolderProperties(node, 0); break;
    case VFolderCmd::Rights:
        if (Actions().ShowFolderRights(info->folder, this))
            RefreshNode(node, 1);
        break;
    case VFolderCmd::ImportFiles: Actions().ImportIntoFolder(info->folder, false, this); break;
    case VFolderCmd::ImportFolder:
        if (Actions().ImportIntoFolder(info->folder, true, this))
            RefreshNode(node, 1);
        break;
    case VFolderCmd::ExportFolder: {
        QString workingFolder;
        // Project folders may have a working directory on the server, which is handed to the
        // export. If it can't be read, the user is told and the export goes on with an empty path,
        // the same as for a folder that is not a project.
        if (info->folder.GetFlags() & VTreeFolderFlag::Project) {
            VRequestStatus status;
            if (!Server().GetFolderWorkingDir(info->Handle(), workingFolder, status)) {
                AskUser(FormatResString(63839, {info->folder.GetName()}) + status.GetText(), QString(),
                        VMB::Ok | VMB::IconHand);
                workingFolder.clear();
            }
        }
        Actions().ExportFolder(info->folder, workingFolder, this);
        break;
    }
    case VFolderCmd::WorkLog: Actions().ShowFolderLog(info->folder, this); break;
    case VFolderCmd::NewDocumentChoose: Actions().NewDocumentInFolder(info->folder, 0, this); break;
    case VFolderCmd::NewInternal: Actions().NewDocumentInFolder(info->folder, 3, this); break;
    case VFolderCmd::NewIncoming: Actions().NewDocumentInFolder(info->folder, 1, this); break;
    case VFolderCmd::NewOutgoing: Actions().NewDocumentInFolder(info->folder, 2, this); break;
    case VFolderCmd::AddToFavorites:
        // The message carries a pointer into the node's own folder object, so it is sent rather
        // than posted: the receiver has to use it while the node still exists.
        NotifyOwner(MakeMessage<&RWM_ADD_TO_FAVORITES>(&info->folder), true);
        break;
    case VFolderCmd::MarkFolder:
    // Both ids end in the same toggle, so what happens depends on whether the folder is marked at
    // that moment, not on which of the two was chosen.
    case VFolderCmd::UnmarkFolder: ToggleFolderMark(node); break;
    case VFolderCmd::MoveMarked: MoveMarkedFolders(node); break;
    case VFolderCmd::LinkDocument:
        if (Actions().CreateFolderLinkDocument(info->folder, this))
            RefreshNode(node, 1);
        break;
    default: break;
    }
    return true;
}

// --- new folder and rename ---------------------------------------------------------

void VFolderTreeCtrl::NewFolderCommand()
{
    QTreeWidgetItem *node = GetCurrentItem();
    VFolderInfo *info = ItemData(node);
    if (!info)
        return;
    // The parent is opened and filled before the new folder is made, and then flagged as loaded,
    // so the new node joins a branch whose children are already in place.
    node->setExpanded(true);
    ExpandFolder(node);
    info->SetLoaded(true);
    node->setExpanded(true);
    QTreeWidgetItem *created = CreateFolderUnder(LoadResString(63095), node);
    if (!created)
        return;
    // The new node becomes both the remembered and the current one. GetCurrentItem prefers the
    // remembered node, so setting the selection alone could leave commands acting on the parent.
    RememberItem(created);
    setCurrentItem(created);
    BeginRename(created);
}

// Creates the folder on the server first and adds a node from the record it returns, so a refused
// request leaves the tree as it was. The result is null when the parent has no folder object or
// the server refuses.
QTreeWidgetItem *VFolderTreeCtrl::CreateFolderUnder(const QString &name, QTreeWidgetItem *parent)
{
    VFolderInfo *info = ItemData(parent);
    if (!info)
        return nullptr;
    VFolderRecord record;
    VRequestStatus status;
    if (!Server().CreateFolder(info->Handle(), name, record, status)) {
        ShowStatusError(status, VMB::Ok | VMB::IconHand);
        return nullptr;
    }
    // The parent's record is read again before its text is updated below, because the new
    // subfolder changes what the server holds about the parent.
    ReadFolderRecord(info);
    QTreeWidgetItem *node = InsertFolderNode(parent, record, nullptr);
    viewport()->update();
    UpdateNodeText(parent, info);
    return node;
}

// Starts the label edit and returns 1, or 0 for a node without a folder or with handle 0. It opens
// the gate that edit() checks; OnEndLabelEdit closes it again.
int VFolderTreeCtrl::BeginRename(QTreeWidgetItem *item)
{
    const VFolderInfo *info = ItemData(item);
    if (!info || info->Handle() == 0)
        return 0;
    // The gate must be open before editItem, since Qt routes that call through the virtual edit(),
    // which would otherwise refuse it. The editable flag is needed as well, and is set for this
    // one edit.
    m_labelEditAllowed = true;
    // A persistent index follows the node if rows are added or removed while the editor is open; a
    // plain index would go stale.
    m_editing = QPersistentModelIndex(indexFromItem(item));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    scrollToItem(item);
    editItem(item, 0);
    return 1;
}

bool VFolderTreeCtrl::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Labels are edited only through the rename command.
    if (!m_labelEditAllowed)
        return false;
    return VFolderTreeBase::edit(index, trigger, event);
}

// Ends an edit begun by BeginRename. The gate is closed and the editable flag removed before the
// early return, so an edit that ends without a text cleans up too and later clicks can't open an
// editor.
void VFolderTreeCtrl::OnEndLabelEdit(QTreeWidgetItem *item, const QString *text)
{
    m_labelEditAllowed = false;
    if (item)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (!item || !text)
        return;
    if (RenameFolder(item, *text) == 1) {
        RefreshNodeRecord(item);
        setCurrentItem(item);
    }
}

// Returns 1 when the folder carries the wanted name afterwards and 0 when the name is refused or
// the server fails. The folder object and the label change after the server has agreed, so both
// keep the old name on failure.
int VFolderTreeCtrl::RenameFolder(QTreeWidgetItem *item, const QString &name)
{
    VFolderInfo *info = ItemData(item);
    if (!info)
        return 0;
    // Validation works on a copy, and that copy, not the caller's text, is what is compared, sent
    // to the server and shown.
    QString checked = name;
    if (!ValidateObjectName(checked, VObjectKind::Folder))
        return 0;
    // An unchanged name counts as success without a request to the server, so the caller still
    // refreshes and reselects the node.
    if (checked == info->folder.GetName())
        return 1;
    VRequestStatus status;
    if (!Server().RenameFolder(info->Handle(), checked, status)) {
        ShowStatusError(status, VMB::Ok | VMB::IconHand);
        return 0;
    }
    info->folder.SetName(checked);
    item->setText(0, checked);
    return 1;
}

// --- delete, properties ---------------------------------------------------------------

int VFolderTreeCtrl::DeleteFolder(QTreeWidgetItem *item)
{
    VFolderInfo *info = ItemData(item);
    if (!info)
        return 0;
    const QString name = info->folder.GetName();
    if (ConfirmDelete()) {
        int question = 0;
        const bool documents = info->folder.GetDocumentCount() != 0;
        const bool folders = info->folder.GetSubFolderCount() != 0;
        // The link test comes first: for a link the question is about the link, whatever documents
        // or folders lie behind it. A folder that is no link and has neither documents nor
        // subfolders leaves the id at 0 and is deleted without a question.
        if (IsLinkNode(item))
            question = 63371;
        else if (documents && folders)
            question = 63397;
        else if (documents)
            question = 63395;
        else if (folders)
            question = 63396;
        if (question
            && AskUser(FormatResString(question, {name}), QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return 0;
    }
    WaitCursor wait;
    VBusyIndicator busy(FormatResString(63373, {name}), true, 626);
    QTreeWidgetItem *parent = item->parent();
    VFolderInfo *parentInfo = ItemData(parent);
    if (!parentInfo)
        return 0;
    VRequestStatus status;
    // Taking the node out moves the selection; the parent is announced below.
    const int previous = EnableNotify(0);
    // The node goes only once the server has agreed. Deleting it also frees the folder object it
    // owns, so neither the item nor its info may be used after this point.
    if (!Server().DeleteFolder(info->Handle(), parentInfo->Handle(), status))
        ShowStatusError(status, VMB::Ok | VMB::IconHand);
    else
        delete item;
    // The earlier state is restored rather than simply switched on, so a caller that had silenced
    // the notices keeps them silent.
    EnableNotify(previous);
    RefreshNodeRecord(parent);
    RefreshNode(parent, 1);
    const int before = EnableNotify(0);
    // Selecting the parent is wrapped in its own silent section, since the refresh above has to
    // run with the notices in the caller's state.
    setCurrentItem(parent);
    EnableNotify(before);
    ClearStatusText();
    return 1;
}

// Returns the dialog's own result, or 2 when the node has no folder. On a result of 1 the record
// is read again, and the label follows if that reading succeeds.
int VFolderTreeCtrl::ShowFolderProperties(QTreeWidgetItem *item, int page)
{
    VFolderInfo *info = ItemData(item);
    if (!info)
        return 2;
    const int result = Actions().ShowFolderProperties(info->folder, page, this);
    if (result == 1 && ReadFolderRecord(info))
        UpdateNodeText(item, info);
    return result;
}

// --- marking and moving ---------------------------------------------------------------

bool VFolderTreeCtrl::IsMarked(int32_t handle) const
{
    for (int32_t i = 0; i + 1 < m_marked.GetSize(); i += 2) {
        if (m_marked.GetAt(i) == handle)
            return true;
    }
    return false;
}

// Removes the folder's pair if it is marked and adds one otherwise. Marked folders share one
// parent: with 12, 7 in the list, a folder under 9 is refused with a beep. MoveMarkedFolders
// depends on this when it takes the old parent from the first pair.
void VFolderTreeCtrl::ToggleFolderMark(QTreeWidgetItem *item)
{
    VFolderInfo *info = ItemData(item);
    if (!info)
        return;
    const int32_t handle = info->Handle();
    bool removed = false;
    for (int32_t i = 0; i + 1 < m_marked.GetSize(); i += 2) {
        if (m_marked.GetAt(i) == handle) {
            m_marked.RemoveAt(i, 2);
            removed = true;
            break;
        }
    }
    if (!removed) {
        // The flag is tested on adding only, so a folder that became unmovable after it was marked
        // can still be unmarked.
        if (info->folder.GetFlags() & VTreeFolderFlag::Unmovable)
            return;
        const int32_t parent = info->folder.GetHParent();
        if (m_marked.GetSize() > 0 && m_marked.GetAt(1) != parent) {
            Beep();
            return;
        }
        m_marked.Add(handle);
        m_marked.Add(parent);
    }
    UpdateNodeText(item, info);
}

// Moves the marked folders under the target and empties the list. A folder the server refuses is
// reported and the others still go on.
void VFolderTreeCtrl::MoveMarkedFolders(QTreeWidgetItem *target)
{
    const VFolderInfo *info = ItemData(target);
    if (!info || m_marked.GetSize() == 0)
        return;
    WaitCursor wait;
    // Both handles are read before the loop, which uses up the list; afterwards the old parent
    // could no longer be found there.
    const int32_t oldParent = m_marked.GetAt(1);
    const int32_t destination = info->Handle();
    while (m_marked.GetSize() >= 2) {
        VRequestStatus status;
        if (!Server().MoveFolder(m_marked.GetAt(0), m_marked.GetAt(1), destination, status))
            ShowStatusError(status, VMB::Ok | VMB::IconHand);
        // The pair is dropped whether or not the move succeeded. That is what ends the loop, and a
        // failed folder loses its mark too.
        m_marked.RemoveAt(0, 2);
    }
    // Through the main window the tree reloads both folders.
    const VMessageTargetRef owner(Owner());
    SendTyped<&RWM_TREE_UPDATE_ITEM>(owner, 1, oldParent);
    SendTyped<&RWM_TREE_UPDATE_ITEM>(owner, 1, destination);
}

// --- path, keys, mouse -----------------------------------------------------------------

void VFolderTreeCtrl::CopyFolderPath()
{
    const VFolderInfo *info = ItemData(GetCurrentItem());
    if (!info)
        return;
    QString text = info->folder.GetName();
    if (info->folder.GetHParent() > 0) {
        QString path = Actions().FolderPath(info->folder);
        if (path.isEmpty()) {
            QList<VFolderRecord> chain;
            VRequestStatus status;
            const auto fetch = [this](int32_t folder, VFolderRecord &record, VRequestStatus &s) {
                return Server().GetFolder(folder, record, s);
            };
            // A chain that broke off part way is still used, so a failed request shortens the path
            // instead of losing it.
            if (CollectFolderAncestry(info->Handle(), fetch, chain, status) || !chain.isEmpty()) {
                QStringList names;
                for (qsizetype i = chain.size() - 1; i >= 0; --i)
                    names << chain.at(i).GetName();
                path = names.join(QStringLiteral("\\ "));
            }
        }
        if (!path.isEmpty())
            text = path;
    }
    SetClipboardText(text, FormatResString(64201, {info->folder.GetName()}));
}

// The node is expanded before its children are counted, and the count is read anew on each pass,
// so nodes that appear while the branch opens are expanded as well. A null item is ignored, as
// when the tree has no current one.
void VFolderTreeCtrl::ExpandWholeBranch(QTreeWidgetItem *item)
{
    if (!item)
        return;
    item->setExpanded(true);
    for (int i = 0; i < item->childCount(); ++i)
        ExpandWholeBranch(item->child(i));
}

// Handles the tree's own keys. Those that act on a folder go through RunOwnCommand, like the menu;
// keys not caught here, plain Enter among them, reach the base class.
void VFolderTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    m_changedByMouse = false;
    switch (event->key()) {
    // Backspace is accepted and dropped, so neither the base class nor a parent widget acts on it.
    case Qt::Key_Backspace: event->accept(); return;
    case Qt::Key_Delete:
        RunOwnCommand(VFolderCmd::Delete);
        event->accept();
        return;
    case Qt::Key_Asterisk:
        // Qt's tree view expands the whole branch on the asterisk by itself. Catching the key puts
        // a question first, as a large branch may take long to open.
        if (AskUser(LoadResString(63564), QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes)
            ExpandWholeBranch(currentItem());
        event->accept();
        return;
    case Qt::Key_F2:
        if (event->modifiers() & Qt::ShiftModifier)
            CopyFolderPath();
        else
            RunOwnCommand(VFolderCmd::Rename);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Alt+Enter: the properties of the selected folder, as the tool-bar
        // button does.
        if (event->modifiers() & Qt::AltModifier) {
            RunOwnCommand(VFolderCmd::Properties2);
            event->accept();
            return;
        }
        break;
    case Qt::Key_F5:
        RunOwnCommand(VFolderCmd::Refresh);
        event->accept();
        return;
    case Qt::Key_Tab:
        // The tree doesn't move the focus itself: it tells the owner which window Tab was pressed
        // in, and the owner decides what comes next.
        NotifyOwner(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(this), true);
        event->accept();
        return;
    case Qt::Key_Menu:
        ShowContextMenu(QPoint(-1, -1), true);
        event->accept();
        return;
    default: break;
    }
    VFolderTreeBase::keyPressEvent(event);
}

// Qt calls this before it delivers Tab as a key press. Returning false lets the key reach
// keyPressEvent, which sends the notice to the owner.
bool VFolderTreeCtrl::focusNextPrevChild(bool)
{
    // Tab belongs to the main window's pane order, not to the tree.
    return false;
}

void VFolderTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    // The flag is set before the base class handles the press, so it already holds when the
    // selection moves. keyPressEvent clears it in the same way.
    if (event->button() == Qt::LeftButton)
        m_changedByMouse = true;
    if (event->button() == Qt::RightButton) {
        // The right button opens the menu without moving the selection.
        event->accept();
        return;
    }
    VFolderTreeBase::mousePressEvent(event);
}

void VFolderTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The folder under the pointer is expanded before the base class sees the double click,
    // because Qt's default handling toggles the branch.
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint()))
        ExpandFolder(item);
    VFolderTreeBase::mouseDoubleClickEvent(event);
    if (event->modifiers() & Qt::AltModifier)
        ShowFolderProperties(GetCurrentItem(), 0);
}

// A menu asked for by keyboard has no useful pointer position, so (-1, -1) stands in and
// ShowContextMenu works out the place from the node.
void VFolderTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    ShowContextMenu(keyboard ? QPoint(-1, -1) : event->pos(), keyboard);
    event->accept();
}

// Each action carries its command id as data; ShowContextMenu reads it back and runs it, so no
// signal has to be connected.
void VFolderTreeCtrl::BuildContextMenu(QMenu &menu)
{
    // The key after the tab is shown as written; the keys themselves are the
    // tree's own (keyPressEvent), not the menu's.
    const auto add = [&menu](const QString &text, int id) { menu.addAction(text)->setData(id); };
    add(QStringLiteral("Новая..."), VFolderCmd::NewFolder);
    add(QStringLiteral("Импорт файлов..."), VFolderCmd::ImportFiles);
    add(QStringLiteral("Экспорт папки в каталог..."), VFolderCmd::ExportFolder);
    menu.addSeparator();
    add(QStringLiteral("Переименовать\tF2"), VFolderCmd::Rename);
    add(QStringLiteral("Удалить\tDel"), VFolderCmd::Delete);
    menu.addSeparator();
    add(QStringLiteral("Права доступа..."), VFolderCmd::Rights);
    menu.addSeparator();
    add(QStringLiteral("Свойства...\tAlt-Enter"), VFolderCmd::Properties);
}

// Shows the menu for the node under the pointer, or for the current node when it comes from the
// keyboard, and runs the chosen command on it. There is no menu while one is open, on empty space,
// or on the first top-level node in administrator mode.
void VFolderTreeCtrl::ShowContextMenu(const QPoint &point, bool fromKeyboard)
{
    // exec() below runs its own event loop, so another menu request can arrive while this call is
    // still waiting; the shared flag turns it away.
    if (ContextMenuOpen())
        return;
    QTreeWidgetItem *node = fromKeyboard ? GetCurrentItem() : itemAt(point);
    if (!node)
        return;
    if (IsAdministratorMode() && node == topLevelItem(0))
        return;
    QPoint at = point;
    if (fromKeyboard) {
        const QRect rect = visualItemRect(node);
        // The menu opens just past the icon at half the row's height. A row at left 20, top 40,
        // height 18 with a 16 pixel icon gives x = 20 + 16 + 9 = 45 and y = 40 + 9 = 49.
        at = QPoint(rect.left() + iconSize().width() + rect.height() / 2, rect.top() + rect.height() / 2);
    }
    ContextMenuOpen() = true;
    SetDropHighlight(node);
    // Remembering the node makes the command act on it although the selection hasn't moved, since
    // GetCurrentItem looks at the remembered node first.
    RememberItem(node);
    QMenu menu(this);
    BuildContextMenu(menu);
    QAction *chosen = menu.exec(viewport()->mapToGlobal(at));
    // RunOwnCommand clears the drop mark itself; a menu closed without a choice has to clear it
    // here.
    if (chosen)
        RunOwnCommand(chosen->data().toInt());
    else
        ClearDropTarget();
    ContextMenuOpen() = false;
}

// --- drag and drop ------------------------------------------------------------------------

QString VFolderTreeCtrl::GetItemFilePath(QTreeWidgetItem *)
{
    return {};
}

QString VFolderTreeCtrl::GetItemReference(QTreeWidgetItem *item)
{
    const VFolderInfo *info = ItemData(item);
    if (!info)
        return {};
    return FolderReferenceText(info->folder.GetHParent(), info->Handle());
}

// Returns 0 when there is no target folder or nothing was dropped. Otherwise the drop counts as
// handled and the result is 1, even if the server refused its items.
int VFolderTreeCtrl::OnDropItems(int kind, const QStringList &items, QTreeWidgetItem *target, Qt::DropAction effect)
{
    VFolderInfo *info = ItemData(target);
    if (!info || items.isEmpty())
        return 0;
    // Folders dragged within the program are moved (or linked) here; every
    // other drop is the document operations' paste.
    bool folders = kind == VDragDrop::KindObjects;
    // One item that is not a folder sends the whole drop to the paste operation; a mixed drop is
    // not split. Copied folders go there too, because of the effect test below.
    for (const QString &item : items)
        folders = folders && ClassifyObjectType(item) == 'F';
    bool done = false;
    if (folders && effect != Qt::CopyAction) {
        QList<int32_t> oldParents;
        for (const QString &reference : items) {
            int32_t folder = -1;
            // An unreadable reference is skipped, and so is a folder dropped on itself.
            if (!FolderNumberOfReference(reference, &folder) || folder == info->Handle())
                continue;
            VFolderRecord record;
            VRequestStatus status;
            // The dragged text does not give the current parent, which the move request needs, so
            // the folder's record is fetched first.
            bool ok = Server().GetFolder(folder, record, status);
            if (ok) {
                if (effect == Qt::LinkAction)
                    ok = Server().LinkFolder(folder, info->Handle(), status);
                else
                    ok = Server().MoveFolder(folder, record.GetHParent(), info->Handle(), status);
            }
            if (!ok) {
                ShowStatusError(status, VMB::Ok | VMB::IconHand);
                continue;
            }
            done = true;
            // Old parents are gathered without repeats: folders 12 and 15 moved out of 7 cause one
            // update of folder 7. A link leaves the original where it is, so its parent needs no
            // update.
            if (effect != Qt::LinkAction && !oldParents.contains(record.GetHParent()))
                oldParents.append(record.GetHParent());
        }
        const VMessageTargetRef owner(Owner());
        for (const int32_t parent : oldParents)
            SendTyped<&RWM_TREE_UPDATE_ITEM>(owner, 1, parent);
        if (done)
            RefreshFolderByHandle(info->Handle(), 0);
    } else {
        done = Actions().PasteIntoFolder(kind, items, info->folder, effect, this);
    }
    if (done)
        NotifyItemSelected(GetCurrentItem(), 1);
    return 1;
}

// --- script verbs -------------------------------------------------------------------------

int VFolderTreeCtrl::ResolveFolderArgument(const QString &text, int32_t *handle, QTreeWidgetItem **item)
{
    if (text.isEmpty()) {
        QTreeWidgetItem *node = GetCurrentItem();
        if (!node) {
            AskUser(LoadResString(63680), QString(), VMB::Ok);
            return 0;
        }
        const VFolderInfo *info = ItemData(node);
        if (!info)
            return 0;
        *handle = info->Handle();
        if (item)
            *item = node;
        return 1;
    }
    const QString reference = text.left(63);
    int32_t folder = -1;
    if (ClassifyObjectType(reference) != 'F' || !FolderNumberOfReference(reference, &folder)) {
        AskUser(LoadResString(63679), QString(), VMB::Ok);
        return 0;
    }
    *handle = folder;
    // A folder can exist on the server without having a node in the tree. The result is still 1
    // with a null node, so callers must test the node before refreshing it.
    if (item && !*item)
        *item = FindNodeByHandle(folder);
    return 1;
}

// A result of 1 means the search ran, not that it found something; the caller must look at the
// found flag before using the first handle. A failed request gives 2.
VLResult VFolderTreeCtrl::FindFolderVerb(const QString &name, int32_t *first, bool *found)
{
    VHandleArray list;
    VRequestStatus status;
    if (!Server().FindFolder(name, 0, 1, list, status)) {
        ShowStatusError(status, VMB::Ok);
        return 2;
    }
    *found = list.GetSize() > 0;
    *first = list.GetAt(0);
    return 1;
}

VLResult VFolderTreeCtrl::CreateFolderVerb(const QString &name, const QString &parentText, const QString &mode)
{
    int32_t parent = -1;
    QTreeWidgetItem *node = nullptr;
    if (!ResolveFolderArgument(parentText, &parent, &node))
        return 2;
    // With SKIP, a folder of that name already in the parent counts as success and nothing is
    // created. Code 305 is the one lookup failure that lets the creation go on; other codes are
    // shown and stop the verb.
    if (mode == QLatin1String("SKIP")) {
        int32_t existing = -1;
        VRequestStatus status;
        if (Server().FindFolderByName(parent, name, existing, status))
            return 1;
        if (status.Code() != 305) {
            ShowStatusError(status, VMB::Ok);
            return 2;
        }
    }
    // With a node in the tree the new folder gets its own node through CreateFolderUnder. Without
    // one it is created on the server alone.
    if (node) {
        CreateFolderUnder(name, node);
        return 1;
    }
    VFolderRecord record;
    VRequestStatus status;
    if (!Server().CreateFolder(parent, name, record, status)) {
        ShowStatusError(status, VMB::Ok | VMB::IconHand);
        return 2;
    }
    return 1;
}

// Arguments in order: file path, folder, document name, and what to do with the file afterwards.
// The local file is not touched until the document has been added, so a failed upload leaves it in
// place.
VLResult VFolderTreeCtrl::AddNewDocumentVerb(const VScriptLine &line)
{
    int32_t folder = -1;
    QTreeWidgetItem *node = nullptr;
    if (!ResolveFolderArgument(line.Argument(1), &folder, &node))
        return 2;
    // Without a file the user is taken through the new-document choice instead. That needs the
    // folder object, so the folder must have a node in the tree.
    if (line.Argument(0).isEmpty()) {
        const VFolderInfo *info = ItemData(node);
        if (!info || !Actions().NewDocumentInFolder(info->folder, 0, this))
            return 2;
        return 1;
    }
    const QString path = ScriptLocalPath(line.Argument(0), false);
    if (path.isEmpty())
        return 2;
    const QString mode = line.Argument(3);
    if (!Actions().AddDocumentFromFile(path, line.Argument(2), folder, this))
        return 2;
    if (node) {
        RefreshNode(node, 1);
        NotifyItemSelected(node, 1);
    }
    if (mode.isEmpty())
        return 1;
    if (mode == QLatin1String("DELETE") || mode == QLatin1String("RECYCLE")) {
        const bool recycle = mode == QLatin1String("RECYCLE");
        if (!ScriptMayTouchFiles(recycle ? 64902 : 64901, path))
            return 1; // the document is in the archive; the file stays
        // Both modes pass the Ask flag; RECYCLE adds the trash flag to it.
        if (!DeletePath(path, VFileFlags::Ask | (recycle ? VFileFlags::Trash : 0)))
            return 2;
        return 1;
    }
    AskUser(LoadResString(63678), QString(), VMB::Ok | VMB::IconHand);
    return 2;
}

VLResult VFolderTreeCtrl::AddFromTemplateVerb(const VScriptLine &line)
{
    int32_t folder = -1;
    QTreeWidgetItem *node = nullptr;
    if (!ResolveFolderArgument(line.Argument(1), &folder, &node))
        return 2;
    // An empty document name falls back to the template argument.
    const QString name = line.Argument(2).isEmpty() ? line.Argument(0) : line.Argument(2);
    bool accepted = false;
    const bool created = Actions().AddDocumentFromTemplate(line.Argument(0), name, folder, accepted, this);
    // The two results differ: not accepted makes the verb fail with 2, while accepted but not
    // created still returns 1 and merely skips the refresh.
    if (!accepted)
        return 2;
    if (created && node) {
        RefreshNode(node, 1);
        NotifyItemSelected(node, 1);
    }
    return 1;
}

VLResult VFolderTreeCtrl::SetCommentVerb(const VScriptLine &line)
{
    const QString name = line.Argument(0);
    if (name.isEmpty()) {
        AskUser(LoadResString(64160), QString(), VMB::Ok | VMB::IconHand);
        return 2;
    }
    int32_t folder = -1;
    // No node is asked for, as the verb changes a document on the server and leaves the tree
    // alone.
    if (!ResolveFolderArgument(line.Argument(1), &folder, nullptr))
        return 2;
    int32_t document = -1;
    VRequestStatus status;
    if (!Server().FindDocumentByName(folder, name, document, status)) {
        AskUser(FormatResString(64136, {name, status.GetText()}), QString(), VMB::Ok | VMB::IconHand);
        return 2;
    }
    if (!Server().SetDocumentProperty(document, 0, QStringLiteral("ShortComment"), line.Argument(2), status)) {
        AskUser(FormatResString(64137, {name, status.GetText()}), QString(), VMB::Ok | VMB::IconHand);
        return 2;
    }
    return 1;
}

// Arguments in order: source directory, target folder, optional new subfolder, two mask arguments,
// and YES or NO for going into subdirectories. The files are listed first, then the folders are
// made, then the documents go in. A failure stops the import and returns 2, and what was created
// by then stays.
VLResult VFolderTreeCtrl::ImportFolderVerb(const VScriptLine &line)
{
    int32_t target = -1;
    QTreeWidgetItem *node = nullptr;
    if (!ResolveFolderArgument(line.Argument(1), &target, &node))
        return 2;
    const QString recursive = line.Argument(5);
    // The recursion argument is checked before anything is created. Empty counts as YES, since
    // just NO switches the recursion off below.
    if (!recursive.isEmpty() && recursive != QLatin1String("YES") && recursive != QLatin1String("NO")) {
        AskUser(LoadResString(63694), QString(), VMB::Ok | VMB::IconHand);
        return 2;
    }
    // A folder that is not there is reported once nothing is found in it.
    QString source = line.Argument(0);
    if (!QFileInfo(source).isAbsolute() || QFileInfo(source).isSymLink()) {
        // Called for its message alone: a path that is relative or a link fails the same tests
        // there, so the user is told and the result isn't needed.
        ScriptLocalPath(source, true);
        return 2;
    }
    if (QFileInfo(source).isDir())
        source = QFileInfo(source).canonicalFilePath();
    if (!ScriptMayTouchFiles(64903, source))
        return 2;
    if (!line.Argument(2).isEmpty()) {
        VFolderRecord created;
        VRequestStatus status;
        if (!Server().CreateFolder(target, line.Argument(2), created, status)) {
            ShowStatusError(status, VMB::Ok | VMB::IconHand);
            return 2;
        }
        // From here on the import goes into the new subfolder, while the node still stands for the
        // folder named in the script, so the refresh at the end covers the subfolder too.
        target = created.GetHFolder();
    }
    // The stages in their window when one is registered, else in the
    // status bar.
    std::unique_ptr<VImportStages> stages = VImportStages::Make(this);
    if (stages)
        stages->SetStage(1);
    QStringList files;
    const QString masks = line.Argument(3).isEmpty() ? QStringLiteral("*.*") : line.Argument(3);
    if (!QFileInfo(source).isDir()
        || !CollectFilesByMasks(source, files, masks, line.Argument(4), recursive != QLatin1String("NO"))
        || files.isEmpty()) {
        // The stage window is closed before the message box opens. Finding no files counts as a
        // finished verb, hence the 1 below.
        stages.reset();
        AskUser(LoadResString(63695), QString(), VMB::Ok | VMB::IconAsterisk);
        return 1;
    }
    VClientContext *context = VClientContext::Instance();
    int stage = 1;
    // One reporter serves both displays: mode 1 starts a stage, 2 moves the position, 3 ends. The
    // stage window is captured by reference so that mode 3 can destroy it.
    const auto progress = [context, &stages, &stage, &files](int32_t mode, int32_t value) {
        if (stages) {
            if (mode == 1) {
                // Both stages run over the files found.
                stages->SetStage(++stage);
                stages->SetRange(static_cast<int>(files.size()));
                stages->SetPosition(0);
            } else if (mode == 2) {
                // Callers pass an index from 0, while the window counts finished files: the first
                // of five shows as 1.
                stages->SetPosition(value + 1);
            } else {
                stages.reset();
            }
            return;
        }
        if (context)
            context->SetProgress(mode, value);
    };
    // Folders first: every folder on the way to a file exists on the server
    // before any document goes in.
    const QDir root(source);
    // Maps a relative directory, written with a closing slash, to its server folder, so a
    // directory shared by many files is created once. The empty key stands for the target itself.
    QHash<QString, int32_t> folders{{QString(), target}};
    progress(1, static_cast<int32_t>(files.size()) - 1);
    QList<int32_t> fileFolders;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // For "a/b/x.txt" this is "a/b", which is walked as the keys "a/" and "a/b/". A later
        // "a/c/y.txt" finds "a/" in the map and creates just "a/c/". A file directly in the source
        // gives "." and goes into the target.
        const QString relative = QFileInfo(root.relativeFilePath(files.at(i))).path();
        QString prefix;
        int32_t parent = target;
        if (relative != QLatin1String(".")) {
            for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                prefix += part + QLatin1Char('/');
                auto found = folders.constFind(prefix);
                if (found != folders.constEnd()) {
                    parent = found.value();
                    continue;
                }
                VFolderRecord created;
                VRequestStatus status;
                if (!Server().CreateFolder(parent, part, created, status)) {
                    ShowStatusError(status, VMB::Ok | VMB::IconHand);
                    progress(3, 0);
                    return 2;
                }
                parent = created.GetHFolder();
                folders.insert(prefix, parent);
            }
        }
        // One entry is added per file, so this list runs parallel to the file list and the next
        // loop can use the same index for both.
        fileFolders.append(parent);
        progress(2, static_cast<int32_t>(i));
    }
    progress(1, static_cast<int32_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!Actions().AddDocumentFromFile(files.at(i), DocumentNameOfFile(files.at(i)), fileFolders.at(i), this)) {
            progress(3, 0);
            return 2;
        }
        progress(2, static_cast<int32_t>(i));
    }
    progress(3, 0);
    if (node) {
        RefreshNode(node, 1);
        NotifyItemSelected(node, 1);
    }
    ClearStatusText();
    return 1;
}

// Returns 0 for a verb that is not the folder tree's, 1 when it was carried out and 2 when it
// failed. Verbs are compared as written, in upper case.
VLResult VFolderTreeCtrl::OnPlayScriptCommand(const VScriptLine &line)
{
    const QString &verb = line.verb;
    if (verb == QLatin1String("FINDFOLDERANDOPENFIRST") || verb == QLatin1String("FINDFOLDERANDCREATENEW")) {
        int32_t first = -1;
        bool found = false;
        if (FindFolderVerb(line.Argument(0), &first, &found) != 1)
            return 2;
        if (!found) {
            // The text searched for is argument 0, while the folder to create is named by argument
            // 1 and its parent by argument 2. The empty mode leaves out the SKIP lookup.
            if (verb == QLatin1String("FINDFOLDERANDCREATENEW"))
                return CreateFolderVerb(line.Argument(1), line.Argument(2), QString());
            AskUser(LoadResString(63677), QString(), VMB::Ok);
            return 2;
        }
        // The verb's own message says why: the server's reason goes unshown.
        VRequestStatus status;
        if (!SelectFolder(first, true, &status)) {
            AskUser(LoadResString(63462), QString(), VMB::Ok | VMB::IconHand);
            return 2;
        }
        return 1;
    }
    if (verb == QLatin1String("OPENFOLDER")) {
        int32_t folder = -1;
        if (ClassifyObjectType(line.Argument(0)) != 'F' || !FolderNumberOfReference(line.Argument(0), &folder)) {
            AskUser(LoadResString(63679), QString(), VMB::Ok);
            return 2;
        }
        VRequestStatus status;
        if (!SelectFolder(folder, true, &status)) {
            AskUser(LoadResString(63462), QString(), VMB::Ok | VMB::IconHand);
            return 2;
        }
        return 1;
    }
    if (verb == QLatin1String("ADDNEWDOCUMENT"))
        return AddNewDocumentVerb(line);
    if (verb == QLatin1String("ADDNEWDOCUMENTFROMTEMPLATE"))
        return AddFromTemplateVerb(line);
    if (verb == QLatin1String("CREATEFOLDER"))
        return CreateFolderVerb(line.Argument(0), line.Argument(1), line.Argument(2));
    if (verb == QLatin1String("IMPORTFOLDER"))
        return ImportFolderVerb(line);
    if (verb == QLatin1String("FINDDOCUMENTANDSETCOMMENT"))
        return SetCommentVerb(line);
    return 0;
}
