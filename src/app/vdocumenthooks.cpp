#include "vdocumenthooks.h"

#include "vhooks.h"

VDocumentHooks &VDocumentHooks::Instance()
{
    static VDocumentHooks none;
    VDocumentHooks *hooks = VHooks::Get(&VHooks::Values::documentHooks);
    return hooks ? *hooks : none;
}

void VDocumentHooks::SetInstance(VDocumentHooks *hooks)
{
    VHooks::Set(&VHooks::Values::documentHooks, hooks);
}
