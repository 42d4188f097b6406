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
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

using namespace fendral;

namespace {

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
    bus.clearWorkspaceSubscriptions();
    app::subscribeEventLog(&bus); // a second workspace build

    bus.publish(services::UserLoggedInEvent{});
    bus.publish(core::ActiveToolChangedEvent{core::ToolId(13)});
    bus.publish(core::ActiveToolChangedEvent{core::ToolId(65)});
    bus.publish(mesh::MeshInteractionEvent{1.0, 2.0, 3.25, "sculpt", "click"});
    bus.publish(core::MeshUploadRequestedEvent{"/home/u/scans/Ayse Yilmaz.stl", "Ayse Yilmaz.stl", "abc123", 42,
                                               "patient-9", "head"});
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
    for (int percent : {0, 10, 25, 26, 50, 99, 100})
        bus.publish(core::MeshUploadProgressEvent{"Ayse Yilmaz.stl", percent, percent * 10, 1000});

    QStringList logged;
    for (const auto& record : named(log, QStringLiteral("mesh_upload_progress"))) {
        logged.append(record.second.value(QStringLiteral("progress_percent")));
        EXPECT_EQ(record.second.value(QStringLiteral("file_id")).size(), 16);
        EXPECT_FALSE(record.second.value(QStringLiteral("file_id")).contains(QStringLiteral("Yilmaz")));
    }
    EXPECT_EQ(logged, QStringList({"0", "25", "50", "100"}));
    EXPECT_EQ(core::logging::LogManager::severityFor(QStringLiteral("mesh_upload_progress"), {}),
              core::logging::SeverityDebug);
}
