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
// versions > 1 starts the sessions with that many program versions in turn, each on an
// operating system of its own (a clinic whose computers update at different times), and
// now and then a tour's target is missing (a warning with a long selector).
inline QByteArray clientLogDay(int count, int sessionEvery = 500, bool longTexts = false, int versions = 1)
{
    static const char* const kTools[] = {"crop", "sculpt", "ring", "marker", "volume"};
    static const char* const kSystems[] = {
        "Debian GNU/Linux 12 (bookworm)", "Microsoft Windows 11 Pro 23H2 (build 22631.4460)",
        "Ubuntu 24.04.1 LTS (Noble Numbat)", "macOS Sonoma 14.6.1 (23G93)", "Fedora Linux 40 (Workstation Edition)"};
    const QByteArray scan = longTexts ? "scan_left_lower_leg_followup_visit_" : "scan";
    QByteArray bytes;
    bytes.reserve(count * 110);
    const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const QByteArray ts = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 750, QTimeZone::utc())
                                  .toString(Qt::ISODateWithMs)
                                  .toLatin1();
        QByteArray line = "{\"ts\":\"" + ts + "\",";
        const int session = i / sessionEvery;
        const QByteArray os = versions > 1 ? kSystems[session % versions % 5]
                              : longTexts  ? "Debian GNU/Linux 12 (bookworm)"
                                           : "Debian 12";
        const QByteArray version =
            versions > 1 ? "1." + QByteArray::number(4 + session % versions) + ".2-rc" + QByteArray::number(session)
                         : "1.4.2";
        if (i % sessionEvery == 0)
            line += "\"event\":\"session_start\",\"version\":\"" + version + "\",\"os\":\"" + os + "\"}";
        else if (versions > 1 && i % 89 == 0)
            line += "\"event\":\"tutorial_target_missing\",\"flow\":\"lower_extremity\",\"step\":\"volume\","
                    "\"selector\":\"workspace.toolbox.volume.wallThicknessSpinBoxWithItsUnitSuffix\"}";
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
