#include "vsearchresultlist.h"

#include "searchresultitems.h"
#include "vsearchicons.h"

VSearchResultList::VSearchResultList(QWidget *parent)
    : CReportCtrl(parent, RCS_SHOWSELALWAYS)
    , m_icons(std::make_unique<VSearchIcons>())
{
    SetImageList(&m_images);
}

int VSearchResultList::Synced(int index)
{
    while (m_images.Count() < m_icons->Count())
        m_images.images.append(m_icons->Pixmap(m_images.Count()));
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
    DeleteAllItems();
    m_items.clear();
    m_root = nullptr;
}

void VSearchResultList::SetUpColumns()
{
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
        info.caption = title.section(QLatin1Char('@'), 0, 0);
        info.width = column.width;
        info.format = HDF_STRING | (column.alignment == 1 ? HDF_RIGHT : HDF_LEFT);
        InsertColumn(index, info, false);
    }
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
        std::unique_ptr<InfoItem> item(root->CreateRowAt(index, this));
        if (!item)
            continue;
        const int row = AddItem();
        VReportItemInfo info;
        info.row = row;
        info.column = 0;
        info.mask = RCIF_PARAM | RCIF_ROWFLAGS | RCIF_IMAGE;
        info.image = item->GetImageIndex();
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
