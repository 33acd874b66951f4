/*
 * Reads a length-prefixed Windows-1251 text and compares its bytes with the previous row's string
 * before decoding, so a repeated value costs no new string.
 */
#include "vsharedtexts.h"

#include "vbytebuffer.h"
#include "vcp1251.h"

#include <array>
#include <cstring>

namespace VSharedTexts {
namespace {

// The character of every byte, for comparing without decoding.
const std::array<char16_t, 256> &Characters()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> chars{};
        for (int b = 0; b < 256; ++b)
            chars[size_t(b)] = VCp1251::ByteToChar(static_cast<unsigned char>(b));
        return chars;
    }();
    return table;
}

// One byte stands for one UTF-16 unit, so differing lengths settle the answer without looking at
// the characters.
bool Same(const char *data, int32_t size, const QString &text)
{
    if (size != text.size())
        return false;
    const std::array<char16_t, 256> &chars = Characters();
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    const char16_t *have = reinterpret_cast<const char16_t *>(text.constData());
    for (int32_t i = 0; i < size; ++i) {
        if (chars[in[i]] != have[i])
            return false;
    }
    return true;
}

} // namespace

bool Get(VByteBuffer &buffer, QString &text, QString &previous)
{
    // Kept so that a refused length can be unread, leaving the buffer where the caller had it.
    const int32_t start = buffer.Position();
    int32_t length = 0;
    if (!buffer.GetInt32(length) || length < 0 || length > buffer.Remaining()) {
        buffer.SetPosition(start);
        return false;
    }
    const char *bytes = buffer.Data() + buffer.Position();
    // An empty text leaves previous alone: in the rows "A", "", "A" the third still shares the
    // first one's string.
    if (length == 0) {
        text.clear();
    } else if (Same(bytes, length, previous)) {
        text = previous;
    } else {
        text = VCp1251::ToUnicode(bytes, length);
        previous = text;
    }
    // The bytes were read in place, so the position still stands just after the length.
    buffer.SetPosition(buffer.Position() + length);
    return true;
}

} // namespace VSharedTexts
