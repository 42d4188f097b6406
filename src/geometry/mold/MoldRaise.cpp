/*
 * Raises part of a surface outward and records how far each point went. raiseMoldRegion works on a
 * deep copy: it takes the normals and the original positions while the copy is still unmoved,
 * lifts the points of the chosen cells, relaxes the lift inside the band, and measures the final
 * lift last. The helpers share arrays indexed by point id, so point ids must not change between
 * these steps. The remaining functions stand alone: two prepare the surface and the loop
 * beforehand, and one reads the peak depth afterwards.
 */
#include "geometry/mold/MoldRaise.h"

#include "geometry/polyline/PolylineDistance.h"
#include "geometry/surface/NeighbourhoodNormals.h"
#include "mesh/geom/PointNormals.h"
#include "mesh/import/ImportGeometry.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::mold {

namespace {

// The raise directions are averaged over the depth, within these bounds (mm).
constexpr double kLeastDirectionRadius = 2.0;
constexpr double kLargestDirectionRadius = 10.0;

core::Vec3 moldPointAt(vtkPoints* points, vtkIdType id)
{
    core::Vec3 p{};
    points->GetPoint(id, p.data());
    return p;
}

// +1 when the normals face away from the centre, judged at the point farthest from it.
double moldOutwardSign(vtkPoints* points, vtkDataArray* normals, const core::Vec3& centre)
{
    // Starting below any squared distance makes the first point a valid choice even when all
    // points coincide with the centre.
    vtkIdType farthest = 0;
    double best = -1.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const core::Vec3 d = moldPointAt(points, i) - centre;
        const double d2 = core::dot(d, d);
        if (d2 > best) {
            best = d2;
            farthest = i;
        }
    }
    core::Vec3 n{};
    normals->GetTuple(farthest, n.data());
    // The farthest point has no surface beyond it, so the way from the centre to it leads outside.
    // One sign then serves the whole surface, which relies on the normals agreeing with each
    // other; a dot product of exactly zero counts as outward.
    return core::dot(moldPointAt(points, farthest) - centre, n) >= 0.0 ? 1.0 : -1.0;
}

// The directions the raise moves the points along: the surface's normals (outward by sign)
// averaged over about the raise's depth. A scan's single normals tilt by tens of degrees with
// its noise, and points a millimetre apart pushed millimetres along them cross each other's
// triangles. Polygons are read as fans of triangles, each turned to agree with its corners'
// consistent normals, so a scan wound inconsistently still averages one way.
std::vector<core::Vec3> raiseDirections(vtkPolyData* surface, vtkDataArray* ringNormals, double sign, double radius)
{
    vtkPoints* points = surface->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    std::vector<core::Vec3> positions(static_cast<std::size_t>(pointCount));
    std::vector<core::Vec3> ring(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        positions[static_cast<std::size_t>(i)] = moldPointAt(points, i);
        core::Vec3 n{};
        ringNormals->GetTuple(i, n.data());
        // Turned outward here, so that both the winding test below and the averaging work with
        // outward normals.
        ring[static_cast<std::size_t>(i)] = core::normalized(n * sign);
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    triangles.reserve(static_cast<std::size_t>(surface->GetNumberOfCells()) * 2);
    vtkCellArray* polys = surface->GetPolys();
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        // A quad 0 1 2 3 becomes (0, 1, 2) and (0, 2, 3); a cell with fewer than three points
        // gives nothing.
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            std::array<vtkIdType, 3> t{ids[0], ids[k], ids[k + 1]};
            const core::Vec3& a = positions[static_cast<std::size_t>(t[0])];
            const core::Vec3 area = core::cross(positions[static_cast<std::size_t>(t[1])] - a,
                                                positions[static_cast<std::size_t>(t[2])] - a);
            const core::Vec3 corners = ring[static_cast<std::size_t>(t[0])] + ring[static_cast<std::size_t>(t[1])] +
                                       ring[static_cast<std::size_t>(t[2])];
            // Swapping two corners reverses the triangle's area vector. Without it, neighbouring
            // triangles wound opposite ways would work against each other in the average.
            if (core::dot(area, corners) < 0.0) {
                std::swap(t[1], t[2]);
            }
            triangles.push_back(t);
        }
    }
    return surface::normalsOverNeighbourhood(positions, triangles, ring, radius, nullptr);
}

} // namespace

vtkSmartPointer<vtkPolyData> withSmallHolesClosed(vtkPolyData* mesh, double maxPerimeter, int* holesClosed)
{
    // Set before the first return, so the caller reads 0 on each path that closes nothing.
    if (holesClosed) {
        *holesClosed = 0;
    }
    if (!mesh) {
        return nullptr;
    }
    mesh::import_analysis::HoleClosureRequest request;
    request.maxLoopPerimeter = maxPerimeter;
    const mesh::import_analysis::HoleClosure closure = mesh::import_analysis::closeHoles(mesh, request);
    // The caller then shares the input object itself, not a copy, and changing the result would
    // change the input.
    if (!closure.surface || closure.holesClosed == 0) {
        return mesh;
    }
    if (holesClosed) {
        *holesClosed = closure.holesClosed;
    }
    return closure.surface;
}

std::vector<core::Vec3> thinLoopSamples(vtkPolyData* sampledLoop)
{
    std::vector<core::Vec3> samples;
    vtkPoints* points = sampledLoop ? sampledLoop->GetPoints() : nullptr;
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    if (n <= 2) {
        return samples;
    }
    // The division rounds down: 1000 points give step 6 and 167 samples, while 299 points give
    // step 1 and are all visited.
    const vtkIdType step = std::max<vtkIdType>(1, n / 150);
    for (vtkIdType i = 0; i < n; i += step) {
        const core::Vec3 p = moldPointAt(points, i);
        if (!samples.empty()) {
            const core::Vec3 d = p - samples.back();
            // A squared distance, so points nearer than 1e-5 to the last kept sample are dropped.
            // The first and last samples are not compared with each other.
            if (core::dot(d, d) < 1e-10) {
                continue;
            }
        }
        samples.push_back(p);
    }
    if (samples.size() < 3) {
        samples.clear();
    }
    return samples;
}

double peakMoldDepth(vtkPolyData* surface)
{
    vtkDataArray* depth = surface ? surface->GetPointData()->GetArray(kMoldDepthArray) : nullptr;
    double peak = 0.0;
    // Testing depth in the condition skips the loop when the array is missing, and starting from 0
    // means a negative value is never returned.
    for (vtkIdType i = 0; depth && i < depth->GetNumberOfTuples(); ++i) {
        peak = std::max(peak, depth->GetTuple1(i));
    }
    return peak;
}

namespace {

// The points of the given cells, each once, in the order they are met; ids naming no cell are
// skipped.
std::vector<vtkIdType> pointsOfCells(vtkPolyData* surface, const std::vector<vtkIdType>& cells)
{
    const vtkIdType cellCount = surface->GetNumberOfCells();
    // Neighbouring cells share points. Without this flag a shared point would be listed several
    // times and would enter the band's list as often.
    std::vector<char> isRaised(static_cast<std::size_t>(surface->GetNumberOfPoints()), 0);
    std::vector<vtkIdType> raised;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType cell : cells) {
        if (cell < 0 || cell >= cellCount) {
            continue;
        }
        surface->GetCellPoints(cell, size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            char& seen = isRaised[static_cast<std::size_t>(ids[k])];
            if (!seen) {
                seen = 1;
                raised.push_back(ids[k]);
            }
        }
    }
    return raised;
}

// The raised points moved along their unit directions by the depth, eased by a smooth step
// within the band of the loop. outward receives each moved point's unit direction (zero where
// the direction is degenerate); the band's points, moved less than the full depth, are returned.
std::vector<vtkIdType> liftRaisedPoints(vtkPoints* points, const std::vector<core::Vec3>& original,
                                        const std::vector<vtkIdType>& raised, const std::vector<core::Vec3>& directions,
                                        const std::vector<core::Vec3>& loopPoints, double depth, double band,
                                        std::vector<core::Vec3>& outward)
{
    // Points outside the loop's bounds grown by the band are farther than the band from it.
    double near[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    // Grows a box around the loop by the band on each side, for a cheap test that spares most
    // points far from the loop the walk over its segments.
    for (const core::Vec3& q : loopPoints) {
        for (int axis = 0; axis < 3; ++axis) {
            near[2 * axis] = std::min(near[2 * axis], q[axis] - band);
            near[2 * axis + 1] = std::max(near[2 * axis + 1], q[axis] + band);
        }
    }
    const auto mayBeInBand = [&near](const core::Vec3& p) {
        return p[0] >= near[0] && p[0] <= near[1] && p[1] >= near[2] && p[1] <= near[3] && p[2] >= near[4] &&
               p[2] <= near[5];
    };

    // Zero marks a point without a usable direction; addAchievedDepth relies on it to leave that
    // point's depth at 0.
    outward.assign(original.size(), core::Vec3{0.0, 0.0, 0.0});
    std::vector<vtkIdType> transition;
    for (vtkIdType id : raised) {
        const core::Vec3& n = directions[static_cast<std::size_t>(id)];
        const double len = core::length(n);
        if (len < 1e-9) {
            continue;
        }
        const core::Vec3 unit = n * (1.0 / len);
        outward[static_cast<std::size_t>(id)] = unit;
        const core::Vec3& p = original[static_cast<std::size_t>(id)];
        double w = 1.0;
        // Without a band the weight stays 1, so even points on the loop move by the full depth and
        // the raise ends in a step.
        if (band > 0.0 && mayBeInBand(p)) {
            const double u = std::min(polyline::distanceToClosedPolyline(p, loopPoints) / band, 1.0);
            // The smooth step is flat at both ends, so the raise leaves the loop and meets full
            // depth without a crease. With band 4, a point 1 away has u = 0.25 and w = 0.15625, so
            // a depth of 8 lifts it by 1.25.
            w = u <= 0.0 ? 0.0 : (u >= 1.0 ? 1.0 : u * u * (3.0 - 2.0 * u));
            // A point on the loop stays where it is and is kept out of the band's list, so the
            // relaxation cannot move it either.
            if (w <= 0.0) {
                continue;
            }
        }
        const core::Vec3 moved = p + unit * (w * depth);
        points->SetPoint(id, moved.data());
        // Points this close to full depth are left out and hold the upper edge of the band in
        // place during the relaxation.
        if (w < 0.999) {
            transition.push_back(id);
        }
    }
    return transition;
}

// Relaxes the lift of the band's points towards their neighbours' mean for the given passes.
// The band's raise is relaxed, not its points: the scan's own shape stays under the raise, and
// no point is lifted farther than the depth.
void relaxBandLift(vtkPolyData* result, const std::vector<core::Vec3>& original,
                   const std::vector<vtkIdType>& transition, int passes)
{
    vtkPoints* points = result->GetPoints();
    // GetPointCells needs the links from points to cells. They stay valid throughout, since only
    // positions change.
    result->BuildLinks();
    std::vector<std::vector<vtkIdType>> neighbours(transition.size());
    auto around = vtkSmartPointer<vtkIdList>::New();
    for (std::size_t t = 0; t < transition.size(); ++t) {
        const vtkIdType id = transition[t];
        std::vector<vtkIdType>& list = neighbours[t];
        result->GetPointCells(id, around);
        for (vtkIdType c = 0; c < around->GetNumberOfIds(); ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            result->GetCellPoints(around->GetId(c), size, ids);
            for (vtkIdType k = 0; k < size; ++k) {
                // Two cells sharing an edge both name its far end; counting it once keeps the mean
                // evenly weighted. All other points of a cell count, including the opposite corner
                // of a quad.
                if (ids[k] != id && std::find(list.begin(), list.end(), ids[k]) == list.end()) {
                    list.push_back(ids[k]);
                }
            }
        }
    }
    // Reads the current positions, so each pass sees the lifts the previous one stored.
    const auto liftOf = [&](vtkIdType id) { return moldPointAt(points, id) - original[static_cast<std::size_t>(id)]; };
    std::vector<core::Vec3> next(transition.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t t = 0; t < transition.size(); ++t) {
            const core::Vec3 current = liftOf(transition[t]);
            next[t] = original[static_cast<std::size_t>(transition[t])] + current;
            if (neighbours[t].empty()) {
                continue;
            }
            core::Vec3 mean{0.0, 0.0, 0.0};
            // Neighbours outside the list take part but never move: unraised points pull the lift
            // towards zero, fully raised ones towards the full depth.
            for (vtkIdType other : neighbours[t]) {
                mean = mean + liftOf(other);
            }
            mean = mean * (1.0 / static_cast<double>(neighbours[t].size()));
            // Goes half the way to the mean: along one direction, a lift of 2 among neighbours
            // averaging 4 becomes 3.
            next[t] = next[t] + (mean - current) * 0.5;
        }
        // Stored only after the whole pass is computed, so the result does not depend on the order
        // of the points.
        for (std::size_t t = 0; t < transition.size(); ++t) {
            points->SetPoint(transition[t], next[t].data());
        }
    }
}

// The depth each raised point reached along its outward direction (0 elsewhere), as the
// surface's active scalars.
void addAchievedDepth(vtkPolyData* result, const std::vector<core::Vec3>& original,
                      const std::vector<vtkIdType>& raised, const std::vector<core::Vec3>& outward)
{
    vtkPoints* points = result->GetPoints();
    auto achieved = vtkSmartPointer<vtkFloatArray>::New();
    achieved->SetName(kMoldDepthArray);
    achieved->SetNumberOfComponents(1);
    achieved->SetNumberOfTuples(points->GetNumberOfPoints());
    achieved->FillValue(0.0F);
    for (vtkIdType id : raised) {
        const core::Vec3& unit = outward[static_cast<std::size_t>(id)];
        if (core::dot(unit, unit) == 0.0) {
            continue;
        }
        // Relaxing averages whole vectors, so a point may also have shifted sideways; only the
        // part along its own direction counts. Negative parts are stored as 0.
        const double lift = core::dot(unit, moldPointAt(points, id) - original[static_cast<std::size_t>(id)]);
        achieved->SetValue(id, static_cast<float>(std::max(0.0, lift)));
    }
    result->GetPointData()->AddArray(achieved);
    result->GetPointData()->SetActiveScalars(kMoldDepthArray);
}

} // namespace

vtkSmartPointer<vtkPolyData> raiseMoldRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& cells,
                                             const std::vector<core::Vec3>& loopPoints, double depth, double band,
                                             int passes)
{
    if (!mesh) {
        return nullptr;
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(mesh);
    // Removed before the early returns, so depths from an earlier raise cannot pass for the result
    // of this one.
    result->GetPointData()->RemoveArray(kMoldDepthArray);
    vtkPoints* points = result->GetPoints();
    if (loopPoints.empty() || cells.empty() || depth == 0.0 || !points || points->GetNumberOfPoints() == 0) {
        return result;
    }
    const vtkSmartPointer<vtkDataArray> normals = mesh::consistentPointNormals(result);
    if (!normals) {
        return result;
    }
    const vtkIdType pointCount = points->GetNumberOfPoints();
    // The lift overwrites the points in place, while the relaxation and the depth measurement both
    // need the positions from before it.
    std::vector<core::Vec3> original(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        points->GetPoint(i, original[static_cast<std::size_t>(i)].data());
    }

    double bounds[6];
    result->GetBounds(bounds);
    const core::Vec3 centre{(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const std::vector<vtkIdType> raised = pointsOfCells(result, cells);
    // Written as a negated comparison so that a NaN band also becomes 0, as do negative and tiny
    // ones.
    if (!(band > 1e-6)) {
        band = 0.0;
    }
    // Sign and directions must be taken before any point moves, since they read the same point
    // array the lift writes to.
    const double sign = moldOutwardSign(points, normals, centre);
    const std::vector<core::Vec3> directions =
        raiseDirections(result, normals, sign, std::clamp(depth, kLeastDirectionRadius, kLargestDirectionRadius));
    std::vector<core::Vec3> outward;
    const std::vector<vtkIdType> transition =
        liftRaisedPoints(points, original, raised, directions, loopPoints, depth, band, outward);
    if (passes > 0 && !transition.empty()) {
        relaxBandLift(result, original, transition, passes);
    }
    // Must follow the relaxation, because it measures the positions as they finally stand.
    addAchievedDepth(result, original, raised, outward);
    // SetPoint does not mark the points as changed. Without this call, the bounds cached by
    // GetBounds above would still describe the unraised surface.
    points->Modified();
    return result;
}

} // namespace fendral::geometry::mold
