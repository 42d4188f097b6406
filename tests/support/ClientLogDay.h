#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace fendral::test {

// A client's day as the log viewer reads it (one JSON record a line, 750 ms apart from
// 08:00 UTC on 2 March 2026): a session start every sessionEvery records, tool changes,
// clicks on the model and now and then a failed upload. longTexts gives the sessions a long
// operating-system name and the uploads long file names, as real clinics' logs have.
inline QByteArray clientLogDay(int count, int sessionEvery = 500, bool longTexts = false)
{
    static const char* const kTools[] = {"crop", "sculpt", "ring", "marker", "volume"};
    const QByteArray os = longTexts ? "Debian GNU/Linux 12 (bookworm)" : "Debian 12";
    const QByteArray scan = longTexts ? "scan_left_lower_leg_followup_visit_" : "scan";
    QByteArray bytes;
    bytes.reserve(count * 110);
    const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QByteArray ts = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 750, QTimeZone::utc())
                                  .toString(Qt::ISODateWithMs)
                                  .toLatin1();
        QByteArray line = "{\"ts\":\"" + ts + "\",";
        if (i % sessionEvery == 0)
            line += "\"event\":\"session_start\",\"version\":\"1.4.2\",\"os\":\"" + os + "\"}";
        else if (i % 97 == 0)
            line += "\"event\":\"mesh_upload_failed\",\"file_name\":\"" + scan + QByteArray::number(i) + ".stl\"}";
        else if (i % 3 == 0)
            line += "\"event\":\"tool_changed\",\"tool\":\"" + QByteArray(kTools[(i / 3) % 5]) + "\"}";
        else
            line += "\"event\":\"mesh_interaction\",\"tool\":\"marker\",\"type\":\"click\",\"x\":" +
                    QByteArray::number(i % 40) + ",\"y\":2,\"z\":" + QByteArray::number(i % 7) + "}";
        bytes += line + '\n';
    }
    return bytes;
}

} // namespace fendral::test
