/*
 * Traces the cut line as a graph of points on mesh edges where the keep value crosses 0.5, smooths
 * it, and writes the smoothed line back into the per-point offset field. Building the contour is
 * the common first step: relaxing needs it to move the line, and the depth test needs it to see
 * whether a usable line exists. Distances and offsets are indexed by mesh point and must match the
 * mesh in length. Contour vertices refer to each other by index, so their order must not change
 * once they are linked. Islands are removed after relaxing, since relaxing rewrites offsets near
 * the line.
 */
#include "geometry/splint/PalmarCutLine.h"

#include "geometry/splint/PalmarDistanceField.h"
#include "geometry/splint/PalmarLoop.h"
#include "geometry/splint/SplintMeshMath.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace fendral::geometry::splint {

namespace {

using Point = std::array<double, 3>;
using EdgeMap = std::unordered_map<std::uint64_t, std::int32_t>;

double length(const Point& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Point minus(const Point& a, const Point& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// Guards the later indexing of both fields by point id: a null mesh or a field of any other length
// makes the callers do nothing.
bool fieldsMatch(vtkPolyData* mesh, const std::vector<double>& distanceField, const std::vector<double>& offsetField)
{
    if (!mesh) {
        return false;
    }
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    return distanceField.size() == n && offsetField.size() == n;
}

// Returns the index of the contour vertex on edge a-b and creates it on the first visit.
// Neighbouring cells meet the same edge, often in the opposite direction, and must get the same
// vertex, or the line would fall apart at each cell border.
std::int32_t addContourCrossing(vtkPolyData* mesh, PalmarContour& contour, EdgeMap& edges, vtkIdType a, vtkIdType b,
                                double levelA, double levelB)
{
    // The smaller id goes in the upper half, so edges 7-3 and 3-7 share one key. Keys are unique
    // as long as point ids fit in 32 bits.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(std::min(a, b)) << 32) ^ static_cast<std::uint64_t>(std::max(a, b));
    if (const auto found = edges.find(key); found != edges.end()) {
        return found->second;
    }
    const double e = levelA;
    const double f = levelB;
    // Linear interpolation to level zero: levels 0.3 and -0.1 give 0.3 / 0.4 = 0.75, three
    // quarters of the way from a to b. Nearly equal levels take the midpoint instead of dividing
    // by almost zero.
    const double g = std::abs(e - f) > 1e-20 ? e / (e - f) : 0.5;
    Point pa;
    Point pb;
    mesh->GetPoint(a, pa.data());
    mesh->GetPoint(b, pb.data());
    PalmarContourVertex vertex;
    for (int k = 0; k < 3; ++k) {
        vertex.position[k] = pa[k] + g * (pb[k] - pa[k]);
    }
    const Point& high = e > f ? pa : pb;
    const Point& low = e > f ? pb : pa;
    // The direction runs from the higher level to the lower, out of the kept side, whichever way
    // the edge was passed in. The write-back relies on this sense to tell inside from outside.
    const Point along = minus(low, high);
    const double l = length(along);
    if (l > 1e-12) {
        vertex.direction = {along[0] / l, along[1] / l, along[2] / l};
    }
    vertex.relaxed = vertex.position;
    const auto index = static_cast<std::int32_t>(contour.vertices.size());
    contour.vertices.push_back(vertex);
    edges.emplace(key, index);
    return index;
}

// Joins two crossings of one cell. A vertex holds at most two neighbours and no duplicates, so the
// line never branches; a further link is ignored. Each end is handled on its own, so where one
// vertex is already full the link exists from the other side only.
void link(PalmarContour& contour, std::int32_t u, std::int32_t v)
{
    PalmarContourVertex& a = contour.vertices[static_cast<std::size_t>(u)];
    PalmarContourVertex& b = contour.vertices[static_cast<std::size_t>(v)];
    const auto hasNeighbour = [](const PalmarContourVertex& x, std::int32_t other) {
        return x.neighbours[0] == other || x.neighbours[1] == other;
    };
    if (!hasNeighbour(a, v) && a.degree < 2) {
        a.neighbours[a.degree++] = v;
    }
    if (!hasNeighbour(b, u) && b.degree < 2) {
        b.neighbours[b.degree++] = u;
    }
}

} // namespace

// Collects the points near the cut depth, scans just the cells that touch them, and links the two
// crossings of each cut cell. The contour stays invalid for mismatched fields, no points in the
// band, or no crossing. Cells are read as triangles, by their first three corners.
PalmarContour buildPalmarContour(vtkPolyData* mesh, const std::vector<double>& distanceField,
                                 const std::vector<double>& offsetField, double depth)
{
    PalmarContour contour;
    if (!fieldsMatch(mesh, distanceField, offsetField)) {
        return contour;
    }
    // The band is wider than the reach of 2 half widths used when offsets are written back, and
    // the small floor keeps it from being empty at zero width.
    const double band = std::max(3.0 * keepBandHalfWidth(depth), 1e-9);
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    for (vtkIdType i = 0; i < pointCount; ++i) {
        if (std::abs(distanceField[static_cast<std::size_t>(i)] - depth) < band) {
            contour.candidatePoints.push_back(i);
        }
    }
    if (contour.candidatePoints.empty()) {
        return contour;
    }
    std::vector<char> isCandidate(static_cast<std::size_t>(pointCount), 0);
    for (const std::int64_t candidate : contour.candidatePoints) {
        isCandidate[static_cast<std::size_t>(candidate)] = 1;
    }
    // Signed level: zero or more is kept, below zero is cut away, with the line itself at zero.
    const auto level = [&](vtkIdType i) {
        const auto k = static_cast<std::size_t>(i);
        return palmarKeepValue(depth, distanceField[k], offsetField[k]) - 0.5;
    };
    EdgeMap edges;
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfCells(); ++cell) {
        mesh->GetCellPoints(cell, ids);
        const vtkIdType size = ids->GetNumberOfIds();
        bool near = false;
        for (vtkIdType j = 0; j < size && !near; ++j) {
            near = isCandidate[static_cast<std::size_t>(ids->GetId(j))] != 0;
        }
        if (!near || size < 3) {
            continue;
        }
        const vtkIdType corner[3] = {ids->GetId(0), ids->GetId(1), ids->GetId(2)};
        const double levels[3] = {level(corner[0]), level(corner[1]), level(corner[2])};
        std::int32_t crossed[3];
        int crossings = 0;
        for (int e = 0; e < 3; ++e) {
            const int f = (e + 1) % 3;
            // Zero counts as kept, so a triangle has either no crossing or exactly two. Levels
            // 0.2, 0.1 and -0.3 cross on the second and third edge, and those two vertices are
            // linked.
            if ((levels[e] < 0.0) != (levels[f] < 0.0)) {
                crossed[crossings++] =
                    addContourCrossing(mesh, contour, edges, corner[e], corner[f], levels[e], levels[f]);
            }
        }
        if (crossings == 2 && crossed[0] >= 0 && crossed[1] >= 0 && crossed[0] != crossed[1]) {
            link(contour, crossed[0], crossed[1]);
        }
    }
    if (contour.vertices.empty()) {
        return contour;
    }
    // Evens out the directions, which otherwise follow the individual mesh edges. Each pass reads
    // only the results of the pass before, through next, so vertex order has no influence. Ends of
    // open pieces keep their own direction, and so does a vertex whose weighted sum cancels out.
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<Point> next(contour.vertices.size());
        for (std::size_t v = 0; v < contour.vertices.size(); ++v) {
            const PalmarContourVertex& vertex = contour.vertices[v];
            Point d = vertex.direction;
            if (vertex.degree == 2) {
                const Point& a = contour.vertices[static_cast<std::size_t>(vertex.neighbours[0])].direction;
                const Point& b = contour.vertices[static_cast<std::size_t>(vertex.neighbours[1])].direction;
                for (int k = 0; k < 3; ++k) {
                    d[k] = 0.25 * a[k] + 0.5 * vertex.direction[k] + 0.25 * b[k];
                }
            }
            const double l = length(d);
            next[v] = l > 1e-12 ? Point{d[0] / l, d[1] / l, d[2] / l} : vertex.direction;
        }
        for (std::size_t v = 0; v < contour.vertices.size(); ++v) {
            contour.vertices[v].direction = next[v];
        }
    }
    contour.valid = true;
    return contour;
}

namespace {

// One piece of the contour: its vertices in walking order, whether its last vertex links back
// to its first, and its length (the closing edge included).
struct ContourChain {
    // Indices into the contour's vertices, not mesh point ids.
    std::vector<std::int32_t> vertices;
    bool closed = false;
    double length = 0.0;
};

const Point& contourPosition(const PalmarContour& contour, std::int32_t v)
{
    return contour.vertices[static_cast<std::size_t>(v)].position;
}

// The contour's pieces of four vertices or more, walked first from the free ends, then from
// the vertices of closed pieces that are left.
std::vector<ContourChain> contourChains(const PalmarContour& contour)
{
    const std::size_t count = contour.vertices.size();
    std::vector<ContourChain> chains;
    std::vector<char> visited(count, 0);
    // Follows unvisited neighbours until none is left. Vertices are marked even when the piece
    // turns out too short to keep, so no later walk starts on them again.
    const auto walk = [&](std::size_t start) {
        ContourChain chain;
        auto at = static_cast<std::int32_t>(start);
        std::int32_t previous = -1;
        while (at >= 0) {
            visited[static_cast<std::size_t>(at)] = 1;
            chain.vertices.push_back(at);
            const PalmarContourVertex& vertex = contour.vertices[static_cast<std::size_t>(at)];
            std::int32_t next = -1;
            for (int k = 0; k < vertex.degree; ++k) {
                const std::int32_t candidate = vertex.neighbours[k];
                if (candidate != previous && candidate >= 0 && !visited[static_cast<std::size_t>(candidate)]) {
                    next = candidate;
                    break;
                }
            }
            previous = at;
            at = next;
        }
        if (chain.vertices.size() < 4) {
            return;
        }
        const PalmarContourVertex& last = contour.vertices[static_cast<std::size_t>(chain.vertices.back())];
        // In a ring 0-1-2-3 the walk stops at 3 because 0 is already visited; 3 still links to 0,
        // which marks the chain as closed.
        chain.closed = last.neighbours[0] == chain.vertices.front() || last.neighbours[1] == chain.vertices.front();
        for (std::size_t i = 0; i + 1 < chain.vertices.size(); ++i) {
            chain.length += length(
                minus(contourPosition(contour, chain.vertices[i + 1]), contourPosition(contour, chain.vertices[i])));
        }
        if (chain.closed) {
            chain.length += length(minus(contourPosition(contour, chain.vertices.front()), last.position));
        }
        chains.push_back(std::move(chain));
    };
    // Free ends must go first: a walk started in the middle of an open piece would follow one side
    // only and split the piece in two.
    for (std::size_t v = 0; v < count; ++v) {
        if (!visited[v] && contour.vertices[v].degree == 1) {
            walk(v);
        }
    }
    // What is left with two neighbours belongs to rings, where any start will do. Vertices without
    // a neighbour are skipped.
    for (std::size_t v = 0; v < count; ++v) {
        if (!visited[v] && (contour.vertices[v].degree == 1 || contour.vertices[v].degree == 2)) {
            walk(v);
        }
    }
    return chains;
}

// Where the cut line meets the surface's rims it falls apart into open pieces (on a scanned
// forearm, one along each side from rim to rim). The longest piece closed on itself
// encloses nothing when its ends lie far apart: then the pieces that continue it, each
// taken at the end nearest the loop's end while that is nearer than the loop's own start,
// are the loop. A piece whose ends nearly meet (a line broken at a small hole) stays alone.
// Returns the joined loop, or an empty chain when no piece continues the longest.
ContourChain joinedOpenPieces(const PalmarContour& contour, const std::vector<ContourChain>& chains)
{
    ContourChain joined;
    const ContourChain* longestOpen = nullptr;
    for (const ContourChain& chain : chains) {
        if (!chain.closed && (!longestOpen || chain.length > longestOpen->length)) {
            longestOpen = &chain;
        }
    }
    // A longest piece of length 200 with ends 60 apart is continued, as 60 exceeds 50; with ends
    // 40 apart it is left alone.
    if (!longestOpen ||
        length(minus(contourPosition(contour, longestOpen->vertices.back()),
                     contourPosition(contour, longestOpen->vertices.front()))) <= 0.25 * longestOpen->length) {
        return joined;
    }
    joined = *longestOpen;
    std::vector<char> used(chains.size(), 0);
    // The index comes from pointer arithmetic, so longestOpen has to point into chains itself and
    // not to a copy.
    used[static_cast<std::size_t>(longestOpen - chains.data())] = 1;
    // Each round uses up one piece or stops, so the loop ends after at most as many rounds as
    // there are chains.
    for (;;) {
        const Point& end = contourPosition(contour, joined.vertices.back());
        const double backToStart = length(minus(contourPosition(contour, joined.vertices.front()), end));
        std::size_t nearest = chains.size();
        bool reversed = false;
        // Starting from the distance back to the loop's own start means a piece is taken only when
        // strictly nearer than closing the loop now.
        double gap = backToStart;
        for (std::size_t c = 0; c < chains.size(); ++c) {
            // Pieces under 5 % of the longest are passed over, so that scraps do not pull the loop
            // aside.
            if (used[c] || chains[c].closed || chains[c].length < 0.05 * longestOpen->length) {
                continue;
            }
            const double toFront = length(minus(contourPosition(contour, chains[c].vertices.front()), end));
            const double toBack = length(minus(contourPosition(contour, chains[c].vertices.back()), end));
            if (std::min(toFront, toBack) < gap) {
                gap = std::min(toFront, toBack);
                nearest = c;
                reversed = toBack < toFront;
            }
        }
        if (nearest == chains.size()) {
            break;
        }
        used[nearest] = 1;
        std::vector<std::int32_t> piece = chains[nearest].vertices;
        // The piece has to begin at the end that was nearest, or the bridge would run to its far
        // side.
        if (reversed) {
            std::reverse(piece.begin(), piece.end());
        }
        joined.length += gap + chains[nearest].length;
        joined.vertices.insert(joined.vertices.end(), piece.begin(), piece.end());
        joined.closed = true;
    }
    if (!joined.closed) {
        return {};
    }
    // The closing edge is added last, when the final end is known. Pieces of 200 and 180 with gaps
    // of 10 and 12 give 200 + 10 + 180 + 12 = 402, the same total that the sampling adds up.
    joined.length += length(
        minus(contourPosition(contour, joined.vertices.front()), contourPosition(contour, joined.vertices.back())));
    return joined;
}

// Closed beats open, then the longer; null when there is no chain.
const ContourChain* bestChainOf(const std::vector<ContourChain>& chains, const ContourChain& joined)
{
    const ContourChain* bestChain = nullptr;
    const auto consider = [&bestChain](const ContourChain& chain) {
        if (!bestChain || (chain.closed && !bestChain->closed) ||
            (chain.closed == bestChain->closed && chain.length > bestChain->length)) {
            bestChain = &chain;
        }
    };
    for (const ContourChain& chain : chains) {
        consider(chain);
    }
    if (!joined.vertices.empty()) {
        consider(joined);
    }
    return bestChain;
}

// The chain sampled evenly along its length every 5 % of the reference length, 12 to 40 points
// (a closed chain's last sample short of its start); empty for a chain of no length or of two
// samples or fewer.
std::vector<Point> evenSamplesAlong(const PalmarContour& contour, const ContourChain& chain, double referenceLength)
{
    const double spacing = std::max(0.05 * referenceLength, 1e-6);
    const double total = chain.length;
    if (total <= 1e-9) {
        return {};
    }
    // With a reference length of 200 the spacing is 10, so a chain of 250 gets 25 samples; one of
    // 50 is raised from 5 to 12, and one of 600 is lowered from 60 to 40.
    const long m = std::clamp(std::lround(total / spacing), 12L, 40L);
    // A closed chain divides by the sample count, so its last sample does not repeat the first; an
    // open one divides by one less, so its last sample falls on its end.
    double divisor = chain.closed ? static_cast<double>(m) : static_cast<double>(m - 1);
    divisor = std::max(divisor, 1.0);
    std::vector<Point> points;
    std::vector<Point> chainPoints;
    for (std::int32_t v : chain.vertices) {
        chainPoints.push_back(contourPosition(contour, v));
    }
    // Repeating the first point turns the closing edge into an ordinary segment, which makes the
    // summed lengths agree with the chain's length.
    if (chain.closed) {
        chainPoints.push_back(chainPoints.front());
    }
    std::vector<double> cumulative{0.0};
    for (std::size_t i = 0; i + 1 < chainPoints.size(); ++i) {
        cumulative.push_back(cumulative.back() + length(minus(chainPoints[i + 1], chainPoints[i])));
    }
    const std::size_t segments = chainPoints.size() - 1;
    std::size_t segment = 0;
    for (long j = 0; j < m; ++j) {
        const double arc = static_cast<double>(j) * total / divisor;
        // Arc lengths only grow, so the segment never has to step back. The bound keeps it on the
        // last segment when rounding puts the arc slightly past the end.
        while (segment + 1 < segments && cumulative[segment + 1] < arc) {
            ++segment;
        }
        const double segmentLength = cumulative[segment + 1] - cumulative[segment];
        // Crossings can coincide, for instance at a corner whose level is exactly zero, and such a
        // segment has no length to divide by.
        const double t =
            segmentLength < 1e-12 ? 0.0 : std::clamp((arc - cumulative[segment]) / segmentLength, 0.0, 1.0);
        const Point& a = chainPoints[segment];
        const Point& b = chainPoints[segment + 1];
        points.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    if (points.size() <= 2) {
        return {};
    }
    return points;
}

} // namespace

// Both chain lists are held here because best points into one of them. An empty result means that
// no piece was long enough to sample.
std::vector<Point> extractContourPolyline(const PalmarContour& contour, double referenceLength)
{
    if (!contour.valid || contour.vertices.empty()) {
        return {};
    }
    const std::vector<ContourChain> chains = contourChains(contour);
    const ContourChain joined = joinedOpenPieces(contour, chains);
    const ContourChain* best = bestChainOf(chains, joined);
    if (!best) {
        return {};
    }
    return evenSamplesAlong(contour, *best, referenceLength);
}

// Sets the offsets of points near the relaxed line so that the keep value falls across it as a
// ramp of width c. Points out of reach keep the offset they had; the contour must come from this
// same mesh, as its candidate ids index the fields directly.
void writeContourToOffsets(vtkPolyData* mesh, const std::vector<double>& distanceField,
                           std::vector<double>& offsetField, double depth, const PalmarContour& contour)
{
    if (!mesh || contour.vertices.empty() || contour.candidatePoints.empty() ||
        !fieldsMatch(mesh, distanceField, offsetField)) {
        return;
    }
    const double c = 2.0 * keepBandHalfWidth(depth);
    vtkNew<vtkPoints> relaxed;
    relaxed->SetDataTypeToDouble();
    // Points are inserted in vertex order, so an id returned by the locator is also the index of
    // the contour vertex.
    for (const PalmarContourVertex& vertex : contour.vertices) {
        relaxed->InsertNextPoint(vertex.relaxed.data());
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(relaxed);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    for (const std::int64_t id : contour.candidatePoints) {
        Point p;
        mesh->GetPoint(id, p.data());
        // Only vertices within c count, so the search never looks further (most candidates of
        // a deep band lie far from the line).
        double distance2 = 0.0;
        const vtkIdType nearest = locator->FindClosestPointWithinRadius(c, p.data(), distance2);
        if (nearest < 0) {
            continue;
        }
        const PalmarContourVertex& vertex = contour.vertices[static_cast<std::size_t>(nearest)];
        const Point across = minus(p, vertex.relaxed);
        if (across[0] * across[0] + across[1] * across[1] + across[2] * across[2] >= c * c) {
            continue;
        }
        // Signed distance from the line along its direction: negative on the kept side, positive
        // outside.
        const double h =
            across[0] * vertex.direction[0] + across[1] * vertex.direction[1] + across[2] * vertex.direction[2];
        // Target is the wanted keep value, base the one that distance alone gives, and the offset
        // is their difference. With depth 10 and c 2, a point at distance 10.5 and h = -0.5 has
        // target 0.75 and base 0.25, so its offset becomes 0.5.
        const double target = clamp01(0.5 - std::clamp(h, -c, c) / c);
        const double base = clamp01((depth - distanceField[static_cast<std::size_t>(id)]) / c + 0.5);
        offsetField[static_cast<std::size_t>(id)] = std::clamp(target - base, -1.0, 1.0);
    }
}

// Straightens the line by repeated averaging and writes it back. Positions stay as the anchor
// while only relaxed moves. With zero iterations the unmoved line is still written to the offsets.
void relaxPalmarContour(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                        double depth, int iterations, double tether)
{
    PalmarContour contour = buildPalmarContour(mesh, distanceField, offsetField, depth);
    if (!contour.valid) {
        return;
    }
    std::vector<Point> next(contour.vertices.size());
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (std::size_t v = 0; v < contour.vertices.size(); ++v) {
            const PalmarContourVertex& vertex = contour.vertices[v];
            next[v] = vertex.relaxed;
            // Ends of open pieces stay fixed, which keeps the line attached where it meets a rim.
            if (vertex.degree != 2) {
                continue;
            }
            const Point& a = contour.vertices[static_cast<std::size_t>(vertex.neighbours[0])].relaxed;
            const Point& b = contour.vertices[static_cast<std::size_t>(vertex.neighbours[1])].relaxed;
            for (int k = 0; k < 3; ++k) {
                // Moves halfway to the neighbours' midpoint, with a weak pull back to the original
                // position; without that pull a closed loop would keep shrinking. In one
                // coordinate, a vertex at 0 with both neighbours at 1 goes to 0.5, and if they
                // stay there, with tether 0.0008, next to 0.5 - 0.0004 + 0.25 = 0.7496.
                next[v][k] = vertex.relaxed[k] + (vertex.position[k] - vertex.relaxed[k]) * tether +
                             ((a[k] + b[k]) / 2.0 - vertex.relaxed[k]) * 0.5;
            }
        }
        for (std::size_t v = 0; v < contour.vertices.size(); ++v) {
            contour.vertices[v].relaxed = next[v];
        }
    }
    writeContourToOffsets(mesh, distanceField, offsetField, depth, contour);
}

// Flips small patches on either side of the line: the first pass pushes small kept islands out,
// the second fills small holes. Both passes use the classes found at the start, so a patch flipped
// by the first is not judged again by the second.
void removeKeepIslands(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                       double depth)
{
    if (!fieldsMatch(mesh, distanceField, offsetField)) {
        return;
    }
    const std::size_t n = distanceField.size();
    std::vector<char> kept(n);
    for (std::size_t i = 0; i < n; ++i) {
        kept[i] = palmarKeepValue(depth, distanceField[i], offsetField[i]) >= 0.5 ? 1 : 0;
    }
    const mesh::PointAdjacency adjacency = mesh::buildPointAdjacency(mesh);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> component;
        const std::vector<vtkIdType> sizes = labelClassComponents(adjacency, kept, pass == 0, component);
        if (sizes.size() < 2) {
            continue;
        }
        const vtkIdType largest = *std::max_element(sizes.begin(), sizes.end());
        // A largest component of 5050 gives a threshold of 50, so components of 49 or less are
        // flipped. The comparison is made within one class only, kept or cut away.
        const auto threshold = static_cast<vtkIdType>(std::trunc(0.01 * static_cast<double>(largest)));
        if (threshold < 1) {
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (component[i] >= 0 && sizes[static_cast<std::size_t>(component[i])] < threshold) {
                // The ends of the offset range push the point as far as an offset can to the other
                // class.
                offsetField[i] = pass == 0 ? -1.0 : 1.0;
            }
        }
    }
}

void smoothCutLineAtDepth(vtkPolyData* mesh, const std::vector<double>& distanceField, std::vector<double>& offsetField,
                          double depth)
{
    // The order matters: relaxing rewrites offsets near the line and would undo flips made before
    // it.
    relaxPalmarContour(mesh, distanceField, offsetField, depth, 2000, 0.0008);
    removeKeepIslands(mesh, distanceField, offsetField, depth);
}

// Tries the whole depths 1 to 40 from the nearest outwards and returns the first that feasible
// accepts, so the test runs no more often than needed. The given depth itself is left out, and 0
// means that none was accepted.
double nearestFeasibleDepth(double depth, const std::function<bool(double)>& feasible)
{
    std::vector<double> candidates;
    for (int c = 1; c <= 40; ++c) {
        if (std::abs(c - depth) > 1e-9) {
            candidates.push_back(c);
        }
    }
    // On equal distance the smaller depth comes first: depth 8 tries 7, 9, 6, 10, and depth 7.5
    // tries 7, 8, 6, 9.
    std::stable_sort(candidates.begin(), candidates.end(), [depth](double a, double b) {
        const double da = std::abs(a - depth);
        const double db = std::abs(b - depth);
        return da != db ? da < db : a < b;
    });
    for (double candidate : candidates) {
        if (feasible(candidate)) {
            return candidate;
        }
    }
    return 0.0;
}

bool depthHasCutLine(vtkPolyData* mesh, const std::vector<double>& distanceField, double depth, double referenceLength)
{
    if (!mesh || distanceField.empty()) {
        return false;
    }
    // Zero offsets make this a test of the plain distance field, before any smoothing. A field
    // that does not match the mesh leaves the contour invalid and so gives false.
    const std::vector<double> zeros(distanceField.size(), 0.0);
    const PalmarContour contour = buildPalmarContour(mesh, distanceField, zeros, depth);
    if (!contour.valid) {
        return false;
    }
    return extractContourPolyline(contour, referenceLength).size() > 2;
}

} // namespace fendral::geometry::splint
