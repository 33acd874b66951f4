#pragma once

#include <QTimeZone>

#include <cstdint>

// The local time zone as the server-time conversion reckons with it: biases
// in minutes with universal time = local time + bias (+ the standard or
// daylight bias), and the state at the moment it was read.
struct VTimeZoneInfo
{
    enum State : int32_t { Unavailable = -1, NoDaylightSaving = 0, StandardTime = 1, DaylightTime = 2 };

    int32_t bias = 0;
    int32_t standardBias = 0;
    int32_t daylightBias = 0;
    int32_t state = Unavailable;

    // Reads the zone's rules at the given moment (seconds since 1970);
    // an invalid zone gives the Unavailable state and zero biases.
    static VTimeZoneInfo FromZone(const QTimeZone &zone, int64_t atTime);
    static VTimeZoneInfo ReadSystem();
};

// 2 when daylight-saving time is in force at the moment in the zone, else 1;
// the zone's own rules decide, so zones without daylight saving always give 1.
int32_t SummerTimeState(int64_t time, const QTimeZone &zone);
int32_t SummerTimeState(int64_t time);
