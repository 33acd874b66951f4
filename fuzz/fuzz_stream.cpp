// Feeds arbitrary bytes to the stream's readers of length-prefixed values:
// none may crash, hang or allocate beyond the sane bound.
#include "vio.h"

#include <QList>

#include <cstring>

namespace {

// A stream over a byte array, as a peer's bytes would arrive.
class MemoryIO final : public VIO
{
public:
    // Keeps the pointer without copying, so the input has to outlive the stream.
    MemoryIO(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    int32_t PutBytes(const void *, int32_t) override { return 0; }
    int32_t GetBytes(void *data, int32_t n) override
    {
        ClearError();
        // The sign is tested first because a negative n cast to size_t becomes huge. m_position
        // never passes m_size, so the difference cannot wrap: with 10 bytes and position 8, asking
        // for 3 fails and moves nothing.
        if (n < 0 || static_cast<size_t>(n) > m_size - m_position)
            return SetError(QStringLiteral("MemoryIO::GetBytes(): "), VIOErrors::CantReceiveBlock);
        std::memcpy(data, m_data + m_position, static_cast<size_t>(n));
        m_position += static_cast<size_t>(n);
        return 0;
    }
    int32_t Close() override { return 0; }
    int64_t ReadableBound() const override { return static_cast<int64_t>(m_size - m_position); }
    int32_t CheckData(int32_t *waiting) override
    {
        *waiting = m_position < m_size;
        return 0;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_position = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A fresh stream per reader gives each the whole input from its first byte.
    for (int reader = 0; reader < 5; ++reader) {
        MemoryIO io(data, size);
        io.SetThrowOnError(0);
        switch (reader) {
        case 0: {
            QString text;
            // Ends at the first failure, so a successful read has to consume something.
            while (io.GetString(text) == 0) {}
            break;
        }
        case 1: {
            QStringList list;
            io.GetStringArray(list);
            break;
        }
        case 2: {
            QList<int32_t> values;
            io.GetArray(values);
            break;
        }
        case 3: {
            QByteArray bytes;
            io.GetBlock(bytes);
            break;
        }
        case 4: {
            VByteBuffer buffer;
            if (io.GetBlock(buffer) == 0) {
                QString text;
                while (buffer.GetStringChecked(text)) {}
                // Rewinds so that the two readers below meet the same bytes; otherwise they would
                // start where the loop stopped. GetFixedText then goes on from where GetString
                // left the position.
                buffer.SetPosition(0);
                buffer.GetString(text);
                buffer.GetFixedText(text, 260);
            }
            break;
        }
        }
    }
    return 0;
}
