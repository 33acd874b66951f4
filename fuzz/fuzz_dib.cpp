// Feeds arbitrary bytes as a packed bitmap, as the clipboard and the
// scanner hand them over: refused or taken whole, and then widened.
#include "vdib.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packed(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    VDib dib;
    if (!dib.FromGlobal(packed))
        return 0;
    (void)VPackedDib::ToImage(packed);
    VDib wide;
    ExpandTo24Bit(dib, wide);
    VDib eight;
    if (eight.Create(dib.GetWidth(), dib.GetHeight(), 8))
        eight.ConvertTo8Bit(dib);
    return 0;
}
