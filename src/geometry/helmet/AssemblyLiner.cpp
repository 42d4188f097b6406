/*
 * Prepares a liner surface for shell building and gathers what is measured on it.
 * prepareAssemblyLiner yields a surface with its cell table built, or null; buildLinerContext then
 * joins that surface with a cell locator, its boundary holes and a fitted sphere. The sphere fit
 * sets up a small linear system that solveLinear4 solves in place. Pinch count, area and
 * perpendicular direction are independent helpers that leave their inputs unchanged.
 */
#include "geometry/helmet/AssemblyLiner.h"

#include "core/geometry/UnionFind.h"
#include "mesh/geom/BoundaryLoops.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellLocator.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fendral::tools::helmet::shell {

namespace {

double linerDistance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

vtkSmartPointer<vtkPolyData> prepareAssemblyLiner(vtkPolyData* surface)
{
    if (surface == nullptr || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto liner = prepareLinerSurface(surface);
    if (liner != nullptr && liner->GetNumberOfVerts() > 0) {
        // Loose vertex cells would pass for surface cells in the counts below.
        liner->SetVerts(vtkSmartPointer<vtkCellArray>::New());
    }
    if (liner == nullptr || liner->GetNumberOfCells() == 0) {
        return nullptr;
    }
    // Built last because cell ids number vertex cells first: a table made before those were
    // removed would no longer match.
    liner->BuildCells();
    return liner;
}

LinerContext buildLinerContext(vtkPolyData* liner)
{
    LinerContext context;
    context.liner = liner;
    context.locator = vtkSmartPointer<vtkCellLocator>::New();
    // Without cells the locator exists but has no data set, so a non-null locator alone does not
    // mean it can be queried.
    if (liner != nullptr && liner->GetNumberOfCells() > 0) {
        context.locator->SetDataSet(liner);
        context.locator->BuildLocator();
    }
    context.holes = collectBoundaryHoles(liner);
    if (liner != nullptr) {
        fitBoundingSphere(liner, context.sphereCentre, context.sphereRadiusMm);
    }
    return context;
}

// Fits a sphere to the mesh points by least squares, so points may lie outside it. The centre of
// the bounding box and half its largest extent are stored first and remain the answer whenever the
// fit is skipped or rejected; the radius is at least 0.001.
void fitBoundingSphere(vtkDataSet* mesh, Vec3& centre, double& radius)
{
    centre = {0.0, 0.0, 0.0};
    radius = 0.001;
    if (mesh == nullptr) {
        return;
    }
    double bounds[6];
    mesh->GetBounds(bounds);
    const Vec3 c0{(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
    const double f = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]}) / 2.0;
    centre = c0;
    radius = std::max(f, 0.001);
    const vtkIdType n = mesh->GetNumberOfPoints();
    if (n < 10) {
        return;
    }
    double A[16] = {};
    double b[4] = {};
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        // For a sphere with centre o and radius r, |v|² = 2 o·v + (r² - |o|²), which is linear in
        // the four unknowns x = (2o, r² - |o|²). A and b collect the normal equations. With o =
        // (1, 0, 0) and r = 2, x is (2, 0, 0, 3), and r2 comes back as 3 + 1 = 4. Taking
        // coordinates relative to c0 keeps the sums small and the system better conditioned.
        const double v[4] = {p[0] - c0[0], p[1] - c0[1], p[2] - c0[2], 1.0};
        const double d2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                A[r * 4 + c] += v[r] * v[c];
            }
            b[r] += d2 * v[r];
        }
    }
    double x[4];
    if (!solveLinear4(A, b, x)) {
        return;
    }
    const Vec3 o{x[0] / 2.0, x[1] / 2.0, x[2] / 2.0};
    const double r2 = x[3] + o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
    if (!(r2 > 0.0) || !std::isfinite(r2)) {
        return;
    }
    const double r = std::sqrt(r2);
    // A nearly flat patch can fit a huge sphere, and scattered points a tiny one. For f = 100 only
    // radii from 20 to 2000 are accepted.
    if (r < 0.2 * f || r > 20.0 * f) {
        return;
    }
    centre = {c0[0] + o[0], c0[1] + o[1], c0[2] + o[2]};
    radius = r;
}

// Gaussian elimination with row pivoting on a row-major matrix. A and b are overwritten, and x is
// written only on success.
bool solveLinear4(double A[16], double b[4], double x[4])
{
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::abs(A[row * 4 + col]) > std::abs(A[pivot * 4 + col])) {
                pivot = row;
            }
        }
        // The limit is absolute, not scaled to the matrix; the negated form also catches a NaN
        // pivot.
        if (!(std::abs(A[pivot * 4 + col]) >= 1e-12)) {
            return false;
        }
        if (pivot != col) {
            for (int c = 0; c < 4; ++c) {
                std::swap(A[pivot * 4 + c], A[col * 4 + c]);
            }
            std::swap(b[pivot], b[col]);
        }
        for (int row = col + 1; row < 4; ++row) {
            const double factor = A[row * 4 + col] / A[col * 4 + col];
            for (int c = col; c < 4; ++c) {
                A[row * 4 + c] -= factor * A[col * 4 + c];
            }
            b[row] -= factor * b[col];
        }
    }
    // Runs from the last row up, since each row needs the unknowns to its right already solved.
    for (int row = 3; row >= 0; --row) {
        double sum = b[row];
        for (int c = row + 1; c < 4; ++c) {
            sum -= A[row * 4 + c] * x[c];
        }
        x[row] = sum / A[row * 4 + row];
    }
    return true;
}

// Gathers boundary loops that share points into one hole each, with its points, edges and
// perimeter.
std::vector<BoundaryHole> collectBoundaryHoles(vtkPolyData* mesh)
{
    std::vector<BoundaryHole> holes;
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return holes;
    }
    const auto loops = mesh::geom::extractBoundaryLoops(mesh, false);
    const auto groups = mesh::geom::groupLoopsSharingPoints(loops);
    holes.reserve(groups.size());
    for (const auto& group : groups) {
        BoundaryHole hole;
        // Maps mesh point ids to positions in hole.points, which is what the edges store. The
        // lookups use at(), so a loop id absent from the group's vertexIds throws.
        std::unordered_map<mesh::geom::PointId, std::int32_t> indexOf;
        hole.points.reserve(group.vertexIds.size());
        for (const auto id : group.vertexIds) {
            indexOf.emplace(id, static_cast<std::int32_t>(hole.points.size()));
            Vec3 p;
            mesh->GetPoint(static_cast<vtkIdType>(id), p.data());
            hole.points.push_back(p);
        }
        for (const std::size_t loopIndex : group.loopIndices) {
            const auto& loop = loops[loopIndex];
            const std::size_t k = loop.ids.size();
            // Four points make four edges in a closed loop but three in an open chain. The k > 0
            // test keeps the unsigned k - 1 from wrapping round.
            const std::size_t edgeCount = loop.closed ? k : (k > 0 ? k - 1 : 0);
            for (std::size_t e = 0; e < edgeCount; ++e) {
                const std::int32_t a = indexOf.at(loop.ids[e]);
                const std::int32_t b = indexOf.at(loop.ids[(e + 1) % k]);
                hole.edges.emplace_back(a, b);
                hole.perimeterMm += linerDistance(hole.points[a], hole.points[b]);
            }
        }
        for (const Vec3& p : hole.points) {
            for (int c = 0; c < 3; ++c) {
                hole.centroid[c] += p[c];
            }
        }
        if (!hole.points.empty()) {
            for (int c = 0; c < 3; ++c) {
                hole.centroid[c] /= static_cast<double>(hole.points.size());
            }
        }
        if (group.singleClosedLoop) {
            const auto& ids = loops[group.loopIndices.front()].ids;
            // Newell's sum: its vector is twice the loop's area in length, and the loop need not
            // be flat. A unit square in the xy plane sums to (0, 0, 2), giving an area of 1. Only
            // a single closed loop gets an area; elsewhere hasArea tells that none was computed.
            double normal[3] = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < ids.size(); ++i) {
                const Vec3& p = hole.points[indexOf.at(ids[i])];
                const Vec3& q = hole.points[indexOf.at(ids[(i + 1) % ids.size()])];
                normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
                normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
                normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
            }
            hole.areaMm2 = 0.5 * std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            hole.hasArea = true;
        }
        holes.push_back(std::move(hole));
    }
    // Longest perimeter first; the centroid settles equal perimeters, so the order does not hang
    // on how the loops were found.
    std::stable_sort(holes.begin(), holes.end(), [](const BoundaryHole& a, const BoundaryHole& b) {
        if (a.perimeterMm != b.perimeterMm) {
            return a.perimeterMm > b.perimeterMm;
        }
        return a.centroid < b.centroid;
    });
    return holes;
}

// Counts the points where separate fans of cells touch only at that point. -1 means there was no
// mesh to examine, as distinct from 0 pinches.
std::int32_t countPinchVertices(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return -1;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The links are built on a shallow copy, so the caller's mesh does not gain them.
    copy->ShallowCopy(mesh);
    copy->BuildLinks();
    std::int32_t pinches = 0;
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    std::vector<std::vector<vtkIdType>> others;
    core::UnionFind<int> fans;
    for (vtkIdType v = 0; v < copy->GetNumberOfPoints(); ++v) {
        copy->GetPointCells(v, cells);
        const vtkIdType count = cells->GetNumberOfIds();
        if (count < 2) {
            continue;
        }
        others.assign(static_cast<std::size_t>(count), {});
        for (vtkIdType c = 0; c < count; ++c) {
            copy->GetCellPoints(cells->GetId(c), cellPoints);
            for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
                if (cellPoints->GetId(k) != v) {
                    others[c].push_back(cellPoints->GetId(k));
                }
            }
            std::sort(others[c].begin(), others[c].end());
        }
        fans.reset(static_cast<std::size_t>(count));
        for (vtkIdType a = 0; a < count; ++a) {
            for (vtkIdType b = a + 1; b < count; ++b) {
                const auto& pa = others[a];
                const auto& pb = others[b];
                // Two cells at v belong to one fan when they share another point, which for
                // triangles means a common edge. Triangles (v, a, b) and (v, c, d) alone form two
                // fans and make v a pinch; adding (v, b, c) joins them into one.
                const bool shared = std::find_first_of(pa.begin(), pa.end(), pb.begin(), pb.end()) != pa.end();
                if (shared) {
                    fans.unite(static_cast<int>(a), static_cast<int>(b));
                }
            }
        }
        if (fans.setCount() > 1) {
            ++pinches;
        }
    }
    return pinches;
}

double surfaceArea(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0 || mesh->GetPolys() == nullptr) {
        return 0.0;
    }
    double area = 0.0;
    // NewIterator hands over a reference the caller owns; TakeSmartPointer adopts it without
    // adding another, so it is released on return.
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        // Only triangles count; larger polygons add nothing, so the surface has to be triangulated
        // for a full area.
        if (size != 3) {
            continue;
        }
        double p0[3], p1[3], p2[3];
        mesh->GetPoint(ids[0], p0);
        mesh->GetPoint(ids[1], p1);
        mesh->GetPoint(ids[2], p2);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    return area;
}

// Removes from the hint its part along the axis and normalises the rest. The axis must be of unit
// length, or the result is not perpendicular. For axis (0, 0, 1), hint (3, 0, 4) gives (1, 0, 0),
// while hint (0, 0, 5) leaves nothing and the y axis is tried next.
Vec3 perpendicularUnit(const Vec3& axis, const Vec3& hint)
{
    const Vec3 candidates[4] = {hint, {0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}};
    for (const Vec3& c : candidates) {
        const double along = c[0] * axis[0] + c[1] * axis[1] + c[2] * axis[2];
        const Vec3 p{c[0] - along * axis[0], c[1] - along * axis[1], c[2] - along * axis[2]};
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > 1e-6) {
            return {p[0] / length, p[1] / length, p[2] / length};
        }
    }
    // A unit axis cannot be parallel to both y and x, so it finds a candidate above; a NaN axis
    // fails every length test and ends here.
    return {0.0, 1.0, 0.0};
}

} // namespace fendral::tools::helmet::shell
