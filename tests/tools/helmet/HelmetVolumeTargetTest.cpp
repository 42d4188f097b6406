#include "tools/helmet/HelmetVolumeTarget.h"

#include "core/commands/CommandManager.h"
#include "mesh/Mesh.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ScanCorpus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <memory>
#include <vector>

using namespace fendral;
using tools::helmet::kShellMeshName;
using tools::helmet::session::DesignSession;

namespace {

// The corners of every triangle, in order, and the points: what a snapshot must give back.
std::vector<double> surfaceOf(vtkPolyData* mesh)
{
    std::vector<double> values;
    for (vtkIdType i = 0; mesh && i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        values.insert(values.end(), p, p + 3);
    }
    for (vtkIdType c = 0; mesh && c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        values.push_back(static_cast<double>(count));
        values.insert(values.end(), ids, ids + count);
    }
    return values;
}

// A lock key: a small ball at x along the shell's side.
vtkSmartPointer<vtkPolyData> lockKeyAt(double x)
{
    vtkNew<vtkTransform> move;
    move->Translate(x, 0.0, 20.0);
    vtkNew<vtkTransformPolyDataFilter> placed;
    placed->SetInputData(corpus::sphere(4.0, 8, 16));
    placed->SetTransform(move);
    placed->Update();
    return placed->GetOutput();
}

mesh::Mesh* shownShell(mesh::MeshModule& module)
{
    return module.meshHandler()->getMesh(kShellMeshName);
}

} // namespace

// The locks the volume step fuses onto the built shell are one step of the history, and the
// scene draws that step's own surface instead of a copy of it: undo puts back the shell of
// before, point for point, redo the fused one, as often as asked, and each time the view's
// mapper draws what the scene holds.
TEST(HelmetVolumeTarget, TheFusedShellIsShownWithoutACopyAndUndoAndRedoGiveBackEachSurfaceExactly)
{
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    commandtest::FakeSceneView view;
    core::CommandManager history{events.bus.get()};
    auto design = std::make_shared<DesignSession>();
    module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(corpus::helmetShell(64.0, 60.0, 12, 48)));
    design->setZonesApplied(true);
    design->setLinerInnerReady(true, true);
    design->setShellBuilt(true);
    design->setLidLockSeats(2, {});
    vtkPolyData* built = shownShell(module)->polyData;
    const std::vector<double> builtSurface = surfaceOf(built);

    const tools::volume::BuiltSolidTarget target =
        tools::helmet::helmetVolumeTarget(design, &module, &view, &history, events.bus.get());
    ASSERT_TRUE(target.refusalKey.empty()) << target.refusalKey;
    ASSERT_EQ(target.meshName, kShellMeshName);
    // The shell with two lock keys beside it, as the fusing hands it over.
    const vtkSmartPointer<vtkPolyData> fused =
        corpus::twoShells(corpus::twoShells(built, lockKeyAt(90.0)), lockKeyAt(-90.0));
    const std::vector<double> fusedSurface = surfaceOf(fused);
    target.measureOnWorker(fused);
    ASSERT_TRUE(target.commit(fused, {}));

    for (int round = 0; round < 2; ++round) {
        mesh::Mesh* shown = shownShell(module);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->polyData.Get(), fused.Get()) << "the scene holds a copy of the recorded shell";
        EXPECT_EQ(shown->mapper->GetInput(), shown->polyData.Get());
        EXPECT_EQ(surfaceOf(shown->polyData), fusedSurface) << "round " << round;
        EXPECT_EQ(design->snapshot().shellLockKeys, 2) << "round " << round;

        ASSERT_TRUE(history.undo());
        shown = shownShell(module);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(surfaceOf(shown->polyData), builtSurface) << "round " << round;
        EXPECT_EQ(shown->mapper->GetInput(), shown->polyData.Get());
        EXPECT_EQ(design->snapshot().shellLockKeys, 0) << "round " << round;

        ASSERT_TRUE(history.redo());
    }
    EXPECT_EQ(surfaceOf(fused), fusedSurface) << "showing the fused shell changed the recorded one";
}
