#include "geometry/volume/VolumeBuilder.h"

#include "ScanCorpus.h"
#include "VolumeTestMeshes.h"
#include "geometry/volume/RimSolid.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "support/BraceShellSurfaces.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;

namespace {

vtkSmartPointer<vtkPolyData> solidOf(vtkPolyData* surface, double thickness, double bulge = 0.55, int rows = 32)
{
    VolumeBuildInput input;
    input.surface = surface;
    input.thickness = thickness;
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    if (!built.outer || !built.inner) {
        return nullptr;
    }
    return buildRimSolid(built.inner, built.outer, bulge, rows, false, nullptr, RimSmoothing::skinsAsBuilt);
}

void expectClosedManifold(vtkPolyData* solid)
{
    ASSERT_NE(solid, nullptr);
    const corpus::EdgeCounts edges = corpus::countEdges(solid);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_GT(edges.manifold, 0);
}

void expectNoSelfIntersections(vtkPolyData* solid)
{
    const mesh::SelfIntersectionReport report = mesh::detectSelfIntersections(solid, {});
    EXPECT_FALSE(report.hasIntersections) << report.intersectingPairs << " crossing pairs";
}

vtkSmartPointer<vtkPolyData> reversed(vtkPolyData* mesh, bool everyOtherOnly)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    vtkNew<vtkCellArray> polys;
    vtkNew<vtkIdList> ids;
    int index = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(ids); ++index) {
        if (!everyOtherOnly || index % 2 == 0) {
            const vtkIdType a = ids->GetId(1);
            ids->SetId(1, ids->GetId(2));
            ids->SetId(2, a);
        }
        polys->InsertNextCell(ids);
    }
    copy->SetPolys(polys);
    return copy;
}

} // namespace

TEST(VolumeBuilder, HemisphereThickenedByThreeIsAClosedShellOfTheExactVolume)
{
    auto surface = test::hemisphere(80.0, 60, 240);
    auto solid = solidOf(surface, 3.0);
    expectClosedManifold(solid);
    expectNoSelfIntersections(solid);
    // The wall grows outwards: the scanned dome stays the inside of the shell.
    const double expected = 2.0 * test::kPi / 3.0 * (std::pow(83.0, 3) - std::pow(80.0, 3));
    EXPECT_NEAR(corpus::enclosedVolume(solid), expected, 0.01 * expected);
    // Away from the rim no point lies inside the scanned surface. The rim's loop is smoothed by
    // 4 passes of step 0.25 along it, which draw a circle of n points and radius R in to
    // R (1 - 0.25 (2 - 2 cos(2 pi / n)))^4, and no further.
    double nearest = 1e30;
    double nearestAtTheRim = 1e30;
    double farthest = 0.0;
    for (vtkIdType i = 0; i < solid->GetNumberOfPoints(); ++i) {
        double p[3];
        solid->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        (p[2] > 0.5 ? nearest : nearestAtTheRim) = std::min(p[2] > 0.5 ? nearest : nearestAtTheRim, r);
        farthest = std::max(farthest, r);
    }
    EXPECT_NEAR(nearest, 80.0, 0.05) << "no point of the shell lies inside the scanned surface";
    const double loopShrink = std::pow(1.0 - 0.25 * (2.0 - 2.0 * std::cos(2.0 * test::kPi / 240.0)), 4.0);
    EXPECT_GE(nearestAtTheRim, 80.0 * loopShrink - 0.005);
    EXPECT_LE(nearestAtTheRim, 80.0);
    EXPECT_NEAR(farthest, 83.0, 0.05);
}

TEST(VolumeBuilder, OrientationOfTheInputDoesNotChangeTheShell)
{
    auto surface = test::hemisphere(80.0, 30, 120);
    const double reference = corpus::enclosedVolume(solidOf(surface, 3.0, 0.0, 1));
    ASSERT_GT(reference, 0.0);
    for (bool everyOther : {false, true}) {
        auto solid = solidOf(reversed(surface, everyOther), 3.0, 0.0, 1);
        expectClosedManifold(solid);
        EXPECT_NEAR(corpus::enclosedVolume(solid), reference, 1e-6 * reference) << "every other only: " << everyOther;
    }
}

TEST(VolumeBuilder, RimBulgeAddsTheVolumeOfItsProfileAndATaperTakesItAway)
{
    // The cubic profile of bulge 1 over a wall of thickness t encloses t^2 / 5 per unit length
    // of edge (the rim runs at the wall's middle, radius 81.5); a helmet's tapered rim draws the
    // skins together near the edge and encloses less than a flat one.
    auto surface = test::hemisphere(80.0, 60, 240);
    const double thickness = 3.0;
    auto flat = solidOf(surface, thickness, 0.0, 32);
    auto round = solidOf(surface, thickness, 1.0, 32);
    expectClosedManifold(round);
    expectNoSelfIntersections(round);
    const double profile = 2 * test::kPi * 81.5 * thickness * thickness / 5.0;
    EXPECT_NEAR(corpus::enclosedVolume(round) - corpus::enclosedVolume(flat), profile, 0.03 * profile);
    VolumeBuildInput input;
    input.surface = surface;
    input.thickness = thickness;
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    auto tapered = buildRimSolid(built.inner, built.outer, 0.55, 32, true);
    expectClosedManifold(tapered);
    expectNoSelfIntersections(tapered);
    EXPECT_LT(corpus::enclosedVolume(tapered), corpus::enclosedVolume(flat));
}

TEST(VolumeBuilder, GradientBlendsSmoothlyFromTheRimToTheBaseWithinTheBlendDistance)
{
    auto square = corpus::flatGrid(200, 1.0);
    const ThicknessField field = VolumeBuilder::makeBoundaryGradientField(square, 4.0, 10.0, 30.0, {});
    ASSERT_TRUE(field);
    struct Row {
        double distanceFromRim;
        double thickness;
    };
    // 4 + 6 s^2 (3 - 2 s), s = distance / 30.
    for (const Row& row : {Row{0, 4.0}, Row{7.5, 4.9375}, Row{15, 7.0}, Row{22.5, 9.0625}, Row{30, 10.0}, Row{60, 10.0},
                           Row{100, 10.0}}) {
        const double p[3] = {0.0, -100.0 + row.distanceFromRim, 0.0};
        EXPECT_NEAR(field(p), row.thickness, 1e-9) << "at " << row.distanceFromRim << " mm from the rim";
    }
    // Excluded rim points take no part: with the lower rim left out, its neighbourhood is
    // graded from the other rims.
    const ThicknessField excluded =
        VolumeBuilder::makeBoundaryGradientField(square, 4.0, 10.0, 30.0, [](const double* p) { return p[1] < -99.5; });
    const double nearLowerRim[3] = {0.0, -100.0, 0.0};
    EXPECT_NEAR(excluded(nearLowerRim), 10.0, 1e-9);
    // 5 mm above the left-out rim, 10 mm from the left one.
    const double nearLeftCorner[3] = {-90.0, -95.0, 0.0};
    EXPECT_NEAR(excluded(nearLeftCorner), 4.0 + 6.0 * (1.0 / 9.0) * (3.0 - 2.0 / 3.0), 1e-9);
    EXPECT_NEAR(field(nearLeftCorner), 4.0 + 6.0 * (1.0 / 36.0) * (3.0 - 1.0 / 3.0), 1e-9);
    // A rim thicker than the base grades down the same way.
    const ThicknessField thickRim = VolumeBuilder::makeBoundaryGradientField(square, 8.0, 2.0, 30.0, {});
    const double halfway[3] = {0.0, -85.0, 0.0};
    EXPECT_NEAR(thickRim(halfway), 5.0, 1e-9);
}

TEST(VolumeBuilder, GradientWithoutRimsLargeEnoughIsTheBaseThicknessEverywhere)
{
    const double anywhere[3] = {1.0, 2.0, 3.0};
    EXPECT_FALSE(VolumeBuilder::makeBoundaryGradientField(nullptr, 4.0, 10.0, 30.0, {}));
    EXPECT_FALSE(VolumeBuilder::makeBoundaryGradientField(vtkNew<vtkPolyData>().GetPointer(), 4.0, 10.0, 30.0, {}));

    // A tube 120 mm across and 150 mm long (limit 15 mm) with small punched holes: only its two
    // open ends grade the wall; a hole's rim is as thick as the base.
    auto tube = corpus::openCylinder(60.0, 150.0, 120, 300);
    const corpus::PunchedHoles punched = corpus::punchHoles(tube, {12, 0, 0}, 11u);
    ASSERT_GT(punched.holes, 0);
    const ThicknessField tubeField = VolumeBuilder::makeBoundaryGradientField(punched.mesh, 2.0, 5.0, 20.0, {});
    const double bottomRim[3] = {60.0, 0.0, 0.0};
    const double topRim[3] = {0.0, -60.0, 150.0};
    const double middle[3] = {-60.0, 0.0, 75.0};
    EXPECT_NEAR(tubeField(bottomRim), 2.0, 0.01);
    EXPECT_NEAR(tubeField(topRim), 2.0, 0.01);
    EXPECT_NEAR(tubeField(middle), 5.0, 1e-12);
    int holeRimsAtBase = 0;
    int holeRims = 0;
    vtkNew<vtkFeatureEdges> rims;
    rims->SetInputData(punched.mesh);
    rims->BoundaryEdgesOn();
    rims->FeatureEdgesOff();
    rims->ManifoldEdgesOff();
    rims->NonManifoldEdgesOff();
    rims->Update();
    for (vtkIdType i = 0; i < rims->GetOutput()->GetNumberOfPoints(); ++i) {
        double p[3];
        rims->GetOutput()->GetPoint(i, p);
        if (p[2] > 25.0 && p[2] < 125.0) {
            ++holeRims;
            holeRimsAtBase += std::abs(tubeField(p) - 5.0) < 1e-12 ? 1 : 0;
        }
    }
    ASSERT_GT(holeRims, 0);
    EXPECT_EQ(holeRimsAtBase, holeRims);

    struct Case {
        const char* what;
        vtkSmartPointer<vtkPolyData> surface;
        double blendMm;
        BoundaryExclusion exclude;
    };
    const Case cases[] = {
        {"a closed surface", corpus::sphere(40.0, 20, 40), 30.0, {}},
        {"only holes under the limit", corpus::punchHoles(corpus::sphere(40.0, 40, 80), {6, 0, 0}, 3u).mesh, 30.0, {}},
        {"every rim point excluded", corpus::flatGrid(40, 1.0), 30.0, [](const double*) { return true; }},
        {"a blend of 0", corpus::flatGrid(40, 1.0), 0.0, {}},
        {"a blend of 1e-6", corpus::flatGrid(40, 1.0), 1e-6, {}},
    };
    for (const Case& c : cases) {
        const ThicknessField field =
            VolumeBuilder::makeBoundaryGradientField(c.surface, 4.0, 10.0, c.blendMm, c.exclude);
        ASSERT_TRUE(field) << c.what;
        const double onRim[3] = {20.0, 0.0, 0.0};
        EXPECT_DOUBLE_EQ(field(onRim), 10.0) << c.what;
        EXPECT_DOUBLE_EQ(field(anywhere), 10.0) << c.what;
    }
    // Just above the smallest blend the field is graded: exactly the rim value on a rim vertex.
    const ThicknessField tiny =
        VolumeBuilder::makeBoundaryGradientField(corpus::flatGrid(40, 1.0), 4.0, 10.0, 2e-6, {});
    const double rimVertex[3] = {20.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(tiny(rimVertex), 4.0);
}

// A dense scan of over a million points, where VTK's feature-edge filter throws
// std::bad_alloc: its open rim still grades the wall.
TEST(VolumeBuilder, GradientOnAMillionPointDomeStartsAtItsRim)
{
    auto dome = corpus::openDome(500.0, 1000, 1024);
    ASSERT_GT(dome->GetNumberOfPoints(), 1000000);
    const ThicknessField field = VolumeBuilder::makeBoundaryGradientField(dome, 4.0, 10.0, 30.0, {});
    ASSERT_TRUE(field);
    const double onRim[3] = {500.0, 0.0, 0.0};
    const double aboveRim[3] = {500.0, 0.0, 15.0};
    const double pole[3] = {0.0, 0.0, 500.0};
    EXPECT_NEAR(field(onRim), 4.0, 1e-6);
    EXPECT_NEAR(field(aboveRim), 7.0, 1e-6);
    EXPECT_NEAR(field(pole), 10.0, 1e-12);
}

TEST(VolumeBuilder, GradientGivesTheSameThicknessFromManyThreadsAtOnce)
{
    auto square = corpus::flatGrid(200, 1.0);
    const ThicknessField field = VolumeBuilder::makeBoundaryGradientField(square, 4.0, 10.0, 30.0, {});
    std::vector<double> alone(4000);
    const auto at = [](int i, double p[3]) {
        p[0] = -100.0 + 0.05 * i;
        p[1] = -100.0 + 0.013 * i;
        p[2] = 0.0;
    };
    for (int i = 0; i < 4000; ++i) {
        double p[3];
        at(i, p);
        alone[static_cast<std::size_t>(i)] = field(p);
    }
    std::vector<double> together(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < 4000; i += 8) {
                double p[3];
                at(i, p);
                together[static_cast<std::size_t>(i)] = field(p);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(together, alone);
}

TEST(VolumeBuilder, InnerSurfaceFollowsTheThicknessField)
{
    auto square = corpus::flatGrid(60, 2.0);
    VolumeBuildInput input;
    input.surface = square;
    input.thicknessField = VolumeBuilder::makeBoundaryGradientField(square, 4.0, 10.0, 30.0, {});
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    ASSERT_NE(built.outer, nullptr);
    ASSERT_EQ(built.outer->GetNumberOfPoints(), built.inner->GetNumberOfPoints());
    for (vtkIdType i = 0; i < built.outer->GetNumberOfPoints(); i += 37) {
        double outer[3], inner[3];
        built.outer->GetPoint(i, outer);
        built.inner->GetPoint(i, inner);
        const double s = std::min(1.0, std::min({60.0 - std::abs(outer[0]), 60.0 - std::abs(outer[1])}) / 30.0);
        const double wanted = 4.0 + 6.0 * s * s * (3.0 - 2.0 * s);
        EXPECT_NEAR(std::abs(outer[2] - inner[2]), wanted, 1e-9);
        EXPECT_NEAR(outer[0], inner[0], 1e-9);
    }
    auto solid = buildRimSolid(built.inner, built.outer, 0.55, 8, false);
    expectClosedManifold(solid);
    expectNoSelfIntersections(solid);
}

TEST(VolumeBuilder, NoisyOpenScanWithHolesAndPinchesBecomesAClosedShell)
{
    auto tube = corpus::openCylinder(60.0, 150.0, 120, 300);
    corpus::addScanNoise(tube, 0.2, 0.15, 7u);
    const corpus::PunchedHoles punched = corpus::punchHoles(tube, {12, 1, 3}, 11u);
    ASSERT_GT(punched.pinchVertices, 0);
    auto solid = solidOf(punched.mesh, 3.0);
    expectClosedManifold(solid);
    expectNoSelfIntersections(solid);
    // A file keeps positions only: the copies of a pinched point must not share one.
    vtkNew<vtkCleanPolyData> byPosition;
    byPosition->SetInputData(solid);
    byPosition->PointMergingOn();
    byPosition->SetTolerance(0.0);
    byPosition->Update();
    const corpus::EdgeCounts merged = corpus::countEdges(byPosition->GetOutput());
    EXPECT_EQ(merged.boundary, 0);
    EXPECT_EQ(merged.nonManifold, 0);
    const double wall = test::kPi * (63.0 * 63.0 - 60.0 * 60.0) * 150.0;
    EXPECT_NEAR(corpus::enclosedVolume(solid), wall, 0.03 * wall);
}

// A wall that went towards the axis of a half cylinder (inner skin at 120, outer at 116,
// sharing triangles that face the axis, as the builder leaves a wall grown that way) turned to
// the other side: the outer skin at 124, and the rim solid on the turned skins closed and
// facing outwards (a positive signed volume).
TEST(VolumeBuilder, AWallTurnedToTheOtherSideIsMirroredThroughItsInnerSkin)
{
    const auto facingTheAxis = [](double radius, int columns) {
        auto arc = fendral::testing::cylinderArc(radius, 300.0, 180.0, columns, 100);
        for (vtkIdType i = 0; i < arc->GetNumberOfCells(); ++i) {
            arc->ReverseCell(i);
        }
        return arc;
    };
    auto inner = facingTheAxis(120.0, 120);
    auto outer = facingTheAxis(116.0, 120);
    const double onTheAxisSide = corpus::enclosedVolume(buildRimSolid(inner, outer, 0.0, 1, false));
    ASSERT_NEAR(onTheAxisSide, test::kPi / 2.0 * (120.0 * 120.0 - 116.0 * 116.0) * 300.0, 0.01 * onTheAxisSide)
        << "the wall as grown is a solid on the axis side";
    const VolumeBuildOutput reversed = reverseWallDirection({outer, inner});
    ASSERT_NE(reversed.outer, nullptr);
    ASSERT_NE(reversed.inner, nullptr);
    const auto [low, high] = fendral::testing::radiusRange(reversed.outer);
    EXPECT_NEAR(low, 124.0, 1e-4); // float points
    EXPECT_NEAR(high, 124.0, 1e-4);
    EXPECT_EQ(fendral::testing::radiusRange(reversed.inner), fendral::testing::radiusRange(inner));
    auto solid = buildRimSolid(reversed.inner, reversed.outer, 0.55, 12, false);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(corpus::countEdges(solid).boundary, 0);
    const double expected = test::kPi / 2.0 * (124.0 * 124.0 - 120.0 * 120.0) * 300.0;
    EXPECT_NEAR(corpus::enclosedVolume(solid), expected, 0.01 * expected);

    EXPECT_EQ(reverseWallDirection({facingTheAxis(116.0, 60), inner}).outer, nullptr);
    EXPECT_EQ(reverseWallDirection({outer, nullptr}).outer, nullptr);
}

TEST(VolumeBuilder, SeveralShellsEachBecomeASolid)
{
    auto first = test::hemisphere(40.0, 30, 120);
    auto second = test::hemisphere(40.0, 30, 120);
    for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i) {
        double p[3];
        second->GetPoint(i, p);
        second->GetPoints()->SetPoint(i, p[0] + 200.0, p[1], -p[2]);
    }
    auto both = corpus::twoShells(first, second);
    auto solid = solidOf(both, 2.0);
    expectClosedManifold(solid);
    EXPECT_EQ(corpus::countShells(solid), 2);
    EXPECT_NEAR(corpus::enclosedVolume(solid), 2.0 * corpus::enclosedVolume(solidOf(first, 2.0)),
                1e-6 * corpus::enclosedVolume(solid));
}

TEST(VolumeBuilder, EmptyOrCancelledBuildsGiveNothing)
{
    VolumeBuildInput input;
    EXPECT_EQ(VolumeBuilder::build(input).outer, nullptr);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    input.surface = empty;
    EXPECT_EQ(VolumeBuilder::build(input).inner, nullptr);
    auto surface = test::hemisphere(10.0, 4, 16);
    std::atomic<bool> cancel{true};
    input.surface = surface;
    input.cancel = &cancel;
    EXPECT_EQ(VolumeBuilder::build(input).outer, nullptr);
    cancel = false;
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    ASSERT_NE(built.outer, nullptr);
    // Surfaces of different shape cannot be joined.
    auto other = test::hemisphere(10.0, 5, 16);
    EXPECT_EQ(buildRimSolid(built.inner, other, 0.5, 4, false), nullptr);
    // Nor skins of the same points with other cells, nor once a stop was asked for.
    auto turned = vtkSmartPointer<vtkPolyData>::New();
    turned->DeepCopy(built.outer);
    turned->ReverseCell(0);
    EXPECT_EQ(buildRimSolid(built.inner, turned, 0.5, 4, false), nullptr);
    ASSERT_NE(buildRimSolid(built.inner, built.outer, 0.5, 4, false), nullptr);
    cancel = true;
    EXPECT_EQ(buildRimSolid(built.inner, built.outer, 0.5, 4, false, &cancel), nullptr);
}

// A cancel that arrives while the wall is measured point by point stops the build within a
// few thousand points instead of after the whole surface.
TEST(VolumeBuilder, ACancelDuringTheWallStagesStopsTheBuildEarly)
{
    auto surface = test::hemisphere(100.0, 200, 400); // about 80,000 points
    std::atomic<bool> cancel{false};
    int asked = 0;
    VolumeBuildInput input;
    input.surface = surface;
    input.cancel = &cancel;
    input.thicknessField = [&](const double*) {
        ++asked;
        cancel = true;
        return 3.0;
    };
    const VolumeBuildOutput built = VolumeBuilder::build(input);
    EXPECT_EQ(built.outer, nullptr);
    EXPECT_EQ(built.inner, nullptr);
    EXPECT_GT(surface->GetNumberOfPoints(), 60000);
    EXPECT_LE(asked, 8192 + 1);
}

// The offset reports between its stages, rising to 100, and a stop heard at the first report
// ends it without skins; the skins are the same with and without a listener.
TEST(VolumeBuilder, TheOffsetReportsBetweenItsStagesAndAStopAtTheFirstGivesNothing)
{
    auto tube = corpus::openCylinder(60.0, 150.0, 120, 300);
    corpus::addScanNoise(tube, 0.2, 0.15, 7u);
    const corpus::PunchedHoles punched = corpus::punchHoles(tube, {12, 1, 3}, 11u);
    VolumeBuildInput input;
    input.surface = punched.mesh;
    const VolumeBuildOutput quiet = VolumeBuilder::build(input);
    std::vector<int> heard;
    input.progress = [&heard](int percent) { heard.push_back(percent); };
    const VolumeBuildOutput reported = VolumeBuilder::build(input);
    ASSERT_NE(quiet.outer, nullptr);
    ASSERT_NE(reported.outer, nullptr);
    ASSERT_EQ(reported.outer->GetNumberOfPoints(), quiet.outer->GetNumberOfPoints());
    int moved = 0;
    for (vtkIdType i = 0; i < quiet.outer->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        quiet.outer->GetPoint(i, a);
        reported.outer->GetPoint(i, b);
        moved += a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 0 : 1;
    }
    EXPECT_EQ(moved, 0);
    ASSERT_GE(heard.size(), 4u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_GT(heard.front(), 0);
    EXPECT_EQ(heard.back(), 100);

    std::atomic<bool> stop{false};
    input.cancel = &stop;
    int reports = 0;
    input.progress = [&](int) {
        ++reports;
        stop = true;
    };
    const VolumeBuildOutput stopped = VolumeBuilder::build(input);
    EXPECT_EQ(stopped.outer, nullptr);
    EXPECT_EQ(reports, 1);
}
