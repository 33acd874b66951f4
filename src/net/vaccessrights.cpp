/*
 * Converts rights between bit, index and wire slot, decides whether a set grants a right, and
 * packs the rights records for the wire. Lookups by bit go through RightBitToIndex, so a value
 * that is not one of the nine bits ends as an empty text, a null set or a refusal. Write and Read
 * handle a record's fixed-size form in a VByteBuffer, while the Put and Get families work on a VIO
 * and hand the first nonzero code back to the caller. The receiving methods on a VIO fill locals
 * and touch the members only once the last read has succeeded.
 */
#include "vaccessrights.h"

#include "vbytebuffer.h"
#include "vio.h"

#include <bit>

int32_t RightBitToIndex(int32_t bit)
{
    // The sign test has to stand beside the single-bit test: the lowest int32 also has exactly one
    // bit set once cast to unsigned. A combination such as 6 (2 + 4) is refused, while 32 passes
    // and gives 5.
    if (bit <= 0 || bit > VAccessRights::RONVLog || !std::has_single_bit(static_cast<uint32_t>(bit)))
        return -1;
    return std::countr_zero(static_cast<uint32_t>(bit));
}

int32_t RightIndexToBit(int32_t index)
{
    // The range check also keeps the shift defined. Zero can mark failure because no right has an
    // empty bit.
    if (index < 0 || index >= VAccessRights::kRightCount)
        return 0;
    return 1 << index;
}

namespace {

// Slot of each right on the wire, by the right's index.
constexpr std::array<int32_t, VAccessRights::kRightCount> kSlotOfIndex = [] {
    // Inverts kSlotOrder at compile time. For example, slot 1 holds RONCS = 32, whose bit position
    // is 5, so result[5] becomes 1. Each right must occur exactly once in kSlotOrder, or an index
    // left out would keep 0 and point at the slot of RONCN.
    std::array<int32_t, VAccessRights::kRightCount> result{};
    for (int32_t slot = 0; slot < VAccessRights::kRightCount; ++slot)
        result[std::countr_zero(static_cast<uint32_t>(VAccessRights::kSlotOrder[slot]))] = slot;
    return result;
}();

int32_t SlotOf(int32_t bit)
{
    const int32_t index = RightBitToIndex(bit);
    // The -1 has to be caught before the table is indexed.
    return index < 0 ? -1 : kSlotOfIndex[index];
}

// The texts are UTF-8 and are decoded at each lookup. Rows are found by bit position, so their
// order must follow the bits and not the wire slots.
struct RightText
{
    const char *name;
    const char *title;
    const char *description;
};

// By index.
const RightText kRightTexts[VAccessRights::kRightCount] = {
    {"RONCN", "Создать новый", "Право на создание нового документа или подпапки внутри данной папки"},
    {"ROND", "Удалить", "Право удалить данную папку или документ"},
    {"RONRM", "Редактировать/Переименовать",
     "Право занимать, брать на редактирование, обновлять на сервер документ, переименовывать документ/папку"},
    {"RONV", "Просмотр", "Право видеть название док-та/папки в дереве/списке"},
    {"RONO", "Открыть", "Право открывать документ на чтение"},
    {"RONCS", "Изменить набор прав", "Право на изменение прав доступа к документу/папке"},
    {"RONVC", "Управление версиями", "Удаление версий, изменение активной версии"},
    {"RONSign", "Право подписи", "Право подписывания документов"},
    {"RONVLog", "", ""},
};

} // namespace

// --- VRightEntry -----------------------------------------------------------

void VRightEntry::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_subjectId);
    buffer.PutInt32(m_mark);
}

bool VRightEntry::Read(VByteBuffer &buffer)
{
    return buffer.GetInt32(m_subjectId) && buffer.GetInt32(m_mark);
}

// --- VAccessRights ---------------------------------------------------------

QString VAccessRights::RightName(int32_t bit)
{
    const int32_t index = RightBitToIndex(bit);
    return index < 0 ? QString() : QString::fromUtf8(kRightTexts[index].name);
}

QString VAccessRights::RightTitle(int32_t bit)
{
    const int32_t index = RightBitToIndex(bit);
    return index < 0 ? QString() : QString::fromUtf8(kRightTexts[index].title);
}

QString VAccessRights::RightDescription(int32_t bit)
{
    const int32_t index = RightBitToIndex(bit);
    return index < 0 ? QString() : QString::fromUtf8(kRightTexts[index].description);
}

VRightSet *VAccessRights::GetRightArray(int32_t bit)
{
    const int32_t slot = SlotOf(bit);
    // The pointer leads into this object's own array, so changes made through it change the rights
    // directly, and it must not outlive the object.
    return slot < 0 ? nullptr : &m_sets[slot];
}

const VRightSet *VAccessRights::GetRightArray(int32_t bit) const
{
    const int32_t slot = SlotOf(bit);
    return slot < 0 ? nullptr : &m_sets[slot];
}

bool VAccessRights::IsGranted(int32_t bit, const std::function<bool(int32_t)> &concernsUser) const
{
    const VRightSet *set = GetRightArray(bit);
    if (!set)
        return false;
    bool granted = false;
    for (const VRightEntry &entry : *set) {
        if (!concernsUser(entry.GetSubjectId()))
            continue;
        // The subject's first entry speaks for the subject.
        int32_t mark = VRightEntry::NotSet;
        // Searching again from the front makes later entries of the same subject harmless: with
        // (5, Granted) followed by (5, Denied), both rounds find Granted for subject 5.
        for (const VRightEntry &first : *set) {
            if (first.GetSubjectId() == entry.GetSubjectId()) {
                mark = first.GetMark();
                break;
            }
        }
        // A deny can return at once because no later grant may override it. A grant has to wait
        // for the end of the loop: with (5, Granted) and (7, Denied) both applying, the result is
        // false.
        if (mark == VRightEntry::Denied)
            return false;
        if (mark == VRightEntry::Granted)
            granted = true;
    }
    return granted;
}

int32_t VAccessRights::Put(VIO &io) const
{
    if (const int32_t code = io.Put(m_classId))
        return code;
    if (const int32_t code = io.PutString(m_className))
        return code;
    // No slot lookup is needed here, since m_sets is already stored in wire order.
    for (const VRightSet &set : m_sets) {
        if (const int32_t code = io.PutArray(set))
            return code;
    }
    return 0;
}

int32_t VAccessRights::Get(VIO &io)
{
    VAccessRights rights;
    if (const int32_t code = io.Get(rights.m_classId))
        return code;
    QString name;
    if (const int32_t code = io.GetString(name))
        return code;
    // Going through the setter applies the 254-character limit to a received name as well.
    rights.SetClassName(name);
    for (VRightSet &set : rights.m_sets) {
        if (const int32_t code = io.GetArray(set))
            return code;
    }
    // Reached only after all nine sets were read, so a failure midway leaves this object as it
    // was.
    m_classId = rights.m_classId;
    m_className = std::move(rights.m_className);
    m_sets = std::move(rights.m_sets);
    return 0;
}

int32_t VAccessRights::PutRight(VIO &io, int32_t bit) const
{
    const VRightSet *set = GetRightArray(bit);
    // Checked before anything is sent, so a wrong bit puts no part of the record on the stream.
    if (!set)
        return io.SetError(QStringLiteral("VAccessRights::PutRight(): "), VIOErrors::BadRecord);
    if (const int32_t code = io.Put(m_classId))
        return code;
    // RONSign = 128, for instance, travels as 7.
    if (const int32_t code = io.Put(RightBitToIndex(bit)))
        return code;
    return io.PutArray(*set);
}

int32_t VAccessRights::GetRight(VIO &io, int32_t &bit)
{
    int32_t classId = 0;
    int32_t index = 0;
    if (const int32_t code = io.Get(classId))
        return code;
    if (const int32_t code = io.Get(index))
        return code;
    const int32_t rightBit = RightIndexToBit(index);
    // The index is tested before the set is read, so on this error the set's entries are still
    // unread in the stream.
    if (rightBit == 0)
        return io.SetError(QStringLiteral("VAccessRights::GetRight(): "), VIOErrors::BadRecord);
    VRightSet set;
    if (const int32_t code = io.GetArray(set))
        return code;
    // From here on nothing can fail: rightBit came from a valid index, so GetRightArray cannot
    // return null. Only this right's set is replaced and the other eight stay, but the class id
    // now applies to them all.
    m_classId = classId;
    *GetRightArray(rightBit) = std::move(set);
    bit = rightBit;
    return 0;
}

// --- VNameListEntry / VNameList --------------------------------------------

void VNameListEntry::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(m_id);
    buffer.PutFixedText(m_name, kNameField);
}

bool VNameListEntry::Read(VByteBuffer &buffer)
{
    if (!buffer.GetInt32(m_id) || !buffer.GetFixedText(m_name, kNameField))
        return false;
    // A field without a terminating zero yields 256 characters; cutting it to 255 keeps the same
    // limit as SetName.
    m_name.truncate(kNameField - 1);
    return true;
}

int32_t VNameList::Put(VIO &io) const
{
    return io.PutArray(m_entries);
}

int32_t VNameList::Get(VIO &io)
{
    QList<VNameListEntry> entries;
    if (const int32_t code = io.GetArray(entries))
        return code;
    m_entries = std::move(entries);
    return 0;
}

// --- VFolderRightsRow / VFolderRightsList ----------------------------------

QString VFolderRightsRow::GetName() const
{
    // Without a backslash lastIndexOf gives -1, so mid starts at 0 and returns the whole path. A
    // path ending in a backslash gives an empty name.
    return m_path.mid(m_path.lastIndexOf(QLatin1Char('\\')) + 1);
}

int8_t VFolderRightsRow::GetMark(int32_t rightIndex) const
{
    if (rightIndex < 0 || rightIndex >= VAccessRights::kRightCount)
        return 0;
    return m_marks[rightIndex];
}

void VFolderRightsRow::SetMark(int32_t rightIndex, int8_t mark)
{
    // An index outside 0..8 is ignored silently.
    if (rightIndex >= 0 && rightIndex < VAccessRights::kRightCount)
        m_marks[rightIndex] = mark;
}

void VFolderRightsRow::Write(VByteBuffer &buffer) const
{
    // The order and widths here are the wire layout: four integers take 16 bytes and the path ends
    // at 272, five more integers end at 292, and nine marks end at 301. The next handle follows
    // there unaligned, and three padding bytes complete the 308.
    buffer.PutInt32(m_hFolder);
    buffer.PutInt32(m_hDoc);
    buffer.PutInt32(m_subjectId);
    buffer.PutInt32(m_kind);
    buffer.PutFixedText(m_path, kPathField);
    buffer.PutInt32(m_ownRights);
    buffer.PutInt32(m_valueAt276);
    buffer.PutInt32(m_valueAt280);
    buffer.PutInt32(m_hClass);
    buffer.PutInt32(m_valueAt288);
    buffer.Put(m_marks.data(), static_cast<int32_t>(m_marks.size()));
    buffer.PutInt32(m_handleAt301);
    buffer.Put(m_padding.data(), static_cast<int32_t>(m_padding.size()));
}

bool VFolderRightsRow::Read(VByteBuffer &buffer)
{
    // This one check covers the whole row, which is why the results of the reads below can be
    // ignored and a short buffer changes no field.
    if (buffer.Remaining() < kWireSize)
        return false;
    buffer.GetInt32(m_hFolder);
    buffer.GetInt32(m_hDoc);
    buffer.GetInt32(m_subjectId);
    buffer.GetInt32(m_kind);
    buffer.GetFixedText(m_path, kPathField);
    m_path.truncate(kPathField - 1);
    buffer.GetInt32(m_ownRights);
    buffer.GetInt32(m_valueAt276);
    buffer.GetInt32(m_valueAt280);
    buffer.GetInt32(m_hClass);
    buffer.GetInt32(m_valueAt288);
    buffer.Get(m_marks.data(), static_cast<int32_t>(m_marks.size()));
    buffer.GetInt32(m_handleAt301);
    buffer.Get(m_padding.data(), static_cast<int32_t>(m_padding.size()));
    return true;
}

int32_t VFolderRightsRow::PutFields(VIO &io) const
{
    // Both loops keep the field order of Write, and GetFields must read in the same order.
    for (const int32_t value : {m_hFolder, m_hDoc, m_subjectId, m_kind}) {
        if (const int32_t code = io.Put(value))
            return code;
    }
    if (const int32_t code = io.PutString(m_path))
        return code;
    for (const int32_t value : {m_ownRights, m_valueAt276, m_valueAt280, m_hClass, m_valueAt288}) {
        if (const int32_t code = io.Put(value))
            return code;
    }
    if (const int32_t code = io.PutBytes(m_marks.data(), static_cast<int32_t>(m_marks.size())))
        return code;
    return io.Put(m_handleAt301);
}

int32_t VFolderRightsRow::GetFields(VIO &io)
{
    VFolderRightsRow row;
    for (int32_t *value : {&row.m_hFolder, &row.m_hDoc, &row.m_subjectId, &row.m_kind}) {
        if (const int32_t code = io.Get(*value))
            return code;
    }
    if (const int32_t code = io.GetString(row.m_path))
        return code;
    // In this form the path carries its own length instead of filling a fixed field, so the limit
    // has to be applied here.
    row.m_path.truncate(kPathField - 1);
    for (int32_t *value : {&row.m_ownRights, &row.m_valueAt276, &row.m_valueAt280, &row.m_hClass,
                           &row.m_valueAt288}) {
        if (const int32_t code = io.Get(*value))
            return code;
    }
    if (const int32_t code = io.GetBytes(row.m_marks.data(), static_cast<int32_t>(row.m_marks.size())))
        return code;
    if (const int32_t code = io.Get(row.m_handleAt301))
        return code;
    // The padding does not travel in this form; without this line the assignment below would reset
    // it to zeros.
    row.m_padding = m_padding;
    *this = row;
    return 0;
}

int32_t VFolderRightsList::Append(const VFolderRightsRow &row)
{
    // Rows arrive one by one from the views; grow in steps, not per row.
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(m_rows.size() + 1 + 127);
    // An empty list first reserves room for 128 rows.
    m_rows.append(row);
    return static_cast<int32_t>(m_rows.size() - 1);
}

bool VFolderRightsList::GetAt(int32_t i, VFolderRightsRow &row) const
{
    if (i < 0 || i >= m_rows.size())
        return false;
    row = m_rows.at(i);
    return true;
}

int32_t VFolderRightsList::Put(VIO &io) const
{
    return io.PutArray(m_rows);
}

int32_t VFolderRightsList::Get(VIO &io)
{
    QList<VFolderRightsRow> rows;
    if (const int32_t code = io.GetArray(rows))
        return code;
    m_rows = std::move(rows);
    return 0;
}
