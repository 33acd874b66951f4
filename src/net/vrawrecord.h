#pragma once

#include "vio.h"

#include <cstdint>

// Put and Get of a raw record as one block of its wire size, so callers can
// move a record on a stream without naming the stream's template.
template <typename Record>
class VRawRecord
{
public:
    int32_t Put(VIO &io) const { return io.Put(static_cast<const Record &>(*this)); }
    int32_t Get(VIO &io) { return io.Get(static_cast<Record &>(*this)); }

    bool operator==(const VRawRecord &) const = default;
};
