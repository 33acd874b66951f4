/*
 * Shows the tree of users and groups as a modal picker and hands the picked node back through
 * pointers that the caller owns. The functions at the end build the dialog with different flags
 * and pointers, run it and use the result only after OK. Inside, OnInitDialog restores the kept
 * state and calls FillTree, and CollectResult reads the tree back into the caller's variables and
 * the kept state. That reading happens on OK, on closing and before the refill that the
 * connected-only switch causes. One static Kept serves all instances, so each use starts from what
 * the previous one left.
 */
#include "vdlguserdirectory.h"

#include "cmainframe.h"
#include "vadmintreectrl.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vidpair.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuseritems.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr int kUserDirectoryCommand = 32897;

const QString &NothingPickedText()
{
    static const QString text = QStringLiteral("Вы не выбрали пользователя или группу.");
    return text;
}

// Holds plain UTF-16 literals so that the table can be constexpr; OnInitDialog turns them into
// QString when it sorts and fills the combo box.
struct RightsSet
{
    const char16_t *text;
    int32_t value;
};

// The sets of rights as the rights dialog grants them.
constexpr RightsSet kRightsSets[] = {
    {u"полные права", 1},
    {u"только просмотр", 2},
    {u"просмотр и редактирование", 3},
    {u"редактирование и управление", 4},
};

// Reference is tested first and wins if both flags are set. Other bits, such as the 1 that some
// pickers pass, have no effect here.
int TemplateOf(int flags)
{
    if (flags & VDlgUserDirectory::Reference)
        return VDlgUserDirectory::kReferenceTemplateId;
    if (flags & VDlgUserDirectory::WithRights)
        return VDlgUserDirectory::kRightsTemplateId;
    return VDlgUserDirectory::kTemplateId;
}

void ErrorBox(const QString &text)
{
    AskUser(text, QString(), VMB::Ok | VMB::IconHand);
}

// Without a client context the reference is empty, and the tree then gets that as its owner.
VMessageTargetRef MainWindow()
{
    const VClientContext *context = VClientContext::Instance();
    return context ? context->MainWindowTarget() : VMessageTargetRef();
}

} // namespace

// A function-local static, made at the first call with the defaults of the struct. Callers get a
// reference, so what one dialog writes is what the next one reads.
VDlgUserDirectory::Kept &VDlgUserDirectory::KeptState()
{
    static Kept kept;
    return kept;
}

// Builds the controls and stores the caller's pointers, which must outlive the dialog; the tree is
// filled later, in OnInitDialog. m_rights stays null without WithRights, and later code tests it
// for that.
VDlgUserDirectory::VDlgUserDirectory(QWidget *parent, int32_t *idOut, VUserListEntry *rowOut,
                                     const VMessageTargetRef &owner, int flags, int32_t *rightsOut,
                                     bool startWithAllUsers, QList<int32_t> *ids)
    : VHelpDialog(parent, TemplateOf(flags))
    , m_idOut(idOut)
    , m_rowOut(rowOut)
    , m_owner(owner)
    , m_flags(flags)
    , m_rightsOut(rightsOut)
    , m_startWithAllUsers(startWithAllUsers)
    , m_ids(ids)
{
    setWindowTitle(QStringLiteral("Справочник пользователей"));
    const bool withRights = (flags & WithRights) != 0;
    const int height = withRights ? 470 : 430;
    resize(380, height);

    auto *label = new QLabel(QStringLiteral("Наберите имя или выберите из списка:"), this);
    label->setGeometry(10, 8, 360, 18);
    m_name = new QLineEdit(this);
    m_name->setGeometry(10, 28, 360, 24);
    SetControlId(m_name, kNameId);
    label->setBuddy(m_name);

    m_tree = new VAdminTreeCtrl(this);
    m_tree->setGeometry(10, 58, 360, 280);
    m_tree->setHeaderHidden(true);
    SetControlId(m_tree, kTreeId);

    m_connectedOnly = new QCheckBox(QStringLiteral("Показывать только подключенных пользователей"), this);
    m_connectedOnly->setGeometry(10, 344, 360, 22);
    SetControlId(m_connectedOnly, kConnectedOnlyId);

    // The row with the sets of rights moves the buttons from 376 down to 412; the height of 470
    // instead of 430 makes room for it.
    int buttonsTop = 376;
    if (withRights) {
        auto *rightsLabel = new QLabel(QStringLiteral("Набор прав:"), this);
        rightsLabel->setGeometry(10, 376, 90, 22);
        m_rights = new QComboBox(this);
        m_rights->setGeometry(100, 374, 270, 24);
        SetControlId(m_rights, kRightsId);
        rightsLabel->setBuddy(m_rights);
        buttonsTop = 412;
    }

    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    buttons->PlaceAt(370, buttonsTop);
    if (flags & Reference) {
        buttons->OkButton()->setText(QStringLiteral("Закрыть"));
        buttons->CancelButton()->hide();
    }

    SetSizingBorder(false);
    // textEdited and clicked are not emitted by setText or setChecked, so restoring the switch in
    // OnInitDialog does not start a refill.
    connect(m_name, &QLineEdit::textEdited, this, &VDlgUserDirectory::OnNameChanged);
    connect(m_connectedOnly, &QCheckBox::clicked, this, &VDlgUserDirectory::OnConnectedOnlyClicked);
}

VDlgUserDirectory::~VDlgUserDirectory()
{
    // The tree's subscriptions end before the dialog's other children go.
    delete m_tree;
    m_tree = nullptr;
}

// The switch must be set before FillTree, which reads it from the check box and writes it back to
// the kept state.
void VDlgUserDirectory::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    m_tree->SetOwnerWindow(m_owner);
    m_tree->InitImages();
    Kept &kept = KeptState();
    // The variant with rights remembers its switch separately. m_startWithAllUsers resets only the
    // value of the other variants.
    if (m_flags & WithRights) {
        m_connectedOnly->setChecked(kept.connectedOnlyWithRights != 0);
    } else {
        if (m_startWithAllUsers)
            kept.connectedOnly = 0;
        m_connectedOnly->setChecked(kept.connectedOnly != 0);
    }
    FillTree();
    if (m_rights) {
        // Sorted by the visible text, with the value carried as item data, so the selection goes
        // by findData and not by position. The default set 2 is "только просмотр", which comes
        // last in Russian order, at index 3.
        QList<RightsSet> sets(std::begin(kRightsSets), std::end(kRightsSets));
        std::sort(sets.begin(), sets.end(), [](const RightsSet &a, const RightsSet &b) {
            return QString::fromUtf16(a.text).localeAwareCompare(QString::fromUtf16(b.text)) < 0;
        });
        for (const RightsSet &set : sets)
            m_rights->addItem(QString::fromUtf16(set.text), set.value);
        m_rights->setCurrentIndex(m_rights->findData(kept.rightsSet));
    }
    m_name->setFocus();
}

VLResult VDlgUserDirectory::SendToTree(const VWindowMessage &message)
{
    return m_tree ? DeliverMessage(*m_tree, message) : 0;
}

// Rebuilds the tree in a fixed order: mode, roots, expanded groups, check marks, selection. The
// later steps work on nodes that the earlier ones create.
void VDlgUserDirectory::FillTree()
{
    WaitCursor wait;
    Kept &kept = KeptState();
    const int32_t connectedOnly = m_connectedOnly->isChecked() ? 1 : 0;
    if (m_flags & WithRights)
        kept.connectedOnlyWithRights = connectedOnly;
    else
        kept.connectedOnly = connectedOnly;
    int32_t mode = VAdminTreeCtrl::ModeDirectory | VAdminTreeCtrl::ModeUsersRoot;
    if (m_ids)
        mode |= VAdminTreeCtrl::ModeCheckBoxes;
    if (connectedOnly)
        mode |= VAdminTreeCtrl::ModeConnectedOnly;
    m_tree->SetMode(mode);
    m_tree->FillRoots();
    // A copy, so that the list being restored from stays the same whatever happens to the kept
    // state meanwhile.
    const QStringList expanded = kept.expandedGroups;
    SendToTree(MakeMessage<&RWM_ADMIN_RESTORE_TREE>(&expanded));

    if (m_ids) {
        VServerSession *session = VClientContext::CurrentSession();
        QList<VUserListEntry> rows;
        QList<VIdPair> pairs;
        VRequestStatus status;
        if (!session || !session->GetUsersAndGroups(rows, pairs, status)) {
            ErrorBox(session ? status.GetText() : QString());
            return;
        }
        const bool everyoneExists = std::any_of(rows.begin(), rows.end(), [](const VUserListEntry &row) {
            return row.GetId() == VAdmin::kEveryoneGroup;
        });
        QStringList groups;
        int32_t selectId = 0;
        // A pair holds the group first and the member second. If ids 5 and 9 are both members of
        // kEveryoneGroup, the group's key is added once and selectId ends as 9, the last match.
        for (const int32_t id : std::as_const(*m_ids)) {
            const bool inEveryone = std::any_of(pairs.begin(), pairs.end(), [id](const VIdPair &pair) {
                return pair.GetFirst() == VAdmin::kEveryoneGroup && pair.GetSecond() == id;
            });
            if (everyoneExists && inEveryone) {
                const QString everyone = QStringLiteral("U%1").arg(VAdmin::kEveryoneGroup);
                if (!groups.contains(everyone))
                    groups.append(everyone);
                selectId = id;
            }
        }
        SendToTree(MakeMessage<&RWM_ADMIN_RESTORE_TREE>(&groups));
        m_tree->CheckIds(*m_ids);
        if (selectId != 0)
            m_tree->SelectMemberOf(selectId, VAdmin::kEveryoneGroup);
    }
    // Runs last, so the kept pick replaces the selection made for the id list. The group is needed
    // too, because one user can be a member of several groups; a lastId of 0 means that nothing
    // was kept.
    if (kept.lastId != 0)
        m_tree->SelectMemberOf(kept.lastId, kept.lastGroup);
}

void VDlgUserDirectory::OnNameChanged(const QString &text)
{
    // The message carries only the address of this string, so it has to live through both sends.
    const QString lower = text.toLower();
    // Twice: the first search may open the group the name is in, the
    // second then finds the node in its loaded members.
    SendToTree(MakeMessage<&RWM_ADMIN_SEARCH_USERGROUP>(&lower));
    SendToTree(MakeMessage<&RWM_ADMIN_SEARCH_USERGROUP>(&lower));
}

// The nodes are about to be deleted, so the pick, the expanded groups and the check marks are
// collected first, and FillTree puts them back. Quiet, because having nothing picked is no mistake
// at this point.
void VDlgUserDirectory::OnConnectedOnlyClicked()
{
    setUpdatesEnabled(false);
    CollectResult(true);
    m_tree->DeleteAllNodes();
    FillTree();
    setUpdatesEnabled(true);
}

// Clears the earlier result before it reads the tree, so a return of 0 leaves the caller's id and
// rights at 0 and the kept pick forgotten. It also runs on Cancel and before a refill, which means
// that the caller's variables can change without OK; callers must look at the result of exec()
// first.
int VDlgUserDirectory::CollectResult(bool quiet)
{
    Kept &kept = KeptState();
    kept.lastId = 0;
    kept.lastGroup = 0;
    kept.expandedGroups.clear();
    if (m_idOut)
        *m_idOut = 0;
    if (m_rightsOut)
        *m_rightsOut = 0;
    // The tree keeps the listed ids it never showed.
    if (m_ids)
        m_tree->GetCheckedIds(*m_ids);

    QTreeWidgetItem *node = m_tree->currentItem();
    InfoItem *item = node ? m_tree->ItemOf(node) : nullptr;
    // Null when there is no current node, when the node has no item, or when the item has no
    // identity.
    const int32_t *identity = item ? item->GetIdentity() : nullptr;
    if (!identity) {
        // With the id list the checked nodes are the answer.
        if (!(m_ids && !node)) {
            if (!quiet)
                ErrorBox(NothingPickedText());
            return 0;
        }
    } else {
        if (m_idOut)
            *m_idOut = *identity;
        kept.lastId = *identity;
        // Without a parent identity lastGroup keeps the 0 set above.
        if (const int32_t *parent = item->GetParentIdentity())
            kept.lastGroup = *parent;
        // The class name guards the static_cast, since only these items carry a row. For other
        // items the caller's row stays as it was.
        const QString itemClass = item->GetClassName();
        if (m_rowOut &&
            (itemClass == QLatin1String("UserInfoItem") || itemClass == QLatin1String("GroupInfoItem")))
            *m_rowOut = static_cast<UserInfoItem *>(item)->Row();
        // With no choice in the combo box the caller keeps the 0 set above and the remembered set
        // is not overwritten.
        if (m_rightsOut && m_rights && m_rights->currentIndex() >= 0) {
            *m_rightsOut = m_rights->currentData().toInt();
            kept.rightsSet = *m_rightsOut;
        }
    }
    SendToTree(MakeMessage<&RWM_ADMIN_SAVE_TREE>(&kept.expandedGroups));
    return 1;
}

// Reading mode has no result to give and passes without looking at the tree. Otherwise false means
// that nothing was picked and the user has been told.
bool VDlgUserDirectory::ValidateAndSave()
{
    if (m_flags & Reference)
        return true;
    return CollectResult(false) == 1;
}

// Collecting clears the kept values before reading, so it is skipped when the tree has no users
// root and there would be nothing to read back.
void VDlgUserDirectory::PrepareClose()
{
    // Every way out keeps what the directory showed, Cancel too.
    if (!IsClosingDone() && m_tree && m_tree->UsersRootNode())
        CollectResult(true);
    VHelpDialog::PrepareClose();
}

// --- the pickers -----------------------------------------------------------------------------

namespace VUserDirectory {

// id and name are written only after OK with a nonzero pick. When the row brings no display name,
// the name is looked up by the id.
bool PickOne(QWidget *parent, int32_t &id, QString &name)
{
    int32_t picked = 0;
    VUserListEntry row;
    VDlgUserDirectory dialog(parent, &picked, &row, MainWindow(), 0);
    if (dialog.exec() != QDialog::Accepted || picked == 0)
        return false;
    id = picked;
    name = row.GetDisplayName();
    if (name.isEmpty())
        GetUserGroupName(VClientContext::CurrentSession(), id, name);
    return true;
}

bool PickWithRights(QWidget *parent, int32_t &id, int &rightsSet)
{
    int32_t picked = 0;
    int32_t rights = 0;
    VUserListEntry row;
    // The value 1 is the callers' habit and means nothing to the directory.
    VDlgUserDirectory dialog(parent, &picked, &row, MainWindow(), VDlgUserDirectory::WithRights | 1, &rights);
    if (dialog.exec() != QDialog::Accepted || picked == 0)
        return false;
    id = picked;
    rightsSet = rights;
    return true;
}

// The flag 1 is neither Reference (2) nor WithRights (4), so the dialog takes the plain template
// and has no combo box.
bool PickSubject(QWidget *parent, int32_t &id)
{
    int32_t picked = 0;
    VUserListEntry row;
    VDlgUserDirectory dialog(parent, &picked, &row, MainWindow(), 1);
    if (dialog.exec() != QDialog::Accepted || picked == 0)
        return false;
    id = picked;
    return true;
}

// Works on a copy, because CollectResult rewrites the list on Cancel as well. picked is not
// tested: the checked nodes are the answer, and an empty list is a valid one.
bool PickMany(QWidget *parent, QList<int32_t> &ids)
{
    int32_t picked = 0;
    VUserListEntry row;
    QList<int32_t> chosen = ids;
    VDlgUserDirectory dialog(parent, &picked, &row, MainWindow(), 0, nullptr, false, &chosen);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ids = chosen;
    return true;
}

// The null pointers make CollectResult skip the outputs when the dialog closes, while the kept
// state is still updated.
void ShowReference(QWidget *parent)
{
    VDlgUserDirectory dialog(parent, nullptr, nullptr, MainWindow(), VDlgUserDirectory::Reference);
    dialog.exec();
}

// The parent is looked up when the command runs, not at installation, so the main frame need not
// exist yet.
void Install()
{
    CMainFrame::SetCommandHandler(kUserDirectoryCommand, [] {
        QWidget *parent = CMainFrame::Instance();
        ShowReference(parent ? parent : QApplication::activeWindow());
    });
}

void Uninstall()
{
    CMainFrame::SetCommandHandler(kUserDirectoryCommand, nullptr);
}

} // namespace VUserDirectory
