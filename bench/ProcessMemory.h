#pragma once

// The resident memory of the benchmark process, for benchmarks that report memory.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>

namespace bench {

// A field of /proc/self/status in kB (VmRSS, VmHWM); 0 when unreadable.
inline qint64 statusKb(const QByteArray& field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}

// Starts the peak (VmHWM) again from the current resident size.
inline void resetPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("5");
    }
}

} // namespace bench
