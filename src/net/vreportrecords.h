#pragma once

#include "vrawrecord.h"
#include "vservertime.h"
#include "vurl.h"

#include <QString>

#include <array>
#include <cstdint>

class VByteBuffer;
class VIO;

// Records of the report requests. Each has a packed form; a single record
// travels as a blob and rows as packed arrays. Cell texts have carriage
// returns removed; counts of 0 show as "-".

// A period: two dates and an int32 (36 bytes). The first report request
// takes it as 36 raw bytes, the others as a blob.
class VReportPeriod : public VRawRecord<VReportPeriod>
{
public:
    static constexpr bool kPacked = true;
    static constexpr int32_t kWireSize = 36;

    VReportPeriod() = default;
    VReportPeriod(const VServerTime &from, const VServerTime &to, int32_t value) : m_from(from), m_to(to), m_value(value) {}

    const VServerTime &GetFrom() const { return m_from; }
    void SetFrom(const VServerTime &time) { m_from = time; }
    const VServerTime &GetTo() const { return m_to; }
    void SetTo(const VServerTime &time) { m_to = time; }
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    void Pack(VByteBuffer &buffer) const { Write(buffer); }
    bool Unpack(VByteBuffer &buffer) { return Read(buffer); }
    // As a blob.
    int32_t PutBlob(VIO &io) const;
    int32_t GetBlob(VIO &io);

    bool operator==(const VReportPeriod &) const = default;

private:
    VServerTime m_from;
    VServerTime m_to;
    int32_t m_value = 0;
};

// The filter of the document report: a reference, six texts, six dates and
// a second reference. The first reference does not travel: the peers' packed
// form leaves it out (it is packed by an operation that writes nothing), so
// a received filter has it empty. The second one travels as its 64 bytes.
class VReportFilter
{
public:
    static constexpr bool kPacked = true;
    static constexpr int32_t kTextCount = 6;
    static constexpr int32_t kDateCount = 6;

    VReportFilter() = default;

    const VURL &GetObject() const { return m_object; }
    void SetObject(const VURL &object) { m_object = object; }
    // Texts and dates in their wire order, 0..5.
    QString GetText(int32_t i) const;
    void SetText(int32_t i, const QString &text);
    VServerTime GetDate(int32_t i) const;
    void SetDate(int32_t i, const VServerTime &date);
    const VURL &GetSecondObject() const { return m_secondObject; }
    void SetSecondObject(const VURL &object) { m_secondObject = object; }

    // Given when the first reference is set or any text or date is.
    bool IsGiven() const;

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    bool operator==(const VReportFilter &) const = default;

private:
    VURL m_object;
    std::array<QString, kTextCount> m_texts;
    std::array<VServerTime, kDateCount> m_dates;
    VURL m_secondObject;
};

// A row of the registration report: seven texts, the first six shown.
class VRegistrationRow
{
public:
    static constexpr bool kPacked = true;
    static constexpr int32_t kTextCount = 7;
    static constexpr int32_t kColumnCount = 6;

    VRegistrationRow() = default;

    QString GetText(int32_t i) const;
    void SetText(int32_t i, const QString &text);

    static QString ColumnTitle(int32_t column);
    QString CellText(int32_t column) const;

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    bool operator==(const VRegistrationRow &) const = default;

private:
    std::array<QString, kTextCount> m_texts;
};

// A row of the execution report by department: name, head, and the total,
// not executed and late counts. Executed on time = total - late - not executed.
class VDepartmentExecutionRow
{
public:
    static constexpr bool kPacked = true;
    static constexpr int32_t kColumnCount = 6;

    VDepartmentExecutionRow() = default;

    const QString &GetDepartment() const { return m_department; }
    void SetDepartment(const QString &name) { m_department = name; }
    const QString &GetHead() const { return m_head; }
    void SetHead(const QString &name) { m_head = name; }
    int32_t GetTotal() const { return m_total; }
    void SetTotal(int32_t count) { m_total = count; }
    int32_t GetNotExecuted() const { return m_notExecuted; }
    void SetNotExecuted(int32_t count) { m_notExecuted = count; }
    int32_t GetLate() const { return m_late; }
    void SetLate(int32_t count) { m_late = count; }
    int32_t GetOnTime() const { return m_total - m_late - m_notExecuted; }

    // Name, head, total, on time, late, not executed.
    static QString ColumnTitle(int32_t column);
    QString CellText(int32_t column) const;

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    bool operator==(const VDepartmentExecutionRow &) const = default;

private:
    QString m_department;
    QString m_head;
    int32_t m_total = 0;
    int32_t m_notExecuted = 0;
    int32_t m_late = 0;
};

// A name with a flag (reply rows of one report).
class VNamedFlag
{
public:
    static constexpr bool kPacked = true;

    VNamedFlag() = default;
    VNamedFlag(const QString &name, int32_t flag) : m_name(name), m_flag(flag) {}

    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    int32_t GetFlag() const { return m_flag; }
    void SetFlag(int32_t flag) { m_flag = flag; }

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    bool operator==(const VNamedFlag &) const = default;

private:
    QString m_name;
    int32_t m_flag = 0;
};

// A row of the execution table: a name, then 50 totals, 50 not-executed and
// 50 late counts, each array as 200 raw bytes. Column 0 is the name; index i
// has the columns 1 + 4i .. 4 + 4i: total, on time, late, not executed.
class VExecutionTable
{
public:
    static constexpr bool kPacked = true;
    static constexpr int32_t kSlots = 50;
    static constexpr int32_t kColumnCount = 1 + 4 * kSlots;

    VExecutionTable() = default;

    const QString &GetName() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    // Slots outside 0..49 read 0 and are not written.
    int32_t GetTotal(int32_t slot) const;
    void SetTotal(int32_t slot, int32_t count);
    int32_t GetNotExecuted(int32_t slot) const;
    void SetNotExecuted(int32_t slot, int32_t count);
    int32_t GetLate(int32_t slot) const;
    void SetLate(int32_t slot, int32_t count);
    int32_t GetOnTime(int32_t slot) const { return GetTotal(slot) - GetLate(slot) - GetNotExecuted(slot); }

    // "всего", "в срок", "с нарушениями", "не исполнено" for the slot columns;
    // empty for the name column.
    static QString ColumnTitle(int32_t column);
    QString CellText(int32_t column) const;

    void Pack(VByteBuffer &buffer) const;
    bool Unpack(VByteBuffer &buffer);
    int32_t Put(VIO &io) const;
    int32_t Get(VIO &io);

    bool operator==(const VExecutionTable &) const = default;

private:
    QString m_name;
    std::array<int32_t, kSlots> m_total{};
    std::array<int32_t, kSlots> m_notExecuted{};
    std::array<int32_t, kSlots> m_late{};
};
