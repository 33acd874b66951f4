/*
 * Keeps subscriptions in the order they were made and passes a message through them from the
 * newest to the oldest. Entries hold references to targets that may disappear, so each forward
 * clears the dead ones it matches before and after its calls. Serial numbers identify entries
 * while handlers change the list.
 */
#include "vmessagesubscriptions.h"

void VMessageSubscriptions::Subscribe(VMessageId id, const VMessageTargetRef &subscriber)
{
    if (!subscriber.IsAlive())
        return;
    // Duplicates are kept: a target subscribed twice to one id is called twice.
    m_entries.append(Entry{id, subscriber, m_nextSerial++});
}

void VMessageSubscriptions::Unsubscribe(VMessageId id, const VMessageTargetRef &subscriber)
{
    m_entries.removeIf([&](const Entry &entry) { return entry.id == id && entry.subscriber == subscriber; });
}

void VMessageSubscriptions::UnsubscribeAll(const VMessageTargetRef &subscriber)
{
    m_entries.removeIf([&](const Entry &entry) { return entry.subscriber == subscriber; });
}

bool VMessageSubscriptions::HasSubscribers(VMessageId id) const
{
    for (const Entry &entry : m_entries) {
        if ((entry.id == id || entry.id == 0) && entry.subscriber.IsAlive())
            return true;
    }
    return false;
}

bool VMessageSubscriptions::Contains(quint64 serial) const
{
    for (const Entry &entry : m_entries) {
        if (entry.serial == serial)
            return true;
    }
    return false;
}

int VMessageSubscriptions::SubscriptionCount(VMessageId id) const
{
    int count = 0;
    for (const Entry &entry : m_entries) {
        if (entry.id == id)
            ++count;
    }
    return count;
}

void VMessageSubscriptions::DropDead(VMessageId id)
{
    m_entries.removeIf([id](const Entry &entry) {
        return (entry.id == id || entry.id == 0) && !entry.subscriber.IsAlive();
    });
}

VLResult VMessageSubscriptions::ForwardAs(VMessageId key, VMessageId id, VWParam wParam, VLParam lParam,
                                          int *delivered)
{
    DropDead(key);
    int calls = 0;
    // Handlers may add or remove entries, so the loop walks a copy; new subscriptions are not in
    // it.
    const QList<Entry> snapshot = m_entries;
    VLResult answer = 0;
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
        if (it->id != key && it->id != 0)
            continue;
        // Serials are not reused, so an entry removed and subscribed again during the call does
        // not count as the old one.
        if (!Contains(it->serial))
            continue;
        if (VMessageTarget *target = it->subscriber.Get()) {
            answer = target->HandleWindowMessage(id, wParam, lParam);
            ++calls;
        }
    }
    // A handler may have destroyed targets since the first pass.
    DropDead(key);
    if (delivered)
        *delivered = calls;
    return answer;
}
