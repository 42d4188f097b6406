/*
 * Measures distance over the mesh surface from a band loop and gives the points it reaches a local
 * frame: an off-edge direction, a normal and a phase around the loop. ensure compares the held
 * result with the request and calls build when they differ. build marches distances outward,
 * derives smoothed frames on the loop, hands them to the loop vertices and seeds, then spreads
 * them to the other reached points nearest first. That order matters, because each point averages
 * neighbours closer to the loop, whose frames must already be there. The field counts as valid
 * once the last of these steps is done.
 */
#include "geometry/limb/legedge/BandFrameField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace fendral::geometry::legedge {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kPrime = 0x100000001b3ULL;

// A Candidate has a provisional distance that may still fall; an Accepted one is final, and
// triangle updates read no other kind.
enum class MarchState : unsigned char { Unvisited, Candidate, Accepted };

using HeapEntry = std::pair<double, int>;
using MinHeap = std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>>;

std::uint64_t bitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Mixes each id and, where the point exists, the exact bits of its coordinates, so moving a point
// by the smallest step changes the input even when the ids stay the same. The result depends on
// order. An invalid id contributes its number alone.
std::uint64_t mixIds(std::uint64_t h, const LegEdgeMeshView& mesh, const std::vector<int>& ids)
{
    for (const int v : ids) {
        h = (h ^ static_cast<std::uint32_t>(v)) * kPrime;
        if (mesh.validPoint(v)) {
            const Vec3 p = mesh.point(v);
            h = (h ^ bitsOf(p[0])) * kPrime;
            h = (h ^ bitsOf(p[1])) * kPrime;
            h = (h ^ bitsOf(p[2])) * kPrime;
        }
    }
    return h;
}

// Straight distance from the near-field point to the polyline segments h − 3 … h + 2.
double nearSegmentDistance(const LegEdgeMeshView& mesh, const std::vector<int>& polyline, int segmentCount, bool closed,
                           int h, const Vec3& p)
{
    const int m = static_cast<int>(polyline.size());
    double best = kInfinity;
    // Segments h - 1 and h meet at polyline point h, so this window takes three segments on each
    // side of it. On a short closed loop some segments are tested twice, which does not alter the
    // minimum.
    for (int l = h - 3; l <= h + 2; ++l) {
        int segment = l;
        if (closed) {
            // The remainder of a negative number is negative in C++, hence the second step: with 5
            // segments, l = -3 gives -3, then 2, the third segment from the end.
            segment = ((l % segmentCount) + segmentCount) % segmentCount;
        } else if (l < 0 || l >= segmentCount) {
            continue;
        }
        const Vec3 a = mesh.point(polyline[segment]);
        const Vec3 b = mesh.point(polyline[(segment + 1) % m]);
        best = std::min(best, pointSegmentDistance(p, a, b));
    }
    return best;
}

} // namespace

// Distance at c from a straight front crossing the triangle, given the distances at its other two
// corners. Infinity means the triangle cannot supply one and the caller must use its edge
// distance. Example: an equilateral triangle of side 1 with both distances 0 has alpha = 1, beta =
// 0, gamma = -0.75, so t = 0.866, the height of c above the opposite side.
double fastMarchingUpdate(const Vec3& aIn, double dAIn, const Vec3& bIn, double dBIn, const Vec3& c)
{
    Vec3 pa = aIn, pb = bIn;
    double dA = dAIn, dB = dBIn;
    // The formulas below need the smaller distance at pa, so that u = dB - dA is not negative.
    if (dA > dB) {
        std::swap(pa, pb);
        std::swap(dA, dB);
    }
    const Vec3 ca = sub(pa, c), cb = sub(pb, c);
    const double b = length(ca);
    const double a = length(cb);
    if (!(b > 1e-12) || !(a > 1e-12))
        return kInfinity;
    const double cosTheta = std::clamp(dot(ca, cb) / (a * b), -1.0, 1.0);
    // A right or obtuse angle at c is refused: the front could reach c without passing through
    // this triangle, and the bound a / cosTheta below needs a positive cosine.
    if (!(cosTheta > 1e-12))
        return kInfinity;
    const double c2 = a * a + b * b - 2.0 * a * b * cosTheta;
    if (!(c2 > 1e-18))
        return kInfinity;
    const double sin2 = 1.0 - cosTheta * cosTheta;
    const double u = dB - dA;
    const double alpha = c2;
    const double beta = 2.0 * b * u * (a * cosTheta - b);
    const double gamma = b * b * (u * u - a * a * sin2);
    const double discriminant = beta * beta - 4.0 * alpha * gamma;
    if (!(discriminant >= 0.0))
        return kInfinity;
    const double t = (-beta + std::sqrt(discriminant)) / (2.0 * alpha);
    // The result must exceed both known distances. dA + t > dB keeps the march in increasing
    // order, so an accepted point never needs revisiting.
    if (!(u < t))
        return kInfinity;
    const double ratio = b * (t - u) / t;
    // The front's direction, traced back from c, has to fall between the two edges. In the
    // equilateral example the ratio is 1, which lies between 0.5 and 2.
    if (!(a * cosTheta < ratio && ratio < a / cosTheta))
        return kInfinity;
    return dA + t;
}

// Fast marching with a heap, started from the loop and the seeds at distance 0. On return a
// distance is finite exactly for the points in reached, which are listed in the order they were
// accepted. An adjacency that is not ready empties both outputs.
void geodesicDistanceFromLoop(const LegEdgeAdjacency& adjacency, const BandLoopInput& loop, double maxDistance,
                              std::vector<double>& distances, std::vector<int>& reached)
{
    reached.clear();
    if (!adjacency.ready) {
        distances.clear();
        return;
    }
    const LegEdgeMeshView& mesh = adjacency.mesh;
    const int n = adjacency.pointCount();
    distances.assign(static_cast<std::size_t>(n), kInfinity);
    std::vector<MarchState> state(static_cast<std::size_t>(n), MarchState::Unvisited);
    MinHeap heap;
    // Pushes a new heap entry without removing the older, larger one; the march discards such
    // leftovers when they surface.
    const auto improve = [&](int id, double d) {
        distances[id] = d;
        state[id] = MarchState::Candidate;
        heap.emplace(d, id);
    };

    std::vector<int> polyline;
    bool pushed = false;
    for (const int v : loop.vertices) {
        if (v < 0 || v >= n)
            continue;
        // A repeated vertex stays in the polyline so its segments survive, but the zero test below
        // keeps it from being pushed twice. Ids out of range are dropped and their neighbours
        // become joined directly.
        polyline.push_back(v);
        if (distances[v] != 0.0) {
            improve(v, 0.0);
            pushed = true;
        }
    }
    for (const int v : loop.seeds) {
        if (v >= 0 && v < n && distances[v] != 0.0) {
            improve(v, 0.0);
            pushed = true;
        }
    }

    const int m = static_cast<int>(polyline.size());
    if (pushed && m >= 2) {
        const int segmentCount = loop.closed ? m : m - 1;
        std::vector<std::pair<int, int>> front; // (point, position along the polyline)
        for (int l = 0; l < m; ++l)
            front.emplace_back(polyline[l], l);
        // Two sweeps give the points around the loop straight distances to its segments, better
        // starting values than marching from the vertices alone. The second starts from the points
        // the first improved, each carrying the polyline position it came from so that only nearby
        // segments are measured.
        for (int sweep = 0; sweep < 2 && !front.empty(); ++sweep) {
            std::vector<std::pair<int, int>> next;
            for (const auto& [vertex, h] : front) {
                for (const vtkIdType* t = adjacency.trianglesBegin(vertex); t != adjacency.trianglesEnd(vertex); ++t) {
                    const int* corners = mesh.triangle(*t);
                    for (int k = 0; k < 3; ++k) {
                        const int u = corners[k];
                        if (u < 0 || u >= n || distances[u] == 0.0)
                            continue;
                        const double d =
                            nearSegmentDistance(mesh, polyline, segmentCount, loop.closed, h, mesh.point(u));
                        if (d < distances[u]) {
                            improve(u, d);
                            next.emplace_back(u, h);
                        }
                    }
                }
            }
            front = std::move(next);
        }
    }

    while (!heap.empty()) {
        const auto [popped, h] = heap.top();
        heap.pop();
        // The smallest entry of a point comes out first and settles it, so later ones are stale.
        if (state[h] == MarchState::Accepted)
            continue;
        // Entries come out in increasing order, so everything still waiting is beyond the limit
        // too.
        if (popped > maxDistance)
            break;
        state[h] = MarchState::Accepted;
        reached.push_back(h);
        const Vec3 ph = mesh.point(h);
        for (const vtkIdType* t = adjacency.trianglesBegin(h); t != adjacency.trianglesEnd(h); ++t) {
            const int* c = mesh.triangle(*t);
            int others[2];
            int found = 0, self = 0;
            for (int k = 0; k < 3; ++k) {
                if (c[k] == h)
                    ++self;
                else if (found < 2)
                    others[found++] = c[k];
            }
            // Skips a degenerate triangle that names h more than once, since it has no two other
            // corners to update from.
            if (self != 1 || found != 2)
                continue;
            for (int side = 0; side < 2; ++side) {
                const int e = others[side], d = others[1 - side];
                if (e < 0 || e >= n || state[e] == MarchState::Accepted)
                    continue;
                const Vec3 pe = mesh.point(e);
                // Walking along the edge works for every triangle shape, so it is the fallback;
                // the triangle update replaces it only when smaller, and only once the third
                // corner is final.
                double candidate = distances[h] + length(sub(pe, ph));
                if (d >= 0 && d < n && state[d] == MarchState::Accepted)
                    candidate =
                        std::min(candidate, fastMarchingUpdate(ph, distances[h], mesh.point(d), distances[d], pe));
                if (candidate < distances[e])
                    improve(e, candidate);
            }
        }
    }
    // Candidates left beyond maxDistance hold provisional values, and these must not pass for
    // measured distances.
    for (int i = 0; i < n; ++i) {
        if (state[i] != MarchState::Accepted)
            distances[i] = kInfinity;
    }
}

std::uint64_t loopKey(const LegEdgeMeshView& mesh, const BandLoopInput& loop)
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    h = mixIds(h, mesh, loop.vertices);
    // Marks where the vertices end, so moving an id from the end of the vertices to the start of
    // the seeds does not feed the same sequence.
    h = (h ^ 0xa5a5a5a5a5a5a5a5ULL) * kPrime;
    return mixIds(h, mesh, loop.seeds);
}

// The cross product's length is twice the triangle's area, so summing before normalising lets
// large triangles weigh more. The sign follows the triangle winding. A point out of range or
// without usable triangles gets the zero vector.
Vec3 areaWeightedNormal(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, int point)
{
    Vec3 sum{0.0, 0.0, 0.0};
    if (point < 0 || point >= adjacency.pointCount())
        return sum;
    for (const vtkIdType* t = adjacency.trianglesBegin(point); t != adjacency.trianglesEnd(point); ++t) {
        if (*t < 0 || *t >= mesh.triangleCount || !mesh.validTriangle(*t))
            continue;
        const int* c = mesh.triangle(*t);
        const Vec3 p0 = mesh.point(c[0]);
        sum = add(sum, cross(sub(mesh.point(c[1]), p0), sub(mesh.point(c[2]), p0)));
    }
    return normalisedOr(sum, {0.0, 0.0, 0.0});
}

void smoothLoopVectors(std::vector<Vec3>& vectors, bool closed, int passes)
{
    const int n = static_cast<int>(vectors.size());
    if (n < 3 || passes < 1)
        return;
    std::vector<Vec3> previous;
    for (int pass = 0; pass < passes; ++pass) {
        // Reads from a copy, so each vector sees its neighbours as they were before the pass. The
        // weights are 1, 2, 1: (0,1,0) between two (1,0,0) sums to (2,2,0) and becomes
        // (0.707,0.707,0). The ends of an open loop stand in for their missing neighbour.
        previous = vectors;
        for (int i = 0; i < n; ++i) {
            const Vec3& before = i > 0 ? previous[i - 1] : (closed ? previous[n - 1] : previous[i]);
            const Vec3& after = i + 1 < n ? previous[i + 1] : (closed ? previous[0] : previous[i]);
            const Vec3 sum = add(add(before, scale(previous[i], 2.0)), after);
            vectors[i] = normalisedOr(sum, previous[i]);
        }
    }
}

// Points flagged in assigned keep their frame and act as sources. A point with no usable nearer
// neighbour keeps the vectors it came with, and a near-zero normal then stops it from serving as a
// source itself.
void propagateEdgeFrames(const LegEdgeAdjacency& adjacency, const std::vector<int>& reached,
                         const std::vector<double>& distances, std::vector<char>& assigned, std::vector<Vec3>& offEdge,
                         std::vector<Vec3>& normal, std::vector<Vec3>& phase)
{
    const LegEdgeMeshView& mesh = adjacency.mesh;
    const int n = adjacency.pointCount();
    std::vector<int> order = reached;
    // Nearest first, so the neighbours a point draws on have been handled before it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distances[a] < distances[b]; });
    int neighbours[32];
    for (const int v : order) {
        if (v < 0 || v >= n || assigned[v] || !std::isfinite(distances[v]))
            continue;
        int count = 0;
        for (const vtkIdType* t = adjacency.trianglesBegin(v); t != adjacency.trianglesEnd(v) && count < 32; ++t) {
            const int* c = mesh.triangle(*t);
            for (int k = 0; k < 3 && count < 32; ++k) {
                const int u = c[k];
                // A neighbour shared by two triangles is taken once, otherwise it would count
                // double in the average. The list stops at the 32 the array holds.
                if (u == v || u < 0 || u >= n || std::find(neighbours, neighbours + count, u) != neighbours + count)
                    continue;
                neighbours[count++] = u;
            }
        }
        const Vec3 pv = mesh.point(v);
        double weightSum = 0.0;
        Vec3 sumPhase{0.0, 0.0, 0.0}, sumOffEdge{0.0, 0.0, 0.0}, sumNormal{0.0, 0.0, 0.0};
        for (int i = 0; i < count; ++i) {
            const int k = neighbours[i];
            const double drop = distances[v] - distances[k];
            if (!std::isfinite(distances[k]) || !(drop > 0.0) || length(normal[k]) < 0.5)
                continue;
            const double gap = length(sub(pv, mesh.point(k)));
            if (!(gap > 1e-12))
                continue;
            // Distance lost per unit of edge length: an edge running straight back towards the
            // loop weighs about 1, one running nearly parallel to it close to 0.
            const double w = drop / gap;
            weightSum += w;
            // Phase is averaged as a (cos, sin) pair rather than an angle, so 350 and 10 degrees
            // meet at 0 and not at 180.
            sumPhase = add(sumPhase, scale({phase[k][0], phase[k][1], 0.0}, w));
            sumOffEdge = add(sumOffEdge, scale(offEdge[k], w));
            sumNormal = add(sumNormal, scale(normal[k], w));
        }
        if (!(weightSum > 0.0) || !(length(sumNormal) > 1e-12))
            continue;
        const Vec3 nv = scale(sumNormal, 1.0 / length(sumNormal));
        // Averaging does not preserve right angles, so the part along the new normal is removed to
        // keep the off-edge direction in the tangent plane.
        const Vec3 bRaw = sub(sumOffEdge, scale(nv, dot(sumOffEdge, nv)));
        if (!(length(bRaw) > 1e-12))
            continue;
        normal[v] = nv;
        offEdge[v] = scale(bRaw, 1.0 / length(bRaw));
        if (length(sumPhase) > 1e-9)
            phase[v] = scale(sumPhase, 1.0 / length(sumPhase));
    }
}

// Leaves builds_ alone, so the count of builds runs on across resets.
void BandFrameField::reset()
{
    distances.clear();
    reached.clear();
    loopOffEdge.clear();
    loopNormal.clear();
    pointOffEdge.clear();
    pointNormal.clear();
    pointPhase.clear();
    seedNearest.clear();
    maxDistance_ = -1.0;
    loopSize_ = 0;
    firstVertex_ = -1;
    lastVertex_ = -1;
    seedCount_ = 0;
    keyHash_ = 0;
    valid_ = false;
}

void BandFrameField::ensure(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const BandLoopInput& loop,
                            const LegFrame& frame, double maxDistance)
{
    if (loop.vertices.size() < 2)
        return;
    // Cheap comparisons come first; the key, which walks the loop and the seeds, is computed only
    // when they all agree.
    if (valid_ && maxDistance == maxDistance_ && loop.vertices.size() == loopSize_ &&
        loop.vertices.front() == firstVertex_ && loop.vertices.back() == lastVertex_ &&
        loop.seeds.size() == seedCount_ && seedNearest.size() == seedCount_ && loopKey(mesh, loop) == keyHash_)
        return;
    build(mesh, adjacency, loop, frame, maxDistance);
}

void BandFrameField::build(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency, const BandLoopInput& loop,
                           const LegFrame& frame, double maxDistance)
{
    reset();
    const int n = static_cast<int>(loop.vertices.size());
    if (n < 2)
        return;
    ++builds_;
    geodesicDistanceFromLoop(adjacency, loop, maxDistance, distances, reached);
    // With nothing reached the field stays invalid, so the next ensure tries again.
    if (reached.empty())
        return;
    const auto pointOf = [&](int v) { return mesh.validPoint(v) ? mesh.point(v) : Vec3{0.0, 0.0, 0.0}; };

    std::vector<Vec3> tangents(n), normals(n);
    for (int i = 0; i < n; ++i) {
        // Tangents span the two neighbours; at the ends of an open loop the missing one is
        // replaced by the vertex itself, giving a one-sided difference.
        const int before = i > 0 ? i - 1 : (loop.closed ? n - 1 : i);
        const int after = i + 1 < n ? i + 1 : (loop.closed ? 0 : i);
        tangents[i] = normalisedOr(sub(pointOf(loop.vertices[after]), pointOf(loop.vertices[before])), {1.0, 0.0, 0.0});
        normals[i] = areaWeightedNormal(mesh, adjacency, loop.vertices[i]);
    }
    smoothLoopVectors(tangents, loop.closed, 3);
    smoothLoopVectors(normals, loop.closed, 3);
    // Triangle winding may make the normals point inward. One vote summed over the loop flips them
    // all or none, so neighbouring normals never end up opposed by this step.
    double outwardness = 0.0;
    for (int i = 0; i < n; ++i)
        outwardness += dot(normals[i], frame.radialDirection(pointOf(loop.vertices[i])));
    if (outwardness < 0.0) {
        for (Vec3& normal : normals)
            normal = scale(normal, -1.0);
    }

    loopOffEdge.resize(n);
    loopNormal = normals;
    for (int i = 0; i < n; ++i) {
        const int v = loop.vertices[i];
        Vec3 b = cross(tangents[i], normals[i]);
        if (v >= 0 && v < adjacency.pointCount() && adjacency.trianglesBegin(v) != adjacency.trianglesEnd(v)) {
            Vec3 mean{0.0, 0.0, 0.0};
            int count = 0;
            for (const vtkIdType* t = adjacency.trianglesBegin(v); t != adjacency.trianglesEnd(v); ++t) {
                const int* c = mesh.triangle(*t);
                for (int k = 0; k < 3; ++k) {
                    if (c[k] != v && mesh.validPoint(c[k])) {
                        mean = add(mean, mesh.point(c[k]));
                        ++count;
                    }
                }
            }
            // The cross product leaves the sign open. The direction is turned away from the mean
            // of the surrounding corners, so it leads off the surface: with the mean at (0,-1,0)
            // from v, a b of (0,-1,0) gives -1 and becomes (0,1,0).
            if (count > 0 && dot(sub(pointOf(v), scale(mean, 1.0 / count)), b) < 0.0)
                b = scale(b, -1.0);
        }
        b = sub(b, scale(normals[i], dot(b, normals[i])));
        loopOffEdge[i] = normalisedOr(b, tangents[i]);
    }

    // Holds, for each seed, the index in loop.vertices of the closest vertex by straight distance,
    // or -1 when the seed is invalid. Ties go to the earlier vertex.
    seedNearest.assign(loop.seeds.size(), -1);
    for (std::size_t s = 0; s < loop.seeds.size(); ++s) {
        if (!mesh.validPoint(loop.seeds[s]))
            continue;
        const Vec3 p = mesh.point(loop.seeds[s]);
        double best = kInfinity;
        for (int i = 0; i < n; ++i) {
            if (!mesh.validPoint(loop.vertices[i]))
                continue;
            const double d = length(sub(p, mesh.point(loop.vertices[i])));
            if (d < best) {
                best = d;
                seedNearest[s] = i;
            }
        }
    }

    const std::size_t points = static_cast<std::size_t>(mesh.pointCount);
    pointOffEdge.assign(points, Vec3{0.0, 0.0, 0.0});
    pointNormal.assign(points, Vec3{0.0, 0.0, 0.0});
    pointPhase.assign(points, Vec3{0.0, 0.0, 0.0});
    std::vector<char> assigned(points, 0);

    std::vector<double> arc(n, 0.0);
    for (int k = 1; k < n; ++k)
        arc[k] = arc[k - 1] + length(sub(pointOf(loop.vertices[k]), pointOf(loop.vertices[k - 1])));
    // Includes the stretch from the last vertex back to the first, so those two get different
    // phases: a unit square has arcs 0, 1, 2, 3 of 4, hence 0, 90, 180 and 270 degrees.
    const double total = arc[n - 1] + length(sub(pointOf(loop.vertices[0]), pointOf(loop.vertices[n - 1])));
    std::vector<Vec3> loopPhase(n, Vec3{1.0, 0.0, 0.0});
    if (total > 1e-12) {
        for (int k = 0; k < n; ++k) {
            const double phi = 2.0 * M_PI * arc[k] / total;
            loopPhase[k] = {std::cos(phi), std::sin(phi), 0.0};
        }
    }
    const auto give = [&](int point, int loopIndex) {
        pointOffEdge[point] = loopOffEdge[loopIndex];
        pointNormal[point] = loopNormal[loopIndex];
        pointPhase[point] = loopPhase[loopIndex];
        assigned[point] = 1;
    };
    for (int i = 0; i < n; ++i) {
        if (mesh.validPoint(loop.vertices[i]))
            give(loop.vertices[i], i);
    }
    // Seeds borrow the frame of their closest loop vertex, and must have it before the
    // propagation, which treats them as sources.
    for (std::size_t s = 0; s < loop.seeds.size(); ++s) {
        if (mesh.validPoint(loop.seeds[s]) && seedNearest[s] >= 0)
            give(loop.seeds[s], seedNearest[s]);
    }
    propagateEdgeFrames(adjacency, reached, distances, assigned, pointOffEdge, pointNormal, pointPhase);

    // Records what ensure compares against; valid_ is set last, after every array is filled.
    maxDistance_ = maxDistance;
    loopSize_ = loop.vertices.size();
    firstVertex_ = loop.vertices.front();
    lastVertex_ = loop.vertices.back();
    seedCount_ = loop.seeds.size();
    keyHash_ = loopKey(mesh, loop);
    valid_ = true;
}

} // namespace fendral::geometry::legedge
