#pragma once

#include "infoitem.h"
#include "vhooks.h"

#include <QList>
#include <QString>

#include <cstdint>

class VUserInfo;

// What the user and group items need of the administration tree beyond
// inserting nodes: walking, reloading and marking the nodes they own.
class VAdminItemTree : public VItemTree
{
public:
    // The item of a node, null when it has none.
    virtual InfoItem *NodeItem(VTreeNode node) const = 0;
    virtual VTreeNode ParentNode(VTreeNode node) const = 0;
    virtual QList<VTreeNode> ChildNodes(VTreeNode node) const = 0;
    // Drops the children of a node and has its item load them again once;
    // 0 when the item had them already.
    virtual int LoadNodeChildren(VTreeNode node) = 0;
    // The item forgets what it read, its children are loaded again and the
    // selection is announced again (the list refills).
    virtual void RefreshNode(VTreeNode node) = 0;
    virtual void InsertPlaceholder(VTreeNode node) = 0;
    virtual void SetNodeText(VTreeNode node, const QString &text) = 0;
    virtual void SetNodeBold(VTreeNode node, bool bold) = 0;
    virtual void ExpandNode(VTreeNode node, bool expand) = 0;
    virtual bool IsNodeExpanded(VTreeNode /*node*/) const { return false; }
    virtual void SelectNode(VTreeNode node) = 0;
    // Check boxes: state 2 checked, 1 empty.
    virtual void SetNodeCheck(VTreeNode node, bool checked) = 0;
    // Selects the node and lets the user edit its label; the edit ends in
    // the item's Rename.
    virtual void EditNodeLabel(VTreeNode /*node*/) {}
    // The users root, null when the tree has none.
    virtual InfoItem *UsersRootItem() const = 0;
};

// The windows the user and group items open: the items stay free of window
// code, the administration windows register the dialogs at start-up and the
// tests put their own answers in.
class VAdminDialogs
{
public:
    virtual ~VAdminDialogs() = default;
    // The group's properties; flags bit 1 locks the name. True after OK, with
    // the record changed.
    virtual bool GroupProperties(VUserInfo &record, int flags) = 0;
    // The user's properties; mode 0 edit, 1 a new user, 2 view only. The
    // caption names the group a new user joins (empty: none).
    virtual bool UserProperties(VUserInfo &record, int mode, const QString &caption) = 0;
    // The groups of a user; true when the memberships changed.
    virtual bool GroupsOfUser(int32_t userId) = 0;

    static VHookSlot<VAdminDialogs *> &Hook();
    static VAdminDialogs *Instance();
    static void SetInstance(VAdminDialogs *dialogs);
};

namespace VAdmin {
// Ids with a fixed role.
inline constexpr int32_t kEveryoneGroup = 2;
inline constexpr int32_t kAdministrator = 5;
inline constexpr int32_t kTopLevel = -1;

// The session is in administrator mode (the flag of its login answer).
bool IsAdministratorSession();
// The logged-in user is the administrator himself (user 5).
bool IsUserFive();
} // namespace VAdmin
