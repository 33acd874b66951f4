#include "vcachedfilelookup.h"

#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<VCachedFileLookup *> g_lookup{nullptr};

} // namespace

VCachedFileLookup *VCachedFileLookup::Instance()
{
    return g_lookup.load();
}

void VCachedFileLookup::SetInstance(VCachedFileLookup *lookup)
{
    g_lookup.store(lookup);
}

bool GetCachedFilePath(QString *path, int32_t documentHandle, int32_t edition)
{
    const VCachedFileLookup *lookup = VCachedFileLookup::Instance();
    if (!lookup || !path)
        return false;
    QString found;
    if (!lookup->FindCachedFile(documentHandle, edition, &found) || found.isEmpty())
        return false;
    // The index can name a file that was removed behind the cache's back.
    if (!QFileInfo(found).isFile())
        return false;
    *path = found;
    return true;
}
