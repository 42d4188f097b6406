/*
 * Sorts the triangles of a mesh into cubic bins so that a nearest-point or first-crossing query
 * tests only those listed near it. The constructor copies the corners and mesh cell ids, chooses
 * the bin size and lists each triangle in the bins its bounding box touches. The queries visit the
 * bins within reach and hand their triangles to gridClosestOnTriangle or hitTriangle. They are
 * const and read the copies, not the mesh. A grid without triangles answers false to both.
 */
#include "geometry/helmet/ShellTriangleGrid.h"

#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::tools::helmet::validation {

namespace {

constexpr double kGridTrianglesPerBin = 16.0;
constexpr double kGridMaxBinsPerTriangle = 4.0;
constexpr int kGridMaxBinsPerAxis = 512;

// The point of triangle (a, b, c) nearest to p, by the region of p against its vertices,
// edges and face.
std::array<double, 3> gridClosestOnTriangle(const double p[3], const double* a, const double* b, const double* c)
{
    auto sub = [](const double* u, const double* v) {
        return std::array<double, 3>{u[0] - v[0], u[1] - v[1], u[2] - v[2]};
    };
    auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    auto along = [](const double* origin, const std::array<double, 3>& e1, double s, const std::array<double, 3>& e2,
                    double t) {
        return std::array<double, 3>{origin[0] + s * e1[0] + t * e2[0], origin[1] + s * e1[1] + t * e2[1],
                                     origin[2] + s * e1[2] + t * e2[2]};
    };
    const auto ab = sub(b, a);
    const auto ac = sub(c, a);
    const auto ap = sub(p, a);
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return {a[0], a[1], a[2]};
    }
    const auto bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        return {b[0], b[1], b[2]};
    }
    // vc, vb and va are the weights of c, b and a before scaling to a sum of 1. One that is not
    // positive puts the projection of p on or beyond the opposite edge.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 is 4 and d3 is -12, so
        // the share along ab is 4 / 16 and the nearest point (1,0,0).
        return along(a, ab, d1 / (d1 - d3), ac, 0.0);
    }
    const auto cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        return {c[0], c[1], c[2]};
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        return along(a, ab, 0.0, ac, d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        const auto bc = sub(c, b);
        return along(b, bc, w, bc, 0.0);
    }
    const double sum = va + vb + vc;
    if (sum == 0.0) { // degenerate triangle: its first corner stands for it
        return {a[0], a[1], a[2]};
    }
    return along(a, ab, vb / sum, ac, vc / sum);
}

} // namespace

ShellTriangleGrid::ShellTriangleGrid(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPolys() || mesh->GetNumberOfPoints() == 0) {
        return;
    }
    // Cell ids number vertices and lines before polygons: with 2 vertices and 3 lines the first
    // polygon is cell 5. The counter also advances over polygons that are not triangles, so the
    // stored ids stay those of the mesh.
    vtkIdType cellId = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
    fendral::mesh::forEachCell(mesh->GetPolys(), [&](vtkIdType size, const vtkIdType* ids) {
        if (size == 3) {
            for (int k = 0; k < 3; ++k) {
                double p[3];
                mesh->GetPoint(ids[k], p);
                // Nine values per triangle, so triangle t starts at 9 * t; cellIds_ runs parallel
                // to it.
                corners_.insert(corners_.end(), p, p + 3);
            }
            cellIds_.push_back(cellId);
        }
        ++cellId;
    });
    const std::size_t triangleCount = cellIds_.size();
    if (triangleCount == 0) {
        return;
    }

    double bounds[6];
    mesh->GetBounds(bounds);
    const double extent[3] = {bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]};
    const double largest = std::max({extent[0], extent[1], extent[2], 1e-9});
    // Cubic bins that a sheet of the surface crosses with about kGridTrianglesPerBin triangles,
    // with no more than kGridMaxBinsPerTriangle bins per triangle in all.
    double area = 0.0;
    for (std::size_t t = 0; t < triangleCount; ++t) {
        const double* p = &corners_[9 * t];
        const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
        const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
        area += 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) + std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                                std::pow(u[0] * v[1] - u[1] * v[0], 2));
    }
    const double pad = 1e-6 * largest;
    // A bin face gets the area of 16 average triangles: 10000 triangles over 20000 mm2 average 2
    // mm2, giving a side of sqrt(32), about 5.7. The second term holds the longest axis to about
    // kGridMaxBinsPerAxis bins.
    binSize_ = std::max({std::sqrt(kGridTrianglesPerBin * area / static_cast<double>(triangleCount)),
                         largest / kGridMaxBinsPerAxis, 1e-9});
    double volume = 1.0;
    for (double e : extent) {
        volume *= e + 2 * pad + binSize_;
    }
    // With 1000 triangles and a volume of 500000 the side becomes at least the cube root of 500000
    // / 4000, which is 5. Without this step small triangles spread through a large box would cost
    // memory for mostly empty bins.
    binSize_ = std::max(binSize_, std::cbrt(volume / (kGridMaxBinsPerTriangle * static_cast<double>(triangleCount))));
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = bounds[2 * axis] - pad;
        dims_[axis] =
            std::clamp(static_cast<int>(std::ceil((extent[axis] + 2 * pad) / binSize_)), 1, kGridMaxBinsPerAxis);
    }
    const auto binCount = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];

    // Takes the bins under the triangle's bounding box, which may include some the triangle itself
    // misses. That costs a few extra tests in the queries; the clamp puts coordinates past the rim
    // into the outermost bin.
    auto binRange = [this](const double* tri, int axis, int& low, int& high) {
        const double lo = std::min({tri[axis], tri[3 + axis], tri[6 + axis]});
        const double hi = std::max({tri[axis], tri[3 + axis], tri[6 + axis]});
        low = std::clamp(static_cast<int>(std::floor((lo - origin_[axis]) / binSize_)), 0, dims_[axis] - 1);
        high = std::clamp(static_cast<int>(std::floor((hi - origin_[axis]) / binSize_)), 0, dims_[axis] - 1);
    };
    // Two passes over the triangles' bin boxes: count, then fill.
    binStart_.assign(binCount + 1, 0);
    // Pass 0 counts bin b in slot b + 1, so the running sum turns counts 2, 0, 3 into starts 0, 2,
    // 2, 5: bin b owns the entries from binStart_[b] up to binStart_[b + 1]. Both passes must
    // compute the same ranges, or the second would write into a neighbour's entries.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int64_t> cursor;
        if (pass == 1) {
            for (std::size_t b = 0; b < binCount; ++b) {
                binStart_[b + 1] += binStart_[b];
            }
            binTriangles_.resize(static_cast<std::size_t>(binStart_[binCount]));
            cursor.assign(binStart_.begin(), binStart_.end() - 1);
        }
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const double* tri = &corners_[9 * t];
            int low[3];
            int high[3];
            for (int axis = 0; axis < 3; ++axis) {
                binRange(tri, axis, low[axis], high[axis]);
            }
            for (int z = low[2]; z <= high[2]; ++z) {
                for (int y = low[1]; y <= high[1]; ++y) {
                    for (int x = low[0]; x <= high[0]; ++x) {
                        // x runs fastest: dims 10 by 20 and bin (3, 2, 1) give (1 * 20 + 2) * 10 +
                        // 3 = 223. Both queries repeat this formula and have to change with it.
                        const std::size_t bin = (static_cast<std::size_t>(z) * dims_[1] + y) * dims_[0] + x;
                        if (pass == 0) {
                            ++binStart_[bin + 1];
                        } else {
                            binTriangles_[static_cast<std::size_t>(cursor[bin]++)] = static_cast<std::int32_t>(t);
                        }
                    }
                }
            }
        }
    }
}

// t is a fraction of the segment, not a length, and can be written even when the result is false,
// so it may be read only on true. Triangles count from either side.
bool ShellTriangleGrid::hitTriangle(std::int64_t triangle, const double from[3], const double direction[3],
                                    double& t) const
{
    // Moller-Trumbore against the segment from + s * direction, s in [0, 1].
    const double* p0 = &corners_[9 * static_cast<std::size_t>(triangle)];
    const double e1[3] = {p0[3] - p0[0], p0[4] - p0[1], p0[5] - p0[2]};
    const double e2[3] = {p0[6] - p0[0], p0[7] - p0[1], p0[8] - p0[2]};
    const double pv[3] = {direction[1] * e2[2] - direction[2] * e2[1], direction[2] * e2[0] - direction[0] * e2[2],
                          direction[0] * e2[1] - direction[1] * e2[0]};
    const double det = e1[0] * pv[0] + e1[1] * pv[1] + e1[2] * pv[2];
    const double scale =
        std::sqrt((e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]) * (e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]) *
                  (direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]));
    // Measured against the product of the three lengths, so the test for a segment parallel to the
    // triangle does not depend on units or triangle size. Edges or segments of zero length end
    // here too.
    if (std::abs(det) <= 1e-12 * scale || scale == 0.0) {
        return false;
    }
    const double inverse = 1.0 / det;
    const double s[3] = {from[0] - p0[0], from[1] - p0[1], from[2] - p0[2]};
    const double u = (s[0] * pv[0] + s[1] * pv[1] + s[2] * pv[2]) * inverse;
    constexpr double edgeSlack = 1e-9;
    // Without the slack, rounding could let a segment slip between two triangles at their common
    // edge.
    if (u < -edgeSlack || u > 1.0 + edgeSlack) {
        return false;
    }
    const double qv[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (direction[0] * qv[0] + direction[1] * qv[1] + direction[2] * qv[2]) * inverse;
    if (v < -edgeSlack || u + v > 1.0 + edgeSlack) {
        return false;
    }
    t = (e2[0] * qv[0] + e2[1] * qv[1] + e2[2] * qv[2]) * inverse;
    return t >= 0.0 && t <= 1.0;
}

bool ShellTriangleGrid::closestWithin(const double p[3], double radius, Closest& closest) const
{
    // The negated comparison refuses a NaN radius as well. Zero is allowed and finds points on the
    // surface itself.
    if (cellIds_.empty() || !(radius >= 0.0)) {
        return false;
    }
    int low[3];
    int high[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = std::floor((p[axis] - radius - origin_[axis]) / binSize_);
        const double hi = std::floor((p[axis] + radius - origin_[axis]) / binSize_);
        if (hi < 0.0 || lo >= dims_[axis]) {
            return false;
        }
        // Limited as doubles before the conversion, so a very large radius cannot overflow the
        // int.
        low[axis] = static_cast<int>(std::max(lo, 0.0));
        high[axis] = static_cast<int>(std::min(hi, static_cast<double>(dims_[axis] - 1)));
    }
    double best = radius * radius;
    std::int64_t bestTriangle = -1;
    std::array<double, 3> bestPoint{};
    // Squared distance from p to the slab of bins index along an axis.
    auto gap2 = [this, p](int axis, int index) {
        // With origin 0 and bins of 5, bin 2 spans 10 to 15: p at 7 gives 9 and p at 12 gives 0.
        // The three axes add up to the squared distance from p to the bin.
        const double lo = origin_[axis] + index * binSize_;
        const double d = p[axis] < lo ? lo - p[axis] : std::max(0.0, p[axis] - (lo + binSize_));
        return d * d;
    };
    for (int z = low[2]; z <= high[2]; ++z) {
        const double dz2 = gap2(2, z);
        for (int y = low[1]; y <= high[1]; ++y) {
            const double dy2 = dz2 + gap2(1, y);
            for (int x = low[0]; x <= high[0]; ++x) {
                // Bins farther than the best point so far cannot hold a nearer one.
                if (dy2 + gap2(0, x) > best) {
                    continue;
                }
                const std::size_t bin = (static_cast<std::size_t>(z) * dims_[1] + y) * dims_[0] + x;
                for (std::int64_t k = binStart_[bin]; k < binStart_[bin + 1]; ++k) {
                    const std::int32_t triangle = binTriangles_[static_cast<std::size_t>(k)];
                    const double* corner = &corners_[9 * static_cast<std::size_t>(triangle)];
                    const auto q = gridClosestOnTriangle(p, corner, corner + 3, corner + 6);
                    const double d2 =
                        (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
                    // Strictly nearer only: a triangle met again in a later bin, or a tie,
                    // keeps the first one found.
                    if (d2 < best || (bestTriangle < 0 && d2 <= best)) {
                        // Until a triangle is found best is the squared radius, so one exactly at
                        // the radius is accepted: radius 3 with d2 = 9 passes.
                        best = d2;
                        bestTriangle = triangle;
                        bestPoint = q;
                    }
                }
            }
        }
    }
    if (bestTriangle < 0) {
        return false;
    }
    closest.point = bestPoint;
    closest.distance2 = best;
    closest.cell = cellIds_[static_cast<std::size_t>(bestTriangle)];
    return true;
}

bool ShellTriangleGrid::firstHit(const double from[3], const double to[3], Hit& hit) const
{
    if (cellIds_.empty()) {
        return false;
    }
    // Left unnormalised, so that enter, leave, next and the hit's t are all fractions of the
    // segment, 0 at from and 1 at to.
    const double direction[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // Clip the segment to the grid's box (slab test).
    double enter = 0.0;
    double leave = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = origin_[axis];
        const double high = origin_[axis] + dims_[axis] * binSize_;
        // The segment runs along this pair of faces: it is between them over its whole length or
        // misses the box, and the division is avoided.
        if (std::abs(direction[axis]) < 1e-300) {
            if (from[axis] < low || from[axis] > high) {
                return false;
            }
            continue;
        }
        double t0 = (low - from[axis]) / direction[axis];
        double t1 = (high - from[axis]) / direction[axis];
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    if (enter > leave) {
        return false;
    }

    // Walk the bins along the segment (Amanatides-Woo) from the entry point.
    int cell[3];
    int step[3];
    double next[3];
    double delta[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double start = from[axis] + enter * direction[axis];
        cell[axis] = std::clamp(static_cast<int>(std::floor((start - origin_[axis]) / binSize_)), 0, dims_[axis] - 1);
        if (direction[axis] > 0.0) {
            step[axis] = 1;
            // next is where the segment leaves the current bin on this axis and delta the step per
            // bin. With origin 0, bins of 5, from 2 and direction 20, next is 3 / 20 = 0.15 and
            // delta 0.25.
            next[axis] = (origin_[axis] + (cell[axis] + 1) * binSize_ - from[axis]) / direction[axis];
            delta[axis] = binSize_ / direction[axis];
        } else if (direction[axis] < 0.0) {
            step[axis] = -1;
            next[axis] = (origin_[axis] + cell[axis] * binSize_ - from[axis]) / direction[axis];
            delta[axis] = -binSize_ / direction[axis];
        } else {
            step[axis] = 0;
            // Infinity keeps the walk from stepping along this axis. When from equals to, all
            // three are infinite and the loop ends after its one bin.
            next[axis] = std::numeric_limits<double>::infinity();
            delta[axis] = std::numeric_limits<double>::infinity();
        }
    }
    double best = std::numeric_limits<double>::infinity();
    std::int64_t bestTriangle = -1;
    while (true) {
        const std::size_t bin = (static_cast<std::size_t>(cell[2]) * dims_[1] + cell[1]) * dims_[0] + cell[0];
        for (std::int64_t k = binStart_[bin]; k < binStart_[bin + 1]; ++k) {
            const std::int32_t triangle = binTriangles_[static_cast<std::size_t>(k)];
            double t = 0.0;
            if (hitTriangle(triangle, from, direction, t) && t < best) {
                best = t;
                bestTriangle = triangle;
            }
        }
        const int axis = next[0] < next[1] ? (next[0] < next[2] ? 0 : 2) : (next[1] < next[2] ? 1 : 2);
        // A triangle listed in this bin may be crossed only in a later one. Such a hit waits in
        // best: found at 0.3 while the bin ends at 0.15, it stands once the walk reaches a bin
        // ending at 0.3 or beyond, unless a nearer one turns up.
        const double binExit = next[axis];
        // A hit within this bin's stretch of the segment cannot be beaten by a later bin.
        if (best <= binExit || binExit > leave) {
            break;
        }
        cell[axis] += step[axis];
        if (cell[axis] < 0 || cell[axis] >= dims_[axis]) {
            break;
        }
        next[axis] += delta[axis];
    }
    if (bestTriangle < 0) {
        return false;
    }
    // Like closest in closestWithin, hit is written only on success and keeps its former content
    // otherwise.
    hit.t = best;
    hit.cell = cellIds_[static_cast<std::size_t>(bestTriangle)];
    for (int axis = 0; axis < 3; ++axis) {
        hit.point[static_cast<std::size_t>(axis)] = from[axis] + best * direction[axis];
    }
    return true;
}

} // namespace fendral::tools::helmet::validation
