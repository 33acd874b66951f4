/*
 * Handles the commands and clicks that act on rows of the administration list: cycling a right's
 * mark, disconnecting users, releasing documents, and opening documents or their cards. A command
 * handler works on the selected rows, calls the row items or the shared document actions, and then
 * deletes, rereads or reloads rows to match the outcome. The handlers return true once a command
 * is theirs, even if nothing could be done, and false to leave it to other code. Row numbers hold
 * only until the list changes, so deletions run from the bottom up and reloads come last.
 */
#include "vadminlistctrl.h"

#include "vactivityitems.h"
#include "vadminimages.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vrightsitems.h"
#include "vdocumentrecord.h"
#include "vurl.h"
#include "vuseritems.h"
#include "vwaitcursor.h"
#include "vworklog.h"

#include <QDialog>
#include <QMetaObject>

#include <algorithm>

void VAdminListCtrl::RunListCommand(int commandId)
{
    OnCommand(commandId);
}

int VAdminListCtrl::AddRow(const VListRecord &record)
{
    const int row = AddItem();
    // A caller gets -1, not a row number, when the record could not be turned into a row.
    if (!FillRow(row, record))
        return -1;
    UpdateScrollBars();
    viewport()->update();
    return row;
}

bool VAdminListCtrl::OnMarkCell(const VReportNotifyInfo &info)
{
    // Only a left press or double click on the image of a mark column counts; other clicks return
    // false and remain for other handling.
    if (info.code != RCN_LBUTTONDOWN && info.code != RCN_LBUTTONDBLCLK)
        return false;
    if (!(info.hitFlags & RCHT_CELLIMAGE) || info.column < 0 || info.column >= m_columns.size() ||
        m_columns.at(info.column).type != 5)
        return false;
    InfoItem *item = RowItem(info.row);
    if (!item)
        return false;
    // The click is used up here, so a read-only list leaves the mark as it was.
    if (RefusedAsReadOnly())
        return true;
    const int32_t columnId = m_columns.at(info.column).columnId;
    const int old = item->GetColumnText(columnId).toInt();
    // Inherited, allowed, denied, inherited again.
    const int next = ((old + 2) % 3) - 1;
    // The picture changes only when the item accepts the value, so a refused change leaves the old
    // mark on show.
    if (item->SetColumnValue(columnId, QString::number(next))) {
        VReportItemInfo cell;
        cell.row = info.row;
        cell.column = info.column;
        cell.mask = RCIF_IMAGE;
        // Maps -1, 0 and 1 to images 4, 5 and 6 of the list's pictures.
        cell.image = kAdminMarkImageBase + next + 1;
        SetItem(cell);
        RedrawItems(info.row, info.row);
    }
    return true;
}

bool VAdminListCtrl::OnActivityCommand(int id)
{
    const QList<int> rows = SelectedRows();
    InfoItem *first = rows.isEmpty() ? nullptr : RowItem(rows.first());
    switch (id) {
    case VActivityCmd::Disconnect:
    case VActivityCmd::Release:
        ReleaseSelectedRows(id);
        return true;
    case VActivityCmd::EndEdit: {
        bool ended = false;
        for (int row : rows) {
            InfoItem *item = RowItem(row);
            // The class name is checked before the static_cast, because rows of several classes
            // can be selected.
            if (item && item->GetClassName() == QLatin1String("LockedDocumentsListInfoItem")) {
                WaitCursor wait;
                if (static_cast<LockedDocumentsListInfoItem *>(item)->EndEdit())
                    ended = true;
            }
        }
        // One reload serves all rows and waits until the loop is over, since the loop still uses
        // row numbers taken before it.
        if (ended)
            Reload(true);
        return true;
    }
    case VActivityCmd::DocumentProperties:
        if (first && first->ShowProperties())
            Reload(true);
        return true;
    case VAdminCmd::Rights:
        if (first && first->ShowRights())
            Reload(true);
        return true;
    case VRightsCmd::AccessRights:
        if (first && first->GetClassName() == QLatin1String("FolderWithRightsInfoItem") &&
            static_cast<FolderWithRightsInfoItem *>(first)->ShowRightsOfRow()) {
            // The root is refreshed before the reload, so that the rows are rebuilt from its
            // renewed data.
            if (InfoItem *root = GetRoot())
                root->Refresh();
            Reload(true);
        }
        return true;
    case VAdminCmd::WorkLogs: {
        // Without a row the main window shows the whole log.
        if (!first)
            return false;
        // A row with a document shows that document's log; otherwise the first number of its
        // identity selects the log. A row with neither shows nothing, yet the command counts as
        // handled.
        if (VDocumentRecord *document = first->GetDocumentRecord()) {
            ShowWorkLog(VURL().MakeDocument(document->GetHDoc(), 0), 0, this);
        } else if (const int32_t *identity = first->GetIdentity()) {
            ShowWorkLog(VURL(), identity[0], this);
        }
        return true;
    }
    default:
        return false;
    }
}

void VAdminListCtrl::ReleaseSelectedRows(int commandId)
{
    QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    // Sorted upwards so that the loop below can walk from the highest row down. With rows 2 and 5,
    // deleting 5 first leaves 2 valid; the other order would move row 5 to 4.
    std::sort(rows.begin(), rows.end());
    // Several rows share one question asked here; a single row asks its own inside the loop, and
    // an empty text there means no question.
    if (rows.size() >= 2) {
        QString question;
        if (commandId == VActivityCmd::Disconnect)
            question = QStringLiteral("Вы действительно хотите отключить пользователей?");
        else if (m_inDialog)
            question = QStringLiteral("Вы действительно хотите освободить редактируемые Вами документы?");
        else
            question = QStringLiteral("Вы действительно хотите освободить редактируемые документы?\r\n"
                                      "{b}Примечание: {n}{7}это приведет к потере изменений, сделанных "
                                      "пользователем, занявшим документ для редактирования.");
        if (AskUser(question, QString(), VMB::OkCancel | VMB::IconQuestion) != VMB::IdOk)
            return;
    }
    bool removed = false;
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        InfoItem *item = RowItem(rows.at(i));
        if (!item)
            continue;
        if (rows.size() == 1) {
            const QString question = item->GetDeleteQuestion();
            if (!question.isEmpty() &&
                AskUser(question, QString(), VMB::OkCancel | VMB::IconQuestion) != VMB::IdOk)
                return;
        }
        // Set after the question, so the wait cursor covers only the deletion and not the message
        // box.
        WaitCursor wait;
        if (item->Delete()) {
            // A row leaves the list only when its item reports success; rows that failed stay, and
            // the loop carries on with the rest.
            DeleteItem(rows.at(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    UpdateScrollBars();
    viewport()->update();
    ShowActivityRowCount(GetRoot(), GetItemCount());
}

bool VAdminListCtrl::OnDocumentCommand(int id)
{
    struct Opening
    {
        int command;
        int access;
        int current;
    };
    // The mode, "current" flag and caller flag of the document operation.
    static constexpr Opening kOpenings[] = {{VDocumentRowCmd::Edit, 2, 1},
                                            {VDocumentRowCmd::View, 1, 1},
                                            {VDocumentRowCmd::OpenDocument, 1, 0}};
    // Stays null for the commands that do not open a document. It points into a static table, so
    // it remains valid after the loop.
    const Opening *opening = nullptr;
    for (const Opening &entry : kOpenings)
        if (entry.command == id)
            opening = &entry;
    if (!opening && id != VDocumentRowCmd::CheckIn && id != VDocumentRowCmd::DocumentFolder &&
        id != VDocumentRowCmd::Card)
        return false;
    const QList<int> rows = SelectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first();
    InfoItem *item = RowItem(row);
    if (!item)
        return true;
    if (id == VDocumentRowCmd::DocumentFolder) {
        item->OpenContainingFolder();
        return true;
    }
    if (id == VDocumentRowCmd::Card) {
        if (item->ShowCard()) {
            if (InfoItem *root = GetRoot())
                root->Refresh();
            // The card may have renamed the document.
            ReReadRow(row);
        }
        return true;
    }
    VDocumentRecord *document = item->GetDocumentRecord();
    VDocumentRowActions *actions = VDocumentRowActions::Instance();
    if (!document || !actions)
        return true;
    // The operations get a copy, so the row's own record is not changed by them; after an opening
    // the row is reread instead.
    VDocumentRecord record = *document;
    if (id == VDocumentRowCmd::CheckIn) {
        int released = 0;
        {
            WaitCursor wait;
            released = actions->Release(record);
        }
        // Only a result of exactly 1 removes the row; any other value leaves the list as it is.
        if (released == 1) {
            DeleteItem(row);
            UpdateScrollBars();
            viewport()->update();
            ShowActivityRowCount(GetRoot(), GetItemCount());
        }
        return true;
    }
    int opened = 0;
    {
        WaitCursor wait;
        // The table entry is set here, because the filter at the top let through only opening
        // commands and the three that have already returned.
        opened = actions->OpenDocument(record, opening->access, opening->current, 0);
    }
    if (opened)
        ReReadRow(row);
    return true;
}

int VAdminListCtrl::DocumentCommandState(int commandId)
{
    // Commands outside these four give 0, and so does a missing selection or a row without a
    // document. Only the first selected row is looked at.
    if (commandId != VDocumentRowCmd::View && commandId != VDocumentRowCmd::Edit &&
        commandId != VDocumentRowCmd::CheckIn && commandId != VDocumentRowCmd::Card)
        return 0;
    const QList<int> rows = SelectedRows();
    InfoItem *item = rows.isEmpty() ? nullptr : RowItem(rows.first());
    const VDocumentRecord *document = item ? item->GetDocumentRecord() : nullptr;
    if (!document)
        return 0;
    if (commandId != VDocumentRowCmd::CheckIn)
        return 1;
    // As in the document list: an administrator releases any document,
    // another user only one he holds.
    const VClientContext *context = VClientContext::Instance();
    // The || binds tighter than ?:, so the whole test picks 1 or 0. The administrator check comes
    // first and does not need the context; for other users a missing context gives 0.
    return VAdmin::IsAdministratorSession() || (context && document->GetHolderId() == context->UserId()) ? 1 : 0;
}

VLResult VAdminListCtrl::SendToMainWindow(const VWindowMessage &message)
{
    // A living owner window takes the message; otherwise it goes to the main window through the
    // client context, and without a context the result is 0.
    if (m_owner.IsAlive())
        return SendMessageTo(m_owner, message);
    const VClientContext *context = VClientContext::Instance();
    return context ? context->SendToMainWindow(message) : 0;
}
