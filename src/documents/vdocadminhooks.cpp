/*
 * Keeps the one set of administration handlers in a slot made on first use; callers get a copy.
 */
#include "vdocadminhooks.h"

#include "vhooks.h"

namespace {

VHookSlot<VDocAdminHandlers> &Slot()
{
    static VHookSlot<VDocAdminHandlers> slot;
    return slot;
}

} // namespace

namespace VDocAdminHooks {

VDocAdminHandlers Handlers() { return Slot().Get(); }

void SetHandlers(VDocAdminHandlers handlers) { Slot().Set(std::move(handlers)); }

} // namespace VDocAdminHooks
