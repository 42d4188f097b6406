/*
 * Unwraps synthetic surfaces and checks that the layouts keep true size, do not fold over and
 * report the right border loops, and that unsuitable input or a cancel gives a status key and no
 * layout. Surfaces come from the corpus helpers or are built by hand. Where layout points are
 * compared with surface points, the surface is first renumbered in order of first use, because the
 * result's points and loops follow that numbering. The last tests call the loop finder and the
 * triangle frames directly, with values that can be worked out by hand.
 */
#include "geometry/shellfeatures/UnwrapSolver.h"

#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <chrono>
#include <thread>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

// Collects points and triangles for a small surface. Ids count up from 0 in the order of the add
// calls, and triangle takes those ids. The built surface shares both arrays by reference count, so
// it outlives the builder, but anything added after build also appears in it.
struct UnwrapTestBuilder {
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> cells;

    vtkIdType add(double x, double y, double z) { return points->InsertNextPoint(x, y, z); }
    void triangle(vtkIdType a, vtkIdType b, vtkIdType c)
    {
        const vtkIdType ids[3] = {a, b, c};
        cells->InsertNextCell(3, ids);
    }
    vtkSmartPointer<vtkPolyData> build()
    {
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->SetPoints(points);
        surface->SetPolys(cells);
        return surface;
    }
};

double unwrapTestDistance(const FlatPoint& a, const FlatPoint& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

double unwrapTestDistance3d(vtkPolyData* surface, vtkIdType a, vtkIdType b)
{
    // Each point is copied into its own array, since the pointer returned by the one-argument
    // GetPoint may be overwritten by the next call.
    double p[3];
    double q[3];
    surface->GetPoint(a, p);
    surface->GetPoint(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Signed doubled areas of the layout's triangles: a flip-free layout has one sign throughout.
void unwrapTestExpectNoFoldOver(vtkPolyData* surface, const UnwrapResult& result)
{
    // The test surfaces use every point and number them in order of first use.
    int positive = 0;
    int negative = 0;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, ids);
        const FlatPoint& a = result.points[ids->GetId(0)];
        const FlatPoint& b = result.points[ids->GetId(1)];
        const FlatPoint& d = result.points[ids->GetId(2)];
        // Corners (0, 0), (1, 0), (0, 1) give +1, and swapping two of them gives -1. A layout
        // mirrored as a whole passes, as either sign will do. A zero area counts as negative, so a
        // collapsed triangle fails a layout that is otherwise positive.
        const double area = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        (area > 0.0 ? positive : negative)++;
    }
    EXPECT_TRUE(positive == 0 || negative == 0) << positive << " triangles one way, " << negative << " the other";
}

// Renumbers a surface's points in order of first use by its cells, as the unwrap does.
vtkSmartPointer<vtkPolyData> unwrapTestInFirstUseOrder(vtkPolyData* surface)
{
    UnwrapTestBuilder builder;
    // -1 marks a point that no cell has used yet. Points that stay at -1 are left out of the new
    // surface. Cells (5, 2, 7) and (2, 7, 9) become (0, 1, 2) and (1, 2, 3).
    std::vector<vtkIdType> newId(surface->GetNumberOfPoints(), -1);
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, ids);
        vtkIdType corners[3];
        for (int k = 0; k < 3; ++k) {
            // A reference into the table, so the assignment below also records the new id for
            // later cells that share the point.
            vtkIdType& id = newId[ids->GetId(k)];
            if (id < 0) {
                double p[3];
                surface->GetPoint(ids->GetId(k), p);
                id = builder.add(p[0], p[1], p[2]);
            }
            corners[k] = id;
        }
        builder.triangle(corners[0], corners[1], corners[2]);
    }
    return builder.build();
}

} // namespace

TEST(UnwrapSolver, FlatSheetComesBackAtTrueSizeWithoutDistortion)
{
    auto disc = unwrapTestInFirstUseOrder(corpus::flatGrid(20, 3.0));
    const UnwrapResult result = unwrapSurface(disc, 30, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_TRUE(result.statusKey.empty());
    // Stops the test on a mismatch, because the loops below index the layout with the surface's
    // point ids.
    ASSERT_EQ(result.points.size(), static_cast<std::size_t>(disc->GetNumberOfPoints()));
    // 20 border edges on each of four sides, with each corner counted once.
    EXPECT_EQ(result.outerLoop.size(), 80u);
    EXPECT_TRUE(result.holeLoops.empty());
    EXPECT_LT(result.meanDistortionPercent, 0.05);
    EXPECT_LT(result.peakDistortionPercent, 0.1);
    // Distances between far-apart points, not only edges, are those of the disc.
    const vtkIdType n = disc->GetNumberOfPoints();
    // The uneven steps sample pairs across the sheet without testing all of them; the first pair
    // is 0 and 11.
    for (vtkIdType a = 0; a < n; a += 37)
        for (vtkIdType b = a + 11; b < n; b += 53)
            ASSERT_NEAR(unwrapTestDistance(result.points[a], result.points[b]), unwrapTestDistance3d(disc, a, b), 0.05);
    unwrapTestExpectNoFoldOver(disc, result);
}

TEST(UnwrapSolver, SheetWithAHoleReportsTheHoleLoopAndNoCentrePoint)
{
    corpus::HoleLayout layout;
    layout.holeCount = 1;
    layout.ringSteps = 3;
    auto punched = corpus::punchHoles(corpus::flatGrid(24, 2.5), layout, 4u);
    // Renumbering has to come after the punching, so that the ids are those of the sheet that is
    // unwrapped and points without a triangle are dropped.
    auto sheet = unwrapTestInFirstUseOrder(punched.mesh);
    const UnwrapResult result = unwrapSurface(sheet, 20, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.points.size(), static_cast<std::size_t>(sheet->GetNumberOfPoints()));
    // 4 x 24 border vertices: the hole must neither touch nor shorten the outer border.
    EXPECT_EQ(result.outerLoop.size(), 96u);
    ASSERT_EQ(result.holeLoops.size(), 1u);
    // The hole keeps its true circumference in the layout.
    const auto& hole = result.holeLoops[0];
    double flatCircumference = 0.0;
    double circumference = 0.0;
    for (std::size_t i = 0; i < hole.size(); ++i) {
        // The modulo adds the closing edge from the last vertex to the first. The same loop ids
        // index the layout here and the sheet below, which relies on the first-use numbering.
        flatCircumference += unwrapTestDistance(result.points[hole[i]], result.points[hole[(i + 1) % hole.size()]]);
        circumference += unwrapTestDistance3d(sheet, hole[i], hole[(i + 1) % hole.size()]);
    }
    EXPECT_NEAR(flatCircumference, circumference, 1e-3 * circumference);
    EXPECT_LT(result.meanDistortionPercent, 0.05);
    unwrapTestExpectNoFoldOver(sheet, result);
}

TEST(UnwrapSolver, ScanLikeDomeUnrollsWithoutFoldsAndBoundedDistortion)
{
    // The inner wall of a helmet: doubly curved, noisy, irregularly sampled, with slivers,
    // needles, small holes and two holes meeting at a pinch vertex.
    auto dome = corpus::openDome(94.0, 16, 64);
    corpus::addScanNoise(dome, 0.2, 0.3, 21u);
    corpus::HoleLayout layout;
    layout.holeCount = 6;
    layout.ringSteps = 1;
    layout.pinchCount = 1;
    auto punched = corpus::punchHoles(corpus::withSliversAndNeedles(dome, 20, 22u), layout, 23u);
    // Checks the test's own input: without a pinch vertex the rest could pass without covering
    // that case.
    ASSERT_GE(corpus::countPinchVertices(punched.mesh), 1);
    auto sheet = unwrapTestInFirstUseOrder(punched.mesh);

    const UnwrapResult result = unwrapSurface(sheet, 40, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    // The dome's rim has 64 vertices, and noise, slivers and holes must leave that count
    // unchanged.
    EXPECT_EQ(result.outerLoop.size(), 64u);
    // Two holes that touch at a pinch vertex may be traced as one loop or as two. With 6 holes and
    // one pinch, both 5 and 6 loops are accepted.
    EXPECT_GE(static_cast<int>(result.holeLoops.size()), punched.holes - punched.pinchVertices);
    EXPECT_LE(static_cast<int>(result.holeLoops.size()), punched.holes);
    unwrapTestExpectNoFoldOver(sheet, result);
    // A dome cannot unroll without stretch; the scan's defects must not add much to it.
    const UnwrapResult clean = unwrapSurface(corpus::openDome(94.0, 16, 64), 40, nullptr);
    ASSERT_TRUE(clean.ok);
    // Shows that the dome really stretches, so the comparison with it means something. The margins
    // below are percentage points: a clean mean of 4 allows the scan a mean below 5.5.
    EXPECT_GT(clean.meanDistortionPercent, 0.5);
    EXPECT_LT(result.meanDistortionPercent, clean.meanDistortionPercent + 1.5)
        << clean.meanDistortionPercent << " " << clean.peakDistortionPercent << " " << result.peakDistortionPercent;
    EXPECT_LT(result.peakDistortionPercent, clean.peakDistortionPercent + 5.0);
    EXPECT_LT(clean.meanDistortionPercent, 15.0);
    EXPECT_LT(clean.peakDistortionPercent, 50.0);
}

TEST(UnwrapSolver, RefusesWhatCannotBeUnrolled)
{
    vtkNew<vtkPolyData> empty;
    vtkNew<vtkSphereSource> ball;
    ball->Update();
    // A strip of four triangles: every vertex lies on its border.
    UnwrapTestBuilder strip;
    // Points alternate between the two long sides: 0 at (0, 0), 1 at (0, 10), 2 at (10, 0) and so
    // on.
    for (int i = 0; i < 6; ++i)
        strip.add(10.0 * (i / 2), 10.0 * (i % 2), 0.0);
    for (int i = 0; i + 2 < 6; ++i) {
        // Swapping the first two corners of the odd triangles gives all four the same winding: (0,
        // 1, 2), (2, 1, 3), (2, 3, 4), (4, 3, 5). Neighbours then run along their shared edge in
        // opposite directions.
        if (i % 2 == 0)
            strip.triangle(i, i + 1, i + 2);
        else
            strip.triangle(i + 1, i, i + 2);
    }
    auto stripSurface = strip.build();
    // One triangle: too few vertices.
    UnwrapTestBuilder single;
    // C++ leaves the order in which arguments are evaluated open, so ids and winding may differ
    // between compilers. For a lone triangle that makes no difference.
    single.triangle(single.add(0, 0, 0), single.add(1, 0, 0), single.add(0, 1, 0));
    auto singleSurface = single.build();
    // A disc plus a degenerate triangle whose extra point belongs to no kept triangle.
    auto discWithStray = unwrapTestInFirstUseOrder(corpus::flatGrid(4, 5.0));
    {
        // Appended after the renumbering, so the disc's own ids stay as they were and the stray
        // point takes the last one.
        const vtkIdType stray = discWithStray->GetPoints()->InsertNextPoint(50.0, 50.0, 0.0);
        const vtkIdType ids[3] = {stray, stray, 0};
        discWithStray->GetPolys()->InsertNextCell(3, ids);
        discWithStray->Modified();
    }

    struct Case {
        const char* name;
        // Not owned: the builders' surfaces and the sphere source above must live until the loop
        // ends.
        vtkPolyData* input;
        const char* key;
    };
    for (const Case& c :
         {Case{"null", nullptr, kFlattenEmptyKey}, Case{"no cells", empty.GetPointer(), kFlattenEmptyKey},
          Case{"one triangle", singleSurface.GetPointer(), kFlattenEmptyKey},
          Case{"closed surface", ball->GetOutput(), kFlattenClosedKey},
          Case{"all vertices on the border", stripSurface.GetPointer(), kFlattenSolverKey},
          Case{"vertex of no kept triangle", discWithStray.GetPointer(), kFlattenSolverKey}}) {
        SCOPED_TRACE(c.name);
        const UnwrapResult result = unwrapSurface(c.input, 10, nullptr);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.statusKey, c.key);
        // A refusal must not hand out a partial layout.
        EXPECT_TRUE(result.points.empty());
        EXPECT_TRUE(result.outerLoop.empty());
    }
}

TEST(UnwrapSolver, IterationCountIsClampedAndCancelStopsTheSolve)
{
    auto sheet = corpus::openDome(94.0, 10, 30);
    corpus::addScanNoise(sheet, 0.2, 0.3, 2u);
    // The sheet needs no renumbering here, since its layouts are compared with one another and
    // never with the surface.
    auto layoutOf = [&](int iterations) { return unwrapSurface(sheet, iterations, nullptr).points; };
    // Counts below 1 act as 1, and counts above the maximum act as the maximum. Comparing for
    // equality also requires repeated runs to give identical doubles.
    EXPECT_EQ(layoutOf(0), layoutOf(1));
    EXPECT_EQ(layoutOf(-5), layoutOf(1));
    EXPECT_EQ(layoutOf(1000), layoutOf(kUnwrapMaxIterations));
    // Without this check the equalities above would also hold for a solver that ignored the count.
    EXPECT_NE(layoutOf(2), layoutOf(1));

    // Set before the call, so this case does not depend on timing.
    std::atomic<bool> cancel{true};
    const UnwrapResult cancelled = unwrapSurface(sheet, 10, &cancel);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.statusKey, kFlattenCancelledKey);

    // Cancelled from another thread while iterating: ends before finishing 400 iterations.
    auto large = corpus::openDome(94.0, 60, 160);
    std::atomic<bool> lateCancel{false};
    // The dense dome and the maximum iteration count are there to make the solve outlast this
    // delay; a solve that finished first would return ok and fail the test.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lateCancel = true;
    });
    const UnwrapResult stopped = unwrapSurface(large, kUnwrapMaxIterations, &lateCancel);
    // The thread holds a reference to lateCancel and must end before that goes out of scope.
    // Destroying a thread that was not joined would also terminate the program.
    canceller.join();
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.statusKey, kFlattenCancelledKey);
}

TEST(UnwrapSolver, BoundaryLoopsFollowTheBorderAndTheFirstOfEqualLoopsIsOuter)
{
    // Two triangles forming a square 0-1-2-3.
    const std::vector<MeshTriangle> square{{0, 1, 2}, {0, 2, 3}};
    const auto loops = findBoundaryLoops(square);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0], (std::vector<int>{0, 1, 2, 3}));
    const std::vector<core::Vec3> corners{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    // 2 + 1 + 2 + 1, closing edge included.
    EXPECT_DOUBLE_EQ(loopLength(loops[0], corners), 6.0);
    // The same triangle with both windings: each edge meets its opposite, so no border remains.
    EXPECT_TRUE(findBoundaryLoops({{0, 1, 2}, {0, 2, 1}}).empty());

    // An open tube of square section: both rims are exactly 80 mm long; the loop found
    // first is the outer one.
    UnwrapTestBuilder tube;
    const double section[8][2] = {{-10, -10}, {0, -10}, {10, -10}, {10, 0}, {10, 10}, {0, 10}, {-10, 10}, {-10, 0}};
    const int segments = 8;
    for (int ring = 0; ring < 4; ++ring)
        for (const auto& xy : section)
            tube.add(xy[0], xy[1], 10.0 * ring);
    for (int ring = 0; ring < 3; ++ring) {
        for (int j = 0; j < segments; ++j) {
            const int a = ring * segments + j;
            // The last column wraps round to the first: in ring 0, j = 7 pairs point 7 with point
            // 0.
            const int b = ring * segments + (j + 1) % segments;
            tube.triangle(a, b, b + segments);
            tube.triangle(a, b + segments, a + segments);
        }
    }
    // Renumbered before the triangles are read out, so that loops found here and loops in the
    // unwrap result use the same ids.
    auto tubeSurface = unwrapTestInFirstUseOrder(tube.build());
    std::vector<MeshTriangle> tubeTriangles;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < tubeSurface->GetNumberOfCells(); ++c) {
        tubeSurface->GetCellPoints(c, ids);
        tubeTriangles.push_back({int(ids->GetId(0)), int(ids->GetId(1)), int(ids->GetId(2))});
    }
    const auto tubeLoops = findBoundaryLoops(tubeTriangles);
    ASSERT_EQ(tubeLoops.size(), 2u);
    const UnwrapResult result = unwrapSurface(tubeSurface, 20, nullptr);
    ASSERT_TRUE(result.ok) << result.statusKey;
    EXPECT_EQ(result.outerLoop, tubeLoops[0]);
    ASSERT_EQ(result.holeLoops.size(), 1u);
    EXPECT_EQ(result.holeLoops[0], tubeLoops[1]);
}

TEST(UnwrapSolver, TriangleFramesLayTheTriangleFlatWithCotangentWeights)
{
    // Right angle at corner 0, legs 3 (to corner 1) and 4 (to corner 2).
    const TriangleFrame right = makeTriangleFrame({1, 1, 1}, {4, 1, 1}, {1, 5, 1}, false);
    // Corner 0 becomes the origin and the edge to corner 1 the x axis, whatever the position in
    // space.
    EXPECT_NEAR(right.corners[1][0], 3.0, 1e-12);
    EXPECT_NEAR(right.corners[2][0], 0.0, 1e-12);
    EXPECT_NEAR(right.corners[2][1], 4.0, 1e-12);
    // At corner 2 the adjacent leg is 4 and the opposite one 3, so the cotangent is 4/3; it is not
    // halved.
    EXPECT_NEAR(right.weights[0], 4.0 / 3.0, 1e-12); // edge 0-1, opposite corner 2
    EXPECT_NEAR(right.weights[1], 0.0, 1e-12); // edge 1-2 opposite the right angle
    EXPECT_NEAR(right.weights[2], 3.0 / 4.0, 1e-12); // edge 2-0 opposite corner 1

    // An obtuse triangle has a negative weight, which clamping raises to 1e-6.
    const TriangleFrame obtuse = makeTriangleFrame({0, 0, 0}, {10, 0, 0}, {5, 1, 0}, false);
    // From corner 2 the other two lie at (-5, -1) and (5, -1): dot product -24, cross product 10,
    // cotangent -2.4.
    EXPECT_LT(obtuse.weights[0], 0.0);
    EXPECT_DOUBLE_EQ(makeTriangleFrame({0, 0, 0}, {10, 0, 0}, {5, 1, 0}, true).weights[0], 1e-6);

    // Two coinciding corners leave an edge without length, and all weights are 0. Three distinct
    // corners on one line, below, get 1e-6 instead, even without clamping.
    const TriangleFrame collapsed = makeTriangleFrame({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, false);
    EXPECT_EQ(collapsed.weights, (std::array<double, 3>{0.0, 0.0, 0.0}));
    const TriangleFrame flat = makeTriangleFrame({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false);
    EXPECT_EQ(flat.weights, (std::array<double, 3>{1e-6, 1e-6, 1e-6}));
}
