/*
 * Checks the lattice hole layout against guarantees recomputed from its output, so no stored
 * reference layout is involved. The first tests pin down the mesh helpers and the radius law with
 * hand-computed numbers. The layout tests then run layoutLatticeHoles on domes, a sphere and a
 * scan-like helmet, and measure bridges, clearances and radii with the same HoleLayoutLimits the
 * parameters yield. Minimum hole counts come first in most of them, because a loop over an empty
 * result would pass without checking anything. The last test compares computeHoleLayout with
 * direct calls to the two pattern functions.
 */
#include "HoleTestShells.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleLayoutSurface.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::shellfeatures;

namespace {

// The defaults named below feed the numbers used throughout: with a 4 mm border and a 1 mm
// smallest radius, a hole centre stays 5 mm or more from an obstacle. Pattern mode 0 matters only
// to computeHoleLayout, where it picks the lattice and 1 picks the spiral.
HsdHoleParams latticeParams()
{
    HsdHoleParams params; // 1..2 mm radii, 28 mm falloff, 2 mm bridge, 4 mm border
    params.patternMode = 0;
    return params;
}

// The seat sample points of a lock on the dome: 7 x 18 points 3 mm apart around the direction
// (1, 0, 1), pulled onto the sphere of radius 90.
std::vector<std::array<double, 3>> latticeSeatSamples()
{
    const core::Vec3 centre = core::normalized({1.0, 0.0, 1.0});
    const core::Vec3 along{0.0, 1.0, 0.0};
    // Centre and along are perpendicular unit vectors, so their cross product is already a unit
    // vector, here (-s, 0, s) with s = 1/sqrt(2). The steps in u and v below are therefore true
    // millimetres in the tangent plane.
    const core::Vec3 across = core::cross(centre, along);
    std::vector<std::array<double, 3>> samples;
    for (int u = -9; u <= 9; u += 3) {
        // The range is deliberately uneven: -26 to 25 in steps of 3 gives 18 values, against 7 for
        // u, so 126 samples in all. Pulling them onto the sphere brings the outer ones slightly
        // closer together than 3 mm.
        for (int v = -26; v <= 25; v += 3) {
            const core::Vec3 p = core::normalized(90.0 * centre + u * along + v * across) * 90.0;
            samples.push_back(p);
        }
    }
    return samples;
}

} // namespace

TEST(HoleLayoutHelpers, TangentFromRemovesTheNormalPartOrFallsBackToAnAxis)
{
    struct Case {
        core::Vec3 reference;
        core::Vec3 normal;
        core::Vec3 expected;
    };
    const double s = 1.0 / std::sqrt(2.0);
    // The first three rows need no fallback. In the second the reference has a component of 1
    // along the normal, and removing it from (1, 0, 1) leaves (1, 0, 0); in the third nothing is
    // removed and (3, 3, 0) is only scaled to unit length.
    const Case cases[] = {
        {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {{1.0, 0.0, 1.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}},
        {{3.0, 3.0, 0.0}, {0.0, 0.0, 1.0}, {s, s, 0.0}},
        // Reference along the normal: x axis crossed with the normal.
        {{0.0, 0.0, 2.0}, {0.0, 0.0, 1.0}, {0.0, -1.0, 0.0}},
        // Normal along x: the y axis is used instead.
        {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, -1.0}},
        // No normal at all: (1, 0, 0) after the fallbacks fail.
        {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const core::Vec3 t = tangentFrom(c.reference, c.normal);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t[k], c.expected[k], 1e-12)
                << "reference " << c.reference[0] << "," << c.reference[1] << "," << c.reference[2] << " axis " << k;
        }
    }
}

TEST(HoleLayoutHelpers, CellCentroidIsTheMeanOfTheCellPointsAndNothingOutOfRange)
{
    auto grid = corpus::flatGrid(2, 3.0); // points at -3, 0, 3
    const auto centroid = cellCentroid(grid, 0);
    ASSERT_TRUE(centroid);
    double sum[3] = {0.0, 0.0, 0.0};
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    grid->GetCellPoints(0, count, ids);
    for (vtkIdType i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            sum[k] += grid->GetPoint(ids[i])[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        // Dividing by 3 rather than by count also requires cell 0 to be a triangle: with a
        // four-point cell the mean would differ and the check would fail.
        EXPECT_DOUBLE_EQ((*centroid)[k], sum[k] / 3.0);
    }
    EXPECT_FALSE(cellCentroid(grid, -1));
    // The cell count is the first id past the end, so this is the tightest upper bound check;
    // together with -1 and a null mesh it shows that bad input gives an empty result.
    EXPECT_FALSE(cellCentroid(grid, grid->GetNumberOfCells()));
    EXPECT_FALSE(cellCentroid(nullptr, 0));
}

TEST(HoleLayoutHelpers, TriangulateWithNormalsGivesOutwardCellNormalsOnTriangles)
{
    EXPECT_EQ(triangulateWithNormals(nullptr), nullptr);
    // An ellipsoid with its cells wound inwards: the normals still point away from the centre.
    auto inward = corpus::ellipsoid(60.0, 50.0, 40.0, 20, 40);
    for (vtkIdType c = 0; c < inward->GetNumberOfCells(); ++c) {
        inward->ReverseCell(c);
    }
    auto mesh = triangulateWithNormals(inward);
    ASSERT_TRUE(mesh);
    vtkDataArray* normals = mesh->GetCellData()->GetNormals();
    ASSERT_NE(normals, nullptr);
    ASSERT_NE(mesh->GetPointData()->GetNormals(), nullptr);
    // One normal per cell must hold before the loop below, which reads the tuple array by cell id.
    ASSERT_EQ(normals->GetNumberOfTuples(), mesh->GetNumberOfCells());
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        EXPECT_EQ(mesh->GetCellType(c), VTK_TRIANGLE);
        const core::Vec3 centroid = *cellCentroid(mesh, c);
        core::Vec3 n;
        normals->GetTuple(c, n.data());
        // Around a convex body centred on the origin, an outward normal has a positive dot product
        // with the cell's own centroid, so the centroid serves as the reference direction.
        ASSERT_GT(core::dot(n, centroid), 0.0) << "cell " << c;
    }
}

TEST(HoleRadiusLaw, ClampsTheParametersAndGrowsSmoothlyFromBorderToFalloff)
{
    HsdHoleParams params;
    params.minRadiusMm = 3.0;
    params.maxRadiusMm = 1.0; // swapped
    params.bridgeGapMm = -1.0;
    params.borderOffsetMm = -2.0;
    params.falloffMm = 10.0;
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    EXPECT_EQ(limits.rMin, 1.0);
    EXPECT_EQ(limits.rMax, 3.0);
    EXPECT_EQ(limits.gap, 0.0);
    EXPECT_EQ(limits.border, 0.0);
    EXPECT_EQ(limits.pitch, 6.0);
    // The expected values follow 1 + 2 * t * t * (3 - 2t) with t = clearance / 10, the border
    // being 0. At 5 mm t is 0.5 and the radius 2; at 2.5 mm t is 0.25 and the radius 1.3125. From
    // t = 1 on, infinity included, it stays at 3.
    EXPECT_DOUBLE_EQ(limits.radiusAt(0.0), 1.0);
    EXPECT_DOUBLE_EQ(limits.radiusAt(5.0), 2.0);
    EXPECT_DOUBLE_EQ(limits.radiusAt(2.5), 1.0 + 2.0 * 0.25 * 0.25 * 2.5);
    EXPECT_DOUBLE_EQ(limits.radiusAt(10.0), 3.0);
    EXPECT_DOUBLE_EQ(limits.radiusAt(std::numeric_limits<double>::infinity()), 3.0);

    params = HsdHoleParams{};
    params.minRadiusMm = 0.01;
    params.maxRadiusMm = 0.02;
    params.falloffMm = 0.0;
    // Both radii are raised to the same 0.05 floor, which makes the law constant, and a zero
    // falloff becomes 1e-6 instead of staying zero.
    const HoleLayoutLimits tiny = HoleLayoutLimits::from(params);
    EXPECT_EQ(tiny.rMin, 0.05);
    EXPECT_EQ(tiny.rMax, 0.05);
    EXPECT_EQ(tiny.falloff, 1e-6);
    EXPECT_EQ(tiny.radiusAt(tiny.border + 0.05), 0.05);
}

TEST(HoleLatticeLayout, KeepsBridgesAndBordersAndShrinksTowardsTheRimOnADome)
{
    auto dome = test::holeTestDome();
    const HsdHoleParams params = latticeParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const auto holes = layoutLatticeHoles(dome, params, nullptr);
    ASSERT_GT(holes.size(), 500u);
    EXPECT_EQ(test::bridgeViolation(holes, limits.gap), "");

    const auto rim = test::openEdgeSegments(dome);
    double smallest = limits.rMax;
    int fullSize = 0;
    for (const PatternPoint& hole : holes) {
        const core::Vec3 centre = test::holeCentre(hole);
        const double clearance = test::distanceToSegments(centre, rim);
        // The bound is 4 + 1 = 5 mm. At that distance the law gives t = 1/28 and a radius of about
        // 1.004 mm, which is why the smallest hole found can be expected below 1.2 mm further
        // down.
        ASSERT_GE(clearance, limits.border + limits.rMin - 1e-9);
        // Nothing but the rim constrains these holes, so the radius follows the law exactly.
        ASSERT_NEAR(hole.radius, limits.radiusAt(clearance), 1e-9);
        // The dome is made of flat facets whose interiors lie a little inside the 90 mm sphere, so
        // centres on them cannot match the radius exactly.
        ASSERT_NEAR(core::length(centre), 90.0, 0.2); // on the surface
        const core::Vec3 normal{hole.normal[0], hole.normal[1], hole.normal[2]};
        ASSERT_NEAR(core::length(normal), 1.0, 1e-9);
        ASSERT_GT(core::dot(normal, core::normalized(centre)), 0.99); // outwards
        smallest = std::min(smallest, hole.radius);
        // Exact comparison works because the law returns rMax itself once the falloff is used up,
        // here from 4 + 28 = 32 mm off the rim.
        fullSize += hole.radius == limits.rMax ? 1 : 0;
    }
    EXPECT_LT(smallest, limits.rMin + 0.2); // small holes next to the rim
    EXPECT_GT(fullSize, static_cast<int>(holes.size()) / 3); // full size on the crown

    // The lattice covers the crown: every surface point well inside has a hole close by.
    for (vtkIdType i = 0; i < dome->GetNumberOfPoints(); i += 7) {
        const double* p = dome->GetPoint(i);
        const core::Vec3 point{p[0], p[1], p[2]};
        // Points this close to the rim may have no hole nearby, since the border keeps centres
        // away from it; only points beyond that band say something about gaps in the lattice.
        if (test::distanceToSegments(point, rim) < limits.border + limits.rMax + limits.pitch) {
            continue;
        }
        double nearest = std::numeric_limits<double>::infinity();
        for (const PatternPoint& hole : holes) {
            nearest = std::min(nearest, core::distance(point, test::holeCentre(hole)));
        }
        ASSERT_LT(nearest, 1.5 * limits.pitch) << "point " << i;
    }
}

TEST(HoleLatticeLayout, ClosedShellWithoutObstaclesGetsFullSizeHolesOnly)
{
    auto sphere = triangulateWithNormals(corpus::sphere(60.0, 40, 80));
    HsdHoleParams params = latticeParams();
    // Without open edges, seat samples or an allowed set there is no obstacle to measure from, and
    // the radius law gives the full 2 mm at infinite clearance, so the radii are compared exactly.
    const auto holes = layoutLatticeHoles(sphere, params, nullptr);
    ASSERT_GT(holes.size(), 200u);
    for (const PatternPoint& hole : holes) {
        ASSERT_EQ(hole.radius, 2.0);
    }
    EXPECT_EQ(test::bridgeViolation(holes, 2.0), "");
}

TEST(HoleLatticeLayout, ParameterClampingGivesTheSameLayoutAsTheClampedParameters)
{
    auto dome = test::holeTestDome();
    struct Case {
        const char* what;
        HsdHoleParams given;
        HsdHoleParams clamped;
    };
    HsdHoleParams swapped = latticeParams();
    swapped.minRadiusMm = 2.5;
    swapped.maxRadiusMm = 1.5;
    HsdHoleParams ordered = swapped;
    ordered.minRadiusMm = 1.5;
    ordered.maxRadiusMm = 2.5;
    HsdHoleParams negative = latticeParams();
    negative.bridgeGapMm = -3.0;
    negative.borderOffsetMm = -1.0;
    HsdHoleParams zero = negative;
    zero.bridgeGapMm = 0.0;
    zero.borderOffsetMm = 0.0;
    const Case cases[] = {{"swapped radii", swapped, ordered}, {"negative gap and border", negative, zero}};
    for (const Case& c : cases) {
        const auto given = layoutLatticeHoles(dome, c.given, nullptr);
        // Two empty layouts would compare equal, so the result must be shown to hold holes first.
        EXPECT_FALSE(given.empty()) << c.what;
        EXPECT_TRUE(test::sameHoles(given, layoutLatticeHoles(dome, c.clamped, nullptr))) << c.what;
    }

    HsdHoleParams noFalloff = latticeParams();
    noFalloff.falloffMm = 0.0;
    // The zero falloff is raised to 1e-6, so the radius jumps to full size just past the border.
    // Centres already sit at least 1 mm beyond it, hence no hole smaller than 2 mm is expected.
    const auto flat = layoutLatticeHoles(dome, noFalloff, nullptr);
    ASSERT_FALSE(flat.empty());
    for (const PatternPoint& hole : flat) {
        ASSERT_EQ(hole.radius, 2.0);
    }
}

TEST(HoleLatticeLayout, StaysInsideTheAllowedCellsAndClearOfTheCellsOutside)
{
    auto dome = test::holeTestDome();
    const HsdHoleParams params = latticeParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const auto allowed = test::capCells(dome, {0.0, 0.6, 1.0}, 30.0);
    const auto holes = layoutLatticeHoles(dome, params, &allowed);
    ASSERT_GT(holes.size(), 30u);
    const auto outside = test::centroidsOutside(dome, allowed);
    const core::Vec3 axis = core::normalized({0.0, 0.6, 1.0});
    for (const PatternPoint& hole : holes) {
        const core::Vec3 centre = test::holeCentre(hole);
        // The edge of the allowed set acts as an obstacle through the centroids of the cells
        // outside it, so holes near the edge of the cap keep the same clearance as at an open rim.
        ASSERT_GE(test::distanceToPoints(centre, outside), limits.eligibleClearance() - 1e-9);
        ASSERT_GT(core::dot(core::normalized(centre), axis), std::cos(30.0 * 3.14159265358979 / 180.0));
    }
    EXPECT_EQ(test::bridgeViolation(holes, limits.gap), "");

    // An empty set and a null pointer mean opposite things: null lays holes over the whole
    // surface, while an empty set allows no cell and gives no hole.
    const std::unordered_set<vtkIdType> none;
    EXPECT_TRUE(layoutLatticeHoles(dome, params, &none).empty());
}

TEST(HoleLatticeLayout, KeepsClearOfTheLockSeatSamples)
{
    auto dome = test::holeTestDome();
    HsdHoleParams params = latticeParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const auto seats = latticeSeatSamples();
    std::vector<core::Vec3> seatPoints(seats.begin(), seats.end());

    // A run without seat samples comes first as a control. It shows that more than 10 holes would
    // fall too close to the seat, so the later check cannot pass merely because the lattice
    // happened to miss it.
    const auto free = layoutLatticeHoles(dome, params, nullptr);
    int onSeat = 0;
    for (const PatternPoint& hole : free) {
        onSeat += test::distanceToPoints(test::holeCentre(hole), seatPoints) < limits.eligibleClearance() ? 1 : 0;
    }
    ASSERT_GT(onSeat, 10); // the seat lies where holes would go

    params.seatSamplePoints = seats;
    const auto holes = layoutLatticeHoles(dome, params, nullptr);
    ASSERT_GT(holes.size(), 500u);
    for (const PatternPoint& hole : holes) {
        const double clearance = test::distanceToPoints(test::holeCentre(hole), seatPoints);
        ASSERT_GE(clearance, limits.eligibleClearance() - 1e-9);
    }
}

TEST(HoleLatticeLayout, KeepsTheBorderWhenItIsWiderThanTheObstacleGridWouldReach)
{
    // A border of 15 mm with a 4 mm falloff and 1 mm holes: the clearance must still see
    // seat samples 10 mm away.
    auto dome = test::holeTestDome();
    HsdHoleParams params = latticeParams();
    params.minRadiusMm = 0.5;
    params.maxRadiusMm = 1.0;
    params.bridgeGapMm = 1.0;
    params.falloffMm = 4.0;
    params.borderOffsetMm = 15.0;
    params.seatSamplePoints = latticeSeatSamples();
    const std::vector<core::Vec3> seatPoints(params.seatSamplePoints.begin(), params.seatSamplePoints.end());
    const auto holes = layoutLatticeHoles(dome, params, nullptr);
    ASSERT_GT(holes.size(), 100u);
    for (const PatternPoint& hole : holes) {
        // The bound is the 15 mm border plus the 0.5 mm smallest radius. A search reaching only as
        // far as the falloff and hole size would miss the samples in between and place holes too
        // close.
        ASSERT_GE(test::distanceToPoints(test::holeCentre(hole), seatPoints), 15.5 - 1e-9);
    }
}

TEST(HoleLatticeLayout, KeepsItsGuaranteesOnAScanLikeHelmet)
{
    auto scan = test::holeTestScanHelmet();
    const HsdHoleParams params = latticeParams();
    const HoleLayoutLimits limits = HoleLayoutLimits::from(params);
    const auto holes = layoutLatticeHoles(scan, params, nullptr);
    ASSERT_GT(holes.size(), 300u);
    EXPECT_EQ(test::bridgeViolation(holes, limits.gap), "");
    const auto edges = test::openEdgeSegments(scan);
    int onLoosePart = 0;
    for (const PatternPoint& hole : holes) {
        const core::Vec3 centre = test::holeCentre(hole);
        const double clearance = test::distanceToSegments(centre, edges);
        ASSERT_GE(clearance, limits.eligibleClearance() - 1e-9);
        ASSERT_NEAR(hole.radius, limits.radiusAt(clearance), 1e-9);
        // Counts centres within 21 mm of (160, 0, 20), where the second shell lies; a layout
        // started on only one connected piece would leave this at zero.
        onLoosePart += core::distance(centre, {160.0, 0.0, 20.0}) < 21.0 ? 1 : 0;
    }
    EXPECT_GT(onLoosePart, 10); // the second shell gets holes too
}

TEST(HoleLatticeLayout, GivesTheSameHolesEveryTimeAndOnAnyThreadCount)
{
    auto scan = test::holeTestScanHelmet();
    HsdHoleParams params = latticeParams();
    params.seatSamplePoints = latticeSeatSamples();
    const auto allowed = test::capCells(scan, {0.3, 0.0, 1.0}, 50.0);
    const auto first = layoutLatticeHoles(scan, params, &allowed);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(test::sameHoles(first, layoutLatticeHoles(scan, params, &allowed)));
    // Seat samples, an allowed set and a scan-like mesh are combined here so that the comparison
    // covers those paths together. LocalScope applies each thread count and backend only while the
    // lambda runs, then restores the previous setting.
    const std::pair<int, const char*> configs[] = {{1, "Sequential"}, {2, "STDThread"}, {8, "TBB"}};
    for (const auto& [threads, backend] : configs) {
        std::vector<PatternPoint> again;
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads, backend, false},
                                [&] { again = layoutLatticeHoles(scan, params, &allowed); });
        EXPECT_TRUE(test::sameHoles(first, again)) << threads << " threads on " << backend;
    }
}

TEST(HoleLayoutDispatch, PicksThePatternAndLaysOutRegionsOneAfterAnother)
{
    auto dome = test::holeTestDome();
    HsdHoleParams params = latticeParams();
    const auto front = test::capCells(dome, {0.0, 1.0, 0.5}, 20.0);
    const auto back = test::capCells(dome, {0.0, -1.0, 0.5}, 20.0);
    std::unordered_set<vtkIdType> both = front;
    both.insert(back.begin(), back.end());

    EXPECT_TRUE(
        test::sameHoles(computeHoleLayout(dome, params, nullptr, {}), layoutLatticeHoles(dome, params, nullptr)));
    // The lattice ignores how the cells are split into regions: front and back together give the
    // same holes as one run over their union. The spiral below instead starts anew in each region.
    EXPECT_TRUE(test::sameHoles(computeHoleLayout(dome, params, &both, {front, back}),
                                layoutLatticeHoles(dome, params, &both)));

    params.patternMode = 1;
    EXPECT_TRUE(
        test::sameHoles(computeHoleLayout(dome, params, nullptr, {}), layoutSpiralHoles(dome, params, nullptr)));
    auto expected = layoutSpiralHoles(dome, params, &front);
    const auto backHoles = layoutSpiralHoles(dome, params, &back);
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(backHoles.empty());
    expected.insert(expected.end(), backHoles.begin(), backHoles.end());
    const std::unordered_set<vtkIdType> empty;
    // The result must be the front holes followed by the back holes, in list order, and the empty
    // region between them must add nothing and not stop the run.
    EXPECT_TRUE(test::sameHoles(computeHoleLayout(dome, params, &both, {front, empty, back}), expected));
    // Regions given only as the allowed set are still respected.
    EXPECT_TRUE(test::sameHoles(computeHoleLayout(dome, params, &front, {}), layoutSpiralHoles(dome, params, &front)));
}
