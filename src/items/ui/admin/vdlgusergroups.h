#pragma once

#include "vhelpdialog.h"

#include <QList>

#include <cstdint>

class QListWidget;
class QListWidgetItem;
class QPushButton;

// The top-level groups a user belongs to and those it does not (dialog
// 542), with buttons that move a group between the two lists. OK stores
// the changed memberships on the server.
class VDlgUserGroups : public VHelpDialog
{
    Q_OBJECT
public:
    static constexpr int kTemplateId = 542;
    static constexpr int kOutsideListId = 3740;
    static constexpr int kMemberListId = 3741;
    static constexpr int kAddId = 3739;
    static constexpr int kRemoveId = 3742;
    static constexpr int kHeaderId = 3030;

    VDlgUserGroups(QWidget *parent, int32_t userId, const QString &userName);

    bool IsReadOnly() const { return m_readOnly; }
    bool IsChanged() const { return m_changed; }
    // Moves the first selected group of one list to the other.
    void MoveToMembers();
    void MoveToOutside();
    // The ids of the groups now in the member list, in list order.
    QList<int32_t> MemberIds() const;

protected:
    bool ValidateAndSave() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Fill();
    void Move(QListWidget *from, QListWidget *to);

    int32_t m_userId = 0;
    bool m_readOnly = false;
    bool m_changed = false;
    QList<int32_t> m_initialMembers;
    QList<int32_t> m_initialOutside;
    QListWidget *m_outside = nullptr;
    QListWidget *m_members = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
};
