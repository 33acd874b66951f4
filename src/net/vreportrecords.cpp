/*
 * Turns the report records into bytes and back, and supplies the column titles and cell texts of
 * the report rows. A record goes out by handing itself to the stream as a blob and comes in
 * through one shared helper that fills a fresh record first. Pack and Unpack of a record name the
 * same fields in the same order; that order is the wire format, so the two must change together.
 * Cell texts are worked out from the stored fields on each call, so nothing displayed is kept or
 * sent separately.
 */
#include "vreportrecords.h"

#include "vbytebuffer.h"
#include "vio.h"

namespace {

// Reads into a local record and moves it to the target only when the code is 0, so a failed read
// leaves the caller's record as it was. After a success, a field that does not travel holds its
// default, not the target's old value.
template <typename Record>
int32_t GetWhole(VIO &io, Record &target)
{
    Record record;
    if (const int32_t code = io.GetBlob(record))
        return code;
    target = std::move(record);
    return 0;
}

// Works on a copy because remove() edits in place. Line feeds stay, so "a\r\nb" becomes "a\nb" and
// still breaks the line in its cell.
QString CellString(const QString &text)
{
    QString cell = text;
    cell.remove(QLatin1Char('\r'));
    return cell;
}

// Only 0 becomes a dash. A negative count is printed as it is: total 5, late 3 and not executed 3
// give an on-time count of -1, shown as "-1".
QString CountText(int32_t count)
{
    return count == 0 ? QStringLiteral("-") : QString::number(count);
}

// Writes no element count in front; the reader has to know N from its own array type.
template <size_t N>
void PutCounts(VByteBuffer &buffer, const std::array<int32_t, N> &counts)
{
    for (int32_t count : counts)
        buffer.PutInt32(count);
}

template <size_t N>
bool GetCounts(VByteBuffer &buffer, std::array<int32_t, N> &counts)
{
    // The room for the whole array is tested first, so a short buffer fails before any count is
    // overwritten. For 50 counts this asks for 200 bytes.
    if (buffer.Remaining() < static_cast<int32_t>(N * sizeof(int32_t)))
        return false;
    // The results of the single reads can be ignored here because the test above has covered all N
    // of them.
    for (int32_t &count : counts)
        buffer.GetInt32(count);
    return true;
}

} // namespace

// --- VReportPeriod ---------------------------------------------------------

void VReportPeriod::Write(VByteBuffer &buffer) const
{
    m_from.Write(buffer);
    m_to.Write(buffer);
    buffer.PutInt32(m_value);
}

// Stops at the first part that fails, with the earlier parts already overwritten. A caller that
// uses this directly must discard the period on false; GetBlob does so by reading into a
// temporary.
bool VReportPeriod::Read(VByteBuffer &buffer)
{
    return m_from.Read(buffer) && m_to.Read(buffer) && buffer.GetInt32(m_value);
}

// Named apart from the inherited Put, which sends the period as a raw block, because report
// requests use both forms.
int32_t VReportPeriod::PutBlob(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VReportPeriod::GetBlob(VIO &io)
{
    return GetWhole(io, *this);
}

// --- VReportFilter ---------------------------------------------------------

QString VReportFilter::GetText(int32_t i) const
{
    // The index is checked before the array is touched; outside 0..5 the answer is an empty
    // string.
    return i >= 0 && i < kTextCount ? m_texts[i] : QString();
}

void VReportFilter::SetText(int32_t i, const QString &text)
{
    // A bad index is ignored without any sign to the caller.
    if (i >= 0 && i < kTextCount)
        m_texts[i] = text;
}

VServerTime VReportFilter::GetDate(int32_t i) const
{
    return i >= 0 && i < kDateCount ? m_dates[i] : VServerTime();
}

void VReportFilter::SetDate(int32_t i, const VServerTime &date)
{
    if (i >= 0 && i < kDateCount)
        m_dates[i] = date;
}

// The second reference does not count: a filter with nothing but that one set is reported as not
// given.
bool VReportFilter::IsGiven() const
{
    if (m_object.IsSet())
        return true;
    for (const QString &text : m_texts) {
        if (!text.isEmpty())
            return true;
    }
    for (const VServerTime &date : m_dates) {
        if (!date.IsEmpty())
            return true;
    }
    return false;
}

// Wire order: (reference, not packed), text 0..2, date 0..1, text 3,
// date 2..3, text 4..5, second reference, date 4..5.
void VReportFilter::Pack(VByteBuffer &buffer) const
{
    // Texts and dates are interleaved, so the fields are written one by one; a loop over each
    // array would change the format.
    buffer.PutString(m_texts[0]);
    buffer.PutString(m_texts[1]);
    buffer.PutString(m_texts[2]);
    m_dates[0].Write(buffer);
    m_dates[1].Write(buffer);
    buffer.PutString(m_texts[3]);
    m_dates[2].Write(buffer);
    m_dates[3].Write(buffer);
    buffer.PutString(m_texts[4]);
    buffer.PutString(m_texts[5]);
    m_secondObject.Write(buffer);
    m_dates[4].Write(buffer);
    m_dates[5].Write(buffer);
}

bool VReportFilter::Unpack(VByteBuffer &buffer)
{
    // The && chain keeps the reads in wire order and ends at the first failure. The first
    // reference is not touched here; Get leaves it empty because it starts from a new filter.
    return buffer.GetStringChecked(m_texts[0]) && buffer.GetStringChecked(m_texts[1])
        && buffer.GetStringChecked(m_texts[2]) && m_dates[0].Read(buffer) && m_dates[1].Read(buffer)
        && buffer.GetStringChecked(m_texts[3]) && m_dates[2].Read(buffer) && m_dates[3].Read(buffer)
        && buffer.GetStringChecked(m_texts[4]) && buffer.GetStringChecked(m_texts[5])
        && m_secondObject.Read(buffer) && m_dates[4].Read(buffer) && m_dates[5].Read(buffer);
}

int32_t VReportFilter::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VReportFilter::Get(VIO &io)
{
    return GetWhole(io, *this);
}

// --- VRegistrationRow ------------------------------------------------------

QString VRegistrationRow::GetText(int32_t i) const
{
    return i >= 0 && i < kTextCount ? m_texts[i] : QString();
}

void VRegistrationRow::SetText(int32_t i, const QString &text)
{
    if (i >= 0 && i < kTextCount)
        m_texts[i] = text;
}

// Any column outside 0..5 has an empty title.
QString VRegistrationRow::ColumnTitle(int32_t column)
{
    switch (column) {
    case 0: return QStringLiteral("Дата, Регистрационный индекс");
    case 1: return QStringLiteral("Корреспондент. Реквизиты документа");
    case 2: return QStringLiteral("Краткое содержание документа");
    case 3: return QStringLiteral("Решение Председателя и его заместителей");
    case 4: return QStringLiteral("Срок исполнения");
    case 5: return QStringLiteral("Ход исполнения документа");
    }
    return {};
}

QString VRegistrationRow::CellText(int32_t column) const
{
    // The column number is used directly as the text index. The bound is the column count, not the
    // text count, so CellText(6) is empty even when the seventh text is filled; GetText(6) still
    // returns it.
    return column >= 0 && column < kColumnCount ? CellString(m_texts[column]) : QString();
}

void VRegistrationRow::Pack(VByteBuffer &buffer) const
{
    // All seven texts travel, including the one that has no column.
    for (const QString &text : m_texts)
        buffer.PutString(text);
}

bool VRegistrationRow::Unpack(VByteBuffer &buffer)
{
    for (QString &text : m_texts) {
        if (!buffer.GetStringChecked(text))
            return false;
    }
    return true;
}

int32_t VRegistrationRow::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VRegistrationRow::Get(VIO &io)
{
    return GetWhole(io, *this);
}

// --- VDepartmentExecutionRow -----------------------------------------------

QString VDepartmentExecutionRow::ColumnTitle(int32_t column)
{
    switch (column) {
    case 0: return QStringLiteral("Название управления");
    case 1: return QStringLiteral("ФИО начальника управления");
    case 2: return QStringLiteral("Находилось на исполнении");
    case 3: return QStringLiteral("Исполнено в установленные сроки");
    case 4: return QStringLiteral("Исполнено с нарушением сроков");
    case 5: return QStringLiteral("Не исполнено");
    }
    return {};
}

// The on-time count is not stored but derived. With total 10, late 2 and not executed 3, columns 2
// to 5 show 10, 5, 2 and 3.
QString VDepartmentExecutionRow::CellText(int32_t column) const
{
    switch (column) {
    case 0: return CellString(m_department);
    case 1: return CellString(m_head);
    case 2: return CountText(m_total);
    case 3: return CountText(GetOnTime());
    case 4: return CountText(m_late);
    case 5: return CountText(m_notExecuted);
    }
    return {};
}

void VDepartmentExecutionRow::Pack(VByteBuffer &buffer) const
{
    buffer.PutString(m_department);
    buffer.PutString(m_head);
    // The counts go out as total, not executed, late, which differs from the column order, where
    // late comes before not executed.
    buffer.PutInt32(m_total);
    buffer.PutInt32(m_notExecuted);
    buffer.PutInt32(m_late);
}

bool VDepartmentExecutionRow::Unpack(VByteBuffer &buffer)
{
    return buffer.GetStringChecked(m_department) && buffer.GetStringChecked(m_head) && buffer.GetInt32(m_total)
        && buffer.GetInt32(m_notExecuted) && buffer.GetInt32(m_late);
}

int32_t VDepartmentExecutionRow::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VDepartmentExecutionRow::Get(VIO &io)
{
    return GetWhole(io, *this);
}

// --- VNamedFlag ------------------------------------------------------------

void VNamedFlag::Pack(VByteBuffer &buffer) const
{
    buffer.PutString(m_name);
    buffer.PutInt32(m_flag);
}

// The flag is taken as any int32; no range is checked.
bool VNamedFlag::Unpack(VByteBuffer &buffer)
{
    return buffer.GetStringChecked(m_name) && buffer.GetInt32(m_flag);
}

int32_t VNamedFlag::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VNamedFlag::Get(VIO &io)
{
    return GetWhole(io, *this);
}

// --- VExecutionTable -------------------------------------------------------

namespace {

// Guards the array access of all the slot getters and setters below.
bool SlotInRange(int32_t slot)
{
    return slot >= 0 && slot < VExecutionTable::kSlots;
}

} // namespace

// Since each getter gives 0 for a bad slot, the on-time count derived from them is 0 there too.
int32_t VExecutionTable::GetTotal(int32_t slot) const
{
    return SlotInRange(slot) ? m_total[slot] : 0;
}

void VExecutionTable::SetTotal(int32_t slot, int32_t count)
{
    if (SlotInRange(slot))
        m_total[slot] = count;
}

int32_t VExecutionTable::GetNotExecuted(int32_t slot) const
{
    return SlotInRange(slot) ? m_notExecuted[slot] : 0;
}

void VExecutionTable::SetNotExecuted(int32_t slot, int32_t count)
{
    if (SlotInRange(slot))
        m_notExecuted[slot] = count;
}

int32_t VExecutionTable::GetLate(int32_t slot) const
{
    return SlotInRange(slot) ? m_late[slot] : 0;
}

void VExecutionTable::SetLate(int32_t slot, int32_t count)
{
    if (SlotInRange(slot))
        m_late[slot] = count;
}

QString VExecutionTable::ColumnTitle(int32_t column)
{
    if (column < 1 || column >= kColumnCount)
        return {};
    // Titles repeat every four columns and do not tell the slot. Column 7 gives (7 - 1) % 4 = 2,
    // the late title; a remainder of 3 falls through to the return after the switch.
    switch ((column - 1) % 4) {
    case 0: return QStringLiteral("всего");
    case 1: return QStringLiteral("в срок");
    case 2: return QStringLiteral("с нарушениями");
    }
    return QStringLiteral("не исполнено");
}

QString VExecutionTable::CellText(int32_t column) const
{
    // The name column is handled before the arithmetic, which holds only from column 1 on.
    if (column == 0)
        return CellString(m_name);
    if (column < 1 || column >= kColumnCount)
        return {};
    // Column 7 gives slot 6 / 4 = 1 and remainder 2, the late count of slot 1. The last column,
    // 200, gives slot 49 and remainder 3.
    const int32_t slot = (column - 1) / 4;
    switch ((column - 1) % 4) {
    case 0: return CountText(GetTotal(slot));
    case 1: return CountText(GetOnTime(slot));
    case 2: return CountText(GetLate(slot));
    }
    return CountText(GetNotExecuted(slot));
}

void VExecutionTable::Pack(VByteBuffer &buffer) const
{
    buffer.PutString(m_name);
    // Each array is sent whole, unused slots included, so the part after the name has a fixed size
    // of 600 bytes.
    PutCounts(buffer, m_total);
    PutCounts(buffer, m_notExecuted);
    PutCounts(buffer, m_late);
}

bool VExecutionTable::Unpack(VByteBuffer &buffer)
{
    // A buffer that ends within the second array has already replaced the name and the totals; Get
    // hides this by unpacking into a temporary.
    return buffer.GetStringChecked(m_name) && GetCounts(buffer, m_total) && GetCounts(buffer, m_notExecuted)
        && GetCounts(buffer, m_late);
}

int32_t VExecutionTable::Put(VIO &io) const
{
    return io.PutBlob(*this);
}

int32_t VExecutionTable::Get(VIO &io)
{
    return GetWhole(io, *this);
}
