#pragma once

#include <QString>

class VByteBuffer;

// Reading the texts of long lists of records. Kinds, extensions,
// correspondents and folders repeat row after row: a text equal to the same
// field of the record read before shares that record's string instead of
// building one of its own, which saves an allocation and its memory per
// field.
namespace VSharedTexts {

// The strict read of VByteBuffer::GetStringChecked (an int32 length and
// Windows-1251 bytes; false, with the position unchanged, when the length is
// negative or runs past the end). When the text equals previous, text shares
// it; otherwise previous becomes a copy of the new text.
bool Get(VByteBuffer &buffer, QString &text, QString &previous);

} // namespace VSharedTexts
