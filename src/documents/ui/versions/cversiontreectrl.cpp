/*
 * Shows a document's versions as a scrollable tree with a column header, and turns mouse, keyboard
 * and window messages into operations on m_list, which holds the rows, the column view and the
 * version commands. Changes to the rows end in OnRowsChanged, which repairs the focus row, the
 * scroll bars and the picture and announces the selection. Rows have a fixed height, so positions
 * on screen are plain arithmetic on the row number and the scroll values. Requests that need the
 * surrounding window go to the nearest parent that is a message target.
 */
#include "cversiontreectrl.h"

#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcolumntexts.h"
#include "vdlgcolumns.h"
#include "vdoclisticons.h"
#include "vdocumentrecord.h"
#include "versiontreeinfoitem.h"
#include "vmenutables.h"
#include "vtypedmessages.h"
#include "vversiondiffview.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleOptionHeaderV2>

#include <algorithm>
#include <cmath>

namespace {

// The red part sits in the lowest byte, then green, then blue: 0x00DAEBD7 gives 215, 235, 218. The
// top byte is ignored.
QColor FromColorRef(int32_t ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// A caption wider than its column ends in "...", whatever its alignment, as
// in the document list; the plain header cuts it, and a right-aligned one
// then loses its beginning ("Версия" in a narrow column read "рсия").
class ElidingHeader : public QHeaderView
{
public:
    using QHeaderView::QHeaderView;

protected:
    // Draws the section through the style as usual, but with the caption already shortened to the
    // width the style leaves for the label, so margins are taken into account.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        QStyleOptionHeaderV2 option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        const QRect label = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
        option.text = option.fontMetrics.elidedText(option.text, Qt::ElideRight, label.width());
        const QPointF origin = painter->brushOrigin();
        // Patterned styles draw from the brush origin, so it moves to this section and is put back
        // before the next one is painted.
        painter->setBrushOrigin(rect.topLeft());
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->setBrushOrigin(origin);
    }
};

} // namespace

CVersionTreeCtrl::CVersionTreeCtrl(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to fill the viewport before painting, so the painting has to cover every pixel
    // itself or old content stays visible.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_headerModel = new QStandardItemModel(this);
    m_header = new ElidingHeader(Qt::Horizontal, this);
    m_header->setModel(m_headerModel);
    m_header->setSectionsClickable(true);
    m_header->setSectionsMovable(false);
    m_header->setStretchLastSection(false);
    m_header->setMinimumSectionSize(kMinColumnWidth);
    m_header->setSortIndicatorShown(false);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Dragging a column edge changes the total width, so the horizontal range has to follow as
    // well as the rows.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        UpdateScrollBars();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) { SortByColumn(section); });

    const QPalette palette = QApplication::palette();
    m_colours[0] = palette.color(QPalette::Base);
    m_colours[2] = palette.color(QPalette::Highlight);
    m_colours[3] = palette.color(QPalette::Button);
    // Settings may be missing; then the banding colour is a fixed one and both background and
    // banding stay off.
    const VClientSettings *settings = VClientSettings::Instance();
    m_colours[1] = settings ? FromColorRef(settings->m_ColorBanding) : QColor(215, 235, 218);
    m_useBackground = settings && settings->m_UseBackground == 1;
    m_bandingEnabled = settings && settings->m_BandingStepEnable != 0;
    m_bandingStep = settings ? settings->m_BandingStep : 0;

    // Leaves 4 pixels beyond the font height but never goes below 18: a font of 12 gives 18, one
    // of 20 gives 24. All row geometry relies on this single value.
    m_rowHeight = std::max(18, fontMetrics().height() + 4);
    m_list.Tree().SetItemList(this);
    // Changes may nest, so a depth is counted: only the outermost beginning stops painting and
    // only the outermost end resumes it and refreshes the rows. Each beforeChange must be matched
    // by an afterChange, or the viewport stays frozen.
    m_list.beforeChange = [this] {
        if (m_changeDepth++ == 0)
            viewport()->setUpdatesEnabled(false);
    };
    m_list.afterChange = [this] {
        if (--m_changeDepth == 0) {
            viewport()->setUpdatesEnabled(true);
            OnRowsChanged();
        }
    };
    m_list.readWidths = [this](ListColumns &view) { ReadWidths(view); };
    // The owner is looked up when the active version changes, not now, since the control may get
    // another parent after construction.
    m_list.Tree().SetActiveChangedHandler([this](int32_t version) {
        const VMessageTargetRef owner = Owner();
        if (owner.IsAlive())
            SendTyped<&RWM_MUST_UPDATE_VERSION_DIALOG>(owner, version);
    });
}

CVersionTreeCtrl::~CVersionTreeCtrl() = default;

// Walks up the parents and answers the first that can receive messages, or an empty reference.
// Callers test IsAlive before sending.
VMessageTargetRef CVersionTreeCtrl::Owner() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *target = dynamic_cast<VMessageTarget *>(w))
            return VMessageTargetRef(target);
    }
    return VMessageTargetRef();
}

void CVersionTreeCtrl::Initialize(QWidget *owner)
{
    m_owner = owner;
    PrepareBackgrounds();
    // Gives the list a way to close the dialog it stands in. The nearest QDialog above is
    // rejected; with none, nothing happens.
    m_list.endOwner = [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *dialog = qobject_cast<QDialog *>(w)) {
                // Set-up runs while the dialog opens: it ends once it is up.
                QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
                return;
            }
        }
    };
}

void CVersionTreeCtrl::InitImages()
{
    // Created on first need and then kept, so FileIconIndex can call this for each request without
    // building the icons anew.
    if (!m_icons)
        m_icons = std::make_unique<VDocListFileIcons>(this);
}

bool CVersionTreeCtrl::Setup()
{
    const bool ok = m_list.Setup();
    // The header and rows are brought up to date even when the set-up failed, so the control
    // matches whatever the list now holds.
    RebuildHeader();
    OnRowsChanged();
    return ok;
}

int CVersionTreeCtrl::ImageOfIcon(int)
{
    return 0;
}

int CVersionTreeCtrl::FileIconIndex(const VDocumentRecord &document)
{
    InitImages();
    return m_icons->IndexOf(document);
}

// --- columns ----------------------------------------------------------------------------

void CVersionTreeCtrl::RebuildHeader()
{
    const ListColumns &view = m_list.CurrentView();
    // Clearing the model drops the sections along with their widths, so the widths are applied
    // only after all columns exist again. A stored width under kMinColumnWidth is raised to it.
    m_headerModel->clear();
    m_headerModel->setColumnCount(int(view.m_columns.size()));
    for (int i = 0; i < view.m_columns.size(); ++i) {
        const ColumnDescriptor &column = view.m_columns[i];
        auto *item = new QStandardItem(GetColumnCaption(column.titleStringId));
        item->setTextAlignment(column.alignment == 1 ? Qt::AlignRight | Qt::AlignVCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter);
        m_headerModel->setHorizontalHeaderItem(i, item);
    }
    for (int i = 0; i < view.m_columns.size(); ++i)
        m_header->resizeSection(i, std::max(kMinColumnWidth, int(view.m_columns[i].width)));
    // The header's height can change with its captions, so the layout is redone; null marks that
    // there is no real resize event to pass on.
    resizeEvent(nullptr);
}

void CVersionTreeCtrl::ReadWidths(ListColumns &view)
{
    // Stops at the shorter of the two, as the view and the header can briefly differ in their
    // number of columns.
    for (int i = 0; i < view.m_columns.size() && i < m_header->count(); ++i)
        view.m_columns[i].width = m_header->sectionSize(i);
}

void CVersionTreeCtrl::ChooseColumns()
{
    if (!GetDocumentItem())
        return;
    ListColumns available = m_list.FullSet();
    available.m_name.clear();
    ListColumns chosen = m_list.CurrentView();
    // Widths dragged by the user live only in the header until here; without this step the dialog
    // would start from the older ones and applying its result would undo the dragging.
    ReadWidths(chosen);
    chosen.m_name.clear();
    QList<ListColumns> views{chosen};
    int selected = 0;
    int32_t changes = 0;
    VDlgColumns dialog(this, &views, &selected, available, GetDocumentItem()->m_name, &changes);
    // OK alone is not enough: the columns must also be flagged as chosen, otherwise the header and
    // rows stay untouched.
    if (dialog.exec() != QDialog::Accepted || !(changes & VDlgColumns::kColumnsChosen) || views.isEmpty())
        return;
    // An index outside the returned views falls back to the first, which exists because the empty
    // case has left above.
    m_list.ApplyView(views.value(selected, views.first()));
    RebuildHeader();
}

void CVersionTreeCtrl::SortByColumn(int position)
{
    const ListColumns &view = m_list.CurrentView();
    if (position < 0 || position >= view.m_columns.size())
        return;
    // The clicked section can be used directly as an index into the view, because sections cannot
    // be moved.
    const ColumnDescriptor &column = view.m_columns[position];
    // The shared sort state turns the click into a direction, so it must be told before the tree
    // is sorted with that direction.
    const int direction = VVersionSortState::Shared().Click(position, column.type, column.columnId);
    viewport()->setUpdatesEnabled(false);
    m_list.Tree().Sort(column.columnId, column.type, direction);
    viewport()->setUpdatesEnabled(true);
    OnRowsChanged();
}

// --- geometry ---------------------------------------------------------------------------

void CVersionTreeCtrl::resizeEvent(QResizeEvent *event)
{
    if (event)
        QAbstractScrollArea::resizeEvent(event);
    const int headerHeight = m_header->sizeHint().height();
    // The margin frees a strip above the viewport and the header is laid into it. The viewport's
    // width is read after the margins are set.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect contents = contentsRect();
    m_header->setGeometry(contents.left(), contents.top(), viewport()->width(), headerHeight);
    UpdateScrollBars();
}

void CVersionTreeCtrl::UpdateScrollBars()
{
    const int total = m_header->length();
    // Each range is the part that does not fit: 30 rows of 18 make 540 pixels, so a viewport of
    // 400 scrolls from 0 to 140. If everything fits, the range is 0 to 0.
    horizontalScrollBar()->setRange(0, std::max(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    const int rowsHeight = m_list.Tree().RowCount() * m_rowHeight;
    verticalScrollBar()->setRange(0, std::max(0, rowsHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_rowHeight);
    // A shorter range may have pulled the scroll value back, so the header takes the offset
    // afresh.
    m_header->setOffset(horizontalScrollBar()->value());
}

void CVersionTreeCtrl::scrollContentsBy(int, int)
{
    // The header is a separate widget and does not scroll along by itself. The deltas are ignored,
    // as the whole viewport is repainted.
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

QRect CVersionTreeCtrl::RowRect(int row) const
{
    // A row reaches at least across the viewport, even where the columns end earlier. With rows of
    // 18 and a scroll value of 50, row 10 begins at y = 130.
    const int width = std::max(m_header->length(), viewport()->width());
    return QRect(-horizontalScrollBar()->value(), row * m_rowHeight - verticalScrollBar()->value(), width,
                 m_rowHeight);
}

QRect CVersionTreeCtrl::BoxRect(int row) const
{
    const VVersionTreeNode *node = m_list.Tree().NodeAt(row);
    // A version without children has no box, and the empty rectangle also makes HitBox miss it, as
    // it contains no point.
    if (!node || !node->HasChildren())
        return QRect();
    const QRect bounds = RowRect(row);
    // This is the centre of the box: kIndent - 8 from the row's left edge at level 0, and one
    // kIndent further right for each level.
    const int x = bounds.left() + kIndent + kIndent * node->level - 8;
    const int y = bounds.top() + bounds.height() / 2;
    return QRect(x - kBoxSide / 2, y - kBoxSide / 2, kBoxSide, kBoxSide);
}

int CVersionTreeCtrl::RowAt(const QPoint &point) const
{
    // Points above the viewport must go first: with the scroll value added they could land on a
    // row scrolled out of sight.
    if (point.y() < 0)
        return -1;
    const int row = (point.y() + verticalScrollBar()->value()) / m_rowHeight;
    // A point right of the last column hits no row, though RowRect extends there. With rows of 18
    // and a scroll value of 50, y = 40 gives 90 / 18, row 5.
    if (row < 0 || row >= m_list.Tree().RowCount() || point.x() >= m_header->length() - horizontalScrollBar()->value())
        return -1;
    return row;
}

bool CVersionTreeCtrl::HitBox(const QPoint &point, int *row) const
{
    const int hit = RowAt(point);
    if (hit < 0 || !BoxRect(hit).contains(point))
        return false;
    if (row)
        *row = hit;
    return true;
}

void CVersionTreeCtrl::EnsureVisible(int row)
{
    if (row < 0)
        return;
    // Scrolls as little as possible: a row above is put at the top edge, one below at the bottom
    // edge. For row 30 of height 18 in a viewport of 400 the value becomes 558 - 400 = 158.
    const int top = row * m_rowHeight;
    QScrollBar *bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + m_rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + m_rowHeight - viewport()->height());
}

// --- selection and commands ----------------------------------------------------------------

void CVersionTreeCtrl::OnRowsChanged()
{
    const int count = m_list.Tree().RowCount();
    // After rows vanish the focus may point past the end; with no rows left it becomes -1, and the
    // test for a negative row keeps NodeAt from being asked for it. A focus on an unselected row
    // moves to the selected index.
    if (m_focusRow >= count)
        m_focusRow = count - 1;
    if (m_focusRow < 0 || !m_list.Tree().NodeAt(m_focusRow)->selected)
        m_focusRow = m_list.Tree().GetSelectedIndex();
    UpdateScrollBars();
    viewport()->update();
    emit SelectionChanged();
}

void CVersionTreeCtrl::SetFocusRow(int row)
{
    m_focusRow = row;
    EnsureVisible(row);
}

void CVersionTreeCtrl::SelectRow(int row, Qt::KeyboardModifiers modifiers)
{
    VVersionTree &tree = m_list.Tree();
    if (row < 0 || row >= tree.RowCount())
        return;
    if (modifiers & Qt::ShiftModifier) {
        // A range starts from the anchor, else from the focus row, else from the row itself. The
        // anchor is not moved here: with anchor 3, Shift on 6 selects 3 to 6, and Shift on 1 then
        // selects 1 to 3. Ctrl with Shift adds to the selection.
        const int anchor = m_anchorRow >= 0 ? m_anchorRow : (m_focusRow >= 0 ? m_focusRow : row);
        if (!(modifiers & Qt::ControlModifier))
            tree.ClearSelection();
        for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
            tree.SetSelected(r, true);
    } else if (modifiers & Qt::ControlModifier) {
        // Ctrl flips just this row and makes it the anchor for the next range.
        tree.SetSelected(row, !tree.NodeAt(row)->selected);
        m_anchorRow = row;
    } else {
        tree.SelectOnly(row);
        m_anchorRow = row;
    }
    SetFocusRow(row);
    viewport()->update();
    emit SelectionChanged();
}

void CVersionTreeCtrl::ToggleRow(int row)
{
    VVersionTreeNode *node = m_list.Tree().NodeAt(row);
    if (!node || !node->HasChildren())
        return;
    viewport()->setUpdatesEnabled(false);
    // Must be read before Toggle changes it. Only an expansion scrolls, to bring the last row
    // reported by Toggle into view.
    const bool expanding = node->collapsed;
    const int last = m_list.Tree().Toggle(node);
    viewport()->setUpdatesEnabled(true);
    OnRowsChanged();
    if (expanding)
        EnsureVisible(last);
}

void CVersionTreeCtrl::ExpandAllSelected()
{
    WaitCursor wait;
    VVersionTreeNode *node = m_list.Tree().NodeAt(GetSelectedIndex());
    if (!node)
        return;
    // Stays -1 if ExpandAll reports no row, and then nothing is scrolled.
    int last = -1;
    viewport()->setUpdatesEnabled(false);
    m_list.Tree().ExpandAll(node, last);
    viewport()->setUpdatesEnabled(true);
    OnRowsChanged();
    if (last >= 0)
        EnsureVisible(last);
}

void CVersionTreeCtrl::ExpandSelected()
{
    WaitCursor wait;
    const int row = GetSelectedIndex();
    VVersionTreeNode *node = m_list.Tree().NodeAt(row);
    if (!node)
        return;
    const int last = m_list.Tree().Expand(node, row);
    OnRowsChanged();
    EnsureVisible(last);
}

void CVersionTreeCtrl::CollapseSelected()
{
    WaitCursor wait;
    VVersionTreeNode *node = m_list.Tree().NodeAt(GetSelectedIndex());
    if (!node)
        return;
    m_list.Tree().Collapse(node);
    OnRowsChanged();
}

int CVersionTreeCtrl::CompareVersions(int32_t other)
{
    VVersionList::ComparePair pair;
    // Answers 0 when no pair is chosen, and also when the comparison failed or was declined; any
    // other outcome counts as 1.
    if (!m_list.ChooseComparePair(other, pair))
        return 0;
    const VVersionCompareOutcome outcome = CompareDocumentVersions(
        this, m_list.Tree().Document(), m_list.Tree().ActiveVersion(), *pair.thisSide, pair.otherVersion, m_diffSink);
    return outcome == VVersionCompareOutcome::Failed || outcome == VVersionCompareOutcome::Declined ? 0 : 1;
}

VLResult CVersionTreeCtrl::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    // The messages are tried one after another and the first match answers. Viewing is passed to
    // the owner with the selected record, and the answer is 1 even if there was no record or owner
    // to send.
    if (ReadMessage<&RWM_VIEW_VERSION>(id, wParam, lParam)) {
        WaitCursor wait;
        VDocumentRecord *record = m_list.SelectedRecord();
        const VMessageTargetRef owner = Owner();
        if (record && owner.IsAlive())
            SendTyped<&RWM_VIEW_VERSION>(owner, record);
        return 1;
    }
    if (ReadMessage<&RWM_SET_ACTIVE_VERSION>(id, wParam, lParam)) {
        WaitCursor wait;
        return m_list.SetActiveVersion();
    }
    if (ReadMessage<&RWM_SET_ACTIVE_VERSION_LAST>(id, wParam, lParam))
        return m_list.SetActiveVersionLast();
    if (ReadMessage<&RWM_DELETE_VERSION>(id, wParam, lParam))
        return m_list.DeleteSelected();
    if (ReadMessage<&RWM_REMOVE_ALL_VERSIONS>(id, wParam, lParam))
        return m_list.RemoveAllVersions();
    if (ReadMessage<&RWM_VERSION_SAVE_AS>(id, wParam, lParam))
        return m_list.SaveSelectedAs();
    // The other version comes in the message's lParam and is handed on to CompareVersions.
    if (const auto message = ReadMessage<&RWM_COMPARE_VERSIONS>(id, wParam, lParam))
        return CompareVersions(message->lParam);
    if (ReadMessage<&RWM_RE_ENROOT_VERSIONS>(id, wParam, lParam)) {
        WaitCursor wait;
        m_list.Reload();
        return 1;
    }
    if (ReadMessage<&RWM_VIEW_VERSION_COMMENT>(id, wParam, lParam))
        return 1;
    if (ReadMessage<&RWM_ADMIN_LIST_MUST_SAVE_COLUMNS>(id, wParam, lParam)) {
        m_list.SaveColumns();
        return 1;
    }
    return 0;
}

// --- input ------------------------------------------------------------------------------

void CVersionTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    int boxRow = -1;
    // The box is tested before the row, so opening or closing a branch leaves the selection alone.
    if (event->button() == Qt::LeftButton && HitBox(point, &boxRow)) {
        ToggleRow(boxRow);
        return;
    }
    const int row = RowAt(point);
    if (row < 0)
        return;
    const int x = point.x() + horizontalScrollBar()->value();
    // The header adds its own offset to the position it is given, so the offset is taken off the
    // content position again.
    m_lastClickedColumn = m_header->logicalIndexAt(x - m_header->offset());
    if (m_lastClickedColumn >= 0) {
        // A column partly out of sight comes into view by its left edge.
        const int left = m_header->sectionPosition(m_lastClickedColumn);
        const int right = left + m_header->sectionSize(m_lastClickedColumn);
        // With a viewport of 400 and no scrolling, a column from 300 to 450 sticks out, so the
        // view scrolls towards 300, as far as the range allows.
        if (left < horizontalScrollBar()->value() || right > horizontalScrollBar()->value() + viewport()->width())
            horizontalScrollBar()->setValue(left);
    }
    // A right click inside the selection only moves the focus, so several selected versions
    // survive it; on an unselected row it selects that row like a left click.
    if (event->button() == Qt::RightButton && m_list.Tree().NodeAt(row)->selected) {
        SetFocusRow(row);
        return;
    }
    SelectRow(row, event->modifiers());
}

void CVersionTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    int boxRow = -1;
    // The second press of a quick pair arrives here and not in mousePressEvent, so the box is
    // handled here too, or every second fast click on it would be lost.
    if (HitBox(point, &boxRow)) {
        ToggleRow(boxRow);
        return;
    }
    if (RowAt(point) < 0)
        return;
    const int first = GetSelectedIndex();
    VVersionTreeNode *node = m_list.Tree().NodeAt(first);
    // A version with children opens or closes, while one without is viewed through the same
    // message as from outside.
    if (node && node->HasChildren())
        ToggleRow(first);
    else if (node)
        HandleWindowMessage(RWM_VIEW_VERSION, 0, 0);
}

void CVersionTreeCtrl::keyPressEvent(QKeyEvent *event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int count = m_list.Tree().RowCount();
    const Qt::KeyboardModifiers select = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Delete:
        m_list.DeleteSelected();
        return;
    case Qt::Key_F5: {
        WaitCursor wait;
        m_list.Refresh();
        RebuildHeader();
        return;
    }
    // The three tree keys work only on the keypad; on the main keyboard they fall through to the
    // base class.
    case Qt::Key_Asterisk:
        if (keypad) {
            ExpandAllSelected();
            return;
        }
        break;
    case Qt::Key_Plus:
        if (keypad) {
            ExpandSelected();
            return;
        }
        break;
    case Qt::Key_Minus:
        if (keypad) {
            CollapseSelected();
            return;
        }
        break;
    case Qt::Key_Up:
        // Only Shift is passed on, since Ctrl would make SelectRow flip the target row. With no
        // focus row (-1), both Up and Down land on row 0.
        if (count > 0)
            SelectRow(std::max(0, m_focusRow - 1), select & Qt::ShiftModifier);
        return;
    case Qt::Key_Down:
        if (count > 0)
            SelectRow(std::min(count - 1, m_focusRow + 1), select & Qt::ShiftModifier);
        return;
    case Qt::Key_Home:
        if (count > 0)
            SelectRow(0, select & Qt::ShiftModifier);
        return;
    case Qt::Key_End:
        if (count > 0)
            SelectRow(count - 1, select & Qt::ShiftModifier);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        HandleWindowMessage(RWM_VIEW_VERSION, 0, 0);
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CVersionTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QString text = VMenuTables::Instance().Text(kChooseColumnsCommand);
    if (text.isEmpty())
        text = QStringLiteral("Поля...");
    QAction *choose = menu.addAction(text);
    // Dismissing the menu answers null, which never equals the action, so the column dialog opens
    // only on a real choice.
    if (menu.exec(event->globalPos()) == choose)
        ChooseColumns();
}

// The rows are painted on the viewport, a widget of its own, so it is asked to repaint when the
// focus arrives, and likewise when it leaves.
void CVersionTreeCtrl::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void CVersionTreeCtrl::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
