#include "vfilewatchsink.h"

#include "vhooks.h"

VFileWatchSink *VFileWatchSink::Instance()
{
    return VHooks::Get(&VHooks::Values::fileWatchSink);
}

void VFileWatchSink::SetInstance(VFileWatchSink *sink)
{
    VHooks::Set(&VHooks::Values::fileWatchSink, sink);
}
