/*
 * Shows the archive's tree in a dialog and returns the chosen folder or document as a reference
 * string. The constructor fills the tree and reopens the branches the last picker left open;
 * PrepareClose stores them again for the next one. Commands on a document, from the tree's
 * fallback or from Alt+Enter, meet in RunNodeCommand. PickFolder wraps the dialog for callers that
 * want only a folder handle.
 */
#include "vdlgselectobject.h"

#include "infoitem.h"
#include "vadmintreectrl.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdocmanipulator.h"
#include "vdocumentrecord.h"
#include "vfileiconcache.h"
#include "vmarkuptext.h"
#include "vpickeritems.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vsheetlaunchers.h"
#include "vurl.h"
#include "vwaitcursor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Filled when a picker closes, handed to the next one when it opens.
QStringList &ExpandedState()
{
    // Shared by all pickers and kept only while the program runs.
    static QStringList state;
    return state;
}

constexpr int kResultLimit = 63;

} // namespace

// The icon list belongs to one picker. The tree's icon source draws from it, and PrepareClose has
// the icons cached for its address forgotten.
struct VDlgSelectObject::FileIcons
{
    explicit FileIcons(const void *owner) : list(owner) {}
    VFileIconList list;
};

const QStringList &VDlgSelectObject::SavedExpandedState()
{
    return ExpandedState();
}

VDlgSelectObject::VDlgSelectObject(QString *result, int mode, QWidget *parent)
    : VHelpDialog(parent, kTemplateId)
    , m_result(result)
    , m_mode(mode)
{
    // Cleared at the start, so a cancelled dialog leaves an empty string, which PickFolder also
    // tests for.
    if (m_result)
        m_result->clear();
    setWindowTitle(QStringLiteral("Выбор папки или документа"));
    resize(380, 440);

    m_tree = new VAdminTreeCtrl(this);
    SetControlId(m_tree, kTreeId);
    m_tree->setHeaderHidden(true);

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(cancel, 2);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &VDlgSelectObject::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgSelectObject::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addLayout(buttons);

    // The tree lives on the main window's notices like the administration
    // tree, and shows the archive's folders (and their documents).
    if (const VClientContext *context = VClientContext::Instance())
        m_tree->SetOwnerWindow(context->MainWindowTarget());
    m_tree->InitImages();
    int32_t treeMode = VAdminTreeCtrl::ModeFolderRoots;
    // Any mode other than kFoldersAndDocuments shows folders only. The mode has to be set before
    // FillRoots builds the tree.
    if (m_mode != kFoldersAndDocuments)
        treeMode |= VAdminTreeCtrl::ModeFoldersOnly;
    m_tree->SetMode(treeMode);
    m_tree->SetCommandFallback([this](int id, InfoItem *) { return RunNodeCommand(id); });
    // The key the menu of a document names for its properties.
    m_tree->installEventFilter(this);
    m_fileIcons = std::make_unique<FileIcons>(this);
    // The lambda keeps a bare pointer, so m_fileIcons must not be replaced while the tree can
    // still ask for icons.
    m_tree->SetDocumentIconSource([icons = m_fileIcons.get()](const VDocumentRecord &document) {
        return icons->list.Icon(GetFileIconIndex(icons->list, &document, QString()));
    });
    {
        WaitCursor wait;
        m_tree->FillRoots();
    }
    const QStringList &state = ExpandedState();
    // The saved branches are reopened only after FillRoots has put the roots in.
    DeliverMessage(*m_tree, MakeMessage<&RWM_ADMIN_RESTORE_TREE>(VNoParam{}, &state));
}

VDlgSelectObject::~VDlgSelectObject()
{
    // Covers a dialog destroyed without being closed. After a normal close, the IsClosingDone
    // check makes this call do nothing.
    PrepareClose();
}

void VDlgSelectObject::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    LoadPlacement();
    raise();
    activateWindow();
    // Focus is set once the event loop runs again, after the dialog's own opening steps. With the
    // tree as context, the call is dropped if the tree is gone by then.
    QTimer::singleShot(0, m_tree, [tree = m_tree] { tree->setFocus(); });
}

bool VDlgSelectObject::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The key is swallowed only when the command was handled. Alt+Enter on a row without a
        // document, or Enter without Alt, goes on to the base class.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::AltModifier) && RunNodeCommand(VPickerCmd::DocumentProperties))
            return true;
    }
    return VHelpDialog::eventFilter(watched, event);
}

bool VDlgSelectObject::RunNodeCommand(int id)
{
    InfoItem *item = m_tree ? m_tree->ItemOf(m_tree->currentItem()) : nullptr;
    VDocumentRecord *record = item ? item->GetDocumentRecord() : nullptr;
    if (!record || (id != VPickerCmd::View && id != VPickerCmd::DocumentProperties))
        return false;
    // Both commands work on a copy, so the record held by the tree is not changed by reading it
    // again or by the sheet.
    VDocumentRecord copy = *record;
    if (id == VPickerCmd::DocumentProperties) {
        // The document may have gone, or its rights changed, since its folder
        // was listed: it is read again, and a refusal is told once rather
        // than by each page of the sheet over a document that is not there.
        if (VServerSession *session = VClientContext::CurrentSession()) {
            VRequestStatus status;
            bool read = false;
            {
                WaitCursor wait;
                read = session->GetDocument(record->GetHDoc(), 0, copy, status);
            }
            if (!read) {
                // The server's text is escaped so that characters such as < are shown as written
                // and not taken for markup. True is returned because the command was dealt with,
                // even though no sheet opened.
                AskUser(EscapeMarkup(status.GetText()), QString(), VMB::Ok | VMB::IconHand);
                return true;
            }
        }
        ShowDocPropertiesSheet(this, copy);
        return true;
    }
    WaitCursor wait;
    VDocManipulator operation;
    operation.OpenDocument(copy, VDocManipulator::ModeView, 1, 0);
    return true;
}

void VDlgSelectObject::accept()
{
    QTreeWidgetItem *node = m_tree ? m_tree->currentItem() : nullptr;
    InfoItem *item = node ? m_tree->ItemOf(node) : nullptr;
    QString reference;
    // The reference is cut to its first 63 characters. When the row has none, the dialog still
    // closes as accepted and the result stays empty.
    if (item && item->GetObjectReference(reference) && m_result)
        *m_result = reference.left(kResultLimit);
    VHelpDialog::accept();
}

void VDlgSelectObject::PrepareClose()
{
    if (IsClosingDone() || !m_tree)
        return;
    QStringList &state = ExpandedState();
    state.clear();
    // The open branches are saved before the base class does its closing work, while the tree is
    // still whole.
    DeliverMessage(*m_tree, MakeMessage<&RWM_ADMIN_SAVE_TREE>(VNoParam{}, &state));
    VHelpDialog::PrepareClose();
    if (m_fileIcons)
        ForgetImageListIcons(&m_fileIcons->list);
}

bool PickFolder(int32_t &hFolder, QWidget *parent)
{
    QString reference;
    VDlgSelectObject dialog(&reference, VDlgSelectObject::kFoldersOnly, parent);
    if (dialog.exec() != QDialog::Accepted || reference.isEmpty())
        return false;
    const VURL url(reference);
    int32_t hDoc = 0;
    int32_t folder = -1;
    // A reference that names a document is refused, even if it also names a folder. The handle
    // starts at -1, so a reference without a usable folder fails too, and hFolder is written only
    // on success.
    if (url.GetDocument(hDoc) || !url.GetFolder(folder) || folder < 0)
        return false;
    hFolder = folder;
    return true;
}
