#pragma once

#include "infoitem.h"
#include "vadminitemtree.h"
#include "vuserrecords.h"

#include <QList>
#include <QSet>

#include <cstdint>
#include <memory>
#include <optional>

class VIdPair;

// Command ids of the administration menus.
namespace VAdminCmd {
inline constexpr int Create = 32779;
inline constexpr int CreateGroup = 32780;
inline constexpr int RemoveFromGroup = 32781;
inline constexpr int DeleteCompletely = 32782;
inline constexpr int Rights = 32783;
inline constexpr int Duplicate = 32784;
inline constexpr int ExportToExcel = 32785;
inline constexpr int GotoObject = 32786;
inline constexpr int Groups = 32787;
inline constexpr int ImportAccounts = 32788;
inline constexpr int Rename = 32789;
inline constexpr int ShowAllInGroup = 32791;
inline constexpr int Properties = 32792;
inline constexpr int WorkLogs = 32816;
inline constexpr int Refresh = 32865;
inline constexpr int RenameF2 = 32871;
inline constexpr int SendMessage = 32885;
} // namespace VAdminCmd

// Images of the administration tree and list, by their place in the lists.
namespace VAdminImage {
inline constexpr int TreeUser = 0;
inline constexpr int TreeFolder = 1;
inline constexpr int TreeFolderOpen = 2;
inline constexpr int TreeSecurityRoot = 3;
inline constexpr int TreeSecurityClass = 4;
inline constexpr int TreeAccessType = 5;
inline constexpr int TreeGroup = 6;
inline constexpr int TreeUsersRoot = 7;
inline constexpr int ListUser = 0;
inline constexpr int ListGroup = 1;
inline constexpr int ListFolder = 2;
inline constexpr int ListDocument = 3;
// A work-log entry that names neither a document nor a folder.
inline constexpr int ListLogEntry = 7;
} // namespace VAdminImage

// The mode word the users root hands to every node it makes.
namespace VUserMode {
inline constexpr int32_t ConnectedOnly = 0x1;
inline constexpr int32_t CheckBoxes = 0x200;
inline constexpr int32_t Selection = 0x1000;
} // namespace VUserMode

// The thirteen columns of users and groups.
namespace VUserColumn {
inline constexpr int32_t Name = 200;
inline constexpr int32_t FullName = 201;
inline constexpr int32_t Description = 202;
inline constexpr int32_t Id = 203;
inline constexpr int32_t Group = 204;
inline constexpr int32_t Type = 205;
inline constexpr int32_t Priority = 206;
inline constexpr int32_t MaxConnections = 207;
inline constexpr int32_t Email = 208;
inline constexpr int32_t MailAddress = 209;
inline constexpr int32_t Icq = 210;
inline constexpr int32_t Pager = 211;
inline constexpr int32_t PagingCompany = 212;
} // namespace VUserColumn
// Appends the thirteen column descriptors; their caption strings are the
// ids 64300 + (column id - 200) of the string table.
int SetupUserColumns(ListColumns &columns);
// The caption of a column descriptor (caption and tool tip split at "@").
QString UserColumnCaption(int32_t titleStringId);

// The record's fields the list shows and the dialogs edit. The record keeps
// type, priority and connection limit in its first three further values and
// the member count and read-only flag in the two it hands to list rows.
namespace VUserFields {
int32_t Type(const VUserInfo &user);
int32_t Priority(const VUserInfo &user);
int32_t MaxConnections(const VUserInfo &user);
int32_t MemberCount(const VUserInfo &user);
bool IsReadOnly(const VUserInfo &user);
void SetPriority(VUserInfo &user, int32_t value);
void SetMaxConnections(VUserInfo &user, int32_t value);
int32_t MemberCount(const VUserListEntry &row);
bool IsReadOnly(const VUserListEntry &row);
} // namespace VUserFields

// Orders members as the tree shows them: the first id given first, then by
// name without regard to case.
void SortMembers(QList<VUserListEntry> &rows, int32_t first);

// The root "Пользователи": its members are the top-level groups.
class UserRootInfoItem : public TreeInfoItem
{
public:
    UserRootInfoItem();
    ~UserRootInfoItem() override;

    VTreeNode Init(VAdminItemTree *tree, VTreeNode parent, const QString &name, int loadNow, int32_t mode,
                   const QList<VConnectedUser> *connected);

    QString GetClassName() const override { return QStringLiteral("UserRootInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    int FillListMenu(VItemMenu &menu) override;
    int FillListBlankMenu(VItemMenu &menu) override;
    int GetImageIndex() override { return VAdminImage::TreeUsersRoot; }
    int LoadChildren() override;
    bool HoldsChildren() const override { return true; }
    const VListRecords *GetListItems() override;
    int Invalidate() override;
    int Refresh() override;
    int SetupColumns(ListColumns &columns) override { return SetupUserColumns(columns); }
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    InfoItem *FindById(int32_t id) override;
    InfoItem *FindByNamePrefix(const QString &text) override;
    void SaveExpandedState(QStringList &texts) override;
    void RestoreExpandedState(const QStringList &texts) override;
    int SelectMember(int32_t id) override;
    void SyncCheckMark(int32_t id, bool checked) override;
    int RemoveMember(InfoItem *member) override;
    int RemoveMemberCompletely(InfoItem *member) override;
    int CreateChild(const QString *name) override;
    int ImportNtUsers() override;

    VAdminItemTree *Tree() const { return m_adminTree; }
    int32_t Mode() const { return m_showAll; }
    const QList<VConnectedUser> *Connected() const { return m_connected; }

private:
    bool LoadMembers();
    void LoadChildNodes();

    VAdminItemTree *m_adminTree = nullptr;
    int m_loadNow = 0;
    std::optional<QList<VUserListEntry>> m_members;
    VListRecords m_memberIds;
    const QList<VConnectedUser> *m_connected = nullptr;
};

// A user node.
class UserInfoItem : public TreeInfoItem
{
public:
    UserInfoItem() = default;

    VTreeNode Init(const VUserListEntry &row, VAdminItemTree *tree, VTreeNode parent,
                   const QList<VConnectedUser> *connected, int32_t mode);

    QString GetClassName() const override { return QStringLiteral("UserInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    int GetImageIndex() override { return VAdminImage::TreeUser; }
    const int32_t *GetIdentity() override { return &m_id; }
    const int32_t *GetParentIdentity() override;
    QString GetReferenceText(QString &text) override;
    int Invalidate() override;
    int RefreshNode() override;
    int Refresh() override { return Invalidate(); }
    int RefreshAfterFinalDelete() override;
    int SetupColumns(ListColumns &columns) override { return SetupUserColumns(columns); }
    QString GetKey() const override;
    InfoItem *FindById(int32_t id) override { return id == m_id ? this : nullptr; }
    InfoItem *FindByNamePrefix(const QString &text) override;
    int IsMarked() override;
    VUserInfo *GetUserRecord() override { return nullptr; }
    const VUserListEntry &Row() const { return m_row; }
    void OnCheckMarkChanged() override;
    void SyncCheckMark(int32_t id, bool checked) override;

    int Delete() override;
    int DeleteCompletely() override;
    QString GetDeleteQuestion() override;
    QString GetFinalDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    int DoDefaultAction() override { return ShowProperties(); }
    int ShowProperties() override;
    int AcceptDrop(int kind, const QStringList &texts, int effect) override;
    int CreateChild(const QString *name) override;
    int IsUndeletable() override;
    int ShowGroups() override;
    // "Права": the resources of the user or group (offered to user 5).
    int ShowRights() override;
    int Rename(const QString &text) override;
    int SelectMember(int32_t id) override;

    int32_t Id() const { return m_id; }
    int32_t Mode() const { return m_showAll; }
    VAdminItemTree *Tree() const { return m_adminTree; }

protected:
    InfoItem *ParentItem() const;
    virtual bool IsGroupItem() const { return false; }

    VAdminItemTree *m_adminTree = nullptr;
    VUserListEntry m_row;
    int32_t m_id = 0;
    const QList<VConnectedUser> *m_connected = nullptr;
};

// A group node: its members are users and subgroups.
class GroupInfoItem : public UserInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("GroupInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    int FillListMenu(VItemMenu &menu) override;
    int FillListBlankMenu(VItemMenu &menu) override;
    int GetImageIndex() override { return VAdminImage::TreeGroup; }
    int LoadChildren() override;
    bool HoldsChildren() const override { return true; }
    const VListRecords *GetListItems() override;
    int Invalidate() override;
    int Refresh() override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    InfoItem *FindById(int32_t id) override;
    InfoItem *FindByNamePrefix(const QString &text) override;
    void SaveExpandedState(QStringList &texts) override;
    void RestoreExpandedState(const QStringList &texts) override;
    int SelectMember(int32_t id) override;
    void SyncCheckMark(int32_t id, bool checked) override;
    int IsMarked() override;

    int ShowProperties() override;
    int AcceptDrop(int kind, const QStringList &texts, int effect) override;
    int RemoveMember(InfoItem *member) override;
    int RemoveMemberCompletely(InfoItem *member) override;
    int CreateChild(const QString *name) override;
    int CreateGroup() override;
    int IsUndeletable() override { return (m_flags & FlagRoot) != 0; }
    int ShowGroups() override { return 0; }

    // Whether a group of this id is already an ancestor of the node: the
    // memberships form a cycle there and the walks go no deeper.
    bool IsOnCycle() const;
    bool HasMember(int32_t id);

protected:
    bool IsGroupItem() const override { return true; }

private:
    bool LoadMembers();
    bool EnsureChildNodes();

    std::optional<QList<VUserListEntry>> m_members;
    VListRecords m_memberIds;
};

// A row of the administration list: one user or group with all its fields.
class UserListInfoItem : public ListInfoItem
{
public:
    UserListInfoItem();

    int Init(int32_t id, VItemList *list, InfoItem *root);
    QString GetClassName() const override { return QStringLiteral("UserListInfoItem"); }
    int Delete() override;
    int DeleteCompletely() override;
    QString GetDeleteQuestion() override;
    QString GetFinalDeleteQuestion() override;
    int HasDefaultAction() override { return 1; }
    int DoDefaultAction() override { return ShowProperties(); }
    int GetImageIndex() override;
    int ShowProperties() override;
    const int32_t *GetIdentity() override { return &m_id; }
    const int32_t *GetParentIdentity() override;
    QString GetReferenceText(QString &text) override;
    int AcceptDrop(int, const QStringList &, int) override { return 0; }
    int Rename(const QString &text) override;
    int CreateChild(const QString *name) override;
    int IsUndeletable() override;
    QString GetColumnText(int32_t columnId) override;
    int ShowGroups() override;
    // "Права": the resources of the user or group (offered to user 5).
    int ShowRights() override;
    VUserInfo *GetUserRecord() override { return &m_user; }

    int32_t Id() const { return m_id; }
    InfoItem *Root() const { return m_root; }

protected:
    VUserInfo m_user;
    int32_t m_id = 0;
    InfoItem *m_root = nullptr;
};

// A row under a security class's access type: removed without a question.
class SecurityUserListInfoItem : public UserListInfoItem
{
public:
    QString GetClassName() const override { return QStringLiteral("SecurityUserListInfoItem"); }
    QString GetDeleteQuestion() override { return QString(); }
    QString GetFinalDeleteQuestion() override { return QString(); }
};

// The delete questions of users and groups.
QString UserDeleteQuestion(bool group, const QString &name);
QString UserFinalDeleteQuestion(bool group, const QString &name);
