/*
 * Holds the registered watcher in one function-local slot, built on first use whatever the
 * start-up order.
 */
#include "vfilewatchsink.h"

#include "vhooks.h"

VHookSlot<VFileWatchSink *> &VFileWatchSink::Hook()
{
    static VHookSlot<VFileWatchSink *> slot;
    return slot;
}

VFileWatchSink *VFileWatchSink::Instance()
{
    return Hook().Get();
}

void VFileWatchSink::SetInstance(VFileWatchSink *sink)
{
    Hook().Set(sink);
}
