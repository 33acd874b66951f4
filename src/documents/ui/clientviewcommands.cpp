/*
 * Carries out the commands of the document list and answers which of them are enabled. Menu
 * commands arrive at OnCmdMsg directly, those from keys and the context menu through RunCommand;
 * OnCmdMsg deals with the export, the column settings and the preview commands first, then checks
 * the rule and calls a handler. Handlers that change a document work on a copy of its record,
 * because a dialog or a request can outlive the row object, and find the row again by document
 * handle to refresh it. The document work itself is done by the registered Operations, the server
 * session or the local file cache, and the handlers tolerate these being absent.
 */
#include "clientview.h"
#include "cflatheaderctrl.h"
#include "vdlgaddresolution.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vbusyindicator.h"
#include "vcachedfilelookup.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vclipboard.h"
#include "vdoclinks.h"
#include "vdlgcompoundstructure.h"
#include "vdlgrenamedoc.h"
#include "vdlgselectmasterdoc.h"
#include "vdlgsign.h"
#include "vdlgapplications.h"
#include "vsheetlaunchers.h"
#include "vdocmanipulator.h"
#include "vdocdialogs.h"
#include "vdocadminhooks.h"
#include "vdoctaskhooks.h"
#include "vfilenames.h"
#include "vframeglobals.h"
#include "vmainframeinterface.h"
#include "vmarkuptext.h"
#include "vmenutables.h"
#include "vpreviewcommands.h"
#include "vpreviewtypes.h"
#include "vserversession.h"
#include "vshellhelpers.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vwaitcursor.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

#include <algorithm>

namespace C = VDocListCommand;

namespace {

// "Поля..." of the menu "Вид".
constexpr int kFieldsCommand = 32819;

// Texts of the context menu's items, keys after the tab as the user knows
// them; an item not named here takes the main menu's text.
QString CommandText(int id)
{
    switch (id) {
    case C::NewInternal: return QStringLiteral("Внутренний\tCtrl-1");
    case C::NewIncoming: return QStringLiteral("Входящий\tCtrl-2");
    case C::NewOutgoing: return QStringLiteral("Исходящий\tCtrl-3");
    case C::ImportFiles: return QStringLiteral("Импорт файлов...");
    case C::Edit: return QStringLiteral("Редактировать\tF4");
    case C::View: return QStringLiteral("Просмотр\tEnter");
    case C::Publish: return QStringLiteral("Опубликовать");
    case C::EndEdit: return QStringLiteral("Закончить редактирование");
    case C::Rights: return QStringLiteral("Права доступа...");
    case C::GetLatest: return QStringLiteral("Получить активную");
    case C::Versions: return QStringLiteral("Структура версий");
    case C::CompareVersions: return QStringLiteral("Сравнить с ...");
    case C::CompareLocal: return QStringLiteral("Сравнить с локальной");
    case C::OpenWith: return QStringLiteral("Открыть при помощи ...");
    case C::Rename: return QStringLiteral("Переименовать\tF2");
    case C::Delete: return QStringLiteral("Удалить\tDel");
    case C::Card: return QStringLiteral("Карточка...\tAlt-Shift-Enter");
    case C::Properties: return QStringLiteral("Свойства...\tAlt-Enter");
    default: break;
    }
    // An id that neither the switch nor the menu tables know is shown as its number, so a menu
    // item never has an empty text.
    const QString fromMenu = VMenuTables::Instance().Text(id);
    return fromMenu.isEmpty() ? QString::number(id) : fromMenu;
}

// The client's file cache as a LocalFileManager. Null when there is no client context or the cache
// is of another type; dynamic_cast turns a null cache into null too, so one test at the caller
// covers all three cases.
LocalFileManager *Cache()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? dynamic_cast<LocalFileManager *>(context->FileCache()) : nullptr;
}

} // namespace

// The rule is judged by the first selected row alone, even when several are selected. Without a
// selection the record is null and only the user, the administrator flag and the presence of a
// folder count. A handler that needs more, such as the two rows of OnSetMaster, has to check that
// itself.
VDocListCommandContext ClientView::CommandContext()
{
    const DocumentListInfoItem *first = ItemOf(FirstSelectedRow());
    return VDocListCommandContext::Make(first ? &first->m_record : nullptr, CurrentUserId(), IsAdministrator(),
                                        m_currentFolder != nullptr);
}

// Says whether the program can carry out the command at all, whatever is selected. The commands
// listed in the switch depend on the operations: until some are registered they are off, and
// afterwards the operations may still decline single ones. The rest are off only while
// VDocListCommands marks them as not yet available.
bool ClientView::IsCommandOffered(int commandId)
{
    switch (commandId) {
    case C::NewDocument: case C::NewInternal: case C::NewIncoming: case C::NewOutgoing: case C::ImportFiles:
    case C::Paste: case C::CopyDocument: case C::ReplaceContent: case C::Edit: case C::View: case C::EndEdit: case C::Publish:
    case C::CheckOut: case C::CheckIn: case C::GetLatest: case C::Print: case C::Delete: case C::SaveAs:
    case C::SendMail: case C::Rename: case C::Card: {
        const Operations *operations = CurrentOperations();
        return operations && operations->Offers(commandId);
    }
    default:
        return !VDocListCommands::IsNotYetAvailable(commandId);
    }
}

bool ClientView::IsCommandEnabled(int commandId)
{
    // The cheap test comes first: a command that is not offered is refused without looking up the
    // selection and the current user for the context.
    return IsCommandOffered(commandId) && VDocListCommands::IsEnabled(commandId, CommandContext());
}

// Answers -1 for a command that is not the list's, which is different from 0, a list command that
// is disabled now; 1 is enabled. For a preview command the main window's answer is passed on, cut
// to its low three bits: an answer of 0x13 comes back as 3.
int ClientView::OnUpdateCmd(int commandId)
{
    if (commandId == ID_EXPORT_TO_EXCEL || commandId == kFieldsCommand)
        return 1; // the list's own export and its column settings
    // The preview's commands are the viewer's to answer, check state and all.
    if (const VPreviewCommand *preview = FindPreviewCommand(commandId))
        return int(SendToMainFrame({*preview->update, 0, 0}, true)) & 7;
    if (!VDocListCommands::IsListCommand(commandId))
        return -1;
    return IsCommandEnabled(commandId) ? 1 : 0;
}

// Remembers the main window; a null frame detaches the list. m_frameObject becomes null by itself
// when the window is destroyed while m_frame keeps its old value, so it is the one to ask before
// m_frame is used. The tooltips are set once, here, so the operations must be registered before
// this call.
void ClientView::AttachToFrame(VMainFrameInterface *frame)
{
    m_frame = frame;
    m_frameObject = frame ? frame->FrameObject() : nullptr;
    if (!m_frameObject)
        return;
    // Commands whose windows come later stay visible and say why they are off.
    for (QAction *action : m_frameObject->findChildren<QAction *>()) {
        const int id = action->data().toInt();
        if (VDocListCommands::IsListCommand(id) && !IsCommandOffered(id)) {
            action->setToolTip(VDocListCommands::NotYetAvailableTip());
            action->setStatusTip(VDocListCommands::NotYetAvailableTip());
        }
    }
}

bool ClientView::RunCommand(int commandId)
{
    // Commands from keys, the double click and the context menu count as
    // running commands as those from the main window's menus do: external
    // text commands wait for their end.
    const int previous = VMainFrameInterface::SetCommandRunning(1);
    // Puts the flag back on every way out, an exception included. It restores the previous value
    // and not 0, so a command started inside another one leaves the flag raised for the outer: 1
    // before, 1 after.
    struct Restore
    {
        int value;
        ~Restore() { VMainFrameInterface::SetCommandRunning(value); }
    } restore{previous};
    return OnCmdMsg(commandId);
}

// Answering false makes Qt hand the Tab key to the key handler instead of moving the focus itself;
// OnKeyDown then sends the main window its message.
bool ClientView::focusNextPrevChild(bool)
{
    // Tab belongs to the main window's pane order (the key handler passes it on).
    return false;
}

// True means that the command was the list's, even when the rule refused it or its handler found
// nothing to do; false is kept for ids the list does not know. The export, the column settings and
// the preview commands must be tested before IsListCommand, since they do not go through the
// list's own rule.
bool ClientView::OnCmdMsg(int commandId)
{
    if (commandId == ID_EXPORT_TO_EXCEL)
        return CReportCtrl::OnCommand(commandId);
    // "Вид" -> "Поля..." with the list in front: its own column settings, as
    // the folder tree's command brings them up.
    if (commandId == kFieldsCommand) {
        Header()->ShowViewSettings();
        return true;
    }
    if (const VPreviewCommand *preview = FindPreviewCommand(commandId)) {
        // OnUpdateCmd asks for the preview's state with the send flag set because it needs the
        // answer at once; a command needs no answer, so the flag is off here.
        SendToMainFrame({*preview->message, 0, 0}, false);
        return true;
    }
    if (!VDocListCommands::IsListCommand(commandId))
        return false;
    // Commands given by keys or the preview pane check the rule the menus show.
    if (!IsCommandEnabled(commandId))
        return true;
    Operations *operations = CurrentOperations();
    switch (commandId) {
    case C::Refresh: OnRefresh(); break;
    case C::Delete: OnDelete(); break;
    case C::RemoveFromCache: OnRemoveFromCache(); break;
    case C::Edit: OnOpenRows(2); break;
    case C::View: OnOpenRows(1); break;
    case C::CheckOut: OnCheckOutIn(true); break;
    case C::CheckIn: OnCheckOutIn(false); break;
    case C::EndEdit: OnEndEdit(); break;
    case C::Publish: OnPublish(); break;
    case C::GetLatest: OnGetLatest(); break;
    case C::Paste: OnPaste(); break;
    case C::CopyDocument: OnCopyDocument(); break;
    case C::DocumentFolder: OnDocumentFolder(); break;
    case C::SignatureInfo: OnSignatureInfo(); break;
    case C::RecognitionState: OnRecognitionState(); break;
    case C::SaveAs: OnSaveAs(); break;
    case C::Print: OnPrint(); break;
    case C::SendMail: OnSendMail(); break;
    case C::SendPelicast: {
        const int row = FirstSelectedRow();
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            break;
        VDocumentRecord record = item->m_record;
        VDocOperationWindows::OpenEnvelope(record);
        // The envelope window's outcome is not looked at. The reload decides: the row is refreshed
        // and the main window told only when the record could be read again.
        if (ReloadDocument(record))
            RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
        break;
    }
    case C::ReplaceContent: OnReplaceContent(); break;
    case C::Rename: OnRename(); break;
    case C::Card: OnCard(); break;
    case C::AddResolution: OnAddResolution(); break;
    case C::ViewResolutions: OnViewResolutions(); break;
    case C::Properties: case C::PropertiesButton: OnProperties(); break;
    case C::Sign: OnSignRows(true); break;
    case C::Applications: OnApplications(); break;
    case C::OpenWith: OnOpenWith(); break;
    case C::RemoveSignature: OnSignRows(false); break;
    case C::SetMaster: OnSetMaster(); break;
    case C::Versions: OnVersions(); break;
    case C::CompareVersions: OnCompareVersions(); break;
    case C::CompareLocal: OnCompareLocal(); break;
    case C::CompoundStructure: OnCompoundStructure(); break;
    case C::DisconnectCompound: OnDisconnectCompound(); break;
    case C::SendMessage: {
        const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
        // A null record is allowed here: the message then starts without a document, where the
        // neighbouring cases that need one leave early.
        VDocOperationWindows::SendMessageAbout(item ? &item->m_record : nullptr, QString(), 0);
        break;
    }
    case C::Rights:
    case C::WorkLog: {
        const VDocAdminHandlers admin = VDocAdminHooks::Handlers();
        const DocumentListInfoItem *first = ItemOf(FirstSelectedRow());
        if (!first)
            break;
        // Both handlers are optional. With none registered the command does nothing, yet it still
        // counts as handled.
        if (commandId == C::Rights && admin.rights)
            admin.rights(first->m_record, this);
        else if (commandId == C::WorkLog && admin.workLog)
            admin.workLog(first->m_record, this);
        break;
    }
    case C::NewTask:
    case C::TasksOfDocument: {
        const VDocTaskHandlers tasks = VDocTaskHooks::Handlers();
        const DocumentListInfoItem *first = ItemOf(FirstSelectedRow());
        // A new task may be made without a document and then gets null; the list of a document's
        // tasks needs a selected row.
        if (commandId == C::NewTask && tasks.newTask)
            tasks.newTask(first ? &first->m_record : nullptr, this);
        else if (commandId == C::TasksOfDocument && tasks.tasksOfDocument && first)
            tasks.tasksOfDocument(first->m_record, this);
        break;
    }
    case C::NewDocument:
    case C::NewInternal:
    case C::NewIncoming:
    case C::NewOutgoing:
        if (m_currentFolder && operations) {
            // The kinds are 1 incoming, 2 outgoing and 3 internal. C::NewDocument also falls
            // through to 3 in this expression, which is why the call below replaces it with 0.
            const int kind = commandId == C::NewIncoming ? 1 : (commandId == C::NewOutgoing ? 2 : 3);
            operations->NewDocument(*m_currentFolder, commandId == C::NewDocument ? 0 : kind);
        }
        break;
    case C::ImportFiles:
        if (m_currentFolder && operations)
            operations->ImportFiles(*m_currentFolder);
        break;
    default:
        break; // 57635 "Вырезать" does nothing
    }
    return true;
}

int ClientView::ForEachSelectedDocument(const std::function<VRowOutcome(DocumentListInfoItem &item)> &step,
                                        bool backwards, const VSelectedRowTexts &texts)
{
    // By handle, not by row: a step may delete or refill rows.
    QList<int32_t> handles;
    for (int row : GetSelectedItems()) {
        const DocumentListInfoItem *item = ItemOf(row);
        // A row without an object is kept as handle 0 and not skipped, so the loop stops when its
        // turn comes. With the handles 11, 0, 13 the step runs for 11 only.
        handles.append(item ? item->m_record.GetHDoc() : 0);
    }
    // Turns 11, 12, 13 into 13, 12, 11, for steps that delete rows.
    if (backwards)
        std::reverse(handles.begin(), handles.end());
    return ForEachSelectedRow(
        handles,
        [&](int32_t hDoc) {
            // The row is looked up at its turn, not in advance, because earlier steps may have
            // moved or removed it. The reference given to the step is good only while the row
            // object lives; a step that refreshes, deletes or opens a window should copy the
            // record first.
            DocumentListInfoItem *item = hDoc != 0 ? ItemOf(FindRowByHandle(hDoc)) : nullptr;
            return item ? step(*item) : VRowOutcome::Halt();
        },
        texts);
}

void ClientView::OnRefresh()
{
    // Has to be set before the refill is requested, since the fill goes to this document when it
    // is done. With nothing selected, a document that was already waiting to be shown stays the
    // target.
    if (const DocumentListInfoItem *item = ItemOf(FirstSelectedRow()))
        m_gotoDocument = item->m_record.GetHDoc();
    // Both caches are reset before the refill is asked for, so that the new fill does not start
    // from what they held.
    if (VServerSession *session = Session())
        session->ClearCacheFiles();
    if (LocalFileManager *cache = Cache())
        cache->InitCache();
    RequestRefill(true);
}

void ClientView::OnDelete()
{
    const QList<int> rows = GetSelectedItems();
    Operations *operations = CurrentOperations();
    if (rows.isEmpty() || !m_currentFolder || !operations)
        return;
    const VClientSettings *settings = VClientSettings::Instance();
    // The question depends on the user's setting; a missing settings object counts as the setting
    // being off.
    if (settings && settings->m_ConfirmDelete) {
        const DocumentListInfoItem *first = ItemOf(rows.first());
        // One document is named in the question, several are not. The texts for AskUser carry
        // markup such as {b} and {n}, so a name has to be escaped or braces in it would be taken
        // for markup.
        const QString question =
            rows.size() == 1 && first
                ? QStringLiteral("Удалить документ {b}\"%1\"{n}?").arg(EscapeMarkup(first->m_record.GetName()))
                : QStringLiteral("Удалить выбранные документы?");
        if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return;
    }
    WaitCursor wait;
    VBusyIndicator busy(63265, true, VBusyIndicator::kDefaultAnimation);
    VClientContext *context = VClientContext::Instance();
    // The first argument is the phase: 1 starts with the total, 2 moves to a position, 3 ends.
    // Three rows give (1, 3), (2, 1), (2, 2), (2, 3), (3, 0). Documents the user chose to keep
    // count as well; after a stop the position stays short of the total, and phase 3 still
    // follows.
    context->SetProgress(1, int32_t(rows.size()));
    // Read before the first deletion, because the deletions shift the rows and the focus with
    // them.
    const int focused = GetFocusedItem();
    // A copy, so that each document is deleted against the folder the command started in, even if
    // the list's current folder changes during the loop.
    const VFolderRecord folder = *m_currentFolder;
    int done = 0;
    // From the last row to the first: deleting a row never moves the rows
    // that are still to come.
    ForEachSelectedDocument(
        [&](DocumentListInfoItem &item) {
            VDocumentRecord record = item.m_record;
            if (VDlgBusy *window = VBusyIndicator::Window())
                window->ShowState(FormatResString(63264, {record.GetName()}), window->AnimationId());
            // The operation has told the user of a failure and goes on with
            // the next row; it stops only when the user asked it to.
            const int result = operations->DeleteDocument(folder, record);
            // 0 is the user's wish to stop, and the rows not yet reached stay. A result of 1
            // leaves the row in place and goes on; only 2 takes it out of the list.
            if (result == 0)
                return VRowOutcome::Halt();
            if (result == 2) {
                // The row is searched again after the operation, since the list may have changed
                // while it ran. A negative result means the row has already gone, and there is
                // nothing left to delete.
                const int current = FindRowByHandle(record.GetHDoc());
                if (current >= 0)
                    DeleteItem(current);
            }
            context->SetProgress(2, ++done);
            return VRowOutcome::Done();
        },
        true);
    context->SetProgress(3, 0);
    ShowListTotals();
    if (GetItemCount() > 0) {
        // Keeps the focus near its old place. Of 10 rows with row 9 focused, deleting one leaves
        // 9, and 9 is bounded to 8; a negative focus becomes 0. The count was tested above, as the
        // upper bound would be -1 for an empty list.
        const int position = qBound(0, focused, GetItemCount() - 1);
        DeselectAllItems();
        SelectItems(position, position, 0);
        SetFocusedItem(position);
    }
    if (m_currentFolder)
        SendToMainFrame(MakeMessage<&RWM_LIST_LISTVIEWMODIFIED>(m_currentFolder.get()), false);
}

void ClientView::OnRemoveFromCache()
{
    const QList<int> rows = GetSelectedItems();
    LocalFileManager *cache = Cache();
    if (rows.isEmpty() || !cache)
        return;
    const bool single = rows.size() == 1;
    // What each row would meet, decided before the question: a question
    // whose Yes could only be refused is not asked.
    enum class Verdict { Remove, HeldByMe, InWorkingFolder, Absent };
    // The order of the tests decides which reason the user reads: a document in a working folder
    // that the user also holds is reported for its folder. The cache is asked for the handle
    // together with the edition, so a file of another edition counts as absent.
    const auto verdictOf = [&](const VDocumentRecord &record) {
        if (!cache->Lookup(VCacheKey{record.GetHDoc(), record.GetEdition()}))
            return Verdict::Absent;
        if (!record.GetWorkingDir().isEmpty())
            return Verdict::InWorkingFolder;
        return IsMine(record) ? Verdict::HeldByMe : Verdict::Remove;
    };
    // Tells why a document stays in the cache. An absent file is reported only for a single
    // selection; among several it is passed over silently, while held documents and those with
    // working folders are still reported one by one.
    const auto refuse = [&](const VDocumentRecord &record, Verdict verdict) {
        const QString name = EscapeMarkup(record.GetName());
        if (verdict == Verdict::HeldByMe)
            AskUser(QStringLiteral("Документ {b}%1{n} в данный момент занят Вами для редактирования, команда не "
                                   "может быть выполнена.")
                        .arg(name),
                    QString(), VMB::Ok | VMB::IconHand);
        else if (verdict == Verdict::InWorkingFolder)
            AskUser(QStringLiteral("Документ {b}%1{n} имеет рабочий каталог {b}%2{n}.\n\nДанная операция на рабочие "
                                   "каталоги не распространяется.")
                        .arg(name, EscapeMarkup(record.GetWorkingDir())),
                    QString(), VMB::Ok | VMB::IconHand);
        else if (verdict == Verdict::Absent && single)
            AskUser(QStringLiteral("Документ {b}%1{n} на локальном компьютере отсутствует.").arg(name), QString(),
                    VMB::Ok | VMB::IconHand);
    };
    bool anyToRemove = false;
    for (const int row : rows) {
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            break;
        // Stays false when no selected document can be removed. Both questions below are then left
        // out, and the last loop only shows the refusals.
        anyToRemove = anyToRemove || verdictOf(item->m_record) == Verdict::Remove;
    }
    if (single) {
        const DocumentListInfoItem *item = ItemOf(rows.first());
        if (!item)
            return;
        QString path;
        const QString name = EscapeMarkup(item->m_record.GetName());
        // The path is needed for the question's text. When there is none the command ends here, so
        // the last loop cannot report the same document a second time.
        if (!GetCachedFilePath(&path, item->m_record.GetHDoc(), item->m_record.GetEdition())) {
            AskUser(QStringLiteral("Документ {b}%1{n} на локальном компьютере отсутствует.").arg(name), QString(),
                    VMB::Ok | VMB::IconHand);
            return;
        }
        if (anyToRemove
            && AskUser(QStringLiteral("Удалить документ {b}%1{n} из локального кеша\n(каталог документа: %2)?")
                           .arg(name, EscapeMarkup(path)),
                       QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
            return;
    } else if (anyToRemove && AskUser(QStringLiteral("Удалить выбранные документы из локального кеша?"), QString(),
                                      VMB::YesNo | VMB::IconQuestion) != VMB::IdYes) {
        return;
    }
    for (int i = rows.size() - 1; i >= 0; --i) {
        const DocumentListInfoItem *item = ItemOf(rows.at(i));
        if (!item)
            break;
        const VDocumentRecord record = item->m_record;
        // Judged again and not remembered from the first pass: the question may have stood open
        // for a while, and the document may have been taken for editing meanwhile.
        const Verdict verdict = verdictOf(record);
        if (verdict == Verdict::Remove) {
            // The row is rebuilt afterwards so that its mark for a locally cached file can follow
            // the removal.
            cache->RemoveDocument(record.GetHDoc(), false);
            RefreshItem(rows.at(i));
        } else {
            refuse(record, verdict);
        }
    }
}

// Mode 1 opens for viewing, 2 for editing, as in Operations::OpenDocument.
void ClientView::OnOpenRows(int mode)
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    // The handles are gathered before anything is opened, because opening can change the rows. A
    // row without an object ends the gathering, but the documents found before it are still
    // opened.
    QList<int32_t> handles;
    for (int row : GetSelectedItems()) {
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            break;
        handles.append(item->m_record.GetHDoc());
    }
    // A document that fails to open does not hold up the next ones and merely keeps its row as it
    // is; a row that has disappeared ends the loop.
    for (int32_t hDoc : handles) {
        const int row = FindRowByHandle(hDoc);
        DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            break;
        VDocumentRecord record = item->m_record;
        bool ok = false;
        {
            // The block limits the wait cursor to the opening itself; it is gone again before the
            // row is refreshed and the next document has its turn.
            WaitCursor wait;
            ok = operations->OpenDocument(record, mode);
        }
        if (ok)
            RefreshItem(FindRowByHandle(hDoc));
    }
}

void ClientView::OnCheckOutIn(bool checkOut)
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    WaitCursor wait;
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        VRequestStatus status;
        const bool ok = checkOut ? operations->CheckOut(record, status) : operations->CheckIn(record, status);
        // The call and the status must both report success. Otherwise the status text goes to
        // ForEachSelectedRow, whose failure policy deals with the message and the remaining rows.
        if (!ok || !status.Succeeded())
            return VRowOutcome::Failure(status.GetText());
        RefreshItem(FindRowByHandle(record.GetHDoc()));
        return VRowOutcome::Done();
    });
}

void ClientView::OnEndEdit()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    WaitCursor wait;
    // A row whose editing could not end stays as it is; the others go on.
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        VRequestStatus status;
        if (operations->EndEdit(record, status))
            RefreshItem(FindRowByHandle(record.GetHDoc()));
        return VRowOutcome::Done();
    });
}

void ClientView::OnPublish()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    WaitCursor wait;
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        VRequestStatus status;
        // The write-back tells the user why it failed.
        return operations->Publish(record, status) ? VRowOutcome::Done() : VRowOutcome::Failure();
    });
}

void ClientView::OnGetLatest()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    // The operation tells the user why a row failed.
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        QString path;
        if (!operations->GetLatestVersion(record, path))
            return VRowOutcome::Failure();
        // The main window is told too, not just the row refreshed: the preview follows the list's
        // selection, and the file behind this document may be a newer one now.
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
        return VRowOutcome::Done();
    });
}

void ClientView::OnPaste()
{
    Operations *operations = CurrentOperations();
    QString text;
    // The clipboard is read only when there is a folder to paste into and an operation to do it.
    // The beep is the whole answer to every reason for refusing, an empty text included.
    if (!m_currentFolder || !operations || !GetClipboardText(text) || text.isEmpty()) {
        QApplication::beep();
        return;
    }
    operations->PasteText(*m_currentFolder, text);
}

void ClientView::OnCopyDocument()
{
    Operations *operations = CurrentOperations();
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!operations || !item)
        return;
    VDocumentRecord record = item->m_record;
    // A zero result means no document was made, so neither the list nor the tree's count has
    // changed and both are left alone.
    if (!operations->CopyWithCard(record))
        return;
    RequestRefill(true);
    // The folder holds one more document: its node counts it, as after a
    // deletion.
    if (m_currentFolder)
        SendToMainFrame(MakeMessage<&RWM_LIST_LISTVIEWMODIFIED>(m_currentFolder.get()), false);
}

// Opens the folder that holds the document's file. A cached file leads straight to its directory.
// Without one the working folder is used, but only after a question, since the file is not there;
// with no working folder either, the user is just told so.
void ClientView::OnDocumentFolder()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    const VDocumentRecord record = item->m_record;
    QString path;
    if (GetCachedFilePath(&path, record.GetHDoc(), record.GetEdition())) {
        OpenFolderInExplorer(QFileInfo(path).absolutePath());
        return;
    }
    Operations *operations = CurrentOperations();
    // Without operations the folder stored in the record itself is used.
    const QString folder = operations ? operations->GetWorkDir(record) : record.GetWorkingDir();
    const QString name = EscapeMarkup(record.GetName());
    if (folder.isEmpty()) {
        AskUser(QStringLiteral("Рабочий каталог для документа {b}\"%1\"{n} не задан.").arg(name), QString(),
                VMB::Ok | VMB::IconHand);
        return;
    }
    const QString question = QStringLiteral("Документ {b}\"%1%2\"{n} (версии %3) в каталоге {b}\"%4\"{n}  "
                                            "отсутствует. Открыть каталог?")
                                 .arg(name, EscapeMarkup(record.GetExtension()))
                                 .arg(record.GetVersion())
                                 .arg(EscapeMarkup(folder));
    if (AskUser(question, QString(), VMB::YesNo | VMB::IconQuestion) == VMB::IdYes)
        OpenFolderInExplorer(folder);
}

void ClientView::OnSignatureInfo()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    VServerSession *session = Session();
    if (!item || !session)
        return;
    VURL reference;
    // The reference names the version as well as the document, so the signature shown belongs to
    // the version in the row.
    reference.MakeDocument(item->m_record.GetHDoc(), item->m_record.GetVersion());
    VDocumentState state;
    VRequestStatus status;
    if (!session->GetDocumentStateCached(reference, state, status)) {
        ShowPlain(status.GetText());
        return;
    }
    QString signer;
    VRequestStatus nameStatus;
    // The result is deliberately left unread: a signer whose name cannot be found does not keep
    // the resolution and the time from being shown. The separate status keeps this failure apart
    // from that of the state request.
    session->GetUserNameCached(state.GetSignerId(), signer, nameStatus);
    const QDateTime time = state.GetTime().GetLocalTime();
    AskUser(QStringLiteral("Информация о подписи:\r\n\r\n\tПодписавший: {b}%1{n}\r\n\tРезолюция: {b}%2{n}\r\n\t"
                           "Время подписания: {b}%3{n}")
                .arg(EscapeMarkup(signer), EscapeMarkup(state.GetText()),
                     time.isValid() ? time.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString()),
            QString(), VMB::Ok);
}

void ClientView::OnRecognitionState()
{
    // Only the failures are shown; the recognition column shows the states.
    VServerSession *session = Session();
    if (!session)
        return;
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        int32_t state = 0;
        int32_t strategy = 0;
        VRequestStatus status;
        if (!session->GetRecognitionState(item.m_record.GetHDoc(), item.m_record.GetVersion(), state, strategy,
                                          status))
            return VRowOutcome::Failure(status.GetText());
        return VRowOutcome::Done();
    });
}

void ClientView::OnSaveAs()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    // A cancelled choice of the target ends the command, as a failure does.
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        return operations->SaveAs(record) ? VRowOutcome::Done() : VRowOutcome::Halt();
    });
}

void ClientView::OnPrint()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    ForEachSelectedDocument([&](DocumentListInfoItem &item) {
        VDocumentRecord record = item.m_record;
        // The result is ignored, so a document that was not printed does not stop the ones after
        // it.
        operations->Print(record);
        return VRowOutcome::Done();
    });
}

void ClientView::OnSendMail()
{
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    // All records go out in one call, not one call for each document. If a selected row has no
    // object, nothing is sent at all, so an incomplete set is never mailed.
    QList<VDocumentRecord> records;
    for (int row : GetSelectedItems()) {
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            return;
        records.append(item->m_record);
    }
    operations->SendByMail(records);
}

void ClientView::OnReplaceContent()
{
    Operations *operations = CurrentOperations();
    const int row = FirstSelectedRow();
    const DocumentListInfoItem *item = ItemOf(row);
    if (!operations || !item)
        return;
    // Copied before the file dialog opens, because the row object may be replaced while the user
    // is choosing.
    VDocumentRecord record = item->m_record;
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("Все файлы (*)"));
    if (file.isEmpty())
        return;
    // Asks the rest of the program before the content is replaced; a nonzero answer cancels the
    // command. It must be sent and not posted, because it carries the address of a local record
    // and its answer is needed here.
    if (SendToMainFrame(MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_END_DOCUMENT_EDIT>(&record), true))
        return;
    VRequestStatus status;
    // The order matters: the record is read again only after the replacement succeeded by both its
    // result and its status, and the row is refreshed only with a record that could be read.
    if (operations->ReplaceContent(record, file, status) && status.Succeeded() && ReloadDocument(record))
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnRename()
{
    const int row = FirstSelectedRow();
    const DocumentListInfoItem *item = ItemOf(row);
    if (!item)
        return;
    VDocumentRecord record = item->m_record;
    VDlgRenameDocument dialog(&record, this);
    if (dialog.exec() == QDialog::Accepted)
        RenameItem(row, dialog.NewName(), dialog.Comment());
}

// Answers 1 when the document was renamed and 0 otherwise: no operations, no such row or a rename
// that was not made. The row is found again by handle for the refresh, as its number may have
// changed during the request.
int ClientView::RenameItem(int row, const QString &name, const QString &comment)
{
    Operations *operations = CurrentOperations();
    const DocumentListInfoItem *item = ItemOf(row);
    if (!operations || !item)
        return 0;
    VDocumentRecord record = item->m_record;
    if (!operations->Rename(record, name, comment))
        return 0;
    RefreshItem(FindRowByHandle(record.GetHDoc()));
    return 1;
}

// The default shows the real dialog. An Operations class that replaces this method can answer
// without opening a window.
bool ClientView::Operations::ChooseMasterDocument(const VMasterDocEntryArray &entries, QWidget *parent)
{
    return ChooseMasterDocumentDialog(parent, entries);
}

void ClientView::OnSetMaster()
{
    Operations *operations = CurrentOperations();
    const QList<int> rows = GetSelectedItems();
    if (!operations || rows.isEmpty())
        return;
    // A link needs a master and at least one other document. The enabling rule looks at the first
    // row only, so the number of rows is checked here.
    if (rows.size() < 2) {
        AskUser(LoadResString(64072), QString(), VMB::Ok | VMB::IconHand);
        return;
    }
    // Every document stands at the top of the tree, so every link made gets
    // an empty path.
    VMasterDocEntryArray entries;
    for (const int row : rows) {
        const DocumentListInfoItem *item = ItemOf(row);
        if (!item)
            return;
        entries.append(VMasterDocEntry(item->m_record.GetHDoc(), item->m_record.GetName() + item->m_record.GetExtension(),
                                       item->m_record.GetEdition()));
    }
    // The new links may concern several of the selected rows, so the whole list is refilled
    // instead of refreshing a single row.
    if (operations->ChooseMasterDocument(entries, this))
        RequestRefill(false);
}

void ClientView::OnCompoundStructure()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    const VDocumentRecord record = item->m_record;
    // Links removed in the dialog change the row's compound mark.
    if (ShowCompoundStructureDialog(this, record))
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnDisconnectCompound()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    VServerSession *session = Session();
    if (!item || !session)
        return;
    const VDocumentRecord record = item->m_record;
    // Tested before the question, so nobody is asked to confirm the dissolving of a document that
    // has no compound structure.
    if (!record.IsCompound()) {
        AskUser(LoadResString(63591), QString(), VMB::Ok);
        return;
    }
    if (AskUser(LoadResString(64185), QString(), VMB::YesNo | VMB::IconQuestion) != VMB::IdYes)
        return;
    {
        WaitCursor wait;
        DissolveCompoundDocument(*session, record.GetHDoc());
    }
    RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnCard()
{
    Operations *operations = CurrentOperations();
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!operations || !item)
        return;
    VDocumentRecord record = item->m_record;
    // After OK the record is read again, so the row shows what the server holds and not what was
    // typed into the card. A cancelled card or a failed reload leaves the row alone.
    if (operations->ShowCard(record, VRegMode::Card) && ReloadDocument(record))
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnAddResolution()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    VDocumentRecord record = item->m_record;
    VDlgAddResolution dialog(&record, this, nullptr);
    if (dialog.exec() == QDialog::Accepted)
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnViewResolutions()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    VDocumentRecord record = item->m_record;
    ShowResolutionsSheet(record, this);
    // Refreshed every time, because the sheet's result is not used to tell whether a resolution
    // changed.
    RefreshItem(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnProperties()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    VDocumentRecord record = item->m_record;
    if (ShowDocPropertiesSheet(this, record) != QDialog::Accepted)
        return;
    if (ReloadDocument(record))
        RefreshAndNotify(FindRowByHandle(record.GetHDoc()));
}

void ClientView::OnSignRows(bool sign)
{
    VServerSession *session = Session();
    if (!session)
        return;
    // Each document gets its own dialog, and with it its own resolution, before its own request.
    ForEachSelectedDocument([this, session, sign](DocumentListInfoItem &item) {
        const VDocumentRecord record = item.m_record;
        QString resolution;
        QString second;
        int answer = 0;
        if (sign) {
            VDlgSign dialog(&resolution, &second, this, record.GetName(), &record);
            answer = dialog.exec();
        } else {
            VDlgRemoveSignature dialog(&second, this, record.GetName());
            answer = dialog.exec();
        }
        // Cancelling one dialog ends the command for the rest. With three documents selected and
        // the second dialog cancelled, the first stays signed and the third is not asked about.
        if (answer != QDialog::Accepted)
            return VRowOutcome::Halt();
        VURL reference;
        reference.MakeDocument(record.GetHDoc(), record.GetVersion());
        VRequestStatus status;
        const bool done = sign ? session->SignDocument(reference, resolution, QString(), status)
                               : session->RemoveSignature(reference, QString(), status);
        if (!done)
            return VRowOutcome::Failure(status.GetText());
        // The reload overwrites the record it is given, so it gets a copy of its own; the row is
        // refreshed only when the new state could be read.
        VDocumentRecord fresh = record;
        if (ReloadDocument(fresh))
            RefreshAndNotify(FindRowByHandle(fresh.GetHDoc()));
        return VRowOutcome::Done();
    });
}

void ClientView::OnApplications()
{
    const DocumentListInfoItem *item = ItemOf(FirstSelectedRow());
    if (!item)
        return;
    // The dialog is about the file type: only the extension is taken from the row, which is not
    // used again afterwards.
    VDlgApplications dialog(this, item->m_record.GetExtension());
    dialog.exec();
}

void ClientView::OnOpenWith()
{
    Operations *operations = CurrentOperations();
    const DocumentListInfoItem *first = ItemOf(FirstSelectedRow());
    if (!operations || !first)
        return;
    // The edit mode is proposed when the file is here taken for editing.
    int mode = 0;
    if (LocalFileManager *cache = Cache()) {
        VCacheEntry entry;
        // Peeks at the first selected document only; its state sets the proposal for the whole
        // selection. PeekInfo must find an entry before for_edit means anything.
        if (cache->PeekInfo(VCacheKey{first->m_record.GetHDoc(), first->m_record.GetEdition()}, entry) &&
            entry.for_edit != 0)
            mode = 1;
    }
    QString program;
    QString verbName;
    // The mode goes in as the proposal and comes back as the user's choice. The program and the
    // verb chosen here are used for every selected document, without asking again.
    if (!ChooseOpenWith(this, first->m_record, mode, &program, &verbName, &mode))
        return;
    QList<int32_t> handles;
    // Here a row without an object is left out, and the rows after it are still opened.
    for (int row : GetSelectedItems())
        if (const DocumentListInfoItem *item = ItemOf(row))
            handles.append(item->m_record.GetHDoc());
    for (int32_t hDoc : handles) {
        DocumentListInfoItem *item = ItemOf(FindRowByHandle(hDoc));
        if (!item)
            break;
        VDocumentRecord record = item->m_record;
        bool ok = false;
        {
            WaitCursor wait;
            // Two scales meet here: the choice uses 0 for viewing and 1 for editing, the
            // operations 1 and 2. So 1 becomes 2, and 0 becomes 1.
            ok = operations->OpenDocumentWith(record, mode == 1 ? 2 : 1, program, verbName);
        }
        if (ok)
            RefreshItem(FindRowByHandle(hDoc));
    }
}

// --- keys, double click, context menu ----------------------------------------------------------------

bool ClientView::EnterOrDoubleClickPreviews(const VDocumentRecord &record) const
{
    const VClientSettings *settings = VClientSettings::Instance();
    const QString fileName = record.GetName() + record.GetExtension();
    // A document the user holds goes to the pane as well when the pane edits
    // its type itself (text, RTF): the pane shows the user's working copy,
    // as it shows a free one, rather than looking for a program.
    const bool mineElsewhere = IsMine(record) && !VPreviewTypes::Accepts(kPreviewRichText, fileName);
    // True when the document should go to the preview pane and not to a program. All conditions
    // must hold, and missing settings mean false. For example, a document the user holds, of a
    // type the rich text preview does not accept, makes mineElsewhere true: the answer is false,
    // and Enter runs C::View.
    return !mineElsewhere && settings && settings->m_autoDownloadDerovEvoDocOnSelection == 0 &&
           IsPreviewFile(fileName) && VMainFrameInterface::IsPreviewPresent() && !IsScriptFile(record.GetExtension());
}

void ClientView::OnKeyDown(int virtualKey)
{
    // These are Windows virtual key codes, not Qt::Key values; the two differ for each of these
    // keys, so they must not be mixed.
    constexpr int kTab = 0x09, kEnter = 0x0D, kDelete = 0x2E, kF2 = 0x71, kF4 = 0x73, kF5 = 0x74;
    // The key code carries no modifiers, so they are taken from the application's current keyboard
    // state.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    const int row = FirstSelectedRow();
    const DocumentListInfoItem *item = ItemOf(row);
    switch (virtualKey) {
    case kTab:
        // The main window moves the focus on to its next pane.
        SendToMainFrame(MakeMessage<&RWM_BOSSWINDOW_TABKEYPRESSED>(this), false);
        break;
    case kEnter:
        if (!item)
            break;
        // The preview message is sent and not posted, because it points to the record inside the
        // row object, which might be gone by the time a posted message is read.
        if (modifiers & Qt::AltModifier)
            RunCommand(C::Properties);
        else if (EnterOrDoubleClickPreviews(item->m_record))
            SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0x2000, &item->m_record), true);
        else
            RunCommand(C::View);
        break;
    case kDelete:
        // No test for a row is needed here: OnCmdMsg checks the rule, and OnDelete returns on an
        // empty selection.
        RunCommand(C::Delete);
        break;
    case kF2:
        // Shift-F2 copies the document's name to the clipboard and changes nothing; only the plain
        // key renames.
        if (modifiers & Qt::ShiftModifier) {
            if (item)
                SetClipboardText(item->m_record.GetName(), FormatResString(64200, {item->m_record.GetName()}));
        } else {
            RunCommand(C::Rename);
        }
        break;
    case kF4:
        // Alt-F4 is the system's key for closing the window and must not open a document for
        // editing on the way.
        if (!(modifiers & Qt::AltModifier) && item)
            RunCommand(C::Edit);
        break;
    case kF5:
        RunCommand(C::Refresh);
        break;
    default:
        break;
    }
}

void ClientView::OnDoubleClick(int row, int keyFlags)
{
    Q_UNUSED(keyFlags);
    DocumentListInfoItem *item = ItemOf(row);
    if (!item)
        return;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // Both modifiers have to be tested before Alt alone, or the next branch would take Alt-Shift
    // as well and show the properties instead of the card.
    if ((modifiers & Qt::AltModifier) && (modifiers & Qt::ShiftModifier)) {
        RunCommand(C::Card);
        return;
    }
    if (modifiers & Qt::AltModifier) {
        RunCommand(C::Properties);
        return;
    }
    if (EnterOrDoubleClickPreviews(item->m_record)) {
        // Set before the message goes out, so that the selection made when the mouse button is
        // released finds this document and asks for its file too; mouseReleaseEvent clears it
        // afterwards.
        m_fetchOnReselect = item->m_record.GetHDoc();
        SendToMainFrame(MakeMessage<&RWM_LIST_ITEMSELCHANGED>(0x2000, &item->m_record), true);
        return;
    }
    Operations *operations = CurrentOperations();
    if (!operations)
        return;
    const VClientSettings *settings = VClientSettings::Instance();
    VDocumentRecord record = item->m_record;
    // A nonzero m_OnDblClick opens for editing, mode 2; zero or missing settings open for viewing,
    // mode 1.
    if (operations->OpenDocument(record, settings && settings->m_OnDblClick ? 2 : 1))
        RefreshItem(FindRowByHandle(record.GetHDoc()));
}

void ClientView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class comes first because its handling of the release selects the row again, and
    // that selection still has to see m_fetchOnReselect. Clearing it afterwards keeps later
    // selections from asking for the file.
    CReportCtrl::mouseReleaseEvent(event);
    m_fetchOnReselect = 0;
}

QMenu *ClientView::BuildContextMenu(const QPoint &point)
{
    // point: in the viewport's coordinates; the header is a window of its own.
    VReportHitTest hit;
    hit.x = point.x();
    hit.y = point.y();
    HitTest(hit);
    if (hit.flags & RCHT_ABOVE)
        return nullptr;
    int row = hit.row; // a row index already
    // A point below the last row has no row of its own, so the menu is built for the first
    // selected one; if nothing is selected, ItemOf gives null and the short menu results.
    if (row < 0)
        row = FirstSelectedRow();
    // The menu belongs to the caller. The list is its parent as well, but deleting it earlier is
    // fine, since a QObject takes itself off its parent.
    auto *menu = new QMenu(this);
    // Made once for all items, so they are all judged by the same selection.
    const VDocListCommandContext context = CommandContext();
    const auto add = [&](QMenu *target, int id) {
        QAction *action = target->addAction(CommandText(id));
        // The command id travels in the action's data, the same place where AttachToFrame looks
        // for it in the main window's actions.
        action->setData(id);
        action->setEnabled(IsCommandOffered(id) && VDocListCommands::IsEnabled(id, context));
        if (!IsCommandOffered(id))
            action->setToolTip(VDocListCommands::NotYetAvailableTip());
        return action;
    };
    const auto addNew = [&](QMenu *target) {
        add(target, C::NewInternal);
        add(target, C::NewIncoming);
        add(target, C::NewOutgoing);
        target->addSeparator();
        add(target, C::ImportFiles);
    };
    // QMenu does not show the tooltips of its actions unless told to, and the reason why a command
    // is unavailable stands in the tooltip.
    menu->setToolTipsVisible(true);
    const DocumentListInfoItem *item = ItemOf(row);
    // With neither a row under the point nor a selection, only the commands that make or import
    // documents have a meaning.
    if (!item) {
        addNew(menu);
        return menu;
    }
    const bool mine = IsMine(item->m_record);
    QAction *edit = add(menu, C::Edit);
    QAction *view = add(menu, C::View);
    // The default item depends on the holder: Edit for a document the user holds, View for any
    // other.
    menu->setDefaultAction(mine ? edit : view);
    menu->addSeparator();
    if (mine) {
        add(menu, C::Publish);
        add(menu, C::EndEdit);
        menu->addSeparator();
    }
    add(menu, C::Rights);
    menu->addSeparator();
    QMenu *versions = menu->addMenu(QStringLiteral("Версии"));
    add(versions, C::GetLatest);
    add(versions, C::Versions);
    versions->addSeparator();
    add(versions, C::CompareVersions);
    add(versions, C::CompareLocal);
    add(menu, C::OpenWith);
    menu->addSeparator();
    addNew(menu->addMenu(QStringLiteral("Новый")));
    // Renaming is in the menu only while nobody holds the document; holder 0 stands for nobody, so
    // the user's own hold hides the item as well.
    if (item->m_record.GetHolderId() == 0)
        add(menu, C::Rename);
    add(menu, C::Delete);
    menu->addSeparator();
    add(menu, C::Card);
    add(menu, C::Properties);
    // The list's own export, as every list has it.
    menu->addSeparator();
    QAction *exportAction = menu->addAction(QStringLiteral("Экспорт в Excel"));
    exportAction->setData(ID_EXPORT_TO_EXCEL);
    return menu;
}

void ClientView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu called up by keyboard opens at the top left corner of the rows' area, not at the
    // event's own position.
    const QPoint point = event->reason() == QContextMenuEvent::Keyboard ? QPoint(0, 0) : event->pos();
    // Deletes the menu when the handler returns; otherwise each right click would leave one more
    // child menu on the list.
    std::unique_ptr<QMenu> menu(BuildContextMenu(point));
    if (!menu)
        return;
    // Id 0 is a menu closed without a choice. A chosen command passes through RunCommand and so
    // has its rule checked again, as things may have changed while the menu was open.
    TrackPopupMenuAndSend(menu.get(), viewport()->mapToGlobal(point), [this](int id) {
        if (id != 0)
            RunCommand(id);
    });
}
