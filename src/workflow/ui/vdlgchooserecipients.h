#pragma once

#include <QDialog>
#include <QList>

#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;

// The choice of users and groups a message goes to: the archive's users
// and groups as a tree (a group opens to its members), each with a box.
// On OK the ids list holds the ticked ones in tree order, each once.
class VDlgChooseRecipients : public QDialog
{
    Q_OBJECT
public:
    VDlgChooseRecipients(QList<int32_t> &ids, QWidget *parent = nullptr);

    static constexpr int kTreeId = 3060;

    void accept() override;

private:
    void AddMembers(QTreeWidgetItem *parent, int32_t groupId);
    void OnExpanded(QTreeWidgetItem *item);

    QList<int32_t> &m_ids;
    QList<int32_t> m_initial;
    QTreeWidget *m_tree = nullptr;
};
