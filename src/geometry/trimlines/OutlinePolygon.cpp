/*
 * Cleans, smooths, clips, offsets and resamples implicitly closed 2D outlines, each function
 * returning a new polygon. Offsetting and resampling first drop duplicate points, since edges of
 * no length have no direction. Offsetting works on a counter-clockwise copy, because the edge
 * normals point outwards only in that order, and restores the input's direction at the end.
 * Resampling fixes the start point and the sharp corners as anchors, shares the other points among
 * the stretches between them by length, and then walks each stretch to place them.
 */
#include "geometry/trimlines/OutlinePolygon.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace fendral::geometry::trimlines {

namespace {

constexpr double kOutlinePi = 3.14159265358979323846;

Point2 sub(const Point2& a, const Point2& b)
{
    return {a[0] - b[0], a[1] - b[1]};
}

double dot2(const Point2& a, const Point2& b)
{
    return a[0] * b[0] + a[1] * b[1];
}

double cross2(const Point2& a, const Point2& b)
{
    return a[0] * b[1] - a[1] * b[0];
}

double norm2(const Point2& a)
{
    return std::sqrt(dot2(a, a));
}

// Outward unit normal of the edge a -> b of a counter-clockwise polygon; zero when short.
Point2 outwardNormal(const Point2& a, const Point2& b)
{
    const Point2 d = sub(b, a);
    const double l = norm2(d);
    if (l < 1e-9) {
        return {0.0, 0.0};
    }
    // This turns the edge clockwise by 90 degrees: a bottom edge running along (1, 0) gets the
    // normal (0, -1), away from the inside above it.
    return {d[1] / l, -d[0] / l};
}

Polygon2 offsetVertices(const Polygon2& p, double d)
{
    const std::size_t n = p.size();
    Polygon2 out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& prev = p[(i + n - 1) % n];
        const Point2& next = p[(i + 1) % n];
        const Point2 m = outwardNormal(prev, p[i]);
        const Point2 nn = outwardNormal(p[i], next);
        const Point2 b{m[0] + nn[0], m[1] + nn[1]};
        const double lb = norm2(b);
        // The two normals cancel where the outline folds back on itself, which leaves no bisector
        // to follow, so the outgoing edge's normal is used.
        if (lb < 1e-9) {
            out[i] = {p[i][0] + d * nn[0], p[i][1] + d * nn[1]};
        } else {
            const Point2 bh{b[0] / lb, b[1] / lb};
            // Dividing by the cosine between bisector and normal moves both edges by d: at a
            // square corner with d = 2 the vertex travels 2.83, which is 2 in each direction. The
            // floor of 0.5 limits the travel to twice d at sharp corners.
            const double scale = d / std::max(dot2(bh, nn), 0.5);
            out[i] = {p[i][0] + bh[0] * scale, p[i][1] + bh[1] * scale};
        }
    }
    return out;
}

// The first edge whose direction the offset reversed, or -1.
long firstReversedEdge(const Polygon2& before, const Polygon2& after)
{
    const std::size_t n = before.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        if (dot2(sub(after[j], after[i]), sub(before[j], before[i])) <= 0.0) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

// Replaces the edge k -> k+1 by one vertex: where the lines of its neighbouring edges meet
// when that lies near the edge, else the edge's mid point.
void collapseEdge(Polygon2& p, std::size_t k, double d)
{
    // Needs at least 4 points, so that the edge and its outer neighbours are four different
    // vertices. The references point into p, so the replacement must be complete before p is
    // written or erased.
    const std::size_t n = p.size();
    const std::size_t k1 = (k + 1) % n;
    const Point2& a0 = p[(k + n - 1) % n];
    const Point2& a1 = p[k];
    const Point2& b0 = p[k1];
    const Point2& b1 = p[(k + 2) % n];
    const Point2 mid{(a1[0] + b0[0]) / 2.0, (a1[1] + b0[1]) / 2.0};
    const double edgeLength = norm2(sub(b0, a1));
    Point2 replacement = mid;
    const Point2 da = sub(a1, a0);
    const Point2 db = sub(b1, b0);
    const double denom = cross2(da, db);
    // Parallel neighbouring edges have no single meeting point and leave the mid point in use.
    if (std::abs(denom) > 1e-9) {
        const double t = cross2(sub(b0, a0), db) / denom;
        const Point2 meet{a0[0] + da[0] * t, a0[1] + da[1] * t};
        // Nearly parallel edges can meet very far away; the limit keeps such a spike out of the
        // outline.
        if (norm2(sub(meet, mid)) <= 2.0 * edgeLength + std::abs(d)) {
            replacement = meet;
        }
    }
    p[k] = replacement;
    p.erase(p.begin() + static_cast<long>(k1));
}

} // namespace

Polygon2 removeDuplicatePoints(const Polygon2& polygon)
{
    Polygon2 kept;
    kept.reserve(polygon.size());
    for (const Point2& p : polygon) {
        if (kept.empty() || norm2(sub(p, kept.back())) >= 1e-7) {
            kept.push_back(p);
        }
    }
    // The last point is followed by the first, so near-equal points across that join are
    // duplicates as well.
    while (kept.size() > 2 && norm2(sub(kept.back(), kept.front())) < 1e-7) {
        kept.pop_back();
    }
    return kept;
}

double signedArea(const Polygon2& polygon)
{
    const std::size_t n = polygon.size();
    if (n < 3) {
        return 0.0;
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // A counter-clockwise unit square sums to 2 and gives an area of 1; the clockwise one
        // gives -1.
        twice += cross2(polygon[i], polygon[(i + 1) % n]);
    }
    return twice / 2.0;
}

Polygon2 smoothClosedPolygon(const Polygon2& polygon, int passes)
{
    Polygon2 current = polygon;
    const std::size_t n = current.size();
    if (n < 3) {
        return current;
    }
    Polygon2 next(n);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            const Point2& a = current[(i + n - 1) % n];
            const Point2& b = current[(i + 1) % n];
            // Results go to a second buffer so that each point sees its neighbours as they were
            // before the pass; values 0, 4, 0 turn the middle one into 2.
            next[i] = {0.25 * a[0] + 0.5 * current[i][0] + 0.25 * b[0],
                       0.25 * a[1] + 0.5 * current[i][1] + 0.25 * b[1]};
        }
        current.swap(next);
    }
    return current;
}

Polygon2 clipBehindLine(const Polygon2& polygon, const Line2& line)
{
    const std::size_t n = polygon.size();
    if (n < 3) {
        return {};
    }
    Polygon2 out;
    const auto side = [&line](const Point2& p) { return dot2(sub(p, line.point), line.normal); };
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[(i + 1) % n];
        const double sa = side(a);
        const double sb = side(b);
        if (sa <= 0.0) {
            out.push_back(a);
        }
        if ((sa <= 0.0) != (sb <= 0.0)) {
            // Distances of -1 and 3 give t = 0.25. One end is at or below zero and the other
            // above, so the divisor cannot be zero.
            const double t = sa / (sa - sb);
            out.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
        }
    }
    return out;
}

Polygon2 offsetPolygon(const Polygon2& polygon, double distance)
{
    Polygon2 p = removeDuplicatePoints(polygon);
    if (p.size() < 3 || std::abs(distance) < 1e-9) {
        return p;
    }
    const bool clockwise = signedArea(p) < 0.0;
    if (clockwise) {
        std::reverse(p.begin(), p.end());
    }
    Polygon2 moved = offsetVertices(p, distance);
    // Collapsing edits the unmoved outline and the whole offset is then taken again, so errors do
    // not build up in the moved points. Each round removes one vertex, and a triangle is left as
    // it is.
    while (p.size() >= 4) {
        const long reversed = firstReversedEdge(p, moved);
        if (reversed < 0) {
            break;
        }
        collapseEdge(p, static_cast<std::size_t>(reversed), distance);
        moved = offsetVertices(p, distance);
    }
    // An inset deeper than the outline is wide leaves no inside: the collapsed remainder
    // would come out turned over.
    if (signedArea(moved) <= 0.0) {
        return {};
    }
    if (clockwise) {
        std::reverse(moved.begin(), moved.end());
    }
    return moved;
}

Polygon2 resampleOutline(const Polygon2& polygon, int count, double cornerAngleDeg)
{
    Polygon2 p = removeDuplicatePoints(polygon);
    if (p.size() < 3 || count < 3) {
        return p;
    }
    const std::size_t n = p.size();
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (p[i][0] < p[start][0]) {
            start = i;
        }
    }
    // The leftmost point becomes vertex 0, which is an anchor whatever its angle; the corner
    // search therefore starts at 1.
    std::rotate(p.begin(), p.begin() + static_cast<long>(start), p.end());

    // Corners: turns sharper than the angle, the sharpest count / 2 - 1 of them.
    const double cosLimit = std::cos(cornerAngleDeg * kOutlinePi / 180.0);
    std::vector<std::pair<double, std::size_t>> corners;
    for (std::size_t j = 1; j < n; ++j) {
        const Point2 in = sub(p[j], p[j - 1]);
        const Point2 out = sub(p[(j + 1) % n], p[j]);
        const double li = norm2(in);
        const double lo = norm2(out);
        if (li < 1e-9 || lo < 1e-9) {
            continue;
        }
        // The cosine of the turn is 1 going straight on and 0 at a right angle, so smaller means
        // sharper. With a limit of 30 degrees, values below about 0.866 count as corners.
        const double c = dot2(in, out) / (li * lo);
        if (c < cosLimit) {
            corners.emplace_back(c, j);
        }
    }
    // Ascending order puts the sharpest turns first, so cutting the list short drops the mildest.
    std::sort(corners.begin(), corners.end());
    // A count of 12 allows 5 corners, which with vertex 0 makes 6 anchors and leaves 6 points to
    // spread.
    const std::size_t keep = static_cast<std::size_t>(std::max(count / 2 - 1, 0));
    if (corners.size() > keep) {
        corners.resize(keep);
    }
    std::vector<std::size_t> anchors{0};
    for (const auto& corner : corners) {
        anchors.push_back(corner.second);
    }
    // The anchors are in order of sharpness until here; the stretches need them in outline order.
    std::sort(anchors.begin(), anchors.end());

    // Segments between consecutive anchors, the last back to vertex 0.
    const std::size_t segments = anchors.size();
    std::vector<double> lengths(segments, 0.0);
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t from = anchors[k];
        const std::size_t to = k + 1 < segments ? anchors[k + 1] : n;
        for (std::size_t i = from; i < to; ++i) {
            lengths[k] += norm2(sub(p[(i + 1) % n], p[i]));
        }
    }
    const double total = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    const int extra = std::max(count - static_cast<int>(segments), 0);
    std::vector<int> counts(segments, 0);
    if (total >= 1e-9) {
        std::vector<std::pair<double, std::size_t>> remainders;
        int assigned = 0;
        for (std::size_t k = 0; k < segments; ++k) {
            // With 9 points to spread over lengths 50, 30 and 20, the shares are 4.5, 2.7 and 1.8.
            // Rounding down assigns 7, and the two left go to the largest remainders, the third
            // and second stretch, giving 4, 3 and 2.
            const double share = extra * lengths[k] / total;
            counts[k] = static_cast<int>(std::floor(share));
            assigned += counts[k];
            remainders.emplace_back(share - counts[k], k);
        }
        // A stable sort gives equal remainders to the earlier stretch first.
        std::stable_sort(remainders.begin(), remainders.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t r = 0; assigned < extra && r < remainders.size(); ++r, ++assigned) {
            ++counts[remainders[r].second];
        }
    }

    Polygon2 result;
    for (std::size_t k = 0; k < segments; ++k) {
        const std::size_t from = anchors[k];
        const std::size_t to = k + 1 < segments ? anchors[k + 1] : n;
        result.push_back(p[from]);
        if (counts[k] == 0) {
            continue;
        }
        // A stretch of 50 with 4 extra points has 5 gaps of 10. Its end point is not written here,
        // because it is the next stretch's anchor or vertex 0.
        const double step = lengths[k] / (counts[k] + 1);
        std::size_t edge = from;
        double walked = 0.0;
        for (int c = 1; c <= counts[k]; ++c) {
            const double target = step * c;
            double edgeLength = norm2(sub(p[(edge + 1) % n], p[edge]));
            // Targets only grow, so edge and walked carry over from one point to the next. The
            // bound on edge keeps rounding from pushing a point past the stretch's end.
            while (edge + 1 < to && walked + edgeLength < target - 1e-9) {
                walked += edgeLength;
                ++edge;
                edgeLength = norm2(sub(p[(edge + 1) % n], p[edge]));
            }
            const double t = edgeLength > 0.0 ? std::clamp((target - walked) / edgeLength, 0.0, 1.0) : 0.0;
            const Point2& a = p[edge];
            const Point2& b = p[(edge + 1) % n];
            result.push_back({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t});
        }
    }
    return result;
}

} // namespace fendral::geometry::trimlines
