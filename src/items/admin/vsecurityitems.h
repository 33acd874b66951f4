#pragma once

#include "infoitem.h"
#include "vaccessrights.h"
#include "vhooks.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

// The security classes of the archive in a branch of the administration
// tree: the classes, and under each the nine rights with the users and
// groups that have an entry there.

// Images of the branch in the administration tree's image list.
namespace VSecurityImage {
inline constexpr int Root = 3;
inline constexpr int Class = 4;
inline constexpr int Right = 5;
} // namespace VSecurityImage

// The nine rights nodes of a class in the order shown, with their labels.
struct VSecurityRightNode
{
    int32_t bit;
    const char16_t *label;
};
const std::array<VSecurityRightNode, VAccessRights::kRightCount> &SecurityRightNodes();

// The windows the class items open (registered by the administration
// windows at start-up).
class VSecurityDialogs
{
public:
    virtual ~VSecurityDialogs() = default;
    // "Удаление класса безопасности": true after OK, the chosen replacement
    // class in classId (left as it was when none is chosen).
    virtual bool DeleteClass(int32_t &classId) = 0;
    // "Свойства класса безопасности" over the record; true after OK.
    virtual bool ClassProperties(const VAccessRights &rights) = 0;

    static VHookSlot<VSecurityDialogs *> &Hook();
    static VSecurityDialogs *Instance() { return Hook().Get(); }
    static void SetInstance(VSecurityDialogs *dialogs) { Hook().Set(dialogs); }
};

// "Классы безопасности".
class SecurityRootInfoItem : public TreeInfoItem
{
public:
    SecurityRootInfoItem() { m_flags |= FlagRoot; }

    QString GetClassName() const override { return QStringLiteral("SecurityRootInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    VTreeNode InsertIntoTree(VItemTree *tree, VTreeNode parent, const QString &text) override;
    int GetImageIndex() override { return VSecurityImage::Root; }
    int LoadChildren() override;
    int CreateChild(const QString *name) override;
};

// One class.
class SecurityInfoItem : public TreeInfoItem
{
public:
    SecurityInfoItem() { m_flags |= FlagRenamable; }

    VTreeNode Init(int32_t classId, VItemTree *tree, VTreeNode parent, const QString &name);
    QString GetClassName() const override { return QStringLiteral("SecurityInfoItem"); }
    int FillTreeMenu(VItemMenu &menu) override;
    // Deletes the class after the deletion dialog.
    int Delete() override;
    // The dialog asks instead.
    QString GetDeleteQuestion() override { return QString(); }
    int GetImageIndex() override { return VSecurityImage::Class; }
    int ShowProperties() override;
    int LoadChildren() override;
    VAccessRights *GetAccessRights() override { return m_rights.get(); }
    int Rename(const QString &text) override;
    int CreateChild(const QString *name) override;
    int Duplicate() override;
    QString GetKey() const override;

    bool LoadRights();
    int32_t ClassId() const { return m_classId; }

private:
    int32_t m_classId = 0;
    std::unique_ptr<VAccessRights> m_rights;
};

// One right of a class: the users and groups with an entry in its set.
class SecurityTypeInfoItem : public TreeInfoItem
{
public:
    bool Init(VItemTree *tree, VTreeNode parent, const QString &label, int32_t bit, SecurityInfoItem *owner);
    QString GetClassName() const override { return QStringLiteral("SecurityTypeInfoItem"); }
    int FillListMenu(VItemMenu &menu) override;
    int GetImageIndex() override { return VSecurityImage::Right; }
    const VListRecords *GetListItems() override { return &m_ids; }
    // Takes the member's entry out of the set and stores the set.
    int RemoveMember(InfoItem *member) override;
    int IsUndeletable() override { return 1; }
    int IsFinallyUndeletable() override { return 1; }
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    QString GetKey() const override;

    int32_t Bit() const { return m_bit; }

private:
    VListRecords m_ids;
    int32_t m_bit = 0;
    SecurityInfoItem *m_owner = nullptr;
    int32_t m_classId = 0;
};
