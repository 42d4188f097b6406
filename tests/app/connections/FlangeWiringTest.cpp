/*
 * Takes a flange from rim selection through preview and apply to undo on an open cylinder, with
 * the page's clicks starting the work. Preview and apply are not taken as done when their click
 * returns: the test waits for the recorded events before reading the results. Both recordings
 * therefore start before the first click, or an early answer could be missed.
 */
#include "ScanCorpus.h"
#include "app/connections/FlangeConnectionBinder.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "tools/limb/flange/FlangeHandler.h"
#include "workspace/FlangeEvents.h"
#include "workspace/FlangeTool.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <vtkPolyData.h>

using namespace fendral;

// The flange page, its binder and the flange tool on one bus: the page's buttons reach the
// tool and the tool's answer changes the working mesh.
TEST(FlangeWiring, ThePagesButtonsSelectTheRimShowThePreviewAndApplyTheFlange)
{
    test::guiApp();
    commandtest::TestBus events;
    commandtest::Workspace workspace(corpus::openCylinder(40.0, 120.0, 25, 64), events.bus.get());
    core::CommandManager history(events.bus.get());
    tools::flange::FlangeHandler handler(
        tools::flange::FlangeHandlerDeps{events.bus.get(), &workspace.module, &workspace.scene, &history});
    handler.subscribeToEvents();
    auto finished = events.record<tools::flange::FlangeApplyFinishedEvent>();
    auto reports = events.record<workspace::FlangeRegionChangedEvent>();

    workspace::FlangeTool page;
    app::FlangeConnectionBinder::bind(&page, events.bus.get(), nullptr, nullptr);
    const vtkIdType cellsBefore = workspace.working()->polyData->GetNumberOfCells();

    page.selectEdgesButton()->click();
    // The loop has 64 points, matching the last number given to the cylinder, and it is read
    // without waiting, so the selection must be complete when the click returns.
    EXPECT_EQ(handler.loopPointIds().size(), 64u);
    ASSERT_TRUE(test::waitUntil([&] { return !reports->empty(); }));
    ASSERT_FALSE(handler.previewActors().empty());
    EXPECT_EQ(handler.config().profileSegments, reports->back().settings.profileSegments);
    for (const auto& actor : handler.previewActors()) {
        EXPECT_TRUE(workspace.scene.hasProp(actor));
    }

    page.applyButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !finished->empty(); }, 60000));
    EXPECT_TRUE(finished->front().success);
    EXPECT_GT(workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
    // Applying must take the preview actors away, and one undo must bring back the exact cell
    // count from before the flange.
    EXPECT_TRUE(handler.previewActors().empty());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
}
