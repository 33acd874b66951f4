#include "vcachedfilelookup.h"

#include "vhooks.h"

#include <QFileInfo>

VCachedFileLookup *VCachedFileLookup::Instance()
{
    return VHooks::Get(&VHooks::Values::cachedFileLookup);
}

void VCachedFileLookup::SetInstance(VCachedFileLookup *lookup)
{
    VHooks::Set(&VHooks::Values::cachedFileLookup, lookup);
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
