/*
 * Finds which mesh points lie inside a closed loop drawn on the surface, and measures the arch
 * above the plantar plane within such a region. Points near the loop are labelled by side through
 * a LoopSegmentGrid, the labels are flooded over the mesh edges, and the smaller side becomes the
 * mask. The mask then selects 3 mm columns whose undersides give a robust peak and a smoothed
 * height profile along the foot, which ArchProfile::heightAt interpolates. Overloads without
 * normals compute them first; passing them in saves repeating that work.
 */
#include "geometry/insoles/ArchRegion.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace fendral::geometry::insoles {

using core::Vec3;

namespace {

Vec3 archRegionPoint(vtkPolyData* mesh, vtkIdType id)
{
    double p[3];
    mesh->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

// Axis-aligned bounds that start inverted, so the first point added sets both corners. Used as a
// cheap test before the costlier distance work.
struct Box {
    Vec3 lo{1e300, 1e300, 1e300};
    Vec3 hi{-1e300, -1e300, -1e300};
    void add(const Vec3& p)
    {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    bool contains(const Vec3& p, double grow) const
    {
        for (int a = 0; a < 3; ++a) {
            if (p[a] < lo[a] - grow || p[a] > hi[a] + grow) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

std::size_t LoopSegmentGrid::CellHash::operator()(const CellKey& k) const
{
    // Negative cell coordinates wrap to large unsigned values, which is well defined. Different
    // cells may share a hash; the map then tells them apart by comparing keys.
    const std::uint64_t h = static_cast<std::uint64_t>(k.x) * 73856093ULL ^
                            static_cast<std::uint64_t>(k.y) * 19349663ULL ^
                            static_cast<std::uint64_t>(k.z) * 83492791ULL;
    return static_cast<std::size_t>(h);
}

LoopSegmentGrid::CellKey LoopSegmentGrid::keyOf(const Vec3& p) const
{
    // Floor, not truncation: a plain cast would send both -0.5 and 0.5 to cell 0 and make the
    // cells around zero twice as wide.
    return {static_cast<std::int64_t>(std::floor(p[0] / cell_)), static_cast<std::int64_t>(std::floor(p[1] / cell_)),
            static_cast<std::int64_t>(std::floor(p[2] / cell_))};
}

// Registers each segment, including the one from the last point back to the first, in the cells
// its sample points fall into. A cell size that is not positive is replaced, since keyOf divides
// by it.
LoopSegmentGrid::LoopSegmentGrid(std::vector<Vec3> loop, double cellSize)
    : loop_(std::move(loop))
    , cell_(cellSize > 0.0 ? cellSize : 1e-3)
{
    const std::size_t n = loop_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = loop_[i];
        const Vec3& b = loop_[(i + 1) % n];
        const double len = core::distance(a, b);
        // Keeps samples at most half a cell apart: a 10 mm segment with 4 mm cells gives m = 6, a
        // step of 1.67 mm.
        const auto m = 1 + static_cast<std::int64_t>(std::floor(2.0 * len / cell_));
        for (std::int64_t k = 0; k <= m; ++k) {
            const Vec3 q = a + (b - a) * (static_cast<double>(k) / static_cast<double>(m));
            auto& list = cells_[keyOf(q)];
            // Segments are entered in ascending order, so if segment i is already in this cell it
            // is the last entry; looking at the back is enough to avoid duplicates.
            if (list.empty() || list.back() != static_cast<std::int64_t>(i)) {
                list.push_back(static_cast<std::int64_t>(i));
            }
        }
    }
}

// Searches the cell of p and its 26 neighbours, so radius must not exceed the cell size, or
// segments further away than one cell would be missed. Without a segment inside the radius, found
// stays false.
LoopHit LoopSegmentGrid::nearestWithin(const Vec3& p, double radius) const
{
    LoopHit hit;
    const std::size_t n = loop_.size();
    if (n == 0) {
        return hit;
    }
    const CellKey c = keyOf(p);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
            for (std::int64_t dz = -1; dz <= 1; ++dz) {
                const auto it = cells_.find(CellKey{c.x + dx, c.y + dy, c.z + dz});
                if (it == cells_.end()) {
                    continue;
                }
                for (const std::int64_t t : it->second) {
                    const auto at = [&](std::int64_t i) -> const Vec3& {
                        // Wraps indices in both directions: with n = 5, index -1 gives 4 and index
                        // 6 gives 1, so the segments next to the loop's start need no special
                        // case.
                        return loop_[static_cast<std::size_t>(((i % static_cast<std::int64_t>(n)) + n) % n)];
                    };
                    const Vec3& a = at(t);
                    const Vec3& b = at(t + 1);
                    const Vec3 ab = b - a;
                    const double l2 = core::dot(ab, ab);
                    // A segment of no length has no direction to project onto; its start point is
                    // used instead.
                    double s = l2 > 1e-18 ? core::dot(p - a, ab) / l2 : 0.0;
                    s = std::clamp(s, 0.0, 1.0);
                    const Vec3 q = a + ab * s;
                    const double d = core::distance(p, q);
                    if (d <= radius && (!hit.found || d < hit.distance)) {
                        hit.found = true;
                        hit.distance = d;
                        hit.closest = q;
                        // At a vertex the two adjoining segments are equally near, so the tangent
                        // is the chord between the vertex's neighbours. Both segments yield the
                        // same chord, which makes the side found in regionMaskFromLoop independent
                        // of which one was met first.
                        hit.tangent = s <= 0.0 ? at(t + 1) - at(t - 1) : s >= 1.0 ? at(t + 2) - at(t) : ab;
                    }
                }
            }
        }
    }
    return hit;
}

// The loop is closed implicitly by wrapping from last to first, so a repeated first point at the
// end would add a segment of no length and inflate the point count tested against 3.
std::vector<Vec3> dropClosingDuplicates(std::vector<Vec3> loop)
{
    while (loop.size() >= 2 && core::distance(loop.back(), loop.front()) < 1e-9) {
        loop.pop_back();
    }
    return loop;
}

vtkSmartPointer<vtkDataArray> surfacePointNormals(vtkPolyData* mesh, bool consistency)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips() == 0) {
        return nullptr;
    }
    vtkNew<vtkPolyData> copy;
    copy->ShallowCopy(mesh);
    vtkNew<vtkPointData> pointData;
    pointData->ShallowCopy(mesh->GetPointData());
    // Existing normals are dropped from a separate attribute set, so the caller's mesh keeps its
    // own while the copy shares its other arrays.
    pointData->SetNormals(nullptr);
    copy->GetPointData()->ShallowCopy(pointData);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(copy);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, and the normals could then no longer be
    // indexed by the mesh's point ids. The tuple count check below relies on the same match.
    normals->SplittingOff();
    normals->SetConsistency(consistency);
    normals->Update();
    vtkDataArray* out = normals->GetOutput()->GetPointData()->GetNormals();
    if (!out || out->GetNumberOfTuples() != mesh->GetNumberOfPoints()) {
        return nullptr;
    }
    return out;
}

// Grows outward from the points labelled side through unlabelled points (0) and stops at those
// labelled -side. Along a chain labelled 1, 0, 0, -1, side 1 takes the first three points.
// Membership is set when a point is pushed, so no point enters the stack twice. count may be null.
PointMask floodSide(const std::vector<std::int8_t>& labels, const mesh::PointAdjacency& adjacency, int side,
                    std::int64_t* count)
{
    PointMask member(labels.size(), 0);
    std::vector<std::int64_t> stack;
    std::int64_t members = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == side) {
            member[i] = 1;
            ++members;
            stack.push_back(static_cast<std::int64_t>(i));
        }
    }
    while (!stack.empty()) {
        const auto p = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        for (std::int64_t k = adjacency.offsets[p]; k < adjacency.offsets[p + 1]; ++k) {
            const auto q = static_cast<std::size_t>(adjacency.neighbours[static_cast<std::size_t>(k)]);
            if (!member[q] && labels[q] != -side) {
                member[q] = 1;
                ++members;
                stack.push_back(static_cast<std::int64_t>(q));
            }
        }
    }
    if (count) {
        *count = members;
    }
    return member;
}

PointMask regionMaskFromLoop(vtkPolyData* mesh, const std::vector<Vec3>& rawLoop)
{
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    if (n == 0 || dropClosingDuplicates(rawLoop).size() < 3) {
        return PointMask(static_cast<std::size_t>(n), 0);
    }
    const vtkSmartPointer<vtkDataArray> normals = surfacePointNormals(mesh, true);
    return regionMaskFromLoop(mesh, rawLoop, normals, mesh::buildPointAdjacency(mesh));
}

// Labels the points near the loop by side, floods both sides and returns the smaller. The mask has
// one entry per mesh point and is all zero when the loop has under three distinct points, the
// normals do not fit the mesh, or the loop fails to separate two sides.
PointMask regionMaskFromLoop(vtkPolyData* mesh, const std::vector<Vec3>& rawLoop, vtkDataArray* normals,
                             const mesh::PointAdjacency& adjacency)
{
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    PointMask zero(static_cast<std::size_t>(n), 0);
    const std::vector<Vec3> loop = dropClosingDuplicates(rawLoop);
    if (n == 0 || loop.size() < 3 || !normals || normals->GetNumberOfTuples() != n) {
        return zero;
    }
    Box box;
    for (const Vec3& p : loop) {
        box.add(p);
    }
    double longest = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        const Vec3 p = archRegionPoint(mesh, i);
        if (!box.contains(p, 2.0)) {
            continue;
        }
        for (std::int64_t k = adjacency.offsets[static_cast<std::size_t>(i)];
             k < adjacency.offsets[static_cast<std::size_t>(i) + 1]; ++k) {
            longest = std::max(
                longest, core::distance(p, archRegionPoint(mesh, adjacency.neighbours[static_cast<std::size_t>(k)])));
        }
    }
    // The band around the loop must be wider than the longest nearby edge: both ends of an edge
    // crossing the loop are then close enough to be labelled, and the flood cannot step across
    // unnoticed. An edge of 3 mm gives 4.5 mm; short edges fall back to 2 mm.
    double r = 1.5 * longest;
    if (r <= 2.0) {
        r = 2.0;
    }
    const LoopSegmentGrid grid(loop, r);
    std::vector<std::int8_t> labels(static_cast<std::size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i) {
        const Vec3 p = archRegionPoint(mesh, i);
        if (!box.contains(p, r)) {
            continue;
        }
        const LoopHit hit = grid.nearestWithin(p, r);
        if (!hit.found) {
            continue;
        }
        double nv[3];
        normals->GetTuple(i, nv);
        // The cross product points to the left of the loop's direction, seen with the normal
        // toward the viewer. With normal (0, 0, 1) and tangent (1, 0, 0) it is (0, 1, 0), so a
        // point 2 mm off in +y gets s = 2 and label 1.
        const double s = core::dot(core::cross(Vec3{nv[0], nv[1], nv[2]}, hit.tangent), p - hit.closest);
        labels[static_cast<std::size_t>(i)] = s >= 0.0 ? 1 : -1;
    }
    std::int64_t countA = 0;
    std::int64_t countB = 0;
    PointMask a = floodSide(labels, adjacency, 1, &countA);
    PointMask b = floodSide(labels, adjacency, -1, &countB);
    if (countA == 0 || countB == 0) {
        return zero;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A point reached from both sides means the labelled band has a gap, so inside and outside
        // cannot be told apart.
        if (a[i] && b[i]) {
            return zero;
        }
    }
    // Which label is inside depends on the loop's winding and the normals' overall sign, so the
    // side with fewer points is taken as the region.
    return countB < countA ? b : a;
}

std::vector<ArchColumnSample> sampleArchColumns(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask)
{
    const vtkSmartPointer<vtkDataArray> normals = mesh ? surfacePointNormals(mesh, true) : nullptr;
    return sampleArchColumns(mesh, frame, mask, normals);
}

// Keeps the lowest masked point of each 3 by 3 mm column, then drops the columns whose lowest
// point does not belong to a surface facing down. The heights are measured from the frame's
// plantar plane.
std::vector<ArchColumnSample> sampleArchColumns(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask,
                                                vtkDataArray* normals)
{
    std::vector<ArchColumnSample> out;
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    if (n == 0 || mask.size() != static_cast<std::size_t>(n)) {
        return out;
    }
    struct Column {
        std::int64_t bin;
        double height;
        double facing;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, Column> columns;
    for (vtkIdType i = 0; i < n; ++i) {
        if (!mask[static_cast<std::size_t>(i)]) {
            continue;
        }
        const Vec3 local = frame.toFrame(archRegionPoint(mesh, i));
        // Floor keeps bins uniform across zero: local (7.5, -1) falls into bins 2 and -1.
        const auto fb = static_cast<std::int64_t>(std::floor(local[0] / 3.0));
        const auto mb = static_cast<std::int64_t>(std::floor(local[1] / 3.0));
        double facing = 1.0;
        if (normals) {
            double nv[3];
            normals->GetTuple(i, nv);
            facing = core::dot(Vec3{nv[0], nv[1], nv[2]}, frame.up);
        }
        const auto [it, inserted] = columns.try_emplace({fb, mb}, Column{fb, local[2], facing});
        if (!inserted && local[2] < it->second.height) {
            it->second = Column{fb, local[2], facing};
        }
    }
    int down = 0;
    int up = 0;
    for (const auto& [key, c] : columns) {
        if (c.facing <= -0.6) {
            ++down;
        } else if (c.facing >= 0.6) {
            ++up;
        }
    }
    // The normals' overall sign is unknown, so the majority of clearly vertical columns decides
    // it. With no normals each facing is 1, the sign becomes -1, and every column passes the test
    // below.
    const double g = up > down ? -1.0 : 1.0;
    for (const auto& [key, c] : columns) {
        if (g * c.facing <= -0.6) {
            out.push_back({c.bin, c.height});
        }
    }
    return out;
}

std::optional<double> robustPeakHeight(const std::vector<ArchColumnSample>& samples)
{
    if (samples.size() < 3) {
        return std::nullopt;
    }
    std::vector<double> heights;
    heights.reserve(samples.size());
    for (const ArchColumnSample& s : samples) {
        heights.push_back(s.height);
    }
    std::sort(heights.begin(), heights.end());
    // Skips up to two of the highest samples as possible outliers: 40 samples use the maximum, 60
    // the second highest, 100 or more the third highest.
    const std::size_t k = std::min<std::size_t>(heights.size() / 50, 2);
    const double v = heights[heights.size() - 1 - k];
    if (v < 0.5) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> measureArchHeight(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask)
{
    return robustPeakHeight(sampleArchColumns(mesh, frame, mask));
}

ArchProfile buildArchProfile(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask, double amount,
                             double blend)
{
    const vtkSmartPointer<vtkDataArray> normals = mesh ? surfacePointNormals(mesh, true) : nullptr;
    return buildArchProfile(mesh, frame, mask, amount, blend, normals);
}

// Derives the apex, the capped amount and the blend width, then a height curve over 3 mm forward
// bins. When no peak can be measured the apex is taken as 15 mm and binHeights stays empty, so
// heightAt returns the apex height everywhere.
ArchProfile buildArchProfile(vtkPolyData* mesh, const FootFrame& frame, const PointMask& mask, double amount,
                             double blend, vtkDataArray* normals)
{
    ArchProfile profile;
    const std::vector<ArchColumnSample> samples = sampleArchColumns(mesh, frame, mask, normals);
    const std::optional<double> peak = robustPeakHeight(samples);
    profile.apexMeasured = peak.has_value();
    profile.apexHeight = peak.value_or(15.0);
    const double ceiling = 0.9 * profile.apexHeight;
    // Only fills are capped: with an apex of 15 mm a request for 20 becomes 13.5, while a negative
    // amount passes unchanged.
    profile.effectiveAmount = amount <= ceiling ? amount : ceiling;
    profile.clamped = amount > ceiling + 1e-9;
    // At least twice the effective amount, so a strong change fades over a proportionally longer
    // height; never below 2 mm, as the width is used as a divisor.
    profile.blendWidth = std::max({blend, 2.0 * std::abs(profile.effectiveAmount), 2.0});
    if (!profile.apexMeasured) {
        return profile;
    }
    std::int64_t lo = samples.front().forwardBin;
    std::int64_t hi = lo;
    for (const ArchColumnSample& s : samples) {
        lo = std::min(lo, s.forwardBin);
        hi = std::max(hi, s.forwardBin);
    }
    const auto count = static_cast<std::size_t>(hi - lo + 1);
    // -1 marks a bin without samples. A bin whose heights all lie below the plantar plane also
    // stays negative and is filled like an empty one.
    std::vector<double> bins(count, -1.0);
    for (const ArchColumnSample& s : samples) {
        double& b = bins[static_cast<std::size_t>(s.forwardBin - lo)];
        b = std::max(b, std::min(s.height, profile.apexHeight));
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (bins[i] >= 0.0) {
            continue;
        }
        for (std::size_t d = 1; d < count; ++d) {
            if (i >= d && bins[i - d] >= 0.0) {
                // Bins filled earlier in this pass count as filled, so a gap takes the height
                // behind it throughout: 4, -1, -1, 10 becomes 4, 4, 4, 10. Only bins ahead of the
                // first filled one look forward.
                bins[i] = bins[i - d];
                break;
            }
            if (i + d < count && bins[i + d] >= 0.0) {
                bins[i] = bins[i + d];
                break;
            }
        }
    }
    const double sigma = 2.0;
    const int radius = 6;
    std::vector<double> out(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        double weights = 0.0;
        for (int k = -radius; k <= radius; ++k) {
            // Past either end the end bin is repeated, so the curve does not sag toward zero
            // there.
            const auto j = static_cast<std::size_t>(
                std::clamp<std::int64_t>(static_cast<std::int64_t>(i) + k, 0, static_cast<std::int64_t>(count) - 1));
            const double w = std::exp(-static_cast<double>(k * k) / (2.0 * sigma * sigma));
            sum += w * std::max(bins[j], 0.0);
            weights += w;
        }
        out[i] = sum / weights;
    }
    profile.firstBin = lo;
    const double mx = *std::max_element(out.begin(), out.end());
    if (mx > 1e-6) {
        for (double& v : out) {
            // Smoothing lowers the maximum; the scaling puts it back at the apex height. With an
            // apex of 20 and a smoothed maximum of 16, each bin is multiplied by 1.25.
            v *= profile.apexHeight / mx;
        }
        profile.binHeights = std::move(out);
    }
    return profile;
}

double ArchProfile::heightAt(double x) const
{
    if (binHeights.empty()) {
        return apexHeight;
    }
    const double last = static_cast<double>(binHeights.size() - 1);
    // Bin values stand for bin centres, hence the 0.5. With firstBin = 10, x = 34.5 gives u = 1,
    // exactly the second bin, and x = 33 gives 0.5, halfway between the first two. Beyond the ends
    // the end value holds.
    const double u = std::clamp(x / 3.0 - static_cast<double>(firstBin) - 0.5, 0.0, last);
    const auto i = static_cast<std::size_t>(std::floor(u));
    const std::size_t j = std::min(i + 1, binHeights.size() - 1);
    return binHeights[i] + (u - static_cast<double>(i)) * (binHeights[j] - binHeights[i]);
}

} // namespace fendral::geometry::insoles
