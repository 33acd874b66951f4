/*
 * Keeps one unowned pointer to the registered dialogs, null until SetInstance supplies one.
 */
#include "vdocumentdialogs.h"

namespace {

VDocumentDialogs *g_dialogs = nullptr;

} // namespace

VDocumentDialogs *VDocumentDialogs::Instance()
{
    return g_dialogs;
}

void VDocumentDialogs::SetInstance(VDocumentDialogs *dialogs)
{
    g_dialogs = dialogs;
}
