/*
 * Lets the user pick the master document of a compound set from a tree of directories and
 * documents. The dialog hands its entries to the tree, which fills a sorted model and mirrors it
 * in nodes; a selection goes back to the model as a path of indexes. OK sets the master through
 * ValidateAndSave, whereas a double click sets it in the tree first and then tells the dialog by
 * message to close. Viewing a document also goes to the dialog as a message. The entries are held
 * by pointer and must outlive the dialog's use of them.
 */
#include "vdlgselectmasterdoc.h"
#include "vuihelpers.h"

#include "compoundsetmasterinfoitem.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdoclisticons.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vitemmenu.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vstringtable.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

// Holds the address of a node's InfoItem as an integer; 0 or no value means the node has none.
constexpr int kItemRole = Qt::UserRole + 2;

} // namespace

// --- the master tree -----------------------------------------------------------------------

VMasterDocTreeCtrl::VMasterDocTreeCtrl(QWidget *parent)
    : VTreeCtrlBase(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(true);
    // The master tree starts no drags and takes no drops.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // The code that reads the selection looks only at its first item.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// Qt deletes the nodes but knows nothing of the items behind the stored addresses, so they are
// freed here.
VMasterDocTreeCtrl::~VMasterDocTreeCtrl()
{
    DeleteAllNodes();
}

InfoItem *VMasterDocTreeCtrl::ItemOf(const QTreeWidgetItem *node)
{
    return node ? reinterpret_cast<InfoItem *>(node->data(0, kItemRole).value<quintptr>()) : nullptr;
}

// The tree owns the items stored in its nodes. Each address is cleared and the item's link to the
// tree cut before the item is deleted, so neither side still points at the other. The nodes
// themselves go only after the loop, which keeps the iterator valid. The cast requires every
// stored item to be a TreeInfoItem.
void VMasterDocTreeCtrl::DeleteAllNodes()
{
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        InfoItem *item = ItemOf(*it);
        if (!item)
            continue;
        (*it)->setData(0, kItemRole, QVariant::fromValue(quintptr(0)));
        static_cast<TreeInfoItem *>(item)->m_tree = nullptr;
        delete item;
    }
    clear();
}

VTreeNode VMasterDocTreeCtrl::InsertItemNode(VTreeNode parent, const QString &text, int, InfoItem *item)
{
    auto *parentNode = parent == kTreeRootNode ? nullptr : reinterpret_cast<QTreeWidgetItem *>(parent);
    // After the last sibling whose text does not come later, as the model sorts.
    const int count = parentNode ? parentNode->childCount() : topLevelItemCount();
    int at = 0;
    // Equal texts are passed over, so a new node lands after its namesakes. With "Act" and "Plan"
    // present, "letter" stops at index 1, between them.
    while (at < count && (parentNode ? parentNode->child(at) : topLevelItem(at))->text(0).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    // Created without a parent, since a parent given to the constructor would append the node at
    // the end instead of at the found position.
    auto *node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, kItemRole, QVariant::fromValue(quintptr(item)));
    if (parentNode) {
        parentNode->insertChild(at, node);
        parentNode->setExpanded(true);
    } else {
        insertTopLevelItem(at, node);
    }
    return reinterpret_cast<VTreeNode>(node);
}

// Drops only the address: the node stays in the tree and the item is not deleted. DeleteAllNodes
// then skips that node.
void VMasterDocTreeCtrl::ClearNodeItem(VTreeNode node)
{
    if (node && node != kTreeRootNode)
        reinterpret_cast<QTreeWidgetItem *>(node)->setData(0, kItemRole, QVariant::fromValue(quintptr(0)));
}

void VMasterDocTreeCtrl::InitImages()
{
    // A directory shows the closed folder, and the open one while selected.
    m_folderIcon = QIcon();
    const QStyle *s = style();
    m_folderIcon.addPixmap(s->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16), QIcon::Normal);
    m_folderIcon.addPixmap(s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
    setIconSize(QSize(16, 16));
}

// The old items are freed first, then the model is filled, then the nodes are built from it.
// Without entries the tree ends up empty, and the answer is still 1.
int VMasterDocTreeCtrl::Reload()
{
    DeleteAllNodes();
    m_model.Fill(m_entries ? *m_entries : VMasterDocEntryArray());
    AddNodes(nullptr, m_model.TopLevel());
    return 1;
}

// Walks the model depth first. Documents are leaves; only directories are descended into.
void VMasterDocTreeCtrl::AddNodes(QTreeWidgetItem *parent, const std::vector<VMasterDocNode> &nodes)
{
    // The nodes come sorted from the model, so the tree's order and the
    // model's index paths agree.
    for (const VMasterDocNode &node : nodes) {
        QTreeWidgetItem *item = nullptr;
        if (node.document) {
            auto *info = new CompoundSetMasterInfoItem;
            const VTreeNode made = info->Init(this, parent ? reinterpret_cast<VTreeNode>(parent) : kTreeRootNode,
                                              node.hDoc, node.text);
            // No node took the item, so it is still owned here and must be freed. After a success
            // DeleteAllNodes frees it.
            if (!made) {
                delete info;
                continue;
            }
            item = reinterpret_cast<QTreeWidgetItem *>(made);
        } else {
            // The constructor appends the directory after its siblings. It gets no InfoItem, which
            // is how other methods tell it from a document.
            item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
            item->setText(0, node.text);
        }
        if (node.document) {
            // One icon per file type for the whole tree; a program file kept
            // in the local cache shows its own.
            VDocumentRecord record;
            record.SetHDoc(node.hDoc);
            record.SetEdition(node.edition);
            record.SetName(node.text);
            // Made at the first document and kept for later reloads.
            if (!m_fileIcons)
                m_fileIcons = std::make_unique<VDocListFileIcons>(this);
            item->setIcon(0, m_fileIcons->Icon(m_fileIcons->IndexOf(record)));
            if (parent)
                parent->setExpanded(true);
        } else {
            item->setIcon(0, m_folderIcon);
            AddNodes(item, node.children);
        }
    }
}

// Answers 0 for a null node, a directory or an item without a handle; callers take 0 as "not a
// document".
int32_t VMasterDocTreeCtrl::DocumentOf(const QTreeWidgetItem *item)
{
    // Directory nodes carry no item.
    InfoItem *info = ItemOf(item);
    const int32_t *hDoc = info ? info->GetCompoundData() : nullptr;
    return hDoc ? *hDoc : 0;
}

// Positions from the top level down to the item: the third child of the second top-level node
// gives {1, 2}. A null item gives an empty path.
QList<int> VMasterDocTreeCtrl::IndexPath(const QTreeWidgetItem *item) const
{
    QList<int> path;
    for (; item; item = item->parent())
        path.prepend(item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem *>(item))
                                    : indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)));
    return path;
}

// Looked up at each use. A window that is no message target yields a null pointer here, which is
// why OnCommand asks IsAlive before sending.
VMessageTargetRef VMasterDocTreeCtrl::Owner() const
{
    return VMessageTargetRef(dynamic_cast<VMessageTarget *>(window()));
}

int VMasterDocTreeCtrl::SetMasterDocument()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return 0;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const QList<int> path = selected.isEmpty() ? QList<int>() : IndexPath(selected.first());
    std::unique_ptr<WaitCursor> wait;
    // The leading :: picks the free function; without it the name would find this method. The
    // callback switches the wait cursor on and off, and a cursor still on at the end goes away
    // with the pointer.
    return ::SetMasterDocument(*session, m_model, path, [&wait](bool on) {
        if (on)
            wait = std::make_unique<WaitCursor>();
        else
            wait.reset();
    });
}

// False for directories and for items with no entries, so no empty menu pops up.
bool VMasterDocTreeCtrl::FillNodeMenu(QMenu &menu, QTreeWidgetItem *item)
{
    InfoItem *info = ItemOf(item);
    VItemMenu entries;
    if (!info || !info->FillTreeMenu(entries) || entries.items.isEmpty())
        return false;
    FillItemMenu(&menu, entries);
    return true;
}

void VMasterDocTreeCtrl::OnCommand(int commandId)
{
    if (commandId != kViewCommand)
        return;
    const QList<QTreeWidgetItem *> selected = selectedItems();
    const int32_t hDoc = selected.isEmpty() ? 0 : DocumentOf(selected.first());
    const VMessageTargetRef owner = Owner();
    if (hDoc == 0 || !owner.IsAlive())
        return;
    // The message carries an address, not the handle itself, so the value is kept in a member
    // rather than in a local.
    m_viewedDocument = hDoc;
    SendTyped<&RWM_VIEW_SUBDOCUMENT>(owner, &m_viewedDocument);
}

void VMasterDocTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    QTreeWidgetItem *item = itemAt(event->pos());
    if (!item)
        return;
    // The clicked node must become the selection first, because OnCommand reads the document from
    // the selection.
    setCurrentItem(item);
    QMenu menu(this);
    if (!FillNodeMenu(menu, item))
        return;
    if (QAction *chosen = menu.exec(event->globalPos()))
        OnCommand(chosen->data().toInt());
}

void VMasterDocTreeCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    VTreeCtrlBase::mouseDoubleClickEvent(event);
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    // A double click on a directory or on empty space gets only the base class's handling.
    if (DocumentOf(item) == 0)
        return;
    setCurrentItem(item);
    // Anything but 1 leaves the dialog open for another choice.
    if (SetMasterDocument() == 1)
        SendTyped<&RWM_ADMIN_END_DIALOG_OK>(Owner());
}

// --- dialog 472 ----------------------------------------------------------------------------

VDlgSelectMasterDocument::VDlgSelectMasterDocument(QWidget *parent, const VMasterDocEntryArray *entries)
    : VHelpDialog(parent, kTemplateId)
    , m_entries(entries)
{
    setWindowTitle(QStringLiteral("Выберите мастер-документ для составного документа"));
    SetSizingBorder(false);
    // Wide enough for the title to be read whole; the buttons keep to the
    // right edge.
    const int width = qMax(420, TitleBarWidth(this));
    m_tree = new VMasterDocTreeCtrl(this);
    m_tree->setGeometry(12, 12, width - 24, 280);
    SetControlId(m_tree, kTreeId);
    m_tree->setObjectName(QString::number(kTreeId));
    auto addButton = [this](const QString &text, int id, int x) {
        auto *button = new QPushButton(text, this);
        button->setGeometry(x, 304, 88, 26);
        SetControlId(button, id);
        return button;
    };
    // At the minimum width of 420 the buttons start at 124, 220 and 320; the last ends at 408,
    // level with the tree's right edge.
    QPushButton *ok = addButton(QStringLiteral("Ok"), kOkId, width - 296);
    QPushButton *cancel = addButton(QStringLiteral("Отмена"), kCancelId, width - 200);
    addButton(QStringLiteral("Помощь"), kHelpButtonId, width - 100);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(width, 342);
}

void VDlgSelectMasterDocument::OnInitDialog()
{
    WaitCursor wait;
    VHelpDialog::OnInitDialog();
    // The nodes show fresh records.
    ClearDocumentRecordCache();
    // Reload reads the entries and gives directories the folder icon, so both must be set before
    // it runs.
    m_tree->SetEntries(m_entries);
    m_tree->InitImages();
    m_tree->Reload();
}

// After a double click the master is already set, and m_linksMade keeps the closing dialog from
// setting it a second time.
bool VDlgSelectMasterDocument::ValidateAndSave()
{
    // A refusal was shown by the tree; the dialog stays for another choice.
    return m_linksMade || m_tree->SetMasterDocument() == 1;
}

VLResult VDlgSelectMasterDocument::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&RWM_ADMIN_END_DIALOG_OK>(id, wParam, lParam)) {
        // Must be set before accept(), whose validation reads it.
        m_linksMade = true;
        accept();
        return 1;
    }
    if (const auto view = ReadMessage<&RWM_VIEW_SUBDOCUMENT>(id, wParam, lParam)) {
        // Points into the tree's own member, so it is read here and not kept.
        const int32_t *hDoc = view->lParam;
        VServerSession *session = VClientContext::CurrentSession();
        if (!hDoc || !session)
            return 0;
        VDocumentRecord record;
        VRequestStatus status;
        // The server's refusal is shown, and the dialog stays open.
        if (!session->GetDocumentInfo(*hDoc, 0, record, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok);
            return 0;
        }
        VDocManipulator operation;
        return operation.OpenDocument(record, VDocManipulator::ModeView, 1, 0);
    }
    return 0;
}

// Runs modally and returns once the dialog is closed. True means the master was set before
// closing; false means the user cancelled.
bool ChooseMasterDocumentDialog(QWidget *parent, const VMasterDocEntryArray &entries)
{
    VDlgSelectMasterDocument dialog(parent, &entries);
    return dialog.exec() == QDialog::Accepted;
}
