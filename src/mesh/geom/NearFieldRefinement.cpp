/*
 * Refines the triangles of a surface around the sign changes of a scalar field, level by level,
 * and returns the result as a new polydata. Each level evaluates the field at the points added
 * since the last one, marks the triangles that a sign change crosses or that may hide a small
 * sphere, and splits them and their neighbours at shared edge midpoints. Points are only appended,
 * so ids and the values stored under them hold through all levels. The stop flag is polled along
 * the way, and once it is seen set the result is given up.
 */
#include "mesh/geom/NearFieldRefinement.h"

#include "mesh/holes/CellPointIteration.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_map>

namespace fendral::mesh::geom {

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<std::int64_t, 3>;

// A null flag means that the work cannot be stopped. Relaxed order is enough because no data is
// handed over through the flag; the workers' results become visible through join.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Left squared so that lengths compare without a root; the other side of the comparison must be
// squared too.
double squaredDistance(const Point& a, const Point& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

Point midpoint(const Point& a, const Point& b)
{
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

// Rounds down rather than towards zero, so that cells keep one width across the origin: with a
// cell of 4, the coordinate -1 falls in cell -1 and 1 in cell 0. The negated range test also
// catches NaN, whose conversion to an integer is undefined.
std::int32_t cellIndex(double coordinate, double cell)
{
    const double index = std::floor(coordinate / cell);
    if (!(index >= std::numeric_limits<std::int32_t>::min() && index <= std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(index);
}

// The products wrap in unsigned arithmetic, negative indexes included. Different cells may share a
// key, so a bucket can hold spheres from elsewhere and its reader must test the real distance.
std::uint32_t cellKey(std::int32_t ix, std::int32_t iy, std::int32_t iz)
{
    return (static_cast<std::uint32_t>(ix) * 73856093u) ^ (static_cast<std::uint32_t>(iy) * 19349663u) ^
           (static_cast<std::uint32_t>(iz) * 83492791u);
}

// Both directions of an edge give one key, so two triangles that walk it in opposite ways find the
// same midpoint: 7 to 3 and 3 to 7 both put 3 in the upper half and 7 in the lower. Keys stay
// distinct for ids below 2^32.
std::uint64_t edgeKey(std::int64_t a, std::int64_t b)
{
    const auto low = static_cast<std::uint64_t>(std::min(a, b));
    const auto high = static_cast<std::uint64_t>(std::max(a, b));
    return (low << 32) ^ high;
}

// Zero belongs to the non-negative side: values 0, 2 and 5 show no sign change, values 0, 2 and -1
// do.
bool negative(double value)
{
    return value < 0.0;
}

// The sphere hash of one pass: cell key to the spheres whose centre lies in that cell.
class SphereHash {
public:
    SphereHash(const std::vector<GuardSphere>& spheres, double cell)
        : spheres_(spheres)
        , cell_(cell)
    {
        for (std::size_t i = 0; i < spheres.size(); ++i) {
            const double* c = spheres[i].centre;
            buckets_[cellKey(cellIndex(c[0], cell), cellIndex(c[1], cell), cellIndex(c[2], cell))].push_back(i);
        }
    }

    // Whether a sphere near C may hide inside the triangle of circumradius-like size R.
    bool mayHideAFeature(const Point& centroid, double reach) const
    {
        // Looking one cell to each side is enough because the caller makes the cell at least the
        // longest edge plus the largest radius, and reach is never longer than that edge. A sphere
        // that passes the distance test below therefore has its centre in one of these 27 cells.
        const std::int32_t ix = cellIndex(centroid[0], cell_);
        const std::int32_t iy = cellIndex(centroid[1], cell_);
        const std::int32_t iz = cellIndex(centroid[2], cell_);
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto bucket = buckets_.find(cellKey(ix + dx, iy + dy, iz + dz));
                    if (bucket == buckets_.end()) {
                        continue;
                    }
                    for (const std::size_t i : bucket->second) {
                        const GuardSphere& sphere = spheres_[i];
                        const Point centre{sphere.centre[0], sphere.centre[1], sphere.centre[2]};
                        // The sphere must be small against the triangle and must meet the ball of
                        // size reach around the centroid. With reach 3, a sphere of radius 2
                        // counts up to a distance of 5, while one of radius 4 is passed over, as 3
                        // is not above 0.75 * 4.
                        if (reach > 0.75 * sphere.radius &&
                            (reach + sphere.radius) * (reach + sphere.radius) >= squaredDistance(centroid, centre)) {
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    }

private:
    // Held by reference and indexed by the buckets, so the list must outlive the hash and stay
    // unchanged.
    const std::vector<GuardSphere>& spheres_;
    double cell_;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> buckets_;
};

// Replaces every triangle by its pieces once the marked triangles' edges have midpoints,
// keeping each triangle's orientation.
// Triangles the serial passes handle between two looks at the stop flag.
constexpr std::size_t kStopStride = 16384;

// False once cancel is set (result and points are then partial).
bool splitAlongMidpoints(const std::vector<Triangle>& triangles, const std::vector<char>& marked,
                         std::vector<Point>& points, std::vector<Triangle>& result, const std::atomic<bool>* cancel)
{
    std::unordered_map<std::uint64_t, std::int64_t> midpointOf;
    // Flags the corners of marked triangles. Its size is taken before midpoints are appended,
    // which is enough because the input triangles refer to the older points.
    std::vector<char> touched(points.size(), 0);
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (t % kStopStride == 0 && cancelled(cancel)) {
            return false;
        }
        if (!marked[t]) {
            continue;
        }
        const Triangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k) {
            const std::int64_t a = tri[k];
            const std::int64_t b = tri[(k + 1) % 3];
            touched[static_cast<std::size_t>(a)] = 1;
            // The size of points is the id the midpoint will get. The point is appended on the
            // first visit of the edge alone, so ids and positions stay in step.
            const auto [entry, inserted] = midpointOf.emplace(edgeKey(a, b), static_cast<std::int64_t>(points.size()));
            if (inserted) {
                points.push_back(midpoint(points[static_cast<std::size_t>(a)], points[static_cast<std::size_t>(b)]));
            }
        }
    }
    const auto midpointOn = [&](std::int64_t a, std::int64_t b) -> std::int64_t {
        // An edge with a midpoint has both ends flagged, so this test spares the hash lookup for
        // edges away from the marked triangles.
        if (!touched[static_cast<std::size_t>(a)] || !touched[static_cast<std::size_t>(b)]) {
            return -1;
        }
        const auto found = midpointOf.find(edgeKey(a, b));
        return found == midpointOf.end() ? -1 : found->second;
    };
    const auto at = [&points](std::int64_t id) -> const Point& { return points[static_cast<std::size_t>(id)]; };

    result.clear();
    // A split edge adds one triangle to each triangle that holds it, so three per midpoint covers
    // edges shared by up to three triangles.
    result.reserve(triangles.size() + 3 * midpointOf.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (t % kStopStride == 0 && cancelled(cancel)) {
            return false;
        }
        const Triangle& tri = triangles[t];
        std::array<std::int64_t, 3> mid{};
        int splits = 0;
        // The cut follows the edges, not the mark: an unmarked triangle beside marked ones can
        // have one, two or three split edges, and must be cut to match or the neighbour's new
        // points would hang on its sides.
        for (int k = 0; k < 3; ++k) {
            mid[k] = midpointOn(tri[k], tri[(k + 1) % 3]);
            splits += mid[k] >= 0 ? 1 : 0;
        }
        if (splits == 0) {
            result.push_back(tri);
        } else if (splits == 3) {
            // Three corner pieces and the middle one, all walked in the direction of the original.
            const std::int64_t mab = mid[0], mbc = mid[1], mca = mid[2];
            result.push_back({tri[0], mab, mca});
            result.push_back({tri[1], mbc, mab});
            result.push_back({tri[2], mca, mbc});
            result.push_back({mab, mbc, mca});
        } else if (splits == 1) {
            // Rotate so that the split edge runs from v0 to v1.
            const int k = mid[0] >= 0 ? 0 : (mid[1] >= 0 ? 1 : 2);
            const std::int64_t v0 = tri[k], v1 = tri[(k + 1) % 3], v2 = tri[(k + 2) % 3];
            const std::int64_t m = mid[k];
            result.push_back({v0, m, v2});
            result.push_back({m, v1, v2});
        } else {
            // Rotate so that the unsplit edge runs from v2 to v0: the split edges meet at v1.
            const int unsplit = mid[0] < 0 ? 0 : (mid[1] < 0 ? 1 : 2);
            // If edge 0 is the unsplit one, k is 1: v0, v1, v2 are corners 1, 2 and 0, and the
            // midpoints come from edges 1 and 2.
            const int k = (unsplit + 1) % 3;
            const std::int64_t v0 = tri[k], v1 = tri[(k + 1) % 3], v2 = tri[(k + 2) % 3];
            const std::int64_t m01 = mid[k], m12 = mid[(k + 1) % 3];
            result.push_back({m01, v1, m12});
            // Beside the corner piece at v1 remains the quad v0, m01, m12, v2, cut along its
            // shorter diagonal to avoid thinner triangles. The diagonal lies inside the triangle,
            // so the choice does not affect neighbours.
            if (squaredDistance(at(v0), at(m12)) <= squaredDistance(at(m01), at(v2))) {
                result.push_back({v0, m01, m12});
                result.push_back({v0, m12, v2});
            } else {
                result.push_back({v0, m01, v2});
                result.push_back({m01, m12, v2});
            }
        }
    }
    return true;
}

} // namespace

// Runs body for the indexes from 0 to items - 1, split into one contiguous chunk per thread. Calls
// may overlap in time, so body must write only to places that belong to its own index. False means
// that the flag was set by the end, even if all the items happened to be done; the caller must
// then treat the output as partial.
bool parallelForChunks(std::size_t items, int threads, const std::atomic<bool>* cancel,
                       const std::function<void(std::size_t)>& body)
{
    const auto runChunk = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            // Polls at multiples of 4096 of the overall index, which keeps the cost of the check
            // low.
            if ((i & 0xfffu) == 0 && cancelled(cancel)) {
                return;
            }
            body(i);
        }
    };
    // Small jobs stay on the calling thread, where starting threads would cost more than it gains.
    if (threads < 2 || items < 8192) {
        runChunk(0, items);
        return !cancelled(cancel);
    }
    // Rounded up so that no item is left over: 10001 items on 4 threads give chunks of 2501, and
    // the last one takes the remaining 2498.
    const std::size_t chunk = (items + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
    std::vector<std::thread> workers;
    for (std::size_t begin = chunk; begin < items; begin += chunk) {
        workers.emplace_back(runChunk, begin, std::min(items, begin + chunk));
    }
    // The calling thread does the first chunk itself. The workers use cancel and body by
    // reference, so they must be joined before this function returns.
    runChunk(0, std::min(items, chunk));
    for (std::thread& worker : workers) {
        worker.join();
    }
    return !cancelled(cancel);
}

// Gives null for a null surface, no spheres, no triangles or a set stop flag. Otherwise the whole
// triangle surface comes back, with both signs of the field still in it and without point or cell
// data. With levels at 0 it is an unrefined copy. The field is called from several threads at once
// on larger inputs, so it must allow that.
vtkSmartPointer<vtkPolyData> clipPolyDataByField(vtkPolyData* surface, const std::vector<GuardSphere>& spheres,
                                                 const ScalarField& field, double minEdge, int levels,
                                                 std::int64_t triangleBudget, const std::atomic<bool>* cancel,
                                                 int threads)
{
    if (!surface || spheres.empty()) {
        return nullptr;
    }
    std::vector<Point> points(static_cast<std::size_t>(surface->GetNumberOfPoints()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        surface->GetPoint(static_cast<vtkIdType>(i), points[i].data());
    }
    std::vector<Triangle> triangles;
    forEachCell(surface->GetPolys(), [&triangles](vtkIdType count, const vtkIdType* ids) {
        // Cells with another number of corners do not reach the result.
        if (count == 3) {
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    });
    if (triangles.empty()) {
        return nullptr;
    }
    // The largest radius sets the width of the hash cells, the smallest decides whether a hash is
    // needed.
    double largestRadius = spheres.front().radius;
    double smallestRadius = spheres.front().radius;
    for (const GuardSphere& sphere : spheres) {
        largestRadius = std::max(largestRadius, sphere.radius);
        smallestRadius = std::min(smallestRadius, sphere.radius);
    }

    std::vector<double> values;
    // One char per triangle, because threads write neighbouring entries at the same time and the
    // packed bits of a vector of bool would clash.
    std::vector<char> marked;
    std::vector<Triangle> refined;
    const double minEdgeSquared = minEdge * minEdge;
    for (int level = 0; level < levels; ++level) {
        if (cancelled(cancel)) {
            return nullptr;
        }
        // Points before this index kept their values from earlier levels; only the midpoints added
        // by the last split are evaluated.
        const std::size_t evaluated = values.size();
        values.resize(points.size());
        if (!parallelForChunks(points.size() - evaluated, threads, cancel,
                               [&](std::size_t i) { values[evaluated + i] = field(points[evaluated + i].data()); })) {
            return nullptr;
        }

        double longestSquared = 0.0;
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            if (t % kStopStride == 0 && cancelled(cancel)) {
                return nullptr;
            }
            const Triangle& tri = triangles[t];
            for (int k = 0; k < 3; ++k) {
                longestSquared =
                    std::max(longestSquared, squaredDistance(points[static_cast<std::size_t>(tri[k])],
                                                             points[static_cast<std::size_t>(tri[(k + 1) % 3])]));
            }
        }
        const double longest = std::sqrt(longestSquared);
        // The sphere search is worth its cost only with edges long against the smallest sphere:
        // for a radius of 2, longer than 2.5. Edges shrink with refinement, so this is decided
        // anew at each level.
        const bool smallFeatures = longest > 1.25 * smallestRadius;
        std::unique_ptr<SphereHash> hash;
        if (smallFeatures) {
            // The lower bound keeps the divisor in cellIndex above zero.
            hash = std::make_unique<SphereHash>(spheres, std::max(longest + largestRadius, 1e-6));
        }

        marked.assign(triangles.size(), 0);
        const bool finished = parallelForChunks(triangles.size(), threads, cancel, [&](std::size_t t) {
            const Triangle& tri = triangles[t];
            const Point& a = points[static_cast<std::size_t>(tri[0])];
            const Point& b = points[static_cast<std::size_t>(tri[1])];
            const Point& c = points[static_cast<std::size_t>(tri[2])];
            // A triangle with no edge longer than minEdge is not marked, which ends the
            // refinement; a marked neighbour can still split it.
            if (std::max({squaredDistance(a, b), squaredDistance(b, c), squaredDistance(c, a)}) <= minEdgeSquared) {
                return;
            }
            const double fa = values[static_cast<std::size_t>(tri[0])];
            const double fb = values[static_cast<std::size_t>(tri[1])];
            const double fc = values[static_cast<std::size_t>(tri[2])];
            const bool inside = negative(fa);
            if (negative(fb) != inside || negative(fc) != inside) {
                marked[t] = 1;
                return;
            }
            const Point centroid{(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
            const double reach = std::sqrt(
                std::max({squaredDistance(centroid, a), squaredDistance(centroid, b), squaredDistance(centroid, c)}));
            // Any point of the triangle lies within twice the reach of each corner. For a field
            // that changes by at most one per unit of length, corner values of at least that size
            // rule out a sign change inside: reach 1 with values 3, 4 and 5 needs no samples, with
            // 1.5, 4 and 5 it does.
            if (2.0 * reach > std::min({std::abs(fa), std::abs(fb), std::abs(fc)})) {
                // Four extra samples look for a sign change that the three corners miss.
                for (const Point& sample : {midpoint(a, b), midpoint(b, c), midpoint(c, a), centroid}) {
                    if (negative(field(sample.data())) != inside) {
                        marked[t] = 1;
                        return;
                    }
                }
            }
            // A feature smaller than the triangle may lie inside it without changing a sign.
            if (hash && hash->mayHideAFeature(centroid, reach)) {
                marked[t] = 1;
            }
        });
        if (!finished) {
            return nullptr;
        }
        const auto markedCount = static_cast<std::int64_t>(std::count(marked.begin(), marked.end(), 1));
        // A marked triangle becomes four, so it adds three: 1000 triangles with 100 marked need a
        // budget of 1300. If the budget is too small, the level is not started and the mesh
        // refined so far is returned.
        if (markedCount == 0 || triangleBudget < static_cast<std::int64_t>(triangles.size()) + 3 * markedCount) {
            break;
        }
        if (!splitAlongMidpoints(triangles, marked, points, refined, cancel)) {
            return nullptr;
        }
        // The old list becomes the buffer for the next level, which saves allocating it again.
        triangles.swap(refined);
    }
    if (cancelled(cancel)) {
        return nullptr;
    }

    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(points.size()));
    // The points lie in memory as consecutive triples of doubles, so one copy fills the whole
    // array.
    std::copy(points.front().data(), points.front().data() + 3 * points.size(), coordinates->GetPointer(0));
    auto pointSet = vtkSmartPointer<vtkPoints>::New();
    pointSet->SetDataTypeToDouble();
    pointSet->SetData(coordinates);
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfTuples(static_cast<vtkIdType>(triangles.size() + 1));
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfTuples(static_cast<vtkIdType>(3 * triangles.size()));
    // Offsets have one entry more than there are triangles, the last being the end of the
    // connectivity: two triangles give 0, 3, 6.
    for (std::size_t t = 0; t <= triangles.size(); ++t) {
        offsets->SetValue(static_cast<vtkIdType>(t), static_cast<vtkIdType>(3 * t));
    }
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (t % kStopStride == 0 && cancelled(cancel)) {
            return nullptr;
        }
        for (int k = 0; k < 3; ++k) {
            connectivity->SetValue(static_cast<vtkIdType>(3 * t + static_cast<std::size_t>(k)), triangles[t][k]);
        }
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(pointSet);
    result->SetPolys(cells);
    return result;
}

} // namespace fendral::mesh::geom
