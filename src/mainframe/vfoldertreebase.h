#pragma once

#include "vtreectrlbase.h"
#include "vtypedmessages.h"
#include "vwindowmessages.h"

#include <QIcon>
#include <QList>

struct VFolderInfo;

// The folder tree's layer over the tree base: the 25 node pictures, the
// notices to the owner window (the main window, whose hub forwards them)
// with a switch that silences them, and the node that commands act on.
class VFolderTreeBase : public VTreeCtrlBase
{
    Q_OBJECT
public:
    explicit VFolderTreeBase(QWidget *parent = nullptr);
    ~VFolderTreeBase() override;

    // Builds the 25 pictures; the derived tree calls it once.
    virtual void CreateImageList();
    const QList<QIcon> &Images() const { return m_images; }
    // One picture of the list, drawn for the index (tests and the icons).
    static QPixmap DrawImage(int index);

    void SetOwner(VMessageTarget *owner) { m_owner = owner ? owner->Ref() : VMessageTargetRef(); }
    VMessageTarget *Owner() const { return m_owner.Get(); }

    // Sends (or posts) a message to the owner; 0 while notices are off.
    virtual VLResult NotifyOwner(const VWindowMessage &message, bool send);
    // The item-selected notice: mode 1 at once, mode 0 only for the current
    // node of a visible tree.
    virtual int NotifyItemSelected(QTreeWidgetItem *item, int mode);
    // The remembered node, else the drop-highlighted one, else the selected one.
    virtual QTreeWidgetItem *GetCurrentItem() const;
    virtual int EnableNotify(int on);
    virtual void ClearDropTarget();
    // Deletes every node without any notice.
    void DeleteAllNodes();

    void RememberItem(QTreeWidgetItem *item);
    QTreeWidgetItem *RememberedItem() const;
    int IsNotifyOn() const { return m_notify; }
    bool StopFlag() const { return m_stop; }
    void SetStopFlag(bool stop) { m_stop = stop; }

    // The folder object a node owns, or null.
    static VFolderInfo *ItemData(const QTreeWidgetItem *item);

    // Runs a command of the tree's own routing: afterwards the remembered
    // node and the drop mark are gone, whatever the command did.
    bool RunOwnCommand(int commandId);

protected:
    // The command itself (derived tree).
    virtual bool OnCommand(int commandId);

private:
    VMessageTargetRef m_owner;
    QList<QIcon> m_images;
    QPersistentModelIndex m_remembered;
    int m_notify = 1;
    bool m_stop = false;
};

// A node of the folder tree: it owns its folder object.
class VFolderNode : public QTreeWidgetItem
{
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 21;
    explicit VFolderNode(std::unique_ptr<VFolderInfo> info);
    ~VFolderNode() override;
    VFolderInfo *Info() const { return m_info.get(); }
    void SetInfo(std::unique_ptr<VFolderInfo> info);

private:
    std::unique_ptr<VFolderInfo> m_info;
};
