#include "vdocumenthooks.h"

#include "vhooks.h"

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VDocumentHooks *> &Slot()
{
    static VHookSlot<VDocumentHooks *> slot;
    return slot;
}

} // namespace

VDocumentHooks &VDocumentHooks::Instance()
{
    static VDocumentHooks none;
    VDocumentHooks *hooks = Slot().Get();
    return hooks ? *hooks : none;
}

void VDocumentHooks::SetInstance(VDocumentHooks *hooks)
{
    Slot().Set(hooks);
}
