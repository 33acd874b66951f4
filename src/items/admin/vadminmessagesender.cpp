/*
 * Holds the function that opens the message window in one shared slot, made on first use.
 */
#include "vadminmessagesender.h"

VHookSlot<VAdminMessageSender> &AdminMessageSenderHook()
{
    static VHookSlot<VAdminMessageSender> slot;
    return slot;
}

void SetAdminMessageSender(VAdminMessageSender sender)
{
    AdminMessageSenderHook().Set(std::move(sender));
}

VAdminMessageSender AdminMessageSender()
{
    return AdminMessageSenderHook().Get();
}
