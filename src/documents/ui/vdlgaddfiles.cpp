/*
 * Two dialogs for adding files: one marks files in a check tree, the other asks how the added
 * documents are registered. In the first, the marks live in the caller's VAddFilesTree; a click or
 * a mask changes that model, then the check boxes and the summary are refreshed from it. The
 * second copies its controls into the caller's VDocCreateParams in ValidateAndSave. Both finish
 * their setup in OnInitDialog, where an external command makes them accept themselves without
 * waiting for the user.
 */
#include "vdlgaddfiles.h"

#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vcontrolid.h"
#include "vdateedit.h"
#include "vdatetimetext.h"
#include "vhistorycombobox.h"
#include "vopeninterfaceimport.h"
#include "vstringtable.h"
#include "vuihelpers.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Returns the widget itself, so that creating, placing and numbering it fit in one expression. An
// id of 0 leaves it without a control id, as for plain captions.
template <class T>
T *Place(T *widget, int id, int x, int y, int w, int h = 24)
{
    widget->setGeometry(x, y, w, h);
    if (id != 0)
        SetControlId(widget, id);
    return widget;
}

// Empty when there are no client settings; the dialogs then skip InitHistory.
QString HistoryFile()
{
    const VClientSettings *settings = VClientSettings::Instance();
    return settings ? settings->m_clientIniPath : QString();
}

} // namespace

// --- the tree of files ----------------------------------------------------------------

VDlgAddFiles::VDlgAddFiles(VAddFilesTree &tree, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_tree(tree)
{
    setWindowTitle(QStringLiteral("Добавление файлов"));
    resize(460, 420);
    m_view = Place(new QTreeWidget(this), kTreeId, 12, 12, 436, 300);
    m_view->setHeaderHidden(true);
    m_view->setColumnCount(1);
    m_summary = Place(new QLabel(this), kSummaryId, 12, 318, 436);
    Place(new QLabel(QStringLiteral("Маска:"), this), 0, 12, 348, 50);
    m_mask = Place(new VHistoryComboBox(this), kMaskId, 64, 348, 180);
    m_mask->setEditable(true);
    auto *mark = Place(new QPushButton(QStringLiteral("Отметить"), this), kMarkId, 252, 348, 96);
    auto *unmark = Place(new QPushButton(QStringLiteral("Разотметить"), this), kUnmarkId, 352, 348, 96);
    auto *ok = Place(new QPushButton(QStringLiteral("Ok"), this), 1, 260, 384, 90);
    auto *cancel = Place(new QPushButton(QStringLiteral("Отмена"), this), 2, 358, 384, 90);
    ok->setDefault(true);
    // On resizing, the tree takes the gained room, the summary and mask row follow the bottom
    // edge, and the two closing buttons follow the bottom right corner.
    AddAnchor(kTreeId, ANCHOR_STRETCH, ANCHOR_STRETCH);
    for (const int id : {int(kSummaryId), int(kMaskId), int(kMarkId), int(kUnmarkId)})
        AddAnchor(id, ANCHOR_FIXED, ANCHOR_MOVE);
    AddAnchor(1, ANCHOR_MOVE, ANCHOR_MOVE);
    AddAnchor(2, ANCHOR_MOVE, ANCHOR_MOVE);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mark, &QPushButton::clicked, this, [this] { OnMask(true); });
    connect(unmark, &QPushButton::clicked, this, [this] { OnMask(false); });
    connect(m_view, &QTreeWidget::itemChanged, this, &VDlgAddFiles::OnItemChanged);

    WaitCursor wait;
    for (const auto &root : m_tree.Roots())
        AddItem(nullptr, root.get());
    // A single root would hide everything behind one closed branch, so it starts open; several
    // roots stay closed.
    if (m_tree.Roots().size() == 1)
        m_view->topLevelItem(0)->setExpanded(true);
    UpdateSummary();
}

VDlgAddFiles::~VDlgAddFiles() = default;

// Builds the item for a node and then, by recursion, those for its children. A null parent makes a
// top-level item.
QTreeWidgetItem *VDlgAddFiles::AddItem(QTreeWidgetItem *parent, VAddFilesTree::Node *node)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_view);
    item->setText(0, node->name);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, node->marked ? Qt::Checked : Qt::Unchecked);
    static const QFileIconProvider icons;
    if (node->type == VAddFileType::Folder)
        item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    else
        item->setIcon(0, icons.icon(QFileInfo(node->name)));
    // The item enters the map only after its text, check state and icon are set. Those calls emit
    // itemChanged, which is already connected, and OnItemChanged ignores items it can't find here;
    // entered earlier, the building of the tree would write marks back into the model.
    m_nodes.insert(item, node);
    for (const auto &child : node->children)
        AddItem(item, child.get());
    return item;
}

// The map runs from item to node, so this is a linear search; a node that isn't shown gives null.
QTreeWidgetItem *VDlgAddFiles::ItemOf(const VAddFilesTree::Node *node) const
{
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        if (it.value() == node)
            return it.key();
    return nullptr;
}

void VDlgAddFiles::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    BringWindowToFront(this);
    const QString file = HistoryFile();
    if (!file.isEmpty())
        m_mask->InitHistory(file, QStringLiteral("ListFileSelectedMask"), false);
    // An external command's import shows the mask it was given.
    const QString commandMask = VClientContext::Quiet() ? OpenInterfaceImport::Mask() : QString();
    // The mask is just shown here; nothing is marked by it until a button calls OnMask.
    m_mask->setEditText(commandMask.isEmpty() ? QStringLiteral("*") : commandMask);
    // The zero timer lets this method return before the dialog is accepted from the event loop,
    // with the marks as the tree came.
    if (VClientContext::ExternalCommand() != 0)
        QTimer::singleShot(0, this, &QDialog::accept);
}

void VDlgAddFiles::OnItemChanged(QTreeWidgetItem *item, int)
{
    // SyncChecks sets check states itself, and each change emits itemChanged again; without this
    // test it would come back here and start over.
    if (m_syncing)
        return;
    VAddFilesTree::Node *node = m_nodes.value(item);
    if (!node)
        return;
    // The model decides what a mark on a folder means for its contents, so the branch is read back
    // from it afterwards. Items above the clicked one aren't refreshed.
    m_tree.SetMarked(node, item->checkState(0) == Qt::Checked);
    SyncChecks(item);
    UpdateSummary();
}

void VDlgAddFiles::SyncChecks(QTreeWidgetItem *item)
{
    m_syncing = true;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(QTreeWidgetItem *)> sync = [&](QTreeWidgetItem *at) {
        if (VAddFilesTree::Node *node = m_nodes.value(at))
            at->setCheckState(0, node->marked ? Qt::Checked : Qt::Unchecked);
        for (int i = 0; i < at->childCount(); ++i)
            sync(at->child(i));
    };
    if (item) {
        sync(item);
    } else {
        for (int i = 0; i < m_view->topLevelItemCount(); ++i)
            sync(m_view->topLevelItem(i));
    }
    m_syncing = false;
}

void VDlgAddFiles::OnMask(bool mark)
{
    QString mask = m_mask->currentText();
    // Marking uses at most the first 256 characters. The cut text also goes to the history and
    // back into the box, so the user sees the mask that was applied.
    if (mark)
        mask = mask.left(256);
    m_mask->AddToHistory(mask);
    m_mask->setEditText(mask);
    m_tree.MarkByMask(mask, mark);
    // A mask can touch nodes anywhere in the tree, so all roots are refreshed.
    SyncChecks(nullptr);
    UpdateSummary();
}

void VDlgAddFiles::UpdateSummary()
{
    m_summary->setText(m_tree.SummaryText());
}

// --- options of several documents --------------------------------------------------------

VDlgAddDocuments::VDlgAddDocuments(VDocCreateParams &options, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_options(options)
{
    setWindowTitle(QStringLiteral("Добавление документов в архив"));
    SetSizingBorder(false);
    // y is the top of the next row and grows after each one, so an inserted row moves everything
    // below it.
    int y = 12;
    m_internal = Place(new QRadioButton(QStringLiteral("Внутренний документ"), this), kInternalId, 12, y, 300);
    y += 26;
    m_incoming = Place(new QRadioButton(QStringLiteral("Входящая корреспонденция"), this), kIncomingId, 12, y, 300);
    y += 26;
    m_outgoing = Place(new QRadioButton(QStringLiteral("Исходящая корреспонденция"), this), kOutgoingId, 12, y, 300);
    y += 34;
    Place(new QLabel(QStringLiteral("Вид документа:"), this), 0, 12, y, 120);
    m_docKind = Place(new VHistoryComboBox(this), kDocKindId, 136, y, 260);
    m_docKind->setEditable(true);
    y += 34;
    // A date wider than its room widens the dialog.
    const int dateWidth = FittedDateWidth(110);
    // If the date needs 130 pixels, extra is 20: the time field starts at 216 + 130 + 6 = 352, the
    // buttons move right by 20, and the dialog becomes 428 wide instead of 408.
    const int extra = dateWidth - 110;
    // Radio buttons exclude each other among the children of one parent. The date pair has a
    // parent of its own; directly in the dialog, choosing a date source would clear the document
    // category.
    auto *dates = new QWidget(this);
    dates->setGeometry(0, y, 420 + extra, 60);
    m_fileDate = Place(new QRadioButton(QStringLiteral("Используется дата файла"), dates), kFileDateId, 12, 0, 300);
    m_userDate = Place(new QRadioButton(QStringLiteral("Задается пользователем"), dates), kUserDateId, 12, 26, 200);
    m_date = Place(new VDateEdit(dates), kDateId, 216, 26, dateWidth);
    m_time = Place(new QTimeEdit(dates), kTimeId, 216 + dateWidth + 6, 26, 64);
    y += 68;
    Place(new QLabel(QStringLiteral("Кодировка:"), this), 0, 12, y, 120);
    m_encoding = Place(new QComboBox(this), kEncodingId, 136, y, 200);
    y += 34;
    m_take = Place(new QCheckBox(QStringLiteral("Занять после добавления"), this), kTakeId, 12, y, 300);
    y += 26;
    m_delete = Place(new QCheckBox(QStringLiteral("Удалить файл после добавления"), this), kDeleteId, 12, y, 300);
    y += 26;
    m_important = Place(new QCheckBox(QStringLiteral("Важный документ"), this), kImportantId, 12, y, 300);
    y += 36;
    auto *add = Place(new QPushButton(QStringLiteral("Добавить"), this), kAddId, 210 + extra, y, 90);
    auto *cancel = Place(new QPushButton(QStringLiteral("Отмена"), this), 2, 306 + extra, y, 90);
    add->setDefault(true);
    resize(408 + extra, y + 36);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_fileDate, &QRadioButton::toggled, this, &VDlgAddDocuments::EnablePickers);
    connect(m_userDate, &QRadioButton::toggled, this, &VDlgAddDocuments::EnablePickers);

    // The category starts as internal whatever the options hold; the date source is the one option
    // that preselects a control. Both buttons' signals are connected by now, so the pickers
    // follow.
    m_internal->setChecked(true);
    (m_options.dateSource == 1 ? m_userDate : m_fileDate)->setChecked(true);
}

void VDlgAddDocuments::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    const QString file = HistoryFile();
    if (!file.isEmpty())
        m_docKind->InitHistory(file, QStringLiteral("ListDocType"), false);
    // The stock entries fill in just when the history gave none.
    if (m_docKind->count() == 0)
        m_docKind->addItems({QStringLiteral("Курьерограмма"), QStringLiteral("Устное сообщение"),
                             QStringLiteral("Факс"), QStringLiteral("Письмо")});
    // Filling an empty combo box selects its first entry. Clearing both index and text makes the
    // user choose, and lets ValidateAndSave notice a missing kind.
    m_docKind->setCurrentIndex(-1);
    m_docKind->setEditText(QString());
    // Entries go in by code page number, so the row chosen later serves directly as the argument
    // of GetCodePageCharsetName.
    for (int i = 0; i < VCodePage::Count; ++i)
        m_encoding->addItem(GetCodePageDisplayName(i));
    // No selection means that the encoding already in the options is kept.
    m_encoding->setCurrentIndex(-1);
    m_date->setDisplayFormat(DateEditFormat(GetDatePickerFormat(), m_date->locale()));
    m_time->setDisplayFormat(QStringLiteral("H:mm"));
    const QDateTime zero = QDateTime::fromSecsSinceEpoch(0);
    m_date->setDate(zero.date());
    m_time->setTime(zero.time());
    EnablePickers();
    // The qualified call runs QDialog's own accept, not an override of it, unlike the button's
    // connection, which dispatches virtually.
    if (VClientContext::ExternalCommand() != 0) {
        // The command gave the options; the dialog has nothing to ask.
        QTimer::singleShot(0, this, [this] { QDialog::accept(); });
    }
}

// A switch between the buttons may call this twice; it reads the current state, so repeated calls
// do no harm.
void VDlgAddDocuments::EnablePickers()
{
    const bool user = m_userDate->isChecked();
    m_date->setEnabled(user);
    m_time->setEnabled(user);
}

bool VDlgAddDocuments::ValidateAndSave()
{
    // 1 is incoming, 2 outgoing, 3 internal.
    const int32_t kind = m_incoming->isChecked() ? 1 : m_outgoing->isChecked() ? 2 : 3;
    const QString docKind = m_docKind->currentText().trimmed();
    // Correspondence needs a document kind; an internal document may go without. This check comes
    // before the first assignment, so a refusal leaves the caller's options untouched.
    if (kind != 3 && docKind.isEmpty()) {
        AskUser(LoadResString(63299), QString(), VMB::Ok | VMB::IconHand);
        m_docKind->setFocus();
        return false;
    }
    m_options.category = kind;
    m_options.dateSource = m_userDate->isChecked() ? 1 : 0;
    m_options.docKind = docKind;
    QDate date = m_date->date();
    // Just the year is lifted: an untouched start date of 1 January 1970 is stored as 1 January
    // 1971.
    if (date.year() < 1971)
        date.setDate(1971, date.month(), date.day());
    m_options.date = VServerTime(VServerTime::MakeLocal(date, m_time->time()));
    m_options.takeAfterAdding = m_take->isChecked() ? 1 : 0;
    m_options.deleteAfterAdding = m_delete->isChecked() ? 1 : 0;
    m_options.important = m_important->isChecked() ? 1 : 0;
    const int index = m_encoding->currentIndex();
    if (index >= 0)
        m_options.encoding = GetCodePageCharsetName(index);
    m_docKind->AddToHistory(docKind);
    return true;
}
