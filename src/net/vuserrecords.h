#pragma once

#include "vrawrecord.h"
#include "vservertime.h"
#include "vurl.h"

#include <QString>

#include <array>
#include <cstdint>

class VByteBuffer;

// A user or a group: 2092 raw bytes. The titles are those of the user
// properties dialog; the unnamed fields are the server's, carried unchanged.
class VUserInfo : public VRawRecord<VUserInfo>
{
public:
    static constexpr int32_t kWireSize = 2092;
    // The dialog writes at most this many characters into a text field; in a
    // 255-byte field that leaves no terminator, which readers accept.
    static constexpr int32_t kMaxText = 255;

    VUserInfo() = default;

    int32_t GetId() const { return m_id; }                              // "Ид"
    void SetId(int32_t id) { m_id = id; }
    const QString &GetName() const { return m_name; }                   // "Имя"
    void SetName(const QString &name) { m_name = name.left(kMaxText); }
    const QString &GetTextAt259() const { return m_textAt259; }
    void SetTextAt259(const QString &text) { m_textAt259 = text.left(kMaxText); }
    int32_t GetValueAt516() const { return m_valueAt516; }
    void SetValueAt516(int32_t value) { m_valueAt516 = value; }
    const std::array<int32_t, 3> &GetHandles() const { return m_handles; }
    void SetHandles(const std::array<int32_t, 3> &handles) { m_handles = handles; }
    // Non-zero for a group.
    int32_t GetGroupFlag() const { return m_groupFlag; }
    void SetGroupFlag(int32_t flag) { m_groupFlag = flag; }
    bool IsGroup() const { return m_groupFlag != 0; }
    const std::array<int32_t, 3> &GetValuesAt536() const { return m_valuesAt536; }
    void SetValuesAt536(const std::array<int32_t, 3> &values) { m_valuesAt536 = values; }
    // Carried into the user list entry.
    const std::array<int32_t, 2> &GetListValues() const { return m_listValues; }
    void SetListValues(const std::array<int32_t, 2> &values) { m_listValues = values; }
    const QString &GetFullName() const { return m_fullName; }           // "Полное имя"
    void SetFullName(const QString &name) { m_fullName = name.left(kMaxText); }
    const QString &GetDescription() const { return m_description; }     // "Описание"
    void SetDescription(const QString &text) { m_description = text.left(kMaxText); }
    const QString &GetEmail() const { return m_email; }                 // "E-mail"
    void SetEmail(const QString &address) { m_email = address.left(kMaxText); }
    const QString &GetMailAddress() const { return m_mailAddress; }     // "Pelicast:"
    void SetMailAddress(const QString &address) { m_mailAddress = address.left(kMaxText); }
    int32_t GetIcq() const { return m_icq; }                            // "ICQ"
    void SetIcq(int32_t number) { m_icq = number; }
    const QString &GetPager() const { return m_pager; }                 // "Номер пейджера"
    void SetPager(const QString &number) { m_pager = number.left(kMaxText); }
    const QString &GetPagingCompany() const { return m_pagingCompany; } // "Пейджинговая компания"
    void SetPagingCompany(const QString &company) { m_pagingCompany = company.left(kMaxText); }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VUserInfo &) const = default;

private:
    int32_t m_id = 0;
    QString m_name;
    QString m_textAt259;
    int32_t m_valueAt516 = 0;
    std::array<int32_t, 3> m_handles = {-1, -1, -1};
    int32_t m_groupFlag = 0;
    std::array<int32_t, 3> m_valuesAt536{};
    std::array<int32_t, 2> m_listValues{};
    QString m_fullName;
    QString m_description;
    QString m_email;
    QString m_mailAddress;
    int32_t m_icq = 0;
    QString m_pager;
    QString m_pagingCompany;
};

// One row of a user or group list: 272 raw bytes.
class VUserListEntry : public VRawRecord<VUserListEntry>
{
public:
    static constexpr int32_t kWireSize = 272;
    static constexpr int32_t kNameField = 256;
    static constexpr int32_t kMaxName = 254;

    VUserListEntry() = default;
    // The id; the full name as display name unless it is empty or a single
    // blank, then the name; the group word; the two carried values.
    static VUserListEntry FromUserInfo(const VUserInfo &user);

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    const QString &GetDisplayName() const { return m_displayName; }
    void SetDisplayName(const QString &name) { m_displayName = name.left(kMaxName); }
    int32_t GetGroupFlag() const { return m_groupFlag; }
    void SetGroupFlag(int32_t flag) { m_groupFlag = flag; }
    bool IsGroup() const { return m_groupFlag != 0; }
    const std::array<int32_t, 2> &GetCarried() const { return m_carried; }
    void SetCarried(const std::array<int32_t, 2> &values) { m_carried = values; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VUserListEntry &) const = default;

private:
    int32_t m_id = 0;
    QString m_displayName;
    int32_t m_groupFlag = 0;
    std::array<int32_t, 2> m_carried{};
};

// One connection to the server: 566 raw bytes. The connection time is in
// the Windows SYSTEMTIME layout.
class VConnectedUser : public VRawRecord<VConnectedUser>
{
public:
    static constexpr int32_t kWireSize = 566;
    static constexpr int32_t kTextField = 255;

    enum ConnectionType : int32_t { NamedPipes = 0, TcpIp = 1 };

    VConnectedUser() = default;

    // "Состояние", "Активность" and "Тип подключения" as the list shows them.
    static QString StateText(int32_t state);
    static QString ActivityText(int32_t activity);
    static QString ConnectionTypeText(int32_t type);
    // "%02d.%02d.%02d %02d:%02d:%02d": day, month, year, hour, minute, second.
    QString ConnectionTimeText() const { return m_connectionTime.Text(); }

    int32_t GetUserId() const { return m_userId; }
    void SetUserId(int32_t value) { m_userId = value; }
    const QString &GetUserName() const { return m_userName; }
    void SetUserName(const QString &name) { m_userName = name.left(kTextField - 1); }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    int32_t GetActivity() const { return m_activity; }
    void SetActivity(int32_t activity) { m_activity = activity; }
    int32_t GetConnectionType() const { return m_connectionType; }
    void SetConnectionType(int32_t type) { m_connectionType = type; }
    const QString &GetComputer() const { return m_computer; }
    void SetComputer(const QString &description) { m_computer = description.left(kTextField - 1); }
    const VSystemTime &GetConnectionTime() const { return m_connectionTime; }
    void SetConnectionTime(const VSystemTime &time) { m_connectionTime = time; }
    int32_t GetThreadId() const { return m_threadId; }
    void SetThreadId(int32_t id) { m_threadId = id; }
    int32_t GetValueAt546() const { return m_valueAt546; }
    void SetValueAt546(int32_t value) { m_valueAt546 = value; }
    int32_t GetClientVersion() const { return m_clientVersion; }
    void SetClientVersion(int32_t version) { m_clientVersion = version; }
    int32_t GetValueAt554() const { return m_valueAt554; }
    void SetValueAt554(int32_t value) { m_valueAt554 = value; }
    int32_t GetMessageCount() const { return m_messageCount; }
    void SetMessageCount(int32_t count) { m_messageCount = count; }
    int32_t GetCount() const { return m_count; }
    void SetCount(int32_t count) { m_count = count; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VConnectedUser &) const = default;

private:
    int32_t m_userId = 0;
    QString m_userName;
    int32_t m_state = 0;
    int32_t m_activity = 0;
    int32_t m_connectionType = 0;
    QString m_computer;
    VSystemTime m_connectionTime;
    int32_t m_threadId = 0;
    int32_t m_valueAt546 = 0;
    int32_t m_clientVersion = 0;
    int32_t m_valueAt554 = 0;
    int32_t m_messageCount = 0;
    int32_t m_count = 0;
};

// One event of the server's log: 347 raw bytes, zero when new.
class VLogRecord : public VRawRecord<VLogRecord>
{
public:
    static constexpr int32_t kWireSize = 347;
    static constexpr int32_t kTextField = 255;

    VLogRecord() = default;

    // "Документ: %s", "Папка: %s" or "Пользователь: %s" by the kind the
    // reference names; the name alone for any other reference.
    static QString ObjectText(const VURL &object, const QString &name);

    int32_t GetEventId() const { return m_eventId; }
    void SetEventId(int32_t value) { m_eventId = value; }
    const VServerTime &GetTime() const { return m_time; }
    void SetTime(const VServerTime &time) { m_time = time; }
    int32_t GetUserId() const { return m_userId; }
    void SetUserId(int32_t id) { m_userId = id; }
    const VURL &GetObject() const { return m_object; }
    void SetObject(const VURL &object) { m_object = object; }
    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text.left(kTextField - 1); }
    int32_t GetOperation() const { return m_operation; }
    void SetOperation(int32_t value) { m_operation = value; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VLogRecord &) const = default;

private:
    int32_t m_eventId = 0;
    VServerTime m_time;
    int32_t m_userId = 0;
    VURL m_object;
    QString m_text;
    int32_t m_operation = 0;
};

// What the server tells about itself: 296 raw bytes. Both times are in the
// Windows SYSTEMTIME layout; a new record holds this computer's universal
// time as the server time and its local time as the client's time.
class VServerInfoRecord : public VRawRecord<VServerInfoRecord>
{
public:
    static constexpr int32_t kWireSize = 296;
    static constexpr int32_t kTextField = 255;

    VServerInfoRecord();

    const QString &GetText() const { return m_text; }
    void SetText(const QString &text) { m_text = text.left(kTextField - 1); }
    const VSystemTime &GetServerTime() const { return m_serverTime; }       // "Время сервера"
    void SetServerTime(const VSystemTime &time) { m_serverTime = time; }
    uint8_t GetByteAt271() const { return m_byteAt271; }
    void SetByteAt271(uint8_t value) { m_byteAt271 = value; }
    int32_t GetHTemplatesFolder() const { return m_hTemplatesFolder; }
    void SetHTemplatesFolder(int32_t handle) { m_hTemplatesFolder = handle; }
    int32_t GetHRootFolder() const { return m_hRootFolder; }
    void SetHRootFolder(int32_t handle) { m_hRootFolder = handle; }
    const VSystemTime &GetClientTime() const { return m_clientTime; }       // "Время компьютера"
    void SetClientTime(const VSystemTime &time) { m_clientTime = time; }

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
    bool operator==(const VServerInfoRecord &) const = default;

private:
    QString m_text;
    VSystemTime m_serverTime;
    uint8_t m_byteAt271 = 0;
    int32_t m_hTemplatesFolder = -1;
    int32_t m_hRootFolder = -1;
    VSystemTime m_clientTime;
};
