// Feeds arbitrary bytes to the BMP file reader; what it accepts must load
// into a bitmap, draw and write back without a bad read or write.
#include "vdib.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray file("BM", 2);
    file.append(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const QByteArray &bytes : {file, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))}) {
        const QByteArray packed = VPackedDib::ReadBmpBytes(bytes);
        if (packed.isEmpty())
            continue;
        VDib dib;
        if (!dib.FromGlobal(packed))
            __builtin_trap(); // the reader hands back only checked bitmaps
        (void)dib.ToImage();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        VPackedDib::WriteBmpFile(dib.ToGlobal(), out);
    }
    return 0;
}
