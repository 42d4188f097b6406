#include "geometry/crop/TracedLoop.h"

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>
#include <utility>

namespace fendral::geometry::crop {

namespace {

using core::Vec3;

// Crossings keep this fraction of their edge away from its corners, so the line never runs
// through a mesh point and the triangles cut from it keep a usable shape.
constexpr double kCornerMargin = 0.005;
// How far (as a fraction of the way to the centre) a walk's start moves into its triangle.
constexpr double kInwardPull = 1e-3;

Vec3 direction(const Vec3& from, const Vec3& to)
{
    Vec3 d = to - from;
    core::normalizeInPlace(d);
    return d;
}

Vec3 vertexAt(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

bool isWalkableTriangle(const PolygonAdjacency& mesh, vtkIdType cell)
{
    if (cell < 0 || cell >= mesh.cellCount() || mesh.cellSize(cell) != 3) {
        return false;
    }
    const vtkIdType* ids = mesh.cellPoints(cell);
    return ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2];
}

int localEdge(const PolygonAdjacency& mesh, vtkIdType cell, vtkIdType a, vtkIdType b)
{
    const vtkIdType* ids = mesh.cellPoints(cell);
    for (int j = 0; j < 3; ++j) {
        const vtkIdType p = ids[j];
        const vtkIdType q = ids[(j + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a)) {
            return j;
        }
    }
    return -1;
}

// The crossing of edge j of `cell` (point j to point j+1) at parameter `along` in that direction.
EdgeCrossing crossingOf(const PolygonAdjacency& mesh, vtkIdType cell, int j, double along, vtkIdType to)
{
    const vtkIdType* ids = mesh.cellPoints(cell);
    const vtkIdType p = ids[j];
    const vtkIdType q = ids[(j + 1) % 3];
    const double t = std::clamp(along, kCornerMargin, 1.0 - kCornerMargin);
    EdgeCrossing crossing;
    crossing.from = cell;
    crossing.to = to;
    crossing.a = std::min(p, q);
    crossing.b = std::max(p, q);
    crossing.t = p < q ? t : 1.0 - t;
    return crossing;
}

EdgeCrossing flippedCrossing(EdgeCrossing crossing)
{
    std::swap(crossing.from, crossing.to);
    return crossing;
}

// y steps straight back over the edge x just crossed.
bool cancels(const EdgeCrossing& x, const EdgeCrossing& y)
{
    return x.a == y.a && x.b == y.b && x.to == y.from && x.from == y.to;
}

// Area-weighted normal of the triangles within `radius` of the centre of `cell` (at most a
// few thousand), each turned to agree with their plain sum, so scanner noise, slivers and
// folded triangles nearby cannot tip the estimate over.
Vec3 localNormal(const PolygonAdjacency& mesh, vtkPoints* points, vtkIdType cell, double radius)
{
    auto centreOf = [&](vtkIdType c) {
        const vtkIdType* ids = mesh.cellPoints(c);
        return (vertexAt(points, ids[0]) + vertexAt(points, ids[1]) + vertexAt(points, ids[2])) * (1.0 / 3.0);
    };
    const Vec3 centre = centreOf(cell);
    constexpr std::size_t kMostTriangles = 4000;
    std::vector<vtkIdType> patch{cell};
    std::unordered_map<vtkIdType, bool> seen{{cell, true}};
    for (std::size_t k = 0; k < patch.size() && patch.size() < kMostTriangles; ++k) {
        for (int j = 0; j < 3; ++j) {
            const vtkIdType next = mesh.edgeNeighbour(patch[k], j);
            if (next >= 0 && isWalkableTriangle(mesh, next) && seen.emplace(next, true).second &&
                core::distance(centreOf(next), centre) < radius) {
                patch.push_back(next);
            }
        }
    }
    std::vector<Vec3> normals;
    Vec3 plain{0.0, 0.0, 0.0};
    for (const vtkIdType c : patch) {
        const vtkIdType* corner = mesh.cellPoints(c);
        const Vec3 p0 = vertexAt(points, corner[0]);
        normals.push_back(core::cross(vertexAt(points, corner[1]) - p0, vertexAt(points, corner[2]) - p0));
        plain = plain + normals.back();
    }
    if (core::dot(plain, plain) == 0.0) {
        plain = normals.front();
    }
    Vec3 sum{0.0, 0.0, 0.0};
    for (const Vec3& n : normals) {
        sum = core::dot(n, plain) >= 0.0 ? sum + n : sum - n;
    }
    core::normalizeInPlace(sum);
    return sum;
}

enum class TraceEnd { Reached, Border, Failed };

struct SectionTrace {
    TraceEnd end = TraceEnd::Failed;
    std::vector<EdgeCrossing> crossings;
};

struct SectionWalk {
    const PolygonAdjacency& mesh;
    vtkPoints* points;
    double edgeLength;

    mutable std::unordered_map<vtkIdType, Vec3> normals;

    // The surface normal around `cell`, over about two typical edges.
    Vec3 normalAround(vtkIdType cell) const
    {
        const auto known = normals.find(cell);
        if (known != normals.end()) {
            return known->second;
        }
        const Vec3 normal = localNormal(mesh, points, cell, 2.0 * edgeLength);
        normals.emplace(cell, normal);
        return normal;
    }

    double cellSize(vtkIdType cell) const
    {
        const vtkIdType* ids = mesh.cellPoints(cell);
        double longest = 0.0;
        for (int j = 0; j < 3; ++j) {
            longest = std::max(longest, core::distance(vertexAt(points, ids[j]), vertexAt(points, ids[(j + 1) % 3])));
        }
        return longest;
    }

    // The plane through `start` and `toward` that holds the surface normal around both cells.
    Vec3 planeNormal(vtkIdType startCell, vtkIdType otherCell, const Vec3& start, const Vec3& toward) const
    {
        const Vec3 heading = direction(start, toward);
        Vec3 up = normalAround(startCell);
        if (otherCell >= 0 && otherCell != startCell) {
            const Vec3 other = normalAround(otherCell);
            up = core::dot(up, other) >= 0.0 ? up + other : up - other;
        }
        Vec3 normal = core::cross(heading, up);
        if (core::normalizeInPlace(normal) < 1e-6 * (core::length(up) + 1e-300)) {
            return {0.0, 0.0, 0.0};
        }
        return normal;
    }

    // Walks the section of the surface by the plane through `start` (inside `startCell`) with
    // normal `normal`, leaving the start cell on the side of `toward` (the nearer exit when
    // `nearerExit`). Stops on entering `target` (when not -1), on leaving the surface, or when
    // the section strays from the segment start -> toward.
    SectionTrace walk(vtkIdType startCell, const Vec3& drawnStart, const Vec3& toward, vtkIdType target,
                      const Vec3& normalHint, bool nearerExit) const
    {
        SectionTrace result;
        if (!isWalkableTriangle(mesh, startCell) || core::dot(normalHint, normalHint) == 0.0) {
            return result;
        }
        // A start on an edge or a corner of its triangle leaves the plane without a clear way
        // out of it; a start a hair inside has exactly two.
        const vtkIdType* corners = mesh.cellPoints(startCell);
        const Vec3 centre =
            (vertexAt(points, corners[0]) + vertexAt(points, corners[1]) + vertexAt(points, corners[2])) * (1.0 / 3.0);
        const Vec3 start = drawnStart * (1.0 - kInwardPull) + centre * kInwardPull;
        Vec3 heading = toward - start;
        const double length = core::normalizeInPlace(heading);
        Vec3 normal = normalHint - heading * core::dot(normalHint, heading);
        if (core::normalizeInPlace(normal) == 0.0) {
            return result;
        }
        // The section may wander off the segment by the size of the triangles at its ends
        // (noise, folds), not further: beyond that it is a different stretch of surface.
        double local = cellSize(startCell);
        if (target >= 0 && isWalkableTriangle(mesh, target)) {
            local = std::max(local, cellSize(target));
        }
        local = std::min(local, 3.0 * edgeLength);
        const double margin = std::max(2.0 * local, 0.5 * length);
        const double stray = std::max(2.0 * local, length);
        const double steps = 1000.0 + 20.0 * length / std::max(edgeLength, 1e-12);
        vtkIdType cell = startCell;
        int entered = -1;
        for (double step = 0; step < steps; ++step) {
            if (cell == target) {
                result.end = TraceEnd::Reached;
                return result;
            }
            const vtkIdType* ids = mesh.cellPoints(cell);
            double side[3];
            for (int k = 0; k < 3; ++k) {
                side[k] = core::dot(vertexAt(points, ids[k]) - start, normal);
            }
            int chosen = -1;
            double chosenAlong = 0.0;
            double chosenT = 0.0;
            int candidates = 0;
            for (int j = 0; j < 3; ++j) {
                const double s0 = side[j];
                const double s1 = side[(j + 1) % 3];
                if ((s0 >= 0.0) == (s1 >= 0.0) || j == entered) {
                    continue;
                }
                ++candidates;
                const double t = s0 / (s0 - s1);
                const Vec3 x = vertexAt(points, ids[j]) * (1.0 - t) + vertexAt(points, ids[(j + 1) % 3]) * t;
                const double along = core::dot(x - start, heading);
                const bool better = chosen < 0 || (nearerExit ? along < chosenAlong : along > chosenAlong);
                if (entered >= 0 || better) {
                    chosen = j;
                    chosenAlong = along;
                    chosenT = t;
                }
            }
            if (chosen < 0 || (entered < 0 && candidates != 2)) {
                return result;
            }
            const Vec3 x =
                vertexAt(points, ids[chosen]) * (1.0 - chosenT) + vertexAt(points, ids[(chosen + 1) % 3]) * chosenT;
            const double onSegment = std::clamp(chosenAlong, 0.0, length);
            if (chosenAlong > length + margin || chosenAlong < -margin ||
                core::distance(x, start + heading * onSegment) > stray) {
                return result;
            }
            const vtkIdType next = mesh.edgeNeighbour(cell, chosen);
            if (next < -1) {
                return result; // an edge of several sheets: no way to tell which to follow
            }
            if (next < 0 || !isWalkableTriangle(mesh, next)) {
                result.crossings.push_back(crossingOf(mesh, cell, chosen, chosenT, -1));
                result.end = TraceEnd::Border;
                return result;
            }
            result.crossings.push_back(crossingOf(mesh, cell, chosen, chosenT, next));
            entered = localEdge(mesh, next, ids[chosen], ids[(chosen + 1) % 3]);
            cell = next;
        }
        return result;
    }

    // The shortest chain of edge-adjacent triangles from `startCell` to `target` among those
    // near the segment, crossing each shared edge at its point nearest the segment.
    SectionTrace triangleChain(vtkIdType startCell, const Vec3& start, vtkIdType target, const Vec3& goal) const
    {
        SectionTrace result;
        if (!isWalkableTriangle(mesh, startCell) || !isWalkableTriangle(mesh, target)) {
            return result;
        }
        const Vec3 middle = (start + goal) * 0.5;
        const double radius = 0.5 * core::distance(start, goal) + 4.0 * edgeLength;
        constexpr std::size_t kBudget = 200000;
        std::unordered_map<vtkIdType, vtkIdType> parent;
        std::deque<vtkIdType> queue{startCell};
        parent.emplace(startCell, -1);
        bool found = startCell == target;
        while (!queue.empty() && !found && parent.size() < kBudget) {
            const vtkIdType cell = queue.front();
            queue.pop_front();
            for (int j = 0; j < 3 && !found; ++j) {
                const vtkIdType next = mesh.edgeNeighbour(cell, j);
                if (next < 0 || parent.count(next) || !isWalkableTriangle(mesh, next) ||
                    core::distance(vertexAt(points, mesh.cellPoints(next)[0]), middle) > radius) {
                    continue;
                }
                parent.emplace(next, cell);
                queue.push_back(next);
                found = next == target;
            }
        }
        if (!found) {
            return result;
        }
        std::vector<vtkIdType> cells;
        for (vtkIdType cell = target; cell >= 0; cell = parent[cell]) {
            cells.push_back(cell);
        }
        std::reverse(cells.begin(), cells.end());
        for (std::size_t k = 0; k + 1 < cells.size(); ++k) {
            const vtkIdType* ids = mesh.cellPoints(cells[k]);
            int j = 0;
            while (j < 3 && mesh.edgeNeighbour(cells[k], j) != cells[k + 1]) {
                ++j;
            }
            const double fraction = static_cast<double>(k + 1) / static_cast<double>(cells.size());
            const Vec3 aim = start + (goal - start) * fraction;
            const Vec3 p = vertexAt(points, ids[j]);
            const Vec3 edge = vertexAt(points, ids[(j + 1) % 3]) - p;
            const double t = core::dot(edge, edge) > 0.0 ? core::dot(aim - p, edge) / core::dot(edge, edge) : 0.5;
            result.crossings.push_back(crossingOf(mesh, cells[k], j, t, cells[k + 1]));
        }
        result.end = TraceEnd::Reached;
        return result;
    }
};

std::vector<EdgeCrossing> reversedWalk(const std::vector<EdgeCrossing>& crossings)
{
    std::vector<EdgeCrossing> result;
    for (auto it = crossings.rbegin(); it != crossings.rend(); ++it) {
        result.push_back(flippedCrossing(*it));
    }
    return result;
}

// Removes every crossing that steps straight back over the edge crossed just before.
void reduce(PathChain& chain)
{
    std::vector<EdgeCrossing> kept;
    for (const EdgeCrossing& c : chain.crossings) {
        if (!kept.empty() && cancels(kept.back(), c)) {
            kept.pop_back();
        } else {
            kept.push_back(c);
        }
    }
    if (chain.closed) {
        while (kept.size() >= 2 && cancels(kept.back(), kept.front())) {
            kept.pop_back();
            kept.erase(kept.begin());
        }
        if (kept.size() < 3) {
            kept.clear();
        }
    }
    chain.crossings = std::move(kept);
}

// Where a crossing lies on the boundary of `cell`: edge index plus the parameter along it.
double boundaryPosition(const PolygonAdjacency& mesh, vtkIdType cell, const EdgeCrossing& c)
{
    const vtkIdType* ids = mesh.cellPoints(cell);
    const int j = localEdge(mesh, cell, c.a, c.b);
    if (j < 0) {
        return 0.0;
    }
    return j + (ids[j] == c.a ? c.t : 1.0 - c.t);
}

bool chordsCross(double p1, double q1, double p2, double q2)
{
    const double lo = std::min(p1, q1);
    const double hi = std::max(p1, q1);
    auto inside = [&](double x) { return x > lo && x < hi; };
    return inside(p2) != inside(q2) && p2 != lo && p2 != hi && q2 != lo && q2 != hi;
}

// Chords i < j of the chain (chord k runs from crossing k to crossing k+1 inside
// crossings[k].to) that lie in one triangle and cross each other; false when there are none.
bool findCrossingChords(const PolygonAdjacency& mesh, const PathChain& chain, std::size_t& i, std::size_t& j)
{
    const std::size_t m = chain.crossings.size();
    const std::size_t chords = chain.closed ? m : (m > 0 ? m - 1 : 0);
    std::unordered_map<vtkIdType, std::vector<std::size_t>> byCell;
    for (std::size_t k = 0; k < chords; ++k) {
        if (isWalkableTriangle(mesh, chain.crossings[k].to)) {
            byCell[chain.crossings[k].to].push_back(k);
        }
    }
    for (const auto& [cell, list] : byCell) {
        for (std::size_t x = 0; x < list.size(); ++x) {
            for (std::size_t y = x + 1; y < list.size(); ++y) {
                const std::size_t u = list[x];
                const std::size_t v = list[y];
                const double pu = boundaryPosition(mesh, cell, chain.crossings[u]);
                const double qu = boundaryPosition(mesh, cell, chain.crossings[(u + 1) % m]);
                const double pv = boundaryPosition(mesh, cell, chain.crossings[v]);
                const double qv = boundaryPosition(mesh, cell, chain.crossings[(v + 1) % m]);
                if (chordsCross(pu, qu, pv, qv)) {
                    i = std::min(u, v);
                    j = std::max(u, v);
                    return true;
                }
            }
        }
    }
    return false;
}

// Where a chain crosses itself inside a triangle, the smaller of the two loops the crossing
// makes is dropped (an open chain drops the part between the crossing chords).
void removeSelfCrossings(const PolygonAdjacency& mesh, PathChain& chain)
{
    for (int pass = 0; pass < 256; ++pass) {
        std::size_t i = 0;
        std::size_t j = 0;
        if (!findCrossingChords(mesh, chain, i, j)) {
            return;
        }
        const auto& c = chain.crossings;
        std::vector<EdgeCrossing> kept;
        if (chain.closed && (j - i) > c.size() - (j - i)) {
            kept.assign(c.begin() + static_cast<std::ptrdiff_t>(i) + 1, c.begin() + static_cast<std::ptrdiff_t>(j) + 1);
        } else if (chain.closed) {
            kept.assign(c.begin() + static_cast<std::ptrdiff_t>(j) + 1, c.end());
            kept.insert(kept.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            kept.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            kept.insert(kept.end(), c.begin() + static_cast<std::ptrdiff_t>(j) + 1, c.end());
        }
        chain.crossings = std::move(kept);
        reduce(chain);
    }
}

// Collects the crossings into chains; a chain ends where the line leaves the surface or a
// stretch could not be traced.
class ChainBuilder {
public:
    vtkIdType cell = -1; // triangle the line is in; -1 outside the surface

    void append(const EdgeCrossing& c)
    {
        if (c.from != cell) {
            breakChain();
        }
        if (!current_.crossings.empty() && cancels(current_.crossings.back(), c)) {
            current_.crossings.pop_back();
        } else {
            current_.crossings.push_back(c);
        }
        cell = c.to;
    }

    void append(const std::vector<EdgeCrossing>& crossings)
    {
        for (const EdgeCrossing& c : crossings) {
            append(c);
        }
    }

    void breakChain()
    {
        ++breaks_;
        if (!current_.crossings.empty()) {
            if (firstChain_ < 0 && startedAtFirstStation_) {
                firstChain_ = static_cast<int>(chains_.size());
            }
            chains_.push_back(std::move(current_));
        }
        startedAtFirstStation_ = false;
        current_ = PathChain{};
        cell = -1;
    }

    void startAtFirstStation(vtkIdType firstCell)
    {
        cell = firstCell;
        startedAtFirstStation_ = true;
    }

    // Closes the loop: one closed chain when it never broke, otherwise the stretch that ends
    // at the first station joined to the one that started there.
    std::vector<PathChain> finishClosed(vtkIdType firstCell)
    {
        if (breaks_ == 0) {
            current_.closed = cell == firstCell;
            chains_.push_back(std::move(current_));
            return std::move(chains_);
        }
        const bool joins = cell == firstCell && cell >= 0 && firstChain_ >= 0;
        if (joins) {
            PathChain& first = chains_[static_cast<std::size_t>(firstChain_)];
            for (const EdgeCrossing& c : first.crossings) {
                append(c);
            }
            first = std::move(current_);
            current_ = PathChain{};
        }
        breakChain();
        return std::move(chains_);
    }

    std::vector<PathChain> finishOpen()
    {
        breakChain();
        return std::move(chains_);
    }

private:
    PathChain current_;
    std::vector<PathChain> chains_;
    int breaks_ = 0;
    int firstChain_ = -1;
    bool startedAtFirstStation_ = false;
};

bool onBorderEdge(const PolygonAdjacency& mesh, vtkPoints* points, vtkIdType cell, const Vec3& x)
{
    const vtkIdType* ids = mesh.cellPoints(cell);
    for (int j = 0; j < 3; ++j) {
        if (mesh.edgeNeighbour(cell, j) != -1) {
            continue;
        }
        const Vec3 p = vertexAt(points, ids[j]);
        const Vec3 edge = vertexAt(points, ids[(j + 1) % 3]) - p;
        const double length2 = core::dot(edge, edge);
        const double t = length2 > 0.0 ? std::clamp(core::dot(x - p, edge) / length2, 0.0, 1.0) : 0.0;
        if (core::distance(x, p + edge * t) <= 1e-7 * std::sqrt(length2)) {
            return true;
        }
    }
    return false;
}

// True when x coincides with a corner of `cell` that lies on the border of the surface.
bool onBorderPoint(const PolygonAdjacency& mesh, vtkPoints* points, vtkIdType cell, const Vec3& x, double scale)
{
    const vtkIdType* ids = mesh.cellPoints(cell);
    for (int k = 0; k < 3; ++k) {
        if (core::distance(x, vertexAt(points, ids[k])) > 1e-7 * scale) {
            continue;
        }
        const vtkIdType* around = mesh.pointCells(ids[k]);
        for (vtkIdType m = 0; m < mesh.pointCellCount(ids[k]); ++m) {
            const vtkIdType other = around[m];
            if (!isWalkableTriangle(mesh, other)) {
                continue;
            }
            const vtkIdType* otherIds = mesh.cellPoints(other);
            for (int j = 0; j < 3; ++j) {
                const bool touches = otherIds[j] == ids[k] || otherIds[(j + 1) % 3] == ids[k];
                if (touches && mesh.edgeNeighbour(other, j) == -1) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

core::Vec3 crossingPoint(vtkPoints* points, const EdgeCrossing& crossing)
{
    return vertexAt(points, crossing.a) * (1.0 - crossing.t) + vertexAt(points, crossing.b) * crossing.t;
}

std::vector<LoopStation> loopStations(const ClosestPointFinder& closestOnMesh, const PolygonAdjacency& mesh,
                                      vtkPoints* points, vtkPoints* loopPoints)
{
    std::vector<LoopStation> stations;
    if (!closestOnMesh || !points || !loopPoints) {
        return stations;
    }
    for (vtkIdType i = 0; i < loopPoints->GetNumberOfPoints(); ++i) {
        LoopStation station;
        double x[3];
        double closest[3] = {0.0, 0.0, 0.0};
        loopPoints->GetPoint(i, x);
        station.cell = closestOnMesh(x, closest);
        if (!isWalkableTriangle(mesh, station.cell)) {
            continue;
        }
        station.drawn = {x[0], x[1], x[2]};
        station.onSurface = {closest[0], closest[1], closest[2]};
        const vtkIdType* ids = mesh.cellPoints(station.cell);
        const double scale = core::distance(vertexAt(points, ids[0]), vertexAt(points, ids[1])) +
                             core::distance(vertexAt(points, ids[1]), vertexAt(points, ids[2]));
        station.beyondBorder = onBorderEdge(mesh, points, station.cell, station.onSurface) ||
                               onBorderPoint(mesh, points, station.cell, station.onSurface, scale);
        stations.push_back(station);
    }
    return stations;
}

namespace {

// Stations closer together than half a typical edge are dropped (the first, the last of an
// open line and those where the loop leaves or rejoins the surface stay): across a few
// hundredths of a millimetre the direction between two stations is mostly the scanner's noise.
std::vector<LoopStation> spacedStations(const std::vector<LoopStation>& stations, bool closed, double spacing)
{
    const std::size_t n = stations.size();
    std::vector<LoopStation> kept;
    for (std::size_t i = 0; i < n; ++i) {
        const bool first = i == 0;
        const bool last = i + 1 == n;
        const bool atBorder =
            (!first && stations[i - 1].beyondBorder != stations[i].beyondBorder) ||
            (!last && stations[i + 1].beyondBorder != stations[i].beyondBorder) ||
            (closed && (first || last) && stations[(i + 1) % n].beyondBorder != stations[(i + n - 1) % n].beyondBorder);
        const bool apart = kept.empty() || core::distance(kept.back().onSurface, stations[i].onSurface) >= spacing;
        if (first || atBorder || apart || (last && !closed)) {
            kept.push_back(stations[i]);
        }
    }
    if (closed && kept.size() > 3 && !kept.back().beyondBorder &&
        core::distance(kept.back().onSurface, kept.front().onSurface) < 0.5 * spacing) {
        kept.pop_back();
    }
    return kept;
}

} // namespace

TracedLoop traceLoopOnSurface(const PolygonAdjacency& mesh, vtkPoints* points,
                              const std::vector<LoopStation>& allStations, bool closed, double edgeLength)
{
    TracedLoop path;
    for (const LoopStation& station : allStations) {
        path.stationCells.push_back(station.cell);
    }
    const std::vector<LoopStation> stations = spacedStations(allStations, closed, 0.5 * edgeLength);
    const std::size_t n = stations.size();
    if (n < 2 || !points) {
        return path;
    }
    const SectionWalk walker{mesh, points, edgeLength, {}};
    ChainBuilder builder;
    if (!stations[0].beyondBorder) {
        builder.startAtFirstStation(stations[0].cell);
    }
    // Where the line heads when it leaves the surface at station `at`: straight on from the
    // station `behind` it (indices taken cyclically for a loop), as far as `beyond`; towards
    // `beyond` itself when there is no such station.
    auto straightOn = [&](std::size_t at, std::size_t behind, const Vec3& beyond) {
        const LoopStation& here = stations[at % n];
        const bool exists = closed ? (behind % n != at % n) : (behind < n && behind != at);
        if (!exists || stations[behind % n].beyondBorder) {
            return beyond;
        }
        Vec3 heading = here.onSurface - stations[behind % n].onSurface;
        if (core::normalizeInPlace(heading) == 0.0) {
            return beyond;
        }
        const double reach = std::max(core::distance(here.onSurface, beyond), 2.0 * edgeLength);
        return here.onSurface + heading * reach;
    };
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const LoopStation& from = stations[i];
        const LoopStation& to = stations[(i + 1) % n];
        if (from.beyondBorder && to.beyondBorder) {
            continue;
        }
        if (to.beyondBorder) {
            // Out through the border, straight on from the loop's last stretch on the surface.
            const Vec3 aim = straightOn(i, i + n - 1, to.drawn);
            const Vec3 normal = walker.planeNormal(from.cell, -1, from.onSurface, aim);
            const SectionTrace out = walker.walk(from.cell, from.onSurface, aim, -1, normal, false);
            if (out.end == TraceEnd::Border) {
                builder.append(out.crossings);
            }
            builder.breakChain();
            continue;
        }
        if (from.beyondBorder) {
            // Back in from the border: the walk from the next point outwards, reversed.
            const Vec3 aim = straightOn(i + 1, i + 2, from.drawn);
            const Vec3 normal = walker.planeNormal(to.cell, -1, to.onSurface, aim);
            const SectionTrace in = walker.walk(to.cell, to.onSurface, aim, -1, normal, false);
            builder.breakChain();
            if (in.end == TraceEnd::Border) {
                builder.append(reversedWalk(in.crossings));
            }
            builder.cell = to.cell;
            continue;
        }
        if (builder.cell < 0) {
            builder.cell = from.cell;
        }
        if (from.cell == to.cell) {
            continue;
        }
        const Vec3 normal = walker.planeNormal(from.cell, to.cell, from.onSurface, to.onSurface);
        // Both ways out of the first triangle; where both arrive the shorter is the line.
        SectionTrace forward = walker.walk(from.cell, from.onSurface, to.onSurface, to.cell, normal, false);
        SectionTrace other = walker.walk(from.cell, from.onSurface, to.onSurface, to.cell, normal, true);
        const bool otherWins = other.end == TraceEnd::Reached &&
                               (forward.end != TraceEnd::Reached || other.crossings.size() < forward.crossings.size());
        if (otherWins || (forward.end == TraceEnd::Failed && other.end == TraceEnd::Border)) {
            std::swap(forward, other);
        }
        if (forward.end == TraceEnd::Reached) {
            builder.append(forward.crossings);
            continue;
        }
        const SectionTrace backward = walker.walk(to.cell, to.onSurface, from.onSurface, from.cell, normal, false);
        if (backward.end == TraceEnd::Reached) {
            builder.append(reversedWalk(backward.crossings));
            continue;
        }
        const SectionTrace around = walker.triangleChain(from.cell, from.onSurface, to.cell, to.onSurface);
        if (around.end == TraceEnd::Reached) {
            builder.append(around.crossings);
            continue;
        }
        // Over a gap in the surface: out through the border here, back in over there.
        if (forward.end == TraceEnd::Border) {
            builder.append(forward.crossings);
        }
        builder.breakChain();
        if (backward.end == TraceEnd::Border) {
            builder.append(reversedWalk(backward.crossings));
        }
        builder.cell = to.cell;
    }
    path.chains = closed && !stations[0].beyondBorder ? builder.finishClosed(stations[0].cell) : builder.finishOpen();
    std::vector<PathChain> kept;
    for (PathChain& chain : path.chains) {
        reduce(chain);
        removeSelfCrossings(mesh, chain);
        if (!chain.crossings.empty()) {
            kept.push_back(std::move(chain));
        }
    }
    path.chains = std::move(kept);
    return path;
}

} // namespace fendral::geometry::crop
