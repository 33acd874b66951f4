#pragma once

#include <QString>

#include <cstdint>

// (major << 16) | minor from a library's "DllGetVersion" export; 0 when the
// library or the export is missing or the call fails.
uint32_t GetDllVersion(const QString &library);

