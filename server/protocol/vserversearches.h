#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

// The open search results of one connection, by handle. A client that never
// ends its searches cannot pile them up: beyond kMaxOpen the oldest goes.
class VServerSearches
{
public:
    static constexpr int kMaxOpen = 32;

    struct Search
    {
        QList<int32_t> documents;
        // The fragments read with the hits, where the search kept them.
        QList<std::optional<QString>> fragments;
        QString match;       // the full-text words' expression, for the fragments
        int32_t maxChars = 0; // fragment length the query asked for
    };

    int32_t Open(Search search)
    {
        if (m_open.size() >= size_t(kMaxOpen))
            m_open.erase(m_open.begin());
        // Handles are not reused while the connection lasts.
        const int32_t handle = m_next++;
        m_open.emplace(handle, std::move(search));
        return handle;
    }
    const Search *Find(int32_t handle) const
    {
        const auto it = m_open.find(handle);
        return it == m_open.end() ? nullptr : &it->second;
    }
    bool Close(int32_t handle) { return m_open.erase(handle) > 0; }

private:
    std::map<int32_t, Search> m_open;
    int32_t m_next = 1;
};
