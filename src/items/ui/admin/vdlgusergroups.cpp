/*
 * Edits the groups that one user belongs to, by moving them between a list of memberships and a
 * list of the other groups. The constructor fills both lists from the server and remembers the
 * starting division. Moves change only the lists and set m_changed; nothing is sent until
 * ValidateAndSave compares the member list with the starting one. It then sends the differences
 * and drops the cached data they affect. Without an administrator session the dialog only shows
 * the groups.
 */
#include "vdlgusergroups.h"

#include "vadminimages.h"
#include "vadminitemtree.h"
#include "vaskuser.h"
#include "vclientcontext.h"
#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vrequeststatus.h"
#include "vserversession.h"
#include "vuseritems.h"
#include "vuihelpers.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// ValidateAndSave neither removes VAdmin::kAdministrator from this group nor adds it.
constexpr int32_t kAdministratorsGroup = 1;

} // namespace

// m_readOnly is settled once, here; Move, eventFilter and ValidateAndSave all rely on it.
VDlgUserGroups::VDlgUserGroups(QWidget *parent, int32_t userId, const QString &userName)
    : VHelpDialog(parent, kTemplateId)
    , m_userId(userId)
    , m_readOnly(!VAdmin::IsAdministratorSession())
{
    setWindowTitle(QStringLiteral("Группы, в которые входит пользователь"));
    SetSizingBorder(false);
    resize(520, 340);
    auto *header = new QLineEdit(this);
    header->setReadOnly(true);
    header->setGeometry(12, 10, 496, 24);
    QString text = QStringLiteral("Пользователь: %1").arg(userName);
    if (m_readOnly)
        text += QStringLiteral(" (в режиме только для просмотра)");
    SetTextFromStart(header, text);
    SetControlId(header, kHeaderId);

    const auto list = [this](int x, const QString &caption, int id) {
        auto *label = new QLabel(caption, this);
        label->setGeometry(x, 42, 200, 18);
        auto *widget = new QListWidget(this);
        widget->setGeometry(x, 62, 200, 222);
        // Sorting is done by the widget, so a moved item lands in its place by name and row
        // numbers are not stable between moves.
        widget->setSortingEnabled(true);
        widget->installEventFilter(this);
        SetControlId(widget, id);
        label->setBuddy(widget);
        return widget;
    };
    m_members = list(12, QStringLiteral("Входит в группы:"), kMemberListId);
    m_outside = list(308, QStringLiteral("Не входит в группы:"), kOutsideListId);
    m_add = new QPushButton(QStringLiteral("<-Добавить"), this);
    m_add->setGeometry(220, 130, 80, 26);
    SetControlId(m_add, kAddId);
    m_remove = new QPushButton(QStringLiteral("Удалить->"), this);
    m_remove->setGeometry(220, 166, 80, 26);
    SetControlId(m_remove, kRemoveId);
    m_add->setEnabled(!m_readOnly);
    m_remove->setEnabled(!m_readOnly);
    connect(m_add, &QPushButton::clicked, this, &VDlgUserGroups::MoveToMembers);
    connect(m_remove, &QPushButton::clicked, this, &VDlgUserGroups::MoveToOutside);
    connect(m_outside, &QListWidget::itemDoubleClicked, this, &VDlgUserGroups::MoveToMembers);
    connect(m_members, &QListWidget::itemDoubleClicked, this, &VDlgUserGroups::MoveToOutside);
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    buttons->PlaceAt(508, 302);
    Fill();
    m_outside->setFocus();
}

// Without a session both lists stay empty. A group is added to exactly one list, and its id to the
// matching starting list.
void VDlgUserGroups::Fill()
{
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return;
    WaitCursor wait;
    QList<VUserListEntry> groups;
    VRequestStatus status;
    if (!session->GetGroupMembers(VAdmin::kTopLevel, groups, status)) {
        AskUser(status.GetText(), QString(), VMB::Ok);
        return;
    }
    const QIcon image = AdminListImages().value(VAdminImage::ListGroup);
    for (const VUserListEntry &group : groups) {
        if (!group.IsGroup())
            continue;
        VUserInfo record;
        // Groups that are read-only or whose record cannot be read appear in neither list, so
        // saving cannot touch them.
        if (!GetUserInfo(session, group.GetId(), record, true) || VUserFields::IsReadOnly(record))
            continue;
        QList<VUserListEntry> members;
        // Membership is unknown here. Guessing a side could later send a change that the user did
        // not make, so the group is left out.
        if (!session->GetGroupMembers(group.GetId(), members, status)) {
            AskUser(status.GetText(), QString(), VMB::Ok);
            continue;
        }
        const bool member = std::any_of(members.begin(), members.end(),
                                        [this](const VUserListEntry &row) { return row.GetId() == m_userId; });
        auto *item = new QListWidgetItem(image, group.GetDisplayName());
        // The id travels with the item, because sorting and moving change its row. Move ignores
        // items whose id is 0.
        item->setData(Qt::UserRole, group.GetId());
        (member ? m_members : m_outside)->addItem(item);
        (member ? m_initialMembers : m_initialOutside).append(group.GetId());
    }
}

// Takes the first selected item, or the current one when none is selected. takeItem gives up
// ownership and addItem passes it to the other list, so the item must not be dropped in between.
void VDlgUserGroups::Move(QListWidget *from, QListWidget *to)
{
    if (m_readOnly)
        return;
    QList<QListWidgetItem *> selected = from->selectedItems();
    QListWidgetItem *item = selected.isEmpty() ? from->currentItem() : selected.first();
    if (!item || item->data(Qt::UserRole).toInt() == 0)
        return;
    const int row = from->row(item);
    from->takeItem(row);
    if (from->count() > 0) {
        // Keeps a neighbour current so that moves can be repeated. With five items and row 4
        // taken, four remain and min(4, 3) selects the new last row.
        from->setCurrentRow(std::min(row, from->count() - 1));
    }
    to->addItem(item);
    // Stays set even if the group is moved back; the comparison in ValidateAndSave then finds
    // nothing to send for it.
    m_changed = true;
}

void VDlgUserGroups::MoveToMembers()
{
    Move(m_outside, m_members);
}

void VDlgUserGroups::MoveToOutside()
{
    Move(m_members, m_outside);
}

QList<int32_t> VDlgUserGroups::MemberIds() const
{
    QList<int32_t> ids;
    for (int i = 0; i < m_members->count(); ++i)
        ids.append(m_members->item(i)->data(Qt::UserRole).toInt());
    return ids;
}

// The list that gets the focus decides the direction: only the button that moves items out of it
// is enabled. Focus on a button is not watched, so clicking one does not change this. The event
// goes on to the base class and is not consumed.
bool VDlgUserGroups::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && !m_readOnly) {
        m_add->setEnabled(watched == m_outside);
        m_remove->setEnabled(watched == m_members);
    }
    return VHelpDialog::eventFilter(watched, event);
}

// Only the memberships that changed are sent: a group the user stays in is
// not left and joined again.
bool VDlgUserGroups::ValidateAndSave()
{
    if (!m_changed || m_readOnly)
        return true;
    VServerSession *session = VClientContext::CurrentSession();
    if (!session)
        return true;
    WaitCursor wait;
    const QList<int32_t> now = MemberIds();
    const bool administrator = m_userId == VAdmin::kAdministrator;
    VRequestStatus status;
    // With starting groups 3 and 5 and present groups 5 and 8, this loop removes 3, the next one
    // adds 8, and 5 is left alone. A refused request is reported and the loop goes on to the other
    // groups.
    for (const int32_t group : std::as_const(m_initialMembers)) {
        if (now.contains(group) || (administrator && group == kAdministratorsGroup))
            continue;
        if (session->RemoveGroupMember(m_userId, group, status))
            InvalidateUserGroupCaches(group);
        else
            AskUser(QStringLiteral("Не могу {b}удалить{n} ссылку на пользователя из группы!"), QString(), VMB::Ok);
    }
    for (const int32_t group : now) {
        if (m_initialMembers.contains(group) || (administrator && group == kAdministratorsGroup))
            continue;
        if (session->AddGroupMember(m_userId, VAdmin::kEveryoneGroup, group, status))
            InvalidateUserGroupCaches(group);
        else
            AskUser(QStringLiteral("Не могу {b}добавить{n} ссылку на пользователя в группу!"), QString(), VMB::Ok);
    }
    // Each changed group was invalidated above; the user's own entry and the member lists follow
    // once all requests are done.
    InvalidateUserGroupCaches(m_userId);
    ClearGroupMembersCache();
    return true;
}
