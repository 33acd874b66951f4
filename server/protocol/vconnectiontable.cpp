/*
 * Keeps one slot per live connection in a map from id to slot, with a mutex guarding the map and
 * the entries. A slot lives from Add to Remove, and updates for an id no longer present are
 * ignored. Request marks are atomics outside the entry, and readers get copies into which EntryOf
 * merges them. Disconnecting only shuts the socket down; the slot stays until the connection's own
 * thread removes it.
 */
#include "vconnectiontable.h"

#include <sys/socket.h>

int32_t VConnectionTable::Add(int descriptor, int32_t type, const QString &computer)
{
    std::lock_guard lock(m_mutex);
    const int32_t id = m_nextId++;
    // Built in place because a slot holds atomics and cannot be copied. Ids count up from 1 and
    // are not handed out again after Remove.
    Slot &slot = m_slots[id];
    slot.descriptor = descriptor;
    slot.entry.id = id;
    slot.entry.type = type;
    slot.entry.computer = computer;
    slot.entry.connectedAt = QDateTime::currentDateTimeUtc();
    return id;
}

void VConnectionTable::Remove(int32_t id)
{
    std::lock_guard lock(m_mutex);
    m_slots.erase(id);
}

void VConnectionTable::SetUser(int32_t id, int32_t userId, const QString &name)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it != m_slots.end()) {
        it->second.entry.userId = userId;
        it->second.entry.userName = name;
    }
}

void VConnectionTable::SetThread(int32_t id, int32_t threadId)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it != m_slots.end())
        it->second.entry.threadId = threadId;
}

void VConnectionTable::SetClientVersion(int32_t id, int32_t version)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it != m_slots.end())
        it->second.entry.clientVersion = version;
}

void VConnectionTable::BeginRequest(int32_t id)
{
    if (RequestMarks *marks = Marks(id))
        marks->Begin();
}

void VConnectionTable::EndRequest(int32_t id)
{
    if (RequestMarks *marks = Marks(id))
        marks->End();
}

// The lock covers only the lookup. The pointer outlives it because std::map does not move its
// nodes when others come or go.
VConnectionTable::RequestMarks *VConnectionTable::Marks(int32_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    return it != m_slots.end() ? &it->second.marks : nullptr;
}

VConnectionTable::Entry VConnectionTable::EntryOf(const Slot &slot)
{
    Entry entry = slot.entry;
    // Read once, so state and activity agree even if the request ends meanwhile.
    const bool busy = slot.marks.Busy();
    entry.state = busy ? Processing : Waiting;
    entry.activity = busy ? Executing : Idle;
    entry.requests = slot.marks.Requests();
    return entry;
}

QList<VConnectionTable::Entry> VConnectionTable::Entries() const
{
    std::lock_guard lock(m_mutex);
    QList<Entry> entries;
    for (const auto &[id, slot] : m_slots)
        entries.append(EntryOf(slot));
    return entries;
}

std::optional<VConnectionTable::Entry> VConnectionTable::Find(int32_t id) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it == m_slots.end())
        return std::nullopt;
    return EntryOf(it->second);
}

std::optional<VConnectionTable::Entry> VConnectionTable::FindByThread(int32_t userId, int32_t threadId) const
{
    std::lock_guard lock(m_mutex);
    for (const auto &[id, slot] : m_slots) {
        if (slot.entry.userId == userId && slot.entry.threadId == threadId)
            return EntryOf(slot);
    }
    return std::nullopt;
}

bool VConnectionTable::Disconnect(int32_t id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_slots.find(id);
    if (it == m_slots.end())
        return false;
    // Holding the lock keeps Remove, and so the close after it, from overtaking this call.
    // Shutdown wakes a blocked read but leaves the descriptor open for its owner to close.
    if (it->second.descriptor >= 0)
        ::shutdown(it->second.descriptor, SHUT_RDWR);
    return true;
}

int VConnectionTable::DisconnectUser(int32_t userId)
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (auto &[id, slot] : m_slots) {
        // Slots without a descriptor are not counted.
        if (slot.entry.userId == userId && slot.descriptor >= 0) {
            ::shutdown(slot.descriptor, SHUT_RDWR);
            ++count;
        }
    }
    return count;
}
