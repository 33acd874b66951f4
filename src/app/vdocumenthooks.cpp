#include "vdocumenthooks.h"

VDocumentHooks &VDocumentHooks::Instance()
{
    static VDocumentHooks hooks;
    return hooks;
}
