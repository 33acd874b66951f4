#pragma once

#include <utility>

// The one way the client keeps what it asked the server for: look the key up
// in a table (a QHash or QMap), else ask (fetch fills a value and says
// whether the request succeeded) and remember the answer. A failure is not
// remembered, so the next look-up asks again, and value is left as it was:
// the caller decides what a failure shows.
template <class Table, class Key, class Value, class Fetch>
bool LookUpOrFetch(Table &table, const Key &key, Value &value, Fetch &&fetch)
{
    if (const auto known = table.constFind(key); known != table.cend()) {
        value = *known;
        return true;
    }
    typename Table::mapped_type fetched{};
    if (!std::forward<Fetch>(fetch)(fetched))
        return false;
    value = fetched;
    table.insert(key, std::move(fetched));
    return true;
}
