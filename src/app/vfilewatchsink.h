#pragma once

#include "vhooks.h"

#include <QString>

class VDocumentRecord;

// Receives a document the program started an application on; the file
// watcher registers itself at start-up.
class VFileWatchSink
{
public:
    virtual ~VFileWatchSink() = default;
    virtual void Watch(const QString &path, const VDocumentRecord *document) = 0;
    // The slot the implementation registers in (SetInstance writes it).
    static VHookSlot<VFileWatchSink *> &Hook();

    static VFileWatchSink *Instance();
    static void SetInstance(VFileWatchSink *sink);
};

