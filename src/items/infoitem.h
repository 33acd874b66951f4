#pragma once

#include "vmenutables.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <variant>

class InfoItem;
class ListColumns;
class VAccessRights;
class VCompoundLink;
class VDocumentRecord;
class VDocumentStatistics;
class VFolderRightsRow;
class VLogRecord;
class VUserInfo;
struct VCacheEntry;
struct VCacheKey;

// A node of a tree control as the items know it: 0 is no node.
using VTreeNode = quintptr;
// The node under which the roots of a tree are inserted.
inline constexpr VTreeNode kTreeRootNode = VTreeNode(-0x10000);

// What an item needs of the tree that shows it. The administration tree and
// the other trees that carry items implement it.
class VItemTree
{
public:
    virtual ~VItemTree() = default;
    // Inserts a node sorted under the parent with the text and image, carrying
    // the item; 0 when it could not be inserted.
    virtual VTreeNode InsertItemNode(VTreeNode parent, const QString &text, int image, InfoItem *item) = 0;
    // Forgets the item of a node without deleting it (the item is going).
    virtual void ClearNodeItem(VTreeNode node) = 0;
};

// What a row needs of the list that shows it: the images of its image list.
class VItemList
{
public:
    virtual ~VItemList() = default;
    // The index of the program's icon (by its resource number) in the list's
    // image list.
    virtual int ImageOfIcon(int iconId) = 0;
    // The index of the shell icon of a document's file type, added to the
    // list's image list the first time the type is met.
    virtual int FileIconIndex(const VDocumentRecord &document) = 0;
    // Runs a command of the list on its selected rows (a row's default
    // action that is one of the list's commands).
    virtual void RunListCommand(int /*commandId*/) {}
};

// One record a root hands to its list for one row; it stays the root's. A
// bare id names a user or group whose row reads its own record.
using VListRecord = std::variant<std::monostate, const VDocumentRecord *, const VUserInfo *, const VLogRecord *,
                                 const VFolderRightsRow *, const VCacheEntry *, int32_t>;
using VListRecords = QList<VListRecord>;

// An item's context menu as data: command ids (a command node with an empty
// text takes the main menu's text for its id), separators and submenus. The
// items stay free of window code; the window code builds the menu from it.
using VItemMenu = VMenuNode;
// Adds a command (an empty text: the main menu's text for the id) or a
// separator to an item's menu.
inline void AppendCommand(VItemMenu &menu, int id, const QString &text = QString())
{
    menu.items.append(VMenuNode::Command(text, id));
}
inline void AppendSeparator(VItemMenu &menu)
{
    menu.items.append(VMenuNode::Separator());
}

// Every node of the administration-style trees and every row of their lists.
// The controls drive the family only through these operations; a concrete
// class is told by GetClassName, never by run-time type information.
class InfoItem
{
public:
    enum Flag : int32_t {
        FlagChildrenLoaded = 0x1,
        FlagRoot = 0x2,
        FlagRenamable = 0x8,
    };

    InfoItem() = default;
    InfoItem(const InfoItem &) = delete;
    InfoItem &operator=(const InfoItem &) = delete;
    virtual ~InfoItem();

    virtual int OpenContainingFolder() { return 0; }
    // Append the item's commands to a menu; non-zero when there are any.
    virtual int FillTreeMenu(VItemMenu & /*menu*/) { return 0; }
    virtual int FillListMenu(VItemMenu & /*menu*/) { return 0; }
    virtual int FillListBlankMenu(VItemMenu & /*menu*/) { return 0; }
    virtual VTreeNode InsertIntoTree(VItemTree * /*tree*/, VTreeNode /*parent*/, const QString & /*text*/) { return 0; }
    // Removes the object (or the membership) on the server; non-zero: done,
    // and the caller removes the node or the row.
    virtual int Delete() { return 0; }
    virtual int DeleteCompletely() { return Delete(); }
    // The questions asked before Delete and DeleteCompletely; an empty text
    // asks nothing where the caller allows it.
    virtual QString GetDeleteQuestion();
    virtual QString GetFinalDeleteQuestion();
    // As a root: the one question for several rows; empty: each row asks.
    virtual QString GetDeleteSelectedQuestion() { return QString(); }
    virtual int HasDefaultAction() { return 0; }
    // 1: the caller reloads this node or row; 2: the list refreshes its root.
    virtual int DoDefaultAction() { return 0; }
    virtual int GetImageIndex() { return 0; }
    virtual int ShowProperties() { return 0; }
    virtual int ShowRights() { return 0; }
    virtual int ShowCard() { return 0; }
    virtual int LoadChildren() { return 0; }
    // A node that lists members even while it has none (a group): reloading
    // it reloads it, not its parent.
    virtual bool HoldsChildren() const { return false; }
    virtual QString GetClassName() const = 0;
    virtual const VListRecords *GetListItems() { return nullptr; }
    virtual VAccessRights *GetAccessRights() { return nullptr; }
    // The first int of the block is the user, group or connection id.
    virtual const int32_t *GetIdentity() { return nullptr; }
    virtual const int32_t *GetParentIdentity() { return nullptr; }
    virtual QString GetReferenceText(QString &text);
    virtual int AcceptDrop(int /*kind*/, const QStringList & /*texts*/, int /*flags*/) { return 0; }
    virtual int AddMember(InfoItem * /*subject*/, int32_t /*value*/) { return 0; }
    virtual int RemoveMember(InfoItem * /*member*/) { return 0; }
    virtual int RemoveMemberCompletely(InfoItem *member) { return RemoveMember(member); }
    // mark: 1 allowed, -1 denied, 0 none.
    virtual int SetRightMark(InfoItem * /*subject*/, int32_t /*rightBit*/, int /*mark*/) { return 0; }
    // Forgets the children so the next expansion fetches them again.
    virtual int Invalidate();
    virtual int Rename(const QString & /*text*/) { return 0; }
    virtual int CreateChild(const QString * /*name*/) { return 0; }
    virtual int CreateGroup() { return 0; }
    virtual int Duplicate() { return 0; }
    virtual int RefreshNode() { return 0; }
    virtual int Refresh() { return 0; }
    virtual int RefreshAfterFinalDelete() { return 0; }
    virtual int IsUndeletable() { return (m_flags & FlagRoot) != 0; }
    virtual int IsFinallyUndeletable() { return (m_flags & FlagRoot) != 0; }
    virtual int MakeActiveVersion() { return 0; }
    virtual int QueryActiveVersion() { return 0; }
    virtual int GetVersionState() { return -1; }
    // A compound-document node's own document handle, and its part (the
    // handle with the path from the top of the structure).
    virtual const int32_t *GetCompoundData() { return nullptr; }
    virtual const VCompoundLink *GetCompoundPart() { return nullptr; }
    virtual int SetupColumns(ListColumns & /*columns*/) { return 0; }
    // The text of one cell of the row; null (a null QString) when the item
    // has no columns.
    virtual QString GetColumnText(int32_t /*columnId*/) { return QString(); }
    virtual int SetColumnValue(int32_t /*columnId*/, const QString & /*text*/) { return 0; }
    virtual InfoItem *CreateListItem(const VListRecord & /*record*/, VItemList * /*list*/, InfoItem * /*root*/)
    {
        return nullptr;
    }
    // What identifies the item among its siblings; the class text by default.
    virtual QString GetKey() const { return GetClassName(); }
    virtual VDocumentRecord *GetDocumentRecord() { return nullptr; }
    virtual VDocumentStatistics *GetExtraRecord() { return nullptr; }
    virtual VLogRecord *GetLogRecord() { return nullptr; }
    virtual VCacheEntry *GetCacheRecord() { return nullptr; }
    // The cached edition a cache row shows (its document and edition).
    virtual const VCacheKey *GetCacheFileState() { return nullptr; }
    virtual VFolderRightsRow *GetFolderRightsRecord() { return nullptr; }
    virtual int GetCompoundLinkRecord(VCompoundLink & /*link*/) { return 0; }
    virtual int ShowGroups() { return 0; }
    virtual int SaveRights() { return 0; }
    // The right bit of a rights column: 224..231 give 1..128, others -1.
    virtual int RightTypeToBit(int32_t columnId) const;
    virtual InfoItem *FindById(int32_t /*id*/) { return nullptr; }
    virtual InfoItem *FindByNamePrefix(const QString & /*text*/) { return nullptr; }
    virtual void SaveExpandedState(QStringList & /*texts*/) {}
    virtual void RestoreExpandedState(const QStringList & /*texts*/) {}
    virtual int SelectMember(int32_t /*id*/) { return 0; }
    virtual int IsMarked() { return 0; }
    virtual int MakeRightsLikeParent() { return 0; }
    virtual int GetVersionTime(int64_t & /*time*/) { return 0; }
    virtual int ApplyRightsToChildren() { return 0; }
    virtual VUserInfo *GetUserRecord() { return nullptr; }
    virtual int ImportNtUsers() { return 0; }
    virtual int GetIconColumn() { return 0; }
    virtual int GetObjectReference(QString &text)
    {
        text.clear();
        return 0;
    }
    virtual void OnCheckMarkChanged() {}
    virtual void SyncCheckMark(int32_t /*id*/, bool /*checked*/) {}

    // The delete questions ask the user (confirmation with markup); true when
    // the deletion may go on: an empty question asks nothing.
    static bool ConfirmQuestion(const QString &question);

    // State the controls and the families share. Every row of a long list
    // carries it: the numbers sit together so that they pack without holes.
    VTreeNode m_node = 0;
    VTreeNode m_parentNode = 0;
    int32_t m_flags = 0;
    int32_t m_showAll = 0;
    int32_t m_checked = 0;
    int32_t m_further = 0;
    int32_t m_bold = 0;
    int32_t m_grey = 0;
    QString m_name;
    QString m_question;
    QString m_note;
};

// An item shown as a node of a tree. A tree owns the items of its nodes and
// deletes one when its node goes; an item deleted by other code first clears
// its node's pointer to it, so the tree never holds a stale one.
class TreeInfoItem : public InfoItem
{
public:
    TreeInfoItem() = default;
    ~TreeInfoItem() override;

    // Stores the tree, parent and name, inserts the node with the item's
    // image, sorted, and returns it (0 when the tree refused).
    VTreeNode InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text) override;

    VItemTree *m_tree = nullptr;
};

// An item shown as a row of a list; the list owns it and deletes it when the
// row is deleted.
class ListInfoItem : public InfoItem
{
public:
    ListInfoItem() = default;

    VItemList *m_list = nullptr;
    // Where the families build a cell's text.
    QString m_columnText = QStringLiteral("dummy");
};
