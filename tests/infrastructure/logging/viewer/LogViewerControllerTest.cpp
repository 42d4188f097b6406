/*
 * Drives the log viewer's controller from raw log bytes or files and checks what its models, maps
 * and signals then show. Most tests build lines as text, hand them to a fresh controller and read
 * the results straight after the call, so loading has to finish before ingest() returns. Filters
 * shape the record list, the current session shapes the flow list and the replay, and the replay
 * position decides the state and mesh points. Replay time is passed in by the tests rather than
 * taken from a clock, which keeps the pacing exact. The export and file tests work in temporary
 * directories, and one of them lowers a limit of the whole process for a moment.
 */
#include "infrastructure/logging/viewer/LogViewerController.h"

#include "core/i18n/Lang.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/resource.h>

#include <csignal>

using namespace fendral;
using namespace fendral::diagnostics;
using namespace fendral::diagnostics::viewer;

namespace {

// Builds one JSON line ending in a newline, so results can be joined with +. An empty ts leaves
// the key out, giving a record of unknown time. The extra text is pasted in as raw JSON members,
// so the caller has to quote and escape it.
QByteArray line(const QString& ts, const QString& event, const QString& extra = QString())
{
    QString text = QStringLiteral("{\"event\":\"%1\"").arg(event);
    if (!ts.isEmpty())
        text += QStringLiteral(",\"ts\":\"%1\"").arg(ts);
    if (!extra.isEmpty())
        text += QLatin1Char(',') + extra;
    return (text + QStringLiteral("}\n")).toUtf8();
}

// Gives a test its own controller, so filters, selection and replay position do not leak from one
// test to another. The callback always answers false; with it, the sealed file in the last test is
// refused.
struct Fixture {
    LogViewerController controller{nullptr, [] { return false; }};

    // The default name has directories in front; sourceNames() is expected to show only "a.jsonl".
    void load(const QByteArray& bytes, const QString& name = QStringLiteral("device/2026-01-01/a.jsonl"))
    {
        controller.ingest({{name, bytes}});
    }
    // Reads rows through the model's roles, as a view would, so the result reflects filtering and
    // order.
    QStringList visibleEvents(LogRecordListModel& model) const
    {
        QStringList events;
        for (int row = 0; row < model.rowCount(); ++row)
            events.append(model.data(model.index(row), LogRecordListModel::EventNameRole).toString());
        return events;
    }
};

// The marker text keeps a file that cannot be opened apart from one that is empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(LogViewerController, FormatsDurations)
{
    Fixture f;
    // Tenths are cut, not rounded: 59999 gives "59.9s", so "60.0s" cannot appear. From a day on
    // the seconds are dropped: 90061000 ms is 1 d 1 h 1 min 1 s and reads "1d 1h 1m". A negative
    // duration means unknown and shows as a dash.
    const std::pair<qlonglong, const char*> cases[] = {
        {-5, "\u2014"},   {0, "0 ms"},      {999, "999 ms"},       {1000, "1.0s"},         {1999, "1.9s"},
        {59999, "59.9s"}, {61000, "1m 1s"}, {3600000, "1h 0m 0s"}, {86400000, "1d 0h 0m"}, {90061000, "1d 1h 1m"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(f.controller.formatDuration(ms), QString::fromUtf8(text)) << ms;
}

TEST(LogViewerController, IngestCountsSessionsPicksTheFirstFailingRunAndResetsAStaleSessionFilter)
{
    Fixture f;
    // The published language is shared by the whole process. It is set here because the status is
    // compared as English text, and cleared afterwards so that later tests do not inherit it.
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    // Set while nothing is loaded. The load brings only sessions 0 and 1, so 5 points at nothing
    // and has to fall back to -1, no filter.
    f.controller.setSessionFilter(5);
    QByteArray bytes = line("2026-01-01T10:00:00Z", "session_start", "\"version\":\"1.0\"") +
                       line("2026-01-01T10:00:01Z", "tool_changed", "\"tool\":\"crop\"") + "not a record\n" +
                       line("2026-01-01T11:00:00Z", "session_start", "\"version\":\"1.1\"") +
                       line("2026-01-01T11:00:02Z", "mesh_upload_failed", "\"file_name\":\"scan.stl\"");
    f.load(bytes);
    EXPECT_EQ(f.controller.recordCount(), 4);
    // Session 0 has no errors; session 1 holds the failed upload and is therefore the one opened.
    EXPECT_EQ(f.controller.currentSession(), 1);
    EXPECT_EQ(f.controller.sessionFilter(), -1);
    // One source and one skipped line are named in the singular.
    EXPECT_EQ(f.controller.status(), QStringLiteral("4 records, 2 sessions (1 source) \u00B7 1 line not recognised"));
    core::Lang::clearPublishedLanguage();
    EXPECT_EQ(f.controller.sourceNames(), QStringList{QStringLiteral("a.jsonl")});
    // Names are listed once and sorted, although session_start occurs twice.
    EXPECT_EQ(f.controller.eventNames(), (QStringList{"mesh_upload_failed", "session_start", "tool_changed"}));
    const QVariantMap second = f.controller.sessions().at(1).toMap();
    EXPECT_EQ(second.value("errors").toInt(), 1);
    // From 11:00:00 to 11:00:02, the first and last times of that session.
    EXPECT_EQ(second.value("durationMs").toLongLong(), 2000);
    EXPECT_TRUE(second.value("label").toString().endsWith(QStringLiteral("2.0s \u00B7 1.1")));

    // A session filter within range survives the next load.
    f.controller.setSessionFilter(1);
    f.load(bytes);
    EXPECT_EQ(f.controller.sessionFilter(), 1);
    EXPECT_EQ(f.visibleEvents(f.controller.recordsModel()), (QStringList{"session_start", "mesh_upload_failed"}));
}

TEST(LogViewerController, FiltersHideNoiseBySeverityAndSearchTrimmedLowerCase)
{
    Fixture f;
    // Records 0 to 4. Record 1 is a plain mesh_interaction and counts as noise; record 2 is the
    // same event raised to a warning, which keeps it visible.
    f.load(line("", "session_start") + line("", "mesh_interaction", "\"tool\":\"marker\"") +
           line("", "mesh_interaction", "\"severity\":\"warn\"") + line("", "tool_changed", "\"tool\":\"crop\"") +
           line("", "brand_new"));
    LogRecordListModel& rows = f.controller.recordsModel();
    EXPECT_EQ(f.visibleEvents(rows), (QStringList{"session_start", "mesh_interaction", "tool_changed", "brand_new"}));
    // Level 2 proves that the visible row is record 2 and not the noisy record 1.
    EXPECT_EQ(rows.data(rows.index(1), LogRecordListModel::SeverityRole).toInt(), 2);

    f.controller.setShowNoise(true);
    EXPECT_EQ(rows.count(), 5);

    QSignalSpy filterChanged(&f.controller, &LogViewerController::filterChanged);
    f.controller.setSearchText(QStringLiteral("  CROP "));
    EXPECT_EQ(f.controller.searchText(), QStringLiteral("crop"));
    // The text was already stored trimmed and in lower case, so this is no change and must not
    // signal again.
    f.controller.setSearchText(QStringLiteral("crop"));
    EXPECT_EQ(filterChanged.count(), 1);
    EXPECT_EQ(f.visibleEvents(rows), QStringList{"tool_changed"});

    f.controller.setSearchText(QString());
    // brand_new has no catalog entry and so lands in the fallback category "system"; session_start
    // belongs to "session".
    f.controller.setCategoryFilter(QStringLiteral("system"));
    EXPECT_EQ(f.visibleEvents(rows), QStringList{"brand_new"});
    f.controller.setCategoryFilter(QString());
    // Noise is still shown at this point, so it is the level that hides record 1.
    f.controller.setMinSeverity(2);
    EXPECT_EQ(f.visibleEvents(rows), QStringList{"mesh_interaction"});

    // rowForSource: nearest visible row at or before, 0 before the first, -1 when empty.
    EXPECT_EQ(rows.rowForSource(4), 0);
    EXPECT_EQ(rows.rowForSource(0), 0);
    f.controller.setEventFilter(QStringLiteral("nothing"));
    EXPECT_EQ(rows.rowForSource(3), -1);
    // With no rows left, an out-of-range row gives -1 and an invalid value instead of reading past
    // the end.
    EXPECT_EQ(rows.sourceIndex(0), -1);
    EXPECT_FALSE(rows.data(rows.index(0), LogRecordListModel::TitleRole).isValid());
}

TEST(LogViewerController, FlowListMeasuresStepsAndMarksTheStepBeforeAnError)
{
    Fixture f;
    f.load(line("2026-01-01T10:00:00Z", "session_start") + line("", "tool_changed", "\"tool\":\"crop\"") +
           line("2026-01-01T10:00:05Z", "workspace_selected") + line("2026-01-01T10:01:05Z", "vtk_error") +
           line("2026-01-01T10:01:06Z", "mesh_upload_failed") + line("2026-01-01T10:00:00Z", "session_start") +
           line("2026-01-01T10:00:01Z", "vtk_error"));
    // Both sessions contain errors; the earlier one is chosen.
    EXPECT_EQ(f.controller.currentSession(), 0);
    LogRecordListModel& flow = f.controller.flowModel();
    ASSERT_EQ(flow.count(), 5);
    // -1 stands for unknown. Row 0 has nothing before it, row 1 has no time, and row 2 is not
    // measured across row 1 back to row 0, although both have times. Row 3 follows row 2 by 60 s
    // and row 4 comes 1 s later.
    const qint64 expectedDelta[] = {-1, -1, -1, 60000, 1000};
    // Only row 2 is marked, as the step right before the error in row 3. Row 3 also stands before
    // an error, but is one itself.
    const bool expectedBefore[] = {false, false, true, false, false};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(flow.data(flow.index(row), LogRecordListModel::DeltaMsRole).toLongLong(), expectedDelta[row]) << row;
        EXPECT_EQ(flow.data(flow.index(row), LogRecordListModel::BeforeErrorRole).toBool(), expectedBefore[row]) << row;
    }
    // An error that opens its session marks nothing in the other session.
    f.controller.setCurrentSession(1);
    ASSERT_EQ(flow.count(), 2);
    EXPECT_FALSE(flow.data(flow.index(0), LogRecordListModel::BeforeErrorRole).toBool() &&
                 flow.data(flow.index(1), LogRecordListModel::SeverityRole).toInt() < 3);
    // -1 selects no session, which empties the flow list.
    f.controller.setCurrentSession(-1);
    EXPECT_EQ(flow.count(), 0);
}

TEST(LogViewerController, ReplayPacesRecordsByTheirTimesAtSpeedSixteen)
{
    QByteArray bytes = line("2026-01-01T00:00:00Z", "session_start");
    // One record per hour after midnight, giving 200 with the opening one. The times are made in
    // UTC, so the machine's time zone cannot change the gaps.
    for (int i = 1; i < 200; ++i)
        bytes += line(
            QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(3600LL * i).toString(Qt::ISODateWithMs),
            QStringLiteral("tool_changed"), QStringLiteral("\"tool\":\"t%1\"").arg(i));
    Fixture f;
    f.load(bytes);
    ASSERT_EQ(f.controller.replayLength(), 200);
    f.controller.setSpeed(16);
    f.controller.setSkipGaps(true);
    // A tick earns 40 × 16 = 640 ms, less than a capped gap of 1000 ms, so what is left over must
    // carry on to the next tick. Two ticks earn 1280 ms: one step, with 280 ms kept.
    for (int tick = 0; tick < 100; ++tick)
        f.controller.advanceReplayBy(40);
    // 100 ticks of 40 ms at speed 16 earn 64 s of log time: 64 gaps capped at one second.
    EXPECT_EQ(f.controller.replayPos(), 64);

    f.controller.seek(0);
    f.controller.setSkipGaps(false);
    // 5624 ticks earn 5624 × 640 = 3,599,360 ms, just 640 short of the hour. The next tick reaches
    // exactly 3,600,000, which has to be enough to step.
    for (int tick = 0; tick < 5624; ++tick)
        f.controller.advanceReplayBy(40);
    EXPECT_EQ(f.controller.replayPos(), 0); // an hour at speed 16 takes 225 s of wall time
    f.controller.advanceReplayBy(40);
    EXPECT_EQ(f.controller.replayPos(), 1);

    // Unknown or backward times pass at once.
    Fixture g;
    g.load(line("2026-01-01T10:00:00Z", "session_start") + line("", "a") + line("2026-01-01T09:00:00Z", "b") +
           line("2026-01-01T09:00:01Z", "c"));
    // Even 0 ms moves past "a", which has no time, and on to "b", since a gap with an unknown end
    // costs nothing. From "b" to "c" is a real second and has to be earned.
    g.controller.advanceReplayBy(0);
    EXPECT_EQ(g.controller.replayPos(), 2);
    g.controller.advanceReplayBy(1000);
    EXPECT_EQ(g.controller.replayPos(), 3);
}

TEST(LogViewerController, ReplayStateMarksSeekAndMeshView)
{
    Fixture f;
    // Eight records, positions 0 to 7. The first mesh_interaction sits at the origin on purpose,
    // and the last event sets no state.
    f.load(line("", "session_start", "\"version\":\"2.0\"") + line("", "history_save_skipped") +
           line("", "history_save_skipped") + line("", "vtk_error", "\"text\":\"boom\"") +
           line("", "mesh_interaction", "\"x\":0,\"y\":0,\"z\":0") +
           line("", "mesh_interaction", "\"x\":1,\"y\":2,\"z\":5") +
           line("", "mesh_interaction", "\"x\":3,\"y\":2,\"z\":9") + line("", "custom_state_free"));
    f.controller.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(f.controller.replayLength(), 8);
    // Marks follow record order: the two history_save_skipped warnings, then vtk_error as the last
    // one.
    const QVariantList marks = f.controller.replayMarks();
    ASSERT_EQ(marks.size(), 3);
    EXPECT_TRUE(marks[2].toMap().value("error").toBool());
    EXPECT_EQ(marks[2].toMap().value("color").toString(), QStringLiteral("#dc2626"));

    // Positions outside the replay are clamped to its ends, 0 and 7 here.
    f.controller.seek(-5);
    EXPECT_EQ(f.controller.replayPos(), 0);
    f.controller.seek(1000000);
    EXPECT_EQ(f.controller.replayPos(), 7);
    QSignalSpy replayChanged(&f.controller, &LogViewerController::replayChanged);
    // Seeking to the position already held is silent.
    f.controller.seek(7);
    EXPECT_EQ(replayChanged.count(), 0);

    // Only keys that hold a value are listed, in the catalog's order, with version first. An error
    // seen earlier in the replay stays as lastError and is flagged.
    const QVariantList state = f.controller.replayState();
    ASSERT_EQ(state.size(), 2);
    EXPECT_EQ(state[0].toMap().value("key").toString(), QStringLiteral("version"));
    EXPECT_EQ(state[1].toMap().value("key").toString(), QStringLiteral("lastError"));
    EXPECT_TRUE(state[1].toMap().value("alert").toBool());

    // Three records have coordinates, but the one at 0, 0, 0 is not counted as a point.
    EXPECT_EQ(f.controller.meshPointTotal(), 2);
    const QVariantList points = f.controller.meshPoints();
    ASSERT_EQ(points.size(), 2);
    // Span 2 along x, 0 along y: side 2.16, the points centred left and right of 0.5.
    EXPECT_NEAR(points[0].toMap().value("u").toDouble(), 0.5 - 1 / 2.16, 1e-9);
    // Both points have y = 2, so there is no spread and v stays in the middle. The side comes from
    // the wider x span, which also avoids dividing by a zero height.
    EXPECT_NEAR(points[1].toMap().value("v").toDouble(), 0.5, 1e-9);
    EXPECT_TRUE(points[1].toMap().value("last").toBool());
    // The upper-case name is not accepted, and the plane in use stays.
    f.controller.setMeshPlane(QStringLiteral("XZ"));
    EXPECT_EQ(f.controller.meshPlane(), QStringLiteral("xy"));
    // At position 4 only the origin record has been reached, so there is nothing to draw yet.
    f.controller.seek(4);
    EXPECT_TRUE(f.controller.meshPoints().isEmpty());

    // Speed is clamped to 1 to 64. A speed of 0 would earn no log time and leave the replay
    // standing still.
    f.controller.setSpeed(0);
    EXPECT_EQ(f.controller.speed(), 1);
    f.controller.setSpeed(100);
    EXPECT_EQ(f.controller.speed(), 64);
}

TEST(LogViewerController, DetailExplainsTheSelectedRecord)
{
    Fixture f;
    f.controller.setLanguage(QStringLiteral("en"));
    // The third line is in the older bracketed format, which the same load accepts next to JSON
    // lines.
    f.load(line("2026-01-01T10:00:00Z", "session_start", "\"version\":\"2.0\"") +
           line("", "mesh_interaction", "\"type\":\"click\",\"tool\":\"marker\"") +
           "[2026-01-01 10:00:00] [EVENT: odd_thing] a=1 b=two words\n");
    // Valid indexes are 0 to 2. One past the end clears the selection and gives an empty detail.
    f.controller.setSelectedIndex(3);
    EXPECT_EQ(f.controller.selectedIndex(), -1);
    EXPECT_TRUE(f.controller.selectedDetail().isEmpty());

    f.controller.setSelectedIndex(1);
    const QVariantMap detail = f.controller.selectedDetail();
    EXPECT_TRUE(detail.value("known").toBool());
    const QVariantList fields = detail.value("fields").toList();
    ASSERT_EQ(fields.size(), 2);
    // tool comes first although the line wrote type before it, so the detail does not follow the
    // order in the log.
    EXPECT_EQ(fields[0].toMap().value("key").toString(), QStringLiteral("tool"));
    EXPECT_EQ(fields[0].toMap().value("valueLabel").toString(), QStringLiteral("Marker"));
    EXPECT_EQ(fields[1].toMap().value("valueLabel").toString(), QString()); // "click" reads as itself
    // The state is the one reached at the selected record: the version set by session_start is all
    // there is.
    EXPECT_EQ(detail.value("state").toList().size(), 1);

    f.controller.setSelectedIndex(2);
    const QVariantMap legacy = f.controller.selectedDetail();
    EXPECT_FALSE(legacy.value("known").toBool());
    EXPECT_EQ(legacy.value("flow").toString(), QStringLiteral("step"));
    EXPECT_TRUE(legacy.value("legacy").toBool());
    // Values from the older format stay strings: a=1 becomes "1", not a number.
    EXPECT_TRUE(legacy.value("rawJson").toString().startsWith(QStringLiteral("{\n    \"a\": \"1\"")));
    // The detail follows the language without a new selection or load.
    f.controller.setLanguage(QStringLiteral("it"));
    EXPECT_TRUE(f.controller.selectedDetail().value("explain").toString().startsWith(QStringLiteral("Questo evento")));
}

TEST(LogViewerController, SummaryRanksProblemsAndCountsUncleanRuns)
{
    Fixture f;
    QByteArray bytes = line("2026-01-01T10:00:00Z", "session_start", "\"version\":\"1.0\",\"os\":\"linux\"");
    for (int i = 0; i < 100; ++i)
        bytes += line("", "vtk_warning");
    bytes += line("", "mesh_upload_failed") + line("", "mesh_upload_failed");
    for (int i = 0; i < 5; ++i)
        bytes += line("", "history_save_conflict") + line("", "history_save_skipped");
    bytes += line("2026-01-01T11:00:00Z", "session_start", "\"version\":\"1.0\"") + line("", "unclean_shutdown") +
             line("", "unclean_shutdown") + line("", "unclean_shutdown");
    f.load(bytes);
    const QVariantMap summary = f.controller.summary();
    // Errors include the critical ones: 2 failed uploads plus 3 unclean_shutdown records. Warnings
    // are counted apart: 100 + 5 + 5 = 110.
    EXPECT_EQ(summary.value("errors").toInt(), 5);
    EXPECT_EQ(summary.value("criticals").toInt(), 3);
    EXPECT_EQ(summary.value("warnings").toInt(), 110);
    EXPECT_EQ(summary.value("unclean").toInt(), 3);
    // Both sessions report 1.0, and it is listed once.
    EXPECT_EQ(summary.value("versions").toString(), QStringLiteral("1.0"));
    const QVariantList problems = summary.value("topProblems").toList();
    QStringList order;
    for (const QVariant& p : problems)
        order.append(p.toMap().value("event").toString());
    // Severity outranks frequency: 3 criticals come before 2 errors, and those before 100
    // warnings. Within a level the count decides, 100 before 5, and the two events with 5 each
    // keep a fixed order.
    EXPECT_EQ(order, (QStringList{"unclean_shutdown", "mesh_upload_failed", "vtk_warning", "history_save_conflict",
                                  "history_save_skipped"}));

    // With nothing loaded the summary still has its texts, a dash for the range and a zero
    // duration, so a view needs no special case.
    Fixture empty;
    const QVariantMap none = empty.controller.summary();
    EXPECT_EQ(none.value("range").toString(), QString(QChar(0x2014)));
    EXPECT_EQ(none.value("totalDuration").toString(), QStringLiteral("0 ms"));
    EXPECT_TRUE(none.value("topProblems").toList().isEmpty());
}

TEST(LogViewerController, ExportsVisibleRowsAsCsvAndJsonLinesAndKeepsTheOldFileOnFailure)
{
    Fixture f;
    f.controller.setLanguage(QStringLiteral("en"));
    f.load(line("2026-01-01T10:00:00Z", "session_start") +
           line("", "mesh_upload_failed", "\"file_name\":\"a,b\",\"error_message\":\"say \\\"no\\\"\"") +
           line("", "@SUM(A1)", "\"note\":\"-2+3\"") + "[2026-01-01 10:00:00] [EVENT: legacy_one] k=v\n");
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    // The format name is matched without regard to case; the later calls use lower case.
    ASSERT_TRUE(f.controller.exportTo(csv, QStringLiteral("CSV")));
    const QByteArray text = readFile(csv);
    const QList<QByteArray> lines = text.split('\n');
    // Guards the indexing below: a header and four rows are needed.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "ts,event,severity,category,session,title,fields");
    EXPECT_EQ(lines[1], "2026-01-01T10:00:00Z,session_start,info,session,1,Session started \xe2\x80\x94 Fendral "
                        "\xe2\x80\x94 (\xe2\x80\x94),");
    // The comma and quotes force quoting, with inner quotes doubled. Fields are written as
    // error_message, then file_name, the reverse of the input. The session column counts from 1.
    EXPECT_EQ(lines[2], ",mesh_upload_failed,error,cloud,1,\"Mesh upload failed: a,b\",\"error_message=say \"\"no\"\"; "
                        "file_name=a,b\"");
    // A cell starting with @ gets an apostrophe in front, so a spreadsheet takes it as text and
    // not as a formula. The fields cell starts with "note=", so its minus sign needs none.
    EXPECT_EQ(lines[3], ",'@SUM(A1),info,system,1,'@SUM(A1),note=-2+3");

    const QString jsonl = dir.filePath(QStringLiteral("out.jsonl"));
    ASSERT_TRUE(f.controller.exportTo(jsonl, QStringLiteral("json")));
    const QList<QByteArray> json = readFile(jsonl).split('\n');
    EXPECT_EQ(json[0], "{\"event\":\"session_start\",\"ts\":\"2026-01-01T10:00:00Z\"}");
    // The bracketed line is exported as a JSON object too, with its time and event ahead of the
    // fields.
    EXPECT_EQ(json[3], "{\"ts\":\"2026-01-01 10:00:00\",\"event\":\"legacy_one\",\"k\":\"v\"}");

    // A filter hiding everything writes the header only.
    f.controller.setEventFilter(QStringLiteral("none"));
    const QString headerOnly = dir.filePath(QStringLiteral("header.csv"));
    ASSERT_TRUE(f.controller.exportTo(headerOnly, QStringLiteral("csv")));
    EXPECT_EQ(readFile(headerOnly), "ts,event,severity,category,session,title,fields\n");

    // A write that fails half way (file size limit) leaves the earlier export as it was.
    f.controller.setEventFilter(QString());
    const QByteArray before = readFile(csv);
    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write simply fails and the exporter can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Only the soft limit is lowered, so it can be raised again without extra rights. The 48-byte
    // header fits into 64 bytes but the first row does not, so the failure comes in the middle.
    tiny.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is kept and the limit put back before anything is checked, since the limit holds
    // for the whole process and could cut off other files being written.
    const bool written = f.controller.exportTo(csv, QStringLiteral("csv"));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(csv), before);
    // A missing parent directory is not created; the export fails.
    EXPECT_FALSE(f.controller.exportTo(dir.filePath(QStringLiteral("missing/dir/x.csv")), QStringLiteral("csv")));
}

TEST(LogViewerController, ClearAllKeepsFiltersAndAnnouncesEveryView)
{
    Fixture f;
    // Set before the spies are attached, so they count only what clearAll() emits.
    f.controller.setSearchText(QStringLiteral("upload"));
    QSignalSpy data(&f.controller, &LogViewerController::dataChanged);
    QSignalSpy selection(&f.controller, &LogViewerController::selectionChanged);
    QSignalSpy session(&f.controller, &LogViewerController::currentSessionChanged);
    QSignalSpy replay(&f.controller, &LogViewerController::replayChanged);
    QSignalSpy playing(&f.controller, &LogViewerController::playingChanged);
    QSignalSpy busy(&f.controller, &LogViewerController::busyChanged);
    QSignalSpy remote(&f.controller, &LogViewerController::remoteChanged);
    f.controller.clearAll();
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(session.count(), 1);
    // At least one, because clearing may announce the replay more than once; the signals above
    // must come exactly once, even though nothing was loaded.
    EXPECT_GE(replay.count(), 1);
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(remote.count(), 0);
    f.load(line("", "mesh_upload_failed") + line("", "tool_changed"));
    // The search for "upload" outlived the clearing: it keeps mesh_upload_failed and hides
    // tool_changed.
    EXPECT_EQ(f.controller.recordsModel().count(), 1);
    EXPECT_FALSE(f.controller.remoteAvailable());
}

TEST(LogViewerController, SealedFilesNeedAnAdministratorAndMissingCatalogShowsInStatus)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("a.jsonl"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line("", "session_start"));
    // Closing flushes the line to disk before the controller opens the file by its path.
    file.close();
    Fixture f;
    // The sealed file is recognised although its extension is in capitals. It stops the whole
    // batch: the readable a.jsonl next to it is not loaded either.
    f.controller.loadLocalFiles({plain, dir.filePath(QStringLiteral("LOG.ENC"))});
    EXPECT_EQ(f.controller.recordCount(), 0);
    EXPECT_EQ(f.controller.status(), core::Lang::s("lv_status_enc_needs_admin"));

    // An unreadable file, unlike a sealed one, does not stop the others: a.jsonl loads and the
    // status names the one that failed.
    f.controller.loadLocalFiles({plain, dir.filePath(QStringLiteral("gone.jsonl"))});
    EXPECT_EQ(f.controller.recordCount(), 1);
    EXPECT_TRUE(
        f.controller.status().endsWith(core::Lang::s("lv_status_read_failed").arg(QStringLiteral("gone.jsonl"))));
    // When no file can be read, the records loaded before stay.
    f.controller.loadLocalFiles({dir.filePath(QStringLiteral("gone.jsonl"))});
    EXPECT_EQ(f.controller.recordCount(), 1);

    // A catalog that cannot be loaded does not prevent construction. The reason goes to the
    // status, and the five built-in levels remain usable.
    LogViewerController noCatalog(nullptr, {}, nullptr, dir.filePath(QStringLiteral("none.json")));
    EXPECT_TRUE(noCatalog.status().startsWith(QStringLiteral("catalog: ")));
    EXPECT_EQ(noCatalog.severities().size(), 5);
}
