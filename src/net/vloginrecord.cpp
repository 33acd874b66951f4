/*
 * Lays out the login request and its answer as fixed-size records in a VByteBuffer. Read takes the
 * fields in the order Write puts them, so the two must change together.
 */
#include "vloginrecord.h"

#include "vbytebuffer.h"
#include "vcp1251.h"

#include <QByteArray>

void PutFullFixedText(VByteBuffer &buffer, const QString &text, int32_t size)
{
    QByteArray bytes = VCp1251::FromUnicode(text).left(size);
    // Counted after conversion, so the padding is measured in bytes of the code page.
    const int32_t used = static_cast<int32_t>(bytes.size());
    buffer.Put(bytes.constData(), used);
    buffer.PutZeros(size - used);
}

void VLoginRecord::Write(VByteBuffer &buffer) const
{
    PutFullFixedText(buffer, userName, kTextField);
    PutFullFixedText(buffer, password, kTextField);
    buffer.PutInt32(language);
    buffer.PutInt32(clientValue);
    // 777 - 2 * 255 - 8 leaves 259 zero bytes, which Read skips.
    buffer.PutZeros(kWireSize - 2 * kTextField - 8);
}

// Stops at the first field that fails; fields read before it keep their new values.
bool VLoginRecord::Read(VByteBuffer &buffer)
{
    return buffer.GetFixedText(userName, kTextField) && buffer.GetFixedText(password, kTextField) &&
           buffer.GetInt32(language) && buffer.GetInt32(clientValue) && buffer.Skip(kWireSize - 2 * kTextField - 8);
}

void VLoginAnswer::Write(VByteBuffer &buffer) const
{
    buffer.PutInt32(userId);
    buffer.PutInt32(userHandle);
    buffer.PutInt32(serverFlags);
}

bool VLoginAnswer::Read(VByteBuffer &buffer)
{
    return buffer.GetInt32(userId) && buffer.GetInt32(userHandle) && buffer.GetInt32(serverFlags);
}
