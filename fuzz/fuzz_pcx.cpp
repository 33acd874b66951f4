// Feeds arbitrary bytes to the PCX decoder: no read past the file, no write
// past a buffer, no allocation the file's size cannot back.
#include "vpcxdecoder.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    (void)VPcxDecoder::Decode(file);
    return 0;
}
