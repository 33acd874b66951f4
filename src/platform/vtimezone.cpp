/*
 * Works out a zone's offsets and summer-time state for one moment, from Qt's zone data. Qt gives
 * seconds east of universal time, while the biases are minutes to add to local time, so signs are
 * turned and values divided by 60.
 */
#include "vtimezone.h"

#include <QDateTime>

VTimeZoneInfo VTimeZoneInfo::FromZone(const QTimeZone &zone, int64_t atTime)
{
    VTimeZoneInfo info;
    if (!zone.isValid())
        return info;
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(atTime, QTimeZone::utc());
    // UTC+1 reports 3600 seconds, which gives a bias of -60.
    info.bias = -zone.standardTimeOffset(moment) / 60;
    if (!zone.hasDaylightTime()) {
        info.state = NoDaylightSaving;
        return info;
    }
    // The size of the summer shift is only reported for a moment inside
    // summer time: look at the moment itself and at the transitions around it.
    int32_t shift = zone.daylightTimeOffset(moment);
    // In winter the offset is 0, so the shift comes from the next change, or from the last one if
    // the next brings none.
    if (shift == 0) {
        const QTimeZone::OffsetData next = zone.nextTransition(moment);
        if (next.atUtc.isValid())
            shift = next.daylightTimeOffset;
    }
    if (shift == 0) {
        const QTimeZone::OffsetData previous = zone.previousTransition(moment);
        if (previous.atUtc.isValid())
            shift = previous.daylightTimeOffset;
    }
    // A summer shift of 3600 seconds gives -60; with UTC+1 the sum in summer is -120.
    info.daylightBias = -shift / 60;
    info.state = zone.isDaylightTime(moment) ? DaylightTime : StandardTime;
    return info;
}

VTimeZoneInfo VTimeZoneInfo::ReadSystem()
{
    return FromZone(QTimeZone::systemTimeZone(), QDateTime::currentSecsSinceEpoch());
}

int32_t SummerTimeState(int64_t time, const QTimeZone &zone)
{
    if (!zone.isValid())
        return 1;
    return zone.isDaylightTime(QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc())) ? 2 : 1;
}

int32_t SummerTimeState(int64_t time)
{
    return SummerTimeState(time, QTimeZone::systemTimeZone());
}
