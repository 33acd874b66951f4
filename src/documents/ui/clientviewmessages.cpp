#include "clientview.h"

#include "cmainframe.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "veditedfilecontroller.h"
#include "vserversession.h"

namespace {

// What RWM_GOTO_OBJECT's lParam points to.
struct GotoRecord
{
    int32_t flags = 0; // 1: select the folder in the tree, 2: a document is named
    int32_t folder = 0;
    int32_t document = 0;
};

// The preview pane's commands: the message, its _UPDATE twin and the list's command.
struct PreviewCommand
{
    VMessageId *message;
    VMessageId *update;
    int command;
};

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

void ClientView::SubscribeBroadcasts()
{
    const QList<VMessageId> messages = {
        RWM_TREE_ITEM_SELECTED, RWM_OPTIONS_CHANGED, RWM_EV_BOSSWINDOW_LOGIN, RWM_EV_BOSSWINDOW_STOP_OPERATION,
        RWM_EV_BOSSWINDOW_CANCLOSE, RWM_EV_BOSSWINDOW_ACTIVATE_FRAME, RWM_DOCMANIPULATOR_UPDATE_HANDLE,
        RWM_EV_BOSSWINDOW_REFRESH, RWM_RVMANAGER_DISPLAY_DIALOG, RWM_GOTO_OBJECT, RWM_REFRESH_BY_HANDLE,
        RWM_FILEMANAGER_FILE_ADDED_TO_CACHE, RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE, RWM_FILEWATCHER_FILECHANGED,
        RWM_FILEWATCHER_FILECLOSED};
    const auto subscribe = [this](VMessageId id) {
        SendToMainFrame(RWM_BOSSWINDOW_SUBSCRIBE_MESSAGE, id,
                        reinterpret_cast<VLParam>(static_cast<VMessageTarget *>(this)), true);
    };
    for (VMessageId id : messages)
        subscribe(id);
    for (const PreviewCommand &command : kPreviewCommands) {
        subscribe(*command.message);
        subscribe(*command.update);
    }
}

VLResult ClientView::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (id == kWmFillList)
        return OnFillList();
    if (id == RWM_TREE_ITEM_SELECTED)
        return OnTreeItemSelected((wParam & 0xFFFF) != 0, reinterpret_cast<const int32_t *>(lParam));
    if (id == RWM_OPTIONS_CHANGED) {
        const int row = FirstSelectedRow();
        if (const DocumentListInfoItem *item = ItemOf(row))
            m_gotoDocument = item->m_record.GetHDoc();
        RequestRefill(false);
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_LOGIN) {
        ClearAndNotify();
        RequestRefill(false);
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_STOP_OPERATION)
        return 1;
    if (id == RWM_EV_BOSSWINDOW_CANCLOSE) {
        if (m_fillRunning && lParam)
            *reinterpret_cast<int *>(lParam) = 0;
        return 1;
    }
    if (id == RWM_EV_BOSSWINDOW_REFRESH) {
        const auto *given = reinterpret_cast<const int32_t *>(lParam);
        if (given && *given != 0) {
            m_gotoDocument = *given;
        } else if (CMainFrame::IsPreviewPresent()) {
            if (const DocumentListInfoItem *item = ItemOf(FirstSelectedRow()))
                m_gotoDocument = item->m_record.GetHDoc();
        }
        RequestRefill(true);
        return 1;
    }
    if (id == RWM_REFRESH_BY_HANDLE) {
        if (m_currentFolder && m_shownFolder && int32_t(lParam) == *m_shownFolder)
            RequestRefill(false);
        return 1;
    }
    if (id == RWM_GOTO_OBJECT)
        return OnGotoObject(reinterpret_cast<const void *>(lParam));
    if (id == RWM_DOCMANIPULATOR_UPDATE_HANDLE) {
        const auto *handle = reinterpret_cast<const int32_t *>(lParam);
        return handle ? OnUpdateHandle(*handle) : 0;
    }
    if (id == RWM_FILEMANAGER_FILE_ADDED_TO_CACHE || id == RWM_FILEMANAGER_FILE_REMOVED_FROM_CACHE) {
        const auto *handle = reinterpret_cast<const int32_t *>(lParam);
        const int row = handle ? FindRowByHandle(*handle) : -1;
        if (row < 0)
            return 0;
        RefreshItem(row);
        return 1;
    }
    if (id == RWM_FILEWATCHER_FILECHANGED || id == RWM_FILEWATCHER_FILECLOSED)
        return OnFileWatcher(reinterpret_cast<const VDocumentRecord *>(lParam), id == RWM_FILEWATCHER_FILECLOSED);
    for (const PreviewCommand &command : kPreviewCommands) {
        if (id == *command.message)
            return OnPreviewCommand(id, false);
        if (id == *command.update)
            return OnPreviewCommand(id, true);
    }
    return 0;
}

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
    }
    RequestRefill(force);
    return 1;
}

VLResult ClientView::OnGotoObject(const void *pointer)
{
    const auto *go = static_cast<const GotoRecord *>(pointer);
    if (!go || !m_shownFolder)
        return 1;
    const GotoRecord request = *go; // the sender's record lives only for this call
    int32_t folderOfDocument = request.folder;
    if (request.flags & 2) {
        VServerSession *session = Session();
        VDocumentRecord record;
        VRequestStatus status;
        if (!session || !session->GetDocumentInfo(request.document, 0, record, status)) {
            ShowError(session ? status.GetText() : QStringLiteral("Нет соединения с сервером."));
            return 0;
        }
        folderOfDocument = record.GetHFolder();
        if (!m_shownFolder || folderOfDocument != *m_shownFolder) {
            m_gotoDocument = request.document;
            OnTreeItemSelected(true, &folderOfDocument);
            if (!(request.flags & 1))
                SendToMainFrame(RWM_TREE_GOTOFOLDER, 0, reinterpret_cast<VLParam>(&folderOfDocument), true);
        } else {
            const int row = FindRowByHandle(request.document);
            if (row >= 0)
                SelectRow(row, true);
        }
    }
    if (request.flags & 1) {
        int32_t folder = folderOfDocument;
        SendToMainFrame(RWM_TREE_GOTOFOLDER, 1, reinterpret_cast<VLParam>(&folder), true);
    }
    setFocus(Qt::OtherFocusReason);
    return 1;
}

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
    return 1;
}

VLResult ClientView::OnFileWatcher(const VDocumentRecord *given, bool closed)
{
    // What happens is the document's decision; the list shows the row.
    VEditedFileController::View view;
    view.showRecord = [this](const VDocumentRecord &record) { OnUpdateHandle(record.GetHDoc()); };
    view.showResult = [this](const VDocumentRecord &record) {
        const int row = FindRowByHandle(record.GetHDoc());
        if (row >= 0)
            RefreshItem(row);
    };
    return VEditedFileController::HandOver(closed, given, CurrentOperations(), view);
}
