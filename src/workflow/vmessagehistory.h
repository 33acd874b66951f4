#pragma once

#include "vmessage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>

// Which records the messages history lists.
enum VMessagesMode : int32_t { MessagesReceived = 0, MessagesSent = 1, MessagesAll = 2 };

// One listed record of the message file.
struct VMessageRow
{
    // The sender of a received message, the recipient of a sent one.
    int32_t otherParty = 0;
    qint64 position = -1;
    int32_t magic = 0;
    VMessage message = VMessage::Blank();

    bool IsReceived() const { return magic == VMessage::kMagicReceived; }
};
Q_DECLARE_TYPEINFO(VMessageRow, Q_RELOCATABLE_TYPE);

struct VMessageHistoryFilter
{
    int32_t mode = MessagesReceived;
    bool filterOn = false;
    int32_t filterUser = 0;
    // The logged-in user: his own name is left out of the users met where
    // it would only name himself.
    int32_t currentUser = 0;
};

struct VMessageHistory
{
    // Newest first (the file keeps them oldest first).
    QList<VMessageRow> rows;
    // Everyone met in the file, whatever the filter, by id.
    QMap<int32_t, QString> usersMet;
    // The file ends in bytes that are no record; the rows end before them.
    bool damagedTail = false;
};

// The name of a user or group; false when it could not be had.
using VUserNameLookup = std::function<bool(int32_t id, QString &name)>;

// Reads the message file and picks the records the filter shows; deleted
// records are skipped, reading stops at the first unreadable one. A missing
// file gives an empty history.
VMessageHistory LoadMessageHistory(const QString &path, const VMessageHistoryFilter &filter,
                                   const VUserNameLookup &names);
// Marks the records at the positions deleted, the last first; stops at the
// first that cannot be marked. The number marked.
int DeleteMessageRecords(const QString &path, QList<qint64> positions);

// The messages history window while it is open: the send dialog and the
// message windows ask it to reload after they wrote to the file.
class VMessagesHistoryRefresh
{
public:
    // kind: 0 a received message was kept, 1 a sent one. The function
    // answers whether the window reloaded.
    using Function = std::function<bool(int kind)>;
    static void Set(Function refresh);
    static bool IsSet();
    static bool Refresh(int kind);
};
