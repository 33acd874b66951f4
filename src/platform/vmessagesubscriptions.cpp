#include "vmessagesubscriptions.h"

void VMessageSubscriptions::Subscribe(VMessageId id, const VMessageTargetRef &subscriber)
{
    if (!subscriber.IsAlive())
        return;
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

void VMessageSubscriptions::DropDead()
{
    m_entries.removeIf([](const Entry &entry) { return !entry.subscriber.IsAlive(); });
}

VLResult VMessageSubscriptions::Forward(VMessageId id, VWParam wParam, VLParam lParam)
{
    DropDead();
    const QList<Entry> snapshot = m_entries;
    VLResult answer = 0;
    for (auto it = snapshot.crbegin(); it != snapshot.crend(); ++it) {
        if (it->id != id && it->id != 0)
            continue;
        if (!Contains(it->serial))
            continue;
        if (VMessageTarget *target = it->subscriber.Get())
            answer = target->HandleWindowMessage(id, wParam, lParam);
    }
    DropDead();
    return answer;
}
