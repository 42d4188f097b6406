#include "ScanCorpus.h"
#include "ScanLikeInfantHead.h"
#include "StlCrossingReading.h"
#include "TrimLineTestMeshes.h"
#include "WrittenStl.h"
#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "geometry/head/CurvatureFields.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ManualDispatcher.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "geometry/helmet/HelmetTargetChain.h"
#include "geometry/helmet/LinerOffset.h"
#include "geometry/helmet/ShellBuildJob.h"
#include "geometry/helmet/ZoneClearance.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/SolidVentCut.h"
#include "tools/trimlines/TrimLineEvents.h"
#include "tools/trimlines/TrimLineHandler.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkFeatureEdges.h>
#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace fendral;

namespace {

using trimline_test::kPi;

std::vector<core::Vec3> pointsOf(vtkPolyData* polyData)
{
    std::vector<core::Vec3> points;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        const double* x = polyData->GetPoint(i);
        points.push_back({x[0], x[1], x[2]});
    }
    if (points.size() > 2 && core::distance(points.front(), points.back()) < 1e-6) {
        points.pop_back();
    }
    return points;
}

double azimuthDeg(const core::Vec3& p)
{
    return std::atan2(p[0], p[1]) * 180.0 / kPi;
}

// Pairs of segments of the closed line that cross, seen unrolled around the vertical axis
// (azimuth times 80 mm across, height up), the seam included.
int unrolledCrossings(const std::vector<core::Vec3>& loop)
{
    const std::size_t n = loop.size();
    std::vector<std::array<double, 2>> q(n + 1);
    double unwrapped = azimuthDeg(loop[0]);
    for (std::size_t i = 0; i <= n; ++i) {
        if (i > 0) {
            unwrapped += std::remainder(azimuthDeg(loop[i % n]) - azimuthDeg(loop[i - 1]), 360.0);
        }
        q[i] = {unwrapped * kPi / 180.0 * 80.0, loop[i % n][2]};
    }
    const double turn = q[n][0] - q[0][0];
    const auto side = [](const auto& a, const auto& b, const auto& c) {
        const double s = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        return s > 0.0 ? 1 : (s < 0.0 ? -1 : 0);
    };
    int crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) {
                continue;
            }
            for (const double shift : {-turn, 0.0, turn}) {
                const std::array<double, 2> c{q[j][0] + shift, q[j][1]};
                const std::array<double, 2> d{q[j + 1][0] + shift, q[j + 1][1]};
                if (side(q[i], q[i + 1], c) * side(q[i], q[i + 1], d) < 0 &&
                    side(c, d, q[i]) * side(c, d, q[i + 1]) < 0) {
                    ++crossings;
                }
            }
        }
    }
    return crossings;
}

// Turning angle at every sample of the closed line, in degrees.
std::vector<double> turningAngles(const std::vector<core::Vec3>& loop)
{
    std::vector<double> angles;
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
        const core::Vec3 u = loop[i] - loop[(i + n - 1) % n];
        const core::Vec3 v = loop[(i + 1) % n] - loop[i];
        const double lu = core::length(u);
        const double lv = core::length(v);
        if (lu > 1e-9 && lv > 1e-9) {
            angles.push_back(std::acos(std::clamp(core::dot(u, v) / (lu * lv), -1.0, 1.0)) * 180.0 / kPi);
        }
    }
    return angles;
}

// The shell's inner surface as the crop step gets it from the noisy head: target, zones, a
// 10 mm liner.
vtkSmartPointer<vtkPolyData> innerSkinOf(vtkPolyData* head)
{
    using namespace tools::helmet;
    const HelmetTargetOutcome outcome = generateHelmetTarget(head, HelmetTargetSettings{});
    if (!outcome.target) {
        return nullptr;
    }
    vtkPolyData* target = outcome.target;
    HelmetZoneFrame frame;
    frame.headScan = head;
    const ZoneClearanceParams bands = sanitizeZoneClearanceParams(ZoneClearanceParams{});
    if (!classifyHelmetZones(target, frame, ZoneClassifyThresholds{60.0, 50.0, 0.35}) ||
        !computeGrowthMm(target, head) || !applyHelmetZones(target, bands)) {
        return nullptr;
    }
    computeClearanceMm(target, bands);
    geometry::head::computeCurvatureFields(target);
    LinerOffsetParams linerParams;
    linerParams.foamThicknessMm = 10.0;
    const LinerOffsetResult liner = applyLinerContactFloor(target, linerParams, head);
    return liner.ok ? liner.shellInnerSurface : nullptr;
}

// The point of the surface a horizontal ray from the axis at that azimuth and height meets
// last (the surface's outside there).
core::Vec3 surfacePointAt(vtkPolyData* surface, double azimuth, double height)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const double a = azimuth * kPi / 180.0;
    core::Vec3 from{0.0, 0.0, height};
    core::Vec3 to{300.0 * std::sin(a), 300.0 * std::cos(a), height};
    double t = 0.0;
    double hit[3] = {0.0, 0.0, 0.0};
    double pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    locator->IntersectWithLine(to.data(), from.data(), 1e-6, t, hit, pcoords, subId, cellId, cell);
    return {hit[0], hit[1], hit[2]};
}

// The helmet-line road on one bus: the trim-line handler, the crop's spline and handler over
// the noisy head's workspace, with the inner surface as "helmetShellInner", the head aligned on
// its ears (at the sides, a fifth of the head's height above the open neck) and nasion, and the
// helmet line generated as the page's button does, with its crown circle.
struct HelmetLineCropRoad {
    static constexpr double kEarZ = -20.0 + 0.2 * 120.0;

    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history;
    test::ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    tools::crop::CropSpline spline;
    tools::crop::CropHandler crop;
    tools::trimlines::TrimLineHandler lines;

    HelmetLineCropRoad(vtkPolyData* head, vtkPolyData* inner)
        : workspace(head, events.bus.get())
        , history(events.bus.get())
        , spline(tools::crop::CropSplineDeps{events.bus.get(), &workspace.scene, &workspace.module})
        , crop(tools::crop::CropHandlerDeps{
              &workspace.module, events.bus.get(), &workspace.scene, &history, &dispatcher, &gate, nullptr, {}})
        , lines(lineDeps())
    {
        workspace.module.meshHandler()->setMesh("helmetShellInner", mesh::Mesh(inner));
        const double earX = 62.5 * std::sqrt(1.0 - (kEarZ / 100.0) * (kEarZ / 100.0));
        mesh::HeadMarkerHandler& markers = *workspace.module.headMarkerHandler();
        mesh::placeHeadMarker(markers, 3, -earX, 0.0, kEarZ);
        mesh::placeHeadMarker(markers, 4, earX, 0.0, kEarZ);
        mesh::placeHeadMarker(markers, 5, 0.0, 75.0, kEarZ);
        crop.setSpline(&spline);
        spline.registerEvents();
        crop.subscribeToEvents();
        lines.subscribeToEvents();
        events.bus->publish(workspace::WorkspaceSelectedEvent{"Vava Vuvavi Rodezi"});
        events.bus->publish(tools::trimlines::TrimLineKindSelectedEvent{workspace::TrimLineKind::Helmet});
        events.bus->publish(tools::trimlines::TrimLineGenerateRequestedEvent{});
    }

    tools::trimlines::TrimLineHandlerDeps lineDeps()
    {
        tools::trimlines::TrimLineHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.meshModule = &workspace.module;
        return deps;
    }

    void applyCrop()
    {
        events.bus->publish(tools::crop::CropApplyRequestedEvent{});
        crop.waitForBackgroundTasks();
        dispatcher.runAll();
    }
};

// Crossing triangle pairs of the mesh as a printer gets it, by the tests' own reader.
std::int64_t crossingsAsWritten(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("mesh.stl")).toStdString();
    test::writeBinaryStl(mesh, path);
    return test::countStlCrossings(path);
}

} // namespace

TEST(HelmetLinesOnANoisyHead, TheLineOnTheInnerSkinIsSimpleSmoothAndTheCropTakesOffTheFaceAndEars)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(250, 400, 7);
    const vtkSmartPointer<vtkPolyData> inner = innerSkinOf(head);
    ASSERT_NE(inner, nullptr);
    HelmetLineCropRoad road(head, inner);
    tools::crop::CropHandler& crop = road.crop;
    const double earZ = HelmetLineCropRoad::kEarZ;
    ASSERT_TRUE(crop.loopClosed());
    ASSERT_TRUE(crop.circleActive());
    vtkPolyData* drawn = road.spline.sampledPolyline();
    ASSERT_NE(drawn, nullptr);
    const std::vector<core::Vec3> line = pointsOf(drawn);
    ASSERT_GE(line.size(), 100u);

    // Simple, on the skin that is cut, and smooth: no sample turns sharply (the ear pockets'
    // corners are the sharpest turns of the designed line, about 40 degrees at this spacing).
    // Laid on the scan, the line kinked at each of its 26 points towards the scan 10-18 mm
    // inside (turns up to 99 degrees, 19 on average) and its front tabs ran along the skin's
    // open rim, crossing themselves.
    EXPECT_EQ(unrolledCrossings(line), 0);
    double farthest = 0.0;
    for (const core::Vec3& p : line) {
        farthest = std::max(farthest, trimline_test::distanceToSurface(inner, p));
    }
    EXPECT_LT(farthest, 0.5) << "the crop line does not lie on the skin the crop cuts";
    const std::vector<double> turns = turningAngles(line);
    double mean = 0.0;
    for (double turn : turns) {
        mean += turn / static_cast<double>(turns.size());
    }
    EXPECT_LT(*std::max_element(turns.begin(), turns.end()), 60.0);
    EXPECT_LT(mean, 12.0);

    // It keeps above the skin's open rim everywhere, so the cut stays on the surface.
    auto rimEdges = vtkSmartPointer<vtkFeatureEdges>::New();
    rimEdges->SetInputData(inner);
    rimEdges->BoundaryEdgesOn();
    rimEdges->FeatureEdgesOff();
    rimEdges->ManifoldEdgesOff();
    rimEdges->NonManifoldEdgesOff();
    rimEdges->Update();
    const std::vector<core::Vec3> rim = pointsOf(rimEdges->GetOutput());
    ASSERT_FALSE(rim.empty());
    double closestAbove = 1e9;
    for (const core::Vec3& p : line) {
        for (const core::Vec3& r : rim) {
            if (std::abs(std::remainder(azimuthDeg(p) - azimuthDeg(r), 360.0)) < 2.0) {
                closestAbove = std::min(closestAbove, p[2] - r[2]);
            }
        }
    }
    EXPECT_GT(closestAbove, 4.0);

    // Apply Crop: the crown over the circle goes, and the line parts the rest into the band
    // and the part under it, which holds the face under the forehead and the ears' sides.
    road.applyCrop();
    ASSERT_EQ(crop.pieceCount(), 2);
    const core::Vec3 face = surfacePointAt(inner, 0.0, earZ + 8.0);
    const core::Vec3 rightEar = surfacePointAt(inner, 90.0, earZ + 15.0);
    const core::Vec3 leftEar = surfacePointAt(inner, 270.0, earZ + 15.0);
    const core::Vec3 back = surfacePointAt(inner, 180.0, earZ + 30.0);
    const auto holds = [&crop](int piece, const core::Vec3& p) {
        return trimline_test::distanceToSurface(crop.piece(piece), p) < 0.5;
    };
    const int below = holds(0, face) ? 0 : 1;
    const int band = 1 - below;
    for (const core::Vec3& p : {face, rightEar, leftEar}) {
        EXPECT_TRUE(holds(below, p)) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_FALSE(holds(band, p)) << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_TRUE(holds(band, back));
    EXPECT_FALSE(holds(below, back));
}

namespace {

// The band the crop keeps of the noisy head's inner surface, as the crop step commits it: the
// helmet line generated, Apply, the piece holding the back chosen, Confirm.
vtkSmartPointer<vtkPolyData> croppedInnerSurface(vtkPolyData* head)
{
    const vtkSmartPointer<vtkPolyData> inner = innerSkinOf(head);
    if (!inner) {
        return nullptr;
    }
    HelmetLineCropRoad road(head, inner);
    road.applyCrop();
    if (road.crop.pieceCount() != 2) {
        return nullptr;
    }
    const core::Vec3 back = surfacePointAt(inner, 180.0, HelmetLineCropRoad::kEarZ + 30.0);
    const int band = trimline_test::distanceToSurface(road.crop.piece(0), back) < 0.5 ? 0 : 1;
    for (int toggles = 0; toggles < 2 && road.crop.selectedIndex() != band; ++toggles) {
        road.events.bus->publish(tools::crop::CropToggleSelectionRequestedEvent{});
    }
    road.events.bus->publish(tools::crop::CropConfirmRequestedEvent{});
    road.dispatcher.runAll();
    mesh::Mesh* cropped = road.workspace.module.meshHandler()->getMesh("helmetShellInner");
    if (!cropped || cropped->polyData->GetNumberOfCells() >= inner->GetNumberOfCells()) {
        return nullptr;
    }
    return cropped->polyData;
}

} // namespace

// After the crop, the shell step builds the solid again from the band that is left: its rim now
// runs along the cut (the crown circle's short noisy edges, the ear pockets' corners, a narrow
// inlet here and there) as well as along the neck.
TEST(HelmetLinesOnANoisyHead, TheSolidShellBuiltFromTheCroppedBandDoesNotCrossItself)
{
    for (const unsigned seed : {7u, 11u}) {
        SCOPED_TRACE(seed);
        const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(250, 400, seed);
        const vtkSmartPointer<vtkPolyData> cropped = croppedInnerSurface(head);
        ASSERT_NE(cropped, nullptr);
        const tools::helmet::ShellBuildJobResult job =
            tools::helmet::runShellBuildJob({cropped, nullptr, head, 4.0, 12.0}, nullptr);
        ASSERT_NE(job.assembly.shell, nullptr);
        const corpus::EdgeCounts edges = corpus::countEdges(job.assembly.shell);
        EXPECT_EQ(edges.boundary, 0);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countShells(job.assembly.shell), 1);
        // The rim strip's frames, taken from the noisy last rows, tilted it into the skins along
        // the crown circle; the relaxation after it grew over the whole shell and smoothed the ear
        // pockets' corners until they crossed (36 pairs on seed 7); the strip's bulges met across
        // a narrow inlet of the crown circle (seed 11).
        EXPECT_EQ(crossingsAsWritten(job.assembly.shell), 0);
        EXPECT_EQ(job.checks.crossingPairs, 0);
        EXPECT_TRUE(job.checks.watertight);
    }
}

// The vents the vent step cuts into that shell (its layout on the shell's outward skin, each
// vent cut through the wall and re-walled): each a through-opening, and no crossing added.
TEST(HelmetLinesOnANoisyHead, VentsCutIntoTheCroppedSolidShellGoThroughAndCrossNothing)
{
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(250, 400, 7);
    const vtkSmartPointer<vtkPolyData> cropped = croppedInnerSurface(head);
    ASSERT_NE(cropped, nullptr);
    const tools::helmet::ShellBuildJobResult job =
        tools::helmet::runShellBuildJob({cropped, nullptr, head, 4.0, 12.0}, nullptr);
    ASSERT_NE(job.assembly.shell, nullptr);
    const std::int64_t shellCrossings = crossingsAsWritten(job.assembly.shell);

    using namespace tools::shellfeatures;
    const vtkSmartPointer<vtkPolyData> prepared = triangulateWithNormals(job.assembly.shell);
    const vtkSmartPointer<vtkPolyData> skin = outwardSkinOf(prepared);
    ASSERT_NE(skin, nullptr);
    // The page's first values lay about a thousand vents; every sixth of them keeps the test within
    // its time.
    const HsdHoleParams params;
    const std::vector<tools::PatternPoint> laid = computeHoleLayout(skin, params, nullptr, {});
    std::vector<tools::PatternPoint> openings;
    for (std::size_t k = 0; k < laid.size(); k += 6) {
        openings.push_back(laid[k]);
    }
    ASSERT_GE(openings.size(), 100u);
    const double radius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
    const SolidVentCut cut = cutVentsThroughSolid(
        prepared, openings, radius, std::max(params.minRadiusMm / 12.0, 0.0625), params.shapeSides, 12.0, {}, nullptr);
    ASSERT_NE(cut.solid, nullptr);
    std::printf("H78J vents asked %zu cut %d left out %d; shell crossings %lld, after %lld\n", openings.size(),
                cut.ventsCut, cut.ventsLeftOut, (long long)shellCrossings, (long long)crossingsAsWritten(cut.solid));
    const corpus::EdgeCounts edges = corpus::countEdges(cut.solid);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(corpus::countShells(cut.solid), 1);
    // A closed piece with g through-openings has Euler characteristic 2 - 2g: the cropped band is
    // one (the crown circle's), and each vent adds one.
    EXPECT_EQ(corpus::eulerCharacteristic(job.assembly.shell), 0);
    EXPECT_EQ(corpus::eulerCharacteristic(cut.solid), -2 * static_cast<std::int64_t>(cut.ventsCut));
    EXPECT_LE(cut.ventsLeftOut, static_cast<int>(openings.size()) / 30);
    ASSERT_EQ(shellCrossings, 0);
    EXPECT_EQ(crossingsAsWritten(cut.solid), 0);
}
