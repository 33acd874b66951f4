/*
 * Reads the message file for the history list and marks records in it deleted. LoadMessageHistory
 * goes through the file once from its start, gathering the rows the filter lets through and the
 * names of the people met, then turns the rows round. A row carries its record's position, the
 * value DeleteMessageRecords works by. The refresh functions share one slot holding the callback
 * that reloads the list.
 */
#include "vmessagehistory.h"

#include "vhooks.h"
#include "vmessagefile.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The user filter looks at the other party: with MessagesAll and filterUser 7 it passes messages
// received from 7 and sent to 7. Whatever is not kMagicReceived counts as sent, so deleted records
// must be dropped before the call.
bool Shows(const VMessageHistoryFilter &filter, int32_t magic, const VMessage &message)
{
    const bool received = magic == VMessage::kMagicReceived;
    if (filter.mode == MessagesReceived && !received)
        return false;
    if (filter.mode == MessagesSent && received)
        return false;
    if (!filter.filterOn)
        return true;
    return (received ? message.GetSenderId() : message.GetRecipientId()) == filter.filterUser;
}

VHookSlot<VMessagesHistoryRefresh::Function> &RefreshSlot()
{
    static VHookSlot<VMessagesHistoryRefresh::Function> slot;
    return slot;
}

} // namespace

VMessageHistory LoadMessageHistory(const QString &path, const VMessageHistoryFilter &filter,
                                   const VUserNameLookup &names)
{
    VMessageHistory history;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return history;
    // One look-up per id: a long file names few people.
    QHash<int32_t, QString> known;
    QSet<int32_t> unknown;
    // Failed ids are remembered too, so names is asked at most once per id.
    const auto lookUp = [&](int32_t id, QString &name) {
        if (const auto it = known.constFind(id); it != known.cend()) {
            name = *it;
            return true;
        }
        if (unknown.contains(id) || !names || !names(id, name)) {
            unknown.insert(id);
            return false;
        }
        known.insert(id, name);
        return true;
    };
    VMessageFileReader reader(file);
    for (;;) {
        VMessageRow row;
        if (!reader.Next(row.message, row.magic))
            break;
        row.position = reader.RecordPosition();
        if (row.magic == VMessage::kMagicDeleted)
            continue;
        const VMessage &message = row.message;
        const bool received = row.magic == VMessage::kMagicReceived;
        QString name;
        // Collected before Shows, so the filter cannot hide a name. For current user 5, a message
        // sent from 5 to 9 adds only 9.
        if (lookUp(message.GetSenderId(), name) && !(message.GetSenderId() == filter.currentUser && !received))
            history.usersMet.insert(message.GetSenderId(), name);
        if (lookUp(message.GetRecipientId(), name) && !(message.GetRecipientId() == filter.currentUser && received))
            history.usersMet.insert(message.GetRecipientId(), name);
        if (!Shows(filter, row.magic, message))
            continue;
        row.otherParty = received ? message.GetSenderId() : message.GetRecipientId();
        history.rows.append(std::move(row));
    }
    const qint64 readableEnd = reader.ReadableEnd();
    history.damagedTail = readableEnd < file.size();
    std::reverse(history.rows.begin(), history.rows.end());
    return history;
}

int DeleteMessageRecords(const QString &path, QList<qint64> positions)
{
    // The list is the function's own copy, so sorting leaves the caller's order alone.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    VMessageFile file(path);
    int marked = 0;
    for (const qint64 position : positions) {
        if (!file.MarkDeleted(position))
            break;
        ++marked;
    }
    return marked;
}

void VMessagesHistoryRefresh::Set(Function refresh)
{
    RefreshSlot().Set(std::move(refresh));
}

bool VMessagesHistoryRefresh::IsSet()
{
    return bool(RefreshSlot().Get());
}

bool VMessagesHistoryRefresh::Refresh(int kind)
{
    // Runs on a copy, so the callback may replace the slot meanwhile; with none set the answer is
    // false.
    const Function refresh = RefreshSlot().Get();
    return refresh && refresh(kind);
}
