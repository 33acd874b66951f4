/*
 * Holds one process-wide flag, initially false, behind two static accessors; being atomic, it can
 * be shared between threads.
 */
#include "vreportcolumnhost.h"

#include <atomic>

namespace {

std::atomic<bool> g_layoutSettingsDeleted{false};

} // namespace

bool VReportColumnHost::LayoutSettingsDeleted()
{
    return g_layoutSettingsDeleted.load();
}

void VReportColumnHost::SetLayoutSettingsDeleted(bool deleted)
{
    g_layoutSettingsDeleted.store(deleted);
}
