#pragma once

#include <QString>

class VDocumentRecord;

// Receives a document the program started an application on; the file
// watcher registers itself at start-up.
class VFileWatchSink
{
public:
    virtual ~VFileWatchSink() = default;
    virtual void Watch(const QString &path, const VDocumentRecord *document) = 0;

    static VFileWatchSink *Instance();
    static void SetInstance(VFileWatchSink *sink);
};

