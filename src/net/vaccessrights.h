#pragma once

#include "vrawrecord.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class VByteBuffer;
class VIO;

// The index 0..8 of a right's bit (the position of the bit), -1 for any
// other value; and back, 0 for an index outside 0..8.
int32_t RightBitToIndex(int32_t bit);
int32_t RightIndexToBit(int32_t index);

// One entry of a right's set: a user or group and its mark.
class VRightEntry : public VRawRecord<VRightEntry>
{
public:
    static constexpr int32_t kWireSize = 8;
    enum Mark : int32_t { Denied = -1, NotSet = 0, Granted = 1 };

    VRightEntry() = default;
    VRightEntry(int32_t subjectId, int32_t mark) : m_subjectId(subjectId), m_mark(mark) {}

    int32_t GetSubjectId() const { return m_subjectId; }
    void SetSubjectId(int32_t id) { m_subjectId = id; }
    int32_t GetMark() const { return m_mark; }
    void SetMark(int32_t mark) { m_mark = mark; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VRightEntry &) const = default;

private:
    int32_t m_subjectId = 0;
    int32_t m_mark = NotSet;
};

using VRightSet = QList<VRightEntry>;

// One security class: an id, a name and, for each of the nine rights, the
// entries that grant or deny it. On the wire the sets follow in slot order
// (RONCN, RONCS, ROND, RONO, RONRM, RONV, RONVC, RONSign, RONVLog), which is
// not the order of the bits.
class VAccessRights
{
public:
    static constexpr int32_t RONCN = 1;     // create inside
    static constexpr int32_t ROND = 2;      // delete
    static constexpr int32_t RONRM = 4;     // edit, take, rename
    static constexpr int32_t RONV = 8;      // see in lists
    static constexpr int32_t RONO = 16;     // open for reading
    static constexpr int32_t RONCS = 32;    // change the rights
    static constexpr int32_t RONVC = 64;    // manage versions
    static constexpr int32_t RONSign = 128; // sign
    static constexpr int32_t RONVLog = 256;
    static constexpr int32_t kRightCount = 9;
    // The class name field holds at most this many characters.
    static constexpr int32_t kMaxClassName = 254;
    // The rights in wire slot order.
    static constexpr std::array<int32_t, kRightCount> kSlotOrder = {RONCN, RONCS, ROND, RONO, RONRM, RONV, RONVC, RONSign, RONVLog};

    VAccessRights() = default;
    virtual ~VAccessRights() = default;
    VAccessRights(const VAccessRights &) = default;
    VAccessRights &operator=(const VAccessRights &) = default;

    // "RONCN" and so on; empty for other values.
    static QString RightName(int32_t bit);
    // The title in the rights grids ("Создать новый" ...); empty for RONVLog,
    // which the grids do not show, and for other values.
    static QString RightTitle(int32_t bit);
    // The explanation that comes with the title; empty likewise.
    static QString RightDescription(int32_t bit);

    int32_t GetClassId() const { return m_classId; }
    void SetClassId(int32_t id) { m_classId = id; }
    const QString &GetClassName() const { return m_className; }
    // Longer names are cut to 254 characters.
    void SetClassName(const QString &name) { m_className = name.left(kMaxClassName); }

    // The set of one right; none for a value that is not one of the nine bits.
    VRightSet *GetRightArray(int32_t bit);
    const VRightSet *GetRightArray(int32_t bit) const;

    // Whether the set of a right grants it to a user. concernsUser tells
    // whether a subject is the user or a group that holds the user. Entries
    // are taken in order; for an applying entry the mark of that subject's
    // first entry counts: a deny ends the check with a refusal, a grant is
    // remembered. So any applying deny wins, and a set without an applying
    // grant refuses.
    bool IsGranted(int32_t bit, const std::function<bool(int32_t subjectId)> &concernsUser) const;

    // int32 id, the name as a string, then the nine sets (count + entries).
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);
    // One right on its own: class id, the right's INDEX (not its bit) as
    // int32, then its set. Fails with BadRecord for a value that is not one
    // of the nine bits.
    int32_t PutRight(VIO &io, int32_t bit) const;
    // The receiving side of PutRight: reads the class id and the index, and
    // the set into that right; bit receives the right's bit.
    int32_t GetRight(VIO &io, int32_t &bit);

    bool operator==(const VAccessRights &) const = default;

private:
    int32_t m_classId = 0;
    QString m_className;
    std::array<VRightSet, kRightCount> m_sets; // slot order
};

// One security class in the list of classes: int32 id and the name in a
// 256-byte field.
class VNameListEntry : public VRawRecord<VNameListEntry>
{
public:
    static constexpr int32_t kWireSize = 260;
    static constexpr int32_t kNameField = 256;

    VNameListEntry() = default;
    VNameListEntry(int32_t id, const QString &name) : m_id(id) { SetName(name); }

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name.left(kNameField - 1); }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VNameListEntry &) const = default;

private:
    int32_t m_id = 0;
    QString m_name;
};

// The list of security classes: int32 count, then count × 260 bytes.
class VNameList
{
public:
    VNameList() = default;
    virtual ~VNameList() = default;
    VNameList(const VNameList &) = default;
    VNameList &operator=(const VNameList &) = default;

    const QList<VNameListEntry> &Entries() const { return m_entries; }
    QList<VNameListEntry> &Entries() { return m_entries; }
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    void Add(const VNameListEntry &entry) { m_entries.append(entry); }

    int32_t Put(VIO &io) const;
    // Replaces the list with the entries read; unchanged on failure.
    int32_t Get(VIO &io);

    bool operator==(const VNameList &) const = default;

private:
    QList<VNameListEntry> m_entries;
};

// One row of the folder-rights table of the administration views: 308 bytes.
// The views give the plain fields their meaning; we carry them.
class VFolderRightsRow : public VRawRecord<VFolderRightsRow>
{
public:
    static constexpr int32_t kWireSize = 308;
    static constexpr int32_t kPathField = 256;
    static constexpr int32_t kKindDocument = 1;
    // The views show no marks for rows of this kind.
    static constexpr int32_t kKindNoMarks = 2;

    VFolderRightsRow() = default;

    int32_t GetHFolder() const { return m_hFolder; }
    void SetHFolder(int32_t handle) { m_hFolder = handle; }
    int32_t GetHDoc() const { return m_hDoc; }
    void SetHDoc(int32_t handle) { m_hDoc = handle; }
    int32_t GetSubjectId() const { return m_subjectId; }
    void SetSubjectId(int32_t value) { m_subjectId = value; }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // Full path from the root, backslash-separated; at most 255 characters.
    const QString &GetPath() const { return m_path; }
    void SetPath(const QString &path) { m_path = path.left(kPathField - 1); }
    // The object's name: the path's last part.
    QString GetName() const;
    int32_t GetOwnRights() const { return m_ownRights; }
    void SetOwnRights(int32_t value) { m_ownRights = value; }
    int32_t GetValueAt276() const { return m_valueAt276; }
    void SetValueAt276(int32_t value) { m_valueAt276 = value; }
    int32_t GetValueAt280() const { return m_valueAt280; }
    void SetValueAt280(int32_t value) { m_valueAt280 = value; }
    int32_t GetHClass() const { return m_hClass; }
    void SetHClass(int32_t handle) { m_hClass = handle; }
    int32_t GetValueAt288() const { return m_valueAt288; }
    void SetValueAt288(int32_t value) { m_valueAt288 = value; }
    // One signed byte per right, by the rights' indexes 0..8; 0 outside.
    int8_t GetMark(int32_t rightIndex) const;
    void SetMark(int32_t rightIndex, int8_t mark);
    int32_t GetHandleAt301() const { return m_handleAt301; }
    void SetHandleAt301(int32_t handle) { m_handleAt301 = handle; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    // The row one field after another, its path as a string and its marks
    // as 9 raw bytes (the padding stays behind): the form of the single
    // object-rights request.
    int32_t PutFields(VIO &io) const;
    int32_t GetFields(VIO &io);
    bool operator==(const VFolderRightsRow &) const = default;

private:
    int32_t m_hFolder = 0;
    int32_t m_hDoc = 0;
    int32_t m_subjectId = 0;
    int32_t m_kind = 0;
    QString m_path;
    int32_t m_ownRights = 0;
    int32_t m_valueAt276 = 0;
    int32_t m_valueAt280 = 0;
    int32_t m_hClass = 0;
    int32_t m_valueAt288 = 0;
    std::array<int8_t, VAccessRights::kRightCount> m_marks{};
    int32_t m_handleAt301 = 0;
    std::array<char, 3> m_padding{};
};

// The folder-rights rows: int32 count, then count × 308 bytes.
class VFolderRightsList
{
public:
    VFolderRightsList() = default;

    int32_t GetCount() const { return static_cast<int32_t>(m_rows.size()); }
    // Returns the new row's index.
    int32_t Append(const VFolderRightsRow &row);
    // False, copying nothing, when i is out of range.
    bool GetAt(int32_t i, VFolderRightsRow &row) const;
    void Assign(const VFolderRightsList &other) { m_rows = other.m_rows; }
    void RemoveAll() { m_rows.clear(); }
    const QList<VFolderRightsRow> &Rows() const { return m_rows; }

    int32_t Put(VIO &io) const;
    // Replaces the rows with those read; unchanged on failure.
    int32_t Get(VIO &io);

    bool operator==(const VFolderRightsList &) const = default;

private:
    QList<VFolderRightsRow> m_rows;
};
