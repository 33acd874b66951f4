/*
 * Connects the document list to the messages passed around through the main frame.
 * SubscribeBroadcasts registers the ids, and HandleWindowMessage sorts what arrives by id and
 * hands the longer cases to the On... methods. Handlers rarely change the list's contents
 * themselves: they note the wanted folder in m_nextFolder and the wanted row in m_gotoDocument,
 * then ask for a refill that works from those two fields. Both must therefore be set before the
 * refill is requested. The preview pane's commands run through one table that serves subscription
 * and dispatch alike.
 */
#include "cflatheaderctrl.h"
#include "clientview.h"

#include "localfilemanager.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "veditedfilecontroller.h"
#include "vframeglobals.h"
#include "vmainframeinterface.h"
#include "vmarkuptext.h"
#include "vobjectlocation.h"
#include "vprotocol.h"
#include "vserversession.h"

namespace {

// The preview pane's commands: the message, its _UPDATE twin and the list's command.
struct PreviewCommand
{
    // Held by address, so the id is read at the moment of use and not when this table is
    // initialised.
    VMessageId *message;
    VMessageId *update;
    // Zero marks a message that is subscribed to but that the list leaves unanswered.
    int command;
};

// A row added here is subscribed and dispatched with no further code, because SubscribeBroadcasts,
// HandleWindowMessage and OnPreviewCommand all walk this table.
const PreviewCommand kPreviewCommands[] = {
    {&RWM_CM_GET_DOCUMENT_FOR_EDIT, &RWM_CM_GET_DOCUMENT_FOR_EDIT_UPDATE, VDocListCommand::Edit},
    {&RWM_CM_END_DOCUMENT_EDIT, &RWM_CM_END_DOCUMENT_EDIT_UPDATE, VDocListCommand::EndEdit},
    {&RWM_CM_UPDATE_DOC_TO_SERVER, &RWM_CM_UPDATE_DOC_TO_SERVER_UPDATE, VDocListCommand::Publish},
    {&RWM_CM_CHECK_OUT, &RWM_CM_CHECK_OUT_UPDATE, VDocListCommand::CheckOut},
    {&RWM_CM_CHECK_IN, &RWM_CM_CHECK_IN_UPDATE, VDocListCommand::CheckIn},
    {&RWM_CM_GET_DOC_COMMENT, &RWM_CM_GET_DOC_COMMENT_UPDATE, 0},
    {&RWM_CM_PROPERTY_DOC, &RWM_CM_PROPERTY_DOC_UPDATE, VDocListCommand::Properties},
    {&RWM_CM_DOC_VERSION_PROPERTY, &RWM_CM_DOC_VERSION_PROPERTY_UPDATE, VDocListCommand::Versions},
    {&RWM_CM_SEND_MAILPEL, &RWM_CM_SEND_MAILPEL_UPDATE, VDocListCommand::SendPelicast},
    {&RWM_CM_SEND_MAIL, &RWM_CM_SEND_MAIL_UPDATE, VDocListCommand::SendMail},
    {&RWM_CM_SAVE_AS, &RWM_CM_SAVE_AS_UPDATE, VDocListCommand::SaveAs},
    {&RWM_CM_GOTO_DOC_WORKDIR, &RWM_CM_GOTO_DOC_WORKDIR_UPDATE, VDocListCommand::DocumentFolder},
};

} // namespace

// A broadcast that HandleWindowMessage tests for has to be registered here too. kWmFillList is
// absent because the view posts it straight to itself.
void ClientView::SubscribeBroadcasts()
{
    const QList<VMessageId> messages = {
        RWM_TREE_ITEM_SELECTED, RWM_OPTIONS_CHANGED, RWM_EV_BOSSWINDOW_LOGIN, RWM_EV_BOSSWINDOW_STOP_OPERATION,
        RWM_EV_BOSSWINDOW_CANCLOSE, RWM_EV_BOSSWINDOW_ACTIVATE_FRAME, RWM_DOCMANIPULATOR_UPDATE_HANDLE,
        RWM_EV_BOSSWINDOW_REFRESH, RWM_RVMANAGER_DISPLAY_DIALOG, RWM_GOTO_OBJECT, RWM_REFRESH_BY_HANDLE,
        RWM_FILEMANAGER_FILE_ADDED_TO_CACHE, RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE, RWM_FILEWATCHER_FILECHANGED,
        RWM_FILEWATCHER_FILECLOSED};
    const auto subscribe = [this](VMessageId id) {
        SendToMainFrame(MakeMessage<&RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE>(id, this), true);
    };
    for (VMessageId id : messages)
        subscribe(id);
    for (const PreviewCommand &command : kPreviewCommands) {
        subscribe(*command.message);
        subscribe(*command.update);
    }
}

// The tests run in order and the first match answers. An id that matches nothing falls to the end
// and gives 0.
VLResult ClientView::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&kWmFillList>(id, wParam, lParam))
        return OnFillList();
    if (const auto selected = ReadMessage<&RWM_TREE_ITEM_SELECTED>(id, wParam, lParam)) {
        // Only the low 16 bits carry the force flag: a wParam of 1 forces, while 0x10000 does not.
        const bool force = (selected->wParam & 0xFFFF) != 0;
        // Without a record there is no new folder to note, so this only asks for a refill and
        // leaves m_nextFolder as it was.
        if (!selected->lParam)
            return OnTreeItemSelected(force, nullptr);
        const int32_t folder = selected->lParam->GetHFolder();
        return OnTreeItemSelected(force, &folder);
    }
    if (id == RWM_RVMANAGER_DISPLAY_DIALOG) {
        // "Поля..." of the folder tree: the list's column settings come up.
        return Header()->ShowViewSettings() ? 1 : 0;
    }
    if (id == RWM_OPTIONS_CHANGED) {
        // The selected document is noted before the refill is requested, since the selection is
        // read from the rows that the refill replaces. With no selection m_gotoDocument keeps its
        // earlier value.
        const int row = FirstSelectedRow();
        if (const DocumentListInfoItem *item = ItemOf(row))
            m_gotoDocument = item->m_record.GetHDoc();
        RequestRefill(false);
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_LOGIN) {
        // Clearing comes first, so rows read under the previous login do not stay on show until
        // the refill is done.
        ClearAndNotify();
        RequestRefill(false);
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_STOP_OPERATION)
        return 1;
    // lParam points to the sender's answer. It is only ever lowered to 0, while a fill is running,
    // and otherwise left alone, so a refusal given by another receiver still stands.
    if (const auto canClose = ReadMessage<&RWM_EV_BOSSWINDOW_CANCLOSE>(id, wParam, lParam)) {
        if (m_fillRunning && canClose->lParam)
            *canClose->lParam = 0;
        return 1;
    }
    if (const auto refresh = ReadMessage<&RWM_EV_BOSSWINDOW_REFRESH>(id, wParam, lParam)) {
        // A handle other than 0 names the document to select after the refill. With null or 0 the
        // current selection is kept instead, but only while a preview is present.
        const int32_t *given = refresh->lParam;
        if (given && *given != 0) {
            m_gotoDocument = *given;
        } else if (VMainFrameInterface::IsPreviewPresent()) {
            if (const DocumentListInfoItem *item = ItemOf(FirstSelectedRow()))
                m_gotoDocument = item->m_record.GetHDoc();
        }
        RequestRefill(true);
        return 1;
    }
    // A handle of some other folder is answered with 1 as well, but nothing is read again.
    if (const auto refresh = ReadMessage<&RWM_REFRESH_BY_HANDLE>(id, wParam, lParam)) {
        if (m_currentFolder && m_shownFolder && refresh->lParam == *m_shownFolder)
            RequestRefill(false);
        return 1;
    }
    if (const auto go = ReadMessage<&RWM_GOTO_OBJECT>(id, wParam, lParam))
        return OnGotoObject(go->lParam);
    if (const auto update = ReadMessage<&RWM_DOCMANIPULATOR_UPDATE_HANDLE>(id, wParam, lParam))
        return update->lParam ? OnUpdateHandle(*update->lParam) : 0;
    // One id can match only one of the two, so at most one is set. A missing key gives row -1, the
    // same outcome as a document that is not listed.
    const auto added = ReadMessage<&RWM_FILEMANAGER_FILE_ADDED_TO_CACHE>(id, wParam, lParam);
    const auto removed = ReadMessage<&RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE>(id, wParam, lParam);
    if (added || removed) {
        const VCacheKey *key = added ? added->lParam : removed->lParam;
        const int row = key ? FindRowByHandle(key->hDoc) : -1;
        if (row < 0)
            return 0;
        RefreshItem(row);
        return 1;
    }
    if (const auto changed = ReadMessage<&RWM_FILEWATCHER_FILECHANGED>(id, wParam, lParam))
        return OnFileWatcher(changed->lParam, false);
    if (const auto closed = ReadMessage<&RWM_FILEWATCHER_FILECLOSED>(id, wParam, lParam))
        return OnFileWatcher(closed->lParam, true);
    for (const PreviewCommand &command : kPreviewCommands) {
        if (id == *command.message)
            return OnPreviewCommand(id, false);
        if (id == *command.update)
            return OnPreviewCommand(id, true);
    }
    return 0;
}

// The _UPDATE twin only asks whether the command is available; the plain message runs it.
// RWM_CM_CHECK_IN_UPDATE returns 1 or 0 from IsCommandEnabled(CheckIn), while RWM_CM_CHECK_IN
// calls OnCmdMsg(CheckIn) and returns 0 whatever came of it.
VLResult ClientView::OnPreviewCommand(VMessageId id, bool update)
{
    for (const PreviewCommand &command : kPreviewCommands) {
        if (id != (update ? *command.update : *command.message))
            continue;
        if (command.command == 0)
            return 0; // the comment request is not the list's
        if (update) {
            return IsCommandEnabled(command.command) ? 1 : 0;
        }
        OnCmdMsg(command.command);
        return 0;
    }
    return 0;
}

// Notes where to go and leaves the reading to a later refill. The result is 0 only when the wanted
// folder is already shown and force is not set.
VLResult ClientView::OnTreeItemSelected(bool force, const int32_t *folder)
{
    if (folder) {
        if (m_shownFolder && *m_shownFolder == *folder && !force) {
            // Back to the folder shown: a folder passed on the way there is
            // dropped too, or a later refill would jump to it.
            m_nextFolder.reset();
            m_refill.Cancel();
            return 0;
        }
        m_nextFolder = *folder;
        // A fill of another folder that is still waiting for the server is
        // of no use any more.
        if (m_fillRunning && (!m_shownFolder || *m_shownFolder != *folder))
            m_stopFill = true;
        // The folder the window starts in is filled at once: the start of
        // the program waits for it, and there is no moving through the tree
        // yet to wait out.
        if (VFrameGlobals::Starting() && !m_shownFolder && !m_firstFolderPosted && !m_fillRunning) {
            // Set before posting, so a second selection that arrives before kWmFillList is handled
            // takes the ordinary refill path and does not post again.
            m_firstFolderPosted = true;
            // A refill still pending would read the same folder a second time after the posted
            // one.
            m_refill.Cancel();
            PostTyped<&kWmFillList>(Ref());
            return 1;
        }
    }
    RequestRefill(force);
    return 1;
}

// For a document the server's folder counts, not the one in the location, since the document may
// have moved. Three outcomes follow: another folder is opened, a listed row is selected, or the
// shown folder is read again.
VLResult ClientView::OnGotoObject(const VObjectLocation *location)
{
    if (!location || !m_shownFolder)
        return 1;
    const VObjectLocation request = *location; // the sender's record lives only for this call
    int32_t folderOfDocument = request.GetHFolder();
    if (request.HasDocument()) {
        VServerSession *session = Session();
        VDocumentRecord record;
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(request.GetHDoc(), 0, record, status)) {
            ShowError(session ? status.GetText() : QStringLiteral("Нет соединения с сервером."));
            return 0;
        }
        folderOfDocument = record.GetHFolder();
        if (!m_shownFolder || folderOfDocument != *m_shownFolder) {
            m_gotoDocument = request.GetHDoc();
            // force is set so that the refill goes ahead in any case. If the location names a
            // folder as well, the tree is told further down, so it gets one message and not two.
            OnTreeItemSelected(true, &folderOfDocument);
            if (!request.HasFolder())
                SendToMainFrame(MakeMessage<&RWM_TREE_GOTOFOLDER>(0, &folderOfDocument), true);
        } else {
            // The document's row alone: the preview follows it.
            const int row = FindRowByHandle(request.GetHDoc());
            if (row >= 0) {
                SelectRow(row);
            } else {
                // Not listed yet (made a moment ago): the folder is read
                // again and the row chosen once it is there.
                m_gotoDocument = request.GetHDoc();
                RequestRefill(true);
            }
        }
    }
    if (request.HasFolder()) {
        // The folder the server gave for the document, or the location's own folder when no
        // document was named.
        const int32_t folder = folderOfDocument;
        SendToMainFrame(MakeMessage<&RWM_TREE_GOTOFOLDER>(1, &folder), true);
    }
    setFocus(Qt::OtherFocusReason);
    return 1;
}

// A listed document costs only a row refresh; the server is asked here for the folder only when no
// row is found.
VLResult ClientView::OnUpdateHandle(int32_t hDoc)
{
    const int row = FindRowByHandle(hDoc);
    if (row >= 0) {
        RefreshItem(row);
        return 1;
    }
    VServerSession *session = Session();
    if (!session)
        return 0;
    VDocumentRecord record;
    VRequestStatus status;
    if (!session->GetDocumentInfo(hDoc, 0, record, status)) {
        ShowError(status.GetText());
        return 0;
    }
    // A document that belongs here but is not listed yet, such as a new one.
    if (m_shownFolder && record.GetHFolder() == *m_shownFolder)
        RequestRefill(false);
    // Also reached for a document of another folder, which leaves the list untouched.
    return 1;
}

VLResult ClientView::OnFileWatcher(const VDocumentRecord *given, bool closed)
{
    // What happens is the document's decision; the list shows the row.
    VEditedFileController::View view;
    // This callback may ask the server and request a refill when the row is missing, whereas
    // showResult only repaints a row that exists.
    view.showRecord = [this](const VDocumentRecord &record) { OnUpdateHandle(record.GetHDoc()); };
    view.showResult = [this](const VDocumentRecord &record) {
        const int row = FindRowByHandle(record.GetHDoc());
        if (row >= 0)
            RefreshItem(row);
    };
    return VEditedFileController::HandOver(closed, given, CurrentOperations(), view);
}
