#pragma once

#include "vcachedfilelookup.h"

// What the rest of the program needs of the local file cache, so that
// nothing below the cache depends on its class. The cache (src/cache,
// LocalFileManager) implements it; the context owns the one in use.
class VFileCacheInterface : public VCachedFileLookup
{
public:
    ~VFileCacheInterface() override = default;
};
