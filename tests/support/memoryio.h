#pragma once

#include "vio.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// A stream over a byte array, both directions: writes append at the end,
// reads take bytes from a read position. What one side writes the other can
// read back. Reading past the end fails as a closed peer would (0xE0000015).
// It remembers the size of every block written, for checks of the block
// sequence an encrypted transport depends on.
class MemoryIO final : public VIO
{
public:
    MemoryIO();
    explicit MemoryIO(const QByteArray &input);

    int32_t PutBytes(const void *data, int32_t n) override;
    int32_t GetBytes(void *data, int32_t n) override;
    int32_t Close() override;
    int32_t CheckData(int32_t *waiting) override;
    // The unread byte count, or -1 (as a network peer) after SetBoundKnown(false).
    int64_t ReadableBound() const override;

    void SetBoundKnown(bool known) { m_boundKnown = known; }
    // Replaces the content and starts reading at its beginning.
    void SetData(const QByteArray &bytes);
    const QByteArray &Data() const { return m_data; }
    QByteArray Unread() const { return m_data.mid(m_readPosition); }
    qsizetype ReadPosition() const { return m_readPosition; }
    const QList<int32_t> &PutBlocks() const { return m_putBlocks; }

private:
    QByteArray m_data;
    qsizetype m_readPosition = 0;
    QList<int32_t> m_putBlocks;
    bool m_boundKnown = true;
};
