/*
 * Measures start-up time with one clock that is created on first use; g_clockStarted forces that
 * first use while static objects are initialised, so that Elapsed does not count from its own
 * first call.
 */
#include "vstartuptimes.h"

#include <QElapsedTimer>

Q_LOGGING_CATEGORY(lcStartup, "tessivo.startup", QtWarningMsg)

namespace {

// Started while the program's libraries are loaded, before main.
const QElapsedTimer &LoadClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

[[maybe_unused]] const bool g_clockStarted = LoadClock().isValid();

} // namespace

namespace VStartupTimes {

qint64 Elapsed()
{
    return LoadClock().elapsed();
}

void Mark(const char *step)
{
    if (lcStartup().isInfoEnabled())
        qCInfo(lcStartup).noquote() << Elapsed() << "ms:" << step;
}

} // namespace VStartupTimes
