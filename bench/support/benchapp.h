#pragma once

// The application as the benchmarks start it.

#include <QtGlobal>

// Widgets drawn offscreen unless the caller chose a platform of their own.
inline void BenchUseOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
