#pragma once

#include <cstdint>
#include <climits>

class QString;

// One key of Client.ini as an option group declares it: its section and
// name, the member that holds it, its default, and its place among the keys
// in the order the file is written (-1: read but never written). The places
// keep the order files of earlier versions were written in, whichever group
// a key belongs to. A number the windows that edit it accept only within
// bounds is read within the same bounds (a value beyond one becomes it); a
// group of choices (radio buttons numbered from the minimum to the maximum)
// reads a value that is none of them as its default.
enum class VOptionRange { Bounds, Choices };

template <class Owner>
struct VIntOptionKey
{
    const char *section;
    const char *name;
    int32_t Owner::*member;
    int32_t defaultValue;
    int position;
    int32_t minimum = INT32_MIN;
    int32_t maximum = INT32_MAX;
    VOptionRange range = VOptionRange::Bounds;
};

template <class Owner>
struct VTextOptionKey
{
    const char *section;
    const char *name;
    QString Owner::*member;
    const char *defaultValue;
    int position;
};
