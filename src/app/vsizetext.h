#pragma once

#include <QString>

#include <cstdint>

// Sizes and counts as people read them.

// Kilobytes (1 to 999 bytes count as 1) or, from 1000 of them, megabytes
// with one decimal: "0 Кб", "1 Кб", "999 Кб", "1.0 Мб".
QString FormatSizeKbMb(int64_t bytes);
// The number with a blank before every group of three digits from the
// right; withUnit wraps it as "%s байт(ов)".
QString FormatByteCount(int64_t value, bool withUnit = false);
QString FormatGroupedDouble(double value, bool withUnit = false);
// Bytes, Кб, Мб or Гб with one decimal, a ".0" dropped: "500 байт(ов)",
// "1.5 Кб", "2 Кб".
QString FormatFileSize(double bytes);
