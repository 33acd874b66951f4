#pragma once

#include "vrawrecord.h"
#include "vservertime.h"
#include "vtaskid.h"
#include "vurl.h"

#include <QString>

#include <array>
#include <cstdint>

// An assignment: a task one user gives another, optionally about a document.
// Travels as one raw block of 973 bytes; a list of them is a raw array.
class VTaskInfo : public VRawRecord<VTaskInfo>
{
public:
    static constexpr int32_t kWireSize = 973;
    static constexpr int32_t kTextField = 255;
    static constexpr int32_t kMaxText = kTextField - 1;

    enum State : int32_t {
        NotStarted = 1,
        InProgress = 2,
        Done = 3,
        Refused = 4,
        Accepted = 5,
        OffControl = 6,
    };
    enum Priority : int32_t { VeryLow = 1, Low = 2, Normal = 3, High = 4, VeryHigh = 5 };
    enum Flag : int32_t {
        NotifyExecutor = 0x1, // message the executor when the assignment is issued
        NotifyAuthorWhenDone = 0x2,
    };

    VTaskInfo() = default;
    // The defaults, with the id taken from the reference's "T" piece (none: 0).
    explicit VTaskInfo(const VURL &reference);

    // The display texts; empty for a value outside the table.
    static QString StateText(int32_t state);
    static QString PriorityText(int32_t priority);
    // "%d%%".
    QString PercentDoneText() const;

    VTaskId GetId() const { return m_id; }
    void SetId(VTaskId id) { m_id = id; }
    // Shown in the assignment lists; our dialogs never fill it.
    const QString &GetListText() const { return m_listText; }
    void SetListText(const QString &text) { m_listText = text.left(kMaxText); }
    const QString &GetDirective() const { return m_directive; }
    void SetDirective(const QString &text) { m_directive = text.left(kMaxText); }
    int32_t GetAuthorId() const { return m_authorId; }
    void SetAuthorId(int32_t id) { m_authorId = id; }
    const VServerTime &GetIssueTime() const { return m_issueTime; }
    void SetIssueTime(const VServerTime &time) { m_issueTime = time; }
    const VServerTime &GetStartTime() const { return m_startTime; }
    void SetStartTime(const VServerTime &time) { m_startTime = time; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }
    int32_t GetWorkVolume() const { return m_workVolume; }
    void SetWorkVolume(int32_t volume) { m_workVolume = volume; }
    int32_t GetExecutorId() const { return m_executorId; }
    void SetExecutorId(int32_t id) { m_executorId = id; }
    const VServerTime &GetDeadline() const { return m_deadline; }
    void SetDeadline(const VServerTime &time) { m_deadline = time; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetPercentDone() const { return m_percentDone; }
    void SetPercentDone(int32_t percent) { m_percentDone = percent; }
    // Time of the last store; the session sets it just before sending.
    const VServerTime &GetStoreTime() const { return m_storeTime; }
    void SetStoreTime(const VServerTime &time) { m_storeTime = time; }
    const VURL &GetDocument() const { return m_document; }
    void SetDocument(const VURL &document) { m_document = document; }
    // 0 = the executor reported.
    int32_t GetReporterId() const { return m_reporterId; }
    void SetReporterId(int32_t id) { m_reporterId = id; }
    const VServerTime &GetStateDate() const { return m_stateDate; }
    void SetStateDate(const VServerTime &time) { m_stateDate = time; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    int32_t GetWorkSpent() const { return m_workSpent; }
    void SetWorkSpent(int32_t spent) { m_workSpent = spent; }
    // 0 = no controller.
    int32_t GetControllerId() const { return m_controllerId; }
    void SetControllerId(int32_t id) { m_controllerId = id; }
    const VServerTime &GetOffControlDate() const { return m_offControlDate; }
    void SetOffControlDate(const VServerTime &time) { m_offControlDate = time; }
    const QString &GetRemarks() const { return m_remarks; }
    void SetRemarks(const QString &text) { m_remarks = text.left(kMaxText); }
    // A second id the server keeps with the record; carried, never set by us.
    VTaskId GetSecondId() const { return m_secondId; }
    void SetSecondId(VTaskId id) { m_secondId = id; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);

    bool operator==(const VTaskInfo &) const = default;

private:
    VTaskId m_id;
    QString m_listText;
    QString m_directive;
    int32_t m_authorId = 0;
    VServerTime m_issueTime;
    VServerTime m_startTime;
    int32_t m_priority = Normal;
    int32_t m_workVolume = 0;
    int32_t m_executorId = 0;
    VServerTime m_deadline;
    int32_t m_state = NotStarted;
    int32_t m_percentDone = 0;
    VServerTime m_storeTime;
    VURL m_document;
    int32_t m_reporterId = 0;
    VServerTime m_stateDate;
    int32_t m_flags = 0;
    int32_t m_workSpent = 0;
    int32_t m_controllerId = 0;
    VServerTime m_offControlDate;
    QString m_remarks;
    VTaskId m_secondId;
};

// The query of a task list: 1017 raw bytes, each condition at its fixed
// offset. A zero id, an empty text and an all-zero time ask for nothing.
class VTaskFilter : public VRawRecord<VTaskFilter>
{
public:
    static constexpr int32_t kWireSize = 1017;
    static constexpr int32_t kSecondIdOffset = 1009;
    static constexpr int32_t kTextField = 255;
    static constexpr int32_t kDocumentField = 64;

    // Where each condition lives.
    enum Offset : int32_t {
        kId = 0,
        kContent = 4,
        kDirective = 259,
        kAuthorId = 514,
        kCreatedFrom = 518,
        kCreatedTo = 534,
        kStartFrom = 550,
        kStartTo = 566,
        kExecutorId = 582,
        kDeadlineFrom = 586,
        kDeadlineTo = 602,
        kDocument = 618,
        kReporterId = 682,
        kDoneFrom = 686,
        kDoneTo = 702,
        kControllerId = 718,
        kOffControlFrom = 722,
        kOffControlTo = 738,
        kRemarks = 754,
        kFlags = 1013,
    };
    // Bits of the flags word: states wanted and the kind of list.
    enum FlagBit : int32_t {
        StateDone = 0x004,
        StateInProgress = 0x010,
        StateRefused = 0x020,
        Incoming = 0x080,
        OnControl = 0x200,
        Unfinished = 0x400,
    };

    VTaskFilter() = default;
    void Clear() { m_bytes.fill(0); }

    VTaskId GetFirstId() const { return VTaskId(GetInt32(0)); }
    void SetFirstId(VTaskId id) { SetInt32(0, id.GetId()); }
    VTaskId GetSecondId() const { return VTaskId(GetInt32(kSecondIdOffset)); }
    void SetSecondId(VTaskId id) { SetInt32(kSecondIdOffset, id.GetId()); }

    // Little-endian int32 at a byte offset; offsets outside the record read 0
    // and write nothing.
    int32_t GetInt32(int32_t offset) const;
    void SetInt32(int32_t offset, int32_t value);
    // A text field of size bytes: its first size - 1 characters in
    // Windows-1251 and a terminator, the rest zero.
    void SetText(int32_t offset, int32_t size, const QString &text);
    QString GetText(int32_t offset, int32_t size) const;
    void SetTime(int32_t offset, const VServerTime &time);
    VServerTime GetTime(int32_t offset) const;
    int32_t GetFlags() const { return GetInt32(kFlags); }
    void SetFlags(int32_t flags) { SetInt32(kFlags, flags); }
    const std::array<char, kWireSize> &Bytes() const { return m_bytes; }
    std::array<char, kWireSize> &Bytes() { return m_bytes; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);

    bool operator==(const VTaskFilter &) const = default;

private:
    std::array<char, kWireSize> m_bytes{};
};
