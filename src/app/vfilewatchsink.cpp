#include "vfilewatchsink.h"

namespace {

VFileWatchSink *g_watchSink = nullptr;

} // namespace

VFileWatchSink *VFileWatchSink::Instance()
{
    return g_watchSink;
}

void VFileWatchSink::SetInstance(VFileWatchSink *sink)
{
    g_watchSink = sink;
}
