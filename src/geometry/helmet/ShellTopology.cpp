/*
 * Reduces a shell to welded triangles, then derives counts, outward orientation and volume from
 * them. The result of cleanShellSurface is what analyzeShellTopology and orientShellComponents
 * expect, and the mesh filled by the latter goes to orientedMeshVolumeCc. Parts and open edges are
 * found through shared point ids alone, so the welding has to come first: triangles with their own
 * copies of the corners would each count as a separate open part. No state is kept between calls.
 */
#include "geometry/helmet/ShellTopology.h"

#include "core/geometry/UnionFind.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/PointWeld.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace fendral::tools::helmet::validation {

namespace {

using ShellTriangle = std::array<vtkIdType, 3>;

// Polygons of other sizes are skipped without notice, so an index into the result equals the
// polygon's index only on a mesh of triangles alone.
std::vector<ShellTriangle> shellTriangles(vtkPolyData* mesh)
{
    std::vector<ShellTriangle> triangles;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys) {
        return triangles;
    }
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    fendral::mesh::forEachCell(polys, [&](vtkIdType size, const vtkIdType* ids) {
        if (size == 3) {
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    });
    return triangles;
}

// The smaller id goes into the upper half, so both directions of an edge give one key: (7, 3) and
// (3, 7) become 3 * 2^32 + 7. Ids must stay below 2^32 to be recovered from the key.
std::uint64_t shellEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto low = static_cast<std::uint64_t>(std::min(a, b));
    const auto high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) | (high & 0xffffffffULL);
}

std::array<double, 3> shellPointOf(vtkPoints* points, vtkIdType id)
{
    std::array<double, 3> p{};
    points->GetPoint(id, p.data());
    return p;
}

std::array<double, 3> shellCrossOf(const std::array<double, 3>& u, const std::array<double, 3>& v)
{
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

std::array<double, 3> shellTriangleCross(vtkPoints* points, const ShellTriangle& t)
{
    const auto p0 = shellPointOf(points, t[0]);
    const auto p1 = shellPointOf(points, t[1]);
    const auto p2 = shellPointOf(points, t[2]);
    return shellCrossOf({p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]}, {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]});
}

// Signed volume of the tetrahedron between the origin and the triangle. Summed over a closed,
// consistently wound surface, the portions outside it cancel and leave the enclosed volume,
// positive when the corners run counter-clockwise seen from outside. Corners (1,0,0), (0,1,0),
// (0,0,1) give 1/6.
double shellTetraVolume(vtkPoints* points, const ShellTriangle& t)
{
    const auto a = shellPointOf(points, t[0]);
    const auto bc = shellCrossOf(shellPointOf(points, t[1]), shellPointOf(points, t[2]));
    return (a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2]) / 6.0;
}

double shellLengthOf(const std::array<double, 3>& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

vtkSmartPointer<vtkPolyData> cleanShellSurface(vtkDataObject* shell)
{
    auto* polyData = vtkPolyData::SafeDownCast(shell);
    if (!polyData) {
        return nullptr;
    }
    // A surface of triangles alone (as the volume step writes it) goes through the triangle
    // filter unchanged: only other cells need it.
    vtkSmartPointer<vtkPolyData> triangles = polyData;
    const bool trianglesOnly = polyData->GetNumberOfVerts() == 0 && polyData->GetNumberOfLines() == 0 &&
                               polyData->GetNumberOfStrips() == 0 && polyData->GetPolys() &&
                               polyData->GetPolys()->IsHomogeneous() == 3;
    if (!trianglesOnly) {
        auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
        triangulate->SetInputData(polyData);
        // Vertices and lines come before the polygons in the cell data, so dropping them lets the
        // polygon counter cellId start at 0.
        triangulate->PassVertsOff();
        triangulate->PassLinesOff();
        triangulate->Update();
        triangles = triangulate->GetOutput();
    }
    auto cleaned = vtkSmartPointer<vtkPolyData>::New();
    vtkPoints* source = triangles->GetPoints();
    vtkCellArray* polys = triangles->GetPolys();
    if (!source || !polys || polys->GetNumberOfCells() == 0) {
        return cleaned;
    }

    // Points merged where they lie at exactly one position, numbered in the order the
    // triangles first use them, with the point and cell data of the first: what
    // vtkCleanPolyData without a tolerance makes, by one parallel sort instead of its
    // point-by-point hash.
    const vtkIdType pointCount = source->GetNumberOfPoints();
    std::vector<double> coordinates(static_cast<std::size_t>(3 * pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        source->GetPoint(i, coordinates.data() + 3 * i);
    }
    const std::vector<vtkIdType> welded = mesh::weldPointsByPosition(coordinates);
    coordinates = {};

    vtkPointData* pointDataIn = triangles->GetPointData();
    vtkCellData* cellDataIn = triangles->GetCellData();
    vtkPointData* pointDataOut = cleaned->GetPointData();
    vtkCellData* cellDataOut = cleaned->GetCellData();
    pointDataOut->CopyAllocate(pointDataIn, pointCount);
    cellDataOut->CopyAllocate(cellDataIn, polys->GetNumberOfCells());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(source->GetDataType());
    points->Allocate(pointCount);
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    kept->AllocateEstimate(polys->GetNumberOfCells(), 3);
    // -1 marks a position that no triangle has used yet. If points 4 and 9 lie at one position, a
    // first triangle (4, 2, 7) gets 0, 1, 2 and a later corner 9 gets 0 again.
    std::vector<vtkIdType> renumbered(static_cast<std::size_t>(pointCount), -1);
    vtkIdType cellId = 0;
    mesh::forEachCell(polys, [&](vtkIdType size, const vtkIdType* ids) {
        vtkIdType corners[3] = {-1, -1, -1};
        for (vtkIdType c = 0; c < size && c < 3; ++c) {
            const vtkIdType from = ids[c];
            vtkIdType& to = renumbered[static_cast<std::size_t>(welded[static_cast<std::size_t>(from)])];
            if (to < 0) {
                double p[3];
                source->GetPoint(from, p);
                to = points->InsertNextPoint(p);
                pointDataOut->CopyData(pointDataIn, from, to);
            }
            corners[c] = to;
        }
        // Welding can make two corners one. Such a triangle is dropped, though points it
        // introduced stay in the output and may belong to no triangle. Three distinct corners on
        // one line pass this test, so zero-area triangles can still occur.
        if (size == 3 && corners[0] != corners[1] && corners[1] != corners[2] && corners[0] != corners[2]) {
            const vtkIdType added = kept->InsertNextCell(3, corners);
            cellDataOut->CopyData(cellDataIn, cellId, added);
        }
        // Counts dropped polygons too, because it indexes the input's cell data, while added is
        // the index in the output.
        ++cellId;
    });
    points->Squeeze();
    pointDataOut->Squeeze();
    cellDataOut->Squeeze();
    cleaned->SetPoints(points);
    cleaned->SetPolys(kept);
    return cleaned;
}

void analyzeShellTopology(vtkPolyData* cleaned, ShellCheckFigures& checks)
{
    if (!cleaned || !cleaned->GetPoints()) {
        return;
    }
    vtkPoints* points = cleaned->GetPoints();
    const vtkIdType pointCount = cleaned->GetNumberOfPoints();
    const std::vector<ShellTriangle> triangles = shellTriangles(cleaned);
    checks.triangleCount = static_cast<std::int64_t>(triangles.size());

    // Every edge use by its key, sorted so that the uses of one edge stand together: a
    // hash map of a large shell's edges took several times as long.
    std::vector<std::uint64_t> edgeUses;
    edgeUses.reserve(triangles.size() * 3);
    // Each point starts as its own set and triangles join their corners, so parts touching at a
    // single shared point count as one.
    core::UnionFind<vtkIdType> parts(static_cast<std::size_t>(pointCount));
    for (const ShellTriangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            edgeUses.push_back(shellEdgeKey(t[k], t[(k + 1) % 3]));
        }
        parts.unite(t[0], t[1]);
        parts.unite(t[0], t[2]);
    }
    vtkSMPTools::Sort(edgeUses.begin(), edgeUses.end());

    double totalArea = 0.0;
    // Both arrays are indexed by the root point of a part. isPart is needed beside the area, since
    // a part of zero-area triangles must be counted while points without triangles must not.
    std::vector<double> partArea(static_cast<std::size_t>(pointCount), 0.0);
    std::vector<char> isPart(static_cast<std::size_t>(pointCount), 0);
    checks.componentCount = 0;
    for (const ShellTriangle& t : triangles) {
        const double area = 0.5 * shellLengthOf(shellTriangleCross(points, t));
        totalArea += area;
        const auto root = static_cast<std::size_t>(parts.find(t[0]));
        partArea[root] += area;
        if (!isPart[root]) {
            isPart[root] = 1;
            ++checks.componentCount;
        }
    }
    checks.mainPartCount = 0;
    for (std::size_t root = 0; root < partArea.size(); ++root) {
        // Areas of 900, 60 and 40 give a total of 1000 and a limit of 100: one main part and, by
        // the subtraction below, two lock parts.
        if (isPart[root] && partArea[root] >= 0.1 * totalArea) {
            ++checks.mainPartCount;
        }
    }
    checks.lockPartCount = checks.componentCount - checks.mainPartCount;

    core::UnionFind<vtkIdType> openGroups(static_cast<std::size_t>(pointCount));
    std::vector<bool> onOpenEdge(static_cast<std::size_t>(pointCount), false);
    // Walks the sorted keys run by run, j - i being the number of triangle uses of the edge. Keys
    // A, A, B, C, C give runs of 2, 1 and 2, so only B is open; edges with three or more uses are
    // passed over as well.
    for (std::size_t i = 0, j = 0; i < edgeUses.size(); i = j) {
        const std::uint64_t edge = edgeUses[i];
        while (j < edgeUses.size() && edgeUses[j] == edge) {
            ++j;
        }
        if (j - i != 1) {
            continue;
        }
        const auto a = static_cast<vtkIdType>(edge >> 32);
        const auto b = static_cast<vtkIdType>(edge & 0xffffffffULL);
        openGroups.unite(a, b);
        onOpenEdge[static_cast<std::size_t>(a)] = true;
        onOpenEdge[static_cast<std::size_t>(b)] = true;
    }
    checks.openEdgeLoops = 0;
    for (vtkIdType id = 0; id < pointCount; ++id) {
        // Only points of open edges were joined, so each group has its root among them and is
        // counted once there. Two holes that share a point form one group.
        if (onOpenEdge[static_cast<std::size_t>(id)] && openGroups.find(id) == id) {
            ++checks.openEdgeLoops;
        }
    }

    double bounds[6];
    cleaned->GetBounds(bounds);
    checks.outerSizeXMm = bounds[1] - bounds[0];
    checks.outerSizeYMm = bounds[3] - bounds[2];
    checks.outerSizeZMm = bounds[5] - bounds[4];
}

bool orientShellComponents(vtkPolyData* cleaned, OrientedShellMesh& oriented)
{
    if (!cleaned) {
        return false;
    }
    auto consistent = vtkSmartPointer<vtkPolyDataNormals>::New();
    consistent->SetInputData(cleaned);
    consistent->ConsistencyOn();
    consistent->AutoOrientNormalsOff();
    // Splitting would duplicate points along sharp edges and so break up the sets of ids that
    // define a part.
    consistent->SplittingOff();
    consistent->ComputePointNormalsOff();
    consistent->ComputeCellNormalsOff();
    consistent->Update();
    vtkPolyData* output = consistent->GetOutput();
    if (!output || output->GetNumberOfPoints() == 0 || output->GetNumberOfCells() == 0) {
        return false;
    }
    std::vector<ShellTriangle> triangles = shellTriangles(output);
    if (triangles.empty()) {
        return false;
    }
    vtkPoints* sourcePoints = output->GetPoints();

    core::UnionFind<vtkIdType> parts(static_cast<std::size_t>(output->GetNumberOfPoints()));
    for (const ShellTriangle& t : triangles) {
        parts.unite(t[0], t[1]);
        parts.unite(t[0], t[2]);
    }
    // Keyed by the root point of a part. The filter only made neighbours agree in winding; the
    // sign of the whole sum tells whether the part faces inward, hence a separate loop for the
    // flipping.
    std::unordered_map<vtkIdType, double> partVolume;
    for (const ShellTriangle& t : triangles) {
        partVolume[parts.find(t[0])] += shellTetraVolume(sourcePoints, t);
    }
    for (ShellTriangle& t : triangles) {
        if (partVolume[parts.find(t[0])] < 0.0) {
            std::swap(t[1], t[2]);
        }
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(sourcePoints);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(triangles.size()), static_cast<vtkIdType>(triangles.size()) * 3);
    // Written in the order of triangles, so that entry i of triangleNormals belongs to cell i.
    for (const ShellTriangle& t : triangles) {
        polys->InsertNextCell(3, t.data());
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    std::vector<std::array<double, 3>> triangleNormals;
    triangleNormals.reserve(triangles.size());
    std::vector<std::array<double, 3>> pointNormals(static_cast<std::size_t>(points->GetNumberOfPoints()),
                                                    std::array<double, 3>{0.0, 0.0, 0.0});
    for (const ShellTriangle& t : triangles) {
        const auto n = shellTriangleCross(points, t);
        const double length = shellLengthOf(n);
        // A zero-area triangle has no direction of its own; the fixed unit vector keeps the list
        // in step with the cells.
        triangleNormals.push_back(length > 0.0 ? std::array<double, 3>{n[0] / length, n[1] / length, n[2] / length}
                                               : std::array<double, 3>{0.0, 0.0, 1.0});
        // Adds the cross product unnormalised, so a triangle weighs by its area: one of 10 mm2
        // counts ten times as much as one of 1 mm2.
        for (vtkIdType id : t) {
            auto& sum = pointNormals[static_cast<std::size_t>(id)];
            sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
        }
    }
    for (auto& sum : pointNormals) {
        const double length = shellLengthOf(sum);
        if (length > 0.0) {
            sum = {sum[0] / length, sum[1] / length, sum[2] / length};
        }
    }

    // The output is written only after the last early return, which is what leaves it untouched on
    // failure.
    oriented.mesh = mesh;
    oriented.triangleNormals = std::move(triangleNormals);
    oriented.pointNormals = std::move(pointNormals);
    oriented.componentCount = static_cast<std::int32_t>(partVolume.size());
    return true;
}

double orientedMeshVolumeCc(const OrientedShellMesh& oriented)
{
    if (!oriented.mesh || !oriented.mesh->GetPoints()) {
        return 0.0;
    }
    double volume = 0.0;
    for (const ShellTriangle& t : shellTriangles(oriented.mesh)) {
        volume += shellTetraVolume(oriented.mesh->GetPoints(), t);
    }
    // Coordinates are taken as mm: a closed box of 20 x 10 x 10 sums to 2000 mm3 and gives 2.0.
    return std::abs(volume) / 1000.0;
}

} // namespace fendral::tools::helmet::validation
