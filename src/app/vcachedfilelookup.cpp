#include "vcachedfilelookup.h"

#include "vhooks.h"

#include <QFileInfo>

namespace {

// The implementation registered by the higher subsystem (SetInstance).
VHookSlot<VCachedFileLookup *> &Slot()
{
    static VHookSlot<VCachedFileLookup *> slot;
    return slot;
}

} // namespace

VCachedFileLookup *VCachedFileLookup::Instance()
{
    return Slot().Get();
}

void VCachedFileLookup::SetInstance(VCachedFileLookup *lookup)
{
    Slot().Set(lookup);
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
