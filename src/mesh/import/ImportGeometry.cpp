/*
 * Measures the boundary loops of a polygon mesh and closes a chosen set of them. Counting, listing
 * and closing start from findBoundaryLoops and drop loops under three points; listing and closing
 * share fillableLoops, so under the same perimeter limit a site from findHoleSites names a loop
 * closeHoles can pick. closeHoles passes its choice to fillHoles as a filter, recomputes normals
 * and cuts the new triangles out as a patch that placementOf can measure. Nothing is kept between
 * calls; holes are recognised again by position through sameHoleSite.
 */
#include "mesh/import/ImportGeometry.h"

#include "mesh/ExportedMeshCheck.h"
#include "mesh/holes/HoleFilling.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>

namespace fendral::mesh {

namespace import_analysis {

namespace {

bool hasPolygons(vtkPolyData* mesh)
{
    return mesh && mesh->GetPolys() && mesh->GetPolys()->GetNumberOfCells() > 0 && mesh->GetPoints();
}

double distance(vtkPoints* points, vtkIdType a, vtkIdType b)
{
    double p[3];
    double q[3];
    points->GetPoint(a, p);
    points->GetPoint(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

} // namespace

std::vector<BoundaryLoop> collectBoundaryLoops(vtkPolyData* mesh)
{
    std::vector<BoundaryLoop> loops;
    if (!hasPolygons(mesh)) {
        return loops;
    }
    for (const std::vector<vtkIdType>& ids : findBoundaryLoops(mesh)) {
        if (ids.size() < 3) {
            continue;
        }
        BoundaryLoop loop;
        loop.pointIds.assign(ids.begin(), ids.end());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            loop.perimeter += distance(mesh->GetPoints(), ids[i], ids[(i + 1) % ids.size()]);
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

HoleCounts countBoundaryLoops(vtkPolyData* mesh, double maxPerimeter)
{
    HoleCounts counts;
    for (const BoundaryLoop& loop : collectBoundaryLoops(mesh)) {
        // A loop exactly at the limit still counts as a hole: with maxPerimeter 100, loops of 40,
        // 100 and 320 give two holes and one open end. fillableLoops draws the line the same way.
        if (maxPerimeter > 0.0 && loop.perimeter > maxPerimeter) {
            ++counts.openEnds;
        } else {
            ++counts.holes;
        }
    }
    return counts;
}

int countConnectedRegions(vtkPolyData* mesh)
{
    // The outer namespace is spelled out because an unqualified call would find this function
    // first and recurse without end.
    return fendral::mesh::countConnectedRegions(mesh);
}

namespace {

// The centre is the plain average of the corners, not weighted by edge length: a square from
// (0,0,0) to (2,2,0) gives centre (1,1,0) and perimeter 8. Starting the loop at another corner
// changes the sums by rounding only.
HoleSite siteOf(vtkPoints* points, const std::vector<vtkIdType>& loop)
{
    HoleSite site;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        double p[3];
        points->GetPoint(loop[i], p);
        for (int c = 0; c < 3; ++c) {
            site.centre[static_cast<std::size_t>(c)] += p[c] / static_cast<double>(loop.size());
        }
        site.perimeter += distance(points, loop[i], loop[(i + 1) % loop.size()]);
    }
    return site;
}

struct SiteLoop {
    vtkIdType lowestId = 0;
    std::vector<vtkIdType> loop;
    HoleSite site;
};

std::vector<SiteLoop> fillableLoops(vtkPolyData* mesh, double maxLoopPerimeter)
{
    std::vector<SiteLoop> result;
    if (!hasPolygons(mesh)) {
        return result;
    }
    for (std::vector<vtkIdType>& loop : findBoundaryLoops(mesh)) {
        if (loop.size() < 3) {
            continue;
        }
        SiteLoop entry;
        entry.site = siteOf(mesh->GetPoints(), loop);
        if (maxLoopPerimeter > 0.0 && entry.site.perimeter > maxLoopPerimeter) {
            continue;
        }
        entry.lowestId = *std::min_element(loop.begin(), loop.end());
        entry.loop = std::move(loop);
        result.push_back(std::move(entry));
    }
    std::sort(result.begin(), result.end(),
              [](const SiteLoop& a, const SiteLoop& b) { return a.lowestId < b.lowestId; });
    return result;
}

// The loop's points as a sorted list, to recognise it among the filler's loops.
std::vector<vtkIdType> sortedIds(std::vector<vtkIdType> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

bool sameHoleSite(const HoleSite& a, const HoleSite& b)
{
    // The centre tolerance grows with the largest coordinate of a and does not fall below 1e-9: a
    // centre at (250, -40, 10) allows 2.5e-7 on each axis. The perimeter tolerance is relative to
    // b, so a perimeter of 80 allows 8e-5.
    const double tolerance =
        1e-9 * std::max({1.0, std::abs(a.centre[0]), std::abs(a.centre[1]), std::abs(a.centre[2])});
    return std::abs(a.centre[0] - b.centre[0]) <= tolerance && std::abs(a.centre[1] - b.centre[1]) <= tolerance &&
           std::abs(a.centre[2] - b.centre[2]) <= tolerance &&
           std::abs(a.perimeter - b.perimeter) <= 1e-6 * b.perimeter;
}

std::vector<HoleSite> findHoleSites(vtkPolyData* mesh, double maxLoopPerimeter)
{
    std::vector<HoleSite> sites;
    for (const SiteLoop& entry : fillableLoops(mesh, maxLoopPerimeter)) {
        sites.push_back(entry.site);
    }
    return sites;
}

// Walks the cells rather than the point list, because a patch from closeHoles carries the points
// of the whole closed surface and only those its triangles use belong to the placement.
PatchPlacement placementOf(vtkPolyData* patch)
{
    PatchPlacement placement;
    if (!patch || !patch->GetPoints() || !patch->GetPolys()) {
        return placement;
    }
    auto it = vtk::TakeSmartPointer(patch->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        double corners[3][3];
        for (vtkIdType k = 0; k < count; ++k) {
            double p[3];
            patch->GetPoint(ids[k], p);
            for (int c = 0; c < 3; ++c) {
                auto& low = placement.bounds[static_cast<std::size_t>(2 * c)];
                auto& high = placement.bounds[static_cast<std::size_t>(2 * c + 1)];
                // The first point seeds low and high on all three axes, since valid turns true
                // only after the axis loop; the zeros the bounds start with therefore do not pull
                // them towards the origin.
                low = placement.valid ? std::min(low, p[c]) : p[c];
                high = placement.valid ? std::max(high, p[c]) : p[c];
            }
            placement.valid = true;
            if (k < 3) {
                std::copy(p, p + 3, corners[k]);
            }
        }
        // The cross product of two edges is twice the triangle's area long, so larger triangles
        // weigh more in the sum: corners (0,0,0), (2,0,0), (0,2,0) add (0,0,4) for an area of 2.
        // Cells with another corner count widen the bounds but add no direction.
        if (count == 3) {
            const double u[3] = {corners[1][0] - corners[0][0], corners[1][1] - corners[0][1],
                                 corners[1][2] - corners[0][2]};
            const double v[3] = {corners[2][0] - corners[0][0], corners[2][1] - corners[0][1],
                                 corners[2][2] - corners[0][2]};
            placement.outward[0] += u[1] * v[2] - u[2] * v[1];
            placement.outward[1] += u[2] * v[0] - u[0] * v[2];
            placement.outward[2] += u[0] * v[1] - u[1] * v[0];
        }
    }
    return placement;
}

HoleClosure closeHoles(vtkPolyData* mesh, const HoleClosureRequest& request)
{
    HoleClosure closure;
    if (!hasPolygons(mesh)) {
        closure.errorKey = kHoleFillNoSurfaceKey;
        return closure;
    }
    std::vector<std::vector<vtkIdType>> chosen;
    for (const SiteLoop& entry : fillableLoops(mesh, request.maxLoopPerimeter)) {
        const bool skipped = std::any_of(request.skip.begin(), request.skip.end(),
                                         [&](const HoleSite& s) { return sameHoleSite(s, entry.site); });
        if (skipped) {
            continue;
        }
        // Sorted ids let a loop be recognised whichever corner or direction the filler starts
        // from; tried keeps the order of lowest ids.
        chosen.push_back(sortedIds(entry.loop));
        closure.tried.push_back(entry.site);
        if (request.firstOnly) {
            break;
        }
    }
    if (chosen.empty()) {
        return closure;
    }
    // The binary search in the filter needs chosen sorted, and the filter holds only a reference
    // to it, so chosen must stay alive and unchanged until fillHoles returns.
    std::sort(chosen.begin(), chosen.end());
    HoleFillSettings settings;
    settings.cancel = request.cancel;
    settings.fillLoop = [&chosen](const std::vector<vtkIdType>& loop) {
        return std::binary_search(chosen.begin(), chosen.end(), sortedIds(loop));
    };
    const core::Result<HoleFillOutcome> filled = fillHoles(mesh, settings);
    if (!filled.ok()) {
        closure.errorKey = filled.errorKey;
        return closure;
    }
    const HoleFillReport& report = filled.value.report;
    closure.holesClosed = report.holesFilled;
    closure.holesLeft = static_cast<int>(report.unfilled.size());
    for (const UnfilledHole& hole : report.unfilled) {
        closure.reasonKeys.push_back(hole.reasonKey);
        // Summed the way siteOf does it, from the input mesh, so that the site can go back in as a
        // skip entry and match the same loop on a later call.
        HoleSite site;
        for (std::size_t i = 0; i < hole.loop.size(); ++i) {
            double p[3];
            double q[3];
            mesh->GetPoint(hole.loop[i], p);
            mesh->GetPoint(hole.loop[(i + 1) % hole.loop.size()], q);
            for (int a = 0; a < 3; ++a) {
                site.centre[static_cast<std::size_t>(a)] += p[a] / static_cast<double>(hole.loop.size());
            }
            site.perimeter += std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
        }
        closure.leftSites.push_back(site);
    }
    if (report.holesFilled == 0 || report.trianglesAdded == 0) {
        return closure;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(filled.value.surface);
    // The normals step must leave points and triangles as they are: splitting would duplicate
    // points along sharp edges, shifting ids and opening seams, and consistency or
    // auto-orientation could turn triangles round.
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    normals->Update();
    closure.surface = vtkSmartPointer<vtkPolyData>::New();
    closure.surface->ShallowCopy(normals->GetOutput());

    // The patches are the last triangles of the result.
    vtkCellArray* polys = closure.surface->GetPolys();
    // With 1000 polygons of which 12 were added, firstNew is 988 and cells 988 to 999 are copied.
    // Their ids stay valid because the patch shares the surface's points.
    const vtkIdType firstNew = polys->GetNumberOfCells() - report.trianglesAdded;
    auto added = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    vtkIdType index = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++index) {
        if (index >= firstNew) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(count, ids);
            added->InsertNextCell(count, ids);
        }
    }
    closure.patch = vtkSmartPointer<vtkPolyData>::New();
    closure.patch->SetPoints(closure.surface->GetPoints());
    closure.patch->SetPolys(added);
    return closure;
}

} // namespace import_analysis

} // namespace fendral::mesh
