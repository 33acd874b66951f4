// A library that reports version 4.71 the way system libraries do.
#include <cstdint>

struct DllVersionInfo
{
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
};

extern "C" __attribute__((visibility("default"))) int32_t DllGetVersion(DllVersionInfo *info)
{
    if (!info || info->size != sizeof(DllVersionInfo))
        return -1;
    info->major = 4;
    info->minor = 71;
    info->build = 1;
    info->platform = 1;
    return 0;
}
