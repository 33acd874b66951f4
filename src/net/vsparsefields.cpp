/*
 * Stores a record's optional texts, times and numbers in one heap block that has room only for the
 * fields that are filled. A mask in the block has one bit per field: texts lowest, then times,
 * then numbers, and each group is packed in ascending bit order. An empty text, an all-zero time
 * and a 0 number are not stored, and a store with nothing filled has no block. Setting a field
 * that is already there writes in place, while adding or clearing one goes through Reshape, which
 * moves the rest to a new block. Assign replaces the whole set at once.
 */
#include "vsparsefields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<VServerTime> && std::is_trivially_destructible_v<VServerTime>,
              "times are copied into and out of the block as plain bytes");

const QString VSparseFields::s_emptyText;
const VServerTime VSparseFields::s_emptyTime;

namespace {

// All sixteen bytes zero, looked at as two words: reading a list asks this
// of four times per record.
bool IsZeroTime(const VServerTime &time)
{
    // The last int32 counts too: a time that IsEmpty calls empty but that has a reserved value is
    // still stored.
    static_assert(sizeof(VServerTime) == 2 * sizeof(uint64_t));
    uint64_t words[2];
    std::memcpy(words, &time, sizeof words);
    return (words[0] | words[1]) == 0;
}

} // namespace

// Only the header is constructed. The caller must build each QString with placement new and fill
// the times and numbers, because Free destroys as many strings as the mask counts. A mask with two
// texts, one time and three numbers takes the header, two strings, 16 bytes and 12 bytes.
VSparseFields::Block *VSparseFields::Allocate(uint32_t mask)
{
    if (mask == 0)
        return nullptr;
    const size_t size = sizeof(Block) + size_t(TextCount(mask)) * sizeof(QString)
        + size_t(TimeCount(mask)) * sizeof(VServerTime) + size_t(NumberCount(mask)) * sizeof(int32_t);
    Block *block = new (::operator new(size)) Block;
    block->mask = mask;
    return block;
}

void VSparseFields::Free(Block *block)
{
    if (!block)
        return;
    // The count comes from the block's own mask, so that mask must not change after allocation.
    QString *texts = Texts(block);
    for (int i = 0, n = TextCount(block->mask); i < n; ++i)
        texts[i].~QString();
    block->~Block();
    ::operator delete(block);
}

VSparseFields::VSparseFields(const VSparseFields &other)
{
    if (!other.m_block)
        return;
    const uint32_t mask = other.m_block->mask;
    Block *block = Allocate(mask);
    const QString *from = Texts(other.m_block);
    QString *to = Texts(block);
    // Strings share counted data and need their copy constructor; a byte copy would leave the
    // count too low and free the data twice.
    for (int i = 0, n = TextCount(mask); i < n; ++i)
        new (to + i) QString(from[i]);
    // The times and the numbers lie one after the other.
    std::memcpy(static_cast<void *>(Times(block)), Times(other.m_block),
                size_t(TimeCount(mask)) * sizeof(VServerTime) + size_t(NumberCount(mask)) * sizeof(int32_t));
    m_block = block;
}

VSparseFields &VSparseFields::operator=(const VSparseFields &other)
{
    if (this != &other) {
        // The copy is complete before anything here changes, so a failed allocation leaves this
        // store as it was.
        VSparseFields copy(other);
        std::swap(m_block, copy.m_block);
    }
    return *this;
}

// Moves to a block shaped for the new mask: fields in both masks are carried over, new ones start
// empty, and those missing from the new mask are dropped. Pointers and references into the old
// block are invalid afterwards.
void VSparseFields::Reshape(uint32_t mask)
{
    Block *block = Allocate(mask);
    if (block) {
        const uint32_t old = Mask();
        QString *texts = Texts(block);
        // Clears the lowest set bit each round, while the line below isolates it: 1100 gives bit
        // 0100 and leaves 1000. Rising order is what makes a slot equal the number of lower bits
        // set in its group, so with text bits 0, 2 and 3 held, bit 3 is at index 2.
        for (uint32_t bits = mask & kTextBits; bits != 0; bits &= bits - 1) {
            const uint32_t bit = bits & (~bits + 1);
            if (old & bit)
                new (texts) QString(std::move(Texts(m_block)[Slot(old, bit, kTextBits)]));
            else
                new (texts) QString();
            ++texts;
        }
        VServerTime *times = Times(block);
        for (uint32_t bits = mask & kTimeBits; bits != 0; bits &= bits - 1) {
            const uint32_t bit = bits & (~bits + 1);
            *times++ = (old & bit) ? Times(m_block)[Slot(old, bit, kTimeBits)] : VServerTime();
        }
        int32_t *numbers = Numbers(block);
        for (uint32_t bits = mask & kNumberBits; bits != 0; bits &= bits - 1) {
            const uint32_t bit = bits & (~bits + 1);
            *numbers++ = (old & bit) ? Numbers(m_block)[Slot(old, bit, kNumberBits)] : 0;
        }
    }
    // The strings moved from are still objects, and Free destroys them with the old block. For a
    // mask of 0 the store ends with no block.
    Free(std::exchange(m_block, block));
}

void VSparseFields::SetText(int field, const QString &text)
{
    const uint32_t bit = TextBit(field);
    const uint32_t mask = Mask();
    if (mask & bit) {
        if (text.isEmpty())
            Reshape(mask & ~bit);
        else
            Texts(m_block)[Slot(mask, bit, kTextBits)] = text;
        return;
    }
    if (text.isEmpty())
        return;
    // The text may be one of this store's own: hold it before the block moves.
    const QString kept = text;
    Reshape(mask | bit);
    // The slot is worked out from the new mask, as the added bit may have pushed later fields up
    // by one.
    Texts(m_block)[Slot(m_block->mask, bit, kTextBits)] = kept;
}

void VSparseFields::SetTime(int field, const VServerTime &time)
{
    const uint32_t bit = TimeBit(field);
    const uint32_t mask = Mask();
    if (mask & bit) {
        if (IsZeroTime(time))
            Reshape(mask & ~bit);
        else
            Times(m_block)[Slot(mask, bit, kTimeBits)] = time;
        return;
    }
    if (IsZeroTime(time))
        return;
    // Held for the same reason as in SetText: the reference may point into the block that Reshape
    // frees.
    const VServerTime kept = time;
    Reshape(mask | bit);
    Times(m_block)[Slot(m_block->mask, bit, kTimeBits)] = kept;
}

// The number comes by value, so nothing has to be held across Reshape.
void VSparseFields::SetNumber(int field, int32_t number)
{
    const uint32_t bit = NumberBit(field);
    const uint32_t mask = Mask();
    if (mask & bit) {
        if (number == 0)
            Reshape(mask & ~bit);
        else
            Numbers(m_block)[Slot(mask, bit, kNumberBits)] = number;
        return;
    }
    if (number == 0)
        return;
    Reshape(mask | bit);
    Numbers(m_block)[Slot(m_block->mask, bit, kNumberBits)] = number;
}

// Consumes the filled strings of texts: they are moved out, or swapped for this store's old ones
// when the block is kept, so the caller must not rely on them afterwards. Fields beyond the given
// counts are dropped.
void VSparseFields::Assign(QString *texts, int textCount, const VServerTime *times, int timeCount,
                           const int32_t *numbers, int numberCount)
{
    uint32_t mask = 0;
    for (int i = 0; i < textCount; ++i) {
        if (!texts[i].isEmpty())
            mask |= TextBit(i);
    }
    for (int i = 0; i < timeCount; ++i) {
        if (!IsZeroTime(times[i]))
            mask |= TimeBit(i);
    }
    for (int i = 0; i < numberCount; ++i) {
        if (numbers[i] != 0)
            mask |= NumberBit(i);
    }
    // A record read again with the same fields filled (a list read into the
    // rows it already has) keeps its block.
    Block *block = mask == Mask() ? m_block : Allocate(mask);
    // False also when nothing is filled and there was no block, as both pointers are then null.
    const bool fresh = block != m_block;
    if (block) {
        QString *to = Texts(block);
        for (uint32_t bits = mask & kTextBits; bits != 0; bits &= bits - 1) {
            // The bit's number is the field's index for texts. Times and numbers subtract the bits
            // of the groups before them, so bit kMaxTexts + 2 reads times[2].
            QString &text = texts[std::countr_zero(bits)];
            // A new block has raw memory here, so the string is constructed; a kept block already
            // has a live one to swap with.
            if (fresh)
                new (to) QString(std::move(text));
            else
                to->swap(text);
            ++to;
        }
        VServerTime *timesTo = Times(block);
        for (uint32_t bits = mask & kTimeBits; bits != 0; bits &= bits - 1)
            *timesTo++ = times[std::countr_zero(bits) - kMaxTexts];
        int32_t *numbersTo = Numbers(block);
        for (uint32_t bits = mask & kNumberBits; bits != 0; bits &= bits - 1)
            *numbersTo++ = numbers[std::countr_zero(bits) - kMaxTexts - kMaxTimes];
    }
    if (fresh)
        Free(std::exchange(m_block, block));
}

qsizetype VSparseFields::TextLength() const
{
    if (!m_block)
        return 0;
    qsizetype length = 0;
    const QString *texts = Texts(m_block);
    for (int i = 0, n = TextCount(m_block->mask); i < n; ++i)
        length += texts[i].size();
    return length;
}

bool VSparseFields::operator==(const VSparseFields &other) const
{
    // Covers two stores without a block. Past the mask test both blocks exist, since a missing one
    // goes with mask 0.
    if (m_block == other.m_block)
        return true;
    const uint32_t mask = Mask();
    if (mask != other.Mask())
        return false;
    const QString *texts = Texts(m_block);
    const QString *otherTexts = Texts(other.m_block);
    // Equal masks mean the same fields in the same slots, so the arrays are compared position by
    // position.
    for (int i = 0, n = TextCount(mask); i < n; ++i) {
        if (texts[i] != otherTexts[i])
            return false;
    }
    const VServerTime *times = Times(m_block);
    const VServerTime *otherTimes = Times(other.m_block);
    for (int i = 0, n = TimeCount(mask); i < n; ++i) {
        if (!(times[i] == otherTimes[i]))
            return false;
    }
    return std::equal(Numbers(m_block), Numbers(m_block) + NumberCount(mask), Numbers(other.m_block));
}
