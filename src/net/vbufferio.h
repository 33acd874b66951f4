#pragma once

#include "vio.h"

#include <QByteArray>

// A stream over bytes in memory: writes append, reads take from the front.
// Files that must be replaced as a whole are built in one and written with
// a save-file, so a crash never leaves half a file.
class VBufferIO final : public VIO
{
public:
    VBufferIO() = default;
    explicit VBufferIO(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    int32_t PutBytes(const void *data, int32_t n) override;
    int32_t GetBytes(void *data, int32_t n) override;
    int32_t Close() override { return 0; }
    int32_t CheckData(int32_t *waiting) override;
    int64_t ReadableBound() const override { return m_bytes.size() - m_position; }

    const QByteArray &Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
};
