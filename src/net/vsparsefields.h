#pragma once

#include "vservertime.h"

#include <QString>

#include <cstdint>
#include <utility>

// Texts, times and numbers that most records leave empty, kept apart from the
// fields every record fills: one heap block holds only the filled ones, in
// field order, after a mask of which fields are there. A store with nothing
// filled is a null pointer. An empty text, a time of all zeros and a number 0
// are never kept: setting one removes the field, and an absent field reads as
// an empty text, a zero time or 0, so a field set empty and a field never set
// are the same. A long list of records holds one of these per row, which is
// why it is one pointer wide.
class VSparseFields
{
public:
    static constexpr int kMaxTexts = 16;
    static constexpr int kMaxTimes = 8;
    static constexpr int kMaxNumbers = 8;

    VSparseFields() = default;
    VSparseFields(const VSparseFields &other);
    VSparseFields(VSparseFields &&other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    VSparseFields &operator=(const VSparseFields &other);
    VSparseFields &operator=(VSparseFields &&other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~VSparseFields() { Free(m_block); }

    // Text field 0..kMaxTexts-1, time field 0..kMaxTimes-1, number field
    // 0..kMaxNumbers-1.
    const QString &Text(int field) const
    {
        const uint32_t mask = Mask();
        const uint32_t bit = TextBit(field);
        if ((mask & bit) == 0)
            return s_emptyText;
        return Texts(m_block)[Slot(mask, bit, kTextBits)];
    }
    const VServerTime &Time(int field) const
    {
        const uint32_t mask = Mask();
        const uint32_t bit = TimeBit(field);
        if ((mask & bit) == 0)
            return s_emptyTime;
        return Times(m_block)[Slot(mask, bit, kTimeBits)];
    }
    int32_t Number(int field) const
    {
        const uint32_t mask = Mask();
        const uint32_t bit = NumberBit(field);
        if ((mask & bit) == 0)
            return 0;
        return Numbers(m_block)[Slot(mask, bit, kNumberBits)];
    }
    void SetText(int field, const QString &text);
    void SetTime(int field, const VServerTime &time);
    void SetNumber(int field, int32_t number);

    // Reads the fields one after another without counting bits for each,
    // which is what packing a record wants. Each kind is read in rising
    // field order, and no filled field may be passed over before a later
    // one of its kind is read; fields after the last one read may be left.
    // The store must not change while a reader is in use.
    class Reader
    {
    public:
        explicit Reader(const VSparseFields &fields) : m_mask(fields.Mask())
        {
            if (const Block *block = fields.m_block) {
                m_text = Texts(block);
                m_time = Times(block);
                m_number = Numbers(block);
            }
        }
        const QString &Text(int field) { return (m_mask & TextBit(field)) ? *m_text++ : s_emptyText; }
        const VServerTime &Time(int field) { return (m_mask & TimeBit(field)) ? *m_time++ : s_emptyTime; }
        int32_t Number(int field) { return (m_mask & NumberBit(field)) ? *m_number++ : 0; }

    private:
        uint32_t m_mask = 0;
        const QString *m_text = nullptr;
        const VServerTime *m_time = nullptr;
        const int32_t *m_number = nullptr;
    };

    // Every field at once, in one block: what a record read from the wire
    // does. The texts are moved from. Fields past the counts become empty.
    void Assign(QString *texts, int textCount, const VServerTime *times, int timeCount, const int32_t *numbers,
                int numberCount);

    // The kept texts' lengths added up.
    qsizetype TextLength() const;
    bool IsEmpty() const { return m_block == nullptr; }

    bool operator==(const VSparseFields &other) const;

private:
    struct Block
    {
        // Bit i: text i; bit 16 + i: time i; bit 24 + i: number i.
        uint32_t mask = 0;
        uint32_t unused = 0;
    };
    static constexpr uint32_t kTextBits = 0x0000ffffu;
    static constexpr uint32_t kTimeBits = 0x00ff0000u;
    static constexpr uint32_t kNumberBits = 0xff000000u;
    static_assert(kMaxTexts == 16 && kMaxTimes == 8 && kMaxNumbers == 8);
    static_assert(sizeof(Block) % alignof(QString) == 0 && sizeof(QString) % alignof(VServerTime) == 0
                  && sizeof(VServerTime) % alignof(int32_t) == 0);

    // The number of bits set. Written out because the build targets
    // processors without a population count instruction, where the library
    // call would cost more than the field it finds.
    static constexpr int CountBits(uint32_t bits)
    {
        bits = bits - ((bits >> 1) & 0x55555555u);
        bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
        return int((((bits + (bits >> 4)) & 0x0f0f0f0fu) * 0x01010101u) >> 24);
    }

    // The position among the set bits of mask below bit, for bits of one
    // kind.
    static constexpr int Slot(uint32_t mask, uint32_t bit, uint32_t kind) { return CountBits(mask & (bit - 1) & kind); }
    static constexpr uint32_t TextBit(int field) { return uint32_t(1) << field; }
    static constexpr uint32_t TimeBit(int field) { return uint32_t(1) << (kMaxTexts + field); }
    static constexpr uint32_t NumberBit(int field) { return uint32_t(1) << (kMaxTexts + kMaxTimes + field); }
    uint32_t Mask() const { return m_block ? m_block->mask : 0; }
    static int TextCount(uint32_t mask) { return CountBits(mask & kTextBits); }
    static int TimeCount(uint32_t mask) { return CountBits(mask & kTimeBits); }
    static int NumberCount(uint32_t mask) { return CountBits(mask & kNumberBits); }
    // The texts follow the mask, the times the texts, the numbers the times.
    static QString *Texts(Block *block) { return reinterpret_cast<QString *>(block + 1); }
    static const QString *Texts(const Block *block) { return reinterpret_cast<const QString *>(block + 1); }
    static VServerTime *Times(Block *block)
    {
        return reinterpret_cast<VServerTime *>(Texts(block) + TextCount(block->mask));
    }
    static const VServerTime *Times(const Block *block)
    {
        return reinterpret_cast<const VServerTime *>(Texts(block) + TextCount(block->mask));
    }
    static int32_t *Numbers(Block *block)
    {
        return reinterpret_cast<int32_t *>(Times(block) + TimeCount(block->mask));
    }
    static const int32_t *Numbers(const Block *block)
    {
        return reinterpret_cast<const int32_t *>(Times(block) + TimeCount(block->mask));
    }

    // Room for the fields of the mask, texts not yet constructed; null for
    // none.
    static Block *Allocate(uint32_t mask);
    static void Free(Block *block);
    // A block for the new mask that takes over the fields both masks share;
    // the others start empty.
    void Reshape(uint32_t mask);

    static const QString s_emptyText;
    static const VServerTime s_emptyTime;

    Block *m_block = nullptr;
};
