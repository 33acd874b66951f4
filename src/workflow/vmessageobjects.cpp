/*
 * Copies a server time into the calendar fields the date texts take, and keeps the function that
 * opens the assignment sheet in one slot, created at first use and shared by Set and Get.
 */
#include "vmessageobjects.h"

#include "vhooks.h"
#include "vservertime.h"

namespace {

VHookSlot<VTaskSheetOpener::Function> &OpenerSlot()
{
    static VHookSlot<VTaskSheetOpener::Function> slot;
    return slot;
}

} // namespace

VTimeFields MessageTimeFields(const VServerTime &time)
{
    VTimeFields fields;
    fields.year = time.GetYear();
    fields.month = time.GetMonth();
    fields.day = time.GetDay();
    fields.hour = time.GetHour();
    fields.minute = time.GetMinute();
    fields.second = time.GetSecond();
    return fields;
}

void VTaskSheetOpener::Set(Function open)
{
    OpenerSlot().Set(std::move(open));
}

VTaskSheetOpener::Function VTaskSheetOpener::Get()
{
    return OpenerSlot().Get();
}
