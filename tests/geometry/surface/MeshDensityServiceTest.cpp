/*
 * Checks how MeshDensityService measures, refines and decimates surfaces, using small meshes whose
 * counts, areas and edge lengths can be worked out by hand and larger scan-like ones. The helpers
 * at the top build the inputs and measure the results apart from the service: edge lengths
 * straight from the cells, area and open edges through VTK filters. Two outcomes must be kept
 * apart throughout: a null input gives an empty surface, while a cancelled job gives a null
 * pointer. Limits and thresholds are fields of the service, so a test that needs other values sets
 * them before the call.
 */
#include "geometry/surface/MeshDensityService.h"

#include "ScanCorpus.h"
#include "core/threading/StoppableRun.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkFeatureEdges.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

using geometry::surface::MeshDensityLevel;
using geometry::surface::MeshDensityService;
using geometry::surface::MeshDensityStats;

namespace {

// A filter refusing its input fails the test, even when VTK only warns (the test main sees to it).
class MeshDensityServiceTest : public ::testing::Test { };

// Points are numbered in the order given and the polys refer to those numbers, so {0, 1, 2} joins
// the first three points. Repeated coordinates stay separate points, since InsertNextPoint merges
// nothing. An empty polys list gives a mesh with points but no cells.
vtkSmartPointer<vtkPolyData> makePolyData(const std::vector<std::array<double, 3>>& points,
                                          const std::vector<std::vector<vtkIdType>>& polys)
{
    auto pointArray = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points) {
        pointArray->InsertNextPoint(p.data());
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& poly : polys) {
        cells->InsertNextCell(static_cast<vtkIdType>(poly.size()), poly.data());
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(pointArray);
    polyData->SetPolys(cells);
    return polyData;
}

// n x n squares of side h in the plane z = 0, sharing their corners; each square is two
// right triangles (quads = true: one quad). Mean edge estimate sqrt(2 x area / triangles) = h.
vtkSmartPointer<vtkPolyData> makeGrid(int n, double h, bool quads = false)
{
    // Points go in row by row, so the point in column i and row j has the id j x (n + 1) + i; the
    // cells below rely on this order.
    std::vector<std::array<double, 3>> points;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            points.push_back({i * h, j * h, 0.0});
        }
    }
    std::vector<std::vector<vtkIdType>> polys;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The corners run counter-clockwise seen from +z. With n = 3 and i = j = 0 they are a
            // = 0, b = 1, c = 5 and d = 4, since a row holds four points. Both triangles share the
            // diagonal a-c and wind the same way.
            const vtkIdType a = j * (n + 1) + i;
            const vtkIdType b = a + 1;
            const vtkIdType c = a + n + 2;
            const vtkIdType d = a + n + 1;
            if (quads) {
                polys.push_back({a, b, c, d});
            } else {
                polys.push_back({a, b, c});
                polys.push_back({a, c, d});
            }
        }
    }
    return makePolyData(points, polys);
}

// Unit right triangles in a row, each with its own three points (coincident corners).
vtkSmartPointer<vtkPolyData> makeUnsharedTriangles(int count)
{
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<vtkIdType>> polys;
    for (int i = 0; i < count; ++i) {
        // The integer division puts two triangles into each unit square: i = 4 and i = 5 both
        // start at x = 2, the even one filling the lower right half and the odd one the upper
        // left.
        const double x = i / 2;
        // Read before the insertion, so that it is the id of this triangle's first own point.
        const vtkIdType base = static_cast<vtkIdType>(points.size());
        if (i % 2 == 0) {
            points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}});
        } else {
            points.insert(points.end(), {{x, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
        }
        polys.push_back({base, base + 1, base + 2});
    }
    return makePolyData(points, polys);
}

// The deep copy detaches the mesh from the source, so a test may attach colours to it. The source
// makes two poles and resolution - 2 rings: resolution 24 gives 2 + 22 x 24 = 530 points and 1056
// triangles, closed and with shared points.
vtkSmartPointer<vtkPolyData> makeSphere(double radius, int resolution)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(source->GetOutput());
    return sphere;
}

// A closed 10 mm cube of quads whose faces do not share their corner points.
vtkSmartPointer<vtkPolyData> makeCube()
{
    // Six quads with four corners each make 24 points on only eight positions. By point id every
    // face is an island with four open edges, until the coincident corners are merged.
    auto source = vtkSmartPointer<vtkCubeSource>::New();
    source->SetXLength(10);
    source->SetYLength(10);
    source->SetZLength(10);
    source->Update();
    auto cube = vtkSmartPointer<vtkPolyData>::New();
    cube->DeepCopy(source->GetOutput());
    return cube;
}

// Walks the polygons only, so lines and strips do not count. Returns 0 for a mesh without
// polygons, which would pass any upper bound; tests relying on it need another check that cells
// exist.
double longestEdge(vtkPolyData* mesh)
{
    double longest = 0.0;
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        for (vtkIdType k = 0; k < size; ++k) {
            double a[3];
            double b[3];
            mesh->GetPoint(ids[k], a);
            // The modulo closes the polygon: for a triangle, k = 2 pairs the last corner with the
            // first.
            mesh->GetPoint(ids[(k + 1) % size], b);
            longest = std::max(longest, std::sqrt(vtkMath::Distance2BetweenPoints(a, b)));
        }
    }
    return longest;
}

// vtkMassProperties works on triangles, so this is meant for results of the service and not for
// quad inputs. The surface need not be closed for its area, unlike for its volume.
double area(vtkPolyData* mesh)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetSurfaceArea();
}

// Edges used by one triangle only, or by more than two.
vtkIdType openOrNonManifoldEdges(vtkPolyData* mesh)
{
    // The filter emits one line cell per selected edge, so the cell count is the edge count.
    // Feature edges are off because a cube's sharp edges are legitimate, and manifold edges are
    // off because they would count every ordinary edge. Edges are matched by point id, so
    // coincident but unmerged points show up as open edges.
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
}

// Requires exactly one normal per point, so an array left over from before a change in point count
// does not pass. A mesh without points gives false.
bool hasPointNormals(vtkPolyData* mesh)
{
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    return normals && normals->GetNumberOfTuples() == mesh->GetNumberOfPoints() && mesh->GetNumberOfPoints() > 0;
}

// A null pointer is not an empty surface here: null is what a cancelled operation returns, and
// this check must not accept it in place of an empty mesh.
bool isEmpty(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() == 0 && mesh->GetNumberOfCells() == 0;
}

// Compares the counts and every coordinate exactly, but not which points each cell joins. The
// pointers must differ, as the caller is to receive a copy and not the input itself. A failed
// ASSERT leaves only this helper; the calling test goes on.
void expectSameGeometry(vtkPolyData* copy, vtkPolyData* original)
{
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    ASSERT_EQ(copy->GetNumberOfPoints(), original->GetNumberOfPoints());
    ASSERT_EQ(copy->GetNumberOfCells(), original->GetNumberOfCells());
    for (vtkIdType i = 0; i < original->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        copy->GetPoint(i, a);
        original->GetPoint(i, b);
        EXPECT_EQ(vtkMath::Distance2BetweenPoints(a, b), 0.0);
    }
}

} // namespace

TEST_F(MeshDensityServiceTest, AnalyzeMeasuresAPlaneGridOfKnownEdgeLength)
{
    // 10 x 10 squares of side 2 have 11 x 11 = 121 points, 200 triangles and an area of 20 x 20 =
    // 400, so the mean edge is sqrt(2 x 400 / 200) = 2, above the coarse threshold.
    const auto grid = makeGrid(10, 2.0);
    const MeshDensityStats stats = MeshDensityService{}.analyze(grid);
    EXPECT_NEAR(stats.surfaceArea, 400.0, 1e-9);
    EXPECT_EQ(stats.cellCount, 200);
    EXPECT_EQ(stats.pointCount, 121);
    EXPECT_NEAR(stats.meanEdgeLength, 2.0, 1e-9);
    EXPECT_EQ(stats.level, MeshDensityLevel::Coarse);
}

TEST_F(MeshDensityServiceTest, AnalyzeCountsTheTriangulatedSurfaceAndLeavesTheInputAlone)
{
    // 16 quads become 32 triangles on the same 25 points. Counting the quads instead would give
    // sqrt(2 x 16 / 16) = 1.41 as the mean edge and a Medium level, not 1.0 and Fine.
    const auto quads = makeGrid(4, 1.0, true);
    const MeshDensityStats stats = MeshDensityService{}.analyze(quads);
    EXPECT_EQ(stats.cellCount, 32);
    EXPECT_EQ(stats.pointCount, 25);
    EXPECT_NEAR(stats.surfaceArea, 16.0, 1e-9);
    EXPECT_NEAR(stats.meanEdgeLength, 1.0, 1e-9);
    EXPECT_EQ(stats.level, MeshDensityLevel::Fine);
    // The triangulation must happen on a copy: the input still holds 16 cells of four corners.
    EXPECT_EQ(quads->GetNumberOfCells(), 16);
    EXPECT_EQ(quads->GetPolys()->GetMaxCellSize(), 4);
}

TEST_F(MeshDensityServiceTest, AnalyzeClassifiesTheMeanEdgeAgainstBothThresholds)
{
    struct Case {
        double edge;
        MeshDensityLevel expected;
    };
    // Each default threshold, 1.5 and 1.2, is approached from both sides by one part in a million,
    // far more than the rounding in the area sum, so the expected level does not hang on the last
    // bits.
    const Case cases[] = {
        {3.0, MeshDensityLevel::Coarse},
        {1.5 * (1 + 1e-6), MeshDensityLevel::Coarse},
        {1.5 * (1 - 1e-6), MeshDensityLevel::Medium},
        {1.2 * (1 + 1e-6), MeshDensityLevel::Medium},
        {1.2 * (1 - 1e-6), MeshDensityLevel::Fine},
        {0.5, MeshDensityLevel::Fine},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeshDensityService{}.analyze(makeGrid(3, c.edge)).level, c.expected) << "edge " << c.edge;
    }

    // A mean edge exactly at a threshold is not longer than it.
    const auto grid = makeGrid(3, 1.37);
    // The threshold is set to the mean the service itself computed, not to 1.37, because rounding
    // may make the two differ in the last bit. Lowering the coarse threshold first gives Medium,
    // since the mean is still above the default fine threshold of 1.2; raising the fine one to the
    // mean then gives Fine.
    MeshDensityService service;
    const double mean = service.analyze(grid).meanEdgeLength;
    service.coarseEdgeLength = mean;
    EXPECT_EQ(service.analyze(grid).level, MeshDensityLevel::Medium);
    service.fineEdgeLength = mean;
    EXPECT_EQ(service.analyze(grid).level, MeshDensityLevel::Fine);
}

TEST_F(MeshDensityServiceTest, AnalyzeGivesZerosAndFineWhenNothingIsMeasurable)
{
    const auto pointsOnly = makePolyData({{0, 0, 0}, {1, 0, 0}}, {});
    // A mesh with a line cell but no surface: the cell must not be counted as a triangle, nor its
    // length of 5 as an edge.
    auto lineOnly = makePolyData({{0, 0, 0}, {5, 0, 0}}, {});
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    lineOnly->SetLines(lines);

    const auto empty = vtkSmartPointer<vtkPolyData>::New();
    // The cast is needed because a braced list must deduce one element type, and a bare nullptr
    // has a type of its own. Loose points count as nothing, so the mesh with two points also
    // reports a point count of 0.
    for (vtkPolyData* input : {static_cast<vtkPolyData*>(nullptr), empty.Get(), pointsOnly.Get()}) {
        const MeshDensityStats stats = MeshDensityService{}.analyze(input);
        EXPECT_EQ(stats.meanEdgeLength, 0.0);
        EXPECT_EQ(stats.surfaceArea, 0.0);
        EXPECT_EQ(stats.cellCount, 0);
        EXPECT_EQ(stats.pointCount, 0);
        EXPECT_EQ(stats.level, MeshDensityLevel::Fine);
    }

    const MeshDensityStats ofLine = MeshDensityService{}.analyze(lineOnly);
    EXPECT_EQ(ofLine.cellCount, 0);
    EXPECT_EQ(ofLine.meanEdgeLength, 0.0);
    EXPECT_EQ(ofLine.level, MeshDensityLevel::Fine);

    // The triangle exists and is counted, but its area is 0, so the mean edge is sqrt(2 x 0 / 1) =
    // 0 even though its sides are 10 and 20 long.
    const auto collinear = makePolyData({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {{0, 1, 2}});
    const MeshDensityStats flat = MeshDensityService{}.analyze(collinear);
    EXPECT_EQ(flat.cellCount, 1);
    EXPECT_EQ(flat.surfaceArea, 0.0);
    EXPECT_EQ(flat.meanEdgeLength, 0.0);
    EXPECT_EQ(flat.level, MeshDensityLevel::Fine);
}

TEST_F(MeshDensityServiceTest, EveryOperationTurnsANullInputIntoAnEmptySurface)
{
    // Callers can use the result without a null check as long as no job control is passed.
    const MeshDensityService service;
    EXPECT_TRUE(isEmpty(service.densifyToEdgeLength(nullptr, 1.0)));
    EXPECT_TRUE(isEmpty(service.subdivideLinear(nullptr, 2)));
    EXPECT_TRUE(isEmpty(service.resampleToVertexCount(nullptr, 100)));
    EXPECT_TRUE(isEmpty(MeshDensityService::decimateToCount(nullptr, 10, 100)));
    EXPECT_TRUE(isEmpty(MeshDensityService::cleanWithNormals(nullptr)));
}

TEST_F(MeshDensityServiceTest, MeaninglessRequestsReturnAnUnchangedCopy)
{
    const auto grid = makeGrid(3, 4.0);
    const MeshDensityService service;
    // NaN needs a case of its own, as every ordered comparison with it is false: a check for edge
    // <= 0 alone would let it through to the refinement.
    for (double edge : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(edge);
        expectSameGeometry(service.densifyToEdgeLength(grid, edge), grid);
    }
    for (int levels : {0, -2}) {
        expectSameGeometry(service.subdivideLinear(grid, levels), grid);
    }
    for (std::int64_t target : {0, -5}) {
        expectSameGeometry(service.resampleToVertexCount(grid, target), grid);
    }
    // The last argument is the current point count, against which the target of 4 is measured;
    // with 0 there is no proportion to reduce by.
    expectSameGeometry(MeshDensityService::decimateToCount(grid, 4, 0), grid);

    // Without polygons there is nothing to refine, and the loose points come back instead of being
    // dropped.
    const auto pointsOnly = makePolyData({{0, 0, 0}, {1, 0, 0}}, {});
    expectSameGeometry(service.resampleToVertexCount(pointsOnly, 10), pointsOnly);
}

TEST_F(MeshDensityServiceTest, DensifySplitsUntilNoEdgeIsLongerThanTheTarget)
{
    // 50 triangles have legs of 4 and diagonals of about 5.66. Two rounds of splitting into four
    // bring the legs to 1 but leave diagonals of about 1.41, so more than 50 x 16 triangles are
    // needed. The area must stay at 20 x 20 = 400, as splitting moves no point off the plane.
    const auto grid = makeGrid(5, 4.0);
    const auto dense = MeshDensityService{}.densifyToEdgeLength(grid, 1.0);

    EXPECT_LE(longestEdge(dense), 1.0 + 1e-9);
    EXPECT_GT(dense->GetNumberOfCells(), 50 * 16);
    EXPECT_NEAR(area(dense), 400.0, 1e-6);
    EXPECT_TRUE(hasPointNormals(dense));
    EXPECT_EQ(grid->GetNumberOfCells(), 50);
    EXPECT_EQ(grid->GetNumberOfPoints(), 36);
}

TEST_F(MeshDensityServiceTest, DensifiedClosedSurfaceStaysClosedAcrossItsSharpEdges)
{
    // The faces must be joined before they are split, and the normals must not duplicate points
    // along the sharp edges afterwards; either mistake would show as open edges. The area stays 6
    // x 100 = 600.
    const auto cube = makeCube();
    const auto dense = MeshDensityService{}.densifyToEdgeLength(cube, 2.0);

    EXPECT_LE(longestEdge(dense), 2.0 + 1e-9);
    EXPECT_EQ(openOrNonManifoldEdges(dense), 0);
    EXPECT_TRUE(hasPointNormals(dense));
    EXPECT_NEAR(area(dense), 600.0, 1e-6);
}

TEST_F(MeshDensityServiceTest, DensifyOfAFineEnoughSurfaceOnlyCleansIt)
{
    // The longest edge is sqrt(2), about 1.41, below the target of 2, so no triangle is split.
    // Eight triangles with 24 own points cover four squares in a row, which have 5 x 2 = 10
    // distinct corners after merging.
    const auto triangles = makeUnsharedTriangles(8);
    const auto result = MeshDensityService{}.densifyToEdgeLength(triangles, 2.0);

    EXPECT_EQ(result->GetNumberOfCells(), 8);
    EXPECT_EQ(result->GetNumberOfPoints(), 10);
    EXPECT_TRUE(hasPointNormals(result));
}

TEST_F(MeshDensityServiceTest, DensifyStopsAtThePassAndCellLimits)
{
    // Every edge of the 8 mm square is far longer than the target, so each pass turns every
    // triangle into four.
    struct Case {
        std::int32_t passLimit;
        std::int64_t cellLimit;
        vtkIdType expectedCells;
    };
    // Two triangles grow to 8, 32 and 128. The cell limit is compared before a pass and not after
    // it, so a pass may overshoot: with limit 20, 8 is still below and the next pass gives 32.
    // With limit 32 the work stops there, with 33 one more pass runs and gives 128, and with limit
    // 2 or no passes nothing is split.
    const Case cases[] = {
        {0, 5000000, 2}, {1, 5000000, 8}, {3, 5000000, 128}, {16, 20, 32}, {16, 32, 32}, {16, 33, 128}, {16, 2, 2},
    };
    const auto square = makeGrid(1, 8.0);
    for (const Case& c : cases) {
        MeshDensityService service;
        service.passLimit = c.passLimit;
        service.cellLimit = c.cellLimit;
        const auto result = service.densifyToEdgeLength(square, 0.01);
        EXPECT_EQ(result->GetNumberOfCells(), c.expectedCells)
            << "pass limit " << c.passLimit << ", cell limit " << c.cellLimit;
        EXPECT_TRUE(hasPointNormals(result));
    }

    // A surface already at the cell limit is only triangulated and cleaned.
    MeshDensityService atLimit;
    // The limit counts triangles, not input cells: four quads are already 8 triangles and may not
    // be split again. Measured against the four quads, the limit would still allow a pass.
    atLimit.cellLimit = 8;
    const auto quads = makeGrid(2, 8.0, true);
    const auto result = atLimit.densifyToEdgeLength(quads, 0.01);
    EXPECT_EQ(result->GetNumberOfCells(), 8);
    EXPECT_EQ(result->GetNumberOfPoints(), 9);
    EXPECT_EQ(result->GetPolys()->GetMaxCellSize(), 3);
    EXPECT_TRUE(hasPointNormals(result));
}

TEST_F(MeshDensityServiceTest, SubdivideSplitsEveryTriangleUpToTheLevelCapAndCellLimit)
{
    struct Case {
        int levels;
        std::int32_t maxLevels;
        std::int64_t cellLimit;
        vtkIdType expectedCells;
    };
    // The count is 2 x 4^levels, with levels capped by maxLevels: 7 levels under a cap of 4 give 2
    // x 256 = 512, and 3 under a cap of 2 give 32. The cell limit is again tested before each
    // level, so limit 20 ends at 32 and limit 2 leaves both triangles whole.
    const Case cases[] = {
        {1, 4, 5000000, 8},  {2, 4, 5000000, 32}, {4, 4, 5000000, 512}, {7, 4, 5000000, 512},
        {3, 2, 5000000, 32}, {4, 4, 20, 32},      {3, 4, 2, 2},
    };
    const auto square = makeGrid(1, 8.0);
    for (const Case& c : cases) {
        MeshDensityService service;
        service.maxSubdivisionLevels = c.maxLevels;
        service.cellLimit = c.cellLimit;
        const auto result = service.subdivideLinear(square, c.levels);
        EXPECT_EQ(result->GetNumberOfCells(), c.expectedCells) << "levels " << c.levels;
        EXPECT_NEAR(area(result), 64.0, 1e-9);
        EXPECT_TRUE(hasPointNormals(result));
    }

    // The cube's 12 triangles go through two levels, each making four of one, and its separate
    // faces must come out joined.
    const auto cube = MeshDensityService{}.subdivideLinear(makeCube(), 2);
    EXPECT_EQ(cube->GetNumberOfCells(), 12 * 16);
    EXPECT_EQ(openOrNonManifoldEdges(cube), 0);
}

TEST_F(MeshDensityServiceTest, ResampleRefinesUpToTheTargetAndDecimatesBelowIt)
{
    const auto sphere = makeSphere(20.0, 24);
    const vtkIdType points = sphere->GetNumberOfPoints();
    const MeshDensityService service;

    // A target equal to the point count refines (it does not decimate) and so changes nothing.
    const auto same = service.resampleToVertexCount(sphere, points);
    EXPECT_EQ(same->GetNumberOfPoints(), points);
    EXPECT_EQ(openOrNonManifoldEdges(same), 0);

    // Refinement hits the requested count exactly here, 4 x 530 = 2120 points, whereas the
    // decimation below is only held to a range.
    const auto finer = service.resampleToVertexCount(sphere, 4 * points);
    EXPECT_EQ(finer->GetNumberOfPoints(), 4 * points);
    EXPECT_LT(longestEdge(finer), longestEdge(sphere));
    EXPECT_EQ(openOrNonManifoldEdges(finer), 0);
    EXPECT_TRUE(hasPointNormals(finer));

    const auto coarser = service.resampleToVertexCount(sphere, points / 2);
    // The target is 265 of 530 points and the accepted range lies between 159 and 371. The
    // multiplication has to come first, because 7 / 10 on its own is 0 in integer arithmetic.
    EXPECT_LT(coarser->GetNumberOfPoints(), points * 7 / 10);
    EXPECT_GT(coarser->GetNumberOfPoints(), points * 3 / 10);
    EXPECT_EQ(openOrNonManifoldEdges(coarser), 0);
    EXPECT_TRUE(hasPointNormals(coarser));

    EXPECT_EQ(sphere->GetNumberOfPoints(), points);
}

// The count a clinician asks for is the count delivered, on an irregular noisy scan with
// holes as well as on a clean one, and the refined surface stays as closed as it was.
TEST_F(MeshDensityServiceTest, ResampleReachesEachTargetCountWithinTenPercentOfAScanLikeModel)
{
    auto scan = corpus::sphere(80.0, 71, 144); // 20,160 triangles
    corpus::addScanNoise(scan, 0.3, 0.2, 7u);
    const auto holed = corpus::punchHoles(scan, {20, 1, 5}, 11u);
    const MeshDensityService service;
    // A closed mesh has about half as many points as triangles, here some 10,000, so all three
    // targets lie above the input and are reached by refining.
    for (vtkPolyData* model : {scan.Get(), holed.mesh.Get()}) {
        const corpus::EdgeCounts before = corpus::countEdges(model);
        for (const std::int64_t target : {50000, 100000, 200000}) {
            SCOPED_TRACE(target);
            const auto result = service.resampleToVertexCount(model, target);
            const double ratio = static_cast<double>(result->GetNumberOfPoints()) / static_cast<double>(target);
            EXPECT_NEAR(ratio, 1.0, 0.1);
            const corpus::EdgeCounts after = corpus::countEdges(result);
            EXPECT_EQ(after.nonManifold, 0);
            // Only the presence of boundary edges is compared, since splitting the rim of a hole
            // multiplies its edges. The closed model must stay without any, and the holed one must
            // not have its holes filled.
            EXPECT_EQ(after.boundary > 0, before.boundary > 0);
            EXPECT_TRUE(hasPointNormals(result));
        }
    }
}

TEST_F(MeshDensityServiceTest, ResampleReportsRisingProgressAndStopsWhenCancelled)
{
    const auto sphere = makeSphere(20.0, 24);
    const MeshDensityService service;
    std::vector<int> percents;
    geometry::surface::GeometryJobControl control;
    control.progress = [&](int percent) { percents.push_back(percent); };
    const auto refined = service.resampleToVertexCount(sphere, 20000, control);
    ASSERT_NE(refined, nullptr);
    ASSERT_FALSE(percents.empty());
    // Equal neighbouring values pass, so a percentage may be reported twice but must not fall.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);

    int asked = 0;
    // The first three questions are answered no and the fourth yes, so the job is stopped after it
    // has begun. A partly refined surface must not be returned in that case.
    control.cancelled = [&] { return ++asked > 3; };
    EXPECT_EQ(service.resampleToVertexCount(sphere, 20000, control), nullptr);
}

TEST_F(MeshDensityServiceTest, EdgeLengthAndSubdivisionStopWhenCancelled)
{
    const auto sphere = makeSphere(20.0, 24);
    const MeshDensityService service;
    geometry::surface::GeometryJobControl control;
    // A callback that keeps answering no must not change the outcome; this shows that the nulls
    // further down come from the answer and not from the callback being set.
    control.cancelled = [] { return false; };
    ASSERT_NE(service.densifyToEdgeLength(sphere, 0.5, control), nullptr);
    ASSERT_NE(service.subdivideLinear(sphere, 2, control), nullptr);

    // Asked once before the first pass or level answers no, then yes.
    for (int allowed : {0, 1}) {
        int asked = 0;
        // With allowed = 0 the very first question gets yes; with allowed = 1 the first gets no (0
        // >= 1) and the second yes (1 >= 1). The callback holds the counter by reference, so it is
        // reset before the second operation.
        control.cancelled = [&] { return asked++ >= allowed; };
        EXPECT_EQ(service.densifyToEdgeLength(sphere, 0.5, control), nullptr);
        asked = 0;
        EXPECT_EQ(service.subdivideLinear(sphere, 2, control), nullptr);
    }
}

TEST_F(MeshDensityServiceTest, PointCountForAnEdgeLengthIsFiniteOnlyForMeaningfulInput)
{
    // The estimate is area / edge^2: a triangle covers about edge^2 / 2 and a surface has about
    // two triangles per point. Here that is 144 / 1.44 = 100.
    EXPECT_DOUBLE_EQ(MeshDensityService::pointCountForEdgeLength(144.0, 1.2), 100.0);
    // 3e38 squared fits a double; its square over a tiny edge does not.
    EXPECT_DOUBLE_EQ(MeshDensityService::pointCountForEdgeLength(9e76, 1.0), 9e76);
    const double infinity = std::numeric_limits<double>::infinity();
    // The first pair overflows, as 1e308 / 1e-20 is beyond the range of a double. The others have
    // an infinite, undefined or negative area, or an edge that is not positive. Infinity is larger
    // than any finite limit it may be compared with, while NaN would compare false.
    for (const auto& [area, edge] : std::vector<std::pair<double, double>>{
             {1e308, 1e-10}, {infinity, 1.0}, {std::nan(""), 1.0}, {100.0, 0.0}, {100.0, -1.0}, {-1.0, 1.0}}) {
        EXPECT_EQ(MeshDensityService::pointCountForEdgeLength(area, edge), infinity) << area << " " << edge;
    }
}

TEST_F(MeshDensityServiceTest, RefinementCarriesPointColoursByInterpolation)
{
    const auto sphere = makeSphere(20.0, 24);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        // The upper half becomes pure red and the rest pure blue, so a value strictly between 0
        // and 255 can only arise from mixing two points across the seam.
        const unsigned char red = p[2] > 0.0 ? 255 : 0;
        colours->InsertNextTuple3(red, 0, 255 - red);
    }
    sphere->GetPointData()->SetScalars(colours);
    const auto refined = MeshDensityService().resampleToVertexCount(sphere, 3 * sphere->GetNumberOfPoints());
    // The cast gives null when the scalars are missing or were turned into another array type, so
    // the colours must still be stored as bytes.
    auto* carried = vtkUnsignedCharArray::SafeDownCast(refined->GetPointData()->GetScalars());
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(carried->GetNumberOfTuples(), refined->GetNumberOfPoints());
    int blended = 0;
    for (vtkIdType i = 0; i < refined->GetNumberOfPoints(); ++i) {
        // Red and blue add up to 255 (give or take the rounding of a blend) at every point.
        const double red = carried->GetComponent(i, 0);
        // An even blend gives 127.5 in both channels, and rounding each to a whole byte can shift
        // the sum to 254 or 256, hence the tolerance of 1.
        EXPECT_NEAR(red + carried->GetComponent(i, 2), 255.0, 1.0);
        blended += red > 0.0 && red < 255.0 ? 1 : 0;
    }
    // Copying the colour of the nearest point would satisfy the sums above but leave no blended
    // point.
    EXPECT_GT(blended, 0);
}

TEST_F(MeshDensityServiceTest, DecimationNeverReducesBelowItsClampedRange)
{
    const auto sphere = makeSphere(20.0, 24);
    const vtkIdType cells = sphere->GetNumberOfCells();

    // A target above the current count asks for no reduction at all, and decimation must not try
    // to add points.
    const auto unchanged =
        MeshDensityService::decimateToCount(sphere, 10 * sphere->GetNumberOfPoints(), sphere->GetNumberOfPoints());
    EXPECT_EQ(unchanged->GetNumberOfCells(), cells);

    // A target of 0 would mean removing everything. The reduction is held back so that a surface
    // remains, yet it still removes more than nine tenths of the 1056 triangles.
    const auto smallest = MeshDensityService::decimateToCount(sphere, 0, sphere->GetNumberOfPoints());
    EXPECT_GT(smallest->GetNumberOfCells(), 0);
    EXPECT_LT(smallest->GetNumberOfCells(), cells / 10);
}

TEST_F(MeshDensityServiceTest, DecimationCarriesColoursWithoutWrappingThem)
{
    const auto sphere = makeSphere(20.0, 32);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    // SetTuple3 writes into existing storage and does not grow the array, so components and tuples
    // have to be set first.
    colours->SetNumberOfTuples(sphere->GetNumberOfPoints());
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        const bool red = p[0] > 0;
        colours->SetTuple3(i, red ? 255 : 0, 0, red ? 0 : 255);
    }
    sphere->GetPointData()->SetScalars(colours);

    const auto result =
        MeshDensityService::decimateToCount(sphere, sphere->GetNumberOfPoints() / 4, sphere->GetNumberOfPoints());
    // Makes sure that points really were removed; on an undecimated sphere the colour checks below
    // would hold without testing anything.
    ASSERT_LT(result->GetNumberOfPoints(), sphere->GetNumberOfPoints() / 2);
    auto* carried = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
    ASSERT_NE(carried, nullptr);
    EXPECT_STREQ(carried->GetName(), "RGB");
    ASSERT_EQ(carried->GetNumberOfComponents(), 3);
    ASSERT_EQ(carried->GetNumberOfTuples(), result->GetNumberOfPoints());
    // Near the seam the decimator extrapolates colours beyond 0..255; a wrapped value would
    // turn a blue point red. Away from the seam every point keeps the colour of its side.
    for (vtkIdType i = 0; i < carried->GetNumberOfTuples(); ++i) {
        double p[3];
        result->GetPoint(i, p);
        const double red = carried->GetComponent(i, 0);
        const double blue = carried->GetComponent(i, 2);
        EXPECT_LE(carried->GetComponent(i, 1), 2.0) << "point " << i;
        // The sum alone cannot reveal wrapping: red 275 and blue -20 stored modulo 256 become 19
        // and 236, which still add up to 255. The comparison of red with blue on each side is what
        // detects it.
        EXPECT_GE(red + blue, 200.0) << "point " << i;
        // The margin of 4, a fifth of the radius, leaves out the band around x = 0 where both
        // colours mix.
        if (p[0] > 4.0) {
            EXPECT_GT(red, blue) << "point " << i << " at x " << p[0];
        } else if (p[0] < -4.0) {
            EXPECT_GT(blue, red) << "point " << i << " at x " << p[0];
        }
    }
    EXPECT_TRUE(hasPointNormals(result));
}

TEST_F(MeshDensityServiceTest, DecimationKeepsAColourThatIsTheSameEverywhere)
{
    const auto sphere = makeSphere(20.0, 24);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // Four components cover colours with an alpha channel. The array has no name, so the colours
    // have to be carried over as the active scalars and not looked up by name.
    colours->SetNumberOfComponents(4);
    colours->SetNumberOfTuples(sphere->GetNumberOfPoints());
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        colours->SetTuple4(i, 10, 200, 30, 255);
    }
    sphere->GetPointData()->SetScalars(colours);

    const auto result = MeshDensityService::decimateToCount(sphere, 100, sphere->GetNumberOfPoints());
    auto* carried = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(carried->GetNumberOfTuples(), result->GetNumberOfPoints());
    for (vtkIdType i = 0; i < carried->GetNumberOfTuples(); ++i) {
        // Exact equality is intended: a computed 9.9999 that is cut off instead of rounded would
        // be stored as 9 and fail.
        EXPECT_EQ(carried->GetComponent(i, 0), 10);
        EXPECT_EQ(carried->GetComponent(i, 1), 200);
        EXPECT_EQ(carried->GetComponent(i, 2), 30);
        EXPECT_EQ(carried->GetComponent(i, 3), 255);
    }
}

TEST_F(MeshDensityServiceTest, AwkwardSurfacesPassThroughEveryOperationWithoutVtkErrors)
{
    // Three triangles on one edge, a triangle strip beside a line, and a zero-area triangle.
    const auto fin =
        makePolyData({{0, 0, 0}, {0, 0, 4}, {4, 0, 2}, {-3, 3, 2}, {-3, -3, 2}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    auto strip = makePolyData({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0}, {9, 9, 9}}, {});
    auto strips = vtkSmartPointer<vtkCellArray>::New();
    // Four ids in a strip form two triangles that cover a 4 x 4 square, which gives the area of 16
    // checked at the end. The fifth point belongs only to the line and must not add to the
    // surface.
    const vtkIdType stripIds[4] = {0, 1, 2, 3};
    strips->InsertNextCell(4, stripIds);
    strip->SetStrips(strips);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType lineIds[2] = {3, 4};
    lines->InsertNextCell(2, lineIds);
    strip->SetLines(lines);
    const auto collinear = makePolyData({{0, 0, 0}, {3, 0, 0}, {6, 0, 0}}, {{0, 1, 2}});

    MeshDensityService service;
    // The limit bounds the work yet leaves room for the target of 1.0: the fin's longest edge of
    // about 4.69 halved three times is 0.59, and three rounds make at most 3 x 64 = 192 triangles.
    service.cellLimit = 2000;
    for (vtkPolyData* input : {fin.Get(), strip.Get(), collinear.Get()}) {
        const vtkIdType cellsBefore = input->GetNumberOfCells();
        EXPECT_NE(service.densifyToEdgeLength(input, 1.0), nullptr);
        EXPECT_NE(service.subdivideLinear(input, 2), nullptr);
        // The target of 50 lies above the point count of each input and 2 lies below it, so both
        // the refining and the decimating path see every awkward shape.
        EXPECT_NE(service.resampleToVertexCount(input, 50), nullptr);
        EXPECT_NE(service.resampleToVertexCount(input, 2), nullptr);
        EXPECT_EQ(input->GetNumberOfCells(), cellsBefore);
    }

    // The fin cannot be subdivided linearly; it comes back whole rather than empty.
    EXPECT_EQ(service.subdivideLinear(fin, 2)->GetNumberOfCells(), 3);
    const auto finDense = service.densifyToEdgeLength(fin, 1.0);
    // Splitting by edge length, unlike linear subdivision, also has to work where three triangles
    // meet on one edge.
    EXPECT_LE(longestEdge(finDense), 1.0 + 1e-9);
    const auto stripDense = service.densifyToEdgeLength(strip, 1.0);
    EXPECT_LE(longestEdge(stripDense), 1.0 + 1e-9);
    EXPECT_NEAR(area(stripDense), 16.0, 1e-9);
}

// Each of 10,000 copies of one face was refined apart, and the normals' turning pass then
// visited every triangle of that edge from every other. A copy is the face once more: every
// operation gives what it gives without the copies, promptly.
TEST_F(MeshDensityServiceTest, CopiesOfOneFaceAreRefinedOnceAndPromptly)
{
    auto scan = corpus::sphere(40.0, 24, 48);
    corpus::addScanNoise(scan, 0.1, 0.2, 5);
    const auto withCopies = corpus::withCopiesOfFirstFace(scan, 10000);
    MeshDensityService service;
    struct Operation {
        std::string name;
        std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)> run;
    };
    const Operation operations[] = {
        {"densify", [&](vtkPolyData* in) { return service.densifyToEdgeLength(in, 1.5); }},
        {"subdivide", [&](vtkPolyData* in) { return service.subdivideLinear(in, 2); }},
        {"resample", [&](vtkPolyData* in) { return service.resampleToVertexCount(in, 8000); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.name);
        // The plain scan is run first and outside the timing, so the two-second bound covers only
        // the input with the copies.
        const auto expected = operation.run(scan);
        const auto start = std::chrono::steady_clock::now();
        const auto result = operation.run(withCopies);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetNumberOfCells(), expected->GetNumberOfCells());
        EXPECT_EQ(result->GetNumberOfPoints(), expected->GetNumberOfPoints());
        // The area is compared relative to its size, since the sums may be rounded differently;
        // the counts above must agree exactly.
        EXPECT_NEAR(area(result), area(expected), 1e-6 * area(expected));
    }
}

// One refinement pass over a trunk scan takes seconds and never looks at a stop: a stop set
// during it was answered only once the pass had ended. It is answered within a second, and the
// result is dropped.
TEST_F(MeshDensityServiceTest, AStopDuringOnePassOverALargeScanIsAnsweredWithinASecond)
{
    const auto scan = corpus::millionTriangleScan();
    const MeshDensityService service;
    // Atomic because the stopper thread writes it while the operation, possibly from another
    // thread, reads it through the callback.
    std::atomic<bool> stop{false};
    geometry::surface::GeometryJobControl control;
    control.cancelled = [&stop] { return stop.load(); };
    for (const bool subdivide : {false, true}) {
        SCOPED_TRACE(subdivide ? "subdivide" : "densify");
        // Reset while no stopper is running, as the previous one has been joined; otherwise the
        // second operation would be cancelled before it starts.
        stop = false;
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&] {
            // The delay lets the operation get well into its work, so that the stop falls inside a
            // pass and not before the first one.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stoppedAt = std::chrono::steady_clock::now();
            stop = true;
        });
        const auto result =
            subdivide ? service.subdivideLinear(scan, 2, control) : service.densifyToEdgeLength(scan, 1.0, control);
        // Taken before the join, so that waiting for the stopper does not count as response time.
        // stoppedAt is a plain variable and may be read only after the join.
        const auto returnedAt = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_EQ(result, nullptr);
        EXPECT_LT(std::chrono::duration<double>(returnedAt - stoppedAt).count(), 1.0);
    }
    // The stopped passes end on their own threads before VTK statics made while they ran go.
    EXPECT_EQ(core::exitLeavingCancelledRuns(0, std::chrono::seconds(60)), 0);
}
