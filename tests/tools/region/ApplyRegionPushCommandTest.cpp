/*
 * Checks a command that swaps the working mesh's surface between a "before" and an "after"
 * snapshot. The fixture copies the working surface, pushes a square region of the copy to get the
 * second snapshot, and records the surface-replaced events from the bus. The tests then run
 * execute, undo and redo and compare coordinates, event counts and render counts, or leave out an
 * input and expect no change.
 */
#include "tools/region/ApplyRegionPushCommand.h"

#include "ScanCorpus.h"
#include "geometry/region/RegionPush.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/MeshEditEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <memory>
#include <numeric>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

struct PushCommandFixture {
    commandtest::TestBus testBus;
    // Declared after the bus, whose pointer it takes, and so destroyed before it.
    commandtest::Workspace workspace{corpus::flatGrid(20, 1.0), testBus.bus.get()};
    std::shared_ptr<std::vector<DefaultMeshSurfaceReplacedEvent>> replaced =
        testBus.record<DefaultMeshSurfaceReplacedEvent>();
    vtkSmartPointer<vtkPolyData> before = vtkSmartPointer<vtkPolyData>::New();
    std::shared_ptr<vtkSmartPointer<vtkPolyData>> after = std::make_shared<vtkSmartPointer<vtkPolyData>>();

    PushCommandFixture()
    {
        // A deep copy, because the command changes the working polydata in place; a shared one
        // would change along with it.
        before->DeepCopy(workspace.working()->polyData);
        std::vector<vtkIdType> cells(static_cast<std::size_t>(before->GetNumberOfCells()));
        // Fills the list with 0, 1, 2 and so on, so the whole grid is offered to the push.
        std::iota(cells.begin(), cells.end(), vtkIdType{0});
        *after = geometry::region::pushRegion(before, cells, {{-6, -6, 0}, {6, -6, 0}, {6, 6, 0}, {-6, 6, 0}},
                                              {{0, 0, 0}}, 2.5, 1.0);
    }
};

} // namespace

TEST(ApplyRegionPushCommand, UndoAndRedoSwapTheExactSurfaces)
{
    PushCommandFixture f;
    vtkPolyData* working = f.workspace.working()->polyData;
    const std::vector<double> beforePoints = commandtest::coordinates(f.before);
    const std::vector<double> afterPoints = commandtest::coordinates(*f.after);
    // Equal snapshots would let the swaps below pass without moving a point.
    ASSERT_NE(beforePoints, afterPoints);

    ApplyRegionPushCommand command(&f.workspace.module, &f.workspace.scene, f.testBus.bus.get(), f.before, f.after);
    EXPECT_EQ(command.name(), "UNKNOWN");
    EXPECT_TRUE(command.category().empty());
    EXPECT_TRUE(command.succeeded());

    // The counts are running totals: execute, undo, redo and undo bring them to 1, 2, 3 and 4, so
    // a step that publishes or renders twice fails at once.
    const auto expectShowing = [&](const std::vector<double>& points, int changes) {
        EXPECT_EQ(f.workspace.workingPoints(), points);
        EXPECT_EQ(f.workspace.working()->polyData.Get(), working) << "the mesh's polydata keeps its identity";
        EXPECT_EQ(static_cast<int>(f.replaced->size()), changes);
        EXPECT_EQ(f.workspace.scene.renders, changes);
        EXPECT_TRUE(f.workspace.scene.hasProp(f.workspace.working()->actor));
    };
    command.execute();
    expectShowing(afterPoints, 1);
    command.undo();
    expectShowing(beforePoints, 2);
    command.redo();
    expectShowing(afterPoints, 3);
    command.undo();
    expectShowing(beforePoints, 4);
    // The snapshots themselves are never changed.
    EXPECT_EQ(commandtest::coordinates(f.before), beforePoints);
    EXPECT_EQ(commandtest::coordinates(*f.after), afterPoints);
}

// The holder of the "after" surface exists here but is empty, unlike a null holder.
TEST(ApplyRegionPushCommand, MissingSurfacesOrWorkingMeshChangeNothing)
{
    PushCommandFixture f;
    const std::vector<double> original = f.workspace.workingPoints();
    ApplyRegionPushCommand empty(&f.workspace.module, &f.workspace.scene, f.testBus.bus.get(), f.before,
                                 std::make_shared<vtkSmartPointer<vtkPolyData>>());
    empty.execute();
    ApplyRegionPushCommand noScene(&f.workspace.module, nullptr, f.testBus.bus.get(), f.before, f.after);
    noScene.execute();
    EXPECT_EQ(f.workspace.workingPoints(), original);
    EXPECT_TRUE(f.replaced->empty());
    EXPECT_EQ(f.workspace.scene.renders, 0);

    // Removed last, since the checks above still read the working mesh.
    f.workspace.module.meshHandler()->removeMesh("default");
    ApplyRegionPushCommand noMesh(&f.workspace.module, &f.workspace.scene, f.testBus.bus.get(), f.before, f.after);
    noMesh.execute();
    EXPECT_TRUE(f.replaced->empty());
}
