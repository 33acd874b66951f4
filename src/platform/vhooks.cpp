#include "vhooks.h"

namespace VHooks {

std::mutex &Mutex()
{
    static std::mutex mutex;
    return mutex;
}

Values &Current()
{
    static Values values;
    return values;
}

Values Snapshot()
{
    std::lock_guard lock(Mutex());
    return Current();
}

void Restore(Values values)
{
    std::lock_guard lock(Mutex());
    Current() = std::move(values);
}

} // namespace VHooks
