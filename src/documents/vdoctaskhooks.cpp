/*
 * Keeps one process-wide handler set, handed out by value; Installed() does not look at
 * executionPage, so callers must test that one before calling it.
 */
#include "vdoctaskhooks.h"

#include "vhooks.h"

namespace {

VHookSlot<VDocTaskHandlers> &Slot()
{
    static VHookSlot<VDocTaskHandlers> slot;
    return slot;
}

} // namespace

namespace VDocTaskHooks {

VDocTaskHandlers Handlers() { return Slot().Get(); }

void SetHandlers(VDocTaskHandlers handlers) { Slot().Set(std::move(handlers)); }

bool Installed()
{
    const VDocTaskHandlers handlers = Slot().Get();
    return handlers.newTask && handlers.tasksOfDocument;
}

} // namespace VDocTaskHooks
