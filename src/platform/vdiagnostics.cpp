/*
 * Defines the shared log category, which by default passes only critical messages.
 */
#include "vdiagnostics.h"

Q_LOGGING_CATEGORY(lcDiagnostics, "tessivo.client", QtCriticalMsg)
