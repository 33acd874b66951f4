#pragma once

#include <QString>

#include <cstdint>

// Where the local file cache keeps a document's file. The cache registers
// itself at start-up; code that only needs to find a cached file (list
// icons, "open from cache") asks through here and so does not depend on it.
class VCachedFileLookup
{
public:
    virtual ~VCachedFileLookup() = default;

    // The full path of the cached file of the document's edition; false when
    // the cache holds none.
    virtual bool FindCachedFile(int32_t documentHandle, int32_t edition, QString *path) const = 0;

    static VCachedFileLookup *Instance();
    // Registers the lookup (not owned); nullptr unregisters it.
    static void SetInstance(VCachedFileLookup *lookup);
};

// The full path of the cached file of a document's edition, only when the
// file is really there; false without a registered cache.
bool GetCachedFilePath(QString *path, int32_t documentHandle, int32_t edition);
