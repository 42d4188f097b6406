/*
 * Cuts whole surfaces along drawn loops and judges the pieces by area, rim, side and topology.
 * Area summed over the pieces shows whether surface was lost, and rimOf and the edge counts show
 * whether the new border is one clean loop. A closed loop separates the mesh into pieces, while an
 * open line with a kerf removes a strip and may leave the mesh in one piece. Calls with unusable
 * input return null or empty results. The last two tests cover the division of uncut cells by a
 * seed point and the repeatability of the cut.
 */
#include "geometry/crop/SplineLoopCut.h"

#include "ScanCorpus.h"
#include "geometry/crop/CropTestMeshes.h"
#include "geometry/crop/CutCellHelpers.h"
#include "geometry/crop/LoopCutField.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <random>

using namespace fendral;
using namespace fendral::geometry::crop;
using namespace crop_test;

namespace {

constexpr double kRadius = 80.0;

// Every point of the piece on one side of z = 0 (within `slack`); +1 above, -1 below, 0 mixed.
int sideOfPlaneZ(vtkPolyData* piece, double slack)
{
    bool above = true;
    bool below = true;
    for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
        const double z = piece->GetPoint(i)[2];
        above = above && z >= -slack;
        below = below && z <= slack;
    }
    // The test for above comes first, so a piece without points, or one lying wholly within the
    // slack, counts as above.
    return above ? 1 : (below ? -1 : 0);
}

// Points of the piece lying within `distance` of another of its points.
int pointsWithinOfAnother(vtkPolyData* piece, double distance)
{
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(piece);
    locator->BuildLocator();
    auto near = vtkSmartPointer<vtkIdList>::New();
    int count = 0;
    for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
        locator->FindPointsWithinRadius(distance, piece->GetPoint(i), near);
        // The search also finds the query point itself, so it takes more than one hit to show a
        // neighbour.
        count += near->GetNumberOfIds() > 1 ? 1 : 0;
    }
    return count;
}

} // namespace

// A scanner's grid has rows of points at one height; a loop drawn at that height runs
// through them. Each side must come out whole: its rim one closed loop, no edge used three
// times, no doubled points, no surface lost (as for a loop between rows).
TEST(SplineLoopCut, ALoopThroughARowOfScanPointsCutsAsCleanlyAsOneBetweenRows)
{
    const double radius = 40.0;
    // This tube has 50 steps along its axis and 120 points round it, the reverse of the argument
    // order of crop_test::openCylinder, and it stands on z = 0. Its rows are therefore 2 apart.
    auto tube = corpus::openCylinder(radius, 100.0, 50, 120);
    // Along the normals only, so every row stays level.
    corpus::addScanNoise(tube, 0.0, 0.15, 9u);
    const double total = polygonArea(tube);
    const corpus::EdgeCounts before = corpus::countEdges(tube);
    // 50 and 52 lie on rows and 51 halfway between two. 50.0003 misses a row by far less than an
    // edge length, which is where sliver triangles and doubled points would appear.
    for (const double height : {50.0, 52.0, 51.0, 50.0003}) {
        const auto pieces = splitMeshByLoop(tube, circleLoop(0.0, 0.0, height, radius), nullptr);
        ASSERT_EQ(pieces.size(), 2u) << "at " << height;
        double sum = 0.0;
        std::int64_t open = 0;
        for (const auto& piece : pieces) {
            sum += polygonArea(piece);
            const corpus::EdgeCounts edges = corpus::countEdges(piece);
            EXPECT_EQ(edges.nonManifold, 0) << "at " << height;
            // Catches points that nearly coincide without being shared. Edge counts alone would
            // not tell such a seam from a real rim.
            EXPECT_EQ(pointsWithinOfAnother(piece, 1e-4), 0) << "at " << height;
            open += edges.boundary;
            EXPECT_EQ(corpus::countPinchVertices(piece), 0) << "at " << height;
            EXPECT_EQ(corpus::countShells(piece), 1) << "at " << height;
        }
        EXPECT_NEAR(sum, total, 1e-3 * total) << "at " << height;
        // Both new rims run round the tube once: at least 120 edges each beyond the old ends.
        EXPECT_GE(open, before.boundary + 2 * 120) << "at " << height;
        EXPECT_TRUE(rimOf(pieces[0]).closed && rimOf(pieces[1]).closed) << "at " << height;
    }
}

TEST(SplineLoopCut, SphereCutAlongItsEquatorGivesTwoHalvesAndOneClosedRim)
{
    auto sphere = icosphere(kRadius, 5);
    auto loop = circleLoop(0.0, 0.0, 0.0, kRadius);
    int lastProgress = -1;
    bool monotonic = true;
    const auto pieces = splitMeshByLoop(sphere, loop, [&](int p) {
        // Progress may repeat a value but must not fall. The split ends its reports at 98, not
        // 100.
        monotonic = monotonic && p >= lastProgress;
        lastProgress = p;
    });
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(lastProgress, 98);
    const double halfArea = 2.0 * vtkMath::Pi() * kRadius * kRadius; // 40,212 mm^2
    int sides = 0;
    for (const auto& piece : pieces) {
        // The tolerance of half a percent also takes in the facets, whose area is a little below
        // that of the true sphere.
        EXPECT_NEAR(polygonArea(piece), halfArea, 0.005 * halfArea);
        const Rim rim = rimOf(piece);
        EXPECT_TRUE(rim.closed);
        EXPECT_NEAR(rim.length, 2.0 * vtkMath::Pi() * kRadius, 0.005 * 2.0 * vtkMath::Pi() * kRadius);
        sides += sideOfPlaneZ(piece, 0.05);
    }
    // One piece above gives 1 and one below gives -1. Two mixed pieces would also add up to 0, so
    // the next check requires the first piece to have a side.
    EXPECT_EQ(sides, 0) << "one piece above the equator, one below";
    EXPECT_NE(sideOfPlaneZ(pieces[0], 0.05), 0);
}

TEST(SplineLoopCut, ScanLikeSphereWithNoiseAndHolesLosesNoSurface)
{
    // Several noise patterns; many small holes, two of them right on the cut line, whose
    // rims pull the projected line off the drawn one.
    for (const unsigned seed : {3u, 7u, 11u}) {
        auto sphere = icosphere(kRadius, 5);
        addRadialNoise(sphere, 0.3, seed);
        // The seed for the holes is fixed, so the three rounds differ in their noise and not in
        // where the holes are.
        auto centres = randomSpherePoints(40, kRadius, 5);
        centres.push_back({kRadius, 0.0, 0.0});
        centres.push_back({0.0, -kRadius, 0.0});
        auto scan = punchHoles(sphere, centres, 3.0);
        // Measured after the holes are punched, so that the sum over the pieces shows what the cut
        // itself loses.
        const double total = polygonArea(scan);
        auto pieces = splitMeshByLoop(scan, circleLoop(0.0, 0.0, 0.0, kRadius), nullptr);
        ASSERT_GE(pieces.size(), 2u) << seed;
        double sum = 0.0;
        for (const auto& piece : pieces) {
            sum += polygonArea(piece);
        }
        EXPECT_NEAR(sum, total, 1e-3 * total) << seed;
        // Overlapping holes can leave small loose scraps, so more than two pieces are allowed.
        // Sorting by area brings the two halves to the front for the checks below.
        std::sort(pieces.begin(), pieces.end(),
                  [](const auto& a, const auto& b) { return polygonArea(a) > polygonArea(b); });
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(polygonArea(pieces[k]), total / 2.0, 0.01 * total) << seed;
            // The slack is wider than for the smooth sphere, because noise and holes move the cut
            // a little away from z = 0.
            EXPECT_NE(sideOfPlaneZ(pieces[k], 0.5), 0) << seed << " piece " << k << " crosses the equator";
        }
        EXPECT_EQ(sideOfPlaneZ(pieces[0], 0.5) + sideOfPlaneZ(pieces[1], 0.5), 0) << seed;
    }
}

TEST(SplineLoopCut, LoopThroughAHoleOfTheScanStillSeparatesTheSides)
{
    // The hole is centred on the equator, so the loop crosses a stretch with no surface under it.
    // The two sides must still come apart there, with no surface lost.
    auto scan = punchHoles(icosphere(kRadius, 5), {{kRadius, 0.0, 0.0}}, 8.0);
    const double total = polygonArea(scan);
    const auto pieces = splitMeshByLoop(scan, circleLoop(0.0, 0.0, 0.0, kRadius), nullptr);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(polygonArea(pieces[0]) + polygonArea(pieces[1]), total, 1e-3 * total);
    EXPECT_EQ(sideOfPlaneZ(pieces[0], 0.05) + sideOfPlaneZ(pieces[1], 0.05), 0);
    EXPECT_NE(sideOfPlaneZ(pieces[0], 0.05), 0);
}

TEST(SplineLoopCut, MeshWithTwoShellsListsTheUntouchedShellAsAPiece)
{
    auto first = icosphere(kRadius, 4);
    // Centred at x = 300 with radius 30, this shell spans 270 to 330 and the first one ends at 80.
    // A lowest x above 200 therefore identifies it.
    auto second = icosphere(30.0, 3, 300.0);
    const double secondArea = polygonArea(second);
    auto both = append(first, second);
    const auto pieces = splitMeshByLoop(both, circleLoop(0.0, 0.0, 0.0, kRadius), nullptr);
    ASSERT_EQ(pieces.size(), 3u);
    int untouched = 0;
    for (const auto& piece : pieces) {
        double bounds[6];
        piece->GetBounds(bounds);
        if (bounds[0] > 200.0) {
            ++untouched;
            // The near-exact area and the equal cell count show that the shell was passed on
            // without being cut.
            EXPECT_NEAR(polygonArea(piece), secondArea, 1e-9 * secondArea);
            EXPECT_EQ(piece->GetNumberOfCells(), second->GetNumberOfCells());
        }
    }
    EXPECT_EQ(untouched, 1);
}

TEST(SplineLoopCut, LoopPartlyOffTheMeshCutsTheCornerItEncloses)
{
    // A circle of radius 30 round the corner of a 100 x 100 sheet: a quarter lies on the sheet.
    auto sheet = flatGrid(100, 1.0);
    // The sheet has its corner at the origin and covers 0 to 100 both ways. The quarter circle of
    // radius 30 inside it has an area of about 707 out of 10000.
    const auto pieces = splitMeshByLoop(sheet, circleLoop(0.0, 0.0, 0.0, 30.0), nullptr);
    ASSERT_EQ(pieces.size(), 2u);
    const double quarterDisc = vtkMath::Pi() * 30.0 * 30.0 / 4.0;
    const double small = std::min(polygonArea(pieces[0]), polygonArea(pieces[1]));
    const double large = std::max(polygonArea(pieces[0]), polygonArea(pieces[1]));
    EXPECT_NEAR(small, quarterDisc, 0.01 * quarterDisc);
    EXPECT_NEAR(small + large, 10000.0, 1e-6 * 10000.0);
}

TEST(SplineLoopCut, OpenLineAcrossACylinderWithAKerfLeavesASlotOfTheKerfWidth)
{
    const double radius = 40.0;
    auto cylinder = openCylinder(radius, 100.0, 360, 100);
    std::vector<std::array<double, 3>> line;
    for (int k = 0; k <= 100; ++k) {
        line.push_back({radius, 0.0, -50.0 + k});
    }
    // The last argument is the kerf, the full width of the strip that is removed: 2.0 takes 1.0 on
    // either side of the line.
    auto result = SplineLoopCutService::cut(cylinder, polyline(line), nullptr, 2.0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(splitIntoConnectedPieces(result).size(), 1u) << "a slot opens the tube, it does not cut it in two";
    double nearestAbove = 1e9;
    double nearestBelow = 1e9;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        const double* p = result->GetPoint(i);
        // The far side of the tube also has points close to y = 0; without this test they would
        // pass for the edges of the slot.
        if (p[0] <= 0.0) {
            continue;
        }
        if (p[1] >= 0.0) {
            nearestAbove = std::min(nearestAbove, p[1]);
        } else {
            nearestBelow = std::min(nearestBelow, -p[1]);
        }
    }
    // The first check measures the whole width and the second that the slot is centred on the
    // line, since a shifted slot could have the right width as well.
    EXPECT_NEAR(nearestAbove + nearestBelow, 2.0, 0.02);
    EXPECT_NEAR(nearestAbove, 1.0, 0.01);
    const double removed = polygonArea(cylinder) - polygonArea(result);
    EXPECT_NEAR(removed, 2.0 * 100.0, 0.02 * 200.0) << "slot 2 mm wide along the 100 mm tube";
}

// A band drawn from one open end of a tube to the other, its two points clicked a little
// inside the rims, slits the tube open (one rim round the whole surface: Euler characteristic
// 1, a disk); one that stops well short of a rim leaves a slot (a third rim: -1).
TEST(SplineLoopCut, ABandClickedJustInsideBothRimsSlitsTheTubeOpen)
{
    const double radius = 40.0;
    auto tube = openCylinder(radius, 100.0, 360, 100);
    corpus::addScanNoise(tube, 0.2, 0.2, 3);
    struct Case {
        const char* name;
        double inside; // of each end from its rim, mm
        std::int64_t euler;
    };
    // A tube has Euler characteristic 0. A slit from rim to rim raises it to 1, and a slot that
    // touches no rim lowers it to -1. Ends up to 4 mm inside still have to be carried to the rim;
    // ends 15 mm inside must stay where they were drawn.
    for (const Case& c : {Case{"on the rims", 0.0, 1}, Case{"1.5 mm inside", 1.5, 1}, Case{"4 mm inside", 4.0, 1},
                          Case{"15 mm inside", 15.0, -1}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::array<double, 3>> line;
        const double from = -50.0 + c.inside;
        const double to = 50.0 - c.inside;
        for (int k = 0; k <= 100; ++k)
            line.push_back({radius, 0.0, from + (to - from) * k / 100.0});
        auto result = SplineLoopCutService::cut(tube, polyline(line), nullptr, 2.0);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(splitIntoConnectedPieces(result).size(), 1u);
        EXPECT_EQ(corpus::eulerCharacteristic(result), c.euler);
        const double removed = polygonArea(tube) - polygonArea(result);
        // The extra 8 leaves room for bands carried on to the rims. At 4 mm inside the line is 92
        // long and 184 is expected; running on to both rims removes about 16 more, within 18.4 +
        // 8.
        EXPECT_NEAR(removed, 2.0 * (to - from), 0.1 * 2.0 * (to - from) + 8.0) << "a 2 mm band along the line";
    }
}

TEST(SplineLoopCut, TooShortLoopsAndMissingInputsMakeNoCut)
{
    auto sphere = icosphere(kRadius, 2);
    // Two points cannot enclose anything or fix a direction of cut, so the line is refused with a
    // null result. The partition below answers the same line with two empty lists.
    EXPECT_EQ(SplineLoopCutService::cut(sphere, polyline({{0, 0, 80}, {0, 80, 0}}), nullptr, 0.0), nullptr);
    EXPECT_EQ(SplineLoopCutService::cut(nullptr, circleLoop(0, 0, 0, kRadius), nullptr, 0.0), nullptr);
    const double seed[3] = {0.0, 0.0, 80.0};
    const CellPartition none = SplineLoopCutService::partitionCells(sphere, polyline({{0, 0, 80}, {0, 80, 0}}), seed);
    EXPECT_TRUE(none.seedSide.empty());
    EXPECT_TRUE(none.otherSide.empty());
    EXPECT_TRUE(splitMeshByLoop(sphere, nullptr, nullptr).empty());
}

TEST(SplineLoopCut, PartitionPutsTheSeedsHemisphereFirst)
{
    auto sphere = icosphere(kRadius, 4);
    // The seed lies 10 above the surface of radius 80, so it need not be a point of the mesh.
    const double north[3] = {0.0, 0.0, 90.0};
    const CellPartition partition = SplineLoopCutService::partitionCells(sphere, circleLoop(0, 0, 0, kRadius), north);
    ASSERT_FALSE(partition.seedSide.empty());
    ASSERT_FALSE(partition.otherSide.empty());
    // The partition lists cell ids of the sphere as it was passed in and cuts no cell, so the side
    // of a cell is judged by the mean height of its corners.
    auto centroidZ = [&](vtkIdType cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        sphere->GetPolys()->GetCellAtId(cell, size, ids);
        double z = 0.0;
        for (vtkIdType j = 0; j < size; ++j) {
            z += sphere->GetPoint(ids[j])[2] / static_cast<double>(size);
        }
        return z;
    };
    for (const vtkIdType cell : partition.seedSide) {
        ASSERT_GT(centroidZ(cell), 0.0);
    }
    for (const vtkIdType cell : partition.otherSide) {
        ASSERT_LT(centroidZ(cell), 0.0);
    }
    EXPECT_TRUE(std::is_sorted(partition.seedSide.begin(), partition.seedSide.end()));
    // The shorter call must return the same ids in the same sorted order, since the two vectors
    // are compared element by element.
    EXPECT_EQ(SplineLoopCutService::cellsOnSeedSide(sphere, circleLoop(0, 0, 0, kRadius), north), partition.seedSide);
}

// The cut of one scan is the same surface every time, point for point, however the threads
// share the work (the tolerances it derives from the scan are summed in a fixed order).
TEST(SplineLoopCut, TheSameScanCutAgainGivesTheSamePiecesPointForPoint)
{
    auto noisy = corpus::sphere(40.0, 50, 90);
    corpus::addScanNoise(noisy, 0.2, 0.3, 5u);
    corpus::HoleLayout layout;
    layout.holeCount = 30;
    layout.ringSteps = 1;
    layout.pinchCount = 2;
    // The scan and the loop are built once and used for all the cuts, so a difference between
    // results can come from the cut alone.
    const auto scan = corpus::withSliversAndNeedles(corpus::punchHoles(noisy, layout, 6u).mesh, 30, 7u);
    const auto loop = circleLoop(0.0, 0.0, 0.0, 40.0);
    const auto cellsOf = [](vtkPolyData* piece) {
        std::vector<vtkIdType> flat;
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        vtkCellArray* polys = piece->GetPolys();
        for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
            // Writes the size before the ids, so two triangles become 3, a, b, c, 3, d, e, f.
            // Without the sizes, different cells could flatten to the same list.
            flat.push_back(n);
            flat.insert(flat.end(), ids, ids + n);
        }
        return flat;
    };
    const auto pointsOf = [](vtkPolyData* piece) {
        std::vector<double> flat(static_cast<std::size_t>(3 * piece->GetNumberOfPoints()));
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            // GetPoint writes three doubles from this place on, which is why the vector is sized
            // at three per point beforehand.
            piece->GetPoint(i, &flat[static_cast<std::size_t>(3 * i)]);
        }
        return flat;
    };
    const auto first = splitMeshByLoop(scan, loop, nullptr);
    ASSERT_GE(first.size(), 2u);
    // One repeat could agree by luck; six give the threads more chances to share the work
    // differently.
    for (int again = 0; again < 6; ++again) {
        const auto next = splitMeshByLoop(scan, loop, nullptr);
        ASSERT_EQ(next.size(), first.size()) << "cut " << again;
        for (std::size_t k = 0; k < first.size(); ++k) {
            // Compares the doubles exactly, with no tolerance. Pieces are matched by index, so
            // their order and the numbering of their points must repeat as well.
            EXPECT_EQ(pointsOf(next[k]), pointsOf(first[k])) << "cut " << again << " piece " << k;
            EXPECT_EQ(cellsOf(next[k]), cellsOf(first[k])) << "cut " << again << " piece " << k;
        }
    }
}
