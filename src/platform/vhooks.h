#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The services lower subsystems call upward. Each is implemented by a higher
// subsystem and registered at start-up (the program's main, the global
// objects it creates, the local file cache when it opens); a hook left empty
// falls back to what its interface says (the default answer, no window, the
// real exit). Every interface keeps its own slot beside its own header and
// its Instance/SetInstance (or Set...Handler) pair reads and writes it; this
// floor knows no interface. All slots enrol in one list, so a VHooks::Scope
// puts every one of them back as it was: tests install fakes freely.
namespace VHooks {

// The one lock every slot reads and writes under.
std::recursive_mutex &Mutex();

// What the list of slots knows of each: a copy of its value, held without
// its type, and how to put one back (none: the slot's empty value).
class SlotBase
{
public:
    SlotBase(const SlotBase &) = delete;
    SlotBase &operator=(const SlotBase &) = delete;

    virtual std::shared_ptr<const void> Save() const = 0;
    virtual void Load(const std::shared_ptr<const void> &saved) = 0;

protected:
    SlotBase();
    virtual ~SlotBase();
};

using Saved = std::vector<std::pair<SlotBase *, std::shared_ptr<const void>>>;
Saved Snapshot();
// Puts back the saved slots; a slot made after the snapshot goes back to
// its empty value.
void Restore(const Saved &saved);
// Every slot back to its empty value.
void ResetAll();

// Saves every slot when made and puts them all back when it ends.
class Scope
{
public:
    Scope() : m_saved(Snapshot()) {}
    ~Scope() { Restore(m_saved); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    Saved m_saved;
};

} // namespace VHooks

// One registered service: a pointer to an interface, a handler, or a small
// table. T must be copyable; a value-initialised T is the empty hook.
template <class T>
class VHookSlot final : public VHooks::SlotBase
{
public:
    VHookSlot() = default;

    T Get() const
    {
        std::lock_guard lock(VHooks::Mutex());
        return m_value;
    }

    // Sets the value and answers the one it had.
    T Set(T value)
    {
        std::lock_guard lock(VHooks::Mutex());
        return std::exchange(m_value, std::move(value));
    }

    // Changes the value in place (a table's entry), under the lock.
    template <class Change>
    void Update(Change &&change)
    {
        std::lock_guard lock(VHooks::Mutex());
        change(m_value);
    }

    std::shared_ptr<const void> Save() const override
    {
        std::lock_guard lock(VHooks::Mutex());
        return std::make_shared<const T>(m_value);
    }

    void Load(const std::shared_ptr<const void> &saved) override
    {
        std::lock_guard lock(VHooks::Mutex());
        m_value = saved ? *static_cast<const T *>(saved.get()) : T();
    }

private:
    T m_value{};
};
