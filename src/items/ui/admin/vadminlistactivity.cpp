#include "vadminlistctrl.h"

#include "vactivityitems.h"
#include "vadminimages.h"
#include "vaskuser.h"
#include "vrightsitems.h"
#include "vdocumentrecord.h"
#include "vurl.h"
#include "vuseritems.h"
#include "vwaitcursor.h"
#include "vworklog.h"

#include <QDialog>
#include <QMetaObject>

void VAdminListCtrl::RunListCommand(int commandId)
{
    OnCommand(commandId);
}

int VAdminListCtrl::AddRow(const VListRecord &record)
{
    const int row = AddItem();
    if (!FillRow(row, record))
        return -1;
    UpdateScrollBars();
    viewport()->update();
    return row;
}

bool VAdminListCtrl::OnMarkCell(const VReportNotifyInfo &info)
{
    if (info.code != RCN_LBUTTONDOWN && info.code != RCN_LBUTTONDBLCLK)
        return false;
    if (!(info.hitFlags & RCHT_CELLIMAGE) || info.column < 0 || info.column >= m_columns.size() ||
        m_columns.at(info.column).type != 5)
        return false;
    InfoItem *item = RowItem(info.row);
    if (!item)
        return false;
    if (RefusedAsReadOnly())
        return true;
    const int32_t columnId = m_columns.at(info.column).columnId;
    const int old = item->GetColumnText(columnId).toInt();
    // Inherited, allowed, denied, inherited again.
    const int next = ((old + 2) % 3) - 1;
    if (item->SetColumnValue(columnId, QString::number(next))) {
        VReportItemInfo cell;
        cell.row = info.row;
        cell.column = info.column;
        cell.mask = RCIF_IMAGE;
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
        DeleteSelectedRows();
        return true;
    case VActivityCmd::EndEdit: {
        bool ended = false;
        for (int row : rows) {
            InfoItem *item = RowItem(row);
            if (item && item->GetClassName() == QLatin1String("LockedDocumentsListInfoItem")) {
                WaitCursor wait;
                if (static_cast<LockedDocumentsListInfoItem *>(item)->EndEdit())
                    ended = true;
            }
        }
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
            if (InfoItem *root = GetRoot())
                root->Refresh();
            Reload(true);
        }
        return true;
    case VAdminCmd::WorkLogs: {
        // Without a row the main window shows the whole log.
        if (!first)
            return false;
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
