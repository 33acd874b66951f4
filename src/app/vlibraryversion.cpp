#include "vlibraryversion.h"

#include <QLibrary>

// The structure a library's DllGetVersion fills, declared as the libraries
// declare it (at file scope: the function is called through its exact type).
struct DllVersionInfo
{
    uint32_t size;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint32_t platform;
};

uint32_t GetDllVersion(const QString &library)
{
    using DllGetVersionProc = int32_t (*)(DllVersionInfo *);
    QLibrary lib(library);
    if (!lib.load())
        return 0;
    uint32_t version = 0;
    if (const auto proc = reinterpret_cast<DllGetVersionProc>(lib.resolve("DllGetVersion"))) {
        DllVersionInfo info{sizeof(DllVersionInfo), 0, 0, 0, 0};
        if (proc(&info) >= 0)
            version = (info.major << 16) | (info.minor & 0xFFFF);
    }
    lib.unload();
    return version;
}
