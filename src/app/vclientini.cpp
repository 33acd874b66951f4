/*
 * Holds the path in a function-local static, empty until set.
 */
#include "vclientini.h"

namespace {
QString &Path()
{
    static QString path;
    return path;
}
} // namespace

QString ClientIniPath()
{
    return Path();
}

void SetClientIniPath(const QString &path)
{
    Path() = path;
}
