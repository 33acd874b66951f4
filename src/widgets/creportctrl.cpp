/*
 * Keeps the columns, rows and selection of a report list and reports changes in them to its owner.
 * Three column lists work together: m_columns holds the definitions, the header holds an item for
 * each shown column with the column number as lParam, and m_headerItems runs parallel to the
 * header's items. Rows sit in m_rows, while m_displayOrder maps positions on screen to row
 * indices. Cells may be deferred and filled by the cell builder at first reading. Notices go
 * through Notify to the control itself, then to a message target; since handlers and the builder
 * may remove rows, row indices are checked again afterwards.
 */
#include "creportctrl.h"

#include "cflatheaderctrl.h"
#include "vcelltextfitter.h"
#include "vcolumnchooserlist.h"
#include "vdlgviewsettings.h"
#include "vhooks.h"

#include "vclientsettings.h"
#include "vstringtable.h"
#include "vwindowmessages.h"

#include <QAction>
#include <QScrollBar>

namespace {

// Function-local static, so the slot exists at the first call whatever the order of static
// initialisation; one slot serves every list in the program.
VHookSlot<std::function<void(CReportCtrl *list)>> &ExcelExportSlot()
{
    static VHookSlot<std::function<void(CReportCtrl *list)>> slot;
    return slot;
}

VHookSlot<std::function<void(CReportCtrl *list)>> &OverdueReportSlot()
{
    static VHookSlot<std::function<void(CReportCtrl *list)>> slot;
    return slot;
}

constexpr int kMaxPaletteColours = 32;
constexpr int kEmptyListTextId = 63560;

// The lowest byte is red, then green, then blue: 0x00DAEBD7 gives QColor(215, 235, 218). The cast
// to unsigned keeps the shifts free of the sign bit.
QColor FromColorRef(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

} // namespace

// The handler is shared by all lists, not set per list; OnCommand passes it the list the command
// was given to.
void CReportCtrl::SetExcelExportHandler(std::function<void(CReportCtrl *list)> handler)
{
    ExcelExportSlot().Set(std::move(handler));
}

void CReportCtrl::SetOverdueReportHandler(std::function<void(CReportCtrl *list)> handler)
{
    OverdueReportSlot().Set(std::move(handler));
}

// Only the low 16 style bits are kept. The order below matters: SetColumnChooser,
// EnableViewSettings and SetFont all use m_header, so the header has to be created before them.
CReportCtrl::CReportCtrl(QWidget *parent, uint32_t style)
    : QAbstractScrollArea(parent)
    , m_style(style & 0xFFFF)
{
    // The built-in text is only a fallback: a string already in the table under this id wins.
    if (!HasResString(kEmptyListTextId))
        SetResString(kEmptyListTextId, QStringLiteral("В списке нет ни одной записи."));
    m_emptyText = LoadResString(kEmptyListTextId);

    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // With these two attributes Qt does not clear the viewport first, so painting has to cover
    // every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, mouse moves would arrive only while a button is held down.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    const VClientSettings *settings = VClientSettings::Instance();
    m_bandingColour = settings ? FromColorRef(settings->m_ColorBanding) : QColor(215, 235, 218);
    m_useBackground = settings && settings->m_UseBackground == 1;
    LoadSysColors();

    m_headerClip = new QWidget(this);
    m_header = new CFlatHeaderCtrl(this, m_headerClip);
    // The first chooser is the one inside the header's own view-settings window; SetColumnChooser
    // can replace it later.
    SetColumnChooser(m_header->ViewSettings()->Chooser());
    m_titleTip = new VTitleTip(this);

    EnableViewSettings(false);
    SetFont(font());
    if (m_useBackground)
        MakeBackgroundTiles();

    // actionTriggered reports the user's scrolling, not setValue calls, so code that moves the bar
    // itself must also scroll the view, as DeleteAllItems does.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollBarAction(Qt::Vertical, action); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            [this](int action) { OnScrollBarAction(Qt::Horizontal, action); });

    auto *selectAll = new QAction(this);
    selectAll->setShortcut(QKeySequence::SelectAll);
    // The shortcut works only while the list itself has the focus, so an editor elsewhere in the
    // window keeps its own Select All.
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, this, [this] { OnCommand(ID_EDIT_SELECT_ALL); });
    addAction(selectAll);

    Layout();
}

CReportCtrl::~CReportCtrl()
{
    // Owners free their row objects on RCN_ITEMDELETED; subclasses that need
    // their own state for that call DeleteAllItems from their destructors.
    const QSignalBlocker blocker(this);
    // Subclass parts are already destroyed here, so a virtual call made by Notify reaches this
    // class's version and not an override.
    DeleteAllItems();
    SetColumnChooser(nullptr);
    // The header is a child widget and is deleted later, by the QWidget destructor, when the
    // members of this class are gone; from here on it must not call back. SetColumnChooser above
    // still needs the header and so comes first.
    m_header->DetachReport();
}

// --- notifications --------------------------------------------------------------------------------

intptr_t CReportCtrl::OnReflectNotify(VReportNotifyInfo &)
{
    // Zero means not handled and lets the notice go on to the target; any other value stops it in
    // Notify.
    return 0;
}

// An explicitly set target wins; otherwise the nearest ancestor that is a VMessageTarget gets the
// notice. With neither, the answer is 0, the same as not handled. The target receives the address
// of the caller's info, which is good only during the call.
intptr_t CReportCtrl::SendToTarget(VReportNotifyInfo &info)
{
    VMessageTarget *target = m_notifyTarget;
    for (QWidget *w = parentWidget(); !target && w; w = w->parentWidget())
        target = dynamic_cast<VMessageTarget *>(w);
    if (!target)
        return 0;
    return DeliverMessage(*target, MakeMessage<&kWmNotify>(&info));
}

// The control hears the notice first and can swallow it, which gives 1; otherwise the result is
// the target's answer.
intptr_t CReportCtrl::Notify(VReportNotifyInfo &info)
{
    info.control = this;
    if (OnReflectNotify(info) != 0)
        return 1;
    return SendToTarget(info);
}

intptr_t CReportCtrl::NotifyMouse(int code, int keyFlags, const VReportHitTest &hit)
{
    VReportNotifyInfo info;
    info.control = this;
    info.code = code;
    info.keyFlags = keyFlags;
    info.x = hit.x;
    info.y = hit.y;
    info.hitFlags = hit.flags;
    info.row = hit.row;
    info.column = hit.column;
    info.param = ValidRow(hit.row) ? m_rows.at(hit.row).itemData : 0;
    // The parent's notice comes back to the control first, as every other
    // notice does: lists that open their rows on a double click hear it.
    return Notify(info);
}

// --- columns --------------------------------------------------------------------------------------

int CReportCtrl::InsertColumn(int column, const VReportColumnInfo &info, bool refillChooser)
{
    // A column equal to the count appends. The new column gets no header item here; ActivateColumn
    // shows it.
    if (column < 0 || column > m_columns.size())
        return -1;
    VReportColumnDef def;
    def.format = info.format;
    // A width of -1 asks for the default width.
    def.width = info.width == -1 ? m_defaultColumnWidth : info.width;
    def.minWidth = info.minWidth;
    def.maxWidth = info.maxWidth;
    def.image = (info.format & HDF_IMAGE) ? info.image : 0;
    def.caption = info.caption;
    def.tip = info.tip;
    m_columns.insert(column, def);
    // The header keeps its items; only the columns they name move.
    for (int i = 0; i < m_header->GetItemCount(); ++i) {
        if (m_header->ItemParam(i) >= column)
            m_header->SetItemParam(i, m_header->ItemParam(i) + 1);
    }
    for (VReportHeaderItem &entry : m_headerItems) {
        if (entry.column >= column)
            ++entry.column;
    }
    // A row may hold fewer cells than there are columns; a row that ends before the new column
    // needs no shift.
    for (VReportRow &row : m_rows) {
        if (column < row.cells.size())
            row.cells.insert(column, VReportCell());
        // Deferred cells are tracked for the first 64 columns only, and shifting a 64-bit value by
        // 64 or more is undefined.
        if (row.unbuiltCells != 0 && column < 64) {
            // Opens a zero bit at the new column, so its cell counts as built. For column 2 and
            // bits 01101, below is 00011: the low part 00001 stays, the high part 01100 becomes
            // 11000, and the result is 11001.
            const uint64_t below = (uint64_t(1) << column) - 1;
            row.unbuiltCells = (row.unbuiltCells & below) | ((row.unbuiltCells & ~below) << 1);
        }
    }
    // With no sort column the value is -1, which is below any valid column and so stays as it is.
    if (m_sortColumn >= column)
        ++m_sortColumn;
    if (refillChooser)
        RefillChooser();
    return column;
}

bool CReportCtrl::DeleteColumn(int column)
{
    if (!ValidColumn(column))
        return false;
    // Has to come before the renumbering, because the header item is found by the old column
    // number. A hidden column has no item; the false returned for it is ignored.
    DeactivateColumn(column);
    m_columns.removeAt(column);
    for (int i = 0; i < m_header->GetItemCount(); ++i) {
        if (m_header->ItemParam(i) > column)
            m_header->SetItemParam(i, m_header->ItemParam(i) - 1);
    }
    for (VReportHeaderItem &entry : m_headerItems) {
        if (entry.column > column)
            --entry.column;
    }
    for (VReportRow &row : m_rows) {
        if (column < row.cells.size())
            row.cells.removeAt(column);
        if (row.unbuiltCells != 0 && column < 64) {
            // Takes the column's bit out and moves the higher ones down. For column 2 and bits
            // 11101, the low part 00001 stays, the shifted value 01110 without its low two bits is
            // 01100, and the result is 01101.
            const uint64_t below = (uint64_t(1) << column) - 1;
            row.unbuiltCells = (row.unbuiltCells & below) | ((row.unbuiltCells >> 1) & ~below);
        }
    }
    if (m_sortColumn == column)
        m_sortColumn = -1;
    else if (m_sortColumn > column)
        --m_sortColumn;
    RefillChooser();
    return true;
}

bool CReportCtrl::DeleteAllColumns()
{
    bool all = true;
    // Runs from the last column down, so that no deletion renumbers a column still to be visited.
    for (int column = int(m_columns.size()) - 1; column >= 0; --column)
        all = DeleteColumn(column) && all;
    return all;
}

// Gives the header's item index, not the place on screen; FindColumnPosition turns it into the
// display position. A result of -1 means the column is hidden or unknown.
int CReportCtrl::HeaderItemOfColumn(int column) const
{
    for (int i = 0; i < m_header->GetItemCount(); ++i) {
        if (m_header->ItemParam(i) == column)
            return i;
    }
    return -1;
}

// Shows a hidden column at the given display position, or at the end for -1. Returns the header
// item index, or -1 if the column is unknown, already shown or refused by the header.
int CReportCtrl::ActivateColumn(int column, int position)
{
    if (!ValidColumn(column) || m_columns.at(column).shown)
        return -1;
    const VReportColumnDef &def = m_columns.at(column);
    VHeaderItem item;
    item.width = def.width;
    // The low 16 bits of the format go to the header item and bits 16 to 23 become the extended
    // flags below: 0x00024000 gives item format 0x4000 and flags 2.
    item.format = def.format & 0xFFFF;
    if (item.format & HDF_STRING)
        item.text = def.caption;
    item.tip = def.tip;
    if (item.format & HDF_IMAGE)
        item.image = def.image;
    item.lParam = column;
    const int index = m_header->InsertItem(m_header->GetItemCount(), item, position);
    if (index < 0)
        return -1;
    // Must use the index the header returned, since m_headerItems is matched to the header's items
    // by index.
    m_headerItems.insert(index, VReportHeaderItem{def.width, column});
    m_totalWidth += def.width;
    m_columns[column].shown = 1;
    VHeaderItemEx ex;
    ex.flags = int((def.format >> 16) & 0xFF);
    ex.minWidth = def.minWidth;
    ex.maxWidth = def.maxWidth;
    m_header->SetItemEx(index, ex);
    // Read back after the limits are set, so the definition holds the width the header really
    // uses.
    m_columns[column].width = m_header->ItemWidth(index);
    m_headerOrderChanged = true;
    Layout();
    return index;
}

// Hides the column but keeps its definition and cells, so ActivateColumn can bring it back with
// the width it had.
bool CReportCtrl::DeactivateColumn(int column)
{
    const int index = HeaderItemOfColumn(column);
    if (index < 0 || !ValidColumn(column))
        return false;
    int sortDirection = 0;
    // Asked before the deletion, while the sort item and index still count the same set of items.
    const int sortItem = m_header->GetSortColumn(&sortDirection);
    if (!m_header->DeleteItem(index))
        return false;
    if (sortItem == index)
        m_header->SetSortColumn(-1, sortDirection);
    m_headerItems.removeAt(index);
    m_columns[column].shown = 0;
    m_totalWidth -= m_columns.at(column).width;
    m_headerOrderChanged = true;
    Layout();
    return true;
}

bool CReportCtrl::DeactivateAllColumns()
{
    for (int column = int(m_columns.size()) - 1; column >= 0; --column)
        DeactivateColumn(column);
    return true;
}

bool CReportCtrl::IsActiveColumn(int column) const
{
    return ValidColumn(column) && m_columns.at(column).shown;
}

// Works on hidden columns only: it sets the caption and width and then shows the column. For a
// column already shown it changes nothing and returns -1.
int CReportCtrl::ModifyColumn(int column, int position, const QString &caption, int width)
{
    if (!ValidColumn(column) || m_columns.at(column).shown)
        return -1;
    m_columns[column].caption = caption;
    m_columns[column].width = width;
    return ActivateColumn(column, position);
}

int CReportCtrl::FindColumnPosition(int column) const
{
    const int index = HeaderItemOfColumn(column);
    return index < 0 ? -1 : m_header->IndexToOrder(index);
}

const VReportColumnDef *CReportCtrl::GetColumn(int column) const
{
    return ValidColumn(column) ? &m_columns.at(column) : nullptr;
}

bool CReportCtrl::SetColumnCaption(int column, const QString &caption)
{
    if (!ValidColumn(column))
        return false;
    m_columns[column].caption = caption;
    return true;
}

// Column numbers from left to right as displayed, not in the order of definition.
QList<int> CReportCtrl::ShownColumns() const
{
    QList<int> columns;
    for (int index : m_header->GetOrderArray())
        columns.append(int(m_header->ItemParam(index)));
    return columns;
}

void CReportCtrl::RefillChooser()
{
    if (m_chooser)
        m_chooser->Fill();
}

// --- rows -----------------------------------------------------------------------------------------

int CReportCtrl::AddItem()
{
    VReportRow row;
    m_rows.append(row);
    m_displayOrder.append(int(m_rows.size()) - 1);
    return int(m_rows.size()) - 1;
}

void CReportCtrl::ReserveItems(int count)
{
    m_rows.reserve(count);
    m_displayOrder.reserve(count);
}

// info.row says where the row goes, and the row count itself appends. The same info then fills the
// new row through SetItem.
int CReportCtrl::InsertItem(const VReportItemInfo &info)
{
    const int index = info.row;
    if (index < 0 || index > m_rows.size())
        return -1;
    VReportRow row;
    m_rows.insert(index, row);
    // Existing rows from index on have moved up by one. With order 2, 0, 1 and a row inserted at
    // 1, the entries become 3, 0, 2, and placing the new row at position 1 gives 3, 1, 0, 2.
    for (int &entry : m_displayOrder) {
        if (entry >= index)
            ++entry;
    }
    m_displayOrder.insert(qMin<qsizetype>(index, m_displayOrder.size()), index);
    SetItem(info);
    m_firstSelectedStale = true;
    return index;
}

bool CReportCtrl::DeleteItem(int row)
{
    if (!ValidRow(row))
        return false;
    VReportNotifyInfo info;
    info.code = RCN_ITEMDELETED;
    info.row = row;
    info.column = 0;
    info.param = m_rows.at(row).itemData;
    // Sent while the row is still in place, so the owner can read it and free the object behind
    // itemData.
    Notify(info);
    if (!ValidRow(row))
        return false; // the owner took the row away itself
    m_displayOrder.removeOne(row);
    // Closes the gap in the row numbers: deleting row 1 from order 3, 1, 0, 2 leaves 3, 0, 2,
    // which becomes 2, 0, 1.
    for (int &entry : m_displayOrder) {
        if (entry > row)
            --entry;
    }
    m_rows.removeAt(row);
    m_firstSelectedStale = true;
    viewport()->update();
    return true;
}

// Each row is announced while all rows are still stored, and they are cleared together afterwards;
// row numbers therefore do not shift during the notices.
bool CReportCtrl::DeleteAllItems()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        VReportNotifyInfo info;
        info.code = RCN_ITEMDELETED;
        info.row = row;
        info.column = 0;
        info.param = m_rows.at(row).itemData;
        Notify(info);
    }
    m_rows.clear();
    m_displayOrder.clear();
    m_focused = -1;
    m_firstSelectedStale = true;
    verticalScrollBar()->setValue(0);
    ScrollTo(Qt::Vertical, 0);
    return true;
}

// Turns a row index into its display position by a linear search, -1 if absent; RowAt is the
// reverse.
int CReportCtrl::FindItem(int row) const
{
    return int(m_displayOrder.indexOf(row));
}

int CReportCtrl::RowAt(int position) const
{
    return position >= 0 && position < m_displayOrder.size() ? m_displayOrder.at(position) : -1;
}

// --- items ----------------------------------------------------------------------------------------

bool CReportCtrl::GetItem(VReportItemInfo &info) const
{
    if (!ValidRow(info.row))
        return false;
    const bool cellWanted = info.mask & (RCIF_TEXT | RCIF_IMAGE | RCIF_OVERLAY | RCIF_PROGRESS);
    if (cellWanted && !ValidColumn(info.column))
        return false;
    // Done for any valid column, even when no cell field is asked for, because the returned mask
    // also tells what the cell holds.
    if (ValidColumn(info.column))
        BuildCell(info.row, info.column);
    // The builder is outside code and may have removed rows.
    if (!ValidRow(info.row))
        return false;
    const VReportRow &row = m_rows.at(info.row);
    // The mask has two roles: on entry it names the fields wanted, on return the fields that hold
    // something, whether asked for or not. Row flags and itemData are filled in regardless of it.
    const uint32_t asked = info.mask;
    uint32_t held = RCIF_ROWFLAGS | RCIF_PARAM;
    info.rowFlags = row.flags;
    info.itemData = row.itemData;
    if (asked & RCIF_TEXTCOLOR)
        info.textColor = row.textColor;
    if (row.textColor >= 0)
        held |= RCIF_TEXTCOLOR;
    if (asked & RCIF_PREVIEWLINES)
        info.previewLines = row.previewLines;
    if (row.previewLines != 0)
        held |= RCIF_PREVIEWLINES;
    if (asked & RCIF_PREVIEWTEXT)
        info.previewText = row.PreviewText();
    if (row.preview)
        held |= RCIF_PREVIEWTEXT;
    if (ValidColumn(info.column)) {
        const VReportCell &cell = row.Cell(info.column);
        // An empty text is handed out as a null QString.
        if (asked & RCIF_TEXT)
            info.text = cell.text.isEmpty() ? QString() : cell.text;
        if (!cell.text.isEmpty())
            held |= RCIF_TEXT;
        if (asked & RCIF_IMAGE)
            info.image = cell.image;
        if (cell.image >= 0)
            held |= RCIF_IMAGE;
        if (asked & RCIF_OVERLAY)
            info.mark = cell.mark;
        if (cell.mark > 0)
            held |= RCIF_OVERLAY;
        if (asked & RCIF_PROGRESS)
            info.progress = cell.progress;
        if (cell.progress >= 0)
            held |= RCIF_PROGRESS;
    }
    info.mask = held;
    return true;
}

// Changes just the fields named in the mask and asks for no repaint; the caller does that.
bool CReportCtrl::SetItem(const VReportItemInfo &info)
{
    if (!ValidRow(info.row))
        return false;
    const bool cellWanted = info.mask & (RCIF_TEXT | RCIF_IMAGE | RCIF_OVERLAY | RCIF_PROGRESS);
    if (cellWanted && !ValidColumn(info.column))
        return false;
    if (cellWanted) {
        // Builds a deferred cell first, so that a later build cannot overwrite the new values and
        // the fields not named here keep their built content.
        BuildCell(info.row, info.column);
        if (!ValidRow(info.row))
            return false;
    }
    // The reference is taken after BuildCell, since the builder may add or remove rows and move
    // the storage.
    VReportRow &row = m_rows[info.row];
    if (info.mask & RCIF_TEXTCOLOR)
        row.textColor = info.textColor;
    if (info.mask & RCIF_PREVIEWLINES)
        row.previewLines = qMax(0, info.previewLines);
    if (info.mask & RCIF_ROWFLAGS)
        row.flags = info.rowFlags;
    if (info.mask & RCIF_PARAM)
        row.itemData = info.itemData;
    if (info.mask & RCIF_PREVIEWTEXT)
        row.SetPreviewText(info.previewText);
    if (cellWanted) {
        VReportCell &cell = WritableCell(row, info.column);
        if (info.mask & RCIF_IMAGE)
            cell.image = info.image;
        // Stored in 16 bits, so values outside the range are clamped instead of wrapping: 40000
        // becomes 32767.
        if (info.mask & RCIF_PROGRESS)
            cell.progress = int16_t(qBound(-32768, info.progress, 32767));
        if (info.mask & RCIF_OVERLAY)
            cell.mark = int16_t(qBound(-32768, info.mark, 32767));
        if (info.mask & RCIF_TEXT)
            cell.text = info.text;
    }
    return true;
}

QString CReportCtrl::GetItemText(int row, int column) const
{
    if (!ValidRow(row) || !ValidColumn(column))
        return QString();
    BuildCell(row, column);
    if (!ValidRow(row))
        return QString();
    return m_rows.at(row).Cell(column).text;
}

bool CReportCtrl::SetItemText(int row, int column, const QString &text)
{
    if (!ValidRow(row) || !ValidColumn(column))
        return false;
    // Settles a pending build before writing; otherwise the next read would run the builder over
    // this text.
    BuildCell(row, column);
    if (!ValidRow(row))
        return false;
    VReportRow &target = m_rows[row];
    // A row's cells are written one column after another: room for every
    // column at the first, instead of the cells regrowing at each one.
    if (column >= target.cells.capacity())
        target.cells.reserve(qMax<qsizetype>(column + 1, m_columns.size()));
    WritableCell(target, column).text = text;
    return true;
}

int CReportCtrl::GetItemImage(int row, int column) const
{
    if (!ValidRow(row) || !ValidColumn(column))
        return -1;
    BuildCell(row, column);
    if (!ValidRow(row))
        return -1;
    return m_rows.at(row).Cell(column).image;
}

intptr_t CReportCtrl::GetItemData(int row) const
{
    return ValidRow(row) ? m_rows.at(row).itemData : 0;
}

bool CReportCtrl::SetItemData(int row, intptr_t value)
{
    if (!ValidRow(row))
        return false;
    m_rows[row].itemData = value;
    return true;
}

CReportCtrl &CReportCtrl::SetCellBuilder(CellBuilder builder)
{
    m_cellBuilder = std::move(builder);
    return *this;
}

// Marks cells to be filled at first reading, bit n standing for column n. Marks add to those
// already set, and columns from 64 on cannot be deferred.
void CReportCtrl::DeferCells(int row, uint64_t columns)
{
    if (!ValidRow(row))
        return;
    const int count = int(m_columns.size());
    // Drops bits of columns that do not exist: with 5 columns the mask is 31. From 64 columns on
    // all bits are valid, and the shift would be undefined.
    const uint64_t defined = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    m_rows[row].unbuiltCells |= columns & defined;
}

// Anything that cannot be pending, such as a bad row or a column from 64 on, counts as built.
bool CReportCtrl::IsCellBuilt(int row, int column) const
{
    return !ValidRow(row) || column < 0 || column >= 64 || !((m_rows.at(row).unbuiltCells >> column) & 1);
}

// Const so that the getters can call it, though it changes the row. Callers must check the row
// again and take references to row data afterwards, as the builder may change the list.
void CReportCtrl::BuildCell(int row, int column) const
{
    if (column < 0 || column >= 64 || !ValidRow(row))
        return;
    auto *self = const_cast<CReportCtrl *>(this);
    uint64_t &unbuilt = self->m_rows[row].unbuiltCells;
    const uint64_t bit = uint64_t(1) << column;
    if (!(unbuilt & bit))
        return;
    // Cleared before the builder runs: the builder writes through SetItem or SetItemText, which
    // call BuildCell again and would otherwise recurse without end.
    unbuilt &= ~bit;
    if (m_cellBuilder)
        m_cellBuilder(row, column);
}

void CReportCtrl::BuildCellsOfColumn(int column) const
{
    if (column < 0 || column >= 64)
        return;
    for (int row = 0; row < m_rows.size(); ++row)
        BuildCell(row, column);
}

// Cells of hidden columns stay deferred until they are read or their column is built.
void CReportCtrl::BuildShownCells(int row) const
{
    if (!ValidRow(row) || m_rows.at(row).unbuiltCells == 0)
        return;
    for (const VReportHeaderItem &item : m_headerItems)
        BuildCell(row, item.column);
}

int CReportCtrl::GetItemState(int row) const
{
    return ValidRow(row) ? m_rows.at(row).state : 0;
}

int CReportCtrl::GetItemFlags(int row) const
{
    return ValidRow(row) ? m_rows.at(row).flags : 0;
}

int CReportCtrl::GetPreviewLines(int row) const
{
    return ValidRow(row) ? m_rows.at(row).previewLines : 0;
}

// --- selection and focus --------------------------------------------------------------------------

void CReportCtrl::SelectItems(int from, int to, int mode)
{
    // Both ends are display positions, in either order. Mode 0 selects, 1 deselects, any other
    // value toggles.
    if (from > to)
        std::swap(from, to);
    // Selecting moves the anchor to the lower end of the range; the other modes leave it alone.
    if (mode == 0)
        m_anchor = from;
    to = qMin(to, int(m_displayOrder.size()) - 1);
    from = qMax(from, 0);
    if (from > to)
        return;
    for (int position = from; position <= to; ++position) {
        const int rowIndex = m_displayOrder.at(position);
        VReportRow &row = m_rows[rowIndex];
        int state = row.state;
        if (mode == 0)
            state |= RCRS_SELECTED;
        else if (mode == 1)
            state &= ~RCRS_SELECTED;
        else
            state ^= RCRS_SELECTED;
        // Rows already in the wanted state send no notices.
        if (state == row.state)
            continue;
        VReportNotifyInfo info;
        info.code = RCN_SELECTIONCHANGING;
        info.row = rowIndex;
        info.column = -1;
        info.param = state;
        // The new state travels in param and the answer is ignored, so a handler hears of the
        // change but cannot refuse it.
        Notify(info);
        // The handler may have removed rows, so the reference taken above is not used again and
        // the row is looked up anew.
        if (!ValidRow(rowIndex))
            break;
        m_rows[rowIndex].state = state;
        info = VReportNotifyInfo();
        info.code = RCN_SELECTIONCHANGED;
        info.row = rowIndex;
        info.column = -1;
        info.param = state;
        Notify(info);
        m_firstSelectedStale = true;
        if (position >= m_displayOrder.size())
            break;
    }
    viewport()->update();
}

void CReportCtrl::DeselectAllItems()
{
    if (!m_rows.isEmpty()) {
        const int anchor = m_anchor;
        SelectItems(0, int(m_rows.size()) - 1, 1);
        m_anchor = anchor;
    }
}

// Cached until the selection or the rows change. This is the selected row with the lowest index,
// which need not be the topmost on screen.
int CReportCtrl::GetFirstSelectedItem()
{
    if (m_firstSelectedStale || (m_firstSelected >= 0 && !ValidRow(m_firstSelected))) {
        m_firstSelected = GetNextSelectedItem(-1);
        m_firstSelectedStale = false;
    }
    return m_firstSelected;
}

// Searches row indices above the given one, not display positions; -1 starts at the first row.
int CReportCtrl::GetNextSelectedItem(int row) const
{
    for (int i = qMax(0, row + 1); i < m_rows.size(); ++i) {
        if (m_rows.at(i).state & RCRS_SELECTED)
            return i;
    }
    return -1;
}

// Takes a display position, and one outside the list leaves no row focused. The notice carries the
// new position in row and the old one in param, unlike the selection notices, whose row is a row
// index.
void CReportCtrl::SetFocusedItem(int position)
{
    const int old = m_focused;
    if (old >= 0 && old < m_displayOrder.size())
        m_rows[m_displayOrder.at(old)].state &= ~RCRS_FOCUSED;
    if (position >= 0 && position < m_displayOrder.size())
        m_rows[m_displayOrder.at(position)].state |= RCRS_FOCUSED;
    VReportNotifyInfo info;
    info.code = RCN_FOCUSCHANGED;
    info.row = position;
    info.column = -1;
    info.param = old;
    Notify(info);
    // Set after the notice, so a handler that reads m_focused still sees the old position.
    m_focused = position;
    viewport()->update();
}

// --- appearance -----------------------------------------------------------------------------------

bool CReportCtrl::ModifyStyle(uint32_t remove, uint32_t add)
{
    // A bit named in both arguments ends up set, because add is applied last.
    const uint32_t style = (m_style & ~remove) | add;
    if (style == m_style)
        return false;
    const bool hadGrid = m_style & RCS_HGRID;
    const bool hasGrid = style & RCS_HGRID;
    m_style = style;
    // The row height includes one pixel for the grid line, as SetFont computes it, so it must
    // follow the style bit.
    if (!hadGrid && hasGrid)
        ++m_rowHeight;
    else if (hadGrid && !hasGrid)
        --m_rowHeight;
    Layout();
    return true;
}

// The list is kept by address and must outlive its use here. Null removes the images; a list
// without images is refused.
bool CReportCtrl::SetImageList(const VImageList *images)
{
    if (images && images->Count() == 0)
        return false;
    m_images = images;
    m_header->SetImageList(images);
    const QSize size = images ? images->ImageSize() : QSize(0, 0);
    m_imageWidth = size.width();
    m_imageHeight = size.height();
    // The height can only grow here: images 16 high need rows of at least 19. After the images are
    // removed it stays until SetFont works it out afresh.
    m_rowHeight = qMax(m_rowHeight, m_imageHeight + 3);
    Layout();
    return true;
}

bool CReportCtrl::EnablePreview(bool enable)
{
    const bool previous = m_previewEnabled;
    m_previewEnabled = enable;
    UpdateScrollBars();
    return previous;
}

// An index past the end appends, while one inside moves the later colours up by one, so indices
// handed out earlier change. A full palette or a negative index gives -1.
int CReportCtrl::InsertColor(int index, const QColor &colour)
{
    if (m_palette.size() >= kMaxPaletteColours || index < 0)
        return -1;
    index = qMin(index, int(m_palette.size()));
    m_palette.insert(index, colour);
    return index;
}

QColor CReportCtrl::GetColor(int index) const
{
    return index >= 0 && index < m_palette.size() ? m_palette.at(index) : QColor();
}

CReportCtrl &CReportCtrl::SetCompareCallback(CompareCallback callback)
{
    m_compare = std::move(callback);
    return *this;
}

CReportCtrl &CReportCtrl::SetDrawCallback(DrawCallback callback)
{
    m_draw = std::move(callback);
    return *this;
}

bool CReportCtrl::SetColumnChooser(VColumnChooserList *chooser)
{
    // The old chooser is let go on both sides before the new one is tied in, so it does not keep
    // pointing at this list.
    if (m_chooser) {
        m_header->SetProperty(5, 0);
        m_chooser->SetReportCtrl(nullptr);
    }
    m_chooser = chooser;
    if (chooser) {
        // Cast to QWidget first, because the address goes through an integer and can be turned
        // back only into the very pointer type it was made from.
        m_header->SetProperty(5, reinterpret_cast<intptr_t>(static_cast<QWidget *>(chooser)));
        chooser->SetReportCtrl(this);
    }
    return true;
}

bool CReportCtrl::EnableViewSettings(bool enable)
{
    return m_header->ViewSettings()->EnablePresets(enable);
}

namespace {

// The background of selected rows while the list lacks the focus: a light
// tint of the highlight over the window colour. The button face of most
// styles lies too close to the window to be seen, and the text stays in the
// window's text colour, readable on it.
QColor InactiveSelectionColour(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // Two parts of the window colour to one of the highlight, where the +1 rounds to the nearest:
    // 255 and 2 give 513 / 3 = 171.
    const auto mix = [](int under, int over) { return (under * 2 + over + 1) / 3; };
    return QColor(mix(base.red(), highlight.red()), mix(base.green(), highlight.green()),
                  mix(base.blue(), highlight.blue()));
}

} // namespace

void CReportCtrl::LoadSysColors()
{
    // Entries run from 1 to 8 to match SysColor, which returns an invalid colour for anything
    // else. The active group is used throughout, so the colours stay the same when the window
    // loses activation.
    const QPalette pal = palette();
    m_sysColors[1] = pal.color(QPalette::Active, QPalette::Base);
    m_sysColors[2] = pal.color(QPalette::Active, QPalette::Highlight);
    m_sysColors[3] = InactiveSelectionColour(pal);
    m_sysColors[4] = pal.color(QPalette::Active, QPalette::Text);
    m_sysColors[5] = pal.color(QPalette::Active, QPalette::HighlightedText);
    m_sysColors[6] = pal.color(QPalette::Active, QPalette::Text);
    m_sysColors[7] = pal.color(QPalette::Active, QPalette::Button);
    m_sysColors[8] = pal.color(QPalette::Active, QPalette::Dark);
}

QColor CReportCtrl::SysColor(int entry) const
{
    return entry >= 1 && entry <= 8 ? m_sysColors[entry] : QColor();
}

void CReportCtrl::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        LoadSysColors();
    else if (event->type() == QEvent::FontChange)
        SetFont(font());
}

// The range is ignored and the whole viewport is repainted.
void CReportCtrl::RedrawItems(int, int)
{
    viewport()->update();
}

// Calls do not nest: a repeated call with the same value returns at once, so a single enable ends
// any number of disables.
void CReportCtrl::SetPaintingEnabled(bool enabled)
{
    if (enabled == m_paintingEnabled)
        return;
    if (!enabled) {
        // The screen keeps what it shows while the owner refills.
        m_frozenFrame = viewport()->grab().toImage();
    } else {
        m_frozenFrame = QImage();
    }
    m_paintingEnabled = enabled;
    viewport()->update();
}

void CReportCtrl::SetFont(const QFont &font)
{
    m_normalFont = font;
    m_boldFont = font;
    m_boldFont.setBold(true);
    m_strikeFont = font;
    m_strikeFont.setStrikeOut(true);
    m_fitNormal = std::make_unique<VCellTextFitter>(m_normalFont);
    m_fitBold = std::make_unique<VCellTextFitter>(m_boldFont);
    const QFontMetrics metrics(font);
    // Computed from scratch: a font height of 15 with leading 1 and a grid line gives 17, which
    // images 16 high then raise to 19.
    m_rowHeight = metrics.height() + metrics.leading() + ((m_style & RCS_HGRID) ? 1 : 0);
    if (m_images)
        m_rowHeight = qMax(m_rowHeight, m_imageHeight + 3);
    m_header->setFont(font);
    Layout();
}

// --- overridables ---------------------------------------------------------------------------------

int CReportCtrl::OnDropItems(int, const QStringList &, int, Qt::DropAction)
{
    return 0;
}

QString CReportCtrl::GetItemFilePath(int)
{
    return QString();
}

QString CReportCtrl::GetItemReference(int)
{
    return QString();
}

void CReportCtrl::SetDropHighlight(int) {}

void CReportCtrl::ClearDropHighlight() {}

void CReportCtrl::ResetLayout() {}

QString CReportCtrl::GetEmptyText() const
{
    return m_emptyText;
}

bool CReportCtrl::OnCommand(int id)
{
    // Select All goes through SelectItems with mode 0, so it also moves the anchor to the first
    // position.
    if (id == ID_EDIT_SELECT_ALL) {
        if (!m_rows.isEmpty())
            SelectItems(0, int(m_rows.size()) - 1, 0);
        return true;
    }
    if (id == ID_EXPORT_TO_EXCEL) {
        // The command counts as handled even when no handler is set; false at the end is kept for
        // ids this list does not know.
        if (const auto handler = ExcelExportSlot().Get())
            handler(this);
        return true;
    }
    if (id == ID_EXPORT_OVERDUE_REPORT) {
        if (const auto handler = OverdueReportSlot().Get())
            handler(this);
        return true;
    }
    return false;
}
