/*
 * Shows the rows of a result root on a report control and runs the commands of their context menu.
 * ShowRoot empties the list, rebuilds the columns if the root's class name changed, then makes the
 * row items; each control row stores its item's place in m_items, and RowItem goes back that way.
 * Icon lookups go through Synced, which refreshes the control's image list when pictures were
 * added. The root is only pointed to, so it has to stay alive until another root or none is shown.
 */
#include "vsearchresultlist.h"
#include "vsheetlaunchers.h"

#include "searchresultitems.h"
#include "vlisticons.h"

#include "clientview.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vdocdialogs.h"
#include "vdocumentrecord.h"
#include "vfoldertreeservices.h"
#include "vitemmenu.h"
#include "vobjectlocation.h"
#include "vwaitcursor.h"

#include <QContextMenuEvent>
#include <QMenu>

VSearchResultList::VSearchResultList(QWidget *parent)
    : CReportCtrl(parent, RCS_SHOWSELALWAYS)
    , m_icons(std::make_unique<VListIcons>())
{
    SetImageList(&m_images);
}

// The caller's lookup has already run when this is entered, so a picture it added reaches the
// control before the index is used.
int VSearchResultList::Synced(int index)
{
    // The control lays itself out again for a new image list: only when
    // pictures were added.
    if (m_icons->AppendNew(m_images.images))
        SetImageList(&m_images);
    return index;
}

int VSearchResultList::ImageOfIcon(int iconId)
{
    return Synced(m_icons->ImageOfIcon(iconId));
}

int VSearchResultList::FileIconIndex(const VDocumentRecord &document)
{
    return Synced(m_icons->FileIconIndex(document));
}

VSearchResultList::~VSearchResultList()
{
    Clear();
}

void VSearchResultList::Clear()
{
    // The control's rows refer to m_items by index, so they go before the items do. m_columnsOf
    // stays, which lets the next root of the same kind keep the columns.
    DeleteAllItems();
    m_items.clear();
    m_root = nullptr;
}

void VSearchResultList::SetUpColumns()
{
    // No root counts as the empty kind: after a real root it removes the columns, on a new list it
    // changes nothing.
    const QString kind = m_root ? m_root->GetClassName() : QString();
    if (kind == m_columnsOf)
        return;
    m_columnsOf = kind;
    DeleteAllColumns();
    if (!m_root)
        return;
    // The control's columns are the root's in table order; a column's id is
    // only what the row is asked for.
    const auto columns = m_root->Columns();
    for (int index = 0; index < int(columns.size()); ++index) {
        const VSearchColumn &column = columns[index];
        VReportColumnInfo info;
        const QString title = QString::fromUtf16(column.title);
        // The caption ends at the first '@': "Name@x" gives "Name".
        info.caption = title.section(QLatin1Char('@'), 0, 0);
        info.width = column.width;
        info.format = HDF_STRING | (column.alignment == 1 ? HDF_RIGHT : HDF_LEFT);
        InsertColumn(index, info, false);
    }
    // Hidden columns are inserted too, so a control column equals its place in the table.
    // Positions count the shown ones alone: with the second of three hidden, columns 0 and 2 get
    // positions 0 and 1.
    int position = 0;
    for (int index = 0; index < int(columns.size()); ++index) {
        if (columns[index].shown)
            ActivateColumn(index, position++);
    }
}

void VSearchResultList::ShowRoot(VSearchResultRoot *root, const std::function<void(int index, int count)> &progress)
{
    Clear();
    m_root = root;
    SetUpColumns();
    if (!root)
        return;
    EnablePreview(root->GetClassName().startsWith(QLatin1String("SearchDocsWithContentsRoot")));
    const int count = root->RowCount();
    ReserveItems(count);
    for (int index = 0; index < count; ++index) {
        if (progress)
            progress(index, count);
        // A row the root cannot make is skipped, so from there on the control's row numbers run
        // behind the root's.
        std::unique_ptr<InfoItem> item(root->CreateRowAt(index, this));
        if (!item)
            continue;
        const int row = AddItem();
        VReportItemInfo info;
        info.row = row;
        info.column = 0;
        info.mask = RCIF_PARAM | RCIF_ROWFLAGS | RCIF_IMAGE;
        info.image = item->GetImageIndex();
        // The item is appended at the end of this pass, so the present size is the index it will
        // have. Nothing else may be added to m_items in between.
        info.itemData = intptr_t(m_items.size());
        info.rowFlags = item->m_bold ? RCRF_BOLD : (item->m_grey ? RCRF_GRAYED : 0);
        if (!item->m_note.isEmpty()) {
            info.mask |= RCIF_PREVIEWTEXT | RCIF_PREVIEWLINES;
            info.previewText = item->m_note;
            info.previewLines = m_noteLines;
        }
        SetItem(info);
        const auto columns = root->Columns();
        for (int index = 0; index < int(columns.size()); ++index)
            SetItemText(row, index, item->GetColumnText(columns[index].id));
        m_items.push_back(std::move(item));
    }
    // The closing call reports count of count, even when there were no rows or the last one was
    // skipped.
    if (progress)
        progress(count, count);
}

InfoItem *VSearchResultList::RowItem(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    const intptr_t index = GetItemData(row);
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)].get() : nullptr;
}

InfoItem *VSearchResultList::SelectedItem()
{
    return RowItem(GetFirstSelectedItem());
}

intptr_t VSearchResultList::OnReflectNotify(VReportNotifyInfo &info)
{
    if (info.code == RCN_LBUTTONDBLCLK && info.row >= 0)
        emit RowActivated();
    return 0;
}

// --- the context menu --------------------------------------------------------------------------

namespace {

namespace Cmd {
constexpr int View = 32831;
constexpr int Edit = 32830;
constexpr int GotoObject = 32786;
constexpr int Card = 32862;
constexpr int Properties = 32792;
} // namespace Cmd

} // namespace

// The caller owns the menu; the list is its parent only as a fallback owner.
QMenu *VSearchResultList::BuildContextMenu()
{
    if (!m_root)
        return nullptr;
    VItemMenu entries;
    if (SelectedItem())
        m_root->FillListMenu(entries);
    else
        m_root->FillListBlankMenu(entries);
    if (entries.items.isEmpty())
        return nullptr;
    auto *menu = new QMenu(this);
    FillItemMenu(menu, entries);
    return menu;
}

void VSearchResultList::contextMenuEvent(QContextMenuEvent *event)
{
    std::unique_ptr<QMenu> menu(BuildContextMenu());
    if (!menu)
        return;
    // Null means the menu was dismissed; an entry without data carries no command.
    QAction *chosen = menu->exec(event->globalPos());
    if (chosen && chosen->data().isValid())
        RunCommand(chosen->data().toInt());
}

bool VSearchResultList::RunCommand(int id)
{
    InfoItem *item = SelectedItem();
    if (!item)
        return false;
    // Folder rows are settled before a document record is asked for, and know the properties
    // command alone.
    if (item->GetClassName() == QLatin1String("SearchFolderListItem")) {
        if (id != Cmd::Properties)
            return false;
        const auto *folder = static_cast<SearchFolderListItem *>(item);
        WaitCursor wait;
        VFolderTreeActions::Instance()->ShowFolderProperties(folder->Record(), 0, this);
        return true;
    }
    VDocumentRecord *found = item->GetDocumentRecord();
    if (!found)
        return false;
    // A copy stays valid if the list is refilled, and its rows freed, while a window opened below
    // is running.
    VDocumentRecord record = *found;
    ClientView::Operations *operations = ClientView::CurrentOperations();
    switch (id) {
    case Cmd::View:
    case Cmd::Edit:
        if (operations) {
            WaitCursor wait;
            operations->OpenDocument(record, id == Cmd::View ? 1 : 2);
        }
        // True says the command is known, not that it ran: without operations nothing is opened.
        return true;
    case Cmd::GotoObject: {
        const VObjectLocation location(VObjectLocation::FolderGiven | VObjectLocation::DocumentGiven,
                                       record.GetHFolder(), record.GetHDoc());
        // The message carries the address of a local, so it has to be handled before this call
        // returns.
        if (const VClientContext *context = VClientContext::Instance())
            context->SendToMainWindow(MakeMessage<&RWM_GOTO_OBJECT>(&location));
        return true;
    }
    case Cmd::Card:
        if (operations) {
            WaitCursor wait;
            operations->ShowCard(record, VRegMode::Card);
        }
        return true;
    case Cmd::Properties:
        ShowDocPropertiesSheet(this, record);
        return true;
    default:
        return false;
    }
}
