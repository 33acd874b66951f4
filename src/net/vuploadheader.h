#pragma once

#include "vservertime.h"
#include "vurl.h"

#include <QString>

#include <cstdint>

class VByteBuffer;

// The 610-byte header that opens the upload of a document's file.
class VUploadHeader
{
public:
    static constexpr int32_t kWireSize = 610;
    static constexpr int32_t kPathField = 255;
    static constexpr int32_t kCommentField = 255;
    static constexpr uint32_t kBlockSize = 131072;

    // Flags: the file replaces the active version instead of making a new
    // one; the file is the first of a newly created document.
    static constexpr int32_t FlagReplaceActive = 0x1;
    static constexpr int32_t FlagFirstFile = 0x2;

    VURL document;        // "D" and the number
    QString sourcePath;   // at most 254 characters, zero-terminated
    int32_t valueAt319 = -1;
    QString comment;      // cut to the 255 bytes of its field
    VServerTime fileTime;
    uint32_t total = 0;
    uint32_t blockSize = kBlockSize;
    int32_t flags = 0;
    int32_t valueAt606 = 0;

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
};
