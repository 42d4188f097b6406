/*
 * Cuts a surface along a drawn loop and sorts polygons by the side of the loop they lie on. Both
 * jobs fan polygons into triangles, project the loop and trace it as a path across them, giving up
 * with an empty result when a stage yields nothing. cutAlongLoop then splits the triangles along
 * the path: a closed loop is finished there, while an open line goes on to have a slot removed
 * around it. partitionCells splits nothing; it labels the triangles beside the path and carries
 * the labels back to the caller's polygon ids.
 */
#include "geometry/crop/SplineLoopCut.h"

#include "geometry/crop/SurfacePathSplit.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#ifndef NDEBUG
#include <vtkXMLPolyDataWriter.h>

#include <atomic>
#include <cstdlib>
#include <string>
#endif

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace fendral::geometry::crop {

namespace {

#ifndef NDEBUG
// Developer dumps of the cut's inputs; patient geometry, so never in a release build.
void dumpPolyData(vtkPolyData* polyData, const std::string& path)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetInputData(polyData);
    writer->SetFileName(path.c_str());
    writer->Write();
}

void dumpInputs(vtkPolyData* mesh, vtkPolyData* loop)
{
    // Both names are fixed, so each cut overwrites the dump of the one before; only the bands are
    // numbered.
    if (const char* folder = std::getenv("CRACK_DUMP_IN")) {
        dumpPolyData(mesh, std::string(folder) + "/crop_in_mesh.vtp");
        dumpPolyData(loop, std::string(folder) + "/crop_in_spline.vtp");
    }
}

void dumpOpenBand(vtkPolyData* band)
{
    // Shared by all calls and atomic, so cuts on several threads write bands under different
    // names.
    static std::atomic<int> counter{0};
    if (const char* folder = std::getenv("CRACK_DUMP_OPEN")) {
        dumpPolyData(band, std::string(folder) + "/" + std::to_string(counter++) + "_band.vtp");
    }
}
#else
// Empty version for NDEBUG builds, so the call needs no guard. dumpOpenBand has no such version,
// which is why its call sits inside #ifndef.
void dumpInputs(vtkPolyData*, vtkPolyData*)
{ }
#endif

// The polygons of a mesh as triangles sharing its points: the mesh itself when every polygon
// already is one, otherwise fans, with `source` naming the polygon of every triangle.
struct FannedSurface {
    vtkSmartPointer<vtkPolyData> mesh;
    std::vector<vtkIdType> source; // empty: triangle i is polygon i
};

FannedSurface fannedSurface(vtkPolyData* mesh)
{
    FannedSurface surface;
    vtkCellArray* polys = mesh->GetPolys();
    // IsHomogeneous gives the common cell size, so 3 means triangles throughout. The caller's own
    // object is then passed on uncopied and must not be written to.
    if (!polys || polys->GetNumberOfCells() == 0 || polys->IsHomogeneous() == 3) {
        surface.mesh = mesh;
        return surface;
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType cell = 0; cell < polys->GetNumberOfCells(); ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(cell, size, ids);
        // The fan keeps the winding: quad 10, 11, 12, 13 becomes (10, 11, 12) and (10, 12, 13). A
        // polygon with fewer than three points yields no triangle.
        for (vtkIdType j = 2; j < size; ++j) {
            const vtkIdType triangle[3] = {ids[0], ids[j - 1], ids[j]};
            triangles->InsertNextCell(3, triangle);
            surface.source.push_back(cell);
        }
    }
    surface.mesh = vtkSmartPointer<vtkPolyData>::New();
    // Points and point arrays are shared by reference, so point ids stay those of the input.
    surface.mesh->SetPoints(mesh->GetPoints());
    surface.mesh->GetPointData()->PassData(mesh->GetPointData());
    surface.mesh->SetPolys(triangles);
    vtkCellData* inCells = mesh->GetCellData();
    // VTK numbers vertices and lines before polygons in cell data, so a polygon's index finds its
    // own values only when the mesh holds nothing but polygons. Otherwise the cell arrays are left
    // out.
    if (inCells->GetNumberOfArrays() > 0 && mesh->GetNumberOfCells() == polys->GetNumberOfCells()) {
        vtkCellData* outCells = surface.mesh->GetCellData();
        outCells->CopyAllocate(inCells, static_cast<vtkIdType>(surface.source.size()));
        for (std::size_t k = 0; k < surface.source.size(); ++k) {
            outCells->CopyData(inCells, surface.source[k], static_cast<vtkIdType>(k));
        }
    }
    return surface;
}

struct LoopOnSurface {
    LoopCutResult prepared;
    TracedLoop path;
};

// The loop projected onto the triangles and traced across them.
LoopOnSurface projectAndTrace(vtkPolyData* triangles, vtkPolyData* loop, bool openCutMode, bool alwaysClosed,
                              const ProgressCallback& progress, double widthTolerance)
{
    LoopOnSurface traced;
    traced.prepared = projectLoopOntoMesh(triangles, loop, openCutMode, progress, widthTolerance);
    // The path stays empty here, so callers test both `ok` and the chains.
    if (!traced.prepared.ok) {
        return traced;
    }
    const LoopCutResult& prepared = traced.prepared;
    vtkPoints* points = prepared.meshCopy->GetPoints();
    const auto stations = loopStations(std::cref(*prepared.nearest), *prepared.adjacency, points, prepared.points);
    // The callback may be empty: partitionCells passes nullptr.
    if (progress) {
        progress(32);
    }
    traced.path =
        traceLoopOnSurface(*prepared.adjacency, points, stations, alwaysClosed || prepared.closed, prepared.edgeLength);
    return traced;
}

// Shortest distance from x to the polyline. For a segment from (0,0,0) to (10,0,0) and x =
// (12,3,0), t = 120/100 is clamped to 1, the gap is (2,3,0) and the result is the root of 13. With
// fewer than two points no segment is measured and the result stays huge.
double distanceToGuide(const std::vector<core::Vec3>& line, const core::Vec3& x)
{
    double best = std::numeric_limits<double>::max();
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const core::Vec3 d = line[k + 1] - line[k];
        const double length2 = core::dot(d, d);
        // Repeated points give a segment of length 0; t = 0 avoids dividing by it and measures to
        // the point itself.
        const double t = length2 > 0.0 ? std::clamp(core::dot(x - line[k], d) / length2, 0.0, 1.0) : 0.0;
        const core::Vec3 gap = x - (line[k] + d * t);
        best = std::min(best, core::dot(gap, gap));
    }
    return std::sqrt(best);
}

// Removes the slot of half-width `halfWidth` around an open line from a surface already split
// along it: the distance to the line is measured only on the cells reached from the line
// without leaving the slot, so parts of the surface that merely come near the line elsewhere
// keep every cell.
vtkSmartPointer<vtkPolyData> removeKerfAlongLine(const PathSplit& split, vtkPoints* guide, double halfWidth,
                                                 double mergeTolerance)
{
    vtkPolyData* mesh = split.mesh;
    const PolygonAdjacency adjacency(mesh);
    std::vector<core::Vec3> line;
    for (vtkIdType i = 0; guide && i < guide->GetNumberOfPoints(); ++i) {
        const double* p = guide->GetPoint(i);
        line.push_back({p[0], p[1], p[2]});
    }
    // Distances are never negative, so -1 can't be mistaken for a measured one, and the exact
    // comparison holds because the value is stored untouched.
    constexpr double kUnknown = -1.0;
    PointField field(static_cast<std::size_t>(mesh->GetNumberOfPoints()), kUnknown);
    for (const vtkIdType point : split.linePoints) {
        // Points on the line get 0 rather than a measured distance, because the guide is a
        // separate polyline and need not pass exactly through them.
        field[static_cast<std::size_t>(point)] = 0.0;
    }
    // Tells whether a corner of the cell is nearer than halfWidth, measuring corners on first use.
    // It doesn't stop at the first near corner, because cutWithKerf needs the field on all corners
    // of the band.
    auto nearLine = [&](vtkIdType cell) {
        bool near = false;
        const vtkIdType* ids = adjacency.cellPoints(cell);
        for (vtkIdType j = 0; j < adjacency.cellSize(cell); ++j) {
            double& f = field[static_cast<std::size_t>(ids[j])];
            if (f == kUnknown) {
                const double* p = mesh->GetPoint(ids[j]);
                f = distanceToGuide(line, {p[0], p[1], p[2]});
            }
            near = near || f < halfWidth;
        }
        return near;
    };
    CellMask band(static_cast<std::size_t>(adjacency.cellCount()), 0);
    std::vector<std::uint8_t> seen(band.size(), 0);
    std::deque<vtkIdType> queue;
    // linePoints holds the copies made for each region, so the flood starts on both sides of the
    // line. These first cells join the band unconditionally; nearLine is called on them just to
    // fill in their distances.
    for (const vtkIdType point : split.linePoints) {
        const vtkIdType* around = adjacency.pointCells(point);
        for (vtkIdType k = 0; k < adjacency.pointCellCount(point); ++k) {
            const auto cell = static_cast<std::size_t>(around[k]);
            if (!seen[cell]) {
                seen[cell] = 1;
                band[cell] = 1;
                nearLine(around[k]);
                queue.push_back(around[k]);
            }
        }
    }
    while (!queue.empty()) {
        const vtkIdType cell = queue.front();
        queue.pop_front();
        adjacency.forEachEdgeNeighbour(cell, [&](vtkIdType next) {
            const auto n = static_cast<std::size_t>(next);
            if (!seen[n]) {
                seen[n] = 1;
                // With half-width 1, a cell with corner distances 0.4, 1.5 and 2 joins the band
                // and passes the flood on; one with 1.5, 2 and 3 stops it.
                if (nearLine(next)) {
                    band[n] = 1;
                    queue.push_back(next);
                }
            }
        });
    }
    // Points the flood didn't reach must read as far away. Left at -1 they would fall below
    // halfWidth and count as inside the slot.
    for (double& f : field) {
        f = f == kUnknown ? std::numeric_limits<double>::max() : f;
    }
    return cutWithKerf(mesh, adjacency, band, field, halfWidth, mergeTolerance);
}

} // namespace

vtkSmartPointer<vtkPolyData> SplineLoopCutService::cut(vtkPolyData* mesh, vtkPolyData* loop,
                                                       const ProgressCallback& progress, double kerfWidth)
{
    return cutAlongLoop(mesh, loop, progress, kerfWidth).mesh;
}

PathSplit SplineLoopCutService::cutAlongLoop(vtkPolyData* mesh, vtkPolyData* loop, const ProgressCallback& progress,
                                             double kerfWidth)
{
    if (!mesh || !loop || loop->GetNumberOfPoints() < 3 || !mesh->GetPolys()) {
        return {};
    }
    dumpInputs(mesh, loop);
    auto report = [&](int value) {
        if (progress) {
            progress(value);
        }
    };
    const FannedSurface surface = fannedSurface(mesh);
    // Half the kerf width goes in because the slot is measured from the line outwards: a 3 wide
    // slot reaches 1.5 to each side.
    const LoopOnSurface traced = projectAndTrace(surface.mesh, loop, true, false, progress, kerfWidth / 2.0);
    const LoopCutResult& prepared = traced.prepared;
    if (!prepared.ok || traced.path.chains.empty()) {
        return {};
    }
    report(45);
    // The path's cell and point ids refer to meshCopy and its adjacency, so these must be passed
    // together.
    PathSplit split = splitAlongPath(prepared.meshCopy, *prepared.adjacency, traced.path);
    report(62);
    if (!split.mesh || split.mesh->GetNumberOfCells() == 0) {
        return {};
    }
    if (prepared.closed) {
        report(92);
        return split;
    }
#ifndef NDEBUG
    dumpOpenBand(split.mesh);
#endif
    report(76);
    PathSplit kerf;
    // Only the mesh is filled in. The split's regions and line points are numbered for the mesh
    // before the slot was removed, and regionCount 0 makes splitMeshByLoop look for connected
    // pieces instead.
    kerf.mesh = removeKerfAlongLine(split, prepared.points, prepared.tolerance, prepared.mergeTolerance);
    if (!kerf.mesh || kerf.mesh->GetNumberOfCells() == 0) {
        return {};
    }
    if (kerfWidth > 0.0) {
        kerf.mesh = removeUnusedPoints(kerf.mesh);
    }
    report(92);
    return kerf;
}

CellPartition SplineLoopCutService::partitionCells(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    CellPartition partition;
    if (!mesh || !loop || loop->GetNumberOfPoints() <= 2 || !mesh->GetPolys()) {
        return partition;
    }
    const FannedSurface surface = fannedSurface(mesh);
    // Here the path is closed even if the drawn loop isn't, since an open line wouldn't separate
    // two sides.
    const LoopOnSurface traced = projectAndTrace(surface.mesh, loop, false, true, nullptr, 0.0);
    if (!traced.prepared.ok || traced.path.chains.empty()) {
        return partition;
    }
    // The labels come per triangle of meshCopy and are looked up in surface.source, so both must
    // list the triangles in the same order.
    const PolygonAdjacency& adjacency = *traced.prepared.adjacency;
    vtkPoints* points = traced.prepared.meshCopy->GetPoints();
    vtkIdType regionCount = 0;
    const std::vector<vtkIdType> regions = regionsBesidePath(adjacency, traced.path, regionCount);
    // A polygon fanned into triangles lies beside the line only when all its triangles do.
    const vtkIdType polygonCount = mesh->GetPolys()->GetNumberOfCells();
    std::vector<vtkIdType> regionOfPolygon(static_cast<std::size_t>(polygonCount), -2);
    for (vtkIdType triangle = 0; triangle < adjacency.cellCount(); ++triangle) {
        const vtkIdType polygon =
            surface.source.empty() ? triangle : surface.source[static_cast<std::size_t>(triangle)];
        vtkIdType& slot = regionOfPolygon[static_cast<std::size_t>(polygon)];
        const vtkIdType region = regions[static_cast<std::size_t>(triangle)];
        // -2 means no triangle seen yet, -1 on the line or mixed. Triangles in regions 0 and 0
        // give 0; 0 and 1, or 0 and -1, give -1, which no later triangle can undo.
        slot = slot == -2 ? region : (slot == region ? slot : -1);
    }
    vtkIdType seedRegion = -1;
    double best = std::numeric_limits<double>::max();
    for (vtkIdType triangle = 0; triangle < adjacency.cellCount(); ++triangle) {
        const vtkIdType polygon =
            surface.source.empty() ? triangle : surface.source[static_cast<std::size_t>(triangle)];
        // Polygons on the line are passed over, so a seed placed right on the line still picks a
        // real region beside it.
        if (regionOfPolygon[static_cast<std::size_t>(polygon)] < 0) {
            continue;
        }
        double centroid[3] = {0.0, 0.0, 0.0};
        const vtkIdType size = adjacency.cellSize(triangle);
        for (vtkIdType j = 0; j < size; ++j) {
            const double* p = points->GetPoint(adjacency.cellPoints(triangle)[j]);
            for (int i = 0; i < 3; ++i) {
                centroid[i] += p[i] / static_cast<double>(size);
            }
        }
        const double d2 = (centroid[0] - seed[0]) * (centroid[0] - seed[0]) +
                          (centroid[1] - seed[1]) * (centroid[1] - seed[1]) +
                          (centroid[2] - seed[2]) * (centroid[2] - seed[2]);
        // The nearest centroid decides, not the nearest surface point. On a tie the lower triangle
        // id stays; a NaN seed compares false throughout and leads to empty lists.
        if (d2 < best) {
            best = d2;
            seedRegion = regionOfPolygon[static_cast<std::size_t>(polygon)];
        }
    }
    if (seedRegion < 0) {
        return partition;
    }
    for (vtkIdType polygon = 0; polygon < polygonCount; ++polygon) {
        const vtkIdType region = regionOfPolygon[static_cast<std::size_t>(polygon)];
        // Whatever isn't the seed's region counts as the other side, including unconnected parts:
        // with regions 0, 1, 2 and the seed in 1, both 0 and 2 go there.
        if (region >= 0) {
            (region == seedRegion ? partition.seedSide : partition.otherSide).push_back(polygon);
        }
    }
    return partition;
}

std::vector<vtkIdType> SplineLoopCutService::cellsOnSeedSide(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    return partitionCells(mesh, loop, seed).seedSide;
}

std::vector<vtkSmartPointer<vtkPolyData>> splitMeshByLoop(vtkPolyData* mesh, vtkPolyData* loop,
                                                          const ProgressCallback& progress)
{
    if (!mesh || !loop) {
        return {};
    }
    const PathSplit split = SplineLoopCutService::cutAlongLoop(mesh, loop, progress, 0.0);
    if (!split.mesh || split.mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    if (progress) {
        progress(94);
    }
    // A closed loop brings its regions along; an open cut has none, so its pieces are found from
    // the mesh's connections.
    auto pieces = split.regionCount > 0 ? piecesOfSplit(split) : splitIntoConnectedPieces(split.mesh);
    if (progress) {
        progress(98);
    }
    return pieces;
}

} // namespace fendral::geometry::crop
