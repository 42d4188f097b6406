// VTK's SMP header (TBB) goes before anything that brings Qt's keyword macros.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "HelmetShellSolids.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineTestScene.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// Two unwelded halves of a dome shell (inner radius 82, wall 4) 0.1 mm apart, and two closed
// 10 mm lock bodies beside them, as one mesh.
vtkSmartPointer<vtkPolyData> splitShellWithLocks()
{
    auto dome = test::thickDomeShell(82.0, 4.0, 90.0, 60, 240);
    auto right = test::closedPartBeyondPlaneY(dome, 0.05, 1.0);
    auto left = test::closedPartBeyondPlaneY(dome, -0.05, -1.0);
    const std::vector<std::array<double, 2>> square{{-5.0, -5.0}, {5.0, -5.0}, {5.0, 5.0}, {-5.0, 5.0}};
    auto lockA = test::translatedInPlace(corpus::closedPrism(square, 10.0, 2), 100.0, 0.0, 5.0);
    auto lockB = test::translatedInPlace(corpus::closedPrism(square, 10.0, 2), -100.0, 0.0, 5.0);
    return corpus::twoShells(corpus::twoShells(right, left), corpus::twoShells(lockA, lockB));
}

TEST(HelmetRailMeasurement, ASplitShellWithTwoLocksOnTheHeadIsMeasuredAndKept)
{
    test::HelmetPipelineScene scene;
    auto finished = scene.events.record<RailShellMeasureFinishedEvent>();
    scene.module.meshHandler()->setMesh("default", mesh::Mesh(splitShellWithLocks()));
    scene.design.setHeadSurface(corpus::sphere(80.0, 90, 180));
    scene.events.bus->publish(RailShellMeasureRequestedEvent{});
    scene.finishStep();

    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().success) << finished->back().errorKey;
    const session::DesignSnapshot design = scene.design.snapshot();
    EXPECT_TRUE(design.railMeasured);
    EXPECT_EQ(design.mainParts, 2);
    EXPECT_EQ(design.lockParts, 2);
    EXPECT_NEAR(design.shellMinWallMm, 4.0, 0.1);
    EXPECT_NEAR(design.shellMinClearanceMm, 2.0, 0.05);
    EXPECT_NEAR(design.fitReport.medianClearanceMm, 2.0, 0.05);
    const double exact = 2.0 / 3.0 * M_PI * (86.0 * 86.0 * 86.0 - 82.0 * 82.0 * 82.0) / 1000.0 + 2.0;
    EXPECT_NEAR(design.materialVolumeCc, exact, 0.01 * exact);
    // The measured solid is the shell the export writes.
    mesh::Mesh* kept = scene.mesh(kShellMeshName);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->polyData->GetNumberOfPoints(), scene.mesh("default")->polyData->GetNumberOfPoints());
}

// The fit step on a head of radius 80 in a liner contact surface of radius 82, on the given
// number of threads.
HelmetFitReport fitOfHeadInLiner(double headShiftMm, int threads)
{
    test::HelmetPipelineScene scene;
    auto finished = scene.events.record<FitValidationFinishedEvent>();
    scene.module.meshHandler()->setMesh("helmetLiner", mesh::Mesh(corpus::sphere(82.0, 90, 180)));
    scene.design.setLinerInnerReady(true, true);
    scene.design.setHeadSurface(test::translatedInPlace(corpus::sphere(80.0, 90, 180), headShiftMm, 0.0, 0.0));
    const int before = vtkSMPTools::GetEstimatedNumberOfThreads();
    vtkSMPTools::Initialize(threads);
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    vtkSMPTools::Initialize(before);
    EXPECT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->empty() || finished->back().skipped);
    return scene.design.snapshot().fitReport;
}

TEST(HelmetFitValidation, HeadInTheLinerAndMovedIntoItOnOneAndEightThreads)
{
    const HelmetFitReport centred = fitOfHeadInLiner(0.0, 8);
    ASSERT_TRUE(centred.valid);
    EXPECT_NEAR(centred.medianClearanceMm, 2.0, 0.05);
    EXPECT_EQ(centred.penetrationCount, 0);

    for (int threads : {1, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        const HelmetFitReport moved = fitOfHeadInLiner(3.0, threads);
        ASSERT_TRUE(moved.valid);
        int collisions = 0;
        for (const HelmetFitIssue& issue : moved.issues) {
            collisions += issue.code == "COLLISION" ? 1 : 0;
        }
        EXPECT_EQ(collisions, 1);
        EXPECT_NEAR(moved.maxPenetrationMm, 1.0, 0.05);
    }
    const HelmetFitReport one = fitOfHeadInLiner(3.0, 1);
    const HelmetFitReport eight = fitOfHeadInLiner(3.0, 8);
    EXPECT_EQ(one.penetrationCount, eight.penetrationCount);
    EXPECT_DOUBLE_EQ(one.maxPenetrationMm, eight.maxPenetrationMm);
    EXPECT_DOUBLE_EQ(one.medianClearanceMm, eight.medianClearanceMm);
}

// A liner contact surface of the given radius, every point of it in the holding zone.
vtkSmartPointer<vtkPolyData> holdingLiner(double radiusMm)
{
    vtkSmartPointer<vtkPolyData> liner = corpus::sphere(radiusMm, 90, 180);
    vtkNew<vtkUnsignedCharArray> zones;
    zones->SetName("helmetZoneType");
    zones->SetNumberOfValues(liner->GetNumberOfPoints());
    zones->Fill(0);
    liner->GetPointData()->AddArray(zones);
    return liner;
}

// The fit step of a head of radius 80 in a holding liner, with the zones step's holding band
// ending at activeMaxMm.
HelmetFitReport fitInHoldingLiner(double linerRadiusMm, double activeMaxMm)
{
    test::HelmetPipelineScene scene;
    scene.module.meshHandler()->setMesh("helmetLiner", mesh::Mesh(holdingLiner(linerRadiusMm)));
    scene.design.setLinerInnerReady(true, true);
    scene.design.setHeadSurface(corpus::sphere(80.0, 90, 180));
    const double bands[11] = {1.0, 0.0, 0.0, 82.0, 10.0, 4.0, 1.0, activeMaxMm, 6.0, 8.0, 8.0};
    scene.design.setDesignParameters(bands);
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    return scene.design.snapshot().fitReport;
}

std::vector<std::string> issueCodes(const HelmetFitReport& report)
{
    std::vector<std::string> codes;
    for (const HelmetFitIssue& issue : report.issues) {
        codes.push_back(issue.code);
    }
    return codes;
}

TEST(HelmetFitValidation, TheZonesBandsJudgeTheHoldAndTheClearanceGradientAddsItsIssues)
{
    // A 4 mm gap on the holding zone is loose only for a band that ends 2 mm below it; the whole
    // head stands off the foam, so the load is point-like (no contact area at all).
    const struct {
        double linerRadiusMm;
        double activeMaxMm;
        std::vector<std::string> codes;
    } cases[] = {
        {84.0, 2.5, {"POINT_CONTACT"}},
        {84.0, 1.5, {"LOOSE_HOLD", "POINT_CONTACT"}},
        // Foam 25 mm off the head is still judged: loose on the default band.
        {105.0, 2.5, {"LOOSE_HOLD", "POINT_CONTACT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "liner " << c.linerRadiusMm << ", band to " << c.activeMaxMm);
        const HelmetFitReport report = fitInHoldingLiner(c.linerRadiusMm, c.activeMaxMm);
        ASSERT_TRUE(report.valid);
        EXPECT_NEAR(report.medianClearanceMm, c.linerRadiusMm - 80.0, 0.1);
        EXPECT_EQ(issueCodes(report), c.codes);
    }
}

TEST(HelmetFitValidation, WithoutALinerTheFitIsSkippedWithItsReason)
{
    test::HelmetPipelineScene scene;
    auto finished = scene.events.record<FitValidationFinishedEvent>();
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_TRUE(finished->back().skipped);
    EXPECT_EQ(finished->back().skipReasonKey, "hel_err_fit_no_liner");
    EXPECT_FALSE(scene.design.snapshot().fitPresent);
}

TEST(HelmetRailMeasurement, WithoutAStoredScanItFailsWithItsKey)
{
    test::HelmetPipelineScene scene;
    auto finished = scene.events.record<RailShellMeasureFinishedEvent>();
    scene.design.setHeadSurface(nullptr);
    scene.events.bus->publish(RailShellMeasureRequestedEvent{});
    scene.finishStep();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_FALSE(finished->back().success);
    EXPECT_EQ(finished->back().errorKey, "hel_err_rail_no_scan");
    EXPECT_FALSE(scene.design.snapshot().railMeasured);
}

} // namespace
