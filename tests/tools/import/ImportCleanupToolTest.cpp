#include "tools/import/ImportCleanupTool.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModule.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/import/CleanupMask.h"
#include "mesh/import/ImportGeometry.h"
#include "mesh/repair/RepairTestMeshes.h"
#include "support/TestEnvironment.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools;
using commandtest::coordinates;

namespace {

struct CleanupFixture {
    commandtest::TestBus testBus;
    mesh::MeshModule module{testBus.bus.get()};
    core::CommandManager manager{testBus.bus.get()};
    commandtest::FakeSceneView scene;
    std::unique_ptr<ImportCleanupTool> tool;

    CleanupFixture()
    {
        fendral::test::coreApp();
        module.meshHandler()->setMesh("default", mesh::Mesh(repairtest::sphere(20.0, 0, 0, 0, 48)));
        ImportCleanupDeps deps;
        deps.sceneView = &scene;
        deps.meshModule = &module;
        deps.commandManager = &manager;
        deps.eventBus = testBus.bus.get();
        tool = std::make_unique<ImportCleanupTool>(deps);
        tool->registerEvents();
        tool->activate();
    }

    vtkPolyData* surface() const { return module.meshHandler()->getMesh("default")->polyData; }

    int painted() const
    {
        auto* mask = vtkFloatArray::SafeDownCast(surface()->GetPointData()->GetArray("cleanupMask"));
        int count = 0;
        for (vtkIdType i = 0; mask && i < mask->GetNumberOfTuples(); ++i) {
            count += mask->GetValue(i) >= 0.5f ? 1 : 0;
        }
        return count;
    }

    void stroke(const double at[3], bool erase = false)
    {
        tool->onStrokeStarted(0, 0, erase);
        tool->paintAtWorld(at);
        tool->onStrokeFinished();
    }
};

const double kTop[3] = {0.0, 0.0, 20.0};

} // namespace

TEST(ImportCleanupTool, PaintedPartIsCutAwayAsOneUndoableStep)
{
    CleanupFixture f;
    const std::vector<double> original = coordinates(f.surface());
    const vtkIdType cells = f.surface()->GetNumberOfCells();
    f.stroke(kTop);
    const int painted = f.painted();
    ASSERT_GT(painted, 0);
    ASSERT_EQ(f.manager.undoStack().size(), 1u) << "the stroke is one undo step";

    ASSERT_TRUE(f.tool->applyCleanup());
    EXPECT_LT(f.surface()->GetNumberOfCells(), cells);
    EXPECT_EQ(mesh::import_analysis::countBoundaryLoops(f.surface(), 0.0).holes, 1) << "the painted cap is gone";
    EXPECT_EQ(f.painted(), 0) << "the new surface starts with an empty mask";
    EXPECT_EQ(f.manager.undoStack().size(), 2u);

    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(coordinates(f.surface()), original);
    EXPECT_EQ(f.painted(), painted) << "undo brings back the painted mask with the surface";
    ASSERT_TRUE(f.manager.undo());
    EXPECT_EQ(f.painted(), 0) << "undoing the stroke clears its paint";
}

// Paint belongs to the scan it was put on: a scan loaded after it starts unpainted, and a
// stroke on it paints its own points under the brush, not where the first scan's were.
TEST(ImportCleanupTool, ASecondScanStartsUnpaintedAndIsPaintedWhereItIsStroked)
{
    CleanupFixture f;
    f.stroke(kTop);
    ASSERT_GT(f.painted(), 0);

    f.module.meshHandler()->setMesh("default", mesh::Mesh(repairtest::sphere(30.0, 50.0, 0, 0, 40)));
    const vtkIdType cells = f.surface()->GetNumberOfCells();
    EXPECT_EQ(f.painted(), 0);
    EXPECT_FALSE(f.tool->applyCleanup()) << "the first scan's paint must not cut the second";
    EXPECT_EQ(f.surface()->GetNumberOfCells(), cells);

    const double top[3] = {50.0, 0.0, 30.0};
    f.stroke(top);
    ASSERT_GT(f.painted(), 0);
    auto* mask = vtkFloatArray::SafeDownCast(f.surface()->GetPointData()->GetArray("cleanupMask"));
    ASSERT_NE(mask, nullptr);
    for (vtkIdType i = 0; i < mask->GetNumberOfTuples(); ++i) {
        if (mask->GetValue(i) < 0.5f)
            continue;
        double p[3];
        f.surface()->GetPoint(i, p);
        EXPECT_LE(std::hypot(p[0] - top[0], p[1] - top[1], p[2] - top[2]), f.tool->brushRadius() + 1e-6)
            << "point " << i << " painted away from the stroke";
    }
}

TEST(ImportCleanupTool, RefusedConfirmKeepsTheMask)
{
    CleanupFixture f;
    f.stroke(kTop);
    const int painted = f.painted();
    const vtkIdType cells = f.surface()->GetNumberOfCells();
    f.manager.beginHold();
    EXPECT_FALSE(f.tool->applyCleanup());
    f.manager.endHold();
    EXPECT_EQ(f.surface()->GetNumberOfCells(), cells);
    EXPECT_EQ(f.painted(), painted) << "a refused confirm must not lose the paint";
    EXPECT_TRUE(f.tool->applyCleanup());
}

TEST(ImportCleanupTool, EraseResetAndNothingPainted)
{
    CleanupFixture f;
    EXPECT_FALSE(f.tool->applyCleanup()) << "nothing painted, nothing cut";
    f.stroke(kTop);
    ASSERT_GT(f.painted(), 0);
    f.stroke(kTop, true);
    EXPECT_EQ(f.painted(), 0) << "a right-button stroke erases";
    f.stroke(kTop);
    f.tool->resetMask();
    EXPECT_EQ(f.painted(), 0);
    f.tool->deactivate();
    f.tool->onStrokeStarted(0, 0, false);
    f.tool->onStrokeFinished();
    EXPECT_EQ(f.painted(), 0) << "an inactive brush does not paint";
}

TEST(ImportCleanupTool, SmoothModeSoftensThePaintedEdgeAsOneUndoableStroke)
{
    CleanupFixture f;
    f.stroke(kTop);
    const int painted = f.painted();
    ASSERT_GT(painted, 0);
    auto* mask = vtkFloatArray::SafeDownCast(f.surface()->GetPointData()->GetArray("cleanupMask"));
    std::vector<float> before(mask->GetPointer(0), mask->GetPointer(0) + mask->GetNumberOfTuples());
    const std::size_t steps = f.manager.undoStack().size();

    f.testBus.bus->publish(viewport::ImportCleanupSmoothModeChangedEvent{true});
    ASSERT_TRUE(f.tool->smoothMode());
    // A dab on the rim of the painted cap (the brush has radius 8 around the top).
    const double rim[3] = {0.0, 7.5, 18.5};
    f.stroke(rim);
    int between = 0;
    for (vtkIdType i = 0; i < mask->GetNumberOfTuples(); ++i) {
        const float value = mask->GetValue(i);
        between += value > 0.01f && value < 0.99f ? 1 : 0;
    }
    EXPECT_GT(between, 0) << "values between kept and cut along the edge";
    EXPECT_GT(f.painted(), 0);
    ASSERT_EQ(f.manager.undoStack().size(), steps + 1);
    f.manager.undo();
    EXPECT_EQ(std::vector<float>(mask->GetPointer(0), mask->GetPointer(0) + mask->GetNumberOfTuples()), before)
        << "undo brings back every value exactly";

    // Smooth mode off: painting again.
    f.testBus.bus->publish(viewport::ImportCleanupSmoothModeChangedEvent{false});
    const double side[3] = {20.0, 0.0, 0.0};
    f.stroke(side);
    EXPECT_GT(f.painted(), painted);
}
