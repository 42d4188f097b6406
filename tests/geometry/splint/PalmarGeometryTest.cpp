#include "ScanCorpus.h"
#include "geometry/splint/PalmarAxis.h"
#include "geometry/splint/PalmarCut.h"
#include "geometry/splint/PalmarCutLine.h"
#include "geometry/splint/PalmarDistanceField.h"
#include "geometry/splint/PalmarLoop.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace fendral;
using namespace fendral::geometry::splint;

namespace {

using Point = std::array<double, 3>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kOuterRadius = 41.5; // curvedPalmPlate(160, 40, 100, 3): mid radius 40, 3 thick

// A point on the outer face of the palm plate at x, angle theta (degrees) from its lowest line.
Point outerPoint(double x, double thetaDeg)
{
    const double t = thetaDeg * kPi / 180.0;
    return {x, kOuterRadius * std::sin(t), 40.0 - kOuterRadius * std::cos(t)};
}

vtkIdType nearestPoint(vtkPolyData* mesh, const Point& p)
{
    vtkIdType best = -1;
    double bestDistance = 1e300;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* q = mesh->GetPoint(i);
        const double d = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The 250k-triangle scan-like plate, its palm direction, region and field, built once.
struct PalmPlate {
    vtkSmartPointer<vtkPolyData> mesh = corpus::scanLikePalmPlate(250, 250, 7);
    PalmarAxisEstimate axis = estimatePalmarAxis(mesh);
    std::array<double, 3> direction = palmarDirection(axis, false);
    vtkSmartPointer<vtkPolyData> region = extractPalmRegion(mesh, direction, 60.0);
    std::vector<double> field = computePalmarDistance(mesh, region);

    static const PalmPlate& get()
    {
        static const PalmPlate plate;
        return plate;
    }
};

// A contour of vertices along a polyline, linked in order (closed: the last to the first).
PalmarContour contourAlong(const std::vector<Point>& points, bool closed)
{
    PalmarContour contour;
    for (const Point& p : points) {
        PalmarContourVertex v;
        v.position = p;
        v.relaxed = p;
        contour.vertices.push_back(v);
    }
    const auto n = static_cast<std::int32_t>(points.size());
    for (std::int32_t i = 0; i + 1 < n || (closed && i < n); ++i) {
        PalmarContourVertex& a = contour.vertices[static_cast<std::size_t>(i)];
        PalmarContourVertex& b = contour.vertices[static_cast<std::size_t>((i + 1) % n)];
        a.neighbours[a.degree++] = (i + 1) % n;
        b.neighbours[b.degree++] = i;
    }
    contour.valid = true;
    return contour;
}

std::vector<Point> straightLine(double length, int vertices, double y = 0.0)
{
    std::vector<Point> points;
    for (int i = 0; i < vertices; ++i) {
        points.push_back({length * i / (vertices - 1), y, 0.0});
    }
    return points;
}

} // namespace

TEST(PalmarKeepValue, BandOfThirtyFivePercentOfTheDepthAroundTheDepth)
{
    struct Case {
        double distance, offset, keep;
    };
    for (const Case& c : {Case{6.5, 0.0, 1.0}, Case{10.0, 0.0, 0.5}, Case{13.5, 0.0, 0.0}, Case{10.0, 0.3, 0.8},
                          Case{30.0, 1.0, 1.0}, Case{0.0, -1.0, 0.0}}) {
        EXPECT_NEAR(palmarKeepValue(10.0, c.distance, c.offset), c.keep, 1e-12) << c.distance << " " << c.offset;
    }
    EXPECT_DOUBLE_EQ(keepBandHalfWidth(10.0), 3.5);
    EXPECT_DOUBLE_EQ(keepBandHalfWidth(0.0), 1e-9);
}

TEST(PalmarDepthSnap, NearestWholeDepthWithACutLineSmallerFirstNeverItself)
{
    struct Case {
        double asked;
        std::set<int> feasible;
        double snapped;
    };
    const std::vector<Case> cases = {
        {12.0, {9, 15}, 9.0}, // equally near: the smaller
        {12.5, {12, 13}, 12.0}, // the tie between 12 and 13 goes to 12
        {12.0, {12}, 0.0}, // the requested depth is never its own candidate
        {12.0, {}, 0.0}, // no line from 1 to 40 mm: none
        {0.2, {1, 40}, 1.0},    {55.0, {39}, 39.0},
    };
    for (const Case& c : cases) {
        std::vector<double> asked;
        const double snapped = nearestFeasibleDepth(c.asked, [&](double d) {
            asked.push_back(d);
            return c.feasible.count(static_cast<int>(d)) > 0;
        });
        EXPECT_DOUBLE_EQ(snapped, c.snapped) << c.asked;
        for (double d : asked) {
            EXPECT_NE(d, c.asked);
            EXPECT_GE(d, 1.0);
            EXPECT_LE(d, 40.0);
        }
    }
}

TEST(PalmarContourPolyline, SampleCountFollowsTheReferenceLengthWithinTwelveAndForty)
{
    // 10 mm with reference 150: spacing 7.5, one sample raised to 12; 600 mm: 80 limited to 40.
    const std::vector<Point> shortSamples = extractContourPolyline(contourAlong(straightLine(10.0, 11), false), 150.0);
    ASSERT_EQ(shortSamples.size(), 12u);
    EXPECT_NEAR(shortSamples.front()[0], 0.0, 1e-12) << "an open line keeps both ends";
    EXPECT_NEAR(shortSamples.back()[0], 10.0, 1e-9);
    EXPECT_EQ(extractContourPolyline(contourAlong(straightLine(600.0, 61), false), 150.0).size(), 40u);
    EXPECT_TRUE(extractContourPolyline(contourAlong(straightLine(10.0, 3), false), 150.0).empty())
        << "a chain of three vertices is no line";
}

TEST(PalmarContourPolyline, AClosedLineBeatsALongerOpenOneAndIsSampledEvenlyWithoutRepeat)
{
    std::vector<Point> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    PalmarContour contour = contourAlong(straightLine(500.0, 51, 100.0), false);
    const PalmarContour loop = contourAlong(square, true);
    const auto offset = static_cast<std::int32_t>(contour.vertices.size());
    for (PalmarContourVertex v : loop.vertices) {
        for (std::int32_t& n : v.neighbours) {
            n = n >= 0 ? n + offset : n;
        }
        contour.vertices.push_back(v);
    }
    const std::vector<Point> samples = extractContourPolyline(contour, 100.0);
    ASSERT_EQ(samples.size(), 12u);
    for (const Point& p : samples) {
        EXPECT_LE(p[1], 10.0 + 1e-9) << "every sample lies on the closed square";
    }
    EXPECT_FALSE(std::abs(samples.back()[0] - samples.front()[0]) < 1e-9 &&
                 std::abs(samples.back()[1] - samples.front()[1]) < 1e-9)
        << "the last sample does not repeat the first";
    for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
        const double step = std::abs(samples[i + 1][0] - samples[i][0]) + std::abs(samples[i + 1][1] - samples[i][1]);
        EXPECT_NEAR(step, 40.0 / 12.0, 1e-9) << "even spacing along the 40 mm loop";
    }
}

// Contours of several pieces, the later ones' links shifted past the earlier ones' vertices.
PalmarContour contourOfPieces(const std::vector<std::vector<Point>>& pieces)
{
    PalmarContour contour;
    contour.valid = true;
    for (const std::vector<Point>& piece : pieces) {
        const auto offset = static_cast<std::int32_t>(contour.vertices.size());
        for (PalmarContourVertex v : contourAlong(piece, false).vertices) {
            for (std::int32_t& n : v.neighbours) {
                n = n >= 0 ? n + offset : n;
            }
            contour.vertices.push_back(v);
        }
    }
    return contour;
}

TEST(PalmarContourPolyline, PiecesRunningFromRimToRimAreJoinedIntoOneLoopAndALineBrokenAtAHoleStaysAlone)
{
    // Two 200 mm lines 60 mm apart, as the cut line along both sides of an open tube; the second
    // runs the same way as the first, so it is taken from its far end.
    const std::vector<Point> sides =
        extractContourPolyline(contourOfPieces({straightLine(200.0, 41, 0.0), straightLine(200.0, 41, 60.0)}), 100.0);
    ASSERT_FALSE(sides.empty());
    int onFirst = 0;
    int onSecond = 0;
    for (const Point& p : sides) {
        onFirst += std::abs(p[1]) < 1e-9 ? 1 : 0;
        onSecond += std::abs(p[1] - 60.0) < 1e-9 ? 1 : 0;
    }
    EXPECT_GT(onFirst, 8) << "the loop runs along the first side";
    EXPECT_GT(onSecond, 8) << "and back along the second";
    EXPECT_NEAR(sides.back()[0], 0.0, 200.0 / 40.0 * 3.0) << "the second side is walked back to the first's start";

    // A 40 x 40 square broken at one corner (a hole) with a short stray line beside it: the
    // square's ends nearly meet, so it stays alone and the stray line is not joined in.
    const std::vector<Point> square = {{1, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}, {0, 1, 0}};
    std::vector<Point> dense;
    for (std::size_t i = 0; i + 1 < square.size(); ++i)
        for (int k = 0; k < 10; ++k)
            dense.push_back({square[i][0] + (square[i + 1][0] - square[i][0]) * k / 10.0,
                             square[i][1] + (square[i + 1][1] - square[i][1]) * k / 10.0, 0.0});
    dense.push_back(square.back());
    const std::vector<Point> broken =
        extractContourPolyline(contourOfPieces({dense, straightLine(20.0, 6, 80.0)}), 100.0);
    ASSERT_FALSE(broken.empty());
    for (const Point& p : broken)
        EXPECT_LE(p[1], 40.0 + 1e-9) << "every sample lies on the broken square";
}

TEST(PalmarAxis, FlatPlateIsThinAlongZAndASphereIsAmbiguous)
{
    const PalmarAxisEstimate flat = estimatePalmarAxis(corpus::flatGrid(20, 1.0));
    ASSERT_TRUE(flat.found);
    EXPECT_NEAR(std::abs(flat.axis[2]), 1.0, 1e-12);
    EXPECT_NEAR(flat.ratio, 0.0, 1e-12);
    const PalmarAxisEstimate ball = estimatePalmarAxis(corpus::sphere(30.0, 40, 80));
    EXPECT_GT(ball.ratio, 0.9);
    auto two = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    two->SetPoints(points);
    EXPECT_FALSE(estimatePalmarAxis(two).found);
    const std::array<double, 3> flipped = palmarDirection(flat, true);
    const std::array<double, 3> plain = palmarDirection(flat, false);
    EXPECT_DOUBLE_EQ(flipped[2], -plain[2]);
}

TEST(PalmarCutShell, KeepFieldAllOneKeepsTheMeshAllZeroNothingAndNoWorkingArraysSurvive)
{
    auto ball = corpus::sphere(30.0, 30, 60);
    const std::array<double, 3> up{0.0, 0.0, -1.0};
    const auto n = static_cast<std::size_t>(ball->GetNumberOfPoints());
    vtkSmartPointer<vtkPolyData> all = cutPalmarShell(ball, up, 60.0, 10.0, std::vector<double>(n, 1.0), {});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->GetNumberOfCells(), ball->GetNumberOfCells());
    EXPECT_FALSE(cutPalmarShell(ball, up, 60.0, 10.0, std::vector<double>(n, 0.0), {}));
    vtkSmartPointer<vtkPolyData> plain = cutPalmarShell(ball, up, 60.0, 10.0, {}, {});
    ASSERT_TRUE(plain);
    for (vtkPolyData* result : {all.Get(), plain.Get()}) {
        EXPECT_FALSE(result->GetPointData()->GetArray("PalmarDist"));
        EXPECT_FALSE(result->GetPointData()->GetArray("RegionId"));
        EXPECT_FALSE(result->GetCellData()->GetArray("RegionId"));
        EXPECT_FALSE(result->GetPointData()->GetScalars());
    }
    EXPECT_FALSE(cutPalmarShell(ball, {0.0, 0.0, 0.0}, 60.0, 10.0, {}, {})) << "no palm region: null";
}

TEST(PalmarCutShell, FragmentsUnderOnePercentOfTheLargestPieceAreDropped)
{
    vtkSmartPointer<vtkPolyData> big = corpus::sphere(30.0, 30, 60); // 3480 cells: threshold 34
    vtkSmartPointer<vtkPolyData> speck = corpus::sphere(1.0, 3, 4); // 16 cells
    vtkSmartPointer<vtkPolyData> piece = corpus::sphere(2.0, 4, 10); // 60 cells
    vtkSmartPointer<vtkPolyData> shell = dropSmallFragments(corpus::twoShells(corpus::twoShells(big, speck), piece));
    EXPECT_EQ(shell->GetNumberOfCells(), big->GetNumberOfCells() + piece->GetNumberOfCells());
    vtkSmartPointer<vtkPolyData> small = corpus::twoShells(corpus::sphere(5.0, 4, 10), speck); // largest 60: t = 0
    EXPECT_EQ(dropSmallFragments(small)->GetNumberOfCells(), small->GetNumberOfCells());
}

TEST(PalmarKeepIslands, ASmallKeptIslandIsCutAndASmallHoleKept)
{
    // A 40 x 40 grid whose left half is within the depth, plus one 2 x 2 patch inside the
    // cut half (kept island) and one inside the kept half (cut hole).
    vtkSmartPointer<vtkPolyData> grid = corpus::flatGrid(40, 1.0);
    const auto n = static_cast<std::size_t>(grid->GetNumberOfPoints());
    std::vector<double> distance(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* p = grid->GetPoint(static_cast<vtkIdType>(i));
        const bool island = std::abs(p[0] - 12.0) <= 0.5 && std::abs(p[1]) <= 0.5;
        const bool hole = std::abs(p[0] + 12.0) <= 0.5 && std::abs(p[1]) <= 0.5;
        distance[i] = (p[0] < 0.0) != (island || hole) ? 2.0 : 20.0;
    }
    std::vector<double> offsets(n, 0.0);
    removeKeepIslands(grid, distance, offsets, 10.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double* p = grid->GetPoint(static_cast<vtkIdType>(i));
        EXPECT_EQ(palmarKeepValue(10.0, distance[i], offsets[i]) >= 0.5, p[0] < 0.0) << p[0] << " " << p[1];
    }
}

TEST(PalmarOnScanLikePlate, TheAxisFindsTheOuterFaceAndTheFieldMeasuresFromIt)
{
    const PalmPlate& plate = PalmPlate::get();
    ASSERT_GT(plate.mesh->GetNumberOfCells(), 240000);
    ASSERT_TRUE(plate.axis.found);
    EXPECT_LT(plate.axis.ratio, 0.6);
    EXPECT_LT(plate.direction[2], -0.95) << "the outer face of the trough's floor is the palm side";
    ASSERT_EQ(plate.field.size(), static_cast<std::size_t>(plate.mesh->GetNumberOfPoints()));
    EXPECT_NEAR(plate.field[static_cast<std::size_t>(nearestPoint(plate.mesh, outerPoint(0.0, 0.0)))], 0.0, 1e-6);
    EXPECT_NEAR(plate.field[static_cast<std::size_t>(nearestPoint(plate.mesh, {0.0, 0.0, 1.5}))], 3.0, 0.35)
        << "the inner face lies a shell thickness away";
}

// Every point of the plate, the far side of the trough and the rim included, measures what
// VTK's implicit distance to the same region measures, whichever point a thread starts from.
TEST(PalmarOnScanLikePlate, TheFieldIsVtksDistanceToTheRegionAtEveryPoint)
{
    const PalmPlate& plate = PalmPlate::get();
    ASSERT_TRUE(plate.region);
    auto own = vtkSmartPointer<vtkPolyData>::New();
    own->DeepCopy(plate.region);
    vtkSmartPointer<vtkImplicitPolyDataDistance> reference = makeDistanceFunction(own);
    double largestError = 0.0;
    double largestDistance = 0.0;
    vtkIdType worst = -1;
    for (vtkIdType i = 0; i < plate.mesh->GetNumberOfPoints(); i += 7) {
        double p[3];
        plate.mesh->GetPoint(i, p);
        const double error =
            std::abs(plate.field[static_cast<std::size_t>(i)] - std::abs(reference->EvaluateFunction(p)));
        if (error > largestError) {
            largestError = error;
            worst = i;
        }
        largestDistance = std::max(largestDistance, plate.field[static_cast<std::size_t>(i)]);
    }
    EXPECT_LT(largestError, 1e-9) << "at point " << worst;
    EXPECT_GT(largestDistance, 20.0) << "the sample reaches points far from the palm";

    // A field over the points in another order (reversed ids) gives each point the same value.
    auto reversed = vtkSmartPointer<vtkPolyData>::New();
    auto reversedPoints = vtkSmartPointer<vtkPoints>::New();
    reversedPoints->SetDataType(plate.mesh->GetPoints()->GetDataType());
    const vtkIdType count = plate.mesh->GetNumberOfPoints();
    reversedPoints->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i) {
        reversedPoints->SetPoint(count - 1 - i, plate.mesh->GetPoint(i));
    }
    reversed->SetPoints(reversedPoints);
    const std::vector<double> reversedField = computePalmarDistance(reversed, plate.region);
    ASSERT_EQ(reversedField.size(), plate.field.size());
    vtkIdType differing = 0;
    for (vtkIdType i = 0; i < count; ++i) {
        differing += reversedField[static_cast<std::size_t>(count - 1 - i)] != plate.field[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(differing, 0);
}

TEST(PalmarOnScanLikePlate, TheUneditedCutKeepsExactlyThePointsWithinTheDepth)
{
    const PalmPlate& plate = PalmPlate::get();
    constexpr double kDepth = 12.0;
    vtkSmartPointer<vtkPolyData> shell = cutPalmarShell(plate.mesh, plate.direction, 60.0, kDepth, {}, {});
    ASSERT_TRUE(shell);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(shell);
    locator->BuildLocator();
    int keptOutside = 0;
    int lostInside = 0;
    for (vtkIdType i = 0; i < plate.mesh->GetNumberOfPoints(); ++i) {
        const double d = plate.field[static_cast<std::size_t>(i)];
        if (std::abs(d - kDepth) < 0.05) {
            continue; // the clip's own points come within a hair of these
        }
        double p[3];
        plate.mesh->GetPoint(i, p);
        double q[3];
        shell->GetPoint(locator->FindClosestPoint(p), q);
        const bool inShell = std::sqrt(vtkMath::Distance2BetweenPoints(p, q)) < 1e-3;
        keptOutside += inShell && d > kDepth ? 1 : 0;
        lostInside += !inShell && d < kDepth ? 1 : 0;
    }
    EXPECT_EQ(keptOutside, 0);
    EXPECT_EQ(lostInside, 0);
}

TEST(PalmarOnScanLikePlate, ThreeHandlesAroundThePalmSplitItAndKeepTheSideNearerThePalm)
{
    const PalmPlate& plate = PalmPlate::get();
    // The spline between two handles runs straight through space: across the trough its chord
    // must stay nearer the outer face than the inner one (sagitta below half the thickness).
    const std::vector<Point> handles = {outerPoint(-40.0, 0.0), outerPoint(40.0, 12.0), outerPoint(40.0, -12.0)};
    const std::vector<Point> loop = buildPalmarLoop(plate.mesh, handles);
    ASSERT_EQ(loop.size(), 400u);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(plate.mesh);
    locator->BuildLocator();
    std::vector<vtkIdType> ids;
    for (const Point& p : loop) {
        const vtkIdType id = locator->FindClosestPoint(p.data());
        if (ids.empty() || ids.back() != id) {
            ids.push_back(id);
        }
    }
    if (ids.size() >= 3 && ids.back() == ids.front()) {
        ids.pop_back();
    }
    const std::vector<double> keep = computeLoopKeepField(plate.mesh, plate.field, ids, loop);
    ASSERT_EQ(keep.size(), plate.field.size()) << "the loop splits the plate";
    const auto keepAt = [&](const Point& p) { return keep[static_cast<std::size_t>(nearestPoint(plate.mesh, p))]; };
    EXPECT_EQ(keepAt(outerPoint(13.0, 0.0)), 1.0) << "inside the handles, on the palm";
    EXPECT_EQ(keepAt(outerPoint(-70.0, 0.0)), 0.0) << "beyond the loop";
    EXPECT_EQ(keepAt({13.0, 0.0, 1.5}), 0.0) << "the inner face";
    EXPECT_EQ(keepAt({0.0, 0.0, 36.0}), 0.0) << "the loose second shell is a kept island and goes";
    // Reversing the handles' order keeps the same side.
    const std::vector<Point> reversed(handles.rbegin(), handles.rend());
    const std::vector<Point> reversedLoop = buildPalmarLoop(plate.mesh, reversed);
    std::vector<vtkIdType> reversedIds;
    for (const Point& p : reversedLoop) {
        const vtkIdType id = locator->FindClosestPoint(p.data());
        if (reversedIds.empty() || reversedIds.back() != id) {
            reversedIds.push_back(id);
        }
    }
    const std::vector<double> reversedKeep = computeLoopKeepField(plate.mesh, plate.field, reversedIds, reversedLoop);
    ASSERT_EQ(reversedKeep.size(), keep.size());
    EXPECT_EQ(reversedKeep[static_cast<std::size_t>(nearestPoint(plate.mesh, outerPoint(13.0, 0.0)))], 1.0);

    // The cut along that keep field keeps the patch inside the handles only.
    vtkSmartPointer<vtkPolyData> shell = cutPalmarShell(plate.mesh, plate.direction, 60.0, 12.0, keep, {});
    ASSERT_TRUE(shell);
    double b[6];
    shell->GetBounds(b);
    EXPECT_GT(b[0], -45.0);
    EXPECT_LT(b[1], 45.0);
    EXPECT_LT(b[5], 5.0);
}

TEST(PalmarLoop, FewerThanThreeHandlesGiveNoLoopAndAnUnsplitLoopNoKeepField)
{
    vtkSmartPointer<vtkPolyData> grid = corpus::flatGrid(20, 1.0);
    EXPECT_TRUE(buildPalmarLoop(grid, {{0, 0, 0}, {1, 0, 0}}).empty());
    const std::vector<double> field(static_cast<std::size_t>(grid->GetNumberOfPoints()), 0.0);
    // A "loop" along one row of an open sheet does not cut it in two.
    std::vector<vtkIdType> row;
    for (vtkIdType i = 0; i <= 20; i += 5) {
        row.push_back(i);
    }
    const std::vector<Point> points = {{-10, -10, 0}, {0, -10, 0}, {10, -10, 0}};
    EXPECT_TRUE(computeLoopKeepField(grid, field, row, points).empty());
}

// The depth of the cut often lies exactly on a row of a scanner's grid (a whole millimetre on
// a grid of millimetre rows). The clip there must leave one clean rim as between rows: no
// edge of three triangles, no pinched rim point, no doubled points, the depth kept exactly.
TEST(PalmarClipShell, ADepthThroughARowOfGridPointsLeavesOneCleanRim)
{
    const int segments = 96;
    auto tube = corpus::openCylinder(30.0, 60.0, 60, segments);
    corpus::addScanNoise(tube, 0.0, 0.2, 5u); // along the normals only: the rows stay level
    std::vector<double> height(static_cast<std::size_t>(tube->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i)
        height[static_cast<std::size_t>(i)] = tube->GetPoint(i)[2];
    for (const double depth : {30.0, 31.0, 30.5, 30.0002}) {
        SCOPED_TRACE(depth);
        vtkSmartPointer<vtkPolyData> kept = clipPalmarShell(tube, height, depth, nullptr);
        ASSERT_TRUE(kept);
        const corpus::EdgeCounts edges = corpus::countEdges(kept);
        EXPECT_EQ(edges.nonManifold, 0);
        EXPECT_EQ(corpus::countPinchVertices(kept), 0);
        EXPECT_EQ(corpus::countShells(kept), 1);
        // The old rim at z = 0 and the cut's rim, each once round the tube.
        EXPECT_GE(edges.boundary, 2 * segments);
        EXPECT_LE(edges.boundary, segments + 2 * segments);
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(kept);
        locator->BuildLocator();
        auto near = vtkSmartPointer<vtkIdList>::New();
        int doubled = 0;
        double top = -1e9;
        for (vtkIdType i = 0; i < kept->GetNumberOfPoints(); ++i) {
            double p[3];
            kept->GetPoint(i, p);
            top = std::max(top, p[2]);
            locator->FindPointsWithinRadius(1e-4, p, near);
            doubled += near->GetNumberOfIds() > 1 ? 1 : 0;
        }
        EXPECT_EQ(doubled, 0);
        EXPECT_NEAR(top, depth, 1e-6) << "cut at the depth asked";
    }
}
