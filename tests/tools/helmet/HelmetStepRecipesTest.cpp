/*
 * Builds the helmet step's tools from their recipes over a synthetic head and drives two of them
 * purely through bus events. The fixture joins bus, workspace, dispatcher and command history into
 * one context, from which the container makes the tools. A measure request must be answered before
 * publish returns, while a smoothing run ends only once the dispatcher has been pumped.
 */
#include "tools/helmet/HelmetStepRecipes.h"

#include "core/commands/CommandManager.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/HelmetSmoothTool.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/helmet/HsdDeformityHandler.h"
#include "tools/shellfeatures/cranial/CranialTestHeads.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QThread>

using namespace fendral;

namespace {

struct HelmetStepContainer {
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    test::ManualDispatcher dispatcher;
    core::CommandManager commands;
    workspace::GlobalContext context;
    // Declared last so that it is destroyed first, while the bus and the context it was given
    // pointers to still exist.
    std::unique_ptr<workspace::ToolContainer> container;

    explicit HelmetStepContainer(vtkSmartPointer<vtkPolyData> head)
        : workspace(std::move(head), events.bus.get())
        , commands(events.bus.get())
    {
        // The context is filled before the container receives it. No view is set, which the
        // smoothing test relies on.
        context.meshModule = &workspace.module;
        context.dispatcher = &dispatcher;
        context.commandManager = &commands;
        container = std::make_unique<workspace::ToolContainer>(
            events.bus.get(), &context, workspace::makeProductFlags("Vava Vuvavi Rodezi"), tools::helmetStepRecipes());
        container->registerAllEvents();
    }
};

TEST(HelmetStepRecipes, TheDeformityHandlerAnswersAMeasureRequestWithTheHeadsFigures)
{
    test::guiApp(true);
    // Across 2 x 66, front to back 2 x 78 mm: a ratio of 84.6 %, no asymmetry.
    HelmetStepContainer made(test::cranialScan(66.0, 78.0, 80.0, {0.0, 0.0, 90.0}, 0.1, 0.002, 5));
    ASSERT_NE(made.container->getTool<tools::HsdDeformityHandler>(core::ToolHsdDeformity), nullptr);
    // Recording starts before the request, or the answer given during publish would be missed.
    const auto predictions = made.events.record<tools::HsdDeformityPredictionReadyEvent>();

    made.events.bus->publish(tools::HsdDeformityMeasureRequestedEvent{});

    ASSERT_EQ(predictions->size(), 1u);
    const tools::HsdDeformityPredictionReadyEvent& prediction = predictions->front();
    ASSERT_TRUE(prediction.valid);
    // 66 / 78 gives 84.6, so 83.6 to 85.6 passes.
    EXPECT_NEAR(prediction.ci, 66.0 / 78.0 * 100.0, 1.0);
    EXPECT_LT(prediction.cvai, 1.0);
    EXPECT_EQ(prediction.predictedGroup, 0);
}

TEST(HelmetStepRecipes, TheSmoothingToolAnswersARequestAndWithoutAViewKeepsTheSurface)
{
    test::guiApp(true);
    HelmetStepContainer made(test::cranialScan(66.0, 78.0, 80.0, {0.0, 0.0, 90.0}, 0.4, 0.0, 6));
    auto* tool = made.container->getTool<tools::HelmetSmoothTool>(core::ToolHelmetSmooth);
    ASSERT_NE(tool, nullptr);
    const auto busy = made.events.record<tools::HelmetSmoothBusyEvent>();
    const std::vector<double> before = made.workspace.workingPoints();

    made.events.bus->publish(tools::HelmetSmoothRequestedEvent{});
    // Each poll first runs the posted work on this thread; waiting without it would leave the tool
    // busy until the limit.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            made.dispatcher.runAll();
            return !tool->isBusy();
        },
        60000));

    // The smoothed surface cannot be shown without a view, so it is not committed.
    ASSERT_EQ(busy->size(), 2u);
    // The size check above makes front and back two different events: the start and the end of the
    // run.
    EXPECT_TRUE(busy->front().busy);
    EXPECT_FALSE(busy->back().busy);
    EXPECT_FALSE(busy->back().succeeded);
    EXPECT_EQ(made.workspace.workingPoints(), before);
    // A result that was not committed must leave no undo step either.
    EXPECT_FALSE(made.commands.canUndo());
}

} // namespace
