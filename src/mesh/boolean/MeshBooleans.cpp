#include "mesh/boolean/MeshBooleans.h"

#include "mesh/boolean/ExactCorefinement.h"
#include "mesh/boolean/SurfaceMeshPolyData.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/PointWeld.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace fendral::mesh {

namespace {

// The soup is repaired and orientated on plain doubles (exact predicates still decide), which
// costs a fraction of doing it on exact points; only the corefinement needs exact ones.
using SoupPoint = CGAL::Exact_predicates_inexact_constructions_kernel::Point_3;
using exact::SurfaceMesh;
namespace PMP = CGAL::Polygon_mesh_processing;

// The mesh's triangles; a mesh of triangles alone is read as it is (the filter would copy it
// unchanged, a pass over every cell of a scan).
vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* mesh)
{
    if (mesh->GetNumberOfVerts() == 0 && mesh->GetNumberOfLines() == 0 && mesh->GetNumberOfStrips() == 0 &&
        mesh->GetPolys()->IsHomogeneous() == 3) {
        return mesh;
    }
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(mesh);
    triangulate->PassLinesOff();
    triangulate->PassVertsOff();
    triangulate->Update();
    return triangulate->GetOutput();
}

// The result with its corners at their nearest doubles, in position order. The corefinement
// meets the triangles in an order that follows where its boxes lie in memory, which changes
// from run to run: numbered as it made them, and rounded from the kernel's intervals, the same
// union came out in another order and a last bit apart each time, and the repair after it
// (which reads the triangles in order) mended it differently.
vtkSmartPointer<vtkPolyData> toPolyData(SurfaceMesh& mesh)
{
    return surfaceMeshToPolyDataInPositionOrder(mesh, exact::toNearestDoubles, [&mesh](std::size_t a, std::size_t b) {
        using Vertex = SurfaceMesh::Vertex_index;
        return CGAL::compare_xyz(mesh.point(Vertex(static_cast<SurfaceMesh::size_type>(a))),
                                 mesh.point(Vertex(static_cast<SurfaceMesh::size_type>(b)))) == CGAL::SMALLER;
    });
}

// The key of the refusal of one corefinement step on base in place, or null.
const char* refusalOf(exact::CorefinementOutcome outcome, const SurfaceMesh& base)
{
    if (outcome == exact::CorefinementOutcome::SelfIntersecting) {
        return kBooleanSelfIntersectingKey;
    }
    if (outcome == exact::CorefinementOutcome::Cancelled) {
        return kBooleanCancelledKey;
    }
    if (outcome != exact::CorefinementOutcome::Done || CGAL::is_empty(base) || !CGAL::is_closed(base)) {
        return kBooleanFailedKey;
    }
    return nullptr;
}

bool stopped(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

bool hasCells(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfCells() > 0;
}

} // namespace

const char* exact::closedSurfaceMesh(vtkPolyData* polyData, SurfaceMesh& mesh, const std::atomic<bool>* cancel)
{
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        return kBooleanNoInputKey;
    }
    vtkSmartPointer<vtkPolyData> triangles = triangulated(polyData);
    std::vector<SoupPoint> points;
    points.reserve(static_cast<std::size_t>(triangles->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < triangles->GetNumberOfPoints(); ++i) {
        double p[3];
        triangles->GetPoint(i, p);
        points.emplace_back(p[0], p[1], p[2]);
    }
    std::vector<std::array<std::size_t, 3>> polygons;
    polygons.reserve(static_cast<std::size_t>(triangles->GetNumberOfCells()));
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = triangles->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        if (ids->GetNumberOfIds() == 3) {
            polygons.push_back({static_cast<std::size_t>(ids->GetId(0)), static_cast<std::size_t>(ids->GetId(1)),
                                static_cast<std::size_t>(ids->GetId(2))});
        }
    }
    if (stopped(cancel)) {
        return kBooleanCancelledKey;
    }
    PMP::repair_polygon_soup(points, polygons);
    if (polygons.empty()) {
        return kBooleanNoInputKey;
    }
    if (stopped(cancel)) {
        return kBooleanCancelledKey;
    }
    // A soup that needs points duplicated to become orientable has pinched or non-manifold
    // places: it does not bound a volume. Orienting costs seconds on a million triangles, so a
    // soup that already is an oriented manifold surface is taken as it is.
    if (!PMP::is_polygon_soup_a_polygon_mesh(polygons) &&
        (!PMP::orient_polygon_soup(points, polygons) || !PMP::is_polygon_soup_a_polygon_mesh(polygons))) {
        return kBooleanNotClosedKey;
    }
    if (stopped(cancel)) {
        return kBooleanCancelledKey;
    }
    std::vector<exact::Point> exactPoints;
    exactPoints.reserve(points.size());
    for (const SoupPoint& p : points) {
        exactPoints.emplace_back(p.x(), p.y(), p.z());
    }
    exact::soupToMesh(exactPoints, polygons, mesh);
    if (CGAL::is_empty(mesh) || !CGAL::is_triangle_mesh(mesh) || !CGAL::is_closed(mesh)) {
        return kBooleanNotClosedKey;
    }
    exact::orientToBoundAVolume(mesh);
    return nullptr;
}

BooleanResult booleanMeshesCgal(vtkPolyData* base, vtkPolyData* subtrahend, const std::vector<vtkPolyData*>& tools,
                                const std::atomic<bool>* cancel)
{
    SurfaceMesh result;
    if (const char* refusal = exact::closedSurfaceMesh(base, result, cancel)) {
        return BooleanResult::failure(refusal);
    }
    if (hasCells(subtrahend)) {
        SurfaceMesh cutter;
        if (const char* refusal = exact::closedSurfaceMesh(subtrahend, cutter, cancel)) {
            return BooleanResult::failure(refusal);
        }
        if (const char* refusal = refusalOf(exact::subtract(result, cutter, true, cancel), result)) {
            return BooleanResult::failure(refusal);
        }
    }
    for (vtkPolyData* tool : tools) {
        if (!hasCells(tool)) {
            continue;
        }
        SurfaceMesh added;
        if (const char* refusal = exact::closedSurfaceMesh(tool, added, cancel)) {
            return BooleanResult::failure(refusal);
        }
        if (const char* refusal = refusalOf(exact::unite(result, added, true, cancel), result)) {
            return BooleanResult::failure(refusal);
        }
    }
    return BooleanResult::success(toPolyData(result));
}

BooleanResult uniteShells(vtkPolyData* mesh)
{
    if (!hasCells(mesh)) {
        return BooleanResult::failure(kBooleanNoInputKey);
    }
    // Shells are told apart by shared points: points at one position are merged first.
    vtkNew<vtkCleanPolyData> welded;
    welded->SetInputData(mesh);
    welded->SetTolerance(0.0);
    vtkNew<vtkPolyDataConnectivityFilter> shells;
    shells->SetInputConnection(welded->GetOutputPort());
    shells->SetExtractionModeToAllRegions();
    shells->Update();
    const int count = shells->GetNumberOfExtractedRegions();
    if (count < 2) {
        return BooleanResult::success(mesh);
    }
    std::vector<vtkSmartPointer<vtkPolyData>> pieces;
    shells->SetExtractionModeToSpecifiedRegions();
    for (int region = 0; region < count; ++region) {
        shells->InitializeSpecifiedRegionList();
        shells->AddSpecifiedRegion(region);
        vtkNew<vtkCleanPolyData> used;
        used->SetInputConnection(shells->GetOutputPort());
        used->PointMergingOff();
        used->Update();
        auto piece = vtkSmartPointer<vtkPolyData>::New();
        piece->DeepCopy(used->GetOutput());
        pieces.push_back(piece);
    }
    std::vector<vtkPolyData*> others;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        others.push_back(pieces[i]);
    }
    return booleanMeshesCgal(pieces.front(), nullptr, others);
}

namespace {

// Edges counted as edges used exactly twice; false on any other count.
bool everyEdgeTwice(std::vector<std::uint64_t>& edges)
{
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j] == edges[i]) {
            ++j;
        }
        if (j - i != 2) {
            return false;
        }
        i = j;
    }
    return !edges.empty();
}

std::uint64_t undirected(std::uint64_t a, std::uint64_t b)
{
    return (std::min(a, b) << 32) | std::max(a, b);
}

} // namespace

bool isWatertight(vtkPolyData* mesh)
{
    if (!hasCells(mesh)) {
        return false;
    }
    // A surface of triangles alone (the solids the volume step builds) is welded by exact
    // position directly; the cleaner's locator costs seconds on a million triangles.
    if (mesh->GetNumberOfCells() == mesh->GetNumberOfPolys() && mesh->GetPoints()) {
        std::vector<double> coordinates(static_cast<std::size_t>(3 * mesh->GetNumberOfPoints()));
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            mesh->GetPoint(i, &coordinates[static_cast<std::size_t>(3 * i)]);
        }
        const std::vector<vtkIdType> welded = weldPointsByPosition(coordinates);
        std::vector<std::uint64_t> edges;
        edges.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfPolys()));
        bool triangles = true;
        forEachCell(mesh->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
            if (size != 3) {
                triangles = false;
                return;
            }
            const auto a = static_cast<std::uint64_t>(welded[ids[0]]);
            const auto b = static_cast<std::uint64_t>(welded[ids[1]]);
            const auto c = static_cast<std::uint64_t>(welded[ids[2]]);
            if (a == b || b == c || a == c) {
                return; // the cleaner drops a triangle its welding collapses
            }
            edges.push_back(undirected(a, b));
            edges.push_back(undirected(b, c));
            edges.push_back(undirected(c, a));
        });
        if (triangles) {
            return everyEdgeTwice(edges);
        }
    }
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(mesh);
    clean->SetTolerance(0.0);
    clean->Update();
    vtkSmartPointer<vtkPolyData> triangles = triangulated(clean->GetOutput());
    if (triangles->GetNumberOfCells() == 0) {
        return false;
    }
    std::vector<std::uint64_t> edges;
    edges.reserve(static_cast<std::size_t>(3 * triangles->GetNumberOfCells()));
    vtkNew<vtkIdList> ids;
    vtkCellArray* polys = triangles->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(ids);) {
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const auto a = static_cast<std::uint64_t>(ids->GetId(k));
            const auto b = static_cast<std::uint64_t>(ids->GetId((k + 1) % ids->GetNumberOfIds()));
            if (a == b) {
                return false;
            }
            edges.push_back(undirected(a, b));
        }
    }
    return everyEdgeTwice(edges);
}

} // namespace fendral::mesh
