#pragma once

#include <QString>

#include <cstdint>

class VByteBuffer;

// The request of the login operation: 777 raw bytes. User name and password
// fill their 255-byte fields without a terminator when they are that long.
class VLoginRecord
{
public:
    static constexpr int32_t kWireSize = 777;
    static constexpr int32_t kTextField = 255;

    QString userName;
    QString password;
    int32_t language = 0;
    // A value the client context holds from its construction; the server
    // keeps it with the login and reads no meaning into it.
    int32_t clientValue = 0;

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
};

// The answer to a login: user id, user handle, server flags (12 raw bytes).
class VLoginAnswer
{
public:
    static constexpr int32_t kWireSize = 12;

    int32_t userId = 0;
    int32_t userHandle = -1;
    int32_t serverFlags = 0;

    void Write(VByteBuffer &buffer) const;
    bool Read(VByteBuffer &buffer);
};

// Writes text in the wire's code page into a field of exactly size bytes:
// cut to size bytes, zero-padded, no terminator when it fills the field.
void PutFullFixedText(VByteBuffer &buffer, const QString &text, int32_t size);
