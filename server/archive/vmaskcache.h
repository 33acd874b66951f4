#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

// Rights masks worked out for objects (folders, classes), by the object's
// id, asked for on every request. One flat table probed in place: a look-up
// touches one or two neighbouring entries, where a general hash follows
// several pointers, each a cache miss on a thread that has just woken.
class VMaskCache
{
public:
    std::optional<int32_t> Find(int32_t id) const
    {
        // The one id that marks a free entry is never kept.
        if (m_entries.empty() || id == kEmpty)
            return std::nullopt;
        for (size_t at = Home(id);; at = (at + 1) & (m_entries.size() - 1)) {
            const Entry &entry = m_entries[at];
            if (entry.id == id)
                return entry.mask;
            if (entry.id == kEmpty)
                return std::nullopt;
        }
    }

    void Insert(int32_t id, int32_t mask)
    {
        if (id == kEmpty)
            return;
        // At most half full, so a miss soon meets an empty entry.
        if (2 * (m_count + 1) > m_entries.size())
            Grow();
        for (size_t at = Home(id);; at = (at + 1) & (m_entries.size() - 1)) {
            Entry &entry = m_entries[at];
            if (entry.id == id) {
                entry.mask = mask;
                return;
            }
            if (entry.id == kEmpty) {
                entry = {id, mask};
                ++m_count;
                return;
            }
        }
    }

    size_t Size() const { return m_count; }

private:
    static constexpr int32_t kEmpty = INT32_MIN;
    struct Entry
    {
        int32_t id = kEmpty;
        int32_t mask = 0;
    };

    size_t Home(int32_t id) const
    {
        // The high bits of a multiplicative hash: ids close together, or
        // far apart by a power of two, spread over the table alike.
        return size_t((uint64_t(uint32_t(id)) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    void Grow()
    {
        std::vector<Entry> old(m_entries.empty() ? 64 : 2 * m_entries.size());
        m_shift = 64 - std::countr_zero(old.size());
        old.swap(m_entries);
        m_count = 0;
        for (const Entry &entry : old) {
            if (entry.id != kEmpty)
                Insert(entry.id, entry.mask);
        }
    }

    std::vector<Entry> m_entries; // a power of two long
    int m_shift = 64;
    size_t m_count = 0;
};
