#pragma once

#include <QString>

// The Client.ini the window layer keeps its own values in (dialog
// placements and the like). The settings object sets it when the profile
// folder is known; until then nothing is read or written.
QString ClientIniPath();
void SetClientIniPath(const QString &path);
