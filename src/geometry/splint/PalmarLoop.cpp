/*
 * Fits a smooth closed curve through handle points near a mesh surface, and turns a loop into a
 * keep field that splits the mesh in two. For the field, the loop's vertex ids are joined by
 * shortest edge paths into a barrier, a flood over the cells finds the two sides, and the distance
 * field tells which one is far. Near the loop the keep value then comes from the distance to the
 * loop's points, given separately, and small islands are turned over last. An empty result at one
 * stage makes the later ones give up too.
 */
#include "geometry/splint/PalmarLoop.h"

#include "geometry/splint/SplintMeshMath.h"

#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkKochanekSpline.h>
#include <vtkNew.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_set>
#include <utility>

namespace fendral::geometry::splint {

namespace {

using Point = std::array<double, 3>;
// Marks a vertex that a search has not reached yet.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

double distance(const Point& a, const Point& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Point pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Point p;
    mesh->GetPoint(id, p.data());
    return p;
}

// The same key for both directions of an edge: (7, 3) and (3, 7) both put 3 in the high half and 7
// in the low half. Keys stay distinct as long as ids fit in 32 bits.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) ^ hi;
}

double segmentDistance(const Point& p, const Point& a, const Point& b)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double lengthSquared = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    // Ends closer than 1e-10 count as one point, which avoids dividing by a length near zero.
    if (lengthSquared <= 1e-20) {
        return distance(p, a);
    }
    double s = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / lengthSquared;
    // Clamping makes the nearer end the answer beyond the segment. For a segment from (0,0,0) to
    // (10,0,0) and the point (13,4,0), s falls from 1.3 to 1 and the distance is 5.
    s = std::clamp(s, 0.0, 1.0);
    return distance(p, {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]});
}

using QueueEntry = std::pair<double, vtkIdType>;
using MinQueue = std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>>;

} // namespace

// Samples a closed spline through the handles, draws the samples towards the surface, then
// alternates smoothing with further pulls. Samples tied to a handle stay fixed from then on; the
// others may end slightly off the surface. The order of the handles sets the course of the curve.
std::vector<Point> buildPalmarLoop(vtkPolyData* mesh, const std::vector<Point>& handlePoints)
{
    if (!mesh || mesh->GetNumberOfCells() == 0 || handlePoints.size() < 3) {
        return {};
    }
    vtkNew<vtkPoints> handles;
    handles->SetDataTypeToDouble();
    for (const Point& h : handlePoints) {
        handles->InsertNextPoint(h.data());
    }
    vtkNew<vtkKochanekSpline> xSpline;
    vtkNew<vtkKochanekSpline> ySpline;
    vtkNew<vtkKochanekSpline> zSpline;
    vtkNew<vtkParametricSpline> spline;
    spline->SetXSpline(xSpline);
    spline->SetYSpline(ySpline);
    spline->SetZSpline(zSpline);
    spline->SetPoints(handles);
    spline->ClosedOn();
    vtkNew<vtkParametricFunctionSource> source;
    source->SetParametricFunction(spline);
    source->SetUResolution(400);
    source->Update();
    vtkPoints* sampled = source->GetOutput() ? source->GetOutput()->GetPoints() : nullptr;
    if (!sampled || sampled->GetNumberOfPoints() <= 7) {
        return {};
    }
    std::vector<Point> loop;
    loop.reserve(static_cast<std::size_t>(sampled->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < sampled->GetNumberOfPoints(); ++i) {
        Point p;
        sampled->GetPoint(i, p.data());
        loop.push_back(p);
    }
    const double closing = distance(loop.front(), loop.back());
    // A closed curve ends where it began. The repeated sample is dropped, because the neighbour
    // lookups below wrap round and would otherwise meet a segment of no length at the seam.
    if (closing * closing < 1e-12) {
        loop.pop_back();
    }

    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    vtkNew<vtkGenericCell> cell;
    const auto closest = [&](const Point& p) {
        Point q = p;
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(p.data(), q.data(), cell, cellId, subId, distance2);
        // Without a hit the point stays where it is, so callers need no failure case.
        return cellId >= 0 ? q : p;
    };
    const std::size_t n = loop.size();
    std::vector<char> anchored(n, 0);
    // Each handle takes over the sample nearest to it and moves it to the handle's own closest
    // surface point. When two handles pick the same sample, the later one sets its position.
    for (const Point& h : handlePoints) {
        std::size_t nearest = 0;
        double best = kInfinity;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = distance(loop[i], h);
            if (d * d < best) {
                best = d * d;
                nearest = i;
            }
        }
        loop[nearest] = closest(h);
        anchored[nearest] = 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!anchored[i]) {
            const Point c = closest(loop[i]);
            for (int k = 0; k < 3; ++k) {
                // Leaves 15 % of the gap to the surface: a sample 2 units off ends 0.3 units off.
                loop[i][k] = 0.15 * loop[i][k] + 0.85 * c[k];
            }
        }
    }
    // A second buffer lets each sample be averaged from its neighbours' positions of the previous
    // pass, so the result does not depend on where the loop starts.
    std::vector<Point> smoothed(n);
    for (int pass = 0; pass < 10; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            if (anchored[i]) {
                smoothed[i] = loop[i];
                continue;
            }
            // Adding n before subtracting keeps the unsigned index from wrapping below zero at
            // sample 0.
            const Point& before = loop[(i + n - 1) % n];
            const Point& after = loop[(i + 1) % n];
            for (int k = 0; k < 3; ++k) {
                // The weights sum to 1, so evenly spaced samples on a straight stretch do not
                // move.
                smoothed[i][k] = 0.75 * loop[i][k] + 0.125 * (before[k] + after[k]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (anchored[i]) {
                continue;
            }
            const Point c = closest(smoothed[i]);
            for (int k = 0; k < 3; ++k) {
                // Smoothing cuts corners and lifts samples off a curved surface; halving the gap
                // in each pass brings them back without undoing the smoothing.
                loop[i][k] = 0.5 * smoothed[i][k] + 0.5 * c[k];
            }
        }
    }
    return loop;
}

// Dijkstra's search along mesh edges, weighted by length. Before the first call distances must be
// infinite and predecessors -1 for each point, with touched empty; the same three vectors must
// then be passed on unchanged between calls. On failure the path is empty.
bool shortestVertexPath(vtkPolyData* mesh, const mesh::PointAdjacency& adjacency, vtkIdType source, vtkIdType target,
                        std::vector<double>& distances, std::vector<vtkIdType>& predecessors,
                        std::vector<vtkIdType>& touched, std::vector<vtkIdType>& path)
{
    path.clear();
    if (source == target) {
        path.push_back(source);
        return true;
    }
    // Resets just the entries the previous search wrote, so a short path on a large mesh does not
    // pay for the whole mesh.
    for (vtkIdType id : touched) {
        distances[static_cast<std::size_t>(id)] = kInfinity;
        predecessors[static_cast<std::size_t>(id)] = -1;
    }
    touched.clear();
    distances[static_cast<std::size_t>(source)] = 0.0;
    touched.push_back(source);
    MinQueue queue;
    queue.push({0.0, source});
    bool reached = false;
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        // Entries in the queue cannot be lowered, so a vertex is pushed again when a shorter way
        // turns up. One queued at 5 and later at 3 is handled at 3, and the entry at 5 is skipped
        // here.
        if (d > distances[static_cast<std::size_t>(u)]) {
            continue;
        }
        // Edge lengths are not negative, so the target's distance is final once it leaves the
        // queue.
        if (u == target) {
            reached = true;
            break;
        }
        const Point pu = pointOf(mesh, u);
        for (vtkIdType k = adjacency.offsets[static_cast<std::size_t>(u)];
             k < adjacency.offsets[static_cast<std::size_t>(u) + 1]; ++k) {
            const vtkIdType m = adjacency.neighbours[static_cast<std::size_t>(k)];
            const double nd = d + distance(pu, pointOf(mesh, m));
            double& dm = distances[static_cast<std::size_t>(m)];
            if (nd < dm) {
                // An infinite value means a first visit, which keeps an id from entering touched
                // twice.
                if (!std::isfinite(dm)) {
                    touched.push_back(m);
                }
                dm = nd;
                predecessors[static_cast<std::size_t>(m)] = u;
                queue.push({nd, m});
            }
        }
    }
    if (!reached) {
        return false;
    }
    for (vtkIdType at = target; at != -1; at = predecessors[static_cast<std::size_t>(at)]) {
        path.push_back(at);
        if (at == source) {
            break;
        }
    }
    std::reverse(path.begin(), path.end());
    return true;
}

// Distance along mesh edges from the split made by the loop, limited to maxDistance: positive on
// the near side, negative on the far side and zero on vertices that touch both. Empty when the
// loop does not divide the cells.
std::vector<double> signedLoopDistance(vtkPolyData* mesh, const mesh::PointAdjacency& adjacency,
                                       const std::vector<vtkIdType>& loopVertexIds,
                                       const std::vector<double>& distanceField, double maxDistance)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfCells() == 0 || loopVertexIds.size() < 3 ||
        static_cast<vtkIdType>(distanceField.size()) != mesh->GetNumberOfPoints() ||
        adjacency.pointCount() != mesh->GetNumberOfPoints()) {
        return {};
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const auto n = static_cast<std::size_t>(pointCount);
    std::vector<double> distances(n, kInfinity);
    std::vector<vtkIdType> predecessors(n, -1);
    std::vector<vtkIdType> touched;
    std::vector<vtkIdType> path;
    std::unordered_set<std::uint64_t> loopEdges;
    for (std::size_t i = 0; i < loopVertexIds.size(); ++i) {
        const vtkIdType a = loopVertexIds[i];
        // The last id is joined back to the first, since an open barrier would let the flood run
        // round its end.
        const vtkIdType b = loopVertexIds[(i + 1) % loopVertexIds.size()];
        if (a < 0 || a >= pointCount || b < 0 || b >= pointCount) {
            return {};
        }
        // A vertex repeated in succession adds no edge and leaves the barrier whole.
        if (a == b) {
            continue;
        }
        if (!shortestVertexPath(mesh, adjacency, a, b, distances, predecessors, touched, path)) {
            return {};
        }
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            loopEdges.insert(edgeKey(path[k], path[k + 1]));
        }
    }
    if (loopEdges.empty()) {
        return {};
    }

    // GetCellEdgeNeighbors and GetPointCells below read the point-to-cell links, which this call
    // builds inside the mesh.
    mesh->BuildLinks();
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    std::vector<char> reached(static_cast<std::size_t>(cellCount), 0);
    // The flood may start on either side, as the mean distances decide later which side is far.
    std::vector<vtkIdType> stack{0};
    reached[0] = 1;
    vtkIdType reachedCount = 1;
    vtkNew<vtkIdList> ids;
    vtkNew<vtkIdList> across;
    while (!stack.empty()) {
        const vtkIdType cell = stack.back();
        stack.pop_back();
        mesh->GetCellPoints(cell, ids);
        const vtkIdType size = ids->GetNumberOfIds();
        for (vtkIdType j = 0; j < size; ++j) {
            const vtkIdType a = ids->GetId(j);
            const vtkIdType b = ids->GetId((j + 1) % size);
            // Barrier edges are not crossed. Cells meeting only at a vertex are not joined either,
            // so the flood cannot slip through a corner of the loop.
            if (loopEdges.count(edgeKey(a, b)) > 0) {
                continue;
            }
            mesh->GetCellEdgeNeighbors(cell, a, b, across);
            for (vtkIdType k = 0; k < across->GetNumberOfIds(); ++k) {
                const vtkIdType other = across->GetId(k);
                if (!reached[static_cast<std::size_t>(other)]) {
                    reached[static_cast<std::size_t>(other)] = 1;
                    ++reachedCount;
                    stack.push_back(other);
                }
            }
        }
    }
    // A flood that gets everywhere shows that the barrier encloses nothing, so there are no two
    // sides to sign.
    if (reachedCount == cellCount) {
        return {};
    }

    double sumA = 0.0;
    double sumB = 0.0;
    vtkIdType countA = 0;
    vtkIdType countB = 0;
    for (vtkIdType i = 0; i < pointCount; ++i) {
        vtkIdType cellCountOfPoint = 0;
        vtkIdType* cells = nullptr;
        mesh->GetPointCells(i, cellCountOfPoint, cells);
        if (cellCountOfPoint == 0) {
            continue;
        }
        // A point on the barrier is counted with the side of its first cell, which is enough for
        // comparing means.
        if (reached[static_cast<std::size_t>(cells[0])]) {
            sumA += distanceField[static_cast<std::size_t>(i)];
            ++countA;
        } else {
            sumB += distanceField[static_cast<std::size_t>(i)];
            ++countB;
        }
    }
    if (countA == 0 || countB == 0) {
        return {};
    }
    // The side with the larger mean distance is the far one. Means of 30 for the reached cells and
    // 12 for the rest give 1; equal means give 0, making the reached side the near one.
    const char farIsReached = sumA / static_cast<double>(countA) > sumB / static_cast<double>(countB) ? 1 : 0;

    // Label 1: no cell on the far side; 0: all on it; 2: both (boundary).
    std::vector<char> label(n, 1);
    std::vector<vtkIdType> boundary;
    for (vtkIdType i = 0; i < pointCount; ++i) {
        vtkIdType count = 0;
        vtkIdType* cells = nullptr;
        mesh->GetPointCells(i, count, cells);
        if (count == 0) {
            // A point used by no cell keeps label 1 and so gets a positive distance.
            continue;
        }
        vtkIdType onFar = 0;
        for (vtkIdType k = 0; k < count; ++k) {
            onFar += reached[static_cast<std::size_t>(cells[k])] == farIsReached ? 1 : 0;
        }
        label[static_cast<std::size_t>(i)] = onFar == 0 ? 1 : (onFar == count ? 0 : 2);
        if (label[static_cast<std::size_t>(i)] == 2) {
            boundary.push_back(i);
        }
    }
    if (boundary.empty()) {
        return {};
    }

    // The path searches left their values here. This second search starts from all the boundary
    // vertices at once, so a vertex receives its distance to the nearest of them.
    std::fill(distances.begin(), distances.end(), kInfinity);
    MinQueue queue;
    for (vtkIdType b : boundary) {
        distances[static_cast<std::size_t>(b)] = 0.0;
        queue.push({0.0, b});
    }
    while (!queue.empty()) {
        const auto [d, u] = queue.top();
        queue.pop();
        // Vertices beyond the limit are not expanded, which confines the work to a band around the
        // loop; their values are cut to the limit below.
        if (d > distances[static_cast<std::size_t>(u)] || d > maxDistance) {
            continue;
        }
        const Point pu = pointOf(mesh, u);
        for (vtkIdType k = adjacency.offsets[static_cast<std::size_t>(u)];
             k < adjacency.offsets[static_cast<std::size_t>(u) + 1]; ++k) {
            const vtkIdType m = adjacency.neighbours[static_cast<std::size_t>(k)];
            const double nd = d + distance(pu, pointOf(mesh, m));
            if (nd < distances[static_cast<std::size_t>(m)]) {
                distances[static_cast<std::size_t>(m)] = nd;
                queue.push({nd, m});
            }
        }
    }
    std::vector<double> signedDistance(n);
    for (std::size_t i = 0; i < n; ++i) {
        double g = distances[i];
        if (!std::isfinite(g) || g > maxDistance) {
            g = maxDistance;
        }
        // With a limit of 18, a far-side vertex 25 away becomes -18. Boundary vertices have label
        // 2 and stay at zero.
        signedDistance[i] = label[i] == 0 ? -g : g;
    }
    return signedDistance;
}

// Gives each connected group of members its own number, counted from 0 in order of the lowest
// point id, and returns the group sizes by that number. Points that are not members keep -1.
std::vector<vtkIdType> labelComponents(const mesh::PointAdjacency& adjacency, const std::vector<char>& member,
                                       std::vector<int>& component)
{
    const std::size_t n = member.size();
    component.assign(n, -1);
    std::vector<vtkIdType> sizes;
    std::vector<vtkIdType> stack;
    for (std::size_t seed = 0; seed < n; ++seed) {
        if (!member[seed] || component[seed] >= 0) {
            continue;
        }
        const int label = static_cast<int>(sizes.size());
        sizes.push_back(0);
        component[seed] = label;
        stack.assign(1, static_cast<vtkIdType>(seed));
        while (!stack.empty()) {
            const vtkIdType u = stack.back();
            stack.pop_back();
            ++sizes.back();
            for (vtkIdType k = adjacency.offsets[static_cast<std::size_t>(u)];
                 k < adjacency.offsets[static_cast<std::size_t>(u) + 1]; ++k) {
                const auto m = static_cast<std::size_t>(adjacency.neighbours[static_cast<std::size_t>(k)]);
                if (member[m] && component[m] < 0) {
                    // Marked when pushed rather than when popped, so a vertex enters the stack
                    // once and is counted once.
                    component[m] = label;
                    stack.push_back(static_cast<vtkIdType>(m));
                }
            }
        }
    }
    return sizes;
}

// Splits one class into connected pieces: the kept points if keptClass is true, the others if not.
std::vector<vtkIdType> labelClassComponents(const mesh::PointAdjacency& adjacency, const std::vector<char>& kept,
                                            bool keptClass, std::vector<int>& component)
{
    std::vector<char> member(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        member[i] = (kept[i] != 0) == keptClass ? 1 : 0;
    }
    return labelComponents(adjacency, member, component);
}

// Returns one keep value per point, at least 0.5 on the kept side, which is the one nearer by
// distanceField. loopVertexIds decide the sides and loopPoints the exact place of the transition,
// so both must describe the same loop in order.
std::vector<double> computeLoopKeepField(vtkPolyData* mesh, const std::vector<double>& distanceField,
                                         const std::vector<vtkIdType>& loopVertexIds,
                                         const std::vector<Point>& loopPoints)
{
    if (!mesh || loopPoints.size() < 3 || static_cast<vtkIdType>(distanceField.size()) != mesh->GetNumberOfPoints()) {
        return {};
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    const auto n = static_cast<std::size_t>(pointCount);
    const double diag = boundsDiagonalOf(mesh);
    // Estimates the point spacing from the overall size. A diagonal of 200 with 10000 points gives
    // spacing 2, ramp 3, a distance limit of 18 and a reach of 7.
    const double spacing = pointCount < 2 ? diag * 0.01 : diag / std::sqrt(static_cast<double>(pointCount));
    const double ramp = std::max(diag * 1e-5, 1.5 * spacing);
    const mesh::PointAdjacency adjacency = mesh::buildPointAdjacency(mesh);
    // The limit must stay above reach, or far points cut to it would take the segment branch
    // below. It does: ramp is at least 1.5 spacings, so reach is at most about 2.4 ramps.
    const std::vector<double> s = signedLoopDistance(mesh, adjacency, loopVertexIds, distanceField, 6.0 * ramp);
    if (s.size() != n) {
        return {};
    }
    std::vector<int> sign(n);
    for (std::size_t i = 0; i < n; ++i) {
        sign[i] = s[i] > 0.0 ? 1 : (s[i] < 0.0 ? -1 : 0);
    }
    // Vertices on the barrier have no sign and would all come out at 0.5. They take the sign most
    // of their neighbours have, and a tie goes to the kept side. Votes are read from sign, not
    // corrected, so the order of the vertices does not matter.
    std::vector<int> corrected = sign;
    for (std::size_t i = 0; i < n; ++i) {
        if (sign[i] != 0) {
            continue;
        }
        int negative = 0;
        int positive = 0;
        for (vtkIdType k = adjacency.offsets[i]; k < adjacency.offsets[i + 1]; ++k) {
            const int neighbourSign = sign[static_cast<std::size_t>(adjacency.neighbours[static_cast<std::size_t>(k)])];
            negative += neighbourSign < 0 ? 1 : 0;
            positive += neighbourSign > 0 ? 1 : 0;
        }
        corrected[i] = negative > positive ? -1 : 1;
    }

    vtkNew<vtkPoints> loopCloud;
    loopCloud->SetDataTypeToDouble();
    for (const Point& p : loopPoints) {
        loopCloud->InsertNextPoint(p.data());
    }
    vtkNew<vtkPolyData> loopData;
    loopData->SetPoints(loopCloud);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(loopData);
    locator->BuildLocator();
    const double reach = 2.0 * spacing + ramp;
    // Signed, because the segment index below can drop under zero.
    const auto m = static_cast<long>(loopPoints.size());
    std::vector<double> keep(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(s[i]) > reach) {
            keep[i] = corrected[i] > 0 ? 1.0 : 0.0;
            continue;
        }
        const Point p = pointOf(mesh, static_cast<vtkIdType>(i));
        const long nearest = static_cast<long>(locator->FindClosestPoint(p.data()));
        double nearestSegment = kInfinity;
        // Tests the two segments before the nearest loop point and the two after it, as the
        // closest segment need not end at that point. With 400 points and nearest 0, j = -2 wraps
        // to 398.
        for (long j = nearest - 2; j <= nearest + 1; ++j) {
            const long a = ((j % m) + m) % m;
            const long b = (a + 1) % m;
            nearestSegment = std::min(nearestSegment, segmentDistance(p, loopPoints[static_cast<std::size_t>(a)],
                                                                      loopPoints[static_cast<std::size_t>(b)]));
        }
        // Straight distance to the curve replaces the distance along edges, so the 0.5 crossing
        // follows the curve instead of the mesh edges. With ramp 3, a vertex 1.5 away gets 0.75 on
        // the kept side and 0.25 on the cut side; from 3 on it is 1 or 0.
        keep[i] = clamp01(corrected[i] * nearestSegment / (2.0 * ramp) + 0.5);
    }

    std::vector<char> kept(n);
    for (std::size_t i = 0; i < n; ++i) {
        kept[i] = keep[i] >= 0.5 ? 1 : 0;
    }
    // The first pass cuts kept pieces other than the largest, the second keeps cut pieces other
    // than the largest. Both use the flags taken beforehand, so a piece turned over in the first
    // pass is not judged again in the second.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int> component;
        const std::vector<vtkIdType> sizes = labelClassComponents(adjacency, kept, pass == 0, component);
        if (sizes.size() < 2) {
            continue;
        }
        const int largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
        for (std::size_t i = 0; i < n; ++i) {
            if (component[i] >= 0 && component[i] != largest) {
                keep[i] = pass == 0 ? 0.0 : 1.0;
            }
        }
    }
    // Counted afresh from keep, which the passes may have changed. If the points all fall in one
    // class there is no cut, and the result is empty.
    const auto keptCount =
        static_cast<std::size_t>(std::count_if(keep.begin(), keep.end(), [](double k) { return k >= 0.5; }));
    if (keptCount == 0 || keptCount == n) {
        return {};
    }
    return keep;
}

} // namespace fendral::geometry::splint
