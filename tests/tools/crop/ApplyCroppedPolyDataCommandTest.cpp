/*
 * Checks how a command swaps one layer of a workspace for a cropped surface and takes the swap
 * back. Each test builds a Workspace around a sphere of radius 30, which serves as the scan, and
 * calls the command directly, with no undo history in between. Point coordinates copied before and
 * after show whether the surface changed, while recorded bus events and the scene's count of
 * centerings show the side effects.
 */
#include "tools/crop/ApplyCroppedPolyDataCommand.h"

#include "geometry/crop/CutCellHelpers.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/MeshEditEvents.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>

using namespace fendral;
using namespace fendral::tools;

using namespace commandtest;
using fendral::tools::crop::ApplyCroppedPolyDataCommand;

namespace {

// vtkAppendPolyData merges no points, so the two inputs stay unconnected regions in input order.
// The deep copy gives the caller a surface that shares no arrays with the filter.
vtkSmartPointer<vtkPolyData> twoRegions(vtkPolyData* first, vtkPolyData* second)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(first);
    append->AddInputData(second);
    append->Update();
    auto both = vtkSmartPointer<vtkPolyData>::New();
    both->DeepCopy(append->GetOutput());
    return both;
}

} // namespace

TEST(ApplyCroppedPolyDataCommand, KeepsTheLargestRegionAndUndoRedoRestoreExactSurfaces)
{
    TestBus events;
    auto replaced = events.record<DefaultMeshSurfaceReplacedEvent>();
    Workspace workspace(sphereSurface(30.0), events.bus.get());
    const std::vector<double> scan = workspace.workingPoints();
    // The larger region comes first, so the connectivity filter's region 1 is the small one.
    auto large = sphereSurface(20.0);
    auto small = sphereSurface(5.0, 100.0);
    ApplyCroppedPolyDataCommand command(&workspace.module, &workspace.scene, twoRegions(large, small), "default",
                                        events.bus.get());
    command.execute();
    ASSERT_TRUE(command.succeeded());
    // Equal point counts show that the points of the small sphere went too, not just its
    // triangles.
    EXPECT_EQ(workspace.working()->polyData->GetNumberOfPoints(), large->GetNumberOfPoints());
    EXPECT_NEAR(fendral::geometry::crop::polygonArea(workspace.working()->polyData),
                fendral::geometry::crop::polygonArea(large), 1e-6);
    const std::vector<double> cropped = workspace.workingPoints();
    EXPECT_EQ(replaced->size(), 1u);
    EXPECT_EQ(workspace.scene.centerings, 1);
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));

    command.undo();
    EXPECT_EQ(workspace.workingPoints(), scan);
    EXPECT_TRUE(workspace.scene.hasProp(workspace.working()->actor));
    command.redo();
    EXPECT_EQ(workspace.workingPoints(), cropped);
    command.undo();
    EXPECT_EQ(workspace.workingPoints(), scan);
    // One execute, two undos and one redo make four replacements, each announced and centred once.
    EXPECT_EQ(replaced->size(), 4u);
    EXPECT_EQ(workspace.scene.centerings, 4);
}

TEST(ApplyCroppedPolyDataCommand, OtherLayersAreNotCentredNorAnnounced)
{
    TestBus events;
    auto replaced = events.record<DefaultMeshSurfaceReplacedEvent>();
    Workspace workspace(sphereSurface(30.0), events.bus.get());
    // The layer gets a mesh of its own first, because the command reports success only where there
    // is something to replace.
    workspace.module.meshHandler()->setMesh("helmetShellInner", mesh::Mesh(sphereSurface(25.0)));
    ApplyCroppedPolyDataCommand command(&workspace.module, &workspace.scene, sphereSurface(10.0), "helmetShellInner",
                                        events.bus.get());
    command.execute();
    EXPECT_TRUE(command.succeeded());
    EXPECT_TRUE(replaced->empty());
    EXPECT_EQ(workspace.scene.centerings, 0);
}

TEST(ApplyCroppedPolyDataCommand, NothingToReplaceIsNotASuccessAndRedoBeforeUndoDoesNothing)
{
    Workspace workspace(sphereSurface(30.0));
    const std::vector<double> scan = workspace.workingPoints();
    ApplyCroppedPolyDataCommand missing(&workspace.module, &workspace.scene, sphereSurface(10.0), "helmetTarget",
                                        nullptr);
    missing.execute();
    EXPECT_FALSE(missing.succeeded());
    ApplyCroppedPolyDataCommand command(&workspace.module, &workspace.scene, sphereSurface(10.0), "default", nullptr);
    // The command has not been executed yet, so it has no cropped state to bring back and the scan
    // must stay as it was.
    command.redo();
    EXPECT_EQ(workspace.workingPoints(), scan);
}
