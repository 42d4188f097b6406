#include "geometry/volume/RimSolid.h"

#include "ScanCorpus.h"
#include "WallTestSupport.h"
#include "geometry/volume/SurfacePreparation.h"
#include "geometry/volume/VolumeBuilder.h"
#include "mesh/geom/WallRays.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::volume;
using fendral::geometry::volume::collectBoundaryEdges;
using fendral::geometry::volume::compactUnusedPoints;
using fendral::geometry::volume::VolumeBuilder;
using fendral::geometry::volume::VolumeBuildInput;
using fendral::geometry::volume::VolumeBuildOutput;
using fendral::geometry::volume::WallNormals;

namespace {

using RimTestVec = std::array<double, 3>;

// The mesh without the cells whose centroid the predicate accepts, unused points dropped.
vtkSmartPointer<vtkPolyData> rimTestWithoutCells(vtkPolyData* mesh, const std::function<bool(const RimTestVec&)>& drop)
{
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        RimTestVec centroid{0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const RimTestVec p = test::pointAt(mesh, ids->GetId(k));
            for (int i = 0; i < 3; ++i) {
                centroid[i] += p[i] / static_cast<double>(ids->GetNumberOfIds());
            }
        }
        if (!drop(centroid)) {
            kept->InsertNextCell(ids);
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(mesh->GetPoints());
    result->SetPolys(kept);
    return compactUnusedPoints(result);
}

// A flat disc around the origin: a centre point and rings of `segments` points.
vtkSmartPointer<vtkPolyData> rimTestDisc(double radius, int rings, int segments)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    for (int r = 1; r <= rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const double angle = 2.0 * M_PI * s / segments;
            points->InsertNextPoint(radius * r / rings * std::cos(angle), radius * r / rings * std::sin(angle), 0.0);
        }
    }
    const auto at = [segments](int r, int s) {
        return static_cast<vtkIdType>(1 + (r - 1) * segments + (s % segments));
    };
    vtkNew<vtkCellArray> polys;
    for (int s = 0; s < segments; ++s) {
        const vtkIdType fan[3] = {0, at(1, s), at(1, s + 1)};
        polys->InsertNextCell(3, fan);
    }
    for (int r = 1; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const vtkIdType a[3] = {at(r, s), at(r + 1, s), at(r + 1, s + 1)};
            const vtkIdType b[3] = {at(r, s), at(r + 1, s + 1), at(r, s + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    }
    auto disc = vtkSmartPointer<vtkPolyData>::New();
    disc->SetPoints(points);
    disc->SetPolys(polys);
    return disc;
}

// A grid square of 2 x half cells with a square hole of 2 x holeHalf cells in its middle.
vtkSmartPointer<vtkPolyData> rimTestHoledSquare(int half, double holeHalf)
{
    return rimTestWithoutCells(corpus::flatGrid(2 * half), [holeHalf](const RimTestVec& c) {
        return std::abs(c[0]) < holeHalf && std::abs(c[1]) < holeHalf;
    });
}

vtkIdType rimTestPointAt(vtkPolyData* mesh, double x, double y)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const RimTestVec p = test::pointAt(mesh, i);
        if (std::abs(p[0] - x) < 1e-6 && std::abs(p[1] - y) < 1e-6) {
            return i;
        }
    }
    return -1;
}

// A flat 20 mm square of 1 mm cells with one more triangle on the middle of its edge x = 10,
// the tooth a scanner's cut leaves on a rim: from that edge out to tip.
vtkSmartPointer<vtkPolyData> rimTestPlateWithTooth(const RimTestVec& tip)
{
    auto plate = corpus::flatGrid(20);
    const vtkIdType a = rimTestPointAt(plate, 10.0, 0.0);
    const vtkIdType b = rimTestPointAt(plate, 10.0, 1.0);
    const vtkIdType t = plate->GetPoints()->InsertNextPoint(tip.data());
    const vtkIdType tooth[3] = {b, a, t};
    plate->GetPolys()->InsertNextCell(3, tooth);
    plate->Modified();
    return plate;
}

// The thinnest wall a closed, outward-facing solid reads by rays: from the middle of each
// triangle against its own normal to the first surface the ray meets (within 30 mm).
double rimTestThinnestRayWall(vtkPolyData* solid)
{
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(solid);
    locator->BuildLocator();
    double thinnest = std::numeric_limits<double>::max();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < solid->GetNumberOfCells(); ++c) {
        solid->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() != 3) {
            continue;
        }
        const RimTestVec p = test::pointAt(solid, ids->GetId(0));
        const RimTestVec q = test::pointAt(solid, ids->GetId(1));
        const RimTestVec r = test::pointAt(solid, ids->GetId(2));
        const RimTestVec u{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const RimTestVec v{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        RimTestVec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 1e-12) {
            continue;
        }
        double from[3];
        double to[3];
        for (int k = 0; k < 3; ++k) {
            const double centre = (p[k] + q[k] + r[k]) / 3.0;
            from[k] = centre - 1e-4 * n[k] / length;
            to[k] = centre - 30.0 * n[k] / length;
        }
        double t = 0.0;
        double hit[3];
        double pcoords[3];
        int subId = 0;
        vtkIdType cell = -1;
        if (locator->IntersectWithLine(from, to, 1e-9, t, hit, pcoords, subId, cell) && cell != c) {
            thinnest = std::min(thinnest, 1e-4 + t * (30.0 - 1e-4));
        }
    }
    return thinnest;
}

void rimTestExpectClosed(vtkPolyData* solid, const char* what)
{
    ASSERT_NE(solid, nullptr) << what;
    const corpus::EdgeCounts edges = corpus::countEdges(solid);
    EXPECT_EQ(edges.boundary, 0) << what;
    EXPECT_EQ(edges.nonManifold, 0) << what;
}

} // namespace

TEST(RimSolid, ParallelSquaresCloseWithOneStripOrOneWallPerEdge)
{
    auto base = corpus::flatGrid(20);
    auto offset = test::translatedCopy(base, 0.0, 0.0, 2.0);
    // 800 triangles per skin and two per edge of the 80 boundary edges.
    for (const bool tapered : {false, true}) {
        const auto solid = buildRimSolid(base, offset, 0.0, 1, tapered);
        const char* what = tapered ? "tapered" : "rounded";
        rimTestExpectClosed(solid, what);
        EXPECT_EQ(solid->GetNumberOfPolys(), 2 * 800 + 2 * 80) << what;
        EXPECT_NEAR(std::abs(corpus::enclosedVolume(solid)), 800.0, 800.0 * 0.02) << what;
        EXPECT_NE(solid->GetPointData()->GetNormals(), nullptr) << what;
    }
}

TEST(RimSolid, RoundedRimBulgesAlongTheRimDirectionAtMidProfile)
{
    // Ring 2 of 4 lies 0.25 x 0.55 x wall off the straight blend: outward across the edge on
    // a loop of 60 mm or more, toward the loop's centroid on a smaller one.
    struct Case {
        double radius;
        int segments;
        double expectedRadialBulge;
    };
    const double wall = 4.0;
    for (const Case c : {Case{20.0, 256, 0.1375 * wall}, Case{5.0, 128, -0.1375 * wall}}) {
        auto base = rimTestDisc(c.radius, 2, c.segments);
        auto offset = test::translatedCopy(base, 0.0, 0.0, wall);
        const auto loops = boundaryEdgeLoops(collectBoundaryEdges(base), base->GetNumberOfPoints());
        ASSERT_EQ(loops.size(), 1u);
        const auto piece = buildRoundedRim(base, offset, loops, 1e-12, 4, 0.5, 4, 0.55);
        ASSERT_NE(piece, nullptr);
        const vtkIdType n = c.segments;
        ASSERT_EQ(piece->GetNumberOfPoints(), 5 * n);
        for (vtkIdType k = 0; k < n; k += 7) {
            const RimTestVec p0 = test::pointAt(piece, k);
            const RimTestVec mid = test::pointAt(piece, 2 * n + k);
            const RimTestVec p1 = test::pointAt(piece, 4 * n + k);
            EXPECT_NEAR(p1[2] - p0[2], wall, 1e-6);
            const double blendRadius = std::hypot((p0[0] + p1[0]) / 2.0, (p0[1] + p1[1]) / 2.0);
            EXPECT_NEAR(std::hypot(mid[0], mid[1]) - blendRadius, c.expectedRadialBulge, 0.01)
                << "radius " << c.radius << " point " << k;
            EXPECT_NEAR(mid[2], (p0[2] + p1[2]) / 2.0, 1e-9);
        }
    }
}

// The loops are not smoothed here: smoothing spreads a square's right-angled corner over
// turns too gentle to lose any bulge.
TEST(RimSolid, CornersOfALargeLoopBulgeLess)
{
    struct Case {
        int cells; // a square of cells x cells mm, perimeter 4 x cells
        bool cornerBulgesLess;
    };
    for (const Case c : {Case{20, true}, Case{14, false}}) {
        SCOPED_TRACE(c.cells);
        auto base = corpus::flatGrid(c.cells);
        auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
        const auto loops = boundaryEdgeLoops(collectBoundaryEdges(base), base->GetNumberOfPoints());
        ASSERT_EQ(loops.size(), 1u);
        const auto piece = buildRoundedRim(base, offset, loops, 1e-12, 0, 0.5, 4, 0.55);
        ASSERT_NE(piece, nullptr);
        const vtkIdType n = piece->GetNumberOfPoints() / 5;
        const double half = c.cells / 2.0;
        double sideBulge = 0.0;
        double cornerBulge = std::numeric_limits<double>::max();
        for (vtkIdType k = 0; k < n; ++k) {
            const RimTestVec p0 = test::pointAt(piece, k);
            const RimTestVec mid = test::pointAt(piece, 2 * n + k);
            const RimTestVec p1 = test::pointAt(piece, 4 * n + k);
            const double bulge = std::hypot(mid[0] - (p0[0] + p1[0]) / 2.0, mid[1] - (p0[1] + p1[1]) / 2.0);
            if (std::abs(p0[0]) < 1e-6 && std::abs(std::abs(p0[1]) - half) < 1e-6) {
                sideBulge = bulge;
            }
            if (std::abs(p0[0]) > half - 1.0 && std::abs(p0[1]) > half - 1.0) {
                cornerBulge = std::min(cornerBulge, bulge);
            }
        }
        EXPECT_NEAR(sideBulge, 0.55, 0.01);
        if (c.cornerBulgesLess) {
            EXPECT_LT(cornerBulge, 0.8 * sideBulge);
        } else {
            EXPECT_GT(cornerBulge, 0.9 * sideBulge);
        }
    }
}

TEST(RimSolid, AcrossANarrowInletEachSideBulgesUnderAThirdOfItsWidth)
{
    // A disc of 20 mm with a slot 1.0-1.3 mm wide cut 4 mm in from its rim: each point of its
    // sides bulges by under 0.3 x its distance to the other side; the rest of the rim by the
    // full 0.25 x 0.55 x wall.
    const double wall = 4.0;
    auto base = rimTestWithoutCells(rimTestDisc(20.0, 40, 256),
                                    [](const RimTestVec& c) { return c[0] > 16.0 && std::abs(c[1]) < 0.6; });
    auto offset = test::translatedCopy(base, 0.0, 0.0, wall);
    const auto loops = boundaryEdgeLoops(collectBoundaryEdges(base), base->GetNumberOfPoints());
    ASSERT_EQ(loops.size(), 1u);
    const auto piece = buildRoundedRim(base, offset, loops, 1e-12, 4, 0.5, 4, 0.55);
    ASSERT_NE(piece, nullptr);
    const vtkIdType n = piece->GetNumberOfPoints() / 5;
    double narrowestOnTheRim = std::numeric_limits<double>::max();
    std::vector<std::pair<RimTestVec, double>> sides[2];
    for (vtkIdType k = 0; k < n; ++k) {
        const RimTestVec p0 = test::pointAt(piece, k);
        const RimTestVec mid = test::pointAt(piece, 2 * n + k);
        const RimTestVec p1 = test::pointAt(piece, 4 * n + k);
        const double bulge = std::hypot(mid[0] - (p0[0] + p1[0]) / 2.0, mid[1] - (p0[1] + p1[1]) / 2.0);
        if (p0[0] > 17.0 && p0[0] < 19.0 && std::abs(p0[1]) < 1.0) {
            sides[p0[1] > 0.0 ? 1 : 0].emplace_back(p0, bulge);
        } else if (std::hypot(p0[0], p0[1]) > 19.5 && p0[0] < 0.0) {
            narrowestOnTheRim = std::min(narrowestOnTheRim, bulge);
        }
    }
    ASSERT_GT(sides[0].size(), 2u);
    ASSERT_GT(sides[1].size(), 2u);
    for (int side = 0; side < 2; ++side) {
        for (const auto& [p0, bulge] : sides[side]) {
            double across = std::numeric_limits<double>::max();
            for (const auto& other : sides[1 - side]) {
                across = std::min(across, std::hypot(other.first[0] - p0[0], other.first[1] - p0[1]));
            }
            ASSERT_LT(across, 1.5);
            EXPECT_LE(bulge, 0.3 * across + 0.01) << p0[0] << " " << p0[1] << ", " << across << " mm across";
        }
    }
    EXPECT_NEAR(narrowestOnTheRim, 0.55, 0.02);
}

TEST(RimSolid, RimsFacingEachOtherAcrossACutEachBulgeAQuarterOfTheGapAtMost)
{
    // Two 20 mm squares 0.8 mm apart (the two sides of a seam cut), a 4 mm wall: the full bulge
    // of 0.25 x 0.55 x 4 = 0.55 on each side would close the gap and cross; each facing side
    // keeps to 0.2, the far sides bulge fully, and the solid has no crossing pair.
    const double wall = 4.0;
    auto base = corpus::twoShells(test::translatedCopy(corpus::flatGrid(20), -10.4, 0.0, 0.0),
                                  test::translatedCopy(corpus::flatGrid(20), 10.4, 0.0, 0.0));
    auto offset = test::translatedCopy(base, 0.0, 0.0, wall);
    const auto loops = boundaryEdgeLoops(collectBoundaryEdges(base), base->GetNumberOfPoints());
    ASSERT_EQ(loops.size(), 2u);
    auto rimBase = test::translatedCopy(base, 0.0, 0.0, 0.0);
    auto rimOffset = test::translatedCopy(offset, 0.0, 0.0, 0.0);
    const auto piece = buildRoundedRim(rimBase, rimOffset, loops, 1e-12, 4, 0.5, 4, 0.55);
    ASSERT_NE(piece, nullptr);
    double facing = 0.0;
    double farthestOut = 0.0;
    vtkIdType first = 0;
    for (const RimLoop& loop : loops) {
        const auto n = static_cast<vtkIdType>(loop.size());
        for (vtkIdType k = 0; k < n; ++k) {
            const RimTestVec p0 = test::pointAt(piece, first + k);
            const RimTestVec mid = test::pointAt(piece, first + 2 * n + k);
            const double across = std::abs(mid[0]) - std::abs(p0[0]);
            if (std::abs(p0[1]) > 3.0 && std::abs(p0[1]) < 7.0) {
                if (std::abs(std::abs(p0[0]) - 0.4) < 0.05) {
                    facing = std::max(facing, -across);
                } else if (std::abs(std::abs(p0[0]) - 20.4) < 0.05) {
                    farthestOut = std::max(farthestOut, across);
                }
            }
        }
        first += 5 * n;
    }
    EXPECT_GT(facing, 0.1) << "the facing sides bulge into the cut";
    EXPECT_LE(facing, 0.25 * 0.8 + 0.01);
    EXPECT_NEAR(farthestOut, 0.55, 0.02);

    const auto solid = buildRimSolid(base, offset, 0.55, 8, false);
    rimTestExpectClosed(solid, "two squares");
    EXPECT_EQ(corpus::countShells(solid), 2);
    EXPECT_EQ(mesh::detectSelfIntersections(solid, {}).intersectingPairs, 0);
}

TEST(RimSolid, FairingSmoothsTheRowsNearTheRimAndLeavesTheRestAsItIs)
{
    // A 40 mm square whose points carry 0.3 mm of noise across it, and its partner 4 mm above.
    auto base = corpus::flatGrid(40);
    for (vtkIdType i = 0; i < base->GetNumberOfPoints(); ++i) {
        RimTestVec p = test::pointAt(base, i);
        p[2] = 0.3 * std::sin(12.9898 * static_cast<double>(i));
        base->GetPoints()->SetPoint(i, p.data());
    }
    auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
    auto faired = test::translatedCopy(base, 0.0, 0.0, 0.0);
    auto fairedOffset = test::translatedCopy(offset, 0.0, 0.0, 0.0);
    fairRimBands(faired, fairedOffset, 3.0, 10);
    double roughBefore = 0.0;
    double roughAfter = 0.0;
    for (vtkIdType i = 0; i < base->GetNumberOfPoints(); ++i) {
        const RimTestVec p = test::pointAt(base, i);
        const RimTestVec q = test::pointAt(faired, i);
        const RimTestVec o = test::pointAt(fairedOffset, i);
        const double fromRim = 20.0 - std::max(std::abs(p[0]), std::abs(p[1]));
        if (fromRim < 1e-9 || fromRim > 3.0 + 1e-9) {
            ASSERT_EQ(q, p) << "on the rim or beyond the band " << i;
            ASSERT_EQ(o, test::pointAt(offset, i)) << i;
        } else if (fromRim < 1.5) {
            roughBefore += p[2] * p[2];
            roughAfter += q[2] * q[2];
            EXPECT_NEAR(o[2] - q[2], 4.0, 1e-9) << "the partners move alike " << i;
        }
    }
    EXPECT_LT(roughAfter, 0.25 * roughBefore);
}

TEST(RimSolid, TaperFallsOffTwiceAsSlowlyFromTheMainLoop)
{
    // 40 mm square with a 12 mm hole, wall 4: the cap is min(depth 2, 0.4 x 4) = 1.6; it falls
    // by half the path length from the outer (main) loop and by the full length from the hole.
    auto base = rimTestHoledSquare(20, 6.0);
    auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
    const auto edges = collectBoundaryEdges(base);
    const RimLoopSelection selection = selectTaperLoops(base, boundaryEdgeLoops(edges, base->GetNumberOfPoints()));
    ASSERT_EQ(selection.main.size(), 1u);
    ASSERT_EQ(selection.other.size(), 1u);
    EXPECT_EQ(selection.main.front().size(), 160u);
    EXPECT_EQ(selection.other.front().size(), 48u);
    taperTowardRim(base, offset, selection.other, selection.main, edges, 2.0, 2.0);
    struct Case {
        double y;
        double drawn;
    };
    for (const Case c : {Case{-20.0, 1.6}, Case{-19.0, 1.1}, Case{-18.0, 0.6}, Case{-17.0, 0.1}, Case{-16.0, 0.0},
                         Case{-6.0, 1.6}, Case{-7.0, 0.6}, Case{-8.0, 0.0}}) {
        const vtkIdType id = rimTestPointAt(base, 0.0, c.y);
        ASSERT_GE(id, 0);
        EXPECT_NEAR(test::pointAt(base, id)[2], c.drawn, 1e-9) << c.y;
        EXPECT_NEAR(test::pointAt(offset, id)[2], 4.0 - c.drawn, 1e-9) << c.y;
    }
}

TEST(RimSolid, NarrowHoleCapsItsTaperAtItsNeckWidth)
{
    // A 6 mm hole: its sides face each other within the search radius 1.6 / 0.175, so its rim
    // gets 0.175 x 6 = 1.05 instead of the cap.
    auto base = rimTestHoledSquare(20, 3.0);
    auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
    const auto edges = collectBoundaryEdges(base);
    const RimLoopSelection selection = selectTaperLoops(base, boundaryEdgeLoops(edges, base->GetNumberOfPoints()));
    taperTowardRim(base, offset, selection.other, selection.main, edges, 2.0, 2.0);
    const vtkIdType id = rimTestPointAt(base, 0.0, -3.0);
    ASSERT_GE(id, 0);
    EXPECT_NEAR(test::pointAt(base, id)[2], 0.175 * 6.0, 1e-9);
}

TEST(RimSolid, LoopNeckWidthsFindChordsAcrossTheLoop)
{
    // A 40 x 3 rectangle sampled every millimetre along its long sides.
    std::vector<RimPoint> loop;
    for (int x = 0; x <= 40; ++x) {
        loop.push_back({static_cast<double>(x), 0.0, 0.0});
    }
    for (int y = 1; y <= 2; ++y) {
        loop.push_back({40.0, static_cast<double>(y), 0.0});
    }
    for (int x = 40; x >= 0; --x) {
        loop.push_back({static_cast<double>(x), 3.0, 0.0});
    }
    for (int y = 2; y >= 1; --y) {
        loop.push_back({0.0, static_cast<double>(y), 0.0});
    }
    const double none = std::numeric_limits<double>::max();
    const std::vector<double> widths = loopNeckWidths(loop, 5.0);
    ASSERT_EQ(widths.size(), loop.size());
    EXPECT_EQ(widths[20], 3.0);
    EXPECT_EQ(widths[41 + 2 + 20], 3.0);
    // Too small a radius, too few points.
    EXPECT_EQ(loopNeckWidths(loop, 2.9)[20], none);
    const std::vector<RimPoint> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const double w : loopNeckWidths(square, 10.0)) {
        EXPECT_EQ(w, none);
    }
}

TEST(RimSolid, TaperLoopsArePerComponentAndIrregularLoopsAreIgnored)
{
    auto first = rimTestHoledSquare(20, 6.0);
    auto second = test::translatedCopy(rimTestHoledSquare(15, 3.0), 100.0, 0.0, 0.0);
    auto both = corpus::twoShells(first, second);
    const RimLoopSelection twoPieces =
        selectTaperLoops(both, boundaryEdgeLoops(collectBoundaryEdges(both), both->GetNumberOfPoints()));
    ASSERT_EQ(twoPieces.main.size(), 2u);
    ASSERT_EQ(twoPieces.other.size(), 2u);
    std::vector<std::size_t> mainSizes = {twoPieces.main[0].size(), twoPieces.main[1].size()};
    std::sort(mainSizes.begin(), mainSizes.end());
    EXPECT_EQ(mainSizes, (std::vector<std::size_t>{120u, 160u}));

    // A strip whose top is one 20 mm edge over 20 bottom edges of 1 mm.
    vtkNew<vtkPoints> points;
    for (int i = 0; i <= 20; ++i) {
        points->InsertNextPoint(i, 0.0, 0.0);
    }
    const vtkIdType topLeft = points->InsertNextPoint(0.0, 1.0, 0.0);
    const vtkIdType topRight = points->InsertNextPoint(20.0, 1.0, 0.0);
    vtkNew<vtkCellArray> polys;
    for (vtkIdType i = 0; i < 20; ++i) {
        const vtkIdType tri[3] = {i, i + 1, i < 10 ? topLeft : topRight};
        polys->InsertNextCell(3, tri);
    }
    const vtkIdType bridge[3] = {10, topRight, topLeft};
    polys->InsertNextCell(3, bridge);
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    const auto loops = boundaryEdgeLoops(collectBoundaryEdges(strip), strip->GetNumberOfPoints());
    ASSERT_EQ(loops.size(), 1u);
    const RimLoopSelection irregular = selectTaperLoops(strip, loops);
    EXPECT_TRUE(irregular.main.empty());
    EXPECT_TRUE(irregular.other.empty());
    // Its edges still get walls.
    const auto solid = buildRimSolid(strip, test::translatedCopy(strip, 0.0, 0.0, 1.0), 0.5, 2, true);
    rimTestExpectClosed(solid, "irregular strip");
    EXPECT_EQ(solid->GetNumberOfPolys(), 2 * 21 + 2 * 23);
}

TEST(RimSolid, BoundaryOutsideClosedLoopsGetsStraightWalls)
{
    // Three triangles on one edge: two of the four boundary points end three boundary edges
    // each, so one chain of the boundary stays open. Its edges get walls, the closed loop a rim.
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    points->InsertNextPoint(5, 8, 0);
    points->InsertNextPoint(5, -8, 0);
    points->InsertNextPoint(5, 0, 8);
    vtkNew<vtkCellArray> polys;
    const vtkIdType first[3] = {0, 1, 2};
    const vtkIdType second[3] = {1, 0, 3};
    const vtkIdType third[3] = {0, 1, 4};
    polys->InsertNextCell(3, first);
    polys->InsertNextCell(3, second);
    polys->InsertNextCell(3, third);
    auto fin = vtkSmartPointer<vtkPolyData>::New();
    fin->SetPoints(points);
    fin->SetPolys(polys);
    const auto edges = collectBoundaryEdges(fin);
    ASSERT_EQ(edges.size(), 6u);
    const auto loops = boundaryEdgeLoops(edges, 5);
    std::size_t loopEdges = 0;
    for (const RimLoop& loop : loops) {
        loopEdges += loop.size();
    }
    ASSERT_LT(loopEdges, edges.size());
    const int rings = 2;
    const auto solid = buildRimSolid(fin, test::translatedCopy(fin, 0.0, 0.0, 1.0), 0.0, rings, false);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->GetNumberOfPolys(),
              static_cast<vtkIdType>(2 * 3 + 2 * rings * loopEdges + 2 * (edges.size() - loopEdges)));
}

// A rim triangle that hangs down from the skin's edge against the straight wall (the lip of a
// scan's cut) closed with it in a knife edge: the helmet's wall read 0.09 mm there. The folded
// tooth goes from both skins and the wall stands at the plate's edge; a tooth in the plate's
// own plane stays and gets its walls.
TEST(RimSolid, StraightWallsLeaveNoKnifeEdgeOnARimTriangleFoldedAgainstThem)
{
    struct Case {
        const char* what;
        RimTestVec tip;
        vtkIdType skinTriangles;
    };
    const Case cases[] = {
        {"folded down against the wall", {10.3, 0.5, -1.5}, 800},
        {"in the plate's plane", {10.5, 0.5, 0.0}, 801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto base = rimTestPlateWithTooth(c.tip);
        auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
        const auto solid = buildRimSolid(base, offset, 0.0, 1, true, nullptr, RimSmoothing::skinsAsBuilt);
        rimTestExpectClosed(solid, c.what);
        const vtkIdType rimEdges = c.skinTriangles == 800 ? 80 : 81;
        EXPECT_EQ(solid->GetNumberOfPolys(), 2 * c.skinTriangles + 2 * rimEdges);
        EXPECT_GE(rimTestThinnestRayWall(solid), 0.99 * 4.0);
    }
    // Nothing else of the skins moves: the inputs keep their tooth.
    auto base = rimTestPlateWithTooth({10.3, 0.5, -1.5});
    auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
    EXPECT_EQ(trimFoldedRimTriangles(base, offset, 45.0, 6), 1);
    EXPECT_EQ(base->GetNumberOfPolys(), 800);
    EXPECT_EQ(offset->GetNumberOfPolys(), 800);
    EXPECT_EQ(trimFoldedRimTriangles(base, offset, 45.0, 6), 0);
}

namespace {

// The plate with a closed fan of 24 triangles standing on edge on its corner (10, 10): the
// fan's middle is a copy of the corner, as a scan's pinch vertex comes split.
vtkSmartPointer<vtkPolyData> rimTestPlateWithFanOnItsCorner()
{
    auto base = corpus::flatGrid(20);
    vtkPoints* points = base->GetPoints();
    const vtkIdType middle = points->InsertNextPoint(10.0, 10.0, 0.0);
    const int ring = 24;
    const vtkIdType first = points->GetNumberOfPoints();
    for (int k = 0; k < ring; ++k) {
        const double angle = 2.0 * M_PI * k / ring + 0.3;
        const double along = std::cos(angle) / std::sqrt(2.0);
        points->InsertNextPoint(10.0 + along, 10.0 - along, std::sin(angle));
    }
    for (int k = 0; k < ring; ++k) {
        const vtkIdType fan[3] = {middle, first + k, first + (k + 1) % ring};
        base->GetPolys()->InsertNextCell(3, fan);
    }
    base->Modified();
    return base;
}

// The plate with its rim point (10, 0) in two copies 0.014 mm apart (well within what the solid
// merges): the triangles above the line to (9, 0) take the copy, and a sliver from that line
// spans the two on the rim. Its open edge runs up out of the plate, so the skin seems folded
// against the wall across it.
vtkSmartPointer<vtkPolyData> rimTestPlateWithSliverBetweenCopies()
{
    auto base = corpus::flatGrid(20);
    vtkPoints* points = base->GetPoints();
    const vtkIdType corner = rimTestPointAt(base, 10.0, 0.0);
    const vtkIdType inner = rimTestPointAt(base, 9.0, 0.0);
    const vtkIdType above = rimTestPointAt(base, 10.0, 1.0);
    const vtkIdType copy = points->InsertNextPoint(10.0 + 1e-5, 0.0, 1e-5);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    mesh::forEachCell(base->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        std::vector<vtkIdType> cell(ids, ids + size);
        if (std::find(cell.begin(), cell.end(), above) != cell.end()) {
            std::replace(cell.begin(), cell.end(), corner, copy);
        }
        polys->InsertNextCell(size, cell.data());
    });
    const vtkIdType sliver[3] = {inner, corner, copy};
    polys->InsertNextCell(3, sliver);
    base->SetPolys(polys);
    return base;
}

} // namespace

// A scan comes to the rim solid with points in copies, which the solid merges again; trimming
// judges the rim the solid gets. Dropping the fan's triangle would bring the fan's middle onto
// its rim, and six rounds would eat only part of the fan: the merged corner would carry the
// plate's walls and the fan's on one edge. Dropping the sliver, which the merge takes away on
// its own, would open both its long sides, and they merge into one edge of two triangles and
// two walls.
TEST(RimSolid, TrimmingJudgesTheRimByThePointsTheSolidMerges)
{
    struct Case {
        const char* what;
        vtkSmartPointer<vtkPolyData> base;
    };
    const Case cases[] = {
        {"fan on the corner", rimTestPlateWithFanOnItsCorner()},
        {"sliver between copies of a rim point", rimTestPlateWithSliverBetweenCopies()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(corpus::countEdges(c.base).nonManifold, 0);
        auto offset = test::translatedCopy(c.base, 0.0, 0.0, 4.0);
        const vtkIdType triangles = c.base->GetNumberOfPolys();
        auto trimmedBase = test::translatedCopy(c.base, 0.0, 0.0, 0.0);
        auto trimmedOffset = test::translatedCopy(offset, 0.0, 0.0, 0.0);
        EXPECT_EQ(trimFoldedRimTriangles(trimmedBase, trimmedOffset, 45.0, 6), 0);
        EXPECT_EQ(trimmedBase->GetNumberOfPolys(), triangles);
        const auto solid = buildRimSolid(c.base, offset, 0.0, 1, true, nullptr, RimSmoothing::skinsAsBuilt);
        rimTestExpectClosed(solid, c.what);
    }
}

TEST(RimSolid, InputsAreNotChanged)
{
    auto base = rimTestHoledSquare(20, 6.0);
    auto offset = test::translatedCopy(base, 0.0, 0.0, 4.0);
    auto baseBefore = test::translatedCopy(base, 0.0, 0.0, 0.0);
    auto offsetBefore = test::translatedCopy(offset, 0.0, 0.0, 0.0);
    for (const bool tapered : {false, true}) {
        ASSERT_NE(buildRimSolid(base, offset, 0.55, 3, tapered), nullptr);
        for (vtkIdType i = 0; i < base->GetNumberOfPoints(); ++i) {
            ASSERT_EQ(test::pointAt(base, i), test::pointAt(baseBefore, i));
            ASSERT_EQ(test::pointAt(offset, i), test::pointAt(offsetBefore, i));
        }
    }
    EXPECT_EQ(buildRimSolid(base, rimTestDisc(5.0, 2, 8), 0.55, 3, false), nullptr);
    EXPECT_EQ(buildRimSolid(nullptr, offset, 0.55, 3, false), nullptr);
}

// A noisy head-sized cap with slivers, small holes and pinched holes, thickened by 3 mm.
VolumeBuildOutput rimTestScanLikeCapSkins()
{
    auto sphere = corpus::sphere(70.0, 90, 180);
    corpus::addScanNoise(sphere, 0.3, 0.2, 21);
    auto slivered = corpus::withSliversAndNeedles(sphere, 150, 4);
    corpus::HoleLayout layout;
    layout.holeCount = 12;
    layout.ringSteps = 2;
    layout.pinchCount = 2;
    auto holed = corpus::punchHoles(slivered, layout, 17).mesh;
    auto cap = rimTestWithoutCells(holed, [](const RimTestVec& c) { return c[2] < -10.0; });
    VolumeBuildInput input;
    input.surface = cap;
    input.thickness = 3.0;
    input.normals = WallNormals::neighbourhood;
    return VolumeBuilder::build(input);
}

TEST(RimSolid, ScanLikeShellBecomesOneClosedSolid)
{
    const VolumeBuildOutput skins = rimTestScanLikeCapSkins();
    ASSERT_NE(skins.outer, nullptr);
    for (const bool tapered : {false, true}) {
        const auto solid = buildRimSolid(skins.inner, skins.outer, 0.55, 3, tapered);
        ASSERT_NE(solid, nullptr);
        const corpus::EdgeCounts edges = corpus::countEdges(solid);
        EXPECT_EQ(edges.boundary, 0) << tapered;
        EXPECT_EQ(corpus::countShells(solid), 1) << tapered;
        // About the cap's area times the wall: 2 pi R h with h = 80 mm of the 140 mm sphere.
        const double expected = 2.0 * M_PI * 70.0 * 80.0 * 3.0;
        EXPECT_NEAR(std::abs(corpus::enclosedVolume(solid)), expected, 0.1 * expected) << tapered;
    }
}

// The rim solid of a scan-like cap is the same, point for point and cell for cell, whether
// the pool has one thread or several.
TEST(RimSolid, SolidIsTheSameOnOneThreadAndOnSeveral)
{
    const VolumeBuildOutput skins = rimTestScanLikeCapSkins();
    ASSERT_NE(skins.outer, nullptr);
    for (const bool tapered : {false, true}) {
        SCOPED_TRACE(tapered);
        const auto build = [&](int threads, const char* backend) {
            vtkSmartPointer<vtkPolyData> solid;
            vtkSMPTools::LocalScope(vtkSMPTools::Config{threads, backend, false},
                                    [&] { solid = buildRimSolid(skins.inner, skins.outer, 0.55, 3, tapered); });
            return solid;
        };
        const auto one = build(1, "Sequential");
        const auto several = build(4, "TBB");
        ASSERT_NE(one, nullptr);
        ASSERT_NE(several, nullptr);
        ASSERT_EQ(one->GetNumberOfPoints(), several->GetNumberOfPoints());
        ASSERT_EQ(one->GetNumberOfPolys(), several->GetNumberOfPolys());
        for (vtkIdType i = 0; i < one->GetNumberOfPoints(); ++i) {
            ASSERT_EQ(test::pointAt(one, i), test::pointAt(several, i)) << i;
        }
        std::vector<std::vector<vtkIdType>> cellsOfOne;
        mesh::forEachCell(one->GetPolys(),
                          [&](vtkIdType size, const vtkIdType* ids) { cellsOfOne.emplace_back(ids, ids + size); });
        std::size_t cell = 0;
        mesh::forEachCell(several->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
            ASSERT_LT(cell, cellsOfOne.size());
            EXPECT_EQ(std::vector<vtkIdType>(ids, ids + size), cellsOfOne[cell]) << cell;
            ++cell;
        });
    }
}

// Many rings across a thin wall lie closer together than the rings' own smoothing along a
// curved loop and the final smoothing of the whole solid move points: a noisy 35 mm tube with
// a 2.5 mm wall and 32 rings folded its rims over (crossing pairs) and wrinkled them into
// walls of hundredths of a millimetre. Each case stays uncrossed with the wall it was built
// with, and with no bulge the rings lie on the straight blend of the two skins' rims.
TEST(RimSolid, ManyRingsAcrossAThinWallStayUnfolded)
{
    auto tube = corpus::openCylinder(35.0, 120.0, 40, 72);
    corpus::addScanNoise(tube, 0.2, 0.1, 3u);
    VolumeBuildInput input;
    input.surface = tube;
    input.thickness = 2.5;
    const VolumeBuildOutput skins = VolumeBuilder::build(input);
    ASSERT_NE(skins.outer, nullptr);
    for (const double bulge : {0.0, 0.55}) {
        SCOPED_TRACE(bulge);
        const auto solid = buildRimSolid(skins.inner, skins.outer, bulge, 32, false);
        rimTestExpectClosed(solid, "32 rings");
        EXPECT_EQ(mesh::detectSelfIntersections(solid, {}).intersectingPairs, 0);
        const mesh::WallRayFigures wall = mesh::measureWallByRays(solid, 10.0);
        ASSERT_TRUE(wall.measured());
        EXPECT_GE(wall.percentile5Mm, 0.9 * 2.5);
        EXPECT_LE(wall.percentile95Mm, 1.1 * 2.5);
    }
    // No bulge: each inner ring point lies on the smoothstep blend of its two ends.
    const auto loops = boundaryEdgeLoops(collectBoundaryEdges(skins.inner), skins.inner->GetNumberOfPoints());
    ASSERT_EQ(loops.size(), 2u);
    auto base = vtkSmartPointer<vtkPolyData>::New();
    base->DeepCopy(skins.inner);
    auto offset = vtkSmartPointer<vtkPolyData>::New();
    offset->DeepCopy(skins.outer);
    const auto piece = buildRoundedRim(base, offset, loops, 1e-12, 4, 0.5, 32, 0.0);
    ASSERT_NE(piece, nullptr);
    const vtkIdType n = static_cast<vtkIdType>(loops[0].size());
    for (vtkIdType k = 0; k < n; ++k) {
        const RimTestVec p0 = test::pointAt(piece, k);
        const RimTestVec p1 = test::pointAt(piece, 32 * n + k);
        for (int j = 1; j < 32; ++j) {
            const double t = j / 32.0;
            const double s = 3 * t * t - 2 * t * t * t;
            const RimTestVec p = test::pointAt(piece, j * n + k);
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(p[static_cast<std::size_t>(c)],
                            p0[static_cast<std::size_t>(c)] +
                                s * (p1[static_cast<std::size_t>(c)] - p0[static_cast<std::size_t>(c)]),
                            1e-9)
                    << "ring " << j << " point " << k;
            }
        }
    }
}

// The point merge and the orientation pass take most of a large rim build: the percentages
// come from inside them too, rise, end at 100 and change nothing of the solid; a stop asked
// for from inside the merge ends the build without a solid.
TEST(RimSolid, ProgressComesFromInsideTheMergeAndTheOrientationAndAStopThereGivesNothing)
{
    const VolumeBuildOutput skins = rimTestScanLikeCapSkins();
    ASSERT_NE(skins.outer, nullptr);
    for (const RimSmoothing smoothing : {RimSmoothing::skinsAsBuilt, RimSmoothing::wholeSolid}) {
        const auto quiet = buildRimSolid(skins.inner, skins.outer, 0.55, 3, false, nullptr, smoothing);
        ASSERT_NE(quiet, nullptr);
        std::vector<int> heard;
        const auto reported = buildRimSolid(skins.inner, skins.outer, 0.55, 3, false, nullptr, smoothing,
                                            [&heard](int percent) { heard.push_back(percent); });
        ASSERT_NE(reported, nullptr);
        EXPECT_EQ(reported->GetNumberOfPolys(), quiet->GetNumberOfPolys());
        EXPECT_EQ(reported->GetNumberOfPoints(), quiet->GetNumberOfPoints());
        ASSERT_FALSE(heard.empty());
        EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
        EXPECT_EQ(std::adjacent_find(heard.begin(), heard.end()), heard.end()) << "a percentage heard twice";
        EXPECT_EQ(heard.back(), 100);
        const auto within = [&heard](int above, int below) {
            return std::count_if(heard.begin(), heard.end(), [=](int p) { return p > above && p < below; });
        };
        EXPECT_GE(within(10, 55), 1) << "nothing from inside the point merge";
        EXPECT_GE(within(60, 98), 1) << "nothing from inside the orientation pass";

        std::atomic<bool> stop{false};
        const auto stopped = buildRimSolid(skins.inner, skins.outer, 0.55, 3, false, &stop, smoothing,
                                           [&stop](int percent) {
                                               if (percent > 10) {
                                                   stop = true;
                                               }
                                           });
        EXPECT_EQ(stopped, nullptr);
    }
}
