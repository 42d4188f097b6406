// Cuts whose level runs exactly through a row of a scan's points (a level row of a grid-like
// scan, a meridian of a dome): the cut puts a new point on each edge it crosses, and where it
// crosses an edge at its end the new point lies on that end. The clean-up that merges those
// points collapses the triangles between them; what comes out must still be polygons of three
// distinct points, closed where the input was closed.
#include "ScanCorpus.h"
#include "torso/brace/BraceShellBuilder.h"
#include "support/HelmetShellSolids.h"
#include "support/WrittenStl.h"
#include "geometry/helmet/ShellTopology.h"
#include "geometry/helmet/SolidHelmetBuilder.h"
#include "tools/shellfeatures/lid/LidSolidSplit.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;

namespace {

constexpr double kRowPi = 3.14159265358979323846;

struct CellKinds {
    int polygons = 0;
    int collapsed = 0; // polygons of fewer than three distinct points
    int lines = 0;
    int vertices = 0;
    int triangles = 0; // polygons of three distinct points whose corners lie apart
    int flat = 0; // three distinct points at one position or on one line
    std::string text() const
    {
        return std::to_string(polygons) + " polygons (" + std::to_string(collapsed) + " collapsed), " +
               std::to_string(flat) + " flat, " + std::to_string(lines) + " lines, " + std::to_string(vertices) +
               " vertices";
    }
};

// Read from the cell arrays themselves: a polygon of fewer than three points breaks the
// polydata's own cell lookup and every count that takes cells for triangles.
CellKinds cellKinds(vtkPolyData* mesh)
{
    CellKinds kinds;
    kinds.lines = static_cast<int>(mesh->GetNumberOfLines());
    kinds.vertices = static_cast<int>(mesh->GetNumberOfVerts());
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        ++kinds.polygons;
        const std::set<vtkIdType> distinct(ids, ids + size);
        if (distinct.size() < 3) {
            ++kinds.collapsed;
        } else if (size == 3) {
            double a[3], b[3], c[3];
            mesh->GetPoint(ids[0], a);
            mesh->GetPoint(ids[1], b);
            mesh->GetPoint(ids[2], c);
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-9)
                ++kinds.triangles;
            else
                ++kinds.flat;
        }
    }
    return kinds;
}

// The part of a surface where value(point) > 0, cut as the brace's trim cuts: the kept points
// as they are and one new point on each crossed edge, shared by the triangles on both sides.
// Where the level runs through a row of points (value 0 there), the new points land on the
// row's points up to rounding.
vtkSmartPointer<vtkPolyData> trimmedAbove(vtkPolyData* surface, const std::function<double(const double*)>& value)
{
    std::vector<double> level(static_cast<std::size_t>(surface->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
        level[static_cast<std::size_t>(i)] = value(surface->GetPoint(i));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::map<vtkIdType, vtkIdType> kept;
    std::map<std::pair<vtkIdType, vtkIdType>, vtkIdType> onEdge;
    const auto keptPoint = [&](vtkIdType id) {
        const auto found = kept.find(id);
        if (found != kept.end())
            return found->second;
        return kept[id] = points->InsertNextPoint(surface->GetPoint(id));
    };
    const auto edgePoint = [&](vtkIdType inside, vtkIdType outside) {
        const auto key = std::minmax(inside, outside);
        const auto found = onEdge.find(key);
        if (found != onEdge.end())
            return found->second;
        const double t = level[inside] / (level[inside] - level[outside]);
        double a[3], b[3];
        surface->GetPoint(inside, a);
        surface->GetPoint(outside, b);
        return onEdge[key] = points->InsertNextPoint(a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                                                     a[2] + t * (b[2] - a[2]));
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto add = [&polys](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType ids[3] = {a, b, c};
        polys->InsertNextCell(3, ids);
    };
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    vtkCellArray* cells = surface->GetPolys();
    for (cells->InitTraversal(); cells->GetNextCell(size, ids);) {
        const vtkIdType v[3] = {ids[0], ids[1], ids[2]};
        int inside = 0;
        int odd = 0;
        for (int k = 0; k < 3; ++k)
            inside += level[v[k]] > 0.0 ? 1 : 0;
        if (inside == 0)
            continue;
        if (inside == 3) {
            add(keptPoint(v[0]), keptPoint(v[1]), keptPoint(v[2]));
            continue;
        }
        for (int k = 0; k < 3; ++k)
            if ((level[v[k]] > 0.0) == (inside == 1))
                odd = k;
        const vtkIdType p = v[odd], q = v[(odd + 1) % 3], r = v[(odd + 2) % 3];
        if (inside == 1) {
            add(keptPoint(p), edgePoint(p, q), edgePoint(p, r));
        } else {
            const vtkIdType pq = edgePoint(q, p), pr = edgePoint(r, p);
            add(pq, keptPoint(q), keptPoint(r));
            add(pq, keptPoint(r), pr);
        }
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    cut->SetPoints(points);
    cut->SetPolys(polys);
    return cut;
}

// The height of ring `ring` of corpus::openCylinder(radius, height, rings, segments).
double ringHeight(double height, int rings, int ring)
{
    return height * ring / (rings - 1);
}

// The part of the surface above (or below) the level row of its points at height `row`.
vtkSmartPointer<vtkPolyData> trimmedAtRow(vtkPolyData* surface, double row, bool keepAbove)
{
    const double side = keepAbove ? 1.0 : -1.0;
    return trimmedAbove(surface, [row, side](const double* p) { return side * (p[2] - row); });
}

// The dome with ring `ring` of its outer skin moved up and down by turns by a
// ten-billionth of a millimetre: a plane at the ring's height runs through it up to rounding.
vtkSmartPointer<vtkPolyData> withRingRoundedApart(vtkSmartPointer<vtkPolyData> dome, double row)
{
    vtkPoints* points = dome->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (std::abs(p[2] - row) < 1e-6)
            points->SetPoint(i, p[0], p[1], row + (i % 2 == 0 ? 1e-10 : -1e-10));
    }
    points->Modified();
    return dome;
}

struct RowCase {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> run;
    bool closed; // every piece of the result is a closed solid
    int pieces;
};

} // namespace

TEST(CutThroughARowOfPoints, EveryCleanUpAfterSuchACutLeavesPolygonsOfThreeDistinctPoints)
{
    using tools::helmet::shell::prepareLinerSurface;
    using tools::helmet::validation::cleanShellSurface;
    using tools::shellfeatures::splitSolidAcrossPlane;
    const auto dome = [] { return test::thickDomeShell(60.0, 4.0, 100.0, 48, 128); };
    // Ring 24 of the dome's outer skin: the plane z = its height runs through its 128 points.
    const double domeRow = 64.0 * std::cos(100.0 * kRowPi / 180.0 * 24.0 / 48.0);
    // The gap's near plane y = 0 runs through the points at azimuth 0 and 180 degrees.
    const auto meridians = [dome] { return splitSolidAcrossPlane(dome(), {0.0, -1.0, 0.0}, {0.0, 1.0, 0.0}, 2.0); };
    const auto ring = [dome, domeRow] {
        return splitSolidAcrossPlane(dome(), {0.0, 0.0, domeRow - 1.0}, {0.0, 0.0, 1.0}, 2.0);
    };
    const auto roundedRing = [dome, domeRow] {
        return splitSolidAcrossPlane(withRingRoundedApart(dome(), domeRow), {0.0, 0.0, domeRow - 1.0}, {0.0, 0.0, 1.0},
                                     2.0);
    };
    // A helmet shell trimmed at a row of its points, as the shell checks get it.
    const double shellRow = ringHeight(100.0, 50, 10);
    const auto trimmedShell = [shellRow](bool keepAbove) {
        return cleanShellSurface(trimmedAtRow(corpus::openCylinder(80.0, 100.0, 50, 160), shellRow, keepAbove));
    };
    const auto trimmedLiner = [shellRow](bool keepAbove) {
        return prepareLinerSurface(trimmedAtRow(corpus::openCylinder(80.0, 100.0, 50, 160), shellRow, keepAbove));
    };

    const std::vector<RowCase> cases = {
        {"lid split, gap plane through two meridian rows", meridians, true, 2},
        {"lid split, gap plane through a ring", ring, true, 2},
        {"lid split, gap plane through a ring up to rounding", roundedRing, true, 2},
        {"shell clean-up of the lid split through meridians", [meridians] { return cleanShellSurface(meridians()); },
         true, 2},
        {"shell clean-up of the lid split through a ring up to rounding",
         [roundedRing] { return cleanShellSurface(roundedRing()); }, true, 2},
        {"shell clean-up of a shell trimmed at a row, kept above", [trimmedShell] { return trimmedShell(true); }, false,
         1},
        {"shell clean-up of a shell trimmed at a row, kept below", [trimmedShell] { return trimmedShell(false); },
         false, 1},
        {"liner preparation of a liner trimmed at a row, kept above", [trimmedLiner] { return trimmedLiner(true); },
         false, 1},
        {"liner preparation of a liner trimmed at a row, kept below", [trimmedLiner] { return trimmedLiner(false); },
         false, 1},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> result = c.run();
        ASSERT_NE(result, nullptr);
        const CellKinds kinds = cellKinds(result);
        EXPECT_EQ(kinds.collapsed, 0) << kinds.text();
        EXPECT_EQ(kinds.lines + kinds.vertices, 0) << kinds.text();
        const test::StlSolidCounts written = test::writtenAsStlAndReadBack(result);
        EXPECT_EQ(written.pieces, c.pieces) << written.text();
        EXPECT_EQ(written.nonManifoldEdges, 0) << written.text();
        if (c.closed) {
            EXPECT_EQ(written.openEdges, 0) << written.text();
            EXPECT_EQ(written.wronglyWoundEdges, 0) << written.text();
        }
    }
}

// The brace skin trimmed at a row of its points: the shell build's clean-up merges the cut's
// points there and must drop the triangles it collapses (the polydata's cell lookup failed on
// them), count only real triangles as its input and build one closed solid.
TEST(CutThroughARowOfPoints, TheBraceShellBuildsOneClosedSolidFromASkinTrimmedAtARow)
{
    const double row = ringHeight(300.0, 60, 50);
    for (const bool keepAbove : {false, true}) {
        SCOPED_TRACE(keepAbove ? "kept above the row" : "kept below the row");
        const vtkSmartPointer<vtkPolyData> skin =
            trimmedAtRow(corpus::openCylinder(110.0, 300.0, 60, 180), row, keepAbove);
        const CellKinds trimmed = cellKinds(skin);
        geometry::scoliosis::ShellBuildParams params;
        params.maxTriangles = 60000;
        const geometry::scoliosis::ShellBuildResult built =
            geometry::scoliosis::buildSolidShell(skin, params, {}, nullptr);
        ASSERT_TRUE(built.error.empty()) << built.error;
        ASSERT_NE(built.shell, nullptr);
        // The trim's triangles whose corners all sit on the row are no part of the input.
        EXPECT_EQ(built.inputTriangles, trimmed.triangles) << trimmed.text();
        EXPECT_EQ(built.inputBoundaryLoops, 2);
        EXPECT_EQ(cellKinds(built.shell).collapsed, 0);
        const test::StlSolidCounts shell = test::writtenAsStlAndReadBack(built.shell);
        EXPECT_TRUE(shell.oneClosedSolid()) << shell.text();
    }
}
