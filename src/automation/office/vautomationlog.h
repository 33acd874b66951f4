#pragma once

#include <QString>

// The automation log "Automation.log" in the profile folder: when the
// setting EnableAutomationLog is on, every step of an office operation
// appends an entry "Запись от <time> : <step>", the time as the C library's
// ctime gives it (with its line end), so each entry takes two lines; lines
// end in CR LF. Returns 1 when an entry was written, 0 when the log is off
// or could not be written (the user has then been told).
int LogAutomationError(const QString &step);

// The log's full path (empty without a profile folder).
QString AutomationLogPath();
