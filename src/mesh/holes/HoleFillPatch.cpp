#include "mesh/holes/HoleFillPatch.h"

#include "core/geometry/Vec3.h"
#include "mesh/holes/PlanarLoopTriangulation.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace fendral::mesh {

namespace {

using Point2 = std::array<double, 2>;

constexpr double kRowSpacingFactor = 0.8660254;
constexpr double kBorderClearanceFactor = 0.55;

// The loop's plane: centroid, unit Newell normal and the in-plane axes U, V with
// U x V = N, so a loop turning counter-clockwise about N is counter-clockwise in (u, v).
struct LoopFrame {
    core::Vec3 centroid{};
    core::Vec3 normal{};
    core::Vec3 u{};
    core::Vec3 v{};
    double projectedArea = 0.0;
};

bool frameOfLoop(const std::vector<core::Vec3>& loop, LoopFrame& frame)
{
    core::Vec3 newell{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const core::Vec3& p = loop[i];
        const core::Vec3& q = loop[(i + 1) % loop.size()];
        newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
        newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
        newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
        for (int axis = 0; axis < 3; ++axis) {
            frame.centroid[axis] += p[axis] / static_cast<double>(loop.size());
        }
    }
    const double twiceArea = core::length(newell);
    if (twiceArea < 1e-12) {
        return false;
    }
    frame.projectedArea = 0.5 * twiceArea;
    frame.normal = {newell[0] / twiceArea, newell[1] / twiceArea, newell[2] / twiceArea};
    const core::Vec3 auxiliary =
        std::abs(frame.normal[0]) > 0.9 ? core::Vec3{0.0, 1.0, 0.0} : core::Vec3{1.0, 0.0, 0.0};
    const core::Vec3 u = core::cross(frame.normal, auxiliary);
    const double uLength = core::length(u);
    if (uLength < 1e-12) {
        return false;
    }
    frame.u = {u[0] / uLength, u[1] / uLength, u[2] / uLength};
    frame.v = core::cross(frame.normal, frame.u);
    return true;
}

// Whether the ray from (x, y) towards +x crosses the edge from pi to pj (the even-odd rule's
// half-open count, so a ray through a corner counts it once).
bool rayCrossesEdge(double x, double y, const Point2& pi, const Point2& pj)
{
    return (pi[1] > y) != (pj[1] > y) && x < (pj[0] - pi[0]) * (y - pi[1]) / (pj[1] - pi[1] + 1e-30) + pi[0];
}

double distanceToSegment(const Point2& p, const Point2& a, const Point2& b)
{
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSquared > 1e-30) {
        t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / lengthSquared, 0.0, 1.0);
    }
    const double ex = p[0] - (a[0] + t * dx);
    const double ey = p[1] - (a[1] + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

// The loop's edges filed by the horizontal slabs their heights span, and by the square cells
// (of the clearance's side) they pass through, so that the even-odd test and the clearance
// test of a point look only at the edges that can change their answers: the answers are
// pointInPolygon2D's and those of the distance to every edge, but a hole of n border edges
// costs about n per point instead of n, and n log n to file. Holds a reference to the loop.
class LoopIndex {
public:
    LoopIndex(const std::vector<Point2>& loop, double clearance)
        : loop_(loop)
        , cell_(clearance)
    {
        fileSlabs();
        fileCells();
    }

    // pointInPolygon2D(x, y, loop).
    bool contains(double x, double y) const
    {
        const std::size_t count = loop_.size();
        if (count == 0) {
            return false;
        }
        bool inside = false;
        const std::size_t slab = slabOf(y);
        for (std::size_t k = slabStart_[slab]; k < slabStart_[slab + 1]; ++k) {
            const std::size_t i = slabEdges_[k];
            if (rayCrossesEdge(x, y, loop_[i], loop_[(i + count - 1) % count])) {
                inside = !inside;
            }
        }
        return inside;
    }

    // Whether every edge of the loop lies at least `clearance` (at most the filing's) from p.
    bool clearOfBorder(const Point2& p) const
    {
        const std::size_t count = loop_.size();
        if (cells_.empty()) {
            for (std::size_t i = 0; i < count; ++i) {
                if (distanceToSegment(p, loop_[i], loop_[(i + 1) % count]) < cell_) {
                    return false;
                }
            }
            return true;
        }
        const std::int64_t cx = cellIndex(p[0]);
        const std::int64_t cy = cellIndex(p[1]);
        for (std::int64_t x = cx - 1; x <= cx + 1; ++x) {
            for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
                const std::uint64_t key = cellKey(x, y);
                auto at = std::lower_bound(cells_.begin(), cells_.end(), std::make_pair(key, std::uint32_t{0}));
                for (; at != cells_.end() && at->first == key; ++at) {
                    const std::size_t i = at->second;
                    if (distanceToSegment(p, loop_[i], loop_[(i + 1) % count]) < cell_) {
                        return false;
                    }
                }
            }
        }
        return true;
    }

private:
    // Edge i runs from point i - 1 to point i, as pointInPolygon2D pairs them; it is filed under
    // every slab from its lower end's to its upper end's, so every edge that a horizontal line
    // at height y crosses is under y's slab.
    void fileSlabs()
    {
        const std::size_t count = loop_.size();
        if (count == 0) {
            slabStart_.assign(2, 0);
            return;
        }
        least_ = loop_[0][1];
        double most = least_;
        for (const Point2& p : loop_) {
            least_ = std::min(least_, p[1]);
            most = std::max(most, p[1]);
        }
        slabs_ = count;
        slabHeight_ = (most - least_) / static_cast<double>(slabs_);
        if (!(slabHeight_ > 0.0) || !std::isfinite(slabHeight_)) {
            slabs_ = 1;
            slabHeight_ = 1.0;
        }
        slabStart_.assign(slabs_ + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::size_t> next(slabStart_.begin(), slabStart_.end() - 1);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t j = (i + count - 1) % count;
                const std::size_t low = slabOf(std::min(loop_[i][1], loop_[j][1]));
                const std::size_t high = slabOf(std::max(loop_[i][1], loop_[j][1]));
                for (std::size_t slab = low; slab <= high; ++slab) {
                    if (pass == 0) {
                        ++slabStart_[slab + 1];
                    } else {
                        slabEdges_[next[slab]++] = i;
                    }
                }
            }
            if (pass == 0) {
                for (std::size_t slab = 0; slab < slabs_; ++slab) {
                    slabStart_[slab + 1] += slabStart_[slab];
                }
                slabEdges_.resize(slabStart_.back());
            }
        }
    }

    std::size_t slabOf(double y) const
    {
        if (!(y > least_)) {
            return 0;
        }
        const double slab = (y - least_) / slabHeight_;
        return slab >= static_cast<double>(slabs_) ? slabs_ - 1 : static_cast<std::size_t>(slab);
    }

    // Edge i (point i to point i + 1) under every cell it passes through, taken a cell wider
    // up and down against rounding; left empty (every edge then tested) when that would file
    // far more than the loop's length, as a few edges very long against the clearance would.
    void fileCells()
    {
        const std::size_t count = loop_.size();
        if (!(cell_ > 0.0) || count == 0) {
            return;
        }
        double columns = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            columns += std::abs(loop_[(i + 1) % count][0] - loop_[i][0]) / cell_ + 2.0;
        }
        if (!(columns < 64.0 * static_cast<double>(count) + 1e6)) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Point2& a = loop_[i];
            const Point2& b = loop_[(i + 1) % count];
            const double left = std::min(a[0], b[0]);
            const double right = std::max(a[0], b[0]);
            for (std::int64_t x = cellIndex(left); x <= cellIndex(right); ++x) {
                // The part of the edge within the column, by its heights at the column's sides.
                const double from = std::max(left, static_cast<double>(x) * cell_);
                const double to = std::min(right, static_cast<double>(x + 1) * cell_);
                double low = std::min(a[1], b[1]);
                double high = std::max(a[1], b[1]);
                if (right - left > 1e-300) {
                    const double slope = (b[1] - a[1]) / (b[0] - a[0]);
                    const double atFrom = a[1] + (from - a[0]) * slope;
                    const double atTo = a[1] + (to - a[0]) * slope;
                    low = std::max(low, std::min(atFrom, atTo));
                    high = std::min(high, std::max(atFrom, atTo));
                }
                for (std::int64_t y = cellIndex(low) - 1; y <= cellIndex(high) + 1; ++y) {
                    cells_.emplace_back(cellKey(x, y), static_cast<std::uint32_t>(i));
                }
            }
        }
        std::sort(cells_.begin(), cells_.end());
    }

    std::int64_t cellIndex(double coordinate) const
    {
        return static_cast<std::int64_t>(std::floor(coordinate / cell_));
    }

    static std::uint64_t cellKey(std::int64_t x, std::int64_t y)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
    }

    const std::vector<Point2>& loop_;
    double cell_;
    double least_ = 0.0;
    double slabHeight_ = 1.0;
    std::size_t slabs_ = 1;
    std::vector<std::size_t> slabStart_;
    std::vector<std::size_t> slabEdges_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> cells_;
};

// Hexagonal grid points inside the loop and at least 0.55 spacing from its border (the
// clearance the index was made for).
std::vector<Point2> interiorGridPoints(const std::vector<Point2>& loop, const LoopIndex& index, double spacing)
{
    double uMin = loop[0][0];
    double uMax = loop[0][0];
    double vMin = loop[0][1];
    double vMax = loop[0][1];
    for (const Point2& p : loop) {
        uMin = std::min(uMin, p[0]);
        uMax = std::max(uMax, p[0]);
        vMin = std::min(vMin, p[1]);
        vMax = std::max(vMax, p[1]);
    }
    const double rowSpacing = spacing * kRowSpacingFactor;
    std::vector<Point2> accepted;
    for (long row = 0;; ++row) {
        const double v = vMin + rowSpacing / 2.0 + static_cast<double>(row) * rowSpacing;
        if (!(v < vMax)) {
            break;
        }
        const double rowStart = uMin + spacing / 4.0 + (row % 2 == 1 ? spacing / 2.0 : 0.0);
        for (long column = 0;; ++column) {
            const Point2 candidate{rowStart + static_cast<double>(column) * spacing, v};
            if (!(candidate[0] < uMax)) {
                break;
            }
            if (index.contains(candidate[0], candidate[1]) && index.clearOfBorder(candidate)) {
                accepted.push_back(candidate);
            }
        }
    }
    return accepted;
}

double cross2D(const Point2& o, const Point2& a, const Point2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

bool insideTriangle2D(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    return cross2D(a, b, p) >= 0.0 && cross2D(b, c, p) >= 0.0 && cross2D(c, a, p) >= 0.0;
}

// Ear clipping of the projected loop alone (no interior points): the fallback when the
// constrained Delaunay step did not recover the loop. Empty when the projection is not a
// simple polygon.
std::vector<std::array<vtkIdType, 3>> earClippedLoop(const std::vector<Point2>& loop)
{
    std::vector<std::size_t> remaining(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        remaining[i] = i;
    }
    double signedArea = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        signedArea += cross2D({0.0, 0.0}, loop[i], loop[(i + 1) % loop.size()]);
    }
    if (signedArea < 0.0) {
        std::reverse(remaining.begin(), remaining.end());
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    std::size_t guard = 0;
    while (remaining.size() > 3 && guard < 2 * loop.size() * loop.size()) {
        ++guard;
        bool clipped = false;
        for (std::size_t i = 0; i < remaining.size() && !clipped; ++i) {
            const std::size_t prev = remaining[(i + remaining.size() - 1) % remaining.size()];
            const std::size_t ear = remaining[i];
            const std::size_t next = remaining[(i + 1) % remaining.size()];
            if (cross2D(loop[prev], loop[ear], loop[next]) <= 1e-14) {
                continue;
            }
            const bool empty = std::none_of(remaining.begin(), remaining.end(), [&](std::size_t other) {
                return other != prev && other != ear && other != next &&
                       insideTriangle2D(loop[other], loop[prev], loop[ear], loop[next]);
            });
            if (empty) {
                triangles.push_back(
                    {static_cast<vtkIdType>(prev), static_cast<vtkIdType>(ear), static_cast<vtkIdType>(next)});
                remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
        }
        if (!clipped) {
            return {};
        }
    }
    if (remaining.size() == 3) {
        triangles.push_back({static_cast<vtkIdType>(remaining[0]), static_cast<vtkIdType>(remaining[1]),
                             static_cast<vtkIdType>(remaining[2])});
    }
    return triangles;
}

// Whether the triangles form one disk bounded by exactly the loop: every loop edge (point i to
// i + 1) is used by one triangle, every other edge by two, and every interior point is used.
// A loop edge that passes through another loop point is split there, and the triangles inside
// then do not close the loop edge by edge; such a patch would leave the hole open.
bool closesLoopExactly(const std::vector<std::array<vtkIdType, 3>>& triangles, std::size_t loopSize,
                       std::size_t pointCount)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    std::vector<char> used(pointCount, 0);
    for (const auto& t : triangles) {
        for (int c = 0; c < 3; ++c) {
            const vtkIdType a = t[c];
            const vtkIdType b = t[(c + 1) % 3];
            if (a == b) {
                return false;
            }
            ++uses[{std::min(a, b), std::max(a, b)}];
            used[static_cast<std::size_t>(a)] = 1;
        }
    }
    std::size_t loopEdgesSeen = 0;
    for (const auto& [edge, count] : uses) {
        const auto a = static_cast<std::size_t>(edge.first);
        const auto b = static_cast<std::size_t>(edge.second);
        const bool loopEdge = a < loopSize && b < loopSize && (b == a + 1 || (a == 0 && b + 1 == loopSize));
        if (count != (loopEdge ? 1 : 2)) {
            return false;
        }
        loopEdgesSeen += loopEdge ? 1 : 0;
    }
    return loopEdgesSeen == loopSize && std::all_of(used.begin(), used.end(), [](char u) { return u != 0; });
}

} // namespace

bool pointInPolygon2D(double x, double y, const std::vector<std::array<double, 2>>& polygon)
{
    bool inside = false;
    const std::size_t count = polygon.size();
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        if (rayCrossesEdge(x, y, polygon[i], polygon[j])) {
            inside = !inside;
        }
    }
    return inside;
}

HoleFillPatchResult buildHoleFillPatch(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, double targetEdgeLength,
                                       vtkIdType maxInteriorPoints)
{
    if (!mesh || !mesh->GetPoints() || loop.size() < 3) {
        return HoleFillPatchResult::failure(kHoleFillTooFewPointsKey);
    }
    std::vector<core::Vec3> loopPoints;
    loopPoints.reserve(loop.size());
    for (vtkIdType id : loop) {
        if (id < 0 || id >= mesh->GetNumberOfPoints()) {
            return HoleFillPatchResult::failure(kHoleFillInvalidLoopKey);
        }
        core::Vec3 p;
        mesh->GetPoint(id, p.data());
        loopPoints.push_back(p);
    }
    LoopFrame frame;
    if (!frameOfLoop(loopPoints, frame)) {
        return HoleFillPatchResult::failure(kHoleFillFlatLoopKey);
    }
    double spacing = targetEdgeLength > 1e-9 ? targetEdgeLength : 1.0;
    if (maxInteriorPoints > 0) {
        spacing = std::max(spacing, std::sqrt(frame.projectedArea / (static_cast<double>(maxInteriorPoints) * 0.866)));
    }

    std::vector<Point2> planarLoop;
    planarLoop.reserve(loopPoints.size());
    for (const core::Vec3& p : loopPoints) {
        const core::Vec3 offset = p - frame.centroid;
        planarLoop.push_back({core::dot(offset, frame.u), core::dot(offset, frame.v)});
    }
    const LoopIndex index(planarLoop, kBorderClearanceFactor * spacing);
    const std::vector<Point2> interior = interiorGridPoints(planarLoop, index, spacing);

    std::vector<Point2> allPlanar = planarLoop;
    allPlanar.insert(allPlanar.end(), interior.begin(), interior.end());
    std::vector<std::array<vtkIdType, 3>> kept;
    for (const auto& t : constrainedLoopTriangulation(allPlanar, planarLoop.size())) {
        double cu = 0.0;
        double cv = 0.0;
        for (std::size_t corner : t) {
            cu += allPlanar[corner][0] / 3.0;
            cv += allPlanar[corner][1] / 3.0;
        }
        if (index.contains(cu, cv)) {
            kept.push_back({static_cast<vtkIdType>(t[0]), static_cast<vtkIdType>(t[1]), static_cast<vtkIdType>(t[2])});
        }
    }
    std::vector<Point2> usedInterior = interior;
    if (!closesLoopExactly(kept, planarLoop.size(), allPlanar.size())) {
        kept = earClippedLoop(planarLoop);
        usedInterior.clear();
        if (kept.empty() || !closesLoopExactly(kept, planarLoop.size(), planarLoop.size())) {
            return HoleFillPatchResult::failure(kHoleFillTriangulationFailedKey);
        }
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : kept) {
        triangles->InsertNextCell(3, t.data());
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto flags = vtkSmartPointer<vtkDoubleArray>::New();
    flags->SetName(kHoleFillInteriorArray);
    flags->SetNumberOfComponents(1);
    for (const core::Vec3& p : loopPoints) {
        points->InsertNextPoint(p.data());
        flags->InsertNextValue(0.0);
    }
    for (const Point2& q : usedInterior) {
        const core::Vec3 p{frame.centroid[0] + q[0] * frame.u[0] + q[1] * frame.v[0],
                           frame.centroid[1] + q[0] * frame.u[1] + q[1] * frame.v[1],
                           frame.centroid[2] + q[0] * frame.u[2] + q[1] * frame.v[2]};
        points->InsertNextPoint(p.data());
        flags->InsertNextValue(1.0);
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(triangles);
    patch->GetPointData()->AddArray(flags);
    return HoleFillPatchResult::success(patch);
}

} // namespace fendral::mesh
