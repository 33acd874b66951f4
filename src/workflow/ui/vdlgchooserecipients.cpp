/*
 * Shows users and groups as a tree of boxes and turns the ticks into a list of ids when the dialog
 * is accepted. The constructor loads the top level through AddMembers, and OnExpanded loads a
 * group's members the first time it opens, so unopened groups cost no lookup. The caller's list is
 * held by reference and must outlive the dialog; it is written in accept() alone, so a cancel
 * leaves it as it was.
 */
#include "vdlgchooserecipients.h"

#include "vcontrolid.h"
#include "vdialogbuttonrow.h"
#include "vuserrecords.h"
#include "vusergroupcache.h"
#include "vwaitcursor.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;

} // namespace

VDlgChooseRecipients::VDlgChooseRecipients(QList<int32_t> &ids, QWidget *parent)
    : QDialog(parent)
    , m_ids(ids)
    , m_initial(ids)
{
    setWindowTitle(QStringLiteral("Пользователи"));
    resize(360, 420);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Отметьте пользователей и группы:"), this));
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    SetControlId(m_tree, kTreeId);
    layout->addWidget(m_tree);
    auto *buttons = new VDialogButtonRow(this, VDialogButtonRow::Ok | VDialogButtonRow::Cancel);
    layout->addWidget(buttons);
    connect(m_tree, &QTreeWidget::itemExpanded, this, &VDlgChooseRecipients::OnExpanded);
    // A double click or Enter on a name ticks it as a click on its box does.
    connect(m_tree, &QTreeWidget::itemActivated, this, [](QTreeWidgetItem *item, int) {
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    WaitCursor wait;
    AddMembers(m_tree->invisibleRootItem(), -1);
}

// Used for the top level (group id -1) and for each opened group. When the lookup fails, the
// parent simply stays without children.
void VDlgChooseRecipients::AddMembers(QTreeWidgetItem *parent, int32_t groupId)
{
    QList<VUserListEntry> members;
    if (!GetGroupMembersCached(groupId, members, true))
        return;
    for (const VUserListEntry &member : members) {
        auto *item = new QTreeWidgetItem(parent, {member.GetDisplayName()});
        item->setData(0, kIdRole, member.GetId());
        item->setData(0, kGroupRole, member.IsGroup());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The tick comes from the choice the dialog opened with, not from boxes changed since. A
        // user who belongs to two groups gets two separate boxes.
        item->setCheckState(0, m_initial.contains(member.GetId()) ? Qt::Checked : Qt::Unchecked);
        if (member.IsGroup())
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

void VDlgChooseRecipients::OnExpanded(QTreeWidgetItem *item)
{
    if (!item->data(0, kGroupRole).toBool() || item->data(0, kFilledRole).toBool())
        return;
    // Marked before loading, so closing and reopening a group neither asks again nor adds its
    // members twice.
    item->setData(0, kFilledRole, true);
    WaitCursor wait;
    AddMembers(item, item->data(0, kIdRole).toInt());
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void VDlgChooseRecipients::accept()
{
    QList<int32_t> chosen;
    QList<int32_t> shown;
    // The walk takes one whole level before the next. With group 5 holding user 7, followed by
    // user 9 at the top, and all three ticked, the result is 5, 9, 7.
    QList<QTreeWidgetItem *> pending{m_tree->invisibleRootItem()};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *item = pending.takeFirst();
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem *child = item->child(i);
            const int32_t id = child->data(0, kIdRole).toInt();
            shown.append(id);
            if (child->checkState(0) == Qt::Checked && !chosen.contains(id))
                chosen.append(id);
            pending.append(child);
        }
    }
    // A choice made earlier inside a group that was not opened stays.
    for (const int32_t id : m_initial) {
        // With 4 and 8 chosen earlier and 8 inside a closed group, unticking 4 leaves just 8: 4
        // was shown and unticked, 8 was never shown.
        if (!shown.contains(id) && !chosen.contains(id))
            chosen.append(id);
    }
    m_ids = chosen;
    QDialog::accept();
}
