/*
 * Runs a CranialDeformityBridge against a synthetic head, in both directions: refresh() brings a
 * measurement in by way of the event bus, and select() sends a choice out as a signal and an
 * event. Prediction and choice are separate state, so a new or failed measurement leaves the
 * choice alone.
 */
#include "tools/helmet/CranialDeformityBridge.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolId.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HelmetStepRecipes.h"
#include "tools/helmet/HsdDeformityHandler.h"
#include "tools/shellfeatures/cranial/CranialTestHeads.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace fendral;

namespace {

TEST(CranialDeformityBridge, RefreshMeasuresTheHeadThroughTheHandlerAndASelectionSurvivesNewPredictions)
{
    test::guiApp(true);
    commandtest::TestBus events;
    // Across 2 x 74, front to back 2 x 78: a ratio of 94.9 %, above the typical range.
    commandtest::Workspace workspace(test::cranialScan(74.0, 78.0, 80.0, {0.0, 0.0, 90.0}, 0.1, 0.002, 8),
                                     events.bus.get());
    workspace::GlobalContext context;
    context.meshModule = &workspace.module;
    workspace::ToolContainer container(events.bus.get(), &context, workspace::makeProductFlags("Vava Vuvavi Rodezi"),
                                       tools::helmetStepRecipes());
    // The handlers have to be on the bus before refresh() asks for a measurement.
    container.registerAllEvents();
    const auto selections = events.record<tools::HsdDeformityGroupSelectedEvent>();

    tools::CranialDeformityBridge bridge(events.bus.get(), nullptr);
    EXPECT_EQ(bridge.cvai(), 0.0);
    EXPECT_EQ(bridge.ci(), 0.0);
    EXPECT_EQ(bridge.predictedGroup(), 0);
    EXPECT_FALSE(bridge.valid());
    // -1 stands for no choice yet, whereas the predicted group starts at 0.
    EXPECT_EQ(bridge.selectedGroup(), -1);

    QSignalSpy predictions(&bridge, &tools::CranialDeformityBridge::predictionChanged);
    QSignalSpy selected(&bridge, &tools::CranialDeformityBridge::groupSelected);
    bridge.refresh();
    // The signal is checked without running an event loop, so the result must be in place when
    // refresh() returns.
    ASSERT_EQ(predictions.count(), 1);
    ASSERT_TRUE(bridge.valid());
    EXPECT_NEAR(bridge.ci(), 74.0 / 78.0 * 100.0, 1.0);
    EXPECT_LT(bridge.cvai(), 1.0);
    EXPECT_EQ(bridge.predictedGroup(), 2);

    bridge.select(2);
    bridge.select(2);
    // Choosing the same group again is not filtered out: both the signal and the bus event are
    // repeated.
    EXPECT_EQ(selected.count(), 2);
    ASSERT_EQ(selections->size(), 2u);
    EXPECT_EQ(selections->back().group, 2);

    // A head that cannot be measured: the prediction turns invalid, the choice stays.
    workspace.module.meshHandler()->removeMesh("default");
    bridge.refresh();
    EXPECT_FALSE(bridge.valid());
    EXPECT_EQ(bridge.selectedGroup(), 2);
}

TEST(CranialDeformityBridge, WithoutABusTheSelectionStillChanges)
{
    test::coreApp();
    tools::CranialDeformityBridge bridge(nullptr, nullptr);
    QSignalSpy changed(&bridge, &tools::CranialDeformityBridge::selectedGroupChanged);
    bridge.refresh();
    bridge.select(4);
    EXPECT_EQ(bridge.selectedGroup(), 4);
    // The single change comes from select(); refresh() without a bus returns and leaves the choice
    // untouched.
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
