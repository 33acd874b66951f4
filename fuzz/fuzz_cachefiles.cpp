// Feeds arbitrary bytes to the readers of the local file cache's index and
// companion files: a crash, a damaged disk or a planted file may hold
// anything, and none of it may crash the reader, hang it or make it
// allocate beyond the bytes it was given. What reads back is written again
// and must read back the same.
#include "vcacheformat.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    QList<VCacheIndexRecord> records;
    QString version;
    QString error;
    if (ParseCacheIndex(bytes, records, version, error) == VCacheIndexParse::Ok) {
        QList<VCacheIndexRecord> again;
        const QByteArray rewritten = SerializeCacheIndex(records);
        if (ParseCacheIndex(rewritten, again, version, error) != VCacheIndexParse::Ok || again.size() != records.size())
            std::abort();
    }

    VCacheCompanion companion;
    if (ParseCacheCompanion(bytes, companion)) {
        VCacheCompanion again;
        if (!ParseCacheCompanion(SerializeCacheCompanion(companion), again) || again.edition != companion.edition
            || again.forEdit != companion.forEdit || again.crc != companion.crc)
            std::abort();
    }
    return 0;
}
