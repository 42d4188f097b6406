/*
 * Carries one torso through alignment and analysis to a computed design, then disturbs that case
 * in two ways: by loading a second scan from disk, and by moving one landmark. The tests act
 * through bus events and the mesh loader, and read the outcome both from the handler and from the
 * events recorded since the fixture was built. Design jobs deliver their results only when the
 * dispatcher is drained, so checks made before settling see the state between the old results and
 * the new ones.
 */
#include "ScoliosisHandlerFixture.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisHandler.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkActor.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>

using namespace fendral;
using namespace fendral::scoliosis;
namespace sc = fendral::scoliosis;
using namespace scoliosis_handler_fixture;

namespace {

// The case of one torso carried to a computed design, then a second torso loaded from a file
// through the program's loader, the way the import step loads it.
class ScoliosisSecondScanTest : public ScoliosisDesignHandlerTest {
protected:
    // The base class has already built and subscribed the handler, so a mesh set from this signal
    // reaches a listening handler. The connection has no receiver object and ends with the loader,
    // which is destroyed before the base class's workspace that the lambda uses.
    ScoliosisSecondScanTest()
    {
        test::coreApp();
        QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                         [this](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                             workspace.module.meshHandler()->setMesh("default", mesh::Mesh(polyData));
                         });
    }

    // The picks must come first, as the analysis and design steps work on the aligned torso. An
    // assertion that fails in here returns only from the helper, so the tests check the computed
    // design again themselves.
    void designTheFirstTorso()
    {
        pickRequired();
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_analysis"});
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "scoliosis_design"});
        settle();
    }

    // A smaller torso, turned otherwise, written as a PLY file and loaded.
    vtkSmartPointer<vtkPolyData> loadSecondTorso()
    {
        // VTK puts each later call in front of the earlier ones, so the scale acts on the points
        // first and the shift stays as drawn, not shrunk to 0.7 of itself.
        vtkSmartPointer<vtkTransform> secondPose = randomPose(11);
        secondPose->Scale(0.7, 0.7, 0.7);
        vtkSmartPointer<vtkPolyData> second = moved(fixture::buildTorso(sineGroove(8)), secondPose);
        const QString path = folder.filePath(QStringLiteral("second_torso.ply"));
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(path.toStdString().c_str());
        writer->SetInputData(second);
        writer->SetFileTypeToBinary();
        writer->Write();
        // An ASSERT cannot stand in a function that returns a value, hence EXPECT. The caller
        // reads the working mesh straight after this, so the load has to be complete when the call
        // returns.
        EXPECT_TRUE(loader.loadMesh(path.toStdString(), std::string(), "torso_scan").ok());
        return second;
    }

    QTemporaryDir folder;
    mesh::MeshFileLoader loader{events.bus.get(), nullptr};
};

// The extent along x of the actor's bounds; for a sphere this is its diameter.
double markerDiameter(vtkActor* marker)
{
    double b[6];
    marker->GetBounds(b);
    return b[1] - b[0];
}

TEST_F(ScoliosisSecondScanTest, ASecondScanStartsTheCaseEmptyAndItsMarkersTakeItsOwnSize)
{
    designTheFirstTorso();
    ASSERT_TRUE(handler->aligned());
    ASSERT_TRUE(handler->design().valid);
    ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    vtkActor* oldMarker = handler->landmarkActor(sc::c7);
    ASSERT_NE(oldMarker, nullptr);
    ASSERT_NE(handler->designPreviewActor(), nullptr);
    // Recorded from here on, so that the count of exactly one below leaves out whatever the first
    // torso published.
    auto cleared = events.record<ScoliosisCaseClearedEvent>();
    auto infos = events.record<ScoliosisMeshInfoEvent>();

    const vtkSmartPointer<vtkPolyData> second = loadSecondTorso();
    vtkPolyData* working = workspace.working()->polyData;
    ASSERT_EQ(working->GetNumberOfPoints(), second->GetNumberOfPoints());

    EXPECT_EQ(cleared->size(), 1u);
    EXPECT_FALSE(handler->aligned());
    EXPECT_FALSE(handler->torsoEstimated());
    EXPECT_FALSE(handler->analysisReady());
    EXPECT_FALSE(handler->design().valid);
    EXPECT_FALSE(handler->designResults().computed());
    EXPECT_EQ(handler->alignedSurface(), nullptr);
    EXPECT_DOUBLE_EQ(handler->pelvicObliquityDeg(), 0.0);
    for (int i = 0; i < kTorsoLandmarkCount; ++i) {
        EXPECT_FALSE(handler->landmarks().placed[std::size_t(i)]) << i;
        EXPECT_EQ(handler->landmarkActor(i), nullptr) << i;
    }
    // The renderer holds its own reference to an actor, so a handler that forgot its marker could
    // still leave it on screen; the scene is therefore asked as well.
    EXPECT_FALSE(renderer->GetActors()->IsItemPresent(oldMarker)) << "no marker of the first scan stays shown";
    EXPECT_EQ(handler->spineActor(), nullptr);
    EXPECT_EQ(handler->designPreviewActor(), nullptr);
    // These recorders have run since the fixture was built and also hold the first torso's events,
    // so only the last entry tells what the panel shows now.
    ASSERT_FALSE(states->empty());
    EXPECT_FALSE(states->back().aligned);
    EXPECT_FALSE(states->back().estimated);
    EXPECT_EQ(std::count(states->back().placed.begin(), states->back().placed.end(), true), 0);
    ASSERT_FALSE(designs->empty());
    EXPECT_FALSE(designs->back().design.valid);
    EXPECT_FALSE(designs->back().mouldOk);
    ASSERT_FALSE(maps->empty());
    EXPECT_TRUE(!maps->back().data || !maps->back().data->valid);
    ASSERT_FALSE(infos->empty());
    double b[6];
    working->GetBounds(b);
    EXPECT_EQ(infos->back().text, core::Lang::s("scs_mesh_info")
                                      .arg(working->GetNumberOfPoints())
                                      .arg(working->GetNumberOfCells())
                                      .arg(core::measure::formatLength(b[5] - b[4], 1) + QStringLiteral(" mm"))
                                      .toStdString())
        << "the torso scan box names the second scan";

    // The first landmark on the second torso: a marker of its size, not the first one's.
    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "spine_alignment"});
    pick(sc::c7, {working->GetPoint(0)[0], working->GetPoint(0)[1], working->GetPoint(0)[2]});
    ASSERT_NE(handler->landmarkActor(sc::c7), nullptr);
    // The marker is 2 % of the bounding box diagonal, within 2 % of that size: a diagonal of 1000
    // gives 20 ± 0.4. A size kept from a torso 1/0.7 times as large would be about 28.6 and fail.
    EXPECT_NEAR(markerDiameter(handler->landmarkActor(sc::c7)), 0.02 * working->GetLength(),
                0.02 * 0.02 * working->GetLength());
    EXPECT_FALSE(handler->aligned());
}

// A landmark moved on the aligned, designed torso re-estimates the torso: the design is computed
// again from the moved torso, and the old torso's results are not shown meanwhile.
TEST_F(ScoliosisSecondScanTest, ALandmarkMovedOnTheDesignedTorsoComputesTheDesignAgain)
{
    designTheFirstTorso();
    ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    const int requestBefore = handler->mouldRequestId();
    // The smart pointer keeps the old surface alive, so its address cannot be reused and the later
    // comparison of pointers really proves a new surface.
    const vtkSmartPointer<vtkPolyData> surfaceBefore = handler->designResults().mould.surface;
    const std::size_t undoBefore = history.undoStack().size();

    events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "spine_alignment"});
    // Read back from the handler, because the fixture's scan points are those from before the
    // alignment.
    const Vec3 left = handler->landmarks().points[sc::asisL];
    pick(sc::asisL, {left[0] - 4, left[1], left[2]});
    ASSERT_EQ(history.undoStack().size(), undoBefore) << "a small move estimates again without a new alignment";
    ASSERT_TRUE(handler->torsoEstimated());
    EXPECT_GT(handler->mouldRequestId(), requestBefore);
    EXPECT_FALSE(handler->designResults().computed()) << "the results of the torso before the move are gone";
    // Checked before settling: the new computation may have started or may still be queued, and
    // either will do.
    EXPECT_TRUE(handler->designJobs().running() || handler->designJobs().pending()) << "the design is computed again";

    settle();
    ASSERT_TRUE(handler->designResults().computed()) << handler->designResults().mould.error;
    EXPECT_NE(handler->designResults().mould.surface.Get(), surfaceBefore.Get());
    ASSERT_FALSE(designs->empty());
    EXPECT_TRUE(designs->back().mouldOk);
    EXPECT_EQ(designs->back().design, handler->design());
}

} // namespace
