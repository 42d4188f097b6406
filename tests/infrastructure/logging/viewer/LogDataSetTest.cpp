/*
 * Feeds literal log lines to the viewer's parser and data set and checks the records, exports and
 * sessions that come out. parseLogLine turns one JSON or text line into a record, appendSource
 * adds a file's records to one shared list, and rebuildSessions then groups that list into runs.
 * Sessions, replay state and mesh points refer to records by their index in the shared list, so
 * sources are appended first and the sessions rebuilt afterwards.
 */
#include "infrastructure/logging/viewer/LogDataSet.h"

#include "ShippedCatalog.h"
#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

using namespace fendral;
using namespace fendral::diagnostics;
using namespace fendral::diagnostics::viewer;

namespace {

// Built in UTC, so the expected times do not depend on the zone of the machine that runs the
// tests.
qint64 utcMs(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

TEST(LogRecordParsing, JsonLines)
{
    // ts and event are taken out and the other members become the fields, sorted by key: a comes
    // before b although the line has them the other way round. The fraction .6 means 600 ms.
    const auto record = parseLogLine(u"  {\"ts\":\"2026-01-02T03:04:05.6Z\",\"event\":\"x\",\"b\":1,\"a\":[1,2]} ");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->tsMs, utcMs(2026, 1, 2, 3, 4, 5, 600));
    EXPECT_EQ(record->event, QStringLiteral("x"));
    const QList<QPair<QString, QString>> fields{{"a", "[1,2]"}, {"b", "1"}};
    EXPECT_EQ(record->fields, fields);
    EXPECT_FALSE(record->legacy);

    // Refused in turn: no event, an event of blanks, JSON that is not an object, and text in
    // neither format.
    EXPECT_FALSE(parseLogLine(u"{\"ts\":\"2026-01-02T03:04:05Z\"}"));
    EXPECT_FALSE(parseLogLine(u"{\"event\":\"  \"}"));
    EXPECT_FALSE(parseLogLine(u"[1,2]"));
    EXPECT_FALSE(parseLogLine(u"plain words"));
    EXPECT_EQ(jsonValueText(QJsonValue(0.25)), QStringLiteral("0.25"));
    EXPECT_EQ(jsonValueText(QJsonValue(true)), QStringLiteral("true"));
    EXPECT_EQ(jsonValueText(QJsonValue(QJsonValue::Null)), QString());
}

TEST(LogRecordParsing, TextLinesAndTimestamps)
{
    // A value runs on past a space when the next word is no key=value pair, so note keeps both
    // words.
    const auto record = parseLogLine(u"[2026-01-02 03:04:05] [EVENT: tool_changed] tool=crop note=two words");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->legacy);
    const QList<QPair<QString, QString>> fields{{"tool", "crop"}, {"note", "two words"}};
    EXPECT_EQ(record->fields, fields);
    // A text line without Z is local time. The expected value is built in local time too, so the
    // check holds in any zone.
    EXPECT_EQ(record->tsMs, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toMSecsSinceEpoch());
    const auto utc = parseLogLine(u"[2026-01-02 03:04:05Z] [EVENT: a]");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->tsMs, utcMs(2026, 1, 2, 3, 4, 5));
    EXPECT_TRUE(utc->fields.isEmpty());

    struct Case {
        const char16_t* text;
        qint64 expected;
    };
    // An unusable time gives -1: 30 February, a one-digit month, missing seconds, hour 24. Digits
    // past the third are cut, so .12345 is 123 ms, while .5 is 500. With false as second argument
    // a stamp without Z is read as UTC.
    const Case cases[] = {
        {u"2026-02-30T00:00:00Z", -1},
        {u"2026-1-02T00:00:00Z", -1},
        {u"2026-01-02T00:00", -1},
        {u"2026-01-02T24:00:00Z", -1},
        {u"2026-01-02T00:00:00.12345Z", utcMs(2026, 1, 2, 0, 0, 0, 123)},
        {u"2026-01-02T00:00:00.5", utcMs(2026, 1, 2, 0, 0, 0, 500)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLogTimestamp(QStringView(c.text), false), c.expected)
            << QString::fromUtf16(c.text).toStdString();
    // A bad time does not cost the record: the event is kept with tsMs at -1.
    const auto badTime = parseLogLine(u"{\"ts\":\"2026-02-30T00:00:00Z\",\"event\":\"a\"}");
    ASSERT_TRUE(badTime);
    EXPECT_EQ(badTime->tsMs, -1);
}

TEST(LogRecordParsing, SourcesCountRecordsAndSkippedLines)
{
    LogDataSet data;
    // Five lines: JSON ending in CRLF, a blank one, one that does not parse, a text line, and JSON
    // with no final newline. Three records result; the garbage counts as skipped, the blank line
    // does not.
    const QByteArray bytes = "{\"ts\":\"2026-01-02T03:04:05Z\",\"event\":\"a\"}\r\n"
                             "\r\n"
                             "garbage\n"
                             "[2026-01-02 03:04:06] [EVENT: b] k=v\n"
                             "{\"event\":\"c\"}";
    EXPECT_EQ(data.appendSource(QStringLiteral("one.jsonl"), bytes, false), 3);
    EXPECT_EQ(data.appendSource(QStringLiteral("two.jsonl"), "{\"event\":\"d\"}\n", true), 1);
    ASSERT_EQ(data.records.size(), 4);
    EXPECT_EQ(data.records[0].raw, QStringLiteral("{\"ts\":\"2026-01-02T03:04:05Z\",\"event\":\"a\"}"));
    EXPECT_EQ(data.records[2].event, QStringLiteral("c"));
    EXPECT_EQ(data.records[3].source, 1);
    EXPECT_EQ(data.sources[0].skippedLines, 1);
    // firstRecord is an index into the records of all sources: the first source filled 0 to 2.
    EXPECT_EQ(data.sources[1].firstRecord, 3);
    EXPECT_TRUE(data.sources[1].truncated);
    EXPECT_EQ(data.skippedLineCount(), 1);
}

TEST(LogRecordExport, JsonLinesAndCsvCells)
{
    const auto json = parseLogLine(u"{\"event\":\"a\",  \"x\":1}");
    ASSERT_TRUE(json);
    LogRecord fromJson = *json;
    // A JSON record is exported as its raw line, double space included. A text record is rebuilt
    // from its fields instead, so its raw is ignored and n=3 comes out as a string.
    fromJson.raw = QStringLiteral("{\"event\":\"a\",  \"x\":1}");
    EXPECT_EQ(toJsonLine(fromJson), fromJson.raw);
    auto text = parseLogLine(u"[2026-01-02 03:04:05] [EVENT: b] n=3 q=say \"hi\"");
    ASSERT_TRUE(text);
    text->raw = QStringLiteral("ignored");
    EXPECT_EQ(toJsonLine(*text),
              QStringLiteral(R"({"ts":"2026-01-02 03:04:05","event":"b","n":"3","q":"say \"hi\""})"));

    struct Case {
        QString in;
        QString out;
    };
    // Quotes are doubled and the cell is enclosed in quotes. A leading =, +, - or @ gets an
    // apostrophe, so that a spreadsheet shows text instead of running a formula; in an enclosed
    // cell it sits inside the quotes. Even -2 gets one.
    const Case cases[] = {
        {QStringLiteral("plain title"), QStringLiteral("plain title")},
        {QStringLiteral("\"a,b\""), QStringLiteral("\"\"\"a,b\"\"\"")},
        {QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"")},
        {QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("\"'=HYPERLINK(\"\"x\"\")\"")},
        {QStringLiteral("+1"), QStringLiteral("'+1")},
        {QStringLiteral("-2"), QStringLiteral("'-2")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvField(c.in), c.out) << c.in.toStdString();
}

TEST(LogSessions, SplitCountAndFlagRuns)
{
    // Indices run on across sources: a.jsonl fills 0 to 6, b.jsonl 7 and 8, legacy.log 9 to 11.
    // The runs are 0 to 4, 5 to 6, 7 to 8, 9 alone, and 10 to 11.
    LogDataSet data;
    data.appendSource(
        QStringLiteral("a.jsonl"),
        "{\"ts\":\"2026-01-01T10:00:00Z\",\"event\":\"session_start\",\"version\":\"1.5.0\"}\n"
        "{\"ts\":\"2026-01-01T10:00:01Z\",\"event\":\"app_launch\",\"version\":\"1.5.1\",\"os\":\"linux\"}\n"
        "{\"ts\":\"2026-01-01T10:00:02Z\",\"event\":\"history_save_skipped\"}\n"
        "{\"ts\":\"2026-01-01T10:00:03Z\",\"event\":\"x\",\"severity\":\"warn\"}\n"
        "{\"ts\":\"2026-01-01T10:00:04Z\",\"event\":\"mesh_upload_failed\"}\n"
        "{\"ts\":\"2026-01-01T12:00:00Z\",\"event\":\"session_start\"}\n"
        "{\"ts\":\"2026-01-01T12:00:01Z\",\"event\":\"unclean_shutdown\"}\n",
        false);
    data.appendSource(QStringLiteral("b.jsonl"),
                      "{\"ts\":\"2026-01-01T13:00:05Z\",\"event\":\"a\"}\n"
                      "{\"ts\":\"2026-01-01T13:00:01Z\",\"event\":\"b\"}\n",
                      false);
    data.appendSource(QStringLiteral("legacy.log"),
                      "[2026-01-01 10:00:00] [EVENT: a]\n[2026-01-01 11:30:00] [EVENT: b]\n[bad time] [EVENT: c]\n",
                      false);
    data.rebuildSessions(test::shippedCatalog());
    ASSERT_EQ(data.sessions.size(), 5);
    const LogSession& first = data.sessions[0];
    EXPECT_FALSE(first.isVirtual);
    // The later app_launch record replaces the version given by session_start.
    EXPECT_EQ(first.version, QStringLiteral("1.5.1"));
    EXPECT_EQ(first.os, QStringLiteral("linux"));
    EXPECT_EQ(first.warnings, 2);
    EXPECT_EQ(first.errors, 1);
    EXPECT_EQ(first.appLaunches, 1);
    // An unclean_shutdown record tells of the run before it, so it marks the first run and not the
    // second, which holds it.
    EXPECT_TRUE(first.unclean);
    EXPECT_FALSE(data.sessions[1].unclean);
    EXPECT_EQ(data.sessions[1].errors, 1); // unclean_shutdown is critical
    // The second file starts a run of its own without a header; out-of-order times keep the first.
    EXPECT_TRUE(data.sessions[2].isVirtual);
    EXPECT_EQ(data.sessions[2].startMs, utcMs(2026, 1, 1, 13, 0, 5));
    EXPECT_EQ(data.sessions[2].endMs, utcMs(2026, 1, 1, 13, 0, 5));
    // The legacy file splits at the 90-minute gap; the record without time joins the last run.
    EXPECT_EQ(data.sessions[3].lastRecord, data.sessions[3].firstRecord);
    EXPECT_EQ(data.sessions[4].lastRecord - data.sessions[4].firstRecord, 1);
    EXPECT_EQ(data.records[9].session, 3);
    EXPECT_EQ(data.records[11].session, 4);

    // The same 90-minute gap between JSON lines keeps one run; an unclean mark in the first run marks nothing.
    LogDataSet json;
    json.appendSource(QStringLiteral("c.jsonl"),
                      "{\"ts\":\"2026-01-01T10:00:00Z\",\"event\":\"unclean_shutdown\"}\n"
                      "{\"ts\":\"2026-01-01T11:30:00Z\",\"event\":\"b\"}\n{\"event\":\"c\"}\n",
                      false);
    json.rebuildSessions(test::shippedCatalog());
    ASSERT_EQ(json.sessions.size(), 1);
    EXPECT_FALSE(json.sessions[0].unclean);
    LogDataSet untimed;
    untimed.appendSource(QStringLiteral("d"), "{\"event\":\"a\"}\n", false);
    untimed.rebuildSessions(test::shippedCatalog());
    EXPECT_EQ(untimed.sessions[0].startMs, -1);
    EXPECT_EQ(untimed.sessions[0].endMs, -1);
}

// Files are cut by size and age, runs by launch: the files one run rotated through read as one
// session and one launch, whatever order of files was opened; another launch starts its own.
TEST(LogSessions, TheFilesOfOneLaunchAreOneSessionAndOneLaunch)
{
    // An empty launch leaves the field out altogether, as in a log without launch ids.
    const auto start = [](const char* ts, const char* launch) {
        return QByteArray("{\"ts\":\"") + ts + "\",\"event\":\"session_start\",\"version\":\"1.5.1\",\"os\":\"linux\"" +
               (launch[0] ? QByteArray(",\"launch\":\"") + launch + "\"" : QByteArray()) + "}\n";
    };
    const auto record = [](const char* ts, const char* event) {
        return QByteArray("{\"ts\":\"") + ts + "\",\"event\":\"" + event + "\"}\n";
    };
    LogDataSet data;
    data.appendSource(QStringLiteral("fendral_events_20260101T100000_aa.enc"),
                      start("2026-01-01T10:00:00.000Z", "run-1") + record("2026-01-01T10:01:00.000Z", "shell_build_started") +
                          record("2026-01-01T10:02:00.000Z", "shell_build_cancelled"),
                      false);
    data.appendSource(QStringLiteral("fendral_events_20260101T101000_bb.enc"),
                      start("2026-01-01T10:10:00.000Z", "run-1") + record("2026-01-01T10:11:00.000Z", "device_exported") +
                          record("2026-01-01T10:12:00.000Z", "report_written"),
                      false);
    data.appendSource(QStringLiteral("fendral_events_20260101T140000_cc.enc.part"),
                      start("2026-01-01T14:00:00.000Z", "run-2") + record("2026-01-01T14:00:01.000Z", "app_launch"),
                      false);
    // A log of an earlier version: no launch id, its launches counted by their records.
    data.appendSource(QStringLiteral("old.jsonl"),
                      start("2025-12-01T09:00:00.000Z", "") + record("2025-12-01T09:00:01.000Z", "app_launch") +
                          start("2025-12-01T09:30:00.000Z", ""),
                      false);
    data.rebuildSessions(test::shippedCatalog());
    // run-1 covers records 0 to 5 from two files, run-2 covers 6 and 7, and the last file gives
    // two runs, one for each session_start.
    ASSERT_EQ(data.sessions.size(), 4);
    const LogSession& first = data.sessions[0];
    EXPECT_EQ(first.launch, QStringLiteral("run-1"));
    EXPECT_EQ(first.firstRecord, 0);
    EXPECT_EQ(first.lastRecord, 5) << "the rotated file continues its run";
    // Neither file of run-1 has an app_launch record; the launch id itself counts as one launch.
    EXPECT_EQ(first.appLaunches, 1);
    EXPECT_FALSE(first.isVirtual);
    EXPECT_EQ(first.endMs, utcMs(2026, 1, 1, 10, 12, 0));
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(data.records[i].session, 0) << i;
    EXPECT_EQ(data.sessions[1].launch, QStringLiteral("run-2"));
    EXPECT_EQ(data.sessions[1].appLaunches, 1) << "an app_launch inside a launch is not a second one";
    EXPECT_EQ(data.sessions[2].appLaunches, 1);
    // Without an id the app_launch records are counted, and this run has none.
    EXPECT_EQ(data.sessions[3].appLaunches, 0);
}

TEST(LogSessions, ReplayStateStaysInsideItsRunAndMeshPointsSkipTheOrigin)
{
    LogDataSet data;
    data.appendSource(
        QStringLiteral("a"),
        "{\"event\":\"session_start\",\"version\":\"1\"}\n"
        "{\"event\":\"user_login_success\"}\n"
        "{\"event\":\"session_start\",\"version\":\"2\"}\n"
        "{\"event\":\"mesh_interaction\",\"x\":0,\"y\":0,\"z\":0}\n"
        "{\"event\":\"mesh_interaction\",\"x\":\"abc\",\"y\":1,\"z\":1}\n"
        "{\"event\":\"mesh_interaction\",\"y\":1,\"z\":1}\n"
        "{\"event\":\"mesh_interaction\",\"x\":0,\"y\":0,\"z\":1.5,\"tool\":\"marker\",\"type\":\"click\"}\n",
        false);
    data.rebuildSessions(test::shippedCatalog());
    // Replay begins at the first record of the run, here 2, so the login at record 1 is not
    // carried over. The record asked for is included: at 1 the login already shows.
    const QMap<QString, QVariant> atSecondStart = data.replayStateAt(test::shippedCatalog(), 2);
    EXPECT_EQ(atSecondStart.keys(), (QStringList{"version"}));
    EXPECT_EQ(atSecondStart.value(QStringLiteral("version")).toString(), QStringLiteral("2"));
    EXPECT_TRUE(data.replayStateAt(test::shippedCatalog(), 1).value(QStringLiteral("loggedIn")).toBool());
    EXPECT_TRUE(data.replayStateAt(test::shippedCatalog(), int(data.records.size())).isEmpty());

    // Run 1 is records 2 to 6. Record 3 lies at the origin, 4 has a word for x and 5 has no x, so
    // they are skipped; 6 counts although x and y are 0, since z is 1.5.
    const QList<MeshPoint> points = data.meshPointsOfSession(1);
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].record, 6);
    EXPECT_DOUBLE_EQ(points[0].z, 1.5);
    EXPECT_EQ(points[0].tool, QStringLiteral("marker"));
    EXPECT_TRUE(data.meshPointsOfSession(-1).isEmpty());
}
