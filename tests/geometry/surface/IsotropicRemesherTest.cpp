/*
 * Exercises isotropicRemesh on meshes built in memory: smooth spheres, open and flat patches,
 * malformed inputs and noisy scan-like surfaces from the corpus helpers. The helpers at the top
 * build the inputs and measure meshes, and most of the measuring goes through trianglesOf and
 * edgeUse, so border, orientation and edge length checks share one view of the connectivity. A
 * typical test records the input, runs the remesher with a cycle count and a target edge length (0
 * asks for the automatic one), then checks the surface, the stats or the error key. Several tests
 * also compare the input with an earlier snapshot, because the remesher must leave it alone. The
 * tests that switch the process-wide VTK thread backend put the old one back before they assert
 * anything.
 */
#include "geometry/surface/IsotropicRemesher.h"

#include "ScanCorpus.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/holes/HoleFilling.h"
#include "mesh/repair/SelfIntersectionTest.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::surface;

namespace {

// Shared by the sphere builders, the cylinder patch and colourAt. The fixed targets and tolerances
// in the tests (2.0 edges, 0.15 off the sphere) are sized for this radius, so changing it means
// revisiting them.
constexpr double kSphereRadius = 20.0;

using Triangle = std::array<vtkIdType, 3>;

// Copies the polygon cells out in storage order, so comparing two results with == checks both the
// connectivity and the order of the triangles. A cell of another size fails the running test and
// is left out of the list.
std::vector<Triangle> trianglesOf(vtkPolyData* mesh)
{
    std::vector<Triangle> triangles;
    // NewIterator hands over a reference the caller owns; TakeSmartPointer adopts it without
    // adding another, so the iterator is freed at the end of the scope.
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        cells->GetCurrentCell(size, ids);
        EXPECT_EQ(size, 3);
        if (size == 3) {
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    }
    return triangles;
}

// Flattens the points to x, y, z, x, y, z... in id order, so that == between two snapshots demands
// bit-for-bit equal positions and the same numbering.
std::vector<double> coordinatesOf(vtkPolyData* mesh)
{
    std::vector<double> values;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// Directed edge counts keyed by the undirected edge: (count a->b with a < b, count b->a).
std::map<std::pair<vtkIdType, vtkIdType>, std::pair<int, int>> edgeUse(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, std::pair<int, int>> use;
    for (const Triangle& t : trianglesOf(mesh)) {
        for (int i = 0; i < 3; ++i) {
            const vtkIdType a = t[i];
            const vtkIdType b = t[(i + 1) % 3];
            // A triangle (5, 2, 7) adds one to the second count of {2, 5} for 5->2, to the first
            // count of {2, 7} for 2->7 and to the second count of {5, 7} for 7->5. A neighbour
            // with the same orientation runs the shared edge the other way, so a sound inner edge
            // ends at (1, 1), a border edge at (1, 0) or (0, 1), and a flipped neighbour shows up
            // as (2, 0) or (0, 2).
            auto& entry = use[{std::min(a, b), std::max(a, b)}];
            (a < b ? entry.first : entry.second) += 1;
        }
    }
    return use;
}

// Takes ids, not pointers: vtkPolyData::GetPoint(id) returns one shared buffer.
double pointDistance(vtkPolyData* first, vtkIdType i, vtkPolyData* second, vtkIdType j)
{
    double p[3];
    double q[3];
    first->GetPoint(i, p);
    second->GetPoint(j, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// For coordinates the caller has already copied into its own arrays. Passing two GetPoint(id)
// results of the same poly data would compare the shared buffer with itself and give 0.
double pointDistance(const double* p, const double* q)
{
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Mean and standard deviation of the edge lengths. Tests mostly compare deviation / mean, which
// does not change with the size of the triangles, so meshes of different density can be set side
// by side.
struct EdgeSpread {
    double mean = 0.0;
    double deviation = 0.0;
};

// Walks the map from edgeUse, so an edge shared by two triangles is measured once. The mesh needs
// at least one triangle, since the sums are divided by the edge count.
EdgeSpread edgeSpread(vtkPolyData* mesh)
{
    double sum = 0.0;
    double sumOfSquares = 0.0;
    int count = 0;
    for (const auto& [edge, use] : edgeUse(mesh)) {
        const double length = pointDistance(mesh, edge.first, mesh, edge.second);
        sum += length;
        sumOfSquares += length * length;
        ++count;
    }
    const double mean = sum / count;
    // Mean of the squares minus the square of the mean: lengths 1 and 3 give 10 / 2 - 2 * 2 = 1,
    // so a deviation of 1. With equal lengths rounding can push the difference slightly below
    // zero, and the max keeps the square root from returning NaN.
    return {mean, std::sqrt(std::max(0.0, sumOfSquares / count - mean * mean))};
}

// Latitude-longitude sphere: edges shrink toward the poles, so it is far from uniform.
vtkSmartPointer<vtkPolyData> uvSphere(int segments = 48, int rings = 24)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(kSphereRadius);
    source->SetThetaResolution(segments);
    source->SetPhiResolution(rings);
    source->Update();
    vtkSmartPointer<vtkPolyData> sphere = source->GetOutput();
    // The source adds point normals by default. They are dropped so that the colour test can
    // expect its own array to be the only one on the result.
    sphere->GetPointData()->Initialize();
    return sphere;
}

// Icosahedron subdivided three times and pushed onto the sphere: nearly equal edges.
vtkSmartPointer<vtkPolyData> geodesicSphere()
{
    auto solid = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    solid->SetSolidTypeToIcosahedron();
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(solid->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(3);
    subdivide->Update();
    auto sphere = vtkSmartPointer<vtkPolyData>::New();
    sphere->DeepCopy(subdivide->GetOutput());
    sphere->GetPointData()->Initialize();
    // The solid source colours its faces with a cell array, which is dropped along with the point
    // data to leave bare geometry.
    sphere->GetCellData()->Initialize();
    vtkPoints* points = sphere->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // The solid is centred on the origin and none of its surface points lies there, so the
        // length is never zero and scaling moves each point straight outward.
        const double scale = kSphereRadius / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2] * scale);
    }
    return sphere;
}

// A quarter cylinder of radius 20 and height 20, open on all four sides, with rows that
// crowd toward z = 0 so its edges are not uniform.
vtkSmartPointer<vtkPolyData> openCylinderPatch()
{
    const int columns = 24;
    const int rows = 16;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int r = 0; r <= rows; ++r) {
        const double s = static_cast<double>(r) / rows;
        for (int c = 0; c <= columns; ++c) {
            const double angle = 0.5 * M_PI * c / columns;
            // The height grows with the square of s: the first row is 20 / 256 = 0.08 high and the
            // last 20 * (1 - 225 / 256) = 2.42, while the arc steps stay near 1.31.
            points->InsertNextPoint(kSphereRadius * std::cos(angle), kSphereRadius * std::sin(angle), 20.0 * s * s);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Point ids run along a row first, 25 to a row. For r = 1, c = 2 the corners are a =
            // 27, b = 28, d = 52 and e = 53. Both triangles share the diagonal a-e, run e->a by
            // the lower and a->e by the upper, which keeps the orientation consistent.
            const vtkIdType a = r * (columns + 1) + c;
            const vtkIdType b = a + 1;
            const vtkIdType d = a + columns + 1;
            const vtkIdType e = d + 1;
            const vtkIdType lower[3] = {a, b, e};
            const vtkIdType upper[3] = {a, e, d};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(polys);
    return patch;
}

// Colour that varies linearly over space, so interpolation on the surface is exact.
std::array<double, 4> colourAt(const double* p)
{
    return {127.5 + 127.0 * p[0] / kSphereRadius, 127.5 + 127.0 * p[1] / kSphereRadius,
            127.5 + 127.0 * p[2] / kSphereRadius, 200.0};
}

// Builds the array without attaching it; the caller decides whether it becomes the active scalars
// or a plain array. A null name leaves the array unnamed. Rounding to whole values makes the
// stored colour differ from colourAt by up to 0.5.
vtkSmartPointer<vtkUnsignedCharArray> paint(vtkPolyData* mesh, int components, const char* name)
{
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetNumberOfComponents(components);
    colours->SetNumberOfTuples(mesh->GetNumberOfPoints());
    if (name) {
        colours->SetName(name);
    }
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const std::array<double, 4> colour = colourAt(mesh->GetPoint(i));
        for (int c = 0; c < components; ++c) {
            colours->SetComponent(i, c, std::round(colour[static_cast<std::size_t>(c)]));
        }
    }
    return colours;
}

// Demands that each edge is used exactly once in each direction, which rules out borders,
// non-manifold edges and flipped triangles. The Euler check then demands a single sphere-like
// shell.
void expectClosedConsistentlyOriented(vtkPolyData* mesh)
{
    int badEdges = 0;
    const auto use = edgeUse(mesh);
    for (const auto& [edge, counts] : use) {
        badEdges += (counts.first == 1 && counts.second == 1) ? 0 : 1;
    }
    EXPECT_EQ(badEdges, 0);
    // Points minus edges plus faces: an icosahedron gives 12 - 30 + 20 = 2. Two separate shells
    // would give 4, a handle 0, and a leftover point used by no triangle would add 1, so this
    // holds only for one shell without stray points.
    const auto eulerCharacteristic =
        mesh->GetNumberOfPoints() - static_cast<vtkIdType>(use.size()) + mesh->GetNumberOfCells();
    EXPECT_EQ(eulerCharacteristic, 2);
}

// Applies the law of cosines at each corner, with a as the side opposite corner i and b and c as
// the sides meeting there. Returns 180 for a mesh without triangles.
double smallestAngleDegrees(vtkPolyData* mesh)
{
    double smallest = 180.0;
    for (const Triangle& t : trianglesOf(mesh)) {
        for (int i = 0; i < 3; ++i) {
            const double a = pointDistance(mesh, t[(i + 1) % 3], mesh, t[(i + 2) % 3]);
            const double b = pointDistance(mesh, t[i], mesh, t[(i + 1) % 3]);
            const double c = pointDistance(mesh, t[i], mesh, t[(i + 2) % 3]);
            // Rounding can carry the cosine of a nearly flat corner just past 1 or -1, where acos
            // would return NaN.
            const double cosine = std::clamp((b * b + c * c - a * a) / (2.0 * b * c), -1.0, 1.0);
            smallest = std::min(smallest, std::acos(cosine) * 180.0 / M_PI);
        }
    }
    return smallest;
}

// A cap on the cycles is part of the result: the stats say what was asked and what ran.
TEST(IsotropicRemesh, StatsReportTheCyclesAskedForAndTheCyclesRun)
{
    auto small = corpus::sphere(50.0, 41, 80); // 6,400 triangles
    auto large = corpus::sphere(50.0, 201, 220); // 88,000 triangles: at most 2 cycles
    corpus::addScanNoise(large, 0.3, 0.05, 9u);
    const struct {
        vtkPolyData* surface;
        int requested;
        int run;
    } cases[] = {{small, 3, 3}, {large, 3, 2}, {large, 1, 1}};
    // The three rows separate the request from the limit: a small surface runs what was asked, a
    // large one is cut from 3 cycles to 2, and a request already below that limit is left as it
    // is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        RemeshStats stats;
        // The braces fill the options by position: the number of cycles, the target edge length,
        // and a last member left at its default.
        ASSERT_TRUE(isotropicRemesh({c.requested, 1.5, {}}, c.surface, &stats).value);
        EXPECT_EQ(stats.cyclesRequested, c.requested);
        EXPECT_EQ(stats.cyclesRun, c.run);
    }
}

// Covers a plain successful run from end to end: edge lengths, angles, distance to the sphere,
// topology, the stats and the untouched input. The 64 by 16 sphere has 1,792 triangles whose
// corners at the poles are only about 360 / 64 = 5.6 degrees wide.
TEST(IsotropicRemesh, SphereEdgesApproachTheTargetAndStayOnTheSphere)
{
    // Slivers near the poles, long edges along the meridians.
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere(64, 16);
    // A deep copy, so that an edit made in place on the input's points or cells cannot reach the
    // reference as well.
    const vtkSmartPointer<vtkPolyData> untouched = mesh::deepCopyPolyData(sphere);
    const double target = 2.0;
    RemeshStats stats;
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({3, target, {}}, sphere, &stats).value;

    ASSERT_GT(result->GetNumberOfCells(), 0);
    const EdgeSpread before = edgeSpread(sphere);
    const EdgeSpread after = edgeSpread(result);
    EXPECT_NEAR(after.mean, target, 0.1 * target);
    EXPECT_LT(after.deviation / after.mean, 0.3);
    // Both sides are relative spreads. The raw deviations would mostly reflect the change of the
    // mean edge, not how even the edges are.
    EXPECT_LT(after.deviation / after.mean, 0.7 * before.deviation / before.mean);
    // Checks the input itself: without real slivers at the start, the 20 degree bound on the
    // result would prove little.
    EXPECT_LT(smallestAngleDegrees(sphere), 6.0);
    EXPECT_GT(smallestAngleDegrees(result), 20.0);

    // The input's facets lie up to 0.14 mm inside the sphere; projection keeps every vertex on them.
    double worst = 0.0;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        double p[3];
        result->GetPoint(i, p);
        worst = std::max(worst, std::abs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - kSphereRadius));
    }
    EXPECT_LT(worst, 0.15);
    expectClosedConsistentlyOriented(result);
    // Counts cannot be negative, so a zero sum means that each of the three kinds is absent.
    EXPECT_EQ(result->GetNumberOfVerts() + result->GetNumberOfLines() + result->GetNumberOfStrips(), 0);

    EXPECT_DOUBLE_EQ(stats.targetEdgeLength, target);
    EXPECT_EQ(stats.inputPoints, sphere->GetNumberOfPoints());
    EXPECT_EQ(stats.inputCells, sphere->GetNumberOfCells());
    EXPECT_EQ(stats.outputPoints, result->GetNumberOfPoints());
    EXPECT_EQ(stats.outputCells, result->GetNumberOfCells());

    ASSERT_EQ(sphere->GetNumberOfPoints(), untouched->GetNumberOfPoints());
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        EXPECT_EQ(pointDistance(sphere, i, untouched, i), 0.0);
    }
    EXPECT_EQ(trianglesOf(sphere), trianglesOf(untouched));
}

// The passes report rising percentages up to 100 (at their ends and inside them); a stop asked
// after any report ends the job at once with the cancelled key and no surface, the input
// untouched.
TEST(IsotropicRemesh, AStopAfterAnyPassEndsTheJobWithoutAResult)
{
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere(64, 16);
    const vtkSmartPointer<vtkPolyData> untouched = mesh::deepCopyPolyData(sphere);
    // The uninterrupted run records how many reports a full job makes; the loop below then replays
    // the same job once for each report but the last, stopping at a different one each time.
    std::vector<int> heard;
    RemeshOptions whole{2, 2.0, {}};
    whole.control.progress = [&](int percent) { heard.push_back(percent); };
    ASSERT_TRUE(isotropicRemesh(whole, sphere).ok());
    ASSERT_GE(heard.size(), 10u) << "five passes a cycle, two cycles, and steps inside the longer passes";
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.back(), 100);
    // The last report, 100, is left out because a stop raised there has no later report to
    // prevent.
    for (std::size_t stopAfter = 0; stopAfter + 1 < heard.size(); ++stopAfter) {
        int reports = 0;
        bool stop = false;
        RemeshOptions stopped{2, 2.0, {}};
        // With stopAfter = 3 the first three reports leave stop false and the fourth raises it.
        // The job must then end with exactly 4 reports; a fifth would mean that work went on after
        // the stop.
        stopped.control.progress = [&](int) { stop = ++reports > static_cast<int>(stopAfter); };
        stopped.control.cancelled = [&] { return stop; };
        const RemeshResult result = isotropicRemesh(stopped, sphere);
        EXPECT_FALSE(result.ok()) << "stopped after report " << stopAfter;
        EXPECT_EQ(result.errorKey, kRemeshCancelledKey);
        EXPECT_EQ(reports, static_cast<int>(stopAfter) + 1) << "no pass runs after the stop";
    }
    EXPECT_EQ(trianglesOf(sphere), trianglesOf(untouched));
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        ASSERT_EQ(pointDistance(sphere, i, untouched, i), 0.0);
    }
}

// Before the first pass reports, the job looks at its stop between the stages that read the
// input (the remesher's own copy, the edge lengths, the cell locator): a stop seen at any of
// those looks ends it with the cancelled key, before any report.
TEST(IsotropicRemesh, AStopBeforeThePassesEndsTheJobBeforeAnyReport)
{
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere(64, 16);
    // Atomic: the parallel passes look from the pool's threads.
    std::atomic<int> looksBeforeReports{0};
    std::atomic<bool> reported{false};
    RemeshOptions counting{2, 2.0, {}};
    counting.control.progress = [&](int) { reported.store(true); };
    // This callback never asks for a stop. It only counts how often the job looks before its first
    // report, which gives the loop below its range.
    counting.control.cancelled = [&] {
        if (!reported.load()) {
            ++looksBeforeReports;
        }
        return false;
    };
    ASSERT_TRUE(isotropicRemesh(counting, sphere).ok());
    // Keeps the loop from passing with little or nothing tried: if the early looks disappeared, it
    // would have no stages left to stop at.
    ASSERT_GE(looksBeforeReports, 4);
    for (int stopAt = 1; stopAt <= looksBeforeReports.load(); ++stopAt) {
        SCOPED_TRACE(stopAt);
        std::atomic<int> looks{0};
        std::atomic<int> reports{0};
        RemeshOptions stopped{2, 2.0, {}};
        stopped.control.progress = [&](int) { ++reports; };
        // Looks are counted from 1, so stopAt = 1 stops at the very first one. The comparison
        // stays true for later looks, as a real stop request would.
        stopped.control.cancelled = [&] { return ++looks >= stopAt; };
        const RemeshResult result = isotropicRemesh(stopped, sphere);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.errorKey, kRemeshCancelledKey);
        EXPECT_EQ(reports.load(), 0);
    }
}

// Uses a closed sphere, where the reported target must match the mean over unique edges to within
// rounding.
TEST(IsotropicRemesh, AutomaticTargetIsTheMeanEdgeLength)
{
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere();
    RemeshStats stats;
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({2, 0.0, {}}, sphere, &stats).value;

    const EdgeSpread before = edgeSpread(sphere);
    EXPECT_NEAR(stats.targetEdgeLength, before.mean, 1e-9);
    const EdgeSpread after = edgeSpread(result);
    // The band reaches further below the mean than above it. For a given area the equilateral
    // triangle has the shortest perimeter, so turning slivers into even triangles of similar size
    // shortens the average edge.
    EXPECT_GT(after.mean, 0.75 * before.mean);
    EXPECT_LT(after.mean, 1.1 * before.mean);
    expectClosedConsistentlyOriented(result);
}

// Border vertices must come through with their exact coordinates, while border edges may be split.
// The target of 0.6 is well below the arc steps of about 1.31, so the run has to split edges.
TEST(IsotropicRemesh, OpenPatchKeepsItsBoundaryVertices)
{
    const vtkSmartPointer<vtkPolyData> patch = openCylinderPatch();
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({3, 0.6, {}}, patch, nullptr).value;
    ASSERT_GT(result->GetNumberOfCells(), patch->GetNumberOfCells());

    std::vector<std::pair<vtkIdType, vtkIdType>> inputBoundary;
    for (const auto& [edge, counts] : edgeUse(patch)) {
        // An edge used once in total, in either direction, lies on the border.
        if (counts.first + counts.second == 1) {
            inputBoundary.push_back(edge);
        }
    }
    // Coordinates serve as keys because ids may change in the remesh. The match is exact: a border
    // vertex shifted by a single rounding step would count as lost.
    std::set<std::array<double, 3>> outputPoints;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        const double* p = result->GetPoint(i);
        outputPoints.insert({p[0], p[1], p[2]});
    }
    for (const auto& edge : inputBoundary) {
        for (vtkIdType v : {edge.first, edge.second}) {
            const double* p = patch->GetPoint(v);
            // The container is a set, so a count of 1 says that the position is present, not that
            // only one vertex sits there.
            EXPECT_EQ(outputPoints.count({p[0], p[1], p[2]}), 1u) << "boundary vertex " << v << " moved or vanished";
        }
    }

    // Every boundary vertex of the result lies on the input's boundary (splits add midpoints).
    int resultBoundaryEdges = 0;
    for (const auto& [edge, counts] : edgeUse(result)) {
        if (counts.first + counts.second != 1) {
            EXPECT_EQ(counts.first + counts.second, 2);
            EXPECT_TRUE(counts.first == 1 && counts.second == 1) << "orientation flipped";
            continue;
        }
        ++resultBoundaryEdges;
        for (vtkIdType v : {edge.first, edge.second}) {
            double p[3];
            result->GetPoint(v, p);
            double nearest = 1e9;
            for (const auto& boundary : inputBoundary) {
                double a[3];
                double b[3];
                patch->GetPoint(boundary.first, a);
                patch->GetPoint(boundary.second, b);
                // The detour through p is zero exactly when p lies on the segment: between (0, 0)
                // and (2, 0) the point (1, 0) gives 1 + 1 - 2 = 0 and (1, 1) gives about 0.83. It
                // grows with the square of the sideways offset, so the 1e-5 limit below allows
                // roughly 0.003 at the middle of a 2 mm edge.
                const double along = pointDistance(a, p) + pointDistance(p, b) - pointDistance(a, b);
                nearest = std::min(nearest, along);
            }
            EXPECT_LT(nearest, 1e-5);
        }
    }
    // The patch starts with 80 border edges; more in the result shows that the border was split
    // too and not merely carried along.
    EXPECT_GT(resultBoundaryEdges, static_cast<int>(inputBoundary.size()));
}

TEST(IsotropicRemesh, CoarseningAFlatPatchFoldsNoTriangleOver)
{
    // 30 x 30 mm of 1 mm quads with jittered inner vertices, coarsened toward 2.5 mm edges:
    // mostly collapses, which must never turn a triangle over.
    const int quadsPerSide = 30;
    const int side = quadsPerSide + 1;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Only inner vertices are jittered. The outline stays an exact 30 by 30 square, which
            // is why the area can be checked against 900 at the end.
            const bool inner = x > 0 && y > 0 && x < quadsPerSide && y < quadsPerSide;
            const double jitterX = inner ? 0.3 * std::sin(2.1 * x + 0.7 * y) : 0.0;
            const double jitterY = inner ? 0.3 * std::cos(1.3 * x - 1.9 * y) : 0.0;
            points->InsertNextPoint(x + jitterX, y + jitterY, 0.0);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int y = 0; y < quadsPerSide; ++y) {
        for (int x = 0; x < quadsPerSide; ++x) {
            const vtkIdType a = y * side + x;
            const vtkIdType lower[3] = {a, a + 1, a + side + 1};
            const vtkIdType upper[3] = {a, a + side + 1, a + side};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(polys);

    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({3, 2.5, {}}, patch, nullptr).value;
    // The patch has 30 * 30 * 2 = 1,800 triangles, so fewer than 900 must remain. This makes sure
    // that enough collapses took place for the fold check to mean something.
    ASSERT_LT(result->GetNumberOfCells(), patch->GetNumberOfCells() / 2);
    double area = 0.0;
    int downward = 0;
    for (const Triangle& t : trianglesOf(result)) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            result->GetPoint(t[static_cast<std::size_t>(k)], p[k]);
        }
        // Half the z component of the cross product of two sides: positive when the corners run
        // counter-clockwise seen from above, as in the input. A triangle folded over comes out
        // negative.
        const double signedArea =
            0.5 * ((p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]));
        // A triangle of zero area counts as downward as well, so collapsed slivers fail the test
        // along with flipped ones.
        downward += signedArea > 0.0 ? 0 : 1;
        area += std::abs(signedArea);
    }
    EXPECT_EQ(downward, 0);
    // Absolute areas are summed, so an overlap pushes the total above 900 and a gap pulls it
    // below.
    EXPECT_NEAR(area, 900.0, 1e-3);
}

// One way of attaching colours to the input. A null name means an unnamed array, for which the
// result must use a name that follows from the component count: RGB for three, RGBA for four.
// asScalars says whether the array is the active scalars, a role the result must keep.
struct ColourCase {
    const char* label;
    int components;
    const char* name;
    bool asScalars;
    const char* expectedName;
};

// Colours of new and moved vertices are compared with colourAt at the vertex's final position, so
// the test covers interpolation as well as copying.
TEST(IsotropicRemesh, VertexColoursCarryOver)
{
    const ColourCase cases[] = {
        {"named RGB scalars", 3, "Colors", true, "Colors"},
        {"unnamed RGBA scalars", 4, nullptr, true, "RGBA"},
        {"unnamed RGB plain array", 3, nullptr, false, "RGB"},
    };
    for (const ColourCase& colourCase : cases) {
        SCOPED_TRACE(colourCase.label);
        // A fresh sphere for each case, so that an array from an earlier case cannot be found in
        // its place.
        const vtkSmartPointer<vtkPolyData> sphere = uvSphere();
        const auto colours = paint(sphere, colourCase.components, colourCase.name);
        if (colourCase.asScalars) {
            sphere->GetPointData()->SetScalars(colours);
        } else {
            sphere->GetPointData()->AddArray(colours);
        }
        const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({2, 2.5, {}}, sphere, nullptr).value;

        auto* carried = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetArray(colourCase.expectedName));
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(result->GetPointData()->GetNumberOfArrays(), 1);
        // Holds in both directions: active scalars must stay active, and a plain array must not be
        // promoted.
        EXPECT_EQ(result->GetPointData()->GetScalars() == carried, colourCase.asScalars);
        ASSERT_EQ(carried->GetNumberOfComponents(), colourCase.components);
        ASSERT_EQ(carried->GetNumberOfTuples(), result->GetNumberOfPoints());
        double worst = 0.0;
        for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
            const std::array<double, 4> expected = colourAt(result->GetPoint(i));
            for (int c = 0; c < colourCase.components; ++c) {
                worst = std::max(worst, std::abs(carried->GetComponent(i, c) - expected[static_cast<std::size_t>(c)]));
            }
        }
        // Leaves room for the rounding done by paint, the rounding to whole values in the result,
        // and the small distance between facets and sphere.
        EXPECT_LT(worst, 2.0);
    }
}

// The refusal returns an error key and no surface but still fills the stats, with the output
// counts equal to the input counts.
TEST(IsotropicRemesh, UniformSurfaceIsRefusedWithAutomaticTarget)
{
    const vtkSmartPointer<vtkPolyData> sphere = geodesicSphere();
    const EdgeSpread spread = edgeSpread(sphere);
    // Makes sure that the fixture really is uniform; otherwise a missing refusal could be the
    // sphere's fault and not the remesher's.
    ASSERT_LT(spread.deviation / spread.mean, 0.18);
    const std::vector<double> before = coordinatesOf(sphere);
    const auto trianglesBefore = trianglesOf(sphere);

    RemeshStats stats;
    const RemeshResult result = isotropicRemesh({2, 0.0, {}}, sphere, &stats);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorKey, kRemeshAlreadyUniformKey);
    EXPECT_EQ(result.value, nullptr);
    EXPECT_EQ(coordinatesOf(sphere), before);
    EXPECT_EQ(trianglesOf(sphere), trianglesBefore);
    // Every edge of a closed surface is a side of two cells, so the per-cell mean is the edge mean.
    EXPECT_NEAR(stats.targetEdgeLength, spread.mean, 1e-9);
    EXPECT_EQ(stats.inputPoints, sphere->GetNumberOfPoints());
    EXPECT_EQ(stats.inputCells, sphere->GetNumberOfCells());
    EXPECT_EQ(stats.outputPoints, stats.inputPoints);
    EXPECT_EQ(stats.outputCells, stats.inputCells);

    // An explicit target remeshes even a uniform surface.
    RemeshStats explicitStats;
    const vtkSmartPointer<vtkPolyData> refined =
        isotropicRemesh({2, 0.5 * spread.mean, {}}, sphere, &explicitStats).value;
    ASSERT_NE(refined, nullptr);
    EXPECT_DOUBLE_EQ(explicitStats.targetEdgeLength, 0.5 * spread.mean);
    // Half the edge length means about a quarter of the area, so about four times the 1,280
    // triangles. Asking for more than twice as many leaves a wide margin.
    EXPECT_GT(refined->GetNumberOfCells(), 2 * sphere->GetNumberOfCells());
    expectClosedConsistentlyOriented(refined);
}

// Four corners of a unit square, ids 0 to 3, with whichever kinds of cells are given. A null
// argument leaves that kind out. The mesh takes its own reference to each array, so callers can
// pass temporaries.
vtkSmartPointer<vtkPolyData> withCells(vtkCellArray* verts, vtkCellArray* lines, vtkCellArray* polys)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(0, 1, 0);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    if (verts) {
        mesh->SetVerts(verts);
    }
    if (lines) {
        mesh->SetLines(lines);
    }
    if (polys) {
        mesh->SetPolys(polys);
    }
    return mesh;
}

// Each inner list becomes one cell with as many points as the list has ids: {{0}, {1, 2}} makes a
// cell of one point and a cell of two.
vtkSmartPointer<vtkCellArray> cellsOf(std::vector<std::vector<vtkIdType>> cells)
{
    auto array = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& cell : cells) {
        array->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.data());
    }
    return array;
}

// Each kind of unusable input has its own error key, so the cases check that the right reason is
// given and not merely that the call fails.
TEST(IsotropicRemesh, InputsWithoutTrianglesAreRefusedAndLeftAsTheyWere)
{
    RemeshStats stats;
    // A leftover value from an earlier run: the stats must be reset even when there is no input to
    // read.
    stats.outputCells = 99;
    const RemeshResult fromNull = isotropicRemesh({2, 0.0, {}}, nullptr, &stats);
    EXPECT_EQ(fromNull.errorKey, kRemeshNoCellsKey);
    EXPECT_EQ(fromNull.value, nullptr);
    EXPECT_EQ(stats.outputCells, 0);

    struct Case {
        const char* label;
        vtkSmartPointer<vtkPolyData> input;
        const char* key;
    };
    const Case cases[] = {
        {"points without cells", withCells(nullptr, nullptr, nullptr), kRemeshNoCellsKey},
        {"lines only", withCells(nullptr, cellsOf({{0, 1, 2}, {2, 3}}), nullptr), kRemeshNoTrianglesKey},
        {"vertex cells only", withCells(cellsOf({{0}, {1, 2}}), nullptr, nullptr), kRemeshNoTrianglesKey},
        {"collapsed triangles only", withCells(nullptr, nullptr, cellsOf({{0, 0, 1}, {2, 3, 3}})),
         kRemeshNoTrianglesKey},
        {"all points in one spot",
         [] {
             // These triangles have three different ids each, so they pass as triangles by their
             // connectivity; only their positions make all the edges zero long. That is why this
             // case expects a different key from the collapsed ones.
             vtkSmartPointer<vtkPolyData> mesh = withCells(nullptr, nullptr, cellsOf({{0, 1, 2}, {1, 2, 3}}));
             for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
                 mesh->GetPoints()->SetPoint(i, 1.0, 2.0, 3.0);
             }
             return mesh;
         }(),
         kRemeshZeroEdgesKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<double> before = coordinatesOf(c.input);
        const vtkIdType verts = c.input->GetNumberOfVerts();
        const vtkIdType lines = c.input->GetNumberOfLines();
        const vtkIdType polys = c.input->GetNumberOfPolys();
        // An explicit target, so the check for an already uniform surface cannot be the one that
        // refuses.
        const RemeshResult result = isotropicRemesh({2, 0.5, {}}, c.input, nullptr);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.errorKey, c.key);
        EXPECT_EQ(result.value, nullptr);
        EXPECT_EQ(coordinatesOf(c.input), before);
        EXPECT_EQ(c.input->GetNumberOfVerts(), verts);
        EXPECT_EQ(c.input->GetNumberOfLines(), lines);
        EXPECT_EQ(c.input->GetNumberOfPolys(), polys);
    }
}

TEST(IsotropicRemesh, QuadsAreTriangulatedAndOtherCellsDropped)
{
    // A 10 x 10 grid of 1 mm quads with a vertex cell and a line riding along.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int y = 0; y <= 10; ++y) {
        for (int x = 0; x <= 10; ++x) {
            points->InsertNextPoint(x, y, 0.0);
        }
    }
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Eleven points to a row: for y = 2, x = 3 the quad is 25, 26, 37, 36,
            // counter-clockwise around the square.
            const vtkIdType a = y * 11 + x;
            const vtkIdType quad[4] = {a, a + 1, a + 12, a + 11};
            quads->InsertNextCell(4, quad);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(quads);
    mesh->SetVerts(cellsOf({{5}}));
    mesh->SetLines(cellsOf({{0, 120}}));

    RemeshStats stats;
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({2, 0.7, {}}, mesh, &stats).value;
    // The input count refers to the triangles after splitting, 10 * 10 * 2, and not to the 102
    // cells of the mesh, which has 100 quads, one vertex cell and one line.
    EXPECT_EQ(stats.inputCells, 200);
    EXPECT_EQ(stats.inputPoints, 121);
    EXPECT_EQ(result->GetNumberOfVerts(), 0);
    EXPECT_EQ(result->GetNumberOfLines(), 0);
    EXPECT_GT(result->GetNumberOfPolys(), 200);
    EXPECT_EQ(static_cast<vtkIdType>(trianglesOf(result).size()), result->GetNumberOfCells());
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        // Exact equality: splitting, relaxing and projecting within the plane z = 0 must not bring
        // in even a rounding error in z.
        EXPECT_EQ(result->GetPoint(i)[2], 0.0);
    }
}

// With no cycles nothing is split, collapsed or moved, so what remains visible is the preparation:
// unusable triangles are dropped, then the points that no remaining triangle uses.
TEST(IsotropicRemesh, ZeroCyclesReindexesTheLiveTrianglesAndKeepsColours)
{
    vtkSmartPointer<vtkPolyData> sphere = uvSphere(16, 8);
    // Both counts are read before the stray point and the collapsed triangle are added, since they
    // are what the result must come back to.
    const vtkIdType triangles = sphere->GetNumberOfCells();
    const vtkIdType usedPoints = sphere->GetNumberOfPoints();
    sphere->GetPointData()->SetScalars(paint(sphere, 3, "Colors"));
    // A stray point used by no triangle, and a collapsed triangle on it.
    const vtkIdType stray = sphere->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0);
    // The colour array needs a tuple for the new point too, to keep one tuple for each point.
    sphere->GetPointData()->GetScalars()->InsertNextTuple3(1, 2, 3);
    const vtkIdType collapsed[3] = {stray, stray, 0};
    sphere->GetPolys()->InsertNextCell(3, collapsed);
    // The points and cells were changed inside their own arrays, so the poly data is told that its
    // contents are new.
    sphere->Modified();

    RemeshStats stats;
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({0, 1.0, {}}, sphere, &stats).value;
    EXPECT_EQ(result->GetNumberOfCells(), triangles);
    EXPECT_EQ(result->GetNumberOfPoints(), usedPoints);
    EXPECT_EQ(stats.outputPoints, usedPoints);
    auto* colours = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
    ASSERT_NE(colours, nullptr);
    EXPECT_STREQ(colours->GetName(), "Colors");
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        // Comparing id by id works because the stray point was added last: dropping it leaves the
        // numbers of all the others unchanged.
        EXPECT_EQ(pointDistance(result, i, sphere, i), 0.0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(colours->GetComponent(i, c), sphere->GetPointData()->GetScalars()->GetComponent(i, c));
        }
    }
}

TEST(IsotropicRemesh, AboveAMillionTrianglesOneCycleRunsEvenWhenNoneWasRequested)
{
    // A flat grid of 709 x 709 quads (1,005,362 triangles) with its inner vertices nudged off
    // the lattice, so one cycle of relaxation visibly moves them.
    const int quadsPerSide = 709;
    const int side = quadsPerSide + 1;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Sets the size first so that SetPoint can write by index, with y * side + x as the id, the
    // numbering that the triangles below rely on.
    points->SetNumberOfPoints(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool inner = x > 0 && y > 0 && x < quadsPerSide && y < quadsPerSide;
            const double nudge = inner ? 0.1 * std::sin(0.7 * x + 1.3 * y) : 0.0;
            points->SetPoint(y * side + x, x + nudge, y - nudge, 0.0);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Reserves two triangles for each quad and three ids for each triangle, hence 6 ids a quad.
    polys->AllocateExact(2 * quadsPerSide * quadsPerSide, 6 * quadsPerSide * quadsPerSide);
    for (int y = 0; y < quadsPerSide; ++y) {
        for (int x = 0; x < quadsPerSide; ++x) {
            const vtkIdType a = y * side + x;
            const vtkIdType lower[3] = {a, a + 1, a + side + 1};
            const vtkIdType upper[3] = {a, a + side + 1, a + side};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
    auto grid = vtkSmartPointer<vtkPolyData>::New();
    grid->SetPoints(points);
    grid->SetPolys(polys);
    ASSERT_GT(grid->GetNumberOfCells(), 1000000);

    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({0, 1.1, {}}, grid, nullptr).value;
    ASSERT_GT(result->GetNumberOfCells(), 0);
    int moved = 0;
    // The point counts may differ after a cycle, so only ids present in both meshes are compared.
    const vtkIdType common = std::min(result->GetNumberOfPoints(), grid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < common; ++i) {
        moved += pointDistance(result, i, grid, i) > 1e-3 ? 1 : 0;
    }
    // With no cycle run the points would keep their ids and positions, as the zero-cycle test
    // shows, and the count would stay at 0. Vertices that were renumbered count as moved too,
    // which is just as good a sign that a cycle ran.
    EXPECT_GT(moved, 1000);
}

// A scan sampled in nearly square rows and columns (quads split into right triangles) with
// scanner noise, remeshed toward its own mean edge for one cycle: CGAL's isotropic_remeshing
// (same target, one iteration) ends this scan with 83,604 triangles, and ours must end within
// 3 % of that. Collapsing every short edge from its smaller vertex id into the larger, giving
// up once that direction came out too long, kept 17 % more triangles than the scan had (10 %
// more than CGAL); trying both directions on every refusal kept 2 % fewer here (3 % on a
// noisy scan of 250,000 triangles).
TEST(IsotropicRemesh, ANoisyScanRemeshedTowardItsMeanEdgeKeepsCgalsTriangleCount)
{
    vtkSmartPointer<vtkPolyData> scan = corpus::sphere(80.0, 141, 280);
    corpus::addScanNoise(scan, 0.2, 0.3, 20261230u);
    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({1, edgeSpread(scan).mean, {}}, scan, nullptr).value;
    ASSERT_TRUE(result);
    expectClosedConsistentlyOriented(result);
    constexpr double kCgalTriangles = 83604.0;
    const double ratio = static_cast<double>(result->GetNumberOfCells()) / kCgalTriangles;
    // The two bounds admit between 81,096 and 86,112 triangles. A result 10 % above the reference,
    // near 92,000, falls well outside.
    EXPECT_GT(ratio, 0.97) << result->GetNumberOfCells() << " triangles from " << scan->GetNumberOfCells();
    EXPECT_LT(ratio, 1.03) << result->GetNumberOfCells() << " triangles from " << scan->GetNumberOfCells();
}

// Three triangles meet at the edge a-b, so no single surface passes through it. Its two ends and
// the free tip must survive at their exact positions.
TEST(IsotropicRemesh, NonManifoldFinKeepsItsVertices)
{
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere();
    // A fin standing on one edge of the sphere makes that edge non-manifold.
    const vtkIdType* edge = nullptr;
    vtkIdType size = 0;
    sphere->GetCellPoints(sphere->GetNumberOfCells() / 2, size, edge);
    // The ids are copied out at once because edge points into the cell storage, which may be
    // reallocated when the fin is inserted.
    const vtkIdType a = edge[0];
    const vtkIdType b = edge[1];
    const double* pa = sphere->GetPoint(a);
    // One and a half times the position of a puts the tip at radius 30, 10 above the sphere.
    const vtkIdType tip = sphere->GetPoints()->InsertNextPoint(pa[0] * 1.5, pa[1] * 1.5, pa[2] * 1.5);
    const vtkIdType fin[3] = {a, b, tip};
    sphere->GetPolys()->InsertNextCell(3, fin);
    sphere->Modified();
    // GetCellPoints built the lookup table from cell ids to cells before the fin existed. Dropping
    // it makes VTK rebuild it with the fin included.
    sphere->DeleteCells();

    const vtkSmartPointer<vtkPolyData> result = isotropicRemesh({3, 2.0, {}}, sphere, nullptr).value;
    std::set<std::array<double, 3>> outputPoints;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        const double* p = result->GetPoint(i);
        outputPoints.insert({p[0], p[1], p[2]});
    }
    for (vtkIdType v : {a, b, tip}) {
        const double* p = sphere->GetPoint(v);
        EXPECT_EQ(outputPoints.count({p[0], p[1], p[2]}), 1u) << "vertex " << v;
    }
    EXPECT_GT(result->GetNumberOfCells(), sphere->GetNumberOfCells());
}

// The same input goes through the default backend and the sequential one, and the results must
// match exactly in point order, positions, triangles and colours. The sphere has 2 * 160 * 78 =
// 24,960 triangles.
TEST(IsotropicRemesh, ResultDoesNotDependOnTheThreadBackend)
{
    const vtkSmartPointer<vtkPolyData> sphere = uvSphere(160, 80);
    sphere->GetPointData()->SetScalars(paint(sphere, 3, "Colors"));
    const vtkSmartPointer<vtkPolyData> parallel = isotropicRemesh({2, 0.0, {}}, sphere, nullptr).value;

    // The backend is a setting for the whole process. Its name is copied into a string and
    // restored right after the sequential run, before any assertion can leave the test early and
    // let later tests run on one thread.
    const std::string backend = vtkSMPTools::GetBackend();
    vtkSMPTools::SetBackend("Sequential");
    const vtkSmartPointer<vtkPolyData> sequential = isotropicRemesh({2, 0.0, {}}, sphere, nullptr).value;
    vtkSMPTools::SetBackend(backend.c_str());

    ASSERT_EQ(parallel->GetNumberOfPoints(), sequential->GetNumberOfPoints());
    EXPECT_EQ(trianglesOf(parallel), trianglesOf(sequential));
    vtkDataArray* parallelColours = parallel->GetPointData()->GetScalars();
    vtkDataArray* sequentialColours = sequential->GetPointData()->GetScalars();
    ASSERT_NE(parallelColours, nullptr);
    ASSERT_NE(sequentialColours, nullptr);
    int differences = 0;
    for (vtkIdType i = 0; i < parallel->GetNumberOfPoints(); ++i) {
        differences += pointDistance(parallel, i, sequential, i) == 0.0 ? 0 : 1;
        for (int c = 0; c < 3; ++c) {
            differences += parallelColours->GetComponent(i, c) == sequentialColours->GetComponent(i, c) ? 0 : 1;
        }
    }
    EXPECT_EQ(differences, 0);
}

// Large enough that every pass edits in many patches side by side and then along their
// borders in one thread, over two cycles (the second meets the ids the first left unused).
// The automatic target: a noisy scan is not taken for an already uniform one.
TEST(IsotropicRemesh, ANoisyScanWithSmallHolesComesOutTheSameOnOneThreadAndOnManyWithItsRimsAndNoCrossing)
{
    auto scan = corpus::ellipsoid(150.0, 110.0, 100.0, 181, 360);
    corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    const corpus::PunchedHoles punched = corpus::punchHoles(scan, {120, 2, 0}, 23u);
    // A plain pointer, valid as long as punched is in scope.
    vtkPolyData* input = punched.mesh;
    const double target = edgeSpread(input).mean;
    RemeshStats stats;
    const vtkSmartPointer<vtkPolyData> pooled = isotropicRemesh({2, 0.0, {}}, input, &stats).value;
    const std::string backend = vtkSMPTools::GetBackend();
    vtkSMPTools::SetBackend("Sequential");
    const vtkSmartPointer<vtkPolyData> alone = isotropicRemesh({2, 0.0, {}}, input, nullptr).value;
    vtkSMPTools::SetBackend(backend.c_str());
    ASSERT_TRUE(pooled);
    ASSERT_TRUE(alone);
    EXPECT_EQ(stats.cyclesRun, 2);
    EXPECT_NEAR(stats.targetEdgeLength, target, 1e-9 * target);
    EXPECT_EQ(trianglesOf(pooled), trianglesOf(alone));
    EXPECT_EQ(coordinatesOf(pooled), coordinatesOf(alone));

    // Every edge is used once each way, or once on a rim; the rims are the holes punched, and
    // every rim point of the input is still there.
    int badEdges = 0;
    for (const auto& [edge, counts] : edgeUse(pooled)) {
        badEdges += (counts.first + counts.second == 1 || (counts.first == 1 && counts.second == 1)) ? 0 : 1;
    }
    EXPECT_EQ(badEdges, 0);
    // The number of loops must equal the number of holes really punched, so no hole was closed and
    // no two were merged.
    EXPECT_EQ(static_cast<int>(mesh::findBoundaryLoops(pooled).size()), punched.holes);
    // (The result holds single-precision points.)
    std::set<std::array<float, 3>> outputPoints;
    for (vtkIdType i = 0; i < pooled->GetNumberOfPoints(); ++i) {
        const double* p = pooled->GetPoint(i);
        outputPoints.insert({float(p[0]), float(p[1]), float(p[2])});
    }
    int rimPointsLost = 0;
    for (const auto& loop : mesh::findBoundaryLoops(input)) {
        for (vtkIdType v : loop) {
            const double* p = input->GetPoint(v);
            // Both sides are cast to float, so an input point and its copy in the result give the
            // same key even if the input is held in double precision.
            rimPointsLost += outputPoints.count({float(p[0]), float(p[1]), float(p[2])}) == 1 ? 0 : 1;
        }
    }
    EXPECT_EQ(rimPointsLost, 0);

    const std::int64_t crossingsBefore = mesh::detectSelfIntersections(input, {}).intersectingPairs;
    // Noise may already make triangles of the input cross, so the result is asked to add no
    // crossings, not to have none.
    EXPECT_LE(mesh::detectSelfIntersections(pooled, {}).intersectingPairs, crossingsBefore);

    // The target is reported as the input's mean edge; the result keeps the input's triangle
    // count, which the automatic target asks for, with edges more even.
    EXPECT_NEAR(stats.targetEdgeLength, target, 1e-9 * target);
    EXPECT_LT(edgeSpread(pooled).deviation, edgeSpread(input).deviation);
    const double ratio = static_cast<double>(pooled->GetNumberOfCells()) / input->GetNumberOfCells();
    EXPECT_NEAR(ratio, 1.0, 0.03);
}

// The uniform remesh command's automatic target on a noisy scan of a quarter of a million
// triangles (scanner noise and 400 small holes): it is taken, not refused as already uniform;
// the edges come out more even and the triangle count the target implies (about the input's:
// the target is its mean edge) is kept within 3 %.
TEST(IsotropicRemesh, TheAutomaticTargetIsTakenOnANoisyQuarterMillionScanAndKeepsItsTriangleCount)
{
    auto scan = corpus::ellipsoid(150.0, 110.0, 100.0, 251, 500);
    corpus::addScanNoise(scan, 0.3, 0.08, 17u);
    // The smart pointer keeps the mesh alive after the temporary holder returned by punchHoles is
    // gone.
    const vtkSmartPointer<vtkPolyData> input = corpus::punchHoles(scan, {400, 2, 0}, 23u).mesh;
    const EdgeSpread before = edgeSpread(input);
    RemeshStats stats;
    const RemeshResult result = isotropicRemesh({2, 0.0, {}}, input, &stats);
    ASSERT_TRUE(result.ok()) << result.errorKey;
    ASSERT_NE(result.value, nullptr);
    EXPECT_NEAR(stats.targetEdgeLength, before.mean, 1e-9 * before.mean);
    EXPECT_EQ(stats.cyclesRun, 1) << "a quarter of a million triangles runs one cycle";
    const EdgeSpread after = edgeSpread(result.value);
    EXPECT_LT(after.deviation / after.mean, 0.8 * before.deviation / before.mean);
    const double ratio = static_cast<double>(result.value->GetNumberOfCells()) / input->GetNumberOfCells();
    EXPECT_NEAR(ratio, 1.0, 0.03);
}

// A null source gives an empty object and not a null pointer, so callers can use the result
// without a check. The copy must also have its own points object, which a shallow copy would
// share.
TEST(DeepCopyPolyData, CopiesOrGivesAnEmptyPolyData)
{
    const vtkSmartPointer<vtkPolyData> empty = mesh::deepCopyPolyData(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);

    const vtkSmartPointer<vtkPolyData> sphere = uvSphere(8, 6);
    const vtkSmartPointer<vtkPolyData> copy = mesh::deepCopyPolyData(sphere);
    ASSERT_NE(copy.Get(), sphere.Get());
    EXPECT_NE(copy->GetPoints(), sphere->GetPoints());
    EXPECT_EQ(trianglesOf(copy), trianglesOf(sphere));
}

} // namespace

// The uniform remesh command's automatic target on scan-like surfaces from a hand to a
// metre-long limb, sampled in rows and columns as scanners hand them over (quads split by one
// diagonal, fans of slivers at the poles of the round ones): scanner noise, small holes,
// slivers and needles, open ends, two shells. The target asks for triangles of the surface's
// average size, so as many as the input has; taking the mean edge as the length left up to
// 21 % fewer. The result keeps the count within 3 %, its edges more even than the input's,
// every edge used once each way or (on a border) once, and every border loop.
TEST(IsotropicRemesh, TheAutomaticTargetKeepsTheTriangleCountOnScanLikeSurfaces)
{
    // Holds a builder and not a finished mesh, so each surface is built only when its turn comes.
    // The smallest number of border loops guards the fixture: without it, a surface that lost its
    // holes would compare 0 loops with 0 and pass.
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> (*build)();
        std::size_t fewestBorderLoops; // of the input, every one kept by the remesh
    };
    // Static, so that the builders can use it without capturing it: only lambdas without captures
    // convert to the plain function pointer in Case. It changes the mesh in place and returns the
    // same one, which lets the calls be nested.
    static const auto noisy = [](vtkSmartPointer<vtkPolyData> mesh, double normal, std::uint32_t seed) {
        corpus::addScanNoise(mesh, 0.3, normal, seed);
        return mesh;
    };
    const Case cases[] = {
        {"hand-sized ellipsoid, 0.2 mm noise",
         [] { return noisy(corpus::ellipsoid(95.0, 45.0, 25.0, 61, 120), 0.2, 3u); }, 0},
        {"head-sized sphere, 0.3 mm noise", [] { return noisy(corpus::sphere(80.0, 141, 280), 0.3, 5u); }, 0},
        {"foot-sized ellipsoid, 150 small holes",
         [] {
             return corpus::punchHoles(noisy(corpus::ellipsoid(130.0, 50.0, 40.0, 101, 200), 0.3, 7u), {150, 2, 0}, 11u)
                 .mesh;
         },
         60},
        {"1 m limb, open ends, 0.5 mm noise",
         [] { return noisy(corpus::openCylinder(60.0, 1000.0, 401, 96), 0.5, 13u); }, 2},
        {"forearm, open ends, slivers and needles",
         [] {
             return corpus::withSliversAndNeedles(noisy(corpus::openCylinder(35.0, 280.0, 141, 72), 0.3, 17u), 300,
                                                  19u);
         },
         2},
        {"two shells sampled unlike each other",
         [] {
             return corpus::twoShells(noisy(corpus::sphere(60.0, 101, 200), 0.3, 23u),
                                      noisy(corpus::ellipsoid(40.0, 30.0, 20.0, 41, 80), 0.2, 29u));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> input = c.build();
        RemeshStats stats;
        const RemeshResult result = isotropicRemesh({2, 0.0, {}}, input, &stats);
        ASSERT_TRUE(result.ok()) << result.errorKey;
        const vtkIdType triangles = result.value->GetNumberOfCells();
        // Why the count and the mean edge differ: a unit square split in two gives triangles of
        // area 0.5 with a mean edge of 1.138. Equilateral triangles with that edge have an area of
        // 0.561, so about 11 % fewer would cover the same surface. Triangles of equal average area
        // need an edge of about 1.075.
        EXPECT_NEAR(static_cast<double>(triangles) / static_cast<double>(input->GetNumberOfCells()), 1.0, 0.03)
            << triangles << " triangles from " << input->GetNumberOfCells();
        EXPECT_EQ(stats.outputCells, triangles);
        const EdgeSpread before = edgeSpread(input);
        const EdgeSpread after = edgeSpread(result.value);
        EXPECT_LT(after.deviation / after.mean, before.deviation / before.mean);
        int badEdges = 0;
        for (const auto& [edge, counts] : edgeUse(result.value)) {
            // Border edges are allowed here, and the Euler check for a single closed shell is not
            // used: the cases include open ends, holes and two separate shells.
            badEdges += (counts.first + counts.second == 1 || (counts.first == 1 && counts.second == 1)) ? 0 : 1;
        }
        EXPECT_EQ(badEdges, 0);
        EXPECT_EQ(mesh::findBoundaryLoops(result.value).size(), mesh::findBoundaryLoops(input).size());
        EXPECT_GE(mesh::findBoundaryLoops(input).size(), c.fewestBorderLoops);
    }
}
