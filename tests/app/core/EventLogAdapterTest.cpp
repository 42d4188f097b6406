/*
 * Publishes events on a local bus and reads back what a capturing log collected, to pin which
 * record names and fields the event log adapter writes. Each test creates the core application,
 * the bus and the captured log, and calls subscribeEventLog before its first publish, because an
 * event sent earlier would find no listener. The records are read straight after the last publish
 * with no event loop in between, so the adapter has to log while publish runs. Besides names,
 * values and order, the tests sweep the fields for pieces of file names and patient identifiers,
 * which must not appear in the log.
 */
#include "app/EventLogAdapter.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/tools/ToolEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/SceneEvents.h"
#include "services/ServiceEvents.h"
#include "support/CapturedLog.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

using namespace fendral;

namespace {

// Copies the matching records in the order the log holds them, so a test can index them by the
// order of its publishes. An event that was not logged gives an empty vector, which is why callers
// assert the size before they index.
std::vector<std::pair<QString, core::logging::LogFields>> named(test::CapturedLog& log, const QString& name)
{
    std::vector<std::pair<QString, core::logging::LogFields>> found;
    for (const auto& record : log.records()) {
        if (record.first == name)
            found.push_back(record);
    }
    return found;
}

} // namespace

TEST(EventLogAdapter, LogsBusEventsOncePerBindingWithoutFileNamesOrPaths)
{
    test::coreApp();
    core::EventBus bus;
    test::CapturedLog log;
    app::subscribeEventLog(&bus);
    // Between them, the clear and the second binding must leave one set of handlers. If the first
    // set stayed active next to the second, each event would be logged twice and the checks for a
    // size of 1 below would fail.
    bus.clearWorkspaceSubscriptions();
    app::subscribeEventLog(&bus); // a second workspace build

    bus.publish(services::UserLoggedInEvent{});
    bus.publish(core::ActiveToolChangedEvent{core::ToolId(13)});
    // Id 13 has a name for the log, while 65 has none and must still give a record, with the tool
    // "unknown", instead of being dropped.
    bus.publish(core::ActiveToolChangedEvent{core::ToolId(65)});
    bus.publish(mesh::MeshInteractionEvent{1.0, 2.0, 3.25, "sculpt", "click"});
    bus.publish(core::MeshUploadRequestedEvent{"/home/u/scans/Ayse Yilmaz.stl", "Ayse Yilmaz.stl", "abc123", 42,
                                               "patient-9", "head"});
    // Only the name and the failed flag are set, so the failure record also shows what is logged
    // when the event brings no error text.
    core::MeshUploadedEvent failed;
    failed.fileName = "Ayse Yilmaz.stl";
    failed.success = false;
    bus.publish(failed);

    EXPECT_EQ(named(log, QStringLiteral("user_login_success")).size(), 1u);
    const auto tools = named(log, QStringLiteral("tool_changed"));
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].second.value(QStringLiteral("tool")), QStringLiteral("head_alignment"));
    EXPECT_EQ(tools[1].second.value(QStringLiteral("tool")), QStringLiteral("unknown"));
    const auto interaction = named(log, QStringLiteral("mesh_interaction"));
    ASSERT_EQ(interaction.size(), 1u);
    // Coordinates are written as text with six decimals: 1.0 becomes "1.000000" and 3.25 becomes
    // "3.250000".
    EXPECT_EQ(interaction[0].second.value(QStringLiteral("x")), QStringLiteral("1.000000"));
    EXPECT_EQ(interaction[0].second.value(QStringLiteral("z")), QStringLiteral("3.250000"));

    const auto requested = named(log, QStringLiteral("mesh_upload_requested"));
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].second.value(QStringLiteral("file_size")), QStringLiteral("42"));
    EXPECT_EQ(requested[0].second.value(QStringLiteral("file_hash")), QStringLiteral("abc123"));
    EXPECT_EQ(requested[0].second.value(QStringLiteral("file_id")).size(), 16);
    const auto uploadFailed = named(log, QStringLiteral("mesh_upload_failed"));
    ASSERT_EQ(uploadFailed.size(), 1u);
    EXPECT_EQ(uploadFailed[0].second.value(QStringLiteral("error_message")), QString());
    // The request carried a full path and the failure only the file name, yet both must give the
    // same 16-character id. That lets a reader join the two records of one upload without seeing
    // the name.
    EXPECT_EQ(uploadFailed[0].second.value(QStringLiteral("file_id")),
              requested[0].second.value(QStringLiteral("file_id")));
    for (const auto& record : log.records()) {
        for (const QString& value : record.second) {
            EXPECT_FALSE(value.contains(QStringLiteral("Yilmaz"))) << record.first.toStdString();
            EXPECT_FALSE(value.contains(QStringLiteral("patient-9"))) << record.first.toStdString();
        }
    }
}

// Upload progress is logged at the quarter steps only, as a debug record without the file's name.
TEST(EventLogAdapter, UploadProgressIsLoggedAtQuarterStepsOnly)
{
    test::coreApp();
    core::EventBus bus;
    test::CapturedLog log;
    app::subscribeEventLog(&bus);
    // Of the seven values only 0, 25, 50 and 100 may be logged. 26 gives no record although it
    // lies past a quarter, so the percentage has to hit the step exactly.
    for (int percent : {0, 10, 25, 26, 50, 99, 100})
        bus.publish(core::MeshUploadProgressEvent{"Ayse Yilmaz.stl", percent, percent * 10, 1000});

    QStringList logged;
    for (const auto& record : named(log, QStringLiteral("mesh_upload_progress"))) {
        logged.append(record.second.value(QStringLiteral("progress_percent")));
        EXPECT_EQ(record.second.value(QStringLiteral("file_id")).size(), 16);
        EXPECT_FALSE(record.second.value(QStringLiteral("file_id")).contains(QStringLiteral("Yilmaz")));
    }
    EXPECT_EQ(logged, QStringList({"0", "25", "50", "100"}));
    // The severity is looked up with empty fields, so it has to follow from the event's name
    // alone.
    EXPECT_EQ(core::logging::LogManager::severityFor(QStringLiteral("mesh_upload_progress"), {}),
              core::logging::SeverityDebug);
}

// The brace's shell build and its files are in the log: a build stopped by its Cancel, a built
// shell, and the written brace by its file's id only (the name may be the patient's).
TEST(EventLogAdapter, LogsTheBraceShellBuildItsCancelAndItsWrittenFile)
{
    namespace sc = fendral::scoliosis;
    test::coreApp();
    core::EventBus bus;
    test::CapturedLog log;
    app::subscribeEventLog(&bus);

    // The cancel request logs nothing by itself. It marks the running build, and the
    // "shell_build_cancelled" record stands for the cancel and the end of busy together.
    bus.publish(sc::ScoliosisShellBusyEvent{true});
    bus.publish(sc::ScoliosisShellCancelRequestedEvent{});
    bus.publish(sc::ScoliosisShellBusyEvent{false});
    bus.publish(sc::ScoliosisShellBusyEvent{true});
    // The end of busy without a cancel gives no record. The finished record comes from the built
    // event, which carries the triangle count.
    bus.publish(sc::ScoliosisShellBusyEvent{false});
    bus.publish(sc::ScoliosisShellBuiltEvent{true, 51234});
    bus.publish(sc::ScoliosisShellCancelRequestedEvent{}); // nothing running: nothing stopped
    bus.publish(sc::ScoliosisExportedEvent{true, "/home/u/Ece Demir brace.stl", "shell"});
    bus.publish(sc::ScoliosisExportedEvent{false, "/home/u/Ece Demir mould.stl", "mould"});
    // The export that follows is the same failed event as the one above, but here a cancel came
    // while the mould was busy, so it is logged as cancelled and not as failed. Busy has already
    // ended by then, so the cancel must be remembered until the export result arrives.
    bus.publish(sc::ScoliosisMouldBusyEvent{true});
    bus.publish(sc::ScoliosisMouldCancelRequestedEvent{});
    bus.publish(sc::ScoliosisMouldBusyEvent{false});
    bus.publish(sc::ScoliosisExportedEvent{false, "/home/u/Ece Demir mould.stl", "mould"});

    std::vector<QString> events;
    for (const auto& record : log.records())
        events.push_back(record.first);
    // Thirteen publishes give seven records. Comparing the whole list checks the order and also
    // rules out extra records, such as one for the late shell cancel or for the mould's busy
    // changes.
    EXPECT_EQ(events, (std::vector<QString>{"shell_build_started", "shell_build_cancelled", "shell_build_started",
                                            "shell_build_finished", "device_exported", "device_export_failed",
                                            "device_export_cancelled"}));
    const auto built = named(log, QStringLiteral("shell_build_finished"));
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].second.value(QStringLiteral("triangles")), QStringLiteral("51234"));
    EXPECT_EQ(built[0].second.value(QStringLiteral("closed")), QStringLiteral("true"));
    const auto written = named(log, QStringLiteral("device_exported"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].second.value(QStringLiteral("kind")), QStringLiteral("shell"));
    EXPECT_EQ(written[0].second.value(QStringLiteral("file_id")).size(), 16);
    for (const auto& record : log.records())
        for (const QString& value : record.second)
            EXPECT_FALSE(value.contains(QStringLiteral("Demir"))) << record.first.toStdString();
}
