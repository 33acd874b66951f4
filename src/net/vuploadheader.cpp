/*
 * Puts the members of an upload header into the buffer and takes them out again in the same order
 * and widths.
 */
#include "vuploadheader.h"

#include "vbytebuffer.h"
#include "vloginrecord.h"

void VUploadHeader::Write(VByteBuffer &buffer) const
{
    document.Write(buffer);
    buffer.PutFixedText(sourcePath, kPathField);
    buffer.PutInt32(valueAt319);
    // Unlike the path, the comment may fill its field completely, leaving no terminator.
    PutFullFixedText(buffer, comment, kCommentField);
    fileTime.Write(buffer);
    buffer.PutUInt32(total);
    buffer.PutUInt32(blockSize);
    buffer.PutInt32(flags);
    buffer.PutInt32(valueAt606);
}

bool VUploadHeader::Read(VByteBuffer &buffer)
{
    // The chain stops at the first read that fails, with the members before it already
    // overwritten.
    return document.Read(buffer) && buffer.GetFixedText(sourcePath, kPathField) && buffer.GetInt32(valueAt319) &&
           buffer.GetFixedText(comment, kCommentField) && fileTime.Read(buffer) && buffer.GetUInt32(total) &&
           buffer.GetUInt32(blockSize) && buffer.GetInt32(flags) && buffer.GetInt32(valueAt606);
}
