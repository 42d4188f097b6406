/*
 * Slices a triangle soup horizontally and measures the resulting loops. cutAtHeights turns
 * triangles into segments tagged with the mesh edges they end on, chains them and closes the
 * remaining gaps; the loop functions then derive perimeter, area, centroid, chords and radii,
 * treating the last point as joined to the first. bandVolumes integrates over clipped triangles
 * and calls cutAtHeights for its upper lid, while openRimTopZ works on mesh edges alone. The
 * functions share no mutable state.
 */
#include "geometry/head/HeadSliceGeometry.h"

#include "core/geometry/UnionFind.h"
#include "geometry/helmet/PlaneSlicing.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fendral::geometry::head {

namespace {

// Twice the signed area of the triangle spanned by the two vectors, positive when b lies
// counter-clockwise from a.
double cross2(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The closed chains of one level go to loops, the others to open, as plane points.
void chainSegments(const std::vector<helmet::CutSegment>& segments, std::vector<Loop2>& loops, std::vector<Loop2>& open)
{
    for (const helmet::CutChain& chain : helmet::chainCutSegments(segments)) {
        Loop2 points;
        points.reserve(chain.points.size());
        for (const auto& p : chain.points) {
            points.push_back({p[0], p[1]});
        }
        (chain.closed ? loops : open).push_back(std::move(points));
    }
}

double squaredDistance(const Point2& a, const Point2& b)
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

// The widest hole in a scan that a contour is closed across.
constexpr double kLargestGapMm = 15.0;
// Gaps are compared as squares, which saves the roots: 15 mm becomes 225.
constexpr double kLargestGapSq = kLargestGapMm * kLargestGapMm;

// Joins open chains end to nearest end (across gaps up to kLargestGapMm) until every chain
// is closed; chains left open are dropped.
void closeOpenChains(std::vector<Loop2>& open, std::vector<Loop2>& loops)
{
    // Each chain grows at its back while its front stays fixed. An inner pass either finishes the
    // chain or takes another out of open, so both loops end.
    while (!open.empty()) {
        Loop2 chain = std::move(open.back());
        open.pop_back();
        while (true) {
            // Closing on itself competes with joining a neighbour: with its own start 4 mm away
            // and another end 3 mm away (16 against 9), the chain is joined first and tested
            // again.
            const double selfGap = squaredDistance(chain.back(), chain.front());
            double best = std::numeric_limits<double>::infinity();
            std::size_t bestIndex = 0;
            bool reversed = false;
            for (std::size_t i = 0; i < open.size(); ++i) {
                const double toFront = squaredDistance(chain.back(), open[i].front());
                const double toBack = squaredDistance(chain.back(), open[i].back());
                if (toFront < best) {
                    best = toFront;
                    bestIndex = i;
                    reversed = false;
                }
                if (toBack < best) {
                    best = toBack;
                    bestIndex = i;
                    reversed = true;
                }
            }
            // On a tie the chain closes on itself. It also stops when the nearest other end lies
            // beyond the gap limit, even if its own start is farther still.
            if (open.empty() || selfGap <= best || best > kLargestGapSq) {
                // The limit is squared, so this means ends within 1e-8. The duplicate goes because
                // loops close implicitly.
                if (chain.size() > 1 && squaredDistance(chain.back(), chain.front()) < 1e-16) {
                    chain.pop_back();
                }
                // A chain that cannot be closed across a hole-sized gap is a fragment.
                if (chain.size() > 2 && selfGap <= kLargestGapSq) {
                    loops.push_back(std::move(chain));
                }
                break;
            }
            Loop2 other = std::move(open[bestIndex]);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(bestIndex));
            // The nearest end was the other chain's back, so it is turned round to start at the
            // joint; otherwise the outline would jump across to its far end.
            if (reversed) {
                std::reverse(other.begin(), other.end());
            }
            chain.insert(chain.end(), other.begin(), other.end());
        }
    }
}

using Poly3 = std::vector<std::array<double, 3>>;

// Keeps the part of a polygon (2D or 3D points) where sign * (p[axis] - value) >= 0.
template <typename Point>
void clipPolygon(const std::vector<Point>& in, int axis, double value, double sign, std::vector<Point>& out)
{
    // The output is cleared before the input is read, so in and out must be different vectors.
    out.clear();
    const std::size_t n = in.size();
    const auto k = static_cast<std::size_t>(axis);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = in[i];
        const Point& b = in[(i + 1) % n];
        const double da = sign * (a[k] - value);
        const double db = sign * (b[k] - value);
        if (da >= 0.0) {
            out.push_back(a);
        }
        // Runs only when the ends lie on different sides, so da - db is not zero. For a at 2, b at
        // 6 and value 3 with sign 1, da = -1 and db = 3 give t = 0.25, which lands on 3.
        if ((da >= 0.0) != (db >= 0.0)) {
            const double t = da / (da - db);
            Point cut = a;
            for (std::size_t c = 0; c < a.size(); ++c) {
                cut[c] = a[c] + t * (b[c] - a[c]);
            }
            out.push_back(cut);
        }
    }
}

// The integral of (z - lo) n_z over a planar polygon, with the polygon's own orientation.
double fluxAboveLo(const Poly3& polygon, double lo)
{
    // Splits the polygon into a fan from its first point. The integrand is linear, so its integral
    // over a triangle is the projected area times its value at the mean z. Points (0,0,1),
    // (2,0,1), (0,2,4) with lo = 0 give 2 * 2 = 4. Fewer than three points give 0.
    double sum = 0.0;
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        const auto& p0 = polygon[0];
        const auto& p1 = polygon[i];
        const auto& p2 = polygon[i + 1];
        const double areaZ = 0.5 * cross2(p1[0] - p0[0], p1[1] - p0[1], p2[0] - p0[0], p2[1] - p0[1]);
        sum += areaZ * ((p0[2] + p1[2] + p2[2]) / 3.0 - lo);
    }
    return sum;
}

// Counter-clockwise from the +x +y quarter; this order is also the index order of the quadrants in
// the result.
constexpr double kQuadrantSigns[4][2] = {{1.0, 1.0}, {-1.0, 1.0}, {-1.0, -1.0}, {1.0, -1.0}};

} // namespace

// Picks an actual value by nearest rank, without interpolating. The vector is taken by value
// because the selection reorders it.
double quantile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0.0;
    }
    q = std::clamp(q, 0.0, 1.0);
    // Five values at q = 0.3 give floor(1.2 + 0.5) = 1, the second smallest. The clamp above keeps
    // the rank inside the list.
    const auto rank = static_cast<std::size_t>(std::floor(q * static_cast<double>(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

double heightQuantile(const mesh::TriangleSoup& soup, double q)
{
    std::vector<double> heights(soup.points.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        heights[i] = soup.points[i][2];
    }
    return quantile(std::move(heights), q);
}

// The fallback is returned as given, not normalized, when the vector is too short to have a
// direction.
std::array<double, 3> normalizedOr(const std::array<double, 3>& v, const std::array<double, 3>& fallback)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-12) {
        return fallback;
    }
    return {v[0] / length, v[1] / length, v[2] / length};
}

// One pass over the triangles serves the whole list of heights. Levels are processed in ascending
// order and written back to the caller's positions; an empty soup gives an empty list of loops for
// each height.
std::vector<std::vector<Loop2>> cutAtHeights(const mesh::TriangleSoup& soup, const std::vector<double>& heights)
{
    std::vector<std::vector<Loop2>> result(heights.size());
    if (soup.empty() || heights.empty()) {
        return result;
    }
    std::vector<std::size_t> order(heights.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Maps each sorted level to the caller's index: heights 30, 10, 20 give order 1, 2, 0, so the
    // loops of the lowest level go to result[1].
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return heights[a] < heights[b]; });
    std::vector<double> sorted(heights.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted[i] = heights[order[i]];
    }
    std::vector<std::vector<helmet::CutSegment>> segments(heights.size());
    for (const auto& tri : soup.triangles) {
        const double* v[3] = {soup.points[tri[0]].data(), soup.points[tri[1]].data(), soup.points[tri[2]].data()};
        const double zLow = std::min({v[0][2], v[1][2], v[2][2]});
        const double zHigh = std::max({v[0][2], v[1][2], v[2][2]});
        // Starts strictly above the lowest vertex. A vertex at the level counts as above, so a
        // triangle that merely rests on the level has no crossing, and horizontal triangles are
        // skipped too.
        auto level = std::upper_bound(sorted.begin(), sorted.end(), zLow);
        for (; level != sorted.end() && *level <= zHigh; ++level) {
            const double h = *level;
            helmet::CutSegment segment{};
            int found = 0;
            for (int e = 0; e < 3 && found < 2; ++e) {
                const int a = e;
                const int b = (e + 1) % 3;
                // Putting a vertex at exactly h on the upper side leaves a crossed triangle with
                // two crossing edges, even when the plane runs through a vertex, and makes
                // neighbouring triangles agree on it.
                const bool aAbove = v[a][2] >= h;
                const bool bAbove = v[b][2] >= h;
                if (aAbove == bAbove) {
                    continue;
                }
                // The ends lie on different sides, so the divisor is not zero. Vertices at 10 and
                // 14 with h = 11 give t = 0.25.
                const double t = (h - v[a][2]) / (v[b][2] - v[a][2]);
                const auto end = static_cast<std::size_t>(found);
                // The key comes from vertex indices rather than coordinates, because a neighbour
                // may walk the same edge the other way and round the point slightly differently.
                segment.on[end] = helmet::cutEdgeKey(static_cast<std::int64_t>(tri[static_cast<std::size_t>(a)]),
                                                     static_cast<std::int64_t>(tri[static_cast<std::size_t>(b)]));
                segment.point[end] = {v[a][0] + t * (v[b][0] - v[a][0]), v[a][1] + t * (v[b][1] - v[a][1]), h};
                ++found;
            }
            if (found == 2) {
                segments[static_cast<std::size_t>(level - sorted.begin())].push_back(segment);
            }
        }
    }
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        std::vector<Loop2> loops;
        std::vector<Loop2> open;
        chainSegments(segments[i], loops, open);
        // Runs after the chaining, so loops that closed by themselves come first and those closed
        // across gaps follow.
        closeOpenChains(open, loops);
        result[order[i]] = std::move(loops);
    }
    return result;
}

// Two points give twice their distance, there and back.
double loopPerimeter(const Loop2& loop)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        sum += std::sqrt(squaredDistance(loop[i], loop[(i + 1) % loop.size()]));
    }
    return loop.size() > 1 ? sum : 0.0;
}

// Shoelace sum: positive for a counter-clockwise loop, negative for a clockwise one, 0 for fewer
// than three points.
double loopSignedArea(const Loop2& loop)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const auto& a = loop[i];
        const auto& b = loop[(i + 1) % loop.size()];
        sum += cross2(a[0], a[1], b[0], b[1]);
    }
    return 0.5 * sum;
}

Point2 loopCentroid(const Loop2& loop)
{
    if (loop.empty()) {
        return {0.0, 0.0};
    }
    double cx = 0.0;
    double cy = 0.0;
    double twiceArea = 0.0;
    // Relative to the first point for accuracy far from the origin.
    const Point2 o = loop[0];
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const double ax = loop[i][0] - o[0];
        const double ay = loop[i][1] - o[1];
        const double bx = loop[(i + 1) % loop.size()][0] - o[0];
        const double by = loop[(i + 1) % loop.size()][1] - o[1];
        const double c = cross2(ax, ay, bx, by);
        twiceArea += c;
        cx += (ax + bx) * c;
        cy += (ay + by) * c;
    }
    // A loop without area would divide by nearly zero, so the plain mean of its points stands in
    // for the centroid.
    if (std::abs(twiceArea) < 1e-12) {
        double mx = 0.0;
        double my = 0.0;
        for (const auto& p : loop) {
            mx += p[0];
            my += p[1];
        }
        return {mx / static_cast<double>(loop.size()), my / static_cast<double>(loop.size())};
    }
    // Each triangle from o has its centroid at a third of (a + b), hence the 3. The unit square
    // starting at (0,0) sums to cx = 3 and twiceArea = 2, which gives x = 0.5.
    return {o[0] + cx / (3.0 * twiceArea), o[1] + cy / (3.0 * twiceArea)};
}

// Collects the edges used by one triangle, groups them into connected rims and returns the highest
// z of the longest rim. The result is minus infinity when there is no rim or the longest is too
// short for its size.
double openRimTopZ(const mesh::TriangleSoup& soup)
{
    constexpr double kShortestOpenRimShare = 0.5;
    const std::size_t count = soup.points.size();
    std::vector<std::pair<std::size_t, std::size_t>> edges;
    edges.reserve(3 * soup.triangles.size());
    for (const auto& tri : soup.triangles) {
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = tri[static_cast<std::size_t>(e)];
            const std::size_t b = tri[static_cast<std::size_t>((e + 1) % 3)];
            // Degenerate edges are left out, as are indices beyond the point list, which would
            // reach outside the arrays sized by count below.
            if (a != b && a < count && b < count) {
                // The smaller index goes first so that both triangles of an edge store the same
                // pair; sorting then places the repeats side by side.
                edges.emplace_back(std::min(a, b), std::max(a, b));
            }
        }
    }
    std::sort(edges.begin(), edges.end());
    core::UnionFind<std::size_t> rims(count);
    std::vector<std::pair<std::size_t, std::size_t>> boundary;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i]) {
            ++j;
        }
        // A run of one marks a border edge. Edges shared by two or more triangles are not part of
        // a rim.
        if (j - i == 1) {
            boundary.push_back(edges[i]);
            rims.unite(edges[i].first, edges[i].second);
        }
        i = j;
    }
    struct Opening {
        double length = 0.0;
        double top = -std::numeric_limits<double>::infinity();
    };
    // One slot per vertex, but just the slots of group representatives fill up. The others keep
    // length 0 and cannot win the strict comparison below.
    std::vector<Opening> openings(count);
    for (const auto& [a, b] : boundary) {
        const auto& p = soup.points[a];
        const auto& q = soup.points[b];
        Opening& opening = openings[rims.find(a)];
        opening.length +=
            std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
        opening.top = std::max({opening.top, p[2], q[2]});
    }
    Opening largest;
    for (const Opening& opening : openings) {
        if (opening.length > largest.length) {
            largest = opening;
        }
    }
    // Scanner holes, however many, are far shorter; a neck opening runs most of the way round.
    double low[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double high[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const auto& p : soup.points) {
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], p[static_cast<std::size_t>(k)]);
            high[k] = std::max(high[k], p[static_cast<std::size_t>(k)]);
        }
    }
    // Width plus depth of the bounding box sets the scale: a box of 150 by 200 gives 350, so the
    // rim must measure at least 175.
    const double across = (high[0] - low[0]) + (high[1] - low[1]);
    if (!(largest.length >= kShortestOpenRimShare * across)) {
        return -std::numeric_limits<double>::infinity();
    }
    return largest.top;
}

// Returns a copy, empty when no loop has more than two points. The start value of -1 lets a loop
// of zero area still be chosen, and ties keep the earlier loop.
Loop2 largestLoop(const std::vector<Loop2>& loops)
{
    const Loop2* best = nullptr;
    double bestArea = -1.0;
    for (const auto& loop : loops) {
        if (loop.size() <= 2) {
            continue;
        }
        const double area = std::abs(loopSignedArea(loop));
        if (area > bestArea) {
            bestArea = area;
            best = &loop;
        }
    }
    return best != nullptr ? *best : Loop2{};
}

// Equals 1 for a circle measured along its outline and grows as the shape departs from it: a
// square of side 10 with a tape of 40 gives 1600 / 1257, about 1.27. The length is passed in, so
// it need not be the loop's own perimeter. Zero area gives infinity.
double isoperimetricRatio(const Loop2& loop, double tapeLength)
{
    const double area = std::abs(loopSignedArea(loop));
    if (!(area > 0.0)) {
        return std::numeric_limits<double>::infinity();
    }
    return tapeLength * tapeLength / (4.0 * kPi * area);
}

// Results line up with the angles by index. An angle whose line misses one side keeps a default
// Chord, as do the rest when the loop has fewer than two points.
std::vector<Chord> chordsThrough(const Loop2& loop, const Point2& through, const std::vector<double>& anglesDeg)
{
    std::vector<Chord> chords(anglesDeg.size());
    if (loop.size() < 2) {
        return chords;
    }
    // The loop is closed implicitly; the line cell repeats its first point so that the closing
    // edge is crossed too.
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the loop's coordinates.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(loop.size()));
    for (std::size_t i = 0; i < loop.size(); ++i) {
        points->SetPoint(static_cast<vtkIdType>(i), loop[i][0], loop[i][1], 0.0);
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // The count is declared up front, so the loop below must insert exactly size + 1 ids.
    lines->InsertNextCell(static_cast<vtkIdType>(loop.size() + 1));
    for (std::size_t i = 0; i <= loop.size(); ++i) {
        lines->InsertCellPoint(static_cast<vtkIdType>(i % loop.size()));
    }
    auto contour = vtkSmartPointer<vtkPolyData>::New();
    contour->SetPoints(points);
    contour->SetLines(lines);

    const std::array<double, 3> centre{through[0], through[1], 0.0};
    for (std::size_t a = 0; a < anglesDeg.size(); ++a) {
        const geometry::helmet::ContourRayHits hits =
            geometry::helmet::intersectContourWithRay(contour, centre, anglesDeg[a] * kPi / 180.0);
        // A side the line does not cross keeps the centre.
        if (hits.negativeHit == centre || hits.positiveHit == centre) {
            continue;
        }
        Chord& chord = chords[a];
        chord.found = true;
        chord.from = {hits.negativeHit[0], hits.negativeHit[1]};
        chord.to = {hits.positiveHit[0], hits.positiveHit[1]};
        chord.length = std::hypot(chord.to[0] - chord.from[0], chord.to[1] - chord.from[1]);
    }
    return chords;
}

// Looks at the loop's points, not along its edges, so the minimum is as fine as the point spacing.
// Equal distances keep the earlier point.
RadialExtremes radialExtremes(const Loop2& loop, const Point2& centre)
{
    RadialExtremes result;
    if (loop.empty()) {
        return result;
    }
    double minSq = std::numeric_limits<double>::infinity();
    double maxSq = -1.0;
    for (const auto& p : loop) {
        const double d = squaredDistance(p, centre);
        if (d < minSq) {
            minSq = d;
            result.rMinPoint = p;
        }
        if (d > maxSq) {
            maxSq = d;
            result.rMaxPoint = p;
        }
    }
    auto angleOf = [&](const Point2& p) {
        double deg = std::atan2(p[1] - centre[1], p[0] - centre[0]) * 180.0 / kPi;
        // atan2 gives -180 to 180 degrees; negative angles move up a full turn, so -90 becomes
        // 270.
        return deg < 0.0 ? deg + 360.0 : deg;
    };
    result.rMin = std::sqrt(minSq);
    result.rMax = std::sqrt(maxSq);
    result.rMinAngleDeg = angleOf(result.rMinPoint);
    result.rMaxAngleDeg = angleOf(result.rMaxPoint);
    return result;
}

// Uses the divergence theorem with the field (0, 0, z - lo), whose flux out of a closed region is
// its volume. The floor at lo adds nothing because the field is zero there, and the upright walls
// between quadrants add nothing because their normals have no z part. That leaves the clipped
// surface and the lid at hi.
BandVolumes bandVolumes(const mesh::TriangleSoup& soup, double lo, double hi, double cx, double cy)
{
    BandVolumes result;
    if (soup.empty()) {
        return result;
    }
    const auto [zMin, zMax] = mesh::heightRange(soup);
    // Limits the band to the mesh's own height range; a band outside it, or one with lo not below
    // hi, returns the default result.
    lo = std::max(lo, zMin);
    hi = std::min(hi, zMax);
    if (!(lo < hi)) {
        return result;
    }
    // The surface's orientation: the flux of (0, 0, z - zMin) through the whole surface is
    // its enclosed volume when the normals point outwards.
    double orientation = 0.0;
    std::array<double, 4> flux{0.0, 0.0, 0.0, 0.0};
    Poly3 triangle(3);
    Poly3 slabA;
    Poly3 slab;
    Poly3 half;
    Poly3 quadrant;
    for (const auto& tri : soup.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            triangle[k] = soup.points[tri[k]];
        }
        // Must come before the skip below, since the orientation is judged from the whole surface
        // and not just the band.
        orientation += fluxAboveLo(triangle, zMin);
        const double zLow = std::min({triangle[0][2], triangle[1][2], triangle[2][2]});
        const double zHigh = std::max({triangle[0][2], triangle[1][2], triangle[2][2]});
        if (zHigh < lo || zLow > hi) {
            continue;
        }
        // The height clip comes first so that its result can be reused for the four quadrants.
        clipPolygon(triangle, 2, lo, 1.0, slabA);
        clipPolygon(slabA, 2, hi, -1.0, slab);
        if (slab.size() < 3) {
            continue;
        }
        for (int q = 0; q < 4; ++q) {
            clipPolygon(slab, 0, cx, kQuadrantSigns[q][0], half);
            clipPolygon(half, 1, cy, kQuadrantSigns[q][1], quadrant);
            if (quadrant.size() >= 3) {
                flux[static_cast<std::size_t>(q)] += fluxAboveLo(quadrant, lo);
            }
        }
    }
    // Inward normals make the flux negative. One sign for the whole mesh corrects this, which
    // presumes that its triangles are oriented alike.
    const double sign = orientation < 0.0 ? -1.0 : 1.0;
    // The top of the band is closed by the cross-section at hi; its outward normal is +z.
    std::array<double, 4> capArea{0.0, 0.0, 0.0, 0.0};
    // When hi is the top of the mesh, the surface itself closes the band and no lid is needed.
    if (hi < zMax) {
        const auto loops = cutAtHeights(soup, {hi});
        for (const auto& loop : loops[0]) {
            for (int q = 0; q < 4; ++q) {
                Loop2 half2;
                Loop2 part;
                clipPolygon(loop, 0, cx, kQuadrantSigns[q][0], half2);
                clipPolygon(half2, 1, cy, kQuadrantSigns[q][1], part);
                // Absolute, because cutAtHeights does not fix which way round its loops run.
                capArea[static_cast<std::size_t>(q)] += std::abs(loopSignedArea(part));
            }
        }
    }
    for (std::size_t q = 0; q < 4; ++q) {
        // A closed box of 10 by 10 by 10 cut from 2 to 5 has no flux through its sides, so a
        // centred split gives 3 * 25 = 75 per quadrant and 300 in total. The floor at 0 removes
        // negative results, such as those from rounding.
        result.quadrants[q] = std::max(0.0, sign * flux[q] + (hi - lo) * capArea[q]);
        result.total += result.quadrants[q];
    }
    return result;
}

} // namespace fendral::geometry::head
