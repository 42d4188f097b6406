// VTK's SMP header (TBB) goes before anything that brings Qt's keyword macros.
// clang-format off
#include <vtkSMPTools.h>
// clang-format on

#include "HelmetShellSolids.h"
#include "core/commands/CommandEvents.h"
#include "support/ScanLikeInfantHead.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineTestScene.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/volume/VolumeEvents.h"
#include "ui/panels/HelmetShellPageEvents.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkKdTreePointLocator.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>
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

// The number written after a label of a design-log line (a decimal point or comma, as the
// page's language writes it), with how many decimals it was written with; false when the
// label is not followed by a number.
bool figureAfter(const std::string& line, const std::string& label, double& value, int& decimals)
{
    const std::size_t at = line.find(label + " ");
    if (at == std::string::npos) {
        return false;
    }
    std::string text;
    std::size_t i = at + label.size() + 1;
    while (i < line.size() &&
           (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '-' || line[i] == '.' || line[i] == ',')) {
        text += line[i] == ',' ? '.' : line[i];
        ++i;
    }
    const std::size_t point = text.find('.');
    if (text.empty() || point == std::string::npos) {
        return false;
    }
    decimals = static_cast<int>(text.size() - point - 1);
    value = std::stod(text);
    return true;
}

// Measure and check of the split shell with the head in its middle (2 mm clearance all round)
// and moved 3 mm to one side (pressed 1 mm into it there): one line more in the design log,
// carrying the stored measurement's figures as the validate page rounds them (lengths to
// 0.01 mm, the pressure area to 0.1 cm²).
TEST(HelmetRailMeasurement, AMeasuredShellWritesItsFiguresIntoTheDesignLog)
{
    for (const double shiftMm : {0.0, 3.0}) {
        SCOPED_TRACE(shiftMm);
        test::HelmetPipelineScene scene;
        auto finished = scene.events.record<RailShellMeasureFinishedEvent>();
        scene.module.meshHandler()->setMesh("default", mesh::Mesh(splitShellWithLocks()));
        scene.design.setHeadSurface(test::translatedInPlace(corpus::sphere(80.0, 90, 180), shiftMm, 0.0, 0.0));
        const std::vector<std::string> before = scene.design.snapshot().designLog;
        scene.events.bus->publish(RailShellMeasureRequestedEvent{});
        scene.finishStep();
        ASSERT_EQ(finished->size(), 1u);
        ASSERT_TRUE(finished->back().success) << finished->back().errorKey;

        const session::DesignSnapshot design = scene.design.snapshot();
        ASSERT_EQ(design.designLog.size(), before.size() + 1);
        const std::string& line = design.designLog.back();
        ASSERT_TRUE(design.fitReport.valid);
        ASSERT_TRUE(design.shellWatertight);
        EXPECT_EQ(design.fitReport.penetrationCount > 0, shiftMm > 0.0) << line;
        struct Figure {
            const char* label;
            double stored;
            int decimals;
            double unitScale; // stored value per written one
        };
        const Figure figures[] = {
            {"en küçük boşluk", design.fitReport.minClearanceMm, 2, 1.0},
            {"medyan boşluk", design.fitReport.medianClearanceMm, 2, 1.0},
            {"baskı alanı", design.fitReport.penetrationAreaMm2, 1, 100.0},
            {"en derin baskı", design.fitReport.maxPenetrationMm, 2, 1.0},
            {"en ince duvar", design.shellMinWallMm, 2, 1.0},
        };
        for (const Figure& figure : figures) {
            double written = 0.0;
            int decimals = 0;
            ASSERT_TRUE(figureAfter(line, figure.label, written, decimals)) << figure.label << " in " << line;
            EXPECT_EQ(decimals, figure.decimals) << figure.label << " in " << line;
            const double step = std::pow(10.0, -figure.decimals);
            EXPECT_NEAR(written, figure.stored / figure.unitScale, 0.5 * step + 1e-9) << figure.label << " in " << line;
        }
        const std::string donning = design.donningUndercutMm <= 0.0 ? "giyilebilirlik: alt kesim yok"
                                    : design.donningOk              ? "giyilebilirlik: açıklık doğrulandı"
                                                                    : "giyilebilirlik: başın üzerinden geçmez";
        ASSERT_TRUE(design.donningChecked);
        EXPECT_NE(line.find(donning), std::string::npos) << line;
    }
}

// A target confirmed as the working mesh (an open head), and a finished volume step: on the rail
// the working mesh is the thickened helmet and is measured and kept as the shell; once the
// pipeline built a shell (split, with locks) the working mesh is no helmet, so nothing replaces
// the built shell or records the open head's figures, and a rail request says why.
TEST(HelmetRailMeasurement, AFinishedVolumeStepMeasuresTheWorkingMeshOnlyOnTheRail)
{
    struct Road {
        const char* name;
        bool pipeline;
    };
    for (const Road road : {Road{"rail", false}, Road{"pipeline", true}}) {
        SCOPED_TRACE(road.name);
        test::HelmetPipelineScene scene;
        auto measured = scene.events.record<RailShellMeasureFinishedEvent>();
        const vtkSmartPointer<vtkPolyData> built = splitShellWithLocks();
        scene.design.setHeadSurface(corpus::sphere(80.0, 90, 180));
        scene.design.setTargetCommitted(true);
        if (road.pipeline) {
            scene.design.setZonesApplied(true);
            scene.design.setLinerInnerReady(true, true);
            scene.module.meshHandler()->setMesh(kShellMeshName, mesh::Mesh(built));
            scene.design.setShellBuilt(true);
        } else {
            scene.module.meshHandler()->setMesh("default", mesh::Mesh(built));
        }
        const vtkIdType workingCells = scene.mesh("default")->polyData->GetNumberOfCells();
        vtkPolyData* const stored = road.pipeline ? scene.mesh(kShellMeshName)->polyData.Get() : nullptr;
        scene.events.bus->publish(fendral::tools::volume::VolumeApplyFinishedEvent{true, QStringLiteral("done"), {}});
        scene.finishStep();

        const session::DesignSnapshot design = scene.design.snapshot();
        mesh::Mesh* shell = scene.mesh(kShellMeshName);
        ASSERT_NE(shell, nullptr);
        if (!road.pipeline) {
            ASSERT_EQ(measured->size(), 1u);
            EXPECT_TRUE(measured->back().success) << measured->back().errorKey;
            EXPECT_TRUE(design.railMeasured);
            EXPECT_EQ(design.mainParts, 2);
            EXPECT_EQ(shell->polyData->GetNumberOfCells(), workingCells);
            continue;
        }
        EXPECT_TRUE(measured->empty());
        EXPECT_FALSE(design.railMeasured);
        EXPECT_EQ(shell->polyData.Get(), stored) << "the built shell was replaced";
        EXPECT_EQ(shell->polyData->GetNumberOfCells(), built->GetNumberOfCells());

        scene.events.bus->publish(RailShellMeasureRequestedEvent{});
        scene.finishStep();
        ASSERT_EQ(measured->size(), 1u);
        EXPECT_FALSE(measured->back().success);
        EXPECT_EQ(measured->back().errorKey, "hel_err_rail_pipeline_shell");
        EXPECT_FALSE(scene.design.snapshot().railMeasured);
        EXPECT_EQ(scene.mesh(kShellMeshName)->polyData.Get(), stored);
        EXPECT_EQ(scene.mesh(kShellMeshName)->polyData->GetNumberOfCells(), built->GetNumberOfCells());
        EXPECT_NE(workingCells, built->GetNumberOfCells()) << "the fixture's working mesh is the built shell";
    }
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

TEST(HelmetFitValidation, ACancelledFitRecordsNothingAndTheFitBeforeStands)
{
    test::HelmetPipelineScene scene;
    auto finished = scene.events.record<FitValidationFinishedEvent>();
    auto started = scene.events.record<core::BackgroundTaskStartedEvent>();
    scene.module.meshHandler()->setMesh("helmetLiner", mesh::Mesh(corpus::sphere(82.0, 90, 180)));
    scene.design.setLinerInnerReady(true, true);
    scene.design.setHeadSurface(corpus::sphere(80.0, 90, 180));
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    ASSERT_TRUE(scene.design.snapshot().fitReport.valid);
    const std::int64_t logBefore = static_cast<std::int64_t>(scene.design.snapshot().designLog.size());

    // The head moved 3 mm into the foam: a fit measured now would find the collision.
    scene.design.setHeadSurface(test::translatedInPlace(corpus::sphere(80.0, 90, 180), 3.0, 0.0, 0.0));
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-2"});
    ASSERT_TRUE(started->back().cancellable);
    scene.events.bus->publish(core::BackgroundTaskCancelRequestedEvent{});
    scene.finishStep();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_TRUE(finished->back().skipped);
    EXPECT_EQ(finished->back().skipReasonKey, "hel_fit_cancelled");
    const session::DesignSnapshot after = scene.design.snapshot();
    EXPECT_EQ(after.fitReport.penetrationCount, 0);
    EXPECT_NEAR(after.fitReport.medianClearanceMm, 2.0, 0.05);
    EXPECT_EQ(static_cast<std::int64_t>(after.designLog.size()), logBefore);
    EXPECT_FALSE(scene.handler->stepRunning());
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
    for (const std::string& line : scene.design.snapshot().designLog) {
        EXPECT_EQ(line.find("Kask ölçüldü"), std::string::npos) << line;
    }
}

// Element of rank floor(q (n - 1) + 0.5) in ascending order: the upper one of two middles.
double rankQuantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return std::nan("");
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::floor(q * static_cast<double>(values.size() - 1) + 0.5));
    return values[std::min(rank, values.size() - 1)];
}

// The fit as this test reads it. Each head point's clearance is the distance to the closest
// foam triangle, negative where `beyond` says the point lies past the foam; a point counts when
// its nearest foam point lies within 30 mm and is zoned, and it holds when that zone is 0.
struct OwnFit {
    std::vector<double> clearance; // NaN where not counted
    int counted = 0;
    double minimum = 1e30;
    double median = 0.0;
    int penetrating = 0;
    int nearZero = 0; // within 0.03 mm of the foam, where its facets may decide the side
    double deepest = 0.0;
    double holdMinimum = 1e30;
    double holdMedian = std::nan("");
    double growthMedian = std::nan("");
    double contactFraction = 0.0;
    double p95Gradient = 0.0;
};

OwnFit ownFit(vtkPolyData* head, vtkPolyData* foam, const std::function<bool(const double*)>& beyond)
{
    OwnFit own;
    vtkNew<vtkCellLocator> triangles;
    triangles->SetDataSet(foam);
    triangles->BuildLocator();
    vtkNew<vtkKdTreePointLocator> points;
    points->SetDataSet(foam);
    points->BuildLocator();
    vtkDataArray* zones = foam->GetPointData()->GetArray("helmetZoneType");
    const vtkIdType count = head->GetNumberOfPoints();
    own.clearance.assign(static_cast<std::size_t>(count), std::nan(""));
    std::vector<double> all;
    std::vector<double> hold;
    std::vector<double> growth;
    vtkNew<vtkGenericCell> cell;
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        head->GetPoint(i, p);
        double distance2 = 0.0;
        const vtkIdType near = points->FindClosestPointWithinRadius(30.0, p, distance2);
        if (near < 0) {
            continue;
        }
        const long zone = zones ? std::lround(zones->GetComponent(near, 0)) : 1;
        if (zone == 255) {
            continue;
        }
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        triangles->FindClosestPoint(p, closest, cell, cellId, subId, distance2);
        const double c = beyond(p) ? -std::sqrt(distance2) : std::sqrt(distance2);
        own.clearance[static_cast<std::size_t>(i)] = c;
        ++own.counted;
        all.push_back(c);
        (zone == 0 ? hold : growth).push_back(c);
        own.minimum = std::min(own.minimum, c);
        own.penetrating += c < 0.0 ? 1 : 0;
        own.nearZero += std::abs(c) < 0.03 ? 1 : 0;
        own.deepest = std::max(own.deepest, -c);
        if (zone == 0) {
            own.holdMinimum = std::min(own.holdMinimum, c);
        }
    }
    own.median = rankQuantile(all, 0.5);
    own.holdMedian = rankQuantile(hold, 0.5);
    own.growthMedian = rankQuantile(growth, 0.5);

    // A third of every triangle's area to each corner; the steepest clearance change to a
    // neighbour of a triangle at every counted point.
    std::vector<double> area(static_cast<std::size_t>(count), 0.0);
    std::vector<double> steepest(static_cast<std::size_t>(count), 0.0);
    vtkNew<vtkIdList> ids;
    for (vtkIdType t = 0; t < head->GetNumberOfCells(); ++t) {
        head->GetCellPoints(t, ids);
        if (ids->GetNumberOfIds() != 3) {
            continue;
        }
        double corner[3][3];
        for (int k = 0; k < 3; ++k) {
            head->GetPoint(ids->GetId(k), corner[k]);
        }
        const double u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1], corner[1][2] - corner[0][2]};
        const double v[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1], corner[2][2] - corner[0][2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double third = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 6.0;
        for (int a = 0; a < 3; ++a) {
            const auto ia = static_cast<std::size_t>(ids->GetId(a));
            area[ia] += third;
            for (int b = 0; b < 3; ++b) {
                const auto ib = static_cast<std::size_t>(ids->GetId(b));
                const double e =
                    std::sqrt(std::pow(corner[a][0] - corner[b][0], 2) + std::pow(corner[a][1] - corner[b][1], 2) +
                              std::pow(corner[a][2] - corner[b][2], 2));
                if (a == b || e < 1e-9 || std::isnan(own.clearance[ia]) || std::isnan(own.clearance[ib])) {
                    continue;
                }
                steepest[ia] = std::max(steepest[ia], std::abs(own.clearance[ib] - own.clearance[ia]) / e);
            }
        }
    }
    double measured = 0.0;
    double contact = 0.0;
    std::vector<double> gradients;
    for (std::size_t i = 0; i < own.clearance.size(); ++i) {
        if (std::isnan(own.clearance[i])) {
            continue;
        }
        measured += area[i];
        contact += std::abs(own.clearance[i]) <= 0.5 ? area[i] : 0.0;
        gradients.push_back(steepest[i]);
    }
    own.contactFraction = measured > 1e-9 ? contact / measured : 0.0;
    own.p95Gradient = gradients.empty() ? 0.0 : rankQuantile(gradients, 0.95);
    return own;
}

// The issues the fit step must raise for this reading, judged with the zones' bands.
std::vector<std::string> expectedCodes(const OwnFit& own, double activeMinMm, double activeMaxMm, double passiveMinMm)
{
    std::vector<std::string> codes;
    if (own.penetrating > 0) {
        codes.push_back("COLLISION");
    }
    if (own.holdMinimum < 1e29 && own.holdMinimum < activeMinMm * 0.5) {
        codes.push_back("OVER_COMPRESSION");
    }
    if (!std::isnan(own.holdMedian) && own.holdMedian > activeMaxMm + 2.0) {
        codes.push_back("LOOSE_HOLD");
    }
    if (!std::isnan(own.growthMedian) && own.growthMedian < passiveMinMm - 1.0) {
        codes.push_back("INSUFFICIENT_CLEARANCE");
    }
    if (own.p95Gradient > 0.35) {
        codes.push_back("STEEP_CLEARANCE_GRADIENT");
    }
    if (own.contactFraction < 0.15) {
        codes.push_back("POINT_CONTACT");
    }
    return codes;
}

// A closed foam ellipsoid `gapMm` beyond the scan-like infant head's semi-axes: holding above
// z = 50, unzoned below z = -10 (the neck), growth between.
vtkSmartPointer<vtkPolyData> zonedFoamAround(double gapMm)
{
    vtkSmartPointer<vtkPolyData> foam = corpus::ellipsoid(62.5 + gapMm, 75.0 + gapMm, 100.0 + gapMm, 150, 300);
    vtkNew<vtkUnsignedCharArray> zones;
    zones->SetName("helmetZoneType");
    zones->SetNumberOfValues(foam->GetNumberOfPoints());
    for (vtkIdType i = 0; i < foam->GetNumberOfPoints(); ++i) {
        const double z = foam->GetPoint(i)[2];
        zones->SetValue(i, z > 50.0 ? 0 : (z < -10.0 ? 255 : 1));
    }
    foam->GetPointData()->AddArray(zones);
    return foam;
}

TEST(HelmetFitValidation, AScanLikeHeadInItsFoamIsJudgedAsTheTestMeasuresIt)
{
    // Noise, a crown fan of 300 slivers, a flattened right back and an open, wandering neck.
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(120, 300, 11);
    const struct {
        double gapMm;
        std::vector<std::string> codes;
    } cases[] = {
        // Snug: the noise peaks press through; the flattened back has too little room. The
        // noise over short edges (the crown fan's) changes the gap steeply at every gap.
        {0.4, {"COLLISION", "OVER_COMPRESSION", "INSUFFICIENT_CLEARANCE", "STEEP_CLEARANCE_GRADIENT"}},
        {3.0, {"INSUFFICIENT_CLEARANCE", "STEEP_CLEARANCE_GRADIENT", "POINT_CONTACT"}},
        // Loose on the holding crown.
        {7.5, {"LOOSE_HOLD", "STEEP_CLEARANCE_GRADIENT", "POINT_CONTACT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "foam " << c.gapMm << " mm out");
        test::HelmetPipelineScene scene;
        const vtkSmartPointer<vtkPolyData> foam = zonedFoamAround(c.gapMm);
        scene.module.meshHandler()->setMesh("helmetLiner", mesh::Mesh(foam));
        scene.design.setLinerInnerReady(true, true);
        scene.design.setHeadSurface(head);
        const double bands[11] = {1.0, 0.0, 0.0, 82.0, 10.0, 4.0, 1.5, 2.5, 6.0, 8.0, 8.0};
        scene.design.setDesignParameters(bands);
        scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
        scene.finishStep();
        const HelmetFitReport report = scene.design.snapshot().fitReport;
        ASSERT_TRUE(report.valid);

        const double a = 62.5 + c.gapMm;
        const double b = 75.0 + c.gapMm;
        const double h = 100.0 + c.gapMm;
        const OwnFit own = ownFit(head, foam, [a, b, h](const double* p) {
            return (p[0] / a) * (p[0] / a) + (p[1] / b) * (p[1] / b) + (p[2] / h) * (p[2] / h) > 1.0;
        });
        ASSERT_GT(own.counted, 1000);
        EXPECT_NEAR(report.minClearanceMm, own.minimum, 0.02);
        EXPECT_NEAR(report.medianClearanceMm, own.median, 0.02);
        EXPECT_LE(std::abs(report.penetrationCount - own.penetrating), own.nearZero);
        EXPECT_NEAR(report.maxPenetrationMm, own.penetrating > 0 ? own.deepest : 0.0, 0.02);
        EXPECT_EQ(issueCodes(report), expectedCodes(own, 1.5, 2.5, 6.0))
            << "hold median " << own.holdMedian << ", growth median " << own.growthMedian << ", contact "
            << own.contactFraction << ", p95 gradient " << own.p95Gradient;
        EXPECT_EQ(issueCodes(report), c.codes);
    }
}

// The zones step applied from the page's values, the liner offset from its result, then the
// fit, all through the pipeline's handler on the scan-like head of the scene.
struct ZonedFit {
    HelmetFitReport report;
    OwnFit own;
    vtkSmartPointer<vtkPolyData> head; // as the fit left it, with its arrays
    vtkSmartPointer<vtkPolyData> liner;
};

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* surface)
{
    if (!surface) {
        return nullptr;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return copy;
}

// The scene's head with its back grown by up to 6 mm: none in front of y = 0, all of it behind
// y = -40, so the target lies on the head where the helmet holds it.
vtkSmartPointer<vtkPolyData> grownAtTheBack(vtkPolyData* head)
{
    auto target = vtkSmartPointer<vtkPolyData>::New();
    target->DeepCopy(head);
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        double p[3];
        target->GetPoint(i, p);
        const double t = std::clamp(-p[1] / 40.0, 0.0, 1.0);
        const double grow = 6.0 * t * t * (3.0 - 2.0 * t);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double s = r > 1e-9 ? (r + grow) / r : 1.0;
        target->GetPoints()->SetPoint(i, p[0] * s, p[1] * s, p[2] * s);
    }
    return target;
}

ZonedFit fitAfterZonesAndLiner(const ui::HelmetZonesApplyRequestedEvent& bands)
{
    ZonedFit run;
    test::HelmetPipelineScene scene;
    scene.module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(grownAtTheBack(scene.mesh("default")->polyData)));
    auto progress = scene.events.record<core::BackgroundTaskProgressEvent>();
    scene.events.bus->publish(bands);
    scene.finishStep();
    scene.events.bus->publish(ui::InnerSurfaceApplyRequestedEvent{10.0, true});
    scene.finishStep();
    EXPECT_TRUE(scene.design.snapshot().linerReady);
    progress->clear();
    scene.events.bus->publish(FitValidationRequestedEvent{"helmet-fit-1"});
    scene.finishStep();
    std::vector<int> percents;
    for (const core::BackgroundTaskProgressEvent& e : *progress) {
        percents.push_back(e.percent);
    }
    EXPECT_EQ(percents, (std::vector<int>{30, 50, 85}));
    run.report = scene.design.snapshot().fitReport;
    // The liner lies outside the target, which lies outside the head: nothing beyond it.
    run.own = ownFit(scene.mesh("default")->polyData, scene.mesh("helmetLiner")->polyData,
                     [](const double*) { return false; });
    run.head = copyOf(scene.handler->fitHead());
    run.liner = copyOf(scene.mesh("helmetLiner")->polyData);
    return run;
}

TEST(HelmetFitValidation, TheZonesPagesValuesShapeTheLinerAndJudgeItsFit)
{
    // A liner made from the zones' bands sits as they say; it is judged by the same bands, so
    // its only issue is that no foam touches the head (the least band is the gap). The widest
    // holding band leaves a 5 mm gap there, loose by the default band (to 2.5 mm) but not by
    // the page's (to 6 mm).
    const ui::HelmetZonesApplyRequestedEvent cases[] = {
        {"helmet-zones-1", 1.5, 2.5, 6.0, 8.0, 8.0},
        {"helmet-zones-1", 0.5, 1.0, 3.0, 4.0, 8.0},
        {"helmet-zones-1", 4.0, 6.0, 12.0, 15.0, 8.0},
    };
    std::vector<double> medians;
    for (const ui::HelmetZonesApplyRequestedEvent& bands : cases) {
        SCOPED_TRACE(testing::Message() << "holding " << bands.activeMinMm << ".." << bands.activeMaxMm << ", growth "
                                        << bands.passiveMinMm << ".." << bands.passiveMaxMm);
        const ZonedFit run = fitAfterZonesAndLiner(bands);
        ASSERT_TRUE(run.report.valid);
        ASSERT_GT(run.own.counted, 1000);
        EXPECT_GT(run.own.minimum, 0.0);
        EXPECT_EQ(run.report.penetrationCount, 0);
        EXPECT_NEAR(run.report.minClearanceMm, run.own.minimum, 0.02);
        EXPECT_NEAR(run.report.medianClearanceMm, run.own.median, 0.02);
        EXPECT_GE(run.own.holdMedian, bands.activeMinMm - 0.3);
        EXPECT_LE(run.own.holdMedian, bands.activeMaxMm + 0.3);
        EXPECT_EQ(issueCodes(run.report),
                  expectedCodes(run.own, bands.activeMinMm, bands.activeMaxMm, bands.passiveMinMm))
            << "hold median " << run.own.holdMedian << ", growth median " << run.own.growthMedian << ", contact "
            << run.own.contactFraction << ", p95 gradient " << run.own.p95Gradient;
        EXPECT_EQ(issueCodes(run.report), std::vector<std::string>{"POINT_CONTACT"});
        medians.push_back(run.report.medianClearanceMm);
    }
    EXPECT_LT(medians[1], medians[0] - 0.5);
    EXPECT_GT(medians[2], medians[0] + 0.5);
}

// Each head point is pressed against the gap the zones planned for it: read by the test at its
// nearest liner point, and a proxy of weight x max(0, planned - clearance) from the arrays the
// fit left on the head. Two band sets plan, and so press, differently.
TEST(HelmetFitValidation, ThePressureProxyJudgesEachPointByTheGapTheZonesPlannedForIt)
{
    const ui::HelmetZonesApplyRequestedEvent cases[] = {
        {"helmet-zones-1", 1.5, 2.5, 6.0, 8.0, 8.0},
        {"helmet-zones-1", 4.0, 6.0, 12.0, 15.0, 8.0},
    };
    std::vector<double> holdPressures;
    for (const ui::HelmetZonesApplyRequestedEvent& bands : cases) {
        SCOPED_TRACE(testing::Message() << "holding " << bands.activeMinMm << ".." << bands.activeMaxMm);
        const ZonedFit run = fitAfterZonesAndLiner(bands);
        ASSERT_TRUE(run.report.valid);
        ASSERT_TRUE(run.head && run.liner);
        vtkPointData* head = run.head->GetPointData();
        auto* planned = vtkDoubleArray::SafeDownCast(head->GetArray("helmetClearanceMm"));
        auto* clearance = vtkDoubleArray::SafeDownCast(head->GetArray("fitClearanceMm"));
        auto* pressure = vtkDoubleArray::SafeDownCast(head->GetArray("fitPressureProxy"));
        ASSERT_NE(planned, nullptr) << "the head the fit judged carries no planned gap";
        ASSERT_NE(clearance, nullptr);
        ASSERT_NE(pressure, nullptr);
        vtkDataArray* linerGap = run.liner->GetPointData()->GetArray("helmetClearanceMm");
        vtkDataArray* linerZone = run.liner->GetPointData()->GetArray("helmetZoneType");
        ASSERT_TRUE(linerGap && linerZone);
        vtkNew<vtkKdTreePointLocator> nearest;
        nearest->SetDataSet(run.liner);
        nearest->BuildLocator();
        int judged = 0;
        std::vector<double> shortfalls;
        double holdPressure = 0.0;
        double holdPressureOfTheGrowthBand = 0.0;
        for (vtkIdType i = 0; i < run.head->GetNumberOfPoints(); ++i) {
            const double c = clearance->GetValue(i);
            if (!std::isfinite(c)) {
                ASSERT_EQ(pressure->GetValue(i), 0.0) << i;
                continue;
            }
            ++judged;
            const vtkIdType foam = nearest->FindClosestPoint(run.head->GetPoint(i));
            const double plan = linerGap->GetComponent(foam, 0);
            ASSERT_NEAR(planned->GetValue(i), plan, 1e-6) << i;
            ASSERT_GE(plan, bands.activeMinMm - 1e-4) << i;
            ASSERT_LE(plan, bands.passiveMaxMm + 1e-4) << i;
            const bool held = std::lround(linerZone->GetComponent(foam, 0)) == 0;
            const double weight = held ? 2.0 : 1.0;
            ASSERT_NEAR(pressure->GetValue(i), weight * std::max(0.0, plan - c), 1e-9) << i;
            shortfalls.push_back(plan - c);
            if (held) {
                holdPressure += pressure->GetValue(i);
                holdPressureOfTheGrowthBand += weight * std::max(0.0, bands.passiveMinMm - c);
            }
        }
        ASSERT_GT(judged, 1000);
        // The liner sits as planned: the head's noise and the concave cap bring the foam a
        // little nearer here and there, far from the load the growth band's target would read
        // on the holding band.
        EXPECT_LT(std::abs(rankQuantile(shortfalls, 0.5)), 0.05);
        EXPECT_LT(rankQuantile(shortfalls, 0.99), 1.0);
        EXPECT_LT(holdPressure, 0.05 * holdPressureOfTheGrowthBand);
        holdPressures.push_back(holdPressure);
    }
    // The wider holding band is capped on more of the head's concave noise, so its foam
    // presses more there.
    EXPECT_GT(holdPressures[1], 1.5 * holdPressures[0]);
}

} // namespace
