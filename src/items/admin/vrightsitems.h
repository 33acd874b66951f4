#pragma once

#include "infoitem.h"
#include "vaccessrights.h"
#include "vhooks.h"
#include "vurl.h"
#include "vwindowmessages.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// The rights of one folder or document as the rights dialog shows and edits
// them, and the folders and documents on which one user or group has rights.

namespace VRightsCmd {
inline constexpr int AccessRights = 32790;
} // namespace VRightsCmd

// Column ids of the rights lists.
namespace VRightsColumn {
inline constexpr int32_t Subject = 223;
inline constexpr int32_t FirstMark = 224;
inline constexpr int32_t LastMark = 231;
inline constexpr int32_t Name = 1;
inline constexpr int32_t Path = 232;
} // namespace VRightsColumn

// The sets a preset of the user directory's "Набор прав" allows, in
// increasing bit order (1 full rights, 2 view, 3 view and edit, 4 edit and
// manage; any other value as 2).
QList<int32_t> PresetRightBits(int preset);

// The windows the rights items open (registered by the administration
// windows at start-up).
class VRightsDialogs
{
public:
    virtual ~VRightsDialogs() = default;
    // "Права на объект" of a folder or document; true after OK.
    virtual bool ObjectRights(const QString &name, bool isDocument, int32_t handle) = 0;
    // "Ресурсы, доступные пользователю/группе"; true after OK.
    virtual bool SubjectResources(int32_t subjectId) = 0;

    static VHookSlot<VRightsDialogs *> &Hook();
    static VRightsDialogs *Instance() { return Hook().Get(); }
    static void SetInstance(VRightsDialogs *dialogs) { Hook().Set(dialogs); }
};

// The rights of one folder or document: one row per subject that has an
// entry in any of the nine sets. Every list fill reads the record from the
// server again, unless the root works on a record of its caller (local).
class RightsWhileStandindOnFolderOrDocRoot : public TreeInfoItem
{
public:
    RightsWhileStandindOnFolderOrDocRoot() { m_flags |= FlagRoot; }

    // False when the name is empty or the owner is gone.
    bool Init(bool isDocument, const QString &name, int32_t hDoc, int32_t hFolder, const VMessageTargetRef &owner);
    // Works on this record from now on: nothing is read from the server.
    void SetLocalRecord(const VAccessRights &rights);
    bool IsLocal() const { return m_local; }

    QString GetClassName() const override { return QStringLiteral("RightsWhileStandindOnFolderOrDocRoot"); }
    const VListRecords *GetListItems() override;
    VAccessRights *GetAccessRights() override { return &m_rights; }
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    int SaveRights() override;
    int MakeRightsLikeParent() override;
    int ApplyRightsToChildren() override;
    int Refresh() override { return 1; }

    // A subject with the sets of a preset allowed; false (and nothing
    // changed) when the subject is there already.
    bool AddSubject(int32_t subject, int preset);
    // Takes the subject out of all nine sets; refused for the last one.
    bool RemoveSubject(int32_t subject);
    // Sets, changes or (mark 0) removes one entry of the set of that index.
    bool SetMark(int32_t subject, int index, int mark);

    bool GetObjectSecurityClass(int32_t &classId);
    bool LoadRights();
    // Reads the rights and tells whether the logged-in user may change them.
    bool CanChangeRights();
    VURL MakeObjectReference() const;
    void RebuildRows();
    int GetMark(int32_t subject, int index) const;
    int CountEntries() const;
    const QList<int32_t> &Subjects() const { return m_subjects; }
    bool IsChanged() const { return m_changed; }
    bool IsDocument() const { return m_isDocument; }

private:
    void MarkChangedAndNotify();

    bool m_isDocument = false;
    int32_t m_hDoc = 0;
    int32_t m_hFolder = 0;
    VMessageTargetRef m_owner;
    int32_t m_classId = 0;
    VAccessRights m_rights;
    QList<int32_t> m_subjects;
    VListRecords m_rows;
    bool m_changed = false;
    bool m_local = false;
};

// One subject of an object's rights.
class RightsWhileStandindOnFolderOrDocListItem : public ListInfoItem
{
public:
    RightsWhileStandindOnFolderOrDocListItem(RightsWhileStandindOnFolderOrDocRoot *root, int32_t subject);

    QString GetClassName() const override { return QStringLiteral("RightsWhileStandindOnFolderOrDocListItem"); }
    int Delete() override;
    // No question: the rows go at once.
    QString GetDeleteQuestion() override { return m_question; }
    int GetImageIndex() override;
    const int32_t *GetIdentity() override { return &m_subject; }
    QString GetColumnText(int32_t columnId) override;
    int SetColumnValue(int32_t columnId, const QString &text) override;

    int Mark(int index) const { return m_marks[size_t(index)]; }

private:
    RightsWhileStandindOnFolderOrDocRoot *m_root = nullptr;
    int32_t m_subject = 0;
    std::array<int, VAccessRights::kRightCount> m_marks{};
};

// The folders and documents on which one user or group has rights.
class FolderWithRightsRoot : public TreeInfoItem
{
public:
    FolderWithRightsRoot() { m_flags |= FlagRoot; }

    // False without an owner.
    bool Init(int32_t subject, int32_t hFolder, const VMessageTargetRef &owner, bool groupsFirst);

    QString GetClassName() const override { return QStringLiteral("FolderWithRightsRoot"); }
    int FillListMenu(VItemMenu &menu) override;
    const VListRecords *GetListItems() override;
    int Refresh() override
    {
        Load();
        return 1;
    }
    int SetupColumns(ListColumns &columns) override;
    InfoItem *CreateListItem(const VListRecord &record, VItemList *list, InfoItem *root) override;
    // Nothing in these views changes a record: nothing to store.
    int SaveRights() override { return 0; }

    bool Load();
    void BuildRows();
    int32_t Subject() const { return m_subject; }
    bool GroupsFirst() const { return m_groupsFirst; }

private:
    int32_t m_subject = 0;
    int32_t m_hFolder = 0;
    VMessageTargetRef m_owner;
    bool m_groupsFirst = true;
    QList<VFolderRightsRow> m_records;
    VListRecords m_rows;
};

// One folder, document or group of a subject's resources.
class FolderWithRightsInfoItem : public ListInfoItem
{
public:
    explicit FolderWithRightsInfoItem(const VFolderRightsRow &record);

    QString GetClassName() const override { return QStringLiteral("FolderWithRightsInfoItem"); }
    int Delete() override { return 0; }
    int IsUndeletable() override { return 1; }
    int IsFinallyUndeletable() override { return 1; }
    int GetImageIndex() override;
    QString GetColumnText(int32_t columnId) override;
    VFolderRightsRow *GetFolderRightsRecord() override { return &m_record; }
    // "Права доступа" on this row: the rights of the object, or the
    // resources of the group; true after OK.
    bool ShowRightsOfRow();

private:
    VFolderRightsRow m_record;
    // The picture of a document row's file type, once known.
    int32_t m_icon = -1;
};
