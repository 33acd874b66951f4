#pragma once

// The process's own memory as the system counts it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it
// cannot be read.
inline int64_t BenchStatusKb(const char *field)
{
    // A file of /proc has no size: read it whole.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak resident size in MB; 0 when it cannot be read.
inline double BenchPeakMegabytes()
{
    const int64_t kb = BenchStatusKb("VmHWM:");
    return kb > 0 ? double(kb) / 1024 : 0;
}
