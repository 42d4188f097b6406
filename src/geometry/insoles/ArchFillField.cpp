/*
 * Works out how far and which way the points of a foot scan move when arch regions are filled or
 * pressed, then applies that to a copy of the mesh. Region masks and profiles select the affected
 * points; their directions are smoothed first, because the facing weights and the height limits
 * are read from the finished directions. Raw displacements are then smoothed, rescaled and
 * limited. Working arrays are indexed by an affected point's slot, while masks and the resulting
 * field are indexed by mesh point. Separate helpers carry points between mesh versions and hash a
 * mesh.
 */
#include "geometry/insoles/ArchFillField.h"

#include "geometry/insoles/ArchRegion.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkAbstractCellLocator.h>
#include <vtkCell.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace fendral::geometry::insoles {

using core::Vec3;

namespace {

// Points per task of a smoothing pass: large enough that a pass over a small region stays on
// one thread.
constexpr vtkIdType kPassGrain = 4096;

// Quintic ease from 0 to 1 whose first and second derivatives vanish at both ends, so blended
// zones join their surroundings without a crease. At t = 0.5 it gives 0.125 * 4 = 0.5. It does not
// clamp: t = 2 would give 32, so callers clamp t to 0..1 first.
double archSmoothStep(double t)
{
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

Vec3 archFieldPoint(vtkPolyData* mesh, vtkIdType id)
{
    double p[3];
    mesh->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

// What one input region needs during a run. While active is false the mask may be empty and the
// grid unset, so active has to be tested before either is read.
struct RegionWork {
    bool active = false;
    ArchProfile profile;
    PointMask mask;
    std::optional<LoopSegmentGrid> grid;
    double edgeBlend = 0.0;
};

// Sorted, unique edge neighbours of the affected points.
std::vector<std::vector<std::int64_t>> collectNeighbourLists(const mesh::PointAdjacency& adjacency,
                                                             const std::vector<std::int64_t>& affected)
{
    std::vector<std::vector<std::int64_t>> lists(affected.size());
    for (std::size_t k = 0; k < affected.size(); ++k) {
        const auto p = static_cast<std::size_t>(affected[k]);
        auto& list = lists[k];
        list.assign(adjacency.neighbours.begin() + adjacency.offsets[p],
                    adjacency.neighbours.begin() + adjacency.offsets[p + 1]);
        // Sorting brings repeats together for unique; a neighbour listed twice would otherwise
        // weigh twice in the smoothing means. It also fixes the order in which the floating-point
        // sums are taken.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return lists;
}

// Picks the number of passes from the mean edge length, so that smoothing reaches about the same
// distance in millimetres on coarse and fine meshes. A pass that moves halfway to the neighbours'
// mean spreads a value by a variance of roughly half the squared edge length, so 2 * (reach /
// mean)^2 passes spread it by about reachMm.
int smoothingPassCount(vtkPolyData* mesh, const std::vector<std::int64_t>& affected,
                       const std::vector<std::vector<std::int64_t>>& lists, double reachMm)
{
    double sum = 0.0;
    std::int64_t pairs = 0;
    for (std::size_t k = 0; k < affected.size(); ++k) {
        const Vec3 p = archFieldPoint(mesh, affected[k]);
        for (const std::int64_t q : lists[k]) {
            sum += core::distance(p, archFieldPoint(mesh, q));
            ++pairs;
        }
    }
    // Without neighbours, or with edges of zero length, there is no mean to divide by; zero passes
    // leave the values as they are. The negated comparison also catches a NaN sum.
    if (pairs == 0 || !(sum > 0.0)) {
        return 0;
    }
    const double mean = sum / static_cast<double>(pairs);
    // With a reach of 4 mm, edges of 1 mm give 32 passes and edges of 2 mm give 8. Edges of 0.4 mm
    // or less run into the cap of 200, which bounds the cost on fine scans.
    return static_cast<int>(std::clamp(2.0 * (reachMm / mean) * (reachMm / mean), 1.0, 200.0));
}

} // namespace

// Local components are ordered forward, medial, up. This and worldToFootFrame undo each other only
// while the frame's axes are unit length and mutually perpendicular, since the inverse is taken by
// plain dot products.
Vec3 footFrameToWorld(const FootFrame& frame, const Vec3& local)
{
    return frame.origin + frame.forward * local[0] + frame.medial * local[1] + frame.up * local[2];
}

Vec3 worldToFootFrame(const FootFrame& frame, const Vec3& world)
{
    const Vec3 d = world - frame.origin;
    return {core::dot(d, frame.forward), core::dot(d, frame.medial), core::dot(d, frame.up)};
}

// Normals are requested with consistent orientation because computeArchFillField later turns them
// all with a single sign. A null mesh gives an empty surface.
ArchFillSurface prepareArchFillSurface(vtkPolyData* mesh)
{
    ArchFillSurface surface;
    if (mesh) {
        surface.normals = surfacePointNormals(mesh, true);
        surface.adjacency = mesh::buildPointAdjacency(mesh);
    }
    return surface;
}

// Prepares the surface anew on each call, which suits a single field; for repeated fields of one
// mesh version, prepare it once and use the other overload.
ArchFillField computeArchFillField(vtkPolyData* mesh, const FootFrame& frame,
                                   const std::vector<ArchFillRegionInput>& regions)
{
    return computeArchFillField(mesh, frame, regions, prepareArchFillSurface(mesh));
}

namespace {

// Tests active first, because an inactive region's mask may have no entries to index. Points on or
// below the plantar plane are left out, as are those at or above apex height plus blend width,
// where the displacement has already faded to zero.
bool inRegion(const RegionWork& w, std::size_t p, double h)
{
    return w.active && h > 0.0 && h < w.profile.apexHeight + w.profile.blendWidth && w.mask[p];
}

// Each region's mask and profile (their figures into stats); a region with fewer than three
// boundary points, no amount or no effective amount stays inactive.
std::vector<RegionWork> prepareRegions(vtkPolyData* mesh, const FootFrame& frame,
                                       const std::vector<ArchFillRegionInput>& regions, vtkDataArray* normals,
                                       const mesh::PointAdjacency& adjacency, std::vector<ArchFillRegionStats>& stats)
{
    std::vector<RegionWork> work(regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const ArchFillRegionInput& in = regions[r];
        if (in.boundary.size() < 3 || std::abs(in.amount) <= 1e-9) {
            continue;
        }
        RegionWork& w = work[r];
        w.mask = regionMaskFromLoop(mesh, in.boundary, normals, adjacency);
        w.profile = buildArchProfile(mesh, frame, w.mask, in.amount, in.edgeBlend, normals);
        stats[r].apexHeight = w.profile.apexHeight;
        stats[r].effectiveAmount = w.profile.effectiveAmount;
        stats[r].clamped = w.profile.clamped;
        if (std::abs(w.profile.effectiveAmount) <= 1e-9) {
            continue;
        }
        w.active = true;
        w.edgeBlend = in.edgeBlend;
        // nearestWithin looks only one cell to each side, so the cell must be at least as large as
        // the radius regionDisplacement later asks for, which is the edge blend. The lower bound
        // keeps the cell size positive when the blend is zero.
        w.grid.emplace(dropClosingDuplicates(in.boundary), std::max(in.edgeBlend, 0.001));
    }
    return work;
}

// The points inside some active region's reach, in id order, with their heights over the frame
// and each mesh point's slot among them (-1 for the others).
struct AffectedPoints {
    std::vector<std::int64_t> ids;
    // Inverse of ids: slot[ids[k]] == k, which lets a neighbour's mesh id be turned into an index
    // for the compact arrays.
    std::vector<std::int64_t> slot;
    std::vector<double> heights;
};

AffectedPoints affectedPoints(vtkPolyData* mesh, const FootFrame& frame, const std::vector<RegionWork>& work)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    AffectedPoints affected;
    affected.slot.assign(static_cast<std::size_t>(n), -1);
    for (vtkIdType i = 0; i < n; ++i) {
        const double h = core::dot(archFieldPoint(mesh, i) - frame.origin, frame.up);
        for (const RegionWork& w : work) {
            if (inRegion(w, static_cast<std::size_t>(i), h)) {
                affected.slot[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(affected.ids.size());
                affected.ids.push_back(i);
                affected.heights.push_back(h);
                // One match is enough; going on would enter a point twice where two regions
                // overlap.
                break;
            }
        }
    }
    return affected;
}

// Reads a point's normal as stored, without normalising it or turning it outward. The fallback
// covers a surface that yielded no normals.
Vec3 pointNormal(vtkDataArray* normals, std::int64_t p, const Vec3& fallback)
{
    if (!normals) {
        return fallback;
    }
    double v[3];
    normals->GetTuple(p, v);
    return {v[0], v[1], v[2]};
}

// The affected points' neighbours as the passes read them: an affected neighbour by its slot,
// an unaffected one by its fixed direction (its normal turned outward), so the inner loop
// touches no VTK array.
struct PassNeighbours {
    // Has one more entry than there are affected points: the neighbours of slot k stand at
    // start[k] up to but not including start[k + 1], and an empty range means none.
    std::vector<std::int64_t> start;
    std::vector<std::int64_t> slot; // >= 0: an affected point's slot; -1 - i: fixedDirection[i]
    std::vector<Vec3> fixedDirection;
};

PassNeighbours passNeighbours(const std::vector<std::vector<std::int64_t>>& lists, const AffectedPoints& affected,
                              vtkDataArray* normals, const Vec3& minusUp, double outward)
{
    const std::size_t m = affected.ids.size();
    PassNeighbours neighbours;
    neighbours.start.assign(m + 1, 0);
    for (std::size_t k = 0; k < m; ++k) {
        for (const std::int64_t q : lists[k]) {
            const std::int64_t sq = affected.slot[static_cast<std::size_t>(q)];
            if (sq >= 0) {
                neighbours.slot.push_back(sq);
            } else {
                // Negative codes start at -1 so that slot 0 stays distinct: the first fixed
                // direction is stored as -1 and the second as -2, and -1 - (-2) gives back index
                // 1. The new index is the size before the push_back below, so these two lines must
                // keep their order.
                neighbours.slot.push_back(-1 - static_cast<std::int64_t>(neighbours.fixedDirection.size()));
                neighbours.fixedDirection.push_back(pointNormal(normals, q, minusUp) * outward);
            }
        }
        neighbours.start[k + 1] = static_cast<std::int64_t>(neighbours.slot.size());
    }
    return neighbours;
}

// passes times, each direction moves halfway to the mean of its neighbours' and is made unit
// length again. Each pass reads only the previous pass's values, so its points are split over
// VTK's threads and the result does not depend on how many there are.
void smoothDirections(std::vector<Vec3>& dir, const PassNeighbours& neighbours, int passes)
{
    const std::size_t m = dir.size();
    std::vector<Vec3> next(m);
    for (int pass = 0; pass < passes; ++pass) {
        mesh::forBlocks(0, static_cast<vtkIdType>(m), kPassGrain, [&](vtkIdType first, vtkIdType last) {
            for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
                const std::int64_t begin = neighbours.start[k];
                const std::int64_t end = neighbours.start[k + 1];
                if (begin == end) {
                    next[k] = dir[k];
                    continue;
                }
                Vec3 mean{0.0, 0.0, 0.0};
                for (std::int64_t e = begin; e < end; ++e) {
                    const std::int64_t sq = neighbours.slot[static_cast<std::size_t>(e)];
                    mean = mean + (sq >= 0 ? dir[static_cast<std::size_t>(sq)]
                                           : neighbours.fixedDirection[static_cast<std::size_t>(-1 - sq)]);
                }
                mean = mean * (1.0 / static_cast<double>(end - begin));
                const Vec3 blended = dir[k] * 0.5 + mean * 0.5;
                const double len = core::length(blended);
                // Nearly opposite directions can cancel out; normalising that remainder would blow
                // up noise or divide by zero, so the point keeps its previous direction for this
                // pass.
                next[k] = len > 1e-9 ? blended * (1.0 / len) : dir[k];
            }
        });
        dir.swap(next);
    }
}

// A region's displacement at a point of height h, forward distance `forward` and facing weight
// w: its amount shaped by the profile's height there and faded out over the edge blend.
double regionDisplacement(const RegionWork& rw, const Vec3& p, double h, double forward, double w)
{
    const double H = rw.profile.apexHeight;
    const double B = rw.profile.blendWidth;
    const double E = rw.profile.effectiveAmount;
    // Keeps the division by J defined for a zero edge blend. J must not exceed the grid's cell
    // size, which prepareRegions ensures.
    const double J = std::max(rw.edgeBlend, 1e-6);
    const LoopHit hit = rw.grid->nearestWithin(p, J);
    // Zero on the boundary loop, rising to 1 at distance J. No hit within J means the point lies
    // deeper inside, so it gets the full amount.
    const double e = hit.found ? archSmoothStep(std::clamp(hit.distance / J, 0.0, 1.0)) : 1.0;
    const double a = rw.profile.heightAt(forward);
    // The profile height at this forward position, held between 0.5 mm and the apex height, so h /
    // hl below never divides by something close to zero and hl / H never exceeds 1.
    const double hl = a > H ? H : a < 0.5 ? 0.5 : a;
    double q = 0.0;
    if (h >= hl) {
        // Above the local arch height the displacement fades out over the blend width. It starts
        // at hl / H, the value the branch below reaches at h = hl, so the two branches meet
        // without a step.
        q = (hl / H) * (1.0 - archSmoothStep(std::clamp((h - hl) / B, 0.0, 1.0)));
    } else {
        // Share of the height used for rounding off the top of the ramp: a large amount leaves a
        // narrow rounding of 0.05, a moderate one the full 0.25. For fills up to 0.9 * H the
        // ramp's slope E / (H * (1 - K)) stays below 1, so points moved straight down keep their
        // order in height.
        const double K = std::clamp((1.0 - std::abs(E) / H) * 0.5, 0.05, 0.25);
        const double kk = 1.0 - 2.0 * K;
        const double o = h / hl;
        // A straight ramp from the plantar plane, bent by a parabola from o = kk on so that it
        // arrives at hl with zero slope. For H = hl = 20 and E = 10, K is 0.25 and kk is 0.5: a
        // point at h = 10 gets q = 0.5 / 0.75 = 0.667, about 6.7 mm, and at h = 20 q is (1 - 0.25)
        // / 0.75 = 1, the full 10 mm.
        q = (hl / H) / (1.0 - K) * (o <= kk ? o : o - (o - kk) * (o - kk) / (4.0 * K));
    }
    return e * E * q * w;
}

// Each affected point's largest region displacement (and that region) before smoothing, and
// how far it may fill or press before crossing 95 % of its height.
struct RawDisplacement {
    std::vector<double> value;
    std::vector<int> owner;
    std::vector<double> fillLimit;
    std::vector<double> pressLimit;
};

RawDisplacement rawDisplacement(vtkPolyData* mesh, const FootFrame& frame, const std::vector<RegionWork>& work,
                                const AffectedPoints& affected, const std::vector<Vec3>& dir)
{
    const std::size_t m = affected.ids.size();
    const double inf = std::numeric_limits<double>::infinity();
    RawDisplacement raw;
    raw.value.assign(m, 0.0);
    raw.owner.assign(m, -1);
    raw.fillLimit.assign(m, inf);
    raw.pressLimit.assign(m, inf);
    // Every point's raw value depends on that point alone.
    mesh::forBlocks(0, static_cast<vtkIdType>(m), kPassGrain, [&](vtkIdType firstPoint, vtkIdType lastPoint) {
        for (auto k = static_cast<std::size_t>(firstPoint); k < static_cast<std::size_t>(lastPoint); ++k) {
            const Vec3 p = archFieldPoint(mesh, affected.ids[k]);
            const double h = affected.heights[k];
            const double dN = core::dot(dir[k], frame.up);
            if (dN < 0.0) {
                // A positive displacement along a downward direction lowers the point by
                // displacement * -dN. At h = 10 and dN = -0.8 the limit is 11.875 mm, which lowers
                // it by 9.5 mm and leaves 0.5 mm. The limits are set before the facing test skips
                // a point, because smoothing can still give such a point a value.
                raw.fillLimit[k] = 0.95 * h / -dN;
            }
            if (dN > 0.0) {
                // The mirrored case: along an upward-leaning direction it is a negative
                // displacement that lowers the point. In whichever sense a point is not lowered,
                // its limit stays infinite.
                raw.pressLimit[k] = 0.95 * h / dN;
            }
            // Facing weight: full up to dN = 0.2, which takes in the underside and steep walls,
            // half at 0.4 and zero from 0.6 on, so surfaces facing upward get no raw displacement.
            const double w = archSmoothStep(std::clamp((0.6 - dN) / 0.4, 0.0, 1.0));
            if (w <= 0.0) {
                continue;
            }
            const double forward = core::dot(p - frame.origin, frame.forward);
            for (std::size_t r = 0; r < work.size(); ++r) {
                if (!inRegion(work[r], static_cast<std::size_t>(affected.ids[k]), h)) {
                    continue;
                }
                const double c = regionDisplacement(work[r], p, h, forward, w);
                // Overlapping regions do not add up; the larger magnitude wins, and on a tie the
                // earlier region keeps the point because the comparison is strict.
                if (std::abs(c) > std::abs(raw.value[k])) {
                    raw.value[k] = c;
                    raw.owner[k] = static_cast<int>(r);
                }
            }
        }
    });
    return raw;
}

// passes times, each value moves halfway to the mean of its affected neighbours' (an
// unaffected neighbour counts as 0); split over VTK's threads as smoothDirections is.
std::vector<double> smoothValues(std::vector<double> value, const PassNeighbours& neighbours, int passes)
{
    const std::size_t m = value.size();
    std::vector<double> nextValue(m);
    for (int pass = 0; pass < passes; ++pass) {
        mesh::forBlocks(0, static_cast<vtkIdType>(m), kPassGrain, [&](vtkIdType first, vtkIdType last) {
            for (auto k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k) {
                const std::int64_t begin = neighbours.start[k];
                const std::int64_t end = neighbours.start[k + 1];
                if (begin == end) {
                    nextValue[k] = value[k];
                    continue;
                }
                double sum = 0.0;
                for (std::int64_t e = begin; e < end; ++e) {
                    const std::int64_t sq = neighbours.slot[static_cast<std::size_t>(e)];
                    if (sq >= 0) {
                        sum += value[static_cast<std::size_t>(sq)];
                    }
                }
                // Unaffected neighbours add nothing to the sum but still count in the divisor,
                // which pulls the field toward zero at its rim. A value of 4 with neighbours 4, 4,
                // and two unaffected ones becomes 2 + 0.5 * 8 / 4 = 3.
                nextValue[k] = 0.5 * value[k] + 0.5 * sum / static_cast<double>(end - begin);
            }
        });
        value.swap(nextValue);
    }
    return value;
}

} // namespace

ArchFillField computeArchFillField(vtkPolyData* mesh, const FootFrame& frame,
                                   const std::vector<ArchFillRegionInput>& regions, const ArchFillSurface& surface)
{
    ArchFillField field;
    if (!mesh) {
        return field;
    }
    const vtkIdType n = mesh->GetNumberOfPoints();
    const Vec3 minusUp = frame.up * -1.0;
    // Start with every point at rest, so that any early return below still gives arrays of the
    // mesh's size, as applyArchFillField requires.
    field.displacement.assign(static_cast<std::size_t>(n), 0.0);
    field.direction.assign(static_cast<std::size_t>(n), minusUp);
    field.regionStats.assign(regions.size(), ArchFillRegionStats{});

    // One normal and adjacency pass serves every region's mask and profile and the directions;
    // a surface prepared from another mesh is not used.
    ArchFillSurface own;
    // Adjacency offsets hold one entry more than there are points, so a default-constructed
    // surface fails this test as well and is rebuilt here.
    const bool prepared = surface.adjacency.offsets.size() == static_cast<std::size_t>(n) + 1;
    if (!prepared) {
        own = prepareArchFillSurface(mesh);
    }
    // These refer into either the caller's surface or own, so own has to stay alive until the end
    // of the function.
    vtkDataArray* normals = prepared ? surface.normals.Get() : own.normals.Get();
    const mesh::PointAdjacency& adjacency = prepared ? surface.adjacency : own.adjacency;
    const std::vector<RegionWork> work = prepareRegions(mesh, frame, regions, normals, adjacency, field.regionStats);
    const AffectedPoints affected = affectedPoints(mesh, frame, work);
    if (affected.ids.empty()) {
        return field;
    }
    const std::size_t m = affected.ids.size();

    // The directions start as the normals, turned to face away from the foot's up on the whole.
    std::vector<Vec3> dir(m);
    double facing = 0.0;
    for (std::size_t k = 0; k < m; ++k) {
        dir[k] = pointNormal(normals, affected.ids[k], minusUp);
        facing += core::dot(dir[k], frame.up);
    }
    // Consistent normals agree with each other but may all point inward. One sign, decided by the
    // sum over the affected points, turns them together, so single upward-facing points cannot
    // flip on their own.
    const double v = facing > 0.0 ? -1.0 : 1.0;
    for (Vec3& d : dir) {
        d = d * v;
    }

    const std::vector<std::vector<std::int64_t>> lists = collectNeighbourLists(adjacency, affected.ids);
    const int passes = smoothingPassCount(mesh, affected.ids, lists, 4.0);
    // Must get the same sign v as dir; otherwise the fixed directions at the rim would pull
    // against the affected ones.
    const PassNeighbours neighbours = passNeighbours(lists, affected, normals, minusUp, v);
    smoothDirections(dir, neighbours, passes);

    const RawDisplacement raw = rawDisplacement(mesh, frame, work, affected, dir);
    double peak = 0.0;
    for (const double x : raw.value) {
        peak = std::max(peak, std::abs(x));
    }
    // Nothing worth moving, and rescaling such a tiny field would only magnify rounding noise. The
    // region figures filled in earlier are still returned.
    if (peak <= 1e-6) {
        return field;
    }
    const std::vector<double> value = smoothValues(raw.value, neighbours, passes);

    // The smoothed field keeps the raw field's peak, within each point's limits.
    double largest = 0.0;
    for (const double x : value) {
        largest = std::max(largest, std::abs(x));
    }
    // Averaging lowers the peak, and one common factor restores it: a raw peak of 8 mm smoothed
    // down to 5 scales everything by 1.6. The factor is shared by all regions.
    const double scale = largest > 1e-9 ? peak / largest : 1.0;
    for (std::size_t k = 0; k < m; ++k) {
        double val = scale * value[k];
        // Limits come after scaling, since scaling could push a point past them again; the final
        // peak may therefore be below the raw one.
        val = std::min(val, raw.fillLimit[k]);
        val = std::max(val, -raw.pressLimit[k]);
        // Such points keep exactly zero and the default direction, so applyArchFillField leaves
        // their coordinates untouched.
        if (std::abs(val) <= 1e-6) {
            continue;
        }
        const auto p = static_cast<std::size_t>(affected.ids[k]);
        field.displacement[p] = val;
        field.direction[p] = dir[k];
        field.largestDisplacement = std::max(field.largestDisplacement, std::abs(val));
        // A point that moves only because smoothing reached it has no owner and is counted for no
        // region.
        if (raw.owner[k] >= 0) {
            ++field.regionStats[static_cast<std::size_t>(raw.owner[k])].displacedPoints;
        }
    }
    return field;
}

vtkSmartPointer<vtkPolyData> applyArchFillField(vtkPolyData* mesh, const ArchFillField& field)
{
    if (!mesh) {
        return nullptr;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    const vtkIdType n = copy->GetNumberOfPoints();
    if (field.displacement.size() != static_cast<std::size_t>(n) ||
        field.direction.size() != static_cast<std::size_t>(n)) {
        return copy;
    }
    const bool hadNormals = mesh->GetPointData() && mesh->GetPointData()->GetNormals();
    vtkNew<vtkFloatArray> array;
    array->SetName("ArchFill");
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(n);
    vtkPoints* points = copy->GetPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        const double d = field.displacement[static_cast<std::size_t>(i)];
        array->SetValue(i, static_cast<float>(d));
        // Skipping zeros keeps resting points bit for bit. Reading from the copy while writing to
        // it works because a point's new position depends on its own old position alone.
        if (d != 0.0) {
            const Vec3 p = archFieldPoint(copy, i) + field.direction[static_cast<std::size_t>(i)] * d;
            points->SetPoint(i, p[0], p[1], p[2]);
        }
    }
    if (points) {
        // SetPoint does not mark the points as changed, so without this VTK could go on using
        // cached bounds.
        points->Modified();
    }
    copy->GetPointData()->AddArray(array);
    if (hadNormals) {
        // The copied normals describe the shape before the move, so they are recomputed from the
        // moved points. Consistency is off, which leaves the polygons' own winding to decide the
        // orientation.
        if (vtkSmartPointer<vtkDataArray> normals = surfacePointNormals(copy, false)) {
            copy->GetPointData()->SetNormals(normals);
        }
    }
    return copy;
}

std::vector<Vec3> carryPointsToMesh(vtkAbstractCellLocator* locator, vtkPolyData* target,
                                    const std::vector<Vec3>& points)
{
    // Equal point counts keep the point ids of the source's cells valid as indices into target.
    if (!locator || !target || !locator->GetDataSet() ||
        locator->GetDataSet()->GetNumberOfPoints() != target->GetNumberOfPoints()) {
        return points;
    }
    vtkDataSet* source = locator->GetDataSet();
    vtkNew<vtkGenericCell> cell;
    std::vector<Vec3> out;
    out.reserve(points.size());
    for (const Vec3& p : points) {
        double x[3] = {p[0], p[1], p[2]};
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0.0;
        locator->FindClosestPoint(x, closest, cell, cellId, subId, d2);
        if (cellId < 0) {
            out.push_back(p);
            continue;
        }
        source->GetCell(cellId, cell);
        double pcoords[3];
        double dist2 = 0.0;
        std::vector<double> weights(static_cast<std::size_t>(std::max<vtkIdType>(cell->GetNumberOfPoints(), 1)));
        int sub = 0;
        // Evaluated at the closest surface point rather than at p, so the weights describe a
        // position on the cell. Any distance p had from the surface is therefore not carried over.
        cell->EvaluatePosition(closest, nullptr, sub, pcoords, dist2, weights.data());
        Vec3 q{0.0, 0.0, 0.0};
        for (vtkIdType i = 0; i < cell->GetNumberOfPoints(); ++i) {
            // The source cell's ids are looked up in target, with weights from the source: weights
            // 0.2, 0.3 and 0.5 on a triangle whose third corner moved by 4 mm shift the result by
            // 2 mm.
            q = q + archFieldPoint(target, cell->GetPointId(i)) * weights[static_cast<std::size_t>(i)];
        }
        out.push_back(q);
    }
    return out;
}

std::uint64_t meshSignature(vtkPolyData* mesh)
{
    std::uint64_t s = kMeshSignatureStart;
    if (!mesh || !mesh->GetPoints()) {
        return s;
    }
    const auto fold = [&s](const void* data, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < bytes; ++i) {
            // The FNV-1a step: XOR first, then multiply by the 64-bit FNV prime. Unsigned overflow
            // wraps, as the hash intends.
            s = (s ^ b[i]) * 0x100000001b3ULL;
        }
    };
    const auto fold64 = [&](std::uint64_t v) {
        unsigned char b[8];
        for (int i = 0; i < 8; ++i) {
            // Lowest byte first by shifting, so the result does not depend on the machine's byte
            // order; the coordinates below are split the same way.
            b[i] = static_cast<unsigned char>(v >> (8 * i));
        }
        fold(b, 8);
    };
    const vtkIdType n = mesh->GetNumberOfPoints();
    fold64(static_cast<std::uint64_t>(n));
    fold64(static_cast<std::uint64_t>(mesh->GetNumberOfCells()));
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        for (const double c : p) {
            // Rounding to float makes coordinates that differ only beyond float precision hash
            // alike. The bits are hashed rather than the value, so 0.0 and -0.0 count as
            // different.
            const float f = static_cast<float>(c);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
            fold(b, 4);
        }
    }
    return s;
}

} // namespace fendral::geometry::insoles
