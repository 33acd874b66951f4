#pragma once

#include <QLoggingCategory>

// What the client notes about failures it has already told the user of, or
// that need no telling (a module not found, a program that could not open a
// file): off unless asked for, so that the terminal the client was started
// from stays quiet in a normal run. QT_LOGGING_RULES="tessivo.client.*=true"
// shows them.
Q_DECLARE_LOGGING_CATEGORY(lcDiagnostics)
