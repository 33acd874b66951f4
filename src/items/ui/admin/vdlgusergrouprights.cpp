/*
 * Lists the resources on which one user or group has rights and saves changes made to them with
 * the apply button. The dialog owns a FolderWithRightsRoot, and BuildRoot creates it and passes it
 * to the list in a typed message. Messages that arrive in HandleWindowMessage ask for that root,
 * enable the apply button and show the progress of filling. The class at the end opens this dialog
 * and VDlgRightsOnObject for code that goes through VRightsDialogs, once InstallRightsDialogs has
 * registered it.
 */
#include "vdlgusergrouprights.h"

#include "vadminimages.h"
#include "vadminlistctrl.h"
#include "vclientcontext.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vdlgrightsonobject.h"
#include "vrightsitems.h"
#include "vtypedmessages.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vuserrecords.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VDlgUserGroupRights::VDlgUserGroupRights(int32_t subject, QWidget *parent, VFrameTimerClock *clock)
    : VHelpDialog(parent, kTemplateId)
    , m_subject(subject)
{
    setObjectName(QStringLiteral("VDlgUserGroupRights"));
    setWindowTitle(QStringLiteral("Ресурсы, доступные пользователю/группе"));
    m_icon = new QLabel(this);
    SetControlId(m_icon, kIconId);
    m_title = new QLineEdit(this);
    m_title->setReadOnly(true);
    SetControlId(m_title, kTitleId);
    m_list = new VAdminListCtrl(this, clock);
    SetControlId(m_list, kListId);
    m_list->SetViewName(QStringLiteral("VDlgUserGroupRights"));
    m_expand = new QCheckBox(QStringLiteral("Раскрыть ресурсы групп"), this);
    SetControlId(m_expand, kExpandGroupsId);
    m_count = new QLineEdit(this);
    m_count->setReadOnly(true);
    m_count->setMinimumWidth(90);
    SetControlId(m_count, kCountId);
    m_apply = new QPushButton(QStringLiteral("Применить"), this);
    SetControlId(m_apply, kApplyId);
    // Push buttons in a QDialog are auto-default unless told otherwise and would take Enter when
    // focused; switching this off leaves Enter to Ok.
    m_apply->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    SetControlId(cancel, 2);
    cancel->setAutoDefault(false);
    auto *help = new QPushButton(QStringLiteral("Помощь"), this);
    SetControlId(help, kHelpButtonId);
    help->setAutoDefault(false);

    connect(m_expand, &QCheckBox::clicked, this, &VDlgUserGroupRights::OnExpandGroups);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Only a successful save sends the root to the list again and disables the button. After a
        // failed one it stays enabled, so the user can try again.
        if (m_root && m_root->SaveRights()) {
            SendTyped<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(m_list->Ref(), 0, static_cast<InfoItem *>(m_root.get()));
            m_apply->setEnabled(false);
        }
    });
    connect(ok, &QPushButton::clicked, this, &VDlgUserGroupRights::accept);
    connect(cancel, &QPushButton::clicked, this, &VDlgUserGroupRights::reject);
    connect(help, &QPushButton::clicked, this,
            [] { ShowHelpTopic(kTemplateId, QStringLiteral("Ресурсы, доступные пользователю/группе")); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_title, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_expand);
    bottom->addWidget(MakeRightsLegend(this), 1);
    bottom->addWidget(m_count);
    for (QPushButton *b : {m_apply, ok, cancel, help})
        bottom->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(900, 440);
}

// The list holds a plain pointer to the root. Members are destroyed after this body and child
// widgets later still, so without the explicit delete the list would outlive m_root.
VDlgUserGroupRights::~VDlgUserGroupRights()
{
    delete m_list;
    m_list = nullptr;
}

QWidget *VDlgUserGroupRights::GetEmbeddedList() const
{
    return m_list;
}

QString VDlgUserGroupRights::TitleText() const
{
    return m_title->text();
}

void VDlgUserGroupRights::OnInitDialog()
{
    VHelpDialog::OnInitDialog();
    AllowResize(true, true);
    m_apply->setEnabled(false);
    VUserInfo user;
    // A blank full name falls back to the short name. If the lookup fails, the title and icon stay
    // empty, but the list is still built.
    if (GetUserInfo(VClientContext::CurrentSession(), m_subject, user, true)) {
        const QString name = user.GetFullName().trimmed().isEmpty() ? user.GetName() : user.GetFullName();
        SetTextFromStart(m_title, QStringLiteral("Ресурсы, доступные пользователю/группе: ") + name);
        m_icon->setPixmap(AdminListImages().value(user.IsGroup() ? 1 : 0).pixmap(32, 32));
    }
    // The list gets its mode and Init before BuildRoot sends it the first root.
    m_list->SetMode(VAdminListCtrl::kModeInDialog);
    m_list->Init();
    LoadPlacement();
    BuildRoot();
}

// The list is first given a null item, because assigning m_root destroys the old root it still
// points to. The new root is initialised before the list sees it.
void VDlgUserGroupRights::BuildRoot()
{
    SendTyped<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(m_list->Ref(), 0, nullptr);
    m_root = std::make_unique<FolderWithRightsRoot>();
    m_root->Init(m_subject, 0, Ref(), !m_expandGroups);
    SendTyped<&RWM_ADMIN_TREE_ITEM_IN_DIALOG_SELECTED>(m_list->Ref(), 0, static_cast<InfoItem *>(m_root.get()));
}

// m_expandGroups decides and the box follows it, so a direct call keeps the two in step.
// setChecked does not emit clicked, so this does not call itself again.
void VDlgUserGroupRights::OnExpandGroups()
{
    m_expandGroups = !m_expandGroups;
    m_expand->setChecked(m_expandGroups);
    BuildRoot();
}

// Returns 0 for messages that the dialog does not handle.
VLResult VDlgUserGroupRights::HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam)
{
    if (ReadMessage<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(id, wParam, lParam))
        return MakeAnswer<&RWM_ADMIN_GET_BASE_ITEM_FROM_STRING>(m_root.get());
    if (ReadMessage<&RWM_ADMIN_IS_DIRTY_NOW>(id, wParam, lParam)) {
        m_apply->setEnabled(true);
        return 1;
    }
    if (const auto filled = ReadMessage<&RWM_ADMIN_LIST_ITEM_IS_BEING_FILLED>(id, wParam, lParam)) {
        // wParam counts from zero: 4 with an lParam of 20 shows "5 из 20".
        m_count->setText(QStringLiteral("%1 из %2").arg(filled->wParam + 1).arg(filled->lParam));
        return 1;
    }
    return 0;
}

namespace {

// Both methods block until their dialog closes and give true only for OK. The active window is the
// parent, so a dialog opened from another one lies above it.
class VRightsWindowDialogs final : public VRightsDialogs
{
public:
    bool ObjectRights(const QString &name, bool isDocument, int32_t handle) override
    {
        VDlgRightsOnObject dialog(name, isDocument, handle, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
    bool SubjectResources(int32_t subjectId) override
    {
        VDlgUserGroupRights dialog(subjectId, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
};

} // namespace

void InstallRightsDialogs(bool install)
{
    // Static, because only its address is registered and must stay valid after this function
    // returns.
    static VRightsWindowDialogs dialogs;
    VRightsDialogs::SetInstance(install ? &dialogs : nullptr);
}
