#pragma once

#include <QString>

#include <cstdint>

class VDocumentRecord;

// The version choice for a file written back to the server: filled by the
// version-comment dialog, or by the options when no dialog is asked.
struct VVersionCommentInfo
{
    // Bit of flags: overwrite the active version instead of making a new one.
    static constexpr int32_t kReplaceVersion = 0x1;
    // The longest comment the upload carries.
    static constexpr int kMaxComment = 255;

    const VDocumentRecord *record = nullptr;
    QString comment;
    int32_t flags = 0;
};
