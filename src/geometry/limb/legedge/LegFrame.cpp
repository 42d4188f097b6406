/*
 * Derives a leg's axis from the spread of its mesh points and orients it with the vertices of one
 * open edge. computeLegFrame centres the points, passes their covariance to dominantAxis, fixes
 * the sign of the result and then finds a perpendicular reference direction. radialDirection later
 * reuses that origin and unit axis. collectNeighbourEdgeSeeds is independent of the frame and
 * works on distances between loops.
 */
#include "geometry/limb/legedge/LegFrame.h"

#include <array>

namespace fendral::geometry::legedge {

namespace {

using Matrix3 = std::array<Vec3, 3>;

Vec3 multiply(const Matrix3& m, const Vec3& v)
{
    return {dot(m[0], v), dot(m[1], v), dot(m[2], v)};
}

// Repeated multiplication by the covariance turns a vector towards the direction of greatest
// variance, unless it starts perpendicular to it. The three starts are linearly independent, so
// they cannot all be perpendicular to it, and the highest score wins. The sign of the result is
// arbitrary.
Vec3 dominantAxis(const Matrix3& covariance)
{
    const Vec3 starts[3] = {{1.0, 1.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}};
    bool scored = false;
    double bestScore = 0.0;
    Vec3 best{0.0, 0.0, 1.0};
    for (const Vec3& start : starts) {
        if (length(start) <= 1e-12)
            continue;
        Vec3 v = scale(start, 1.0 / length(start));
        for (int iteration = 0; iteration < 128; ++iteration) {
            const Vec3 cv = multiply(covariance, v);
            const double l = length(cv);
            // A vanishing product cannot be normalised, so v stays as it is. For a zero covariance
            // every score is 0 and the first start is returned.
            if (l <= 1e-12)
                break;
            const Vec3 next = scale(cv, 1.0 / l);
            const double change = length(sub(next, v));
            v = next;
            if (change < 1e-13)
                break;
        }
        // For a unit v this is the variance of the points along v.
        const double score = dot(v, multiply(covariance, v));
        if (!scored || score > bestScore) {
            scored = true;
            bestScore = score;
            best = v;
        }
    }
    return best;
}

} // namespace

Vec3 LegFrame::radialDirection(const Vec3& point) const
{
    Vec3 d = sub(point, origin);
    // Removes the part along the axis, which needs a unit axis. With origin 0 and axis z, the
    // point (3, 4, 10) leaves (3, 4, 0) and returns (0.6, 0.8, 0).
    d = sub(d, scale(axis, dot(d, axis)));
    return normalisedOr(d, referenceDirection, 1e-6);
}

LegFrame computeLegFrame(const LegEdgeMeshView& mesh, const std::vector<int>& loopVertices)
{
    LegFrame frame;
    if (!mesh.usable())
        return frame;
    const double n = mesh.pointCount;
    Vec3 origin{0.0, 0.0, 0.0};
    for (int i = 0; i < mesh.pointCount; ++i)
        origin = add(origin, mesh.point(i));
    origin = scale(origin, 1.0 / n);
    Matrix3 covariance{};
    for (int i = 0; i < mesh.pointCount; ++i) {
        const Vec3 d = sub(mesh.point(i), origin);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += d[r] * d[c];
    }
    for (Vec3& row : covariance)
        row = scale(row, 1.0 / n);
    frame.origin = origin;
    frame.axis = normalisedOr(dominantAxis(covariance), {0.0, 0.0, 1.0});

    Vec3 loopCentroid{0.0, 0.0, 0.0};
    int valid = 0;
    for (const int v : loopVertices) {
        if (mesh.validPoint(v)) {
            loopCentroid = add(loopCentroid, mesh.point(v));
            ++valid;
        }
    }
    // Without a valid loop vertex the centroid equals the origin, the dot product below is 0 and
    // the axis keeps its sign.
    loopCentroid = valid > 0 ? scale(loopCentroid, 1.0 / valid) : origin;
    if (dot(sub(loopCentroid, origin), frame.axis) < 0.0)
        frame.axis = scale(frame.axis, -1.0);

    Vec3 radialSum{0.0, 0.0, 0.0};
    for (const int v : loopVertices) {
        if (!mesh.validPoint(v))
            continue;
        const Vec3 d = sub(mesh.point(v), origin);
        // Only the direction of the sum matters, so it is not averaged. Vertices spread evenly
        // round the axis cancel out, which leads to the fallback below.
        radialSum = add(radialSum, sub(d, scale(frame.axis, dot(d, frame.axis))));
    }
    if (length(radialSum) > 1e-12) {
        frame.referenceDirection = scale(radialSum, 1.0 / length(radialSum));
    } else {
        // Picks a coordinate axis well away from the leg axis, so that the perpendicular remainder
        // keeps a length of at least about 0.43 and normalises reliably.
        Vec3 q = std::abs(frame.axis[0]) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
        q = sub(q, scale(frame.axis, dot(q, frame.axis)));
        frame.referenceDirection = normalisedOr(q, {1.0, 0.0, 0.0});
    }
    return frame;
}

std::vector<int> collectNeighbourEdgeSeeds(const LegEdgeMeshView& mesh, const std::vector<LegEdgeLoop>& loops,
                                           int loopIndex, const std::vector<int>& loopVertices, double radius,
                                           bool closed)
{
    std::vector<int> seeds;
    const int n = static_cast<int>(loopVertices.size());
    if (!mesh.usable() || n < 2 || !(radius > 0.0))
        return seeds;
    // An open polyline has no segment from its last vertex back to the first; the modulo below
    // wraps only for a closed one.
    const int segments = closed ? n : n - 1;
    for (int other = 0; other < static_cast<int>(loops.size()); ++other) {
        if (other == loopIndex)
            continue;
        for (const int v : loops[other].vertices) {
            if (!mesh.validPoint(v))
                continue;
            const Vec3 p = mesh.point(v);
            for (int k = 0; k < segments; ++k) {
                const int a = loopVertices[k], b = loopVertices[(k + 1) % n];
                if (!mesh.validPoint(a) || !mesh.validPoint(b))
                    continue;
                if (pointSegmentDistance(p, mesh.point(a), mesh.point(b)) <= radius) {
                    seeds.push_back(v);
                    // One close segment is enough, so a vertex is added once per occurrence in the
                    // other loops. An id that occurs in two of them is returned twice.
                    break;
                }
            }
        }
    }
    return seeds;
}

} // namespace fendral::geometry::legedge
