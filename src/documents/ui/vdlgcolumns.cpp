/*
 * Lets the user pick and order the columns of a list by moving items between a shown and an
 * available list. The constructor copies the caller's views into m_chooserViews and selects one;
 * each move, shift or finished drag then goes through RebuildSelectedView, which rewrites that
 * copy from the rows of the shown list. ValidateAndSave hands all copies back at once, while
 * reject leaves the caller's views alone and clears the change flags. m_current ties these steps
 * together: it indexes the copy being edited, and -1 means there is none.
 */
#include "vdlgcolumns.h"

#include "vaskuser.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vfieldsdraglist.h"
#include "vcolumntexts.h"
#include "vprogramcaption.h"
#include "vimagebutton.h"
#include "vstringtable.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

namespace {

// An entry of either list: its caption and its own copy of the column.
class ColumnItem : public QListWidgetItem
{
public:
    explicit ColumnItem(const ColumnDescriptor &column)
        : QListWidgetItem(GetColumnCaption(column.titleStringId))
        , descriptor(column)
    {
    }

    // A plain QListWidgetItem copy would lose the descriptor, and Descriptor would then read
    // memory that isn't there.
    QListWidgetItem *clone() const override { return new ColumnItem(descriptor); }

    ColumnDescriptor descriptor;
};

// The cast is unchecked, so whatever is put into the shown list must be a ColumnItem. FillLists
// creates them all, and the moves only pass them on.
const ColumnDescriptor &Descriptor(const QListWidgetItem *item)
{
    return static_cast<const ColumnItem *>(item)->descriptor;
}

} // namespace

VDlgColumns::VDlgColumns(QWidget *parent, QList<ListColumns> *views, int *selectedView, const ListColumns &available,
                         const QString &caption, int32_t *changeFlags, int)
    : VHelpDialog(parent, kTemplateId)
    , m_views(views)
    , m_selectedView(selectedView)
    , m_available(available)
    , m_caption(caption)
    , m_changeFlags(changeFlags)
{
    // Cleared before SelectView runs at the end of the constructor, because that call already sets
    // kColumnsChosen.
    if (m_changeFlags)
        *m_changeFlags = 0;

    setWindowTitle(QStringLiteral("Поля"));
    SetSizingBorder(false);
    resize(460, 330);

    // The view chooser and its buttons have no role while a list passes a
    // single view; they stay hidden.
    m_chooser = new QComboBox(this);
    m_chooser->setGeometry(12, 12, 200, 24);
    m_chooser->hide();
    SetControlId(m_chooser, kViewChooserId);
    const struct
    {
        int id;
        const char16_t *text;
    } hiddenButtons[] = {{kNewViewId, u"Новый"}, {kDeleteViewId, u"Удалить"}, {kRenameViewId, u"Переименовать вид"}};
    for (const auto &hidden : hiddenButtons) {
        auto *button = new QPushButton(QString::fromUtf16(hidden.text), this);
        button->hide();
        SetControlId(button, hidden.id);
    }
    auto *description = new QLineEdit(this);
    description->hide();
    SetControlId(description, kDescriptionId);

    // The group box is a sibling of the lists and arrows, not their parent. Created before them,
    // it lies beneath them, and their coordinates are the dialog's own.
    auto *group = new QGroupBox(QStringLiteral("Колонки"), this);
    group->setGeometry(8, 8, 444, 276);

    auto *shownLabel = new QLabel(QStringLiteral("Отображаемые поля:"), this);
    shownLabel->setGeometry(20, 30, 180, 18);
    m_shown = new VFieldsDragList(this);
    m_shown->setGeometry(20, 50, 180, 222);
    SetControlId(m_shown, kShownId);
    shownLabel->setBuddy(m_shown);

    auto *othersLabel = new QLabel(QStringLiteral("Имеющиеся поля:"), this);
    othersLabel->setGeometry(260, 30, 180, 18);
    m_others = new QListWidget(this);
    m_others->setGeometry(260, 50, 180, 222);
    m_others->setSelectionMode(QAbstractItemView::SingleSelection);
    SetControlId(m_others, kAvailableId);
    othersLabel->setBuddy(m_others);

    // Each row holds the address of a member pointer, so the loop below can store the new button
    // in the right member. The connections after the loop need all four to be set.
    const struct
    {
        VImageButton **button;
        int id;
        QStyle::StandardPixmap picture;
        const char16_t *tip;
        int y;
    } arrows[] = {
        {&m_add, kAddId, QStyle::SP_ArrowLeft, u"Добавить", 80},
        {&m_remove, kRemoveId, QStyle::SP_ArrowRight, u"Удалить", 112},
        {&m_up, kUpId, QStyle::SP_ArrowUp, u"Вверх", 176},
        {&m_down, kDownId, QStyle::SP_ArrowDown, u"Вниз", 208},
    };
    for (const auto &arrow : arrows) {
        auto *button = new VImageButton(this);
        button->setGeometry(212, arrow.y, 36, 26);
        button->SetIcon(style()->standardIcon(arrow.picture), QSize(16, 16));
        button->SetMargin(-1);
        button->setToolTip(QString::fromUtf16(arrow.tip));
        SetControlId(button, arrow.id);
        *arrow.button = button;
    }
    connect(m_add, &QPushButton::clicked, this, &VDlgColumns::AddSelected);
    connect(m_remove, &QPushButton::clicked, this, &VDlgColumns::RemoveSelected);
    connect(m_up, &QPushButton::clicked, this, &VDlgColumns::MoveSelectedUp);
    connect(m_down, &QPushButton::clicked, this, &VDlgColumns::MoveSelectedDown);
    // A double click moves the item just as the arrow does; the slots take no item and work on the
    // list's current row.
    connect(m_others, &QListWidget::itemDoubleClicked, this, &VDlgColumns::AddSelected);
    connect(m_shown, &QListWidget::itemDoubleClicked, this, &VDlgColumns::RemoveSelected);

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel | VDialogButtonRow::Help,
                                         kTemplateId);
    buttons->PlaceAt(452, 294);

    // Chooser entries and copies are added in step, so one index serves both the combo box and
    // m_chooserViews.
    if (m_views) {
        for (const ListColumns &view : *m_views) {
            m_chooser->addItem(view.m_name);
            m_chooserViews.push_back(view);
        }
    }
    // With a null or out-of-range selection m_current stays -1: both lists remain empty and OK
    // writes nothing back.
    if (m_selectedView && *m_selectedView >= 0 && *m_selectedView < int(m_chooserViews.size()))
        SelectView(*m_selectedView);
}

VDlgColumns::~VDlgColumns() = default;

void VDlgColumns::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
}

VLResult VDlgColumns::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    // A drag changes the order of rows without passing through Move, so the edited copy has to be
    // read again from the list.
    if (ReadMessage<&RWM_DRAG_LIST_BOX_ENDDRAG>(id, wParam, lParam))
        RebuildSelectedView();
    return 0;
}

// The index must be valid for m_chooserViews, since FillLists uses it unchecked when it isn't
// negative.
void VDlgColumns::SelectView(int index)
{
    m_current = index;
    m_chooser->setCurrentIndex(index);
    FillLists();
    if (m_changeFlags)
        *m_changeFlags |= kColumnsChosen;
}

// Shown columns keep the view's order. An available column is left out when its caption is already
// shown; captions are compared, not descriptors, so two columns with the same caption count as
// one.
void VDlgColumns::FillLists()
{
    m_shown->clear();
    m_others->clear();
    if (m_current < 0)
        return;
    QStringList shownCaptions;
    for (const ColumnDescriptor &column : m_chooserViews[size_t(m_current)].m_columns) {
        auto *item = new ColumnItem(column);
        shownCaptions.append(item->text());
        m_shown->addItem(item);
    }
    for (const ColumnDescriptor &column : m_available.m_columns) {
        auto *item = new ColumnItem(column);
        if (shownCaptions.contains(item->text()))
            delete item;
        else
            InsertSorted(m_others, item);
    }
}

// Walks past every caption that sorts before or equal to the new one, ignoring case, so an equal
// caption goes after those already there.
void VDlgColumns::InsertSorted(QListWidget *list, QListWidgetItem *item)
{
    int row = 0;
    while (row < list->count() && QString::compare(list->item(row)->text(), item->text(), Qt::CaseInsensitive) <= 0)
        ++row;
    list->insertItem(row, item);
}

// Does nothing unless the current row is also selected, as a list can have a current item without
// a selection. A column added to the shown list goes to its end; one taken out goes to its
// alphabetical place.
void VDlgColumns::Move(QListWidget *source, QListWidget *target)
{
    const int row = source->currentRow();
    if (row < 0 || !source->currentItem() || !source->currentItem()->isSelected())
        return;
    if (m_changeFlags)
        *m_changeFlags |= kColumnsChosen;
    // takeItem gives up ownership, so the item must be inserted into the other list or it would
    // leak.
    QListWidgetItem *item = source->takeItem(row);
    // Selects the neighbour so that repeated clicks keep moving columns. Taking row 2 of three
    // leaves two rows, and min(2, 1) selects row 1, the new last one.
    if (source->count() > 0)
        source->setCurrentRow(std::min(row, source->count() - 1));
    if (target == m_others) {
        InsertSorted(m_others, item);
    } else {
        target->addItem(item);
    }
    target->setCurrentItem(item);
    RebuildSelectedView();
}

void VDlgColumns::AddSelected()
{
    Move(m_others, m_shown);
}

void VDlgColumns::RemoveSelected()
{
    Move(m_shown, m_others);
}

void VDlgColumns::MoveSelectedUp()
{
    const int row = m_shown->currentRow();
    // The row test comes first: with no current row it is -1, and currentItem() would be null.
    if (row <= 0 || !m_shown->currentItem()->isSelected())
        return;
    QListWidgetItem *item = m_shown->takeItem(row);
    m_shown->insertItem(row - 1, item);
    m_shown->setCurrentItem(item);
    RebuildSelectedView();
}

void VDlgColumns::MoveSelectedDown()
{
    const int row = m_shown->currentRow();
    if (row < 0 || row >= m_shown->count() - 1 || !m_shown->currentItem()->isSelected())
        return;
    QListWidgetItem *item = m_shown->takeItem(row);
    // The row is counted after the removal. Moving row 1 of three down leaves two rows, and
    // inserting at 2 puts it last.
    m_shown->insertItem(row + 1, item);
    m_shown->setCurrentItem(item);
    RebuildSelectedView();
}

// Must follow every change to the shown list, because ValidateAndSave reads the copy and not the
// widget. Only the columns are replaced; the view's name stays.
void VDlgColumns::RebuildSelectedView()
{
    if (m_current < 0)
        return;
    QList<ColumnDescriptor> &columns = m_chooserViews[size_t(m_current)].m_columns;
    columns.clear();
    for (int row = 0; row < m_shown->count(); ++row)
        columns.append(Descriptor(m_shown->item(row)));
}

bool VDlgColumns::ValidateAndSave()
{
    if (m_current < 0)
        return true;
    // A view without columns is refused with a message, before anything is written to the caller.
    if (m_chooserViews[size_t(m_current)].m_columns.isEmpty()) {
        AskUser(LoadResString(kNoColumnsText), LoadProgramCaption(), VMB::Ok | VMB::IconExclamation);
        return false;
    }
    if (m_views) {
        m_views->clear();
        for (const ListColumns &view : m_chooserViews)
            m_views->append(view);
    }
    if (m_selectedView)
        *m_selectedView = m_chooser->currentIndex();
    return true;
}

void VDlgColumns::reject()
{
    // Removes the flag set by the initial selection or by moves, so a cancelled dialog reports no
    // change.
    if (m_changeFlags)
        *m_changeFlags = 0;
    VHelpDialog::reject();
}
