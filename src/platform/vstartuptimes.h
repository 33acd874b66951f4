#pragma once

#include <QLoggingCategory>

// Where the time of a start goes: each step of the start-up notes how long
// after the program was loaded it was reached, in the log category
// "tessivo.startup" (off by default; QT_LOGGING_RULES="tessivo.startup.info=true"
// turns it on).
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace VStartupTimes {

// Milliseconds since the program was loaded.
qint64 Elapsed();
// Notes that the start-up reached step.
void Mark(const char *step);

} // namespace VStartupTimes
