/*
 * Keeps one shared slot for the dialogs that the items open, and answers two separate questions
 * about the login: the session's administrator flag and the user id.
 */
#include "vadminitemtree.h"

#include "vclientcontext.h"
#include "vprotocol.h"
#include "vserversession.h"

VHookSlot<VAdminDialogs *> &VAdminDialogs::Hook()
{
    static VHookSlot<VAdminDialogs *> slot;
    return slot;
}

VAdminDialogs *VAdminDialogs::Instance()
{
    return Hook().Get();
}

void VAdminDialogs::SetInstance(VAdminDialogs *dialogs)
{
    Hook().Set(dialogs);
}

bool VAdmin::IsAdministratorSession()
{
    const VServerSession *session = VClientContext::CurrentSession();
    // Without a session the answer is false, not an error.
    return session && (session->ServerFlags() & VServerFlag::Administrator) != 0;
}

bool VAdmin::IsUserFive()
{
    const VClientContext *context = VClientContext::Instance();
    return context && context->UserId() == kAdministrator;
}
