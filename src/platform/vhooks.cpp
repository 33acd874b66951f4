/*
 * Keeps the list of live slots and copies or puts back all their values under one lock.
 */
#include "vhooks.h"

#include <algorithm>

namespace VHooks {

namespace {

std::vector<SlotBase *> &Slots()
{
    // Built on first use, as global slots elsewhere may enrol before this file's globals exist.
    static std::vector<SlotBase *> registered;
    return registered;
}

} // namespace

std::recursive_mutex &Mutex()
{
    // Recursive: Snapshot and Restore hold it while each slot's Save or Load locks it again.
    static std::recursive_mutex mutex;
    return mutex;
}

SlotBase::SlotBase()
{
    std::lock_guard lock(Mutex());
    Slots().push_back(this);
}

SlotBase::~SlotBase()
{
    std::lock_guard lock(Mutex());
    std::vector<SlotBase *> &registered = Slots();
    registered.erase(std::remove(registered.begin(), registered.end(), this), registered.end());
}

Saved Snapshot()
{
    std::lock_guard lock(Mutex());
    Saved saved;
    for (SlotBase *slot : Slots())
        saved.emplace_back(slot, slot->Save());
    return saved;
}

void Restore(const Saved &saved)
{
    std::lock_guard lock(Mutex());
    for (SlotBase *slot : Slots()) {
        // Only live slots are walked, so a saved one since destroyed is never dereferenced.
        const auto found =
            std::find_if(saved.begin(), saved.end(), [slot](const auto &entry) { return entry.first == slot; });
        slot->Load(found != saved.end() ? found->second : nullptr);
    }
}

void ResetAll()
{
    // No slot matches, so each loads null.
    Restore({});
}

} // namespace VHooks
