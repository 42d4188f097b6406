/*
 * Runs a lasso clean-up on a sphere in an off-screen window, driven by bus events. The start and
 * update events collect an outline in window pixels, and the finish event cuts the mesh and
 * records the cut in the command history. Two counters, one fed by the tool's callback and one by
 * a bus event, show that the cut and its undo are both reported. Lasso events have no effect until
 * the tool is active.
 */
#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ScanCorpus.h"
#include "tools/MeshEditEvents.h"
#include "tools/measure/SideToolCleanupTool.h"
#include "viewport/InputEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

using namespace fendral;
using namespace fendral::tools;
using namespace commandtest;

TEST(SideToolCleanupTool, ALassoRemovesTheCellsInsideItFrontAndBackAsOneUndoStep)
{
    TestBus events;
    Workspace workspace(corpus::sphere(40.0, 30, 60), events.bus.get());
    core::CommandManager history{events.bus.get()};
    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(400, 400);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    renderer->AddActor(workspace.working()->actor);
    // ResetCamera fits the diagonal of the bounding box, so the sphere of radius 40 reaches only
    // about 113 pixels from the centre at x = 200. The lasso starting at x = 300 therefore cuts a
    // thin edge near x = 313, which is why more than half the cells must remain.
    renderer->ResetCamera();
    MeasureToolDeps deps;
    deps.renderer = renderer;
    deps.renderWindow = window;
    deps.sceneView = &workspace.scene;
    deps.meshModule = &workspace.module;
    deps.eventBus = events.bus.get();
    deps.commandManager = &history;
    SideToolCleanupTool tool(deps);
    tool.registerEvents();
    int applied = 0;
    tool.onCleanupApplied = [&applied]() { ++applied; };
    int replaced = 0; // what the statistics line redraws on
    events.bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [&replaced](DefaultMeshSurfaceReplacedEvent&) { ++replaced; });

    // Inactive: nothing is drawn.
    events.bus->publish(viewport::LassoCleanupStartedEvent{{10, 10}});
    EXPECT_TRUE(tool.lassoPoints().empty());

    tool.activate();
    const vtkIdType cellsBefore = workspace.working()->polyData->GetNumberOfCells();
    // A two-point lasso removes nothing.
    events.bus->publish(viewport::LassoCleanupStartedEvent{{300, 0}});
    events.bus->publish(viewport::LassoCleanupUpdatedEvent{{300, 1}}); // under 2 pixels: dropped
    EXPECT_EQ(tool.lassoPoints().size(), 1u);
    events.bus->publish(viewport::LassoCleanupUpdatedEvent{{300, 400}});
    // The finish repeats the last point, so the outline stays a line without area and no undo step
    // is recorded.
    events.bus->publish(viewport::LassoCleanupFinishedEvent{{300, 400}});
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_FALSE(history.canUndo());

    // A lasso over the right quarter of the view.
    events.bus->publish(viewport::LassoCleanupStartedEvent{{300, 0}});
    events.bus->publish(viewport::LassoCleanupUpdatedEvent{{400, 0}});
    events.bus->publish(viewport::LassoCleanupUpdatedEvent{{400, 400}});
    events.bus->publish(viewport::LassoCleanupUpdatedEvent{{300, 400}});
    events.bus->publish(viewport::LassoCleanupFinishedEvent{{300, 400}});
    vtkPolyData* cleaned = workspace.working()->polyData;
    EXPECT_LT(cleaned->GetNumberOfCells(), cellsBefore);
    EXPECT_GT(cleaned->GetNumberOfCells(), cellsBefore / 2);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(tool.lassoPoints().empty());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfCells(), cellsBefore);
    // Undo reports through the same two channels as the cut, so both counters rise again.
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(replaced, 2);
    tool.deactivate();
}
