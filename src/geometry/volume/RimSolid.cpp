#include "geometry/volume/RimSolid.h"

#include "core/geometry/Vec3.h"
#include "geometry/volume/OutwardWinding.h"
#include "geometry/volume/SurfacePreparation.h"
#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "mesh/geom/PointAdjacency.h"
#include "mesh/holes/CellPointIteration.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fendral::geometry::volume {

namespace {

using mesh::geom::Edge;
using mesh::geom::PointId;

constexpr double kRimTwoPi = 6.283185307179586;
constexpr double kRimLargeLoopMm = 60.0;
constexpr double kRimNeckShare = 0.175;
// The rim's frames follow the loop's direction over this length, not its neighbours' noise.
constexpr double kRimFrameSpanMm = 2.0;
// The bulges of the two sides of a narrow inlet keep to this share of its neck each.
constexpr double kRimNeckBulgeShare = 0.3;
// The skins' rows within this distance of an open rim are faired where the rim strip meets them.
constexpr double kRimBandMm = 3.0;
constexpr int kRimBandPasses = 10;
// Straight walls meet the skins at no sharper angle than this; rounds of the trim.
constexpr double kRimLeastWedgeDegrees = 45.0;
constexpr int kRimTrimPasses = 6;

RimPoint rimPointOf(vtkPoints* points, PointId id)
{
    RimPoint p;
    points->GetPoint(static_cast<vtkIdType>(id), p.data());
    return p;
}
double rimTriangleQuarterCrossSquared(const RimPoint& a, const RimPoint& b, const RimPoint& c)
{
    const RimPoint n = core::cross(b - a, c - a);
    return 0.25 * core::dot(n, n);
}

double rimClosedPerimeter(const std::vector<RimPoint>& p)
{
    double length = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        length += core::distance(p[i], p[(i + 1) % p.size()]);
    }
    return length;
}

double rimElementAtHalf(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Walks the loop and skips points within tolerance of the last kept one; drops a last point
// that closes onto the first. Each skipped point is listed with the kept point it duplicates.
RimLoop dropCoincidentLoopPoints(vtkPoints* points, const RimLoop& loop, double toleranceSquared,
                                 std::vector<std::pair<PointId, PointId>>& dropped)
{
    RimLoop kept;
    RimPoint last{};
    for (const PointId id : loop) {
        const RimPoint p = rimPointOf(points, id);
        if (!kept.empty()) {
            const RimPoint d = p - last;
            if (core::dot(d, d) <= toleranceSquared) {
                dropped.emplace_back(id, kept.back());
                continue;
            }
        }
        kept.push_back(id);
        last = p;
    }
    if (kept.size() >= 2) {
        const RimPoint d = rimPointOf(points, kept.back()) - rimPointOf(points, kept.front());
        if (core::dot(d, d) <= toleranceSquared) {
            for (auto& entry : dropped) {
                if (entry.second == kept.back()) {
                    entry.second = kept.front();
                }
            }
            dropped.emplace_back(kept.back(), kept.front());
            kept.pop_back();
        }
    }
    return kept;
}

// Reverses the loop when its Newell normal on base points along the wall (base to offset).
void orientRimLoop(vtkPoints* base, vtkPoints* offset, RimLoop& loop)
{
    RimPoint newell{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const RimPoint a = rimPointOf(base, loop[i]);
        const RimPoint b = rimPointOf(base, loop[(i + 1) % loop.size()]);
        newell[0] += (a[1] - b[1]) * (a[2] + b[2]);
        newell[1] += (a[2] - b[2]) * (a[0] + b[0]);
        newell[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const RimPoint wall = rimPointOf(offset, loop.front()) - rimPointOf(base, loop.front());
    if (core::dot(newell, wall) > 0.0) {
        std::reverse(loop.begin(), loop.end());
    }
}

// The unit direction v with its component along the wall axis removed, or zero.
RimPoint rimAcrossAxis(RimPoint v, const RimPoint& axis)
{
    const double along = core::dot(v, axis);
    v = {v[0] - along * axis[0], v[1] - along * axis[1], v[2] - along * axis[2]};
    const double len = core::length(v);
    return len >= 1e-9 ? RimPoint{v[0] / len, v[1] / len, v[2] / len} : RimPoint{0.0, 0.0, 0.0};
}

std::vector<RimPoint> rimDirectionsTowardCentroid(const std::vector<RimPoint>& p0, const std::vector<RimPoint>& p1,
                                                  const std::vector<double>& h)
{
    RimPoint centroid{0.0, 0.0, 0.0};
    for (const RimPoint& p : p0) {
        centroid = {centroid[0] + p[0], centroid[1] + p[1], centroid[2] + p[2]};
    }
    const double count = static_cast<double>(p0.size());
    centroid = {centroid[0] / count, centroid[1] / count, centroid[2] / count};
    std::vector<RimPoint> dir(p0.size(), RimPoint{0.0, 0.0, 0.0});
    for (std::size_t k = 0; k < p0.size(); ++k) {
        if (h[k] < 1e-12) {
            continue;
        }
        const RimPoint wall = p1[k] - p0[k];
        const RimPoint axis{wall[0] / h[k], wall[1] / h[k], wall[2] / h[k]};
        dir[k] = rimAcrossAxis(centroid - p0[k], axis);
    }
    return dir;
}

// Six passes of each unit direction averaged with its two loop neighbours.
void smoothDirectionsAlongLoop(std::vector<RimPoint>& dir)
{
    const std::size_t n = dir.size();
    for (int pass = 0; pass < 6; ++pass) {
        const std::vector<RimPoint> before = dir;
        for (std::size_t k = 0; k < n; ++k) {
            const RimPoint& a = before[(k + n - 1) % n];
            const RimPoint& b = before[k];
            const RimPoint& c = before[(k + 1) % n];
            const RimPoint sum{a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
            const double len = core::length(sum);
            if (len > 1e-9) {
                dir[k] = {sum[0] / len, sum[1] / len, sum[2] / len};
            }
        }
    }
}

// The cells at the points of the rims' loops of a skin, in ascending order as VTK's cell links
// list them (a cell naming a point twice is listed twice there), filed side by side on the pool
// instead of the links of the whole skin; a skin with cells other than polygons gets its links.
class RimLoopCells {
public:
    RimLoopCells(vtkPolyData* skin, const std::vector<RimLoop>& loops)
        : skin_(skin)
    {
        const auto none = [](vtkCellArray* cells) { return !cells || cells->GetNumberOfCells() == 0; };
        polygonsOnly_ = none(skin->GetVerts()) && none(skin->GetLines()) && none(skin->GetStrips());
        if (!polygonsOnly_) {
            skin->BuildLinks();
            return;
        }
        const auto count = static_cast<std::size_t>(skin->GetNumberOfPoints());
        std::vector<char> onLoop(count, 0);
        for (const RimLoop& loop : loops) {
            for (const PointId id : loop) {
                onLoop[static_cast<std::size_t>(id)] = 1;
            }
        }
        skin->GetPolys()->Visit([&](auto& cells) {
            filed_ = mesh::fileByBucket<vtkIdType>(
                static_cast<std::size_t>(cells.GetNumberOfCells()), count, [&](std::size_t c, auto&& file) {
                    const auto cell = static_cast<vtkIdType>(c);
                    const auto* ids = cells.GetConnectivity()->GetPointer(cells.GetBeginOffset(cell));
                    for (vtkIdType k = 0; k < cells.GetCellSize(cell); ++k) {
                        const auto id = static_cast<std::size_t>(ids[k]);
                        if (id < count && onLoop[id]) {
                            file(id);
                        }
                    }
                });
        });
        mesh::forBlocks(count, [this](std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                std::sort(filed_.begin(p), filed_.end(p));
            }
        });
    }
    // The cells at loop point p into cells.
    void cellsAt(PointId p, vtkIdList* cells) const
    {
        if (!polygonsOnly_) {
            skin_->GetPointCells(static_cast<vtkIdType>(p), cells);
            return;
        }
        const auto at = static_cast<std::size_t>(p);
        cells->SetNumberOfIds(static_cast<vtkIdType>(filed_.end(at) - filed_.begin(at)));
        std::copy(filed_.begin(at), filed_.end(at), cells->GetPointer(0));
    }
    // Only while no other corners are asked for (a skin's cells may be read through a scratch
    // list).
    void cornersOf(vtkIdType cell, vtkIdType& size, const vtkIdType*& ids) const
    {
        if (!polygonsOnly_) {
            skin_->GetCellPoints(cell, size, ids);
            return;
        }
        skin_->GetPolys()->GetCellAtId(cell, size, ids);
    }

private:
    vtkPolyData* skin_;
    bool polygonsOnly_ = true;
    mesh::FiledItems<vtkIdType> filed_;
};

// Directions out of the surface across the open edge: from the mean of the point's cell
// neighbours to the point, then smoothed along the loop.
std::vector<RimPoint> rimDirectionsFromNeighbourhood(vtkPolyData* base, const RimLoopCells& loopCells,
                                                     const RimLoop& loop, const std::vector<RimPoint>& p0,
                                                     const std::vector<RimPoint>& p1, const std::vector<double>& h)
{
    const std::size_t n = loop.size();
    std::vector<RimPoint> dir(n, RimPoint{0.0, 0.0, 0.0});
    vtkNew<vtkIdList> cells;
    vtkPoints* points = base->GetPoints();
    for (std::size_t k = 0; k < n; ++k) {
        if (h[k] < 1e-12) {
            continue;
        }
        const auto id = static_cast<vtkIdType>(loop[k]);
        loopCells.cellsAt(loop[k], cells);
        RimPoint sum{0.0, 0.0, 0.0};
        int count = 0;
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            loopCells.cornersOf(cells->GetId(c), size, ids);
            for (vtkIdType j = 0; j < size; ++j) {
                if (ids[j] == id) {
                    continue;
                }
                const RimPoint q = rimPointOf(points, ids[j]);
                sum = {sum[0] + q[0], sum[1] + q[1], sum[2] + q[2]};
                ++count;
            }
        }
        if (count == 0) {
            continue;
        }
        const RimPoint mean{sum[0] / count, sum[1] / count, sum[2] / count};
        const RimPoint wall = p1[k] - p0[k];
        dir[k] = rimAcrossAxis(p0[k] - mean, RimPoint{wall[0] / h[k], wall[1] / h[k], wall[2] / h[k]});
    }
    smoothDirectionsAlongLoop(dir);
    return dir;
}

// Directions across the loop, square to its tangent (taken over about spanMm along it) and to
// the wall, on the side most of the neighbourhood directions point to, then smoothed along the
// loop like those.
std::vector<RimPoint> rimDirectionsAcrossLoop(const std::vector<RimPoint>& fromNeighbourhood,
                                              const std::vector<RimPoint>& p0, const std::vector<RimPoint>& p1,
                                              const std::vector<double>& h, double spanMm)
{
    const std::size_t n = p0.size();
    const double meanEdge = rimClosedPerimeter(p0) / static_cast<double>(n);
    const std::size_t reach = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::ceil(0.5 * spanMm / std::max(meanEdge, 1e-9))), 1, n / 4 + 1);
    std::vector<RimPoint> dir(n, RimPoint{0.0, 0.0, 0.0});
    double agreement = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        if (h[k] < 1e-12) {
            continue;
        }
        const RimPoint tangent = p0[(k + reach) % n] - p0[(k + n - reach % n) % n];
        const RimPoint wall = p1[k] - p0[k];
        dir[k] = rimAcrossAxis(core::cross(tangent, wall), RimPoint{wall[0] / h[k], wall[1] / h[k], wall[2] / h[k]});
        agreement += core::dot(dir[k], fromNeighbourhood[k]);
    }
    if (agreement < 0.0) {
        for (RimPoint& d : dir) {
            d = {-d[0], -d[1], -d[2]};
        }
    }
    smoothDirectionsAlongLoop(dir);
    return dir;
}

// Seeds taper amounts around each loop: the cap falls with the local wall and the loop size,
// and narrows where the loop comes close to itself across a slot.
void seedRimTaper(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& loops, double depth,
                  double spread, std::vector<double>& seeds, std::vector<char>& onRimLoop)
{
    vtkPoints* b = base->GetPoints();
    vtkPoints* o = offset->GetPoints();
    for (const RimLoop& loop : loops) {
        if (loop.size() < 3) {
            continue;
        }
        std::vector<RimPoint> positions(loop.size());
        std::vector<double> thickness(loop.size());
        for (std::size_t i = 0; i < loop.size(); ++i) {
            positions[i] = rimPointOf(b, loop[i]);
            thickness[i] = core::distance(rimPointOf(o, loop[i]), positions[i]);
        }
        const double perimeter = rimClosedPerimeter(positions);
        const double cap = std::min({depth, 0.4 * rimElementAtHalf(thickness), 0.35 * perimeter / kRimTwoPi});
        if (cap <= 1e-9) {
            continue;
        }
        const std::vector<double> necks = loopNeckWidths(positions, cap * spread / kRimNeckShare);
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const double amount =
                necks[i] == std::numeric_limits<double>::max() ? cap : std::min(kRimNeckShare * necks[i] / spread, cap);
            if (amount > 1e-9) {
                const auto id = static_cast<std::size_t>(loop[i]);
                onRimLoop[id] = 1;
                seeds[id] = std::max(seeds[id], amount);
            }
        }
    }
}

// Each point's largest (seed - path length along the mesh edges / falloff) over all seeds,
// never entering fixed points. The base mesh's links must be built.
std::vector<double> propagateTaper(vtkPolyData* base, const std::vector<double>& seeds,
                                   const std::vector<char>& fixedPoint, double falloff)
{
    std::vector<double> value(seeds.size(), 0.0);
    std::priority_queue<std::pair<double, vtkIdType>> queue;
    for (std::size_t p = 0; p < seeds.size(); ++p) {
        if (seeds[p] > 0.0) {
            value[p] = seeds[p];
            queue.emplace(seeds[p], static_cast<vtkIdType>(p));
        }
    }
    vtkPoints* points = base->GetPoints();
    vtkNew<vtkIdList> cells;
    vtkNew<vtkIdList> cellPoints;
    while (!queue.empty()) {
        const auto [current, p] = queue.top();
        queue.pop();
        if (current < value[p] - 1e-12) {
            continue;
        }
        const RimPoint at = rimPointOf(points, p);
        base->GetPointCells(p, cells);
        for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
            base->GetCellPoints(cells->GetId(c), cellPoints);
            for (vtkIdType j = 0; j < cellPoints->GetNumberOfIds(); ++j) {
                const vtkIdType q = cellPoints->GetId(j);
                if (q == p || fixedPoint[q]) {
                    continue;
                }
                const double candidate = current - core::distance(rimPointOf(points, q), at) / falloff;
                if (candidate > value[q] + 1e-12) {
                    value[q] = candidate;
                    queue.emplace(candidate, q);
                }
            }
        }
    }
    return value;
}

struct RimEdgeHash {
    std::size_t operator()(const std::pair<PointId, PointId>& e) const
    {
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(e.first) << 32) ^
                                          static_cast<std::uint64_t>(e.second));
    }
};

// The same cells with the same point ids in the same order (both arrays may be null).
bool sameCells(vtkCellArray* a, vtkCellArray* b)
{
    const vtkIdType count = a ? a->GetNumberOfCells() : 0;
    if (count != (b ? b->GetNumberOfCells() : 0)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    auto first = vtk::TakeSmartPointer(a->NewIterator());
    auto second = vtk::TakeSmartPointer(b->NewIterator());
    for (first->GoToFirstCell(), second->GoToFirstCell(); !first->IsDoneWithTraversal();
         first->GoToNextCell(), second->GoToNextCell()) {
        vtkIdType sizeA = 0;
        vtkIdType sizeB = 0;
        const vtkIdType* idsA = nullptr;
        const vtkIdType* idsB = nullptr;
        first->GetCurrentCell(sizeA, idsA);
        second->GetCurrentCell(sizeB, idsB);
        if (sizeA != sizeB || !std::equal(idsA, idsA + sizeA, idsB)) {
            return false;
        }
    }
    return true;
}

bool partnerSkins(vtkPolyData* base, vtkPolyData* offset)
{
    return base && offset && base->GetNumberOfPoints() > 0 &&
           offset->GetNumberOfPoints() == base->GetNumberOfPoints() &&
           sameCells(base->GetPolys(), offset->GetPolys()) && sameCells(base->GetStrips(), offset->GetStrips());
}

vtkSmartPointer<vtkPolyData> rimDeepCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

// One rim loop as its strip is built from it: the base and offset loops, the wall between them
// and the rim direction per loop point.
struct PreparedRim {
    std::vector<RimPoint> p0;
    std::vector<RimPoint> p1;
    std::vector<double> h;
    std::vector<RimPoint> dir;
    bool large = false;
};

// Two rims facing each other across a narrow cut (the halves of a split shell, each side of a
// seam) both bulge into it: per loop point, the largest corner weight that keeps its bulge
// (0.25 x bulge x wall x weight at mid profile) within a quarter of the gap to the nearest rim
// facing it, measured between the middles of the walls; unbounded where none faces it. Rims face
// each other when each one's direction points across the gap toward the other (within 60 degrees).
std::vector<std::vector<double>> rimFacingRoom(const std::vector<PreparedRim>& rims, double bulge)
{
    std::vector<std::vector<double>> room(rims.size());
    for (std::size_t l = 0; l < rims.size(); ++l) {
        room[l].assign(rims[l].p0.size(), std::numeric_limits<double>::max());
    }
    double thickest = 0.0;
    std::vector<std::pair<std::size_t, std::size_t>> owner;
    vtkNew<vtkPoints> middles;
    middles->SetDataTypeToDouble();
    for (std::size_t l = 0; l < rims.size(); ++l) {
        for (std::size_t k = 0; k < rims[l].p0.size(); ++k) {
            const RimPoint& a = rims[l].p0[k];
            const RimPoint& b = rims[l].p1[k];
            middles->InsertNextPoint(0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]));
            owner.emplace_back(l, k);
            thickest = std::max(thickest, rims[l].h[k]);
        }
    }
    // Rims farther apart than four times the widest bulge never need the cap.
    const double reach = bulge * thickest;
    if (!(reach > 0.0) || owner.empty()) {
        return room;
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(middles);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    vtkNew<vtkIdList> near;
    for (vtkIdType i = 0; i < middles->GetNumberOfPoints(); ++i) {
        const auto [l, k] = owner[static_cast<std::size_t>(i)];
        const double h = rims[l].h[k];
        const RimPoint& side = rims[l].dir[k];
        if (h < 1e-12 || core::dot(side, side) < 0.5) {
            continue;
        }
        RimPoint at;
        middles->GetPoint(i, at.data());
        locator->FindPointsWithinRadius(reach, at.data(), near);
        double gap = std::numeric_limits<double>::max();
        for (vtkIdType f = 0; f < near->GetNumberOfIds(); ++f) {
            const vtkIdType j = near->GetId(f);
            RimPoint there;
            middles->GetPoint(j, there.data());
            const RimPoint towards = there - at;
            const double distance = core::length(towards);
            if (j == i || distance <= 1e-12 || distance >= gap) {
                continue;
            }
            const RimPoint unit{towards[0] / distance, towards[1] / distance, towards[2] / distance};
            const auto [lo, ko] = owner[static_cast<std::size_t>(j)];
            if (core::dot(side, unit) > 0.5 && core::dot(rims[lo].dir[ko], unit) < -0.5) {
                gap = distance;
            }
        }
        if (gap < std::numeric_limits<double>::max()) {
            room[l][k] = gap / (bulge * h);
        }
    }
    return room;
}

// The final smoothing moves every point by its neighbours; across a thin wall of many rings
// the rings lie closer together than it moves them, and the strip wrinkles into folds that
// read as a wall of hundredths of a millimetre. So each inner ring point of a rim follows its
// two ends instead, by the profile's blend of their moves, and the strip keeps its shape
// between the smoothed skins. before and after share their point ids (the smoothing keeps
// them); the rim's points are found in before by position, where the merge put them.
void carryRimRingsAlong(vtkPolyData* rim, const std::vector<RimRings>& layout, vtkPolyData* before, vtkPolyData* after)
{
    if (layout.empty() || before->GetNumberOfPoints() != after->GetNumberOfPoints() ||
        before->GetNumberOfPoints() == 0) {
        return;
    }
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(before);
    locator->BuildLocator();
    const double reach = 1e-5 * std::max(before->GetLength(), 1.0);
    const auto find = [&](vtkIdType rimPoint) {
        double at[3];
        rim->GetPoint(rimPoint, at);
        double distance2 = 0.0;
        return locator->FindClosestPointWithinRadius(reach, at, distance2);
    };
    const auto moveOf = [&](vtkIdType id) {
        const RimPoint from = rimPointOf(before->GetPoints(), id);
        const RimPoint to = rimPointOf(after->GetPoints(), id);
        return to - from;
    };
    vtkPoints* points = after->GetPoints();
    for (const RimRings& strip : layout) {
        for (vtkIdType k = 0; k < strip.loopPoints; ++k) {
            const vtkIdType start = find(strip.firstPoint + k);
            const vtkIdType end = find(strip.firstPoint + strip.rings * strip.loopPoints + k);
            if (start < 0 || end < 0) {
                continue;
            }
            const RimPoint startMove = moveOf(start);
            const RimPoint endMove = moveOf(end);
            for (int j = 1; j < strip.rings; ++j) {
                const vtkIdType id = find(strip.firstPoint + j * strip.loopPoints + k);
                if (id < 0 || id == start || id == end) {
                    continue;
                }
                const double t = static_cast<double>(j) / strip.rings;
                const double h00 = 2 * t * t * t - 3 * t * t + 1;
                const double h01 = 3 * t * t - 2 * t * t * t;
                const RimPoint from = rimPointOf(before->GetPoints(), id);
                points->SetPoint(id, from[0] + h00 * startMove[0] + h01 * endMove[0],
                                 from[1] + h00 * startMove[1] + h01 * endMove[1],
                                 from[2] + h00 * startMove[2] + h01 * endMove[2]);
            }
        }
    }
    points->Modified();
    after->Modified();
}

// Smoothing a jagged loop (a small hole as a scanner leaves it, a staircase of triangle
// edges) moves its points by as much as its triangles are wide: the triangles at the loop then
// turn over, and the skin crosses itself there. Each moved loop point is drawn back towards
// where it was (halfway at a time, at last all the way) while a triangle at it, in this skin's
// points, faces away from its normal before the smoothing (turned past a right angle) or lost more
// than three quarters of its area. cells: the skin's cells at the loop's points; before: the
// loop's positions before the smoothing, in loop order.
void keepLoopTrianglesFromTurning(const RimLoopCells& cells, vtkPoints* points, const RimLoop& loop,
                                  const std::vector<RimPoint>& before)
{
    std::unordered_map<PointId, RimPoint> was;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        was.emplace(loop[i], before[i]);
    }
    const auto beforeOf = [&](vtkIdType id) {
        const auto found = was.find(static_cast<PointId>(id));
        return found != was.end() ? found->second : rimPointOf(points, static_cast<PointId>(id));
    };
    vtkNew<vtkIdList> around;
    // (loop point, its triangles' normals before) for the points that moved.
    struct Moved {
        PointId id;
        std::vector<std::array<vtkIdType, 3>> triangles;
        std::vector<RimPoint> normals;
    };
    std::vector<Moved> moved;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const RimPoint now = rimPointOf(points, loop[i]);
        if (core::distance(now, before[i]) <= 0.0) {
            continue;
        }
        Moved m{loop[i], {}, {}};
        cells.cellsAt(loop[i], around);
        for (vtkIdType c = 0; c < around->GetNumberOfIds(); ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells.cornersOf(around->GetId(c), size, ids);
            if (size != 3) {
                continue;
            }
            const std::array<vtkIdType, 3> t{ids[0], ids[1], ids[2]};
            const RimPoint n = core::cross(beforeOf(t[1]) - beforeOf(t[0]), beforeOf(t[2]) - beforeOf(t[0]));
            if (core::dot(n, n) > 0.0) {
                m.triangles.push_back(t);
                m.normals.push_back(n);
            }
        }
        moved.push_back(std::move(m));
    }
    // Squared: a quarter of its area. A triangle turned past a right angle faces the other way.
    constexpr double kLeastAreaShare2 = 0.0625;
    constexpr double kLeastTurnCosine = 0.0;
    const auto turned = [&](const Moved& m) {
        for (std::size_t k = 0; k < m.triangles.size(); ++k) {
            const auto& t = m.triangles[k];
            const RimPoint a = rimPointOf(points, static_cast<PointId>(t[0]));
            const RimPoint n = core::cross(rimPointOf(points, static_cast<PointId>(t[1])) - a,
                                           rimPointOf(points, static_cast<PointId>(t[2])) - a);
            const double was2 = core::dot(m.normals[k], m.normals[k]);
            const double now2 = core::dot(n, n);
            if (now2 < kLeastAreaShare2 * was2 ||
                core::dot(n, m.normals[k]) <= kLeastTurnCosine * std::sqrt(now2 * was2)) {
                return true;
            }
        }
        return false;
    };
    constexpr int kRounds = 6;
    for (int round = 0; round <= kRounds; ++round) {
        bool any = false;
        for (const Moved& m : moved) {
            if (!turned(m)) {
                continue;
            }
            any = true;
            const RimPoint from = was.at(m.id);
            const RimPoint now = rimPointOf(points, m.id);
            const RimPoint back = round == kRounds ? from : 0.5 * (now + from);
            points->SetPoint(static_cast<vtkIdType>(m.id), back.data());
        }
        if (!any) {
            break;
        }
    }
    points->Modified();
}

} // namespace

std::vector<RimLoop> boundaryEdgeLoops(const std::vector<Edge>& edges, PointId pointCount)
{
    return mesh::geom::filterClosedLoops(mesh::geom::chainEdgesIntoLoops(edges, pointCount), 3);
}

// Per connected piece the accepted loop of largest perimeter is the main loop; loops with one
// edge far longer than the rest (a gap bridged by the boundary) are dropped.
RimLoopSelection selectTaperLoops(vtkPolyData* base, const std::vector<RimLoop>& loops)
{
    const std::vector<int> label = labelPointComponents(base);
    vtkPoints* points = base->GetPoints();
    std::vector<double> perimeter(loops.size(), 0.0);
    std::vector<char> accepted(loops.size(), 0);
    std::unordered_map<int, std::size_t> mainOfLabel;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        const RimLoop& loop = loops[l];
        std::vector<double> lengths(loop.size());
        for (std::size_t i = 0; i < loop.size(); ++i) {
            lengths[i] = core::distance(rimPointOf(points, loop[i]), rimPointOf(points, loop[(i + 1) % loop.size()]));
        }
        double sum = 0.0;
        for (const double length : lengths) {
            sum += length;
        }
        std::sort(lengths.begin(), lengths.end());
        const double median = lengths.empty() ? 0.0 : lengths[lengths.size() / 2];
        const double longest = lengths.empty() ? 0.0 : lengths.back();
        if (longest > 5.0 * std::max(median, 1e-9) && longest > 0.15 * sum) {
            continue;
        }
        accepted[l] = 1;
        perimeter[l] = sum;
        const auto first = static_cast<std::size_t>(loop.front());
        const int component = first < label.size() ? label[first] : 0;
        const auto found = mainOfLabel.find(component);
        if (found == mainOfLabel.end()) {
            mainOfLabel.emplace(component, l);
        } else if (sum > perimeter[found->second]) {
            found->second = l;
        }
    }
    std::unordered_set<std::size_t> mains;
    for (const auto& entry : mainOfLabel) {
        mains.insert(entry.second);
    }
    RimLoopSelection selection;
    for (std::size_t l = 0; l < loops.size(); ++l) {
        if (accepted[l]) {
            (mains.count(l) ? selection.main : selection.other).push_back(loops[l]);
        }
    }
    return selection;
}

void smoothBoundaryLoop(vtkPoints* points, const RimLoop& loop, int iterations, double factor)
{
    const std::size_t n = loop.size();
    if (!points || n < 3) {
        return;
    }
    std::vector<RimPoint> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = rimPointOf(points, loop[i]);
    }
    const double meanEdge = rimClosedPerimeter(p) / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const RimPoint& prev = p[(i + n - 1) % n];
        const RimPoint& next = p[(i + 1) % n];
        const RimPoint mid{(prev[0] + next[0]) / 2.0, (prev[1] + next[1]) / 2.0, (prev[2] + next[2]) / 2.0};
        if (core::distance(p[i], mid) > 2.0 * meanEdge) {
            p[i] = mid;
        }
    }
    const double step = factor * 0.5;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        const std::vector<RimPoint> before = p;
        for (std::size_t i = 0; i < n; ++i) {
            const RimPoint& prev = before[(i + n - 1) % n];
            const RimPoint& next = before[(i + 1) % n];
            for (int c = 0; c < 3; ++c) {
                p[i][c] = before[i][c] + step * (prev[c] + next[c] - 2.0 * before[i][c]);
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        points->SetPoint(static_cast<vtkIdType>(loop[i]), p[i].data());
    }
    points->Modified();
}

std::vector<double> loopNeckWidths(const std::vector<RimPoint>& positions, double radius)
{
    const std::size_t n = positions.size();
    std::vector<double> width(n, std::numeric_limits<double>::max());
    if (n < 8 || !(radius > 0.0)) {
        return width;
    }
    std::vector<double> arc(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        arc[i] = arc[i - 1] + core::distance(positions[i], positions[i - 1]);
    }
    const double total = arc[n - 1] + core::distance(positions[0], positions[n - 1]);
    std::vector<RimPoint> tangent(n);
    for (std::size_t i = 0; i < n; ++i) {
        const RimPoint t = positions[(i + 1) % n] - positions[(i + n - 1) % n];
        const double len = core::length(t);
        tangent[i] = len >= 1e-12 ? RimPoint{t[0] / len, t[1] / len, t[2] / len} : RimPoint{0.0, 0.0, 0.0};
    }
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(n));
    for (std::size_t i = 0; i < n; ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), positions[i].data());
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(points);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    vtkNew<vtkIdList> near;
    for (std::size_t i = 0; i < n; ++i) {
        locator->FindPointsWithinRadius(radius, positions[i].data(), near);
        for (vtkIdType k = 0; k < near->GetNumberOfIds(); ++k) {
            const auto j = static_cast<std::size_t>(near->GetId(k));
            if (j == i) {
                continue;
            }
            const RimPoint chord = positions[j] - positions[i];
            const double g = core::length(chord);
            const double along = std::abs(arc[i] - arc[j]);
            const double alongLoop = std::min(along, total - along);
            if (g < 1e-9 || g >= width[i] || !(g < 0.75 * alongLoop)) {
                continue;
            }
            const RimPoint unit{chord[0] / g, chord[1] / g, chord[2] / g};
            if (std::abs(core::dot(unit, tangent[i])) <= 0.6 && std::abs(core::dot(unit, tangent[j])) <= 0.6) {
                width[i] = g;
            }
        }
    }
    return width;
}

std::vector<int> labelPointComponents(vtkPolyData* mesh)
{
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    std::vector<int> label(static_cast<std::size_t>(n), -1);
    if (n == 0) {
        return label;
    }
    mesh->BuildLinks();
    vtkNew<vtkIdList> cells;
    vtkNew<vtkIdList> cellPoints;
    std::vector<vtkIdType> stack;
    int next = 0;
    for (vtkIdType seed = 0; seed < n; ++seed) {
        if (label[seed] >= 0) {
            continue;
        }
        label[seed] = next;
        stack.push_back(seed);
        while (!stack.empty()) {
            const vtkIdType p = stack.back();
            stack.pop_back();
            mesh->GetPointCells(p, cells);
            for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
                mesh->GetCellPoints(cells->GetId(c), cellPoints);
                for (vtkIdType j = 0; j < cellPoints->GetNumberOfIds(); ++j) {
                    const vtkIdType q = cellPoints->GetId(j);
                    if (label[q] < 0) {
                        label[q] = next;
                        stack.push_back(q);
                    }
                }
            }
        }
        ++next;
    }
    return label;
}

namespace {

// dropDegeneratePolygons; on a mesh no one else holds (ownMesh) the result takes its polygons
// where none is dropped. The points are copied into single precision either way (a new point
// set's type), as the walls have always been built.
vtkSmartPointer<vtkPolyData> withoutDegeneratePolygons(vtkPolyData* mesh, double tolerance, bool ownMesh)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh) {
        return result;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (mesh->GetPoints()) {
        points->DeepCopy(mesh->GetPoints());
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    if (mesh->GetPolys()) {
        // Which polygons stay is judged side by side; they are put in in their order.
        mesh->GetPolys()->Visit([&](auto& cells) {
            const vtkIdType count = cells.GetNumberOfCells();
            const auto idsOf = [&cells](vtkIdType c) {
                return cells.GetConnectivity()->GetPointer(cells.GetBeginOffset(c));
            };
            std::vector<char> kept(static_cast<std::size_t>(count), 0);
            mesh::forBlocks(0, count, [&](vtkIdType first, vtkIdType last) {
                for (vtkIdType c = first; c < last; ++c) {
                    const auto* ids = idsOf(c);
                    kept[static_cast<std::size_t>(c)] =
                        cells.GetCellSize(c) >= 3 &&
                        rimTriangleQuarterCrossSquared(rimPointOf(points, ids[0]), rimPointOf(points, ids[1]),
                                                       rimPointOf(points, ids[2])) > tolerance;
                }
            });
            // By blocks of polygons: the kept ones' count and corners in each block, their
            // running sums, then each block written from its own start.
            constexpr vtkIdType kBlock = 4096;
            const vtkIdType blocks = (count + kBlock - 1) / kBlock;
            std::vector<std::array<vtkIdType, 2>> before(static_cast<std::size_t>(blocks) + 1, {0, 0});
            const auto blockEnd = [count](vtkIdType block) { return std::min(count, (block + 1) * kBlock); };
            mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
                for (vtkIdType block = first; block < last; ++block) {
                    auto& [cellsIn, cornersIn] = before[static_cast<std::size_t>(block) + 1];
                    for (vtkIdType c = block * kBlock; c < blockEnd(block); ++c) {
                        if (kept[static_cast<std::size_t>(c)]) {
                            ++cellsIn;
                            cornersIn += cells.GetCellSize(c);
                        }
                    }
                }
            });
            for (std::size_t block = 1; block < before.size(); ++block) {
                before[block][0] += before[block - 1][0];
                before[block][1] += before[block - 1][1];
            }
            if (ownMesh && before.back()[0] == count) {
                polys = mesh->GetPolys();
                return;
            }
            auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
            offsets->SetNumberOfValues(before.back()[0] + 1);
            offsets->SetValue(before.back()[0], before.back()[1]);
            auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
            connectivity->SetNumberOfValues(before.back()[1]);
            mesh::forBlocks(0, blocks, 1, [&](vtkIdType first, vtkIdType last) {
                for (vtkIdType block = first; block < last; ++block) {
                    auto [cell, corner] = before[static_cast<std::size_t>(block)];
                    for (vtkIdType c = block * kBlock; c < blockEnd(block); ++c) {
                        if (!kept[static_cast<std::size_t>(c)]) {
                            continue;
                        }
                        offsets->SetValue(cell++, corner);
                        const auto* ids = idsOf(c);
                        for (vtkIdType k = 0; k < cells.GetCellSize(c); ++k) {
                            connectivity->SetValue(corner++, static_cast<vtkIdType>(ids[k]));
                        }
                    }
                }
            });
            polys->SetData(offsets, connectivity);
        });
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> dropDegeneratePolygons(vtkPolyData* mesh, double tolerance)
{
    return withoutDegeneratePolygons(mesh, tolerance, false);
}

vtkSmartPointer<vtkPolyData> buildStraightWalls(vtkPolyData* base, vtkPolyData* offset, const std::vector<Edge>& edges)
{
    const vtkIdType n = base->GetNumberOfPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(base->GetPoints()->GetDataType());
    points->SetNumberOfPoints(2 * n);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        base->GetPoint(i, p);
        points->SetPoint(i, p);
        offset->GetPoint(i, p);
        points->SetPoint(n + i, p);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const Edge& edge : edges) {
        const auto a = static_cast<vtkIdType>(edge.first);
        const auto b = static_cast<vtkIdType>(edge.second);
        const vtkIdType first[3] = {b, a, n + a};
        const vtkIdType second[3] = {b, n + a, n + b};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    }
    auto piece = vtkSmartPointer<vtkPolyData>::New();
    piece->SetPoints(points);
    piece->SetPolys(polys);
    piece->Modified();
    return piece;
}

namespace {

// The cosine of the angle the solid's material spans at the open edge a-b of one skin: between
// the skin's triangle (towards its corner c) and the straight wall (towards the partner edge),
// both taken square to the edge. Below -2 when either has no extent across the edge.
double rimWedgeCosine(vtkPoints* skin, vtkPoints* partner, vtkIdType a, vtkIdType b, vtkIdType c)
{
    const RimPoint pa = rimPointOf(skin, a);
    const RimPoint pb = rimPointOf(skin, b);
    const RimPoint pc = rimPointOf(skin, c);
    const RimPoint qa = rimPointOf(partner, a);
    const RimPoint qb = rimPointOf(partner, b);
    const RimPoint along = pb - pa;
    const double length2 = core::dot(along, along);
    if (length2 < 1e-24) {
        return -3.0;
    }
    RimPoint into = pc - pa;
    RimPoint wall{0.5 * (qa[0] + qb[0] - pa[0] - pb[0]), 0.5 * (qa[1] + qb[1] - pa[1] - pb[1]),
                  0.5 * (qa[2] + qb[2] - pa[2] - pb[2])};
    const double intoAlong = core::dot(into, along) / length2;
    const double wallAlong = core::dot(wall, along) / length2;
    for (int k = 0; k < 3; ++k) {
        into[k] -= intoAlong * along[k];
        wall[k] -= wallAlong * along[k];
    }
    const double extent = core::length(into) * core::length(wall);
    return extent < 1e-18 ? -3.0 : core::dot(into, wall) / extent;
}

// The solid merges points within a millionth of its diagonal (a pinch vertex split into
// copies becomes one point again), so the rim is judged by position: each point stands for
// the first of the points within twice that distance. The margin covers the solid's own
// diagonal (over all it appends) and its merge order; taking two points as one here only
// ever keeps a triangle.
std::vector<vtkIdType> mergedRimStandIns(vtkPolyData* base, vtkPolyData* offset)
{
    std::vector<vtkIdType> same(static_cast<std::size_t>(base->GetNumberOfPoints()));
    double bounds[6];
    double offsetBounds[6];
    base->GetBounds(bounds);
    offset->GetBounds(offsetBounds);
    double diagonal2 = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = std::max(bounds[2 * axis + 1], offsetBounds[2 * axis + 1]) -
                              std::min(bounds[2 * axis], offsetBounds[2 * axis]);
        diagonal2 += extent * extent;
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(base->GetPoints());
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    locator->MergePoints(2e-6 * std::sqrt(diagonal2), same.data());
    return same;
}

// One trimming pass's view of the base skin's cells and edges.
struct RimPassCells {
    std::vector<std::array<vtkIdType, 3>> triangles;
    std::vector<char> isTriangle;
    std::vector<std::pair<std::uint64_t, std::size_t>> uses;
    // The edges as the solid has them once its points are merged: a polygon left with fewer
    // than three corners there is gone from it and uses none.
    std::vector<std::uint64_t> mergedUses;
};

RimPassCells collectRimPassCells(vtkPolyData* base, const std::vector<vtkIdType>& same)
{
    RimPassCells cells;
    std::vector<vtkIdType> corners;
    const vtkIdType cellCount = base->GetPolys()->GetNumberOfCells();
    cells.triangles.reserve(static_cast<std::size_t>(cellCount));
    cells.isTriangle.reserve(static_cast<std::size_t>(cellCount));
    cells.uses.reserve(3 * static_cast<std::size_t>(cellCount));
    cells.mergedUses.reserve(3 * static_cast<std::size_t>(cellCount));
    std::size_t cell = 0;
    mesh::forEachCell(base->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        corners.clear();
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType merged = same[static_cast<std::size_t>(ids[k])];
            if (corners.empty() || (corners.back() != merged && corners.front() != merged)) {
                corners.push_back(merged);
            }
        }
        const bool collapses = corners.size() < 3;
        cells.isTriangle.push_back(size == 3 && !collapses);
        cells.triangles.push_back({ids[0], size > 1 ? ids[1] : ids[0], size > 2 ? ids[2] : ids[0]});
        for (vtkIdType k = 0; k < size; ++k) {
            const auto a = static_cast<std::uint64_t>(ids[k]);
            const auto b = static_cast<std::uint64_t>(ids[(k + 1) % size]);
            cells.uses.emplace_back((std::min(a, b) << 32) | std::max(a, b), cell);
        }
        if (!collapses) {
            for (std::size_t k = 0; k < corners.size(); ++k) {
                const auto a = static_cast<std::uint64_t>(corners[k]);
                const auto b = static_cast<std::uint64_t>(corners[(k + 1) % corners.size()]);
                cells.mergedUses.push_back((std::min(a, b) << 32) | std::max(a, b));
            }
        }
        ++cell;
    });
    // Equal entries are equal values, so the parallel sorts leave the same order on any
    // number of threads.
    vtkSMPTools::Sort(cells.uses.begin(), cells.uses.end());
    vtkSMPTools::Sort(cells.mergedUses.begin(), cells.mergedUses.end());
    return cells;
}

// Per cell, which of its three edges (k to k + 1) is open, both as given and once merged
// (an edge whose ends merge into one point, or that the merge closes, gets no wall);
// per point, whether it lies on an open edge either way.
struct RimOpenings {
    std::vector<unsigned char> openEdges;
    std::vector<char> onRim;
};

RimOpenings findRimOpenings(const RimPassCells& cells, const std::vector<vtkIdType>& same)
{
    const auto at = [&same](vtkIdType id) { return static_cast<std::size_t>(same[static_cast<std::size_t>(id)]); };
    const std::vector<std::uint64_t>& mergedUses = cells.mergedUses;
    const auto mergedOpen = [&](vtkIdType a, vtkIdType b) {
        const auto u = static_cast<std::uint64_t>(at(a));
        const auto v = static_cast<std::uint64_t>(at(b));
        const auto range =
            std::equal_range(mergedUses.begin(), mergedUses.end(), (std::min(u, v) << 32) | std::max(u, v));
        return u != v && range.second - range.first == 1;
    };
    RimOpenings openings;
    openings.openEdges.assign(cells.triangles.size(), 0);
    openings.onRim.assign(same.size(), 0);
    std::vector<char>& onRim = openings.onRim;
    for (std::size_t i = 0; i < mergedUses.size();) {
        std::size_t j = i;
        while (j < mergedUses.size() && mergedUses[j] == mergedUses[i]) {
            ++j;
        }
        if (j - i == 1) {
            onRim[static_cast<std::size_t>(mergedUses[i] >> 32)] = 1;
            onRim[static_cast<std::size_t>(mergedUses[i] & 0xffffffffu)] = 1;
        }
        i = j;
    }
    const auto& uses = cells.uses;
    for (std::size_t i = 0; i < uses.size();) {
        std::size_t j = i;
        while (j < uses.size() && uses[j].first == uses[i].first) {
            ++j;
        }
        if (j - i == 1) {
            const std::size_t c = uses[i].second;
            const auto a = static_cast<vtkIdType>(uses[i].first >> 32);
            const auto b = static_cast<vtkIdType>(uses[i].first & 0xffffffffu);
            onRim[at(a)] = onRim[at(b)] = 1;
            if (cells.isTriangle[c] && mergedOpen(a, b)) {
                for (int k = 0; k < 3; ++k) {
                    const vtkIdType u = cells.triangles[c][k];
                    const vtkIdType v = cells.triangles[c][(k + 1) % 3];
                    if ((u == a && v == b) || (u == b && v == a)) {
                        openings.openEdges[c] |= static_cast<unsigned char>(1u << k);
                    }
                }
            }
        }
        i = j;
    }
    return openings;
}

// A rim triangle goes when either skin folds against the wall across one of its open
// edges, unless dropping it would pinch the rim: a triangle with one open edge brings its
// far corner onto the rim, so that corner must be off the rim and no corner of another
// triangle dropped in this pass, and no corner brought onto the rim may be one of its own.
std::vector<char> chooseFoldedRimTriangles(vtkPolyData* base, vtkPolyData* offset, const RimPassCells& cells,
                                           const RimOpenings& openings, const std::vector<vtkIdType>& same,
                                           double foldedAbove, std::size_t& dropped)
{
    const auto at = [&same](vtkIdType id) { return static_cast<std::size_t>(same[static_cast<std::size_t>(id)]); };
    vtkPoints* basePoints = base->GetPoints();
    vtkPoints* offsetPoints = offset->GetPoints();
    const auto& triangles = cells.triangles;
    const auto& openEdges = openings.openEdges;
    std::vector<char> drop(triangles.size(), 0);
    std::vector<char> touched(same.size(), 0);
    std::vector<char> broughtOn(same.size(), 0);
    dropped = 0;
    for (std::size_t c = 0; c < triangles.size(); ++c) {
        if (!openEdges[c]) {
            continue;
        }
        const std::array<vtkIdType, 3>& t = triangles[c];
        bool folded = false;
        int open = 0;
        vtkIdType apex = -1;
        for (int k = 0; k < 3; ++k) {
            if (!(openEdges[c] & (1u << k))) {
                continue;
            }
            ++open;
            apex = t[(k + 2) % 3];
            folded = folded || rimWedgeCosine(basePoints, offsetPoints, t[k], t[(k + 1) % 3], apex) > foldedAbove ||
                     rimWedgeCosine(offsetPoints, basePoints, t[k], t[(k + 1) % 3], apex) > foldedAbove;
        }
        if (!folded) {
            continue;
        }
        bool pinches = open == 1 && (openings.onRim[at(apex)] || touched[at(apex)]);
        for (const vtkIdType id : t) {
            pinches = pinches || broughtOn[at(id)];
        }
        if (pinches) {
            continue;
        }
        drop[c] = 1;
        ++dropped;
        for (const vtkIdType id : t) {
            touched[at(id)] = 1;
        }
        if (open == 1) {
            broughtOn[at(apex)] = 1;
        }
    }
    return drop;
}

void dropRimTriangles(vtkPolyData* base, vtkPolyData* offset, const std::vector<char>& drop)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    std::size_t cell = 0;
    mesh::forEachCell(base->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        if (!drop[cell++]) {
            kept->InsertNextCell(size, ids);
        }
    });
    auto keptCopy = vtkSmartPointer<vtkCellArray>::New();
    keptCopy->DeepCopy(kept);
    base->SetPolys(kept);
    offset->SetPolys(keptCopy);
    base->Modified();
    offset->Modified();
}

} // namespace

int trimFoldedRimTriangles(vtkPolyData* base, vtkPolyData* offset, double leastWedgeDegrees, int passes)
{
    if (!partnerSkins(base, offset) || (base->GetStrips() && base->GetStrips()->GetNumberOfCells() > 0)) {
        return 0;
    }
    const double foldedAbove = std::cos(leastWedgeDegrees * kRimTwoPi / 360.0);
    const std::vector<vtkIdType> same = mergedRimStandIns(base, offset);
    int trimmed = 0;
    for (int pass = 0; pass < passes; ++pass) {
        const RimPassCells cells = collectRimPassCells(base, same);
        const RimOpenings openings = findRimOpenings(cells, same);
        std::size_t dropped = 0;
        const std::vector<char> drop =
            chooseFoldedRimTriangles(base, offset, cells, openings, same, foldedAbove, dropped);
        if (dropped == 0) {
            break;
        }
        dropRimTriangles(base, offset, drop);
        trimmed += static_cast<int>(dropped);
    }
    return trimmed;
}

void taperTowardRim(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& otherLoops,
                    const std::vector<RimLoop>& mainLoops, const std::vector<Edge>& boundaryEdges, double depth,
                    double mainSpread)
{
    if ((otherLoops.empty() && mainLoops.empty()) || !(depth > 0.0) || !base || !offset ||
        base->GetNumberOfPoints() == 0 || offset->GetNumberOfPoints() != base->GetNumberOfPoints()) {
        return;
    }
    const auto n = static_cast<std::size_t>(base->GetNumberOfPoints());
    const double otherSpread = 1.0;
    const double wideSpread = std::max(mainSpread, 1.0);
    std::vector<char> onRimLoop(n, 0);
    std::vector<double> otherSeeds(n, 0.0);
    std::vector<double> mainSeeds(n, 0.0);
    seedRimTaper(base, offset, otherLoops, depth, otherSpread, otherSeeds, onRimLoop);
    seedRimTaper(base, offset, mainLoops, depth, wideSpread, mainSeeds, onRimLoop);

    std::vector<char> fixedPoint(n, 0);
    for (const Edge& edge : boundaryEdges) {
        for (const PointId id : {edge.first, edge.second}) {
            if (id >= 0 && static_cast<std::size_t>(id) < n && !onRimLoop[static_cast<std::size_t>(id)]) {
                fixedPoint[static_cast<std::size_t>(id)] = 1;
            }
        }
    }
    base->BuildLinks();
    const std::vector<double> otherAmount = propagateTaper(base, otherSeeds, fixedPoint, otherSpread);
    const std::vector<double> mainAmount = propagateTaper(base, mainSeeds, fixedPoint, wideSpread);

    vtkPoints* b = base->GetPoints();
    vtkPoints* o = offset->GetPoints();
    for (std::size_t p = 0; p < n; ++p) {
        const double amount = std::max(otherAmount[p], mainAmount[p]);
        if (!(amount > 0.0)) {
            continue;
        }
        const RimPoint pb = rimPointOf(b, static_cast<PointId>(p));
        const RimPoint po = rimPointOf(o, static_cast<PointId>(p));
        const RimPoint wall = po - pb;
        const double v = core::length(wall);
        if (v < 1e-9) {
            continue;
        }
        const double d = std::min(amount, 0.45 * v) / v;
        b->SetPoint(static_cast<vtkIdType>(p), pb[0] + d * wall[0], pb[1] + d * wall[1], pb[2] + d * wall[2]);
        o->SetPoint(static_cast<vtkIdType>(p), po[0] - d * wall[0], po[1] - d * wall[1], po[2] - d * wall[2]);
    }
    b->Modified();
    o->Modified();
    base->Modified();
    offset->Modified();
}

namespace {

// Smooths a rim loop on both skins, keeping the points on other loops too (pinned) where they
// are; a small loop (under kRimLargeLoopMm) only as far as its triangles keep facing their way.
void smoothRimLoop(const RimLoopCells& loopCells, vtkPoints* b, vtkPoints* o, const RimLoop& loop,
                   const std::unordered_map<PointId, int>& loopsThrough, int iterations, double factor)
{
    std::vector<std::pair<PointId, std::array<RimPoint, 2>>> pinned;
    for (const PointId id : loop) {
        if (loopsThrough.at(id) > 1) {
            pinned.push_back({id, {rimPointOf(b, id), rimPointOf(o, id)}});
        }
    }
    std::vector<RimPoint> baseBefore(loop.size());
    std::vector<RimPoint> offsetBefore(loop.size());
    for (std::size_t k = 0; k < loop.size(); ++k) {
        baseBefore[k] = rimPointOf(b, loop[k]);
        offsetBefore[k] = rimPointOf(o, loop[k]);
    }
    smoothBoundaryLoop(b, loop, iterations, factor);
    smoothBoundaryLoop(o, loop, iterations, factor);
    // A small hole's jagged rim (a scanner's) is smoothed only as far as its triangles
    // keep facing their way; a long rim (a trim line, an open end) is smoothed whole: the
    // steps after it (the vents cut near it) take its smooth line. The offset shares
    // base's cells.
    if (rimClosedPerimeter(baseBefore) < kRimLargeLoopMm) {
        keepLoopTrianglesFromTurning(loopCells, b, loop, baseBefore);
        keepLoopTrianglesFromTurning(loopCells, o, loop, offsetBefore);
    }
    for (const auto& [id, at] : pinned) {
        b->SetPoint(static_cast<vtkIdType>(id), at[0].data());
        o->SetPoint(static_cast<vtkIdType>(id), at[1].data());
    }
}

// The share of the full bulge each point of a prepared loop takes: corners of a large loop
// and necks (facingRoom, narrow inlets, a small loop's narrow wedges and sliver fans) take less,
// smoothed along the loop and never above the neck's cap.
std::vector<double> rimBulgeWeights(const PreparedRim& rim, const std::vector<double>& facingRoom, double bulge)
{
    const std::vector<RimPoint>& p0 = rim.p0;
    const std::vector<RimPoint>& p1 = rim.p1;
    const std::vector<double>& h = rim.h;
    const bool large = rim.large;
    const std::size_t n = p0.size();
    // Corner weights: straight runs bulge fully, turns beyond about 45 degrees lose it.
    std::vector<double> weight(n, 1.0);
    if (large) {
        for (std::size_t k = 0; k < n; ++k) {
            const RimPoint u = p0[k] - p0[(k + n - 1) % n];
            const RimPoint v = p0[(k + 1) % n] - p0[k];
            const double lu = core::length(u);
            const double lv = core::length(v);
            if (lu >= 1e-9 && lv >= 1e-9) {
                const double c = std::clamp(core::dot(u, v) / (lu * lv) / 0.7, 0.0, 1.0);
                weight[k] = (3.0 - 2.0 * c) * c * c;
            }
        }
    }
    // Across a narrow inlet of the loop (a crop's cut leaves some a millimetre wide) the bulges
    // of its two sides would run into each other: each keeps to under a third of the neck.
    std::vector<double> neckCap = facingRoom;
    for (std::size_t k = 0; k < n; ++k) {
        weight[k] = std::min(weight[k], neckCap[k]);
    }
    if (bulge > 0.0) {
        const double thickest = *std::max_element(h.begin(), h.end());
        const std::vector<double> necks = loopNeckWidths(p0, bulge * thickest);
        for (std::size_t k = 0; k < n; ++k) {
            if (necks[k] != std::numeric_limits<double>::max() && h[k] > 1e-12) {
                neckCap[k] = std::min(neckCap[k], kRimNeckBulgeShare * necks[k] / (0.25 * bulge * h[k]));
                weight[k] = std::min(weight[k], neckCap[k]);
            }
        }
    }
    // A small loop's bulge keeps to a share of the way across it at each point: a hole cut
    // into a scanner's fan of slivers is a narrow wedge whose sides close in on its tip,
    // passing the points near it by long edges whose ends lie far off, so the chords above
    // find no neck there. Across: to the nearest point of an edge that lies more than twice
    // that distance away along the loop (nearer ones are the loop's own turn: a corner's
    // sides, under 60 degrees apart only for a wedge).
    if (!large && bulge > 0.0) {
        std::vector<double> edges(n);
        double round = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            edges[k] = core::distance(p0[k], p0[(k + 1) % n]);
            round += edges[k];
        }
        // A loop one of whose edges is far longer than the rest (a sliver's: a hole in a
        // fan) closes with a straight rim.
        const double longest = *std::max_element(edges.begin(), edges.end());
        const double median = rimElementAtHalf(edges);
        if (longest > 5.0 * std::max(median, 1e-9) && longest > 0.15 * round) {
            std::fill(neckCap.begin(), neckCap.end(), 0.0);
            std::fill(weight.begin(), weight.end(), 0.0);
        }
        // The skins' loops both: the offset loop of a hole a millimetre or two wide can be
        // narrower than the scan's.
        const auto arcOf = [n](const std::vector<RimPoint>& loop) {
            std::vector<double> arc(n + 1, 0.0);
            for (std::size_t i = 0; i < n; ++i) {
                arc[i + 1] = arc[i] + core::distance(loop[i], loop[(i + 1) % n]);
            }
            return arc;
        };
        const std::vector<double> arc0 = arcOf(p0);
        const std::vector<double> arc1 = arcOf(p1);
        const auto acrossAt = [n](const std::vector<RimPoint>& loop, const std::vector<double>& arc, std::size_t k) {
            const double round = arc[n];
            double across = std::numeric_limits<double>::max();
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t next = (j + 1) % n;
                if (j == k || next == k) {
                    continue;
                }
                const RimPoint edge = loop[next] - loop[j];
                const double length2 = core::dot(edge, edge);
                const double along =
                    length2 > 0.0 ? std::clamp(core::dot(loop[k] - loop[j], edge) / length2, 0.0, 1.0) : 0.0;
                const double chord = core::distance(loop[k], loop[j] + edge * along);
                const double apart = std::abs(arc[j] + along * (arc[j + 1] - arc[j]) - arc[k]);
                if (chord < 0.5 * std::min(apart, round - apart)) {
                    across = std::min(across, chord);
                }
            }
            return across;
        };
        for (std::size_t k = 0; k < n; ++k) {
            const double across = std::min(acrossAt(p0, arc0, k), acrossAt(p1, arc1, k));
            if (across != std::numeric_limits<double>::max() && h[k] > 1e-12) {
                neckCap[k] = std::min(neckCap[k], kRimNeckBulgeShare * across / (0.25 * bulge * h[k]));
                weight[k] = std::min(weight[k], neckCap[k]);
            }
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        const std::vector<double> before = weight;
        for (std::size_t k = 0; k < n; ++k) {
            weight[k] = 0.25 * before[(k + n - 1) % n] + 0.5 * before[k] + 0.25 * before[(k + 1) % n];
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        weight[k] = std::min(weight[k], neckCap[k]);
    }
    return weight;
}

// The rings of a prepared loop's rim, from the base loop (ring 0) to the offset loop (ring
// rings).
std::vector<std::vector<RimPoint>> rimRings(const PreparedRim& rim, const std::vector<double>& weight, double bulge,
                                            int rings)
{
    const std::vector<RimPoint>& p0 = rim.p0;
    const std::vector<RimPoint>& p1 = rim.p1;
    const std::vector<double>& h = rim.h;
    const std::vector<RimPoint>& dir = rim.dir;
    const std::size_t n = p0.size();
    // Rings of the cubic Hermite profile from P0 (t = 0) to P1 (t = 1): the smoothstep blend
    // of the two loops plus the bulge along the rim direction. Only the bulge is smoothed
    // along each ring: smoothing the ring points themselves pulls a curved loop's inner
    // rings toward its centre by more than the spacing of rings across a thin wall, and
    // they fold over the outermost ones. The smoothing evens the bulge out but never raises
    // it past its own corner and neck limit.
    std::vector<std::vector<RimPoint>> ring(static_cast<std::size_t>(rings) + 1, std::vector<RimPoint>(n));
    std::vector<std::vector<RimPoint>> swell(static_cast<std::size_t>(rings) + 1,
                                             std::vector<RimPoint>(n, RimPoint{0.0, 0.0, 0.0}));
    for (int j = 0; j <= rings; ++j) {
        const double t = static_cast<double>(j) / rings;
        const double h00 = 2 * t * t * t - 3 * t * t + 1;
        const double h01 = 3 * t * t - 2 * t * t * t;
        const double h10 = t * t * t - 2 * t * t + t;
        const double h11 = t * t * t - t * t;
        for (std::size_t k = 0; k < n; ++k) {
            const double reach = bulge * h[k] * weight[k] * (h10 - h11);
            for (int c = 0; c < 3; ++c) {
                ring[j][k][c] = h00 * p0[k][c] + h01 * p1[k][c];
                swell[j][k][c] = reach * dir[k][c];
            }
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 1; j < rings; ++j) {
            const std::vector<RimPoint> before = swell[j];
            for (std::size_t k = 0; k < n; ++k) {
                const RimPoint& prev = before[(k + n - 1) % n];
                const RimPoint& next = before[(k + 1) % n];
                for (int c = 0; c < 3; ++c) {
                    swell[j][k][c] = before[k][c] + 0.25 * (prev[c] + next[c] - 2.0 * before[k][c]);
                }
            }
        }
    }
    for (int j = 1; j < rings; ++j) {
        const double t = static_cast<double>(j) / rings;
        for (std::size_t k = 0; k < n; ++k) {
            const double most = bulge * h[k] * weight[k] * t * (1.0 - t);
            const double reach = core::length(swell[j][k]);
            const double scale = reach > most ? most / reach : 1.0;
            for (int c = 0; c < 3; ++c) {
                ring[j][k][c] += scale * swell[j][k][c];
            }
        }
    }
    ring.front() = p0;
    ring.back() = p1;
    return ring;
}

// Appends the rings' points and the triangles between consecutive rings (none that are
// degenerate) and records where the rings went.
void appendRimRings(const std::vector<std::vector<RimPoint>>& ring, vtkPoints* points, vtkCellArray* polys,
                    std::vector<RimRings>* ringsOut)
{
    const int rings = static_cast<int>(ring.size()) - 1;
    const std::size_t n = ring.front().size();
    const vtkIdType first = points->GetNumberOfPoints();
    if (ringsOut) {
        ringsOut->push_back({first, static_cast<vtkIdType>(n), rings});
    }
    for (int j = 0; j <= rings; ++j) {
        for (std::size_t k = 0; k < n; ++k) {
            points->InsertNextPoint(ring[j][k].data());
        }
    }
    const auto id = [first, n](int j, std::size_t k) {
        return first + static_cast<vtkIdType>(j) * static_cast<vtkIdType>(n) + static_cast<vtkIdType>(k % n);
    };
    for (int j = 0; j < rings; ++j) {
        for (std::size_t k = 0; k < n; ++k) {
            const vtkIdType a = id(j, k);
            const vtkIdType bb = id(j, k + 1);
            const vtkIdType c = id(j + 1, k);
            const vtkIdType d = id(j + 1, k + 1);
            if (rimTriangleQuarterCrossSquared(ring[j][k], ring[j][(k + 1) % n], ring[j + 1][k]) > 1e-16) {
                const vtkIdType tri[3] = {a, bb, c};
                polys->InsertNextCell(3, tri);
            }
            if (rimTriangleQuarterCrossSquared(ring[j][(k + 1) % n], ring[j + 1][(k + 1) % n], ring[j + 1][k]) >
                1e-16) {
                const vtkIdType tri[3] = {bb, d, c};
                polys->InsertNextCell(3, tri);
            }
        }
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> buildRoundedRim(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& loops,
                                             double toleranceSquared, int loopSmoothingIterations,
                                             double loopSmoothingFactor, int rimResolution, double rimBulge,
                                             std::vector<RimRings>* ringsOut)
{
    const int rings = std::max(rimResolution, 1);
    const double bulge = rimBulge > 0.0 ? rimBulge : 0.0;
    vtkPoints* b = base->GetPoints();
    vtkPoints* o = offset->GetPoints();
    const RimLoopCells loopCells(base, loops);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // A point on two loops (where the boundary pinches) would be smoothed once per loop and
    // leave the first loop's rim behind; it keeps its place.
    std::unordered_map<PointId, int> loopsThrough;
    for (const RimLoop& loop : loops) {
        for (const PointId id : loop) {
            ++loopsThrough[id];
        }
    }
    std::vector<PreparedRim> prepared;
    for (const RimLoop& handed : loops) {
        std::vector<std::pair<PointId, PointId>> dropped;
        RimLoop loop = dropCoincidentLoopPoints(b, handed, toleranceSquared, dropped);
        if (loop.size() < 3) {
            continue;
        }
        orientRimLoop(b, o, loop);
        if (loop.size() >= 4 && loopSmoothingIterations > 0) {
            smoothRimLoop(loopCells, b, o, loop, loopsThrough, loopSmoothingIterations, loopSmoothingFactor);
        }
        // The rim skips the points it thinned out: they move onto the point they duplicate, so the
        // final merge welds them and the skins' boundary meets the rim's first and last ring.
        for (const auto& [gone, into] : dropped) {
            b->SetPoint(static_cast<vtkIdType>(gone), rimPointOf(b, into).data());
            o->SetPoint(static_cast<vtkIdType>(gone), rimPointOf(o, into).data());
        }
        const std::size_t n = loop.size();
        std::vector<RimPoint> p0(n);
        std::vector<RimPoint> p1(n);
        std::vector<double> h(n);
        for (std::size_t k = 0; k < n; ++k) {
            p0[k] = rimPointOf(b, loop[k]);
            p1[k] = rimPointOf(o, loop[k]);
            h[k] = core::distance(p1[k], p0[k]);
        }
        const double perimeter = rimClosedPerimeter(p0);
        const bool large = perimeter >= kRimLargeLoopMm;
        const std::vector<RimPoint> dir =
            large ? rimDirectionsAcrossLoop(rimDirectionsFromNeighbourhood(base, loopCells, loop, p0, p1, h), p0, p1, h,
                                            kRimFrameSpanMm)
                  : rimDirectionsTowardCentroid(p0, p1, h);
        prepared.push_back({std::move(p0), std::move(p1), std::move(h), dir, large});
    }
    const std::vector<std::vector<double>> facingRoom = rimFacingRoom(prepared, bulge);

    // Each rim's rings on their own (they read only their own loop and its room), side by side on
    // the pool; the strips are then put in in loop order, so the rim is the same on any thread count.
    std::vector<std::vector<std::vector<RimPoint>>> ringsOfLoop(prepared.size());
    mesh::forBlocks(0, static_cast<vtkIdType>(prepared.size()), 1, [&](vtkIdType first, vtkIdType last) {
        for (auto l = static_cast<std::size_t>(first); l < static_cast<std::size_t>(last); ++l) {
            const std::vector<double> weight = rimBulgeWeights(prepared[l], facingRoom[l], bulge);
            ringsOfLoop[l] = rimRings(prepared[l], weight, bulge, rings);
        }
    });
    for (std::size_t l = 0; l < prepared.size(); ++l) {
        appendRimRings(ringsOfLoop[l], points, polys, ringsOut);
    }
    b->Modified();
    o->Modified();
    if (prepared.empty()) {
        return nullptr;
    }
    auto piece = vtkSmartPointer<vtkPolyData>::New();
    piece->SetPoints(points);
    piece->SetPolys(polys);
    return piece;
}

namespace {

// The vertex graph buildPointAdjacency gives, built side by side on the pool where every
// polygon is a triangle: each use of an edge filed at both its ends, then each point's row
// sorted and counted on its own, so the rows are the same on any thread count.
mesh::PointAdjacency rimPointAdjacency(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    using Triangle = std::array<vtkIdType, 3>;
    mesh::ParallelBuffer<Triangle> triangles(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    if (n == 0 || triangles.empty() || !copyTriangles(mesh->GetPolys(), triangles.data())) {
        return mesh::buildPointAdjacency(mesh);
    }
    const auto endsOf = [&triangles](std::size_t use) {
        const Triangle& t = triangles[use / 3];
        return std::make_pair(t[use % 3], t[(use % 3 + 1) % 3]);
    };
    const auto usable = [n](vtkIdType a, vtkIdType b) { return a != b && a >= 0 && b >= 0 && a < n && b < n; };
    mesh::FiledItems<vtkIdType> uses = mesh::fileByBucket<vtkIdType>(3 * triangles.size(), static_cast<std::size_t>(n),
                                                                     [&](std::size_t use, auto&& file) {
                                                                         const auto [a, b] = endsOf(use);
                                                                         if (usable(a, b)) {
                                                                             file(static_cast<std::size_t>(a));
                                                                             file(static_cast<std::size_t>(b));
                                                                         }
                                                                     });
    const auto count = static_cast<std::size_t>(n);
    std::vector<vtkIdType> distinct(count + 1, 0);
    mesh::forBlocks(count, [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            for (vtkIdType* use = uses.begin(p); use != uses.end(p); ++use) {
                const auto [a, b] = endsOf(static_cast<std::size_t>(*use));
                *use = a == static_cast<vtkIdType>(p) ? b : a;
            }
            std::sort(uses.begin(p), uses.end(p));
            for (const vtkIdType* use = uses.begin(p); use != uses.end(p); ++use) {
                distinct[p + 1] += use == uses.begin(p) || *use != use[-1] ? 1 : 0;
            }
        }
    });
    mesh::PointAdjacency graph;
    graph.offsets.resize(count + 1);
    std::partial_sum(distinct.begin(), distinct.end(), graph.offsets.begin());
    graph.neighbours.resize(static_cast<std::size_t>(graph.offsets.back()));
    graph.edgeUses.resize(graph.neighbours.size());
    mesh::forBlocks(count, [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            auto out = static_cast<std::size_t>(graph.offsets[p]);
            const vtkIdType* const rowEnd = uses.end(p);
            for (const vtkIdType* use = uses.begin(p); use != rowEnd;) {
                const vtkIdType* runEnd =
                    std::find_if(use, rowEnd, [id = *use](vtkIdType other) { return other != id; });
                graph.neighbours[out] = *use;
                graph.edgeUses[out++] = static_cast<std::uint32_t>(runEnd - use);
                use = runEnd;
            }
        }
    });
    return graph;
}

} // namespace

void fairRimBands(vtkPolyData* base, vtkPolyData* offset, double bandMm, int iterations)
{
    if (!base || !offset || !base->GetPoints() || !offset->GetPoints() || !(bandMm > 0.0) || iterations < 1 ||
        offset->GetNumberOfPoints() != base->GetNumberOfPoints()) {
        return;
    }
    const mesh::PointAdjacency graph = rimPointAdjacency(base);
    const vtkIdType count = graph.pointCount();
    vtkPoints* basePoints = base->GetPoints();
    // Distance from the open rims along the edges of base, up to the band.
    std::vector<double> fromRim(static_cast<std::size_t>(count), std::numeric_limits<double>::infinity());
    std::vector<char> onRim(static_cast<std::size_t>(count), 0);
    using Reached = std::pair<double, vtkIdType>;
    std::priority_queue<Reached, std::vector<Reached>, std::greater<Reached>> queue;
    for (vtkIdType i = 0; i < count; ++i) {
        for (vtkIdType k = graph.offsets[static_cast<std::size_t>(i)];
             k < graph.offsets[static_cast<std::size_t>(i) + 1]; ++k) {
            if (graph.edgeUses[static_cast<std::size_t>(k)] == 1) {
                onRim[static_cast<std::size_t>(i)] = 1;
            }
        }
        if (onRim[static_cast<std::size_t>(i)]) {
            fromRim[static_cast<std::size_t>(i)] = 0.0;
            queue.emplace(0.0, i);
        }
    }
    while (!queue.empty()) {
        const auto [reached, p] = queue.top();
        queue.pop();
        if (reached > fromRim[static_cast<std::size_t>(p)]) {
            continue;
        }
        const RimPoint at = rimPointOf(basePoints, p);
        for (vtkIdType k = graph.offsets[static_cast<std::size_t>(p)];
             k < graph.offsets[static_cast<std::size_t>(p) + 1]; ++k) {
            const vtkIdType q = graph.neighbours[static_cast<std::size_t>(k)];
            const double further = reached + core::distance(at, rimPointOf(basePoints, q));
            if (further < bandMm && further < fromRim[static_cast<std::size_t>(q)]) {
                fromRim[static_cast<std::size_t>(q)] = further;
                queue.emplace(further, q);
            }
        }
    }
    std::vector<vtkIdType> band;
    std::vector<double> weight;
    for (vtkIdType i = 0; i < count; ++i) {
        const double d = fromRim[static_cast<std::size_t>(i)];
        if (!onRim[static_cast<std::size_t>(i)] && d < bandMm && graph.degree(i) > 0) {
            const double t = 1.0 - d / bandMm;
            band.push_back(i);
            weight.push_back(0.5 * t * t * (3.0 - 2.0 * t));
        }
    }
    for (vtkPoints* points : {basePoints, offset->GetPoints()}) {
        std::vector<RimPoint> next(band.size());
        // Each pass reads the points as the pass before left them: the band's points are
        // moved side by side on the pool, then put back.
        for (int pass = 0; pass < iterations; ++pass) {
            mesh::forBlocks(band.size(), [&](std::size_t first, std::size_t last) {
                for (std::size_t b = first; b < last; ++b) {
                    const vtkIdType i = band[b];
                    RimPoint mean{0.0, 0.0, 0.0};
                    for (vtkIdType k = graph.offsets[static_cast<std::size_t>(i)];
                         k < graph.offsets[static_cast<std::size_t>(i) + 1]; ++k) {
                        const RimPoint q = rimPointOf(points, graph.neighbours[static_cast<std::size_t>(k)]);
                        mean = {mean[0] + q[0], mean[1] + q[1], mean[2] + q[2]};
                    }
                    const double share = 1.0 / static_cast<double>(graph.degree(i));
                    const RimPoint p = rimPointOf(points, i);
                    for (int c = 0; c < 3; ++c) {
                        next[b][c] = p[c] + weight[b] * (mean[c] * share - p[c]);
                    }
                }
            });
            mesh::forBlocks(band.size(), [&](std::size_t first, std::size_t last) {
                for (std::size_t b = first; b < last; ++b) {
                    points->SetPoint(band[b], next[b].data());
                }
            });
        }
        points->Modified();
    }
    base->Modified();
    offset->Modified();
}

namespace {

double wallAtFirstBoundaryPoint(vtkPolyData* base, vtkPolyData* offset, const std::vector<Edge>& edges)
{
    const auto reference = static_cast<vtkIdType>(edges.empty() ? 0 : edges.front().first);
    double pb[3];
    double po[3];
    base->GetPoint(reference, pb);
    offset->GetPoint(reference, po);
    return std::sqrt((po[0] - pb[0]) * (po[0] - pb[0]) + (po[1] - pb[1]) * (po[1] - pb[1]) +
                     (po[2] - pb[2]) * (po[2] - pb[2]));
}

// What closes the skins' rims: rounded rims over the loops to round (with their rings), and
// straight walls along the boundary edges no rounded rim covers.
struct RimPieces {
    vtkSmartPointer<vtkPolyData> rim;
    std::vector<RimRings> rimRings;
    vtkSmartPointer<vtkPolyData> walls;
};

// False when cancelled.
bool buildRimPieces(vtkPolyData* base, vtkPolyData* offset, const std::vector<RimLoop>& rounded,
                    const std::vector<Edge>& edges, double tolerance, int resolution, double bulge,
                    const std::atomic<bool>* cancel, RimPieces& pieces)
{
    std::unordered_set<std::pair<PointId, PointId>, RimEdgeHash> covered;
    if (!rounded.empty()) {
        pieces.rim =
            buildRoundedRim(base, offset, rounded, tolerance * tolerance, 4, 0.5, resolution, bulge, &pieces.rimRings);
        if (pieces.rim && pieces.rim->GetNumberOfCells() > 0) {
            pieces.rim = dropDegeneratePolygons(pieces.rim, 1e-16);
        }
        if (isSet(cancel)) {
            return false;
        }
        fairRimBands(base, offset, kRimBandMm, kRimBandPasses);
        for (const RimLoop& loop : rounded) {
            for (std::size_t i = 0; i < loop.size(); ++i) {
                const PointId a = loop[i];
                const PointId b = loop[(i + 1) % loop.size()];
                covered.emplace(a, b);
                covered.emplace(b, a);
            }
        }
    }
    std::vector<Edge> uncovered;
    for (const Edge& edge : edges) {
        if (!covered.count(edge) && !covered.count({edge.second, edge.first})) {
            uncovered.push_back(edge);
        }
    }
    if (!uncovered.empty()) {
        pieces.walls = buildStraightWalls(base, offset, uncovered);
    }
    return true;
}

void appendRimPieces(vtkAppendPolyData* append, vtkPolyData* base, vtkPolyData* offset, const RimPieces& pieces)
{
    append->AddInputData(base);
    append->AddInputData(offset);
    if (pieces.rim && pieces.rim->GetNumberOfCells() > 0) {
        append->AddInputData(pieces.rim);
    }
    if (pieces.walls && pieces.walls->GetNumberOfCells() > 0) {
        append->AddInputData(pieces.walls);
    }
    append->Update();
}

// Null when cancelled.
vtkSmartPointer<vtkPolyData> smoothRimSolid(vtkPolyData* oriented, const std::atomic<bool>* cancel,
                                            const std::function<void(double)>& smoothShare)
{
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    smooth->SetInputData(oriented);
    smooth->SetNumberOfIterations(10);
    smooth->SetPassBand(0.5);
    smooth->SetFeatureAngle(120.0);
    smooth->BoundarySmoothingOff();
    smooth->FeatureEdgeSmoothingOff();
    smooth->NonManifoldSmoothingOn();
    smooth->NormalizeCoordinatesOn();
    abortWhenCancelled(smooth, cancel);
    reportFilterProgress(smooth, smoothShare);
    smooth->Update();
    if (isSet(cancel)) {
        return nullptr;
    }
    return rimDeepCopy(smooth->GetOutput());
}

} // namespace

vtkSmartPointer<vtkPolyData> buildRimSolid(vtkPolyData* baseSurface, vtkPolyData* offsetSurface, double rimBulge,
                                           int rimResolution, bool taperedRim, const std::atomic<bool>* cancel,
                                           RimSmoothing smoothing, const std::function<void(int)>& progress)
{
    if (!partnerSkins(baseSurface, offsetSurface) || isSet(cancel)) {
        return nullptr;
    }
    // Shares of the build by their measured cost on large skins: the point merge and the
    // orientation pass take most of it.
    const bool smoothed = smoothing == RimSmoothing::wholeSolid;
    const int merging = 10;
    const int orienting = 60;
    const int smoothingFrom = smoothed ? 80 : 100;
    int reported = -1;
    const auto reach = [&](int percent) {
        if (progress && percent > reported && !isSet(cancel)) {
            reported = percent;
            progress(percent);
        }
    };
    const auto between = [&reach](int from, int to) {
        return std::function<void(double)>([&reach, from, to](double share) {
            reach(from + static_cast<int>((to - from) * std::clamp(share, 0.0, 1.0)));
        });
    };
    const vtkSmartPointer<vtkPolyData> base = rimDeepCopy(baseSurface);
    const vtkSmartPointer<vtkPolyData> offset = rimDeepCopy(offsetSurface);
    const double bulge = rimBulge > 0.0 ? rimBulge : 0.0;
    const int resolution = std::max(rimResolution, 1);

    // Straight walls stand where the skins end: a rim triangle folded back against its wall
    // would close on it in a knife edge a few hundredths of a millimetre thick.
    if (taperedRim) {
        trimFoldedRimTriangles(base, offset, kRimLeastWedgeDegrees, kRimTrimPasses);
    }
    const std::vector<Edge> edges = collectBoundaryEdges(base);
    const std::vector<RimLoop> loops = boundaryEdgeLoops(edges, base->GetNumberOfPoints());
    std::vector<RimLoop> rounded;
    RimLoopSelection taper;
    if (taperedRim) {
        taper = selectTaperLoops(base, loops);
    } else {
        rounded = loops;
    }

    // The wall at the first boundary point sets the merge tolerance and the taper depth.
    const double wall = wallAtFirstBoundaryPoint(base, offset, edges);
    const double tolerance = std::max(0.001 * wall, 1e-6);

    taperTowardRim(base, offset, taper.other, taper.main, edges, wall * bulge, 2.0);
    if (isSet(cancel)) {
        return nullptr;
    }

    RimPieces pieces;
    if (!buildRimPieces(base, offset, rounded, edges, tolerance, resolution, bulge, cancel, pieces)) {
        return nullptr;
    }
    const vtkSmartPointer<vtkPolyData>& rim = pieces.rim;

    vtkNew<vtkAppendPolyData> append;
    appendRimPieces(append, base, offset, pieces);
    if (isSet(cancel)) {
        return nullptr;
    }

    // The rims' first and last rings and the wall corners repeat surface points exactly.
    reach(merging);
    const std::function<void(double)> mergeShare = between(merging, orienting - 5);
    vtkSmartPointer<vtkPolyData> merged =
        withUnusedPointsDropped(mergeNearPoints(append->GetOutput(), true, cancel, mergeShare));
    if (isSet(cancel)) {
        return nullptr;
    }
    merged = withoutDegeneratePolygons(merged, 1e-16, true);
    if (isSet(cancel)) {
        return nullptr;
    }

    // One consistent outward winding over the appended pieces.
    reach(orienting);
    const std::function<void(double)> orientShare = between(orienting, smoothingFrom - 2);
    const vtkSmartPointer<vtkPolyData> oriented = orientedOutwardWithNormals(merged, cancel, orientShare);
    if (!oriented || isSet(cancel)) {
        return nullptr;
    }
    if (!smoothed) {
        // Built here from the merge on: it shares nothing with the skins handed in.
        const vtkSmartPointer<vtkPolyData> solid = oriented;
        reach(100);
        return solid;
    }
    reach(smoothingFrom);

    const vtkSmartPointer<vtkPolyData> solid = smoothRimSolid(oriented, cancel, between(smoothingFrom, 99));
    if (!solid) {
        return nullptr;
    }
    if (rim && rim->GetNumberOfCells() > 0) {
        carryRimRingsAlong(rim, pieces.rimRings, merged, solid);
    }
    reach(100);
    return solid;
}

} // namespace fendral::geometry::volume
