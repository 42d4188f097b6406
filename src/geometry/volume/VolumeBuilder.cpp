#include "geometry/volume/VolumeBuilder.h"

#include "core/geometry/UnionFind.h"
#include "core/geometry/Vec3.h"
#include "geometry/surface/NeighbourhoodNormals.h"
#include "geometry/volume/OuterSkinUntangling.h"
#include "geometry/volume/TriangleArrays.h"
#include "geometry/volume/VtkFilterCancel.h"
#include "geometry/volume/WoundAlikeGroups.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <queue>
#include <unordered_map>
#include <vector>

namespace fendral::geometry::volume {

namespace {

using Point = core::Vec3;
using Triangle = std::array<vtkIdType, 3>;
using surface::normalsOverNeighbourhood;
using surface::smoothedVertexNormals;

void addTo(Point& a, const Point& b, double scale = 1.0)
{
    a[0] += scale * b[0];
    a[1] += scale * b[1];
    a[2] += scale * b[2];
}
double boxDiagonal(const double box[6])
{
    const double dx = box[1] - box[0];
    const double dy = box[3] - box[2];
    const double dz = box[5] - box[4];
    return dx < 0.0 || dy < 0.0 || dz < 0.0 ? 0.0 : std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}
// Long per-point loops look at the cancel flag once per this many items.
constexpr std::size_t kCancelCheckStride = 8192;
bool cancelledAt(std::size_t i, const std::atomic<bool>* cancel)
{
    return i % kCancelCheckStride == 0 && cancelled(cancel);
}

struct TriangleSurface {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
};

bool onlyTriangles(vtkPolyData* surface)
{
    if (surface->GetNumberOfStrips() > 0) {
        return false;
    }
    auto cells = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        if (cells->GetCurrentCell()->GetNumberOfIds() != 3) {
            return false;
        }
    }
    return true;
}

// Merges points with identical coordinates, triangulates (polygons and strips; lines and
// vertices are left out), drops triangles that repeat a corner and the points no triangle
// uses; points are numbered in order of first use.
TriangleSurface readTriangles(vtkPolyData* surface)
{
    vtkSmartPointer<vtkPolyData> source = surface;
    if (!onlyTriangles(surface)) {
        vtkNew<vtkTriangleFilter> triangulate;
        triangulate->SetInputData(surface);
        triangulate->PassLinesOff();
        triangulate->PassVertsOff();
        triangulate->Update();
        source = triangulate->GetOutput();
    }
    const auto pointCount = static_cast<std::size_t>(source->GetNumberOfPoints());
    std::vector<Point> raw(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        source->GetPoint(static_cast<vtkIdType>(i), raw[i].data());
    }
    // Each point stands for the first of the points with its coordinates. The coordinates'
    // bit patterns give a total order (a stray NaN cannot upset the sort).
    std::vector<std::array<std::uint64_t, 3>> bits(pointCount);
    std::memcpy(bits.data(), raw.data(), pointCount * sizeof(Point));
    std::vector<vtkIdType> byPosition(pointCount);
    std::iota(byPosition.begin(), byPosition.end(), vtkIdType{0});
    // A strict order (ties by id), so the parallel sort gives it on any thread count.
    vtkSMPTools::Sort(byPosition.begin(), byPosition.end(), [&](vtkIdType a, vtkIdType b) {
        const auto& p = bits[static_cast<std::size_t>(a)];
        const auto& q = bits[static_cast<std::size_t>(b)];
        return p != q ? p < q : a < b;
    });
    std::vector<vtkIdType> representative(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        const auto id = static_cast<std::size_t>(byPosition[i]);
        const bool sameAsPrevious = i > 0 && bits[static_cast<std::size_t>(byPosition[i - 1])] == bits[id];
        representative[id] =
            sameAsPrevious ? representative[static_cast<std::size_t>(byPosition[i - 1])] : static_cast<vtkIdType>(id);
    }

    TriangleSurface result;
    std::vector<vtkIdType> newId(pointCount, -1);
    result.triangles.reserve(static_cast<std::size_t>(source->GetNumberOfPolys()));
    auto cells = vtk::TakeSmartPointer(source->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        if (size != 3) {
            continue;
        }
        Triangle t{representative[static_cast<std::size_t>(ids[0])], representative[static_cast<std::size_t>(ids[1])],
                   representative[static_cast<std::size_t>(ids[2])]};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
            continue;
        }
        for (vtkIdType& corner : t) {
            vtkIdType& mapped = newId[static_cast<std::size_t>(corner)];
            if (mapped < 0) {
                mapped = static_cast<vtkIdType>(result.points.size());
                result.points.push_back(raw[static_cast<std::size_t>(corner)]);
            }
            corner = mapped;
        }
        result.triangles.push_back(t);
    }
    return result;
}

// Half-edges (corner k of triangle t runs from corner k to corner k + 1) grouped by their
// undirected edge, each with its triangle and corner, filled side by side from the triangles in
// hand. (mesh::geom::EdgeTable holds a mesh's directed face edges for its border; sorted from it
// instead, these took half as long again and its edge list besides.)
struct HalfEdgesByEdge {
    // Sorted by edge key; entries with one key form one edge.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> halfEdges; // (key, 3 t + k)
};

HalfEdgesByEdge sortHalfEdgesByEdge(const std::vector<Triangle>& triangles)
{
    HalfEdgesByEdge table;
    table.halfEdges.resize(triangles.size() * 3);
    mesh::forBlocks(0, static_cast<vtkIdType>(triangles.size()), [&](vtkIdType first, vtkIdType last) {
        for (auto t = static_cast<std::size_t>(first); t < static_cast<std::size_t>(last); ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                table.halfEdges[3 * t + k] = {undirectedEdgeKey(triangles[t][k], triangles[t][(k + 1) % 3]),
                                              static_cast<std::uint32_t>(3 * t + k)};
            }
        }
    });
    // No two entries are equal (each half-edge has its own number): one order on any thread count.
    vtkSMPTools::Sort(table.halfEdges.begin(), table.halfEdges.end());
    return table;
}

// Calls visit(first, count) for each group of half-edges on one edge.
template <typename Visit> void forEachEdge(const HalfEdgesByEdge& table, Visit visit)
{
    const std::size_t n = table.halfEdges.size();
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && table.halfEdges[j].first == table.halfEdges[i].first) {
            ++j;
        }
        visit(i, j - i);
        i = j;
    }
}

// Each triangle's piece (numbered in the order of their lowest triangles) and whether it is
// turned to agree with the piece's lowest triangle, wave by wave from it; the number of pieces.
int turnInWaves(const std::vector<Triangle>& triangles, const std::vector<std::int64_t>& across,
                std::vector<int>& piece, std::vector<char>& flip)
{
    const std::size_t count = triangles.size();
    int pieces = 0;
    std::queue<std::size_t> queue;
    for (std::size_t seed = 0; seed < count; ++seed) {
        if (piece[seed] >= 0) {
            continue;
        }
        piece[seed] = pieces;
        queue.push(seed);
        while (!queue.empty()) {
            const std::size_t t = queue.front();
            queue.pop();
            for (int k = 0; k < 3; ++k) {
                const std::int64_t other = across[3 * t + k];
                if (other < 0) {
                    continue;
                }
                const std::size_t u = static_cast<std::size_t>(other) / 3;
                if (piece[u] >= 0) {
                    continue;
                }
                // Where the shared edge starts as t currently runs it, and as u runs it unflipped.
                const vtkIdType tFrom = flip[t] ? triangles[t][(k + 1) % 3] : triangles[t][k];
                const vtkIdType uFromOriginal = triangles[u][static_cast<std::size_t>(other % 3)];
                // Consistent neighbours run the shared edge in opposite directions.
                flip[u] = uFromOriginal == tFrom ? 1 : 0;
                piece[u] = pieces;
                queue.push(u);
            }
        }
        ++pieces;
    }
    return pieces;
}

// The same by groups of triangles wound alike: where a piece can be wound one way at all, there
// is one such winding that keeps its lowest triangle as it is, whatever order the waves take; so
// each group is turned or kept whole and only the links between groups are followed, one by one.
// False, with nothing decided, where a piece cannot be wound one way (the waves' order decides).
bool turnByGroups(const std::vector<Triangle>& triangles, const std::vector<std::int64_t>& across,
                  std::vector<int>& piece, std::vector<char>& flip, int& pieces)
{
    const std::size_t count = triangles.size();
    // Corner k of t and corner l of its neighbour u start their shared edge; wound alike, u's
    // edge ends where t's starts.
    const auto woundAlike = [&](std::size_t t, std::size_t k, std::int64_t halfEdge) {
        const auto u = static_cast<std::size_t>(halfEdge / 3);
        const auto l = static_cast<std::size_t>(halfEdge % 3);
        return triangles[u][(l + 1) % 3] == triangles[t][k];
    };
    const WoundAlikeGroups groups(count, [&](std::size_t t, const auto& unite) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t other = across[3 * t + k];
            if (other >= 0 && static_cast<std::size_t>(other) / 3 > t && woundAlike(t, k, other)) {
                unite(static_cast<vtkIdType>(other / 3));
            }
        }
    });
    vtkSMPThreadLocal<std::vector<std::pair<vtkIdType, vtkIdType>>> found;
    std::atomic<bool> againstItself{false};
    mesh::forBlocks(count, [&](std::size_t first, std::size_t last) {
        auto& own = found.Local();
        for (std::size_t t = first; t < last; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::int64_t other = across[3 * t + k];
                if (other < 0 || static_cast<std::size_t>(other) / 3 <= t || woundAlike(t, k, other)) {
                    continue;
                }
                const vtkIdType g = groups.of(static_cast<vtkIdType>(t));
                const vtkIdType h = groups.of(static_cast<vtkIdType>(other / 3));
                if (g == h) {
                    againstItself.store(true, std::memory_order_relaxed);
                }
                own.emplace_back(g, h);
                own.emplace_back(h, g);
            }
        }
    });
    if (againstItself.load()) {
        return false;
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> links;
    for (const auto& own : found) {
        links.insert(links.end(), own.begin(), own.end());
    }
    vtkSMPTools::Sort(links.begin(), links.end());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    // Per group (by its lowest triangle): its piece, or -1, and whether it is turned.
    std::vector<int> pieceOf(count, -1);
    std::vector<char> turnOf(count, 0);
    std::vector<vtkIdType> queue;
    pieces = 0;
    for (std::size_t seed = 0; seed < count; ++seed) {
        const vtkIdType first = groups.of(static_cast<vtkIdType>(seed));
        if (pieceOf[static_cast<std::size_t>(first)] >= 0) {
            continue;
        }
        pieceOf[static_cast<std::size_t>(first)] = pieces;
        queue.assign(1, first);
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const vtkIdType g = queue[q];
            const char other = turnOf[static_cast<std::size_t>(g)] ? 0 : 1;
            auto link = std::lower_bound(links.begin(), links.end(), std::make_pair(g, vtkIdType{-1}));
            for (; link != links.end() && link->first == g; ++link) {
                const auto h = static_cast<std::size_t>(link->second);
                if (pieceOf[h] < 0) {
                    pieceOf[h] = pieces;
                    turnOf[h] = other;
                    queue.push_back(link->second);
                } else if (turnOf[h] != other) {
                    return false;
                }
            }
        }
        ++pieces;
    }
    mesh::forBlocks(count, [&](std::size_t first, std::size_t last) {
        for (std::size_t t = first; t < last; ++t) {
            const auto g = static_cast<std::size_t>(groups.of(static_cast<vtkIdType>(t)));
            piece[t] = pieceOf[g];
            flip[t] = turnOf[g];
        }
    });
    return true;
}

// Makes neighbouring triangles agree across every two-triangle edge, then turns each
// connected piece so that its triangles face away from the piece's centre on the whole.
void orientOutwards(TriangleSurface& surface, const HalfEdgesByEdge& table)
{
    auto& triangles = surface.triangles;
    const std::size_t count = triangles.size();
    // Neighbour across each corner's edge, or -1.
    std::vector<std::int64_t> across(count * 3, -1);
    forEachEdge(table, [&](std::size_t first, std::size_t n) {
        if (n == 2) {
            const auto h0 = table.halfEdges[first].second;
            const auto h1 = table.halfEdges[first + 1].second;
            across[h0] = h1;
            across[h1] = h0;
        }
    });

    std::vector<int> piece(count, -1);
    std::vector<char> flip(count, 0);
    int pieces = 0;
    if (!turnByGroups(triangles, across, piece, flip, pieces)) {
        std::fill(piece.begin(), piece.end(), -1);
        std::fill(flip.begin(), flip.end(), 0);
        pieces = turnInWaves(triangles, across, piece, flip);
    }
    for (std::size_t t = 0; t < count; ++t) {
        if (flip[t]) {
            std::swap(triangles[t][1], triangles[t][2]);
        }
    }

    // Area-weighted centre of each piece, then the flux of the triangles' normals away from it.
    auto corners = [&](std::size_t t) {
        const auto& p = surface.points;
        return std::array<Point, 3>{p[static_cast<std::size_t>(triangles[t][0])],
                                    p[static_cast<std::size_t>(triangles[t][1])],
                                    p[static_cast<std::size_t>(triangles[t][2])]};
    };
    const auto pieceCount = static_cast<std::size_t>(pieces);
    std::vector<Point> centre(pieceCount, Point{0, 0, 0});
    std::vector<double> weight(pieceCount, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        const auto [a, b, c] = corners(t);
        const double area = 0.5 * core::length(core::cross(b - a, c - a));
        addTo(centre[static_cast<std::size_t>(piece[t])], (a + b + c) * (1.0 / 3.0), area);
        weight[static_cast<std::size_t>(piece[t])] += area;
    }
    for (std::size_t i = 0; i < pieceCount; ++i) {
        if (weight[i] > 0) {
            centre[i] = centre[i] * (1.0 / weight[i]);
        }
    }
    std::vector<double> outwardness(pieceCount, 0.0);
    for (std::size_t t = 0; t < count; ++t) {
        const auto [a, b, c] = corners(t);
        const auto i = static_cast<std::size_t>(piece[t]);
        outwardness[i] += core::dot(core::cross(b - a, c - a), (a + b + c) * (1.0 / 3.0) - centre[i]);
    }
    for (std::size_t t = 0; t < count; ++t) {
        if (outwardness[static_cast<std::size_t>(piece[t])] < 0) {
            std::swap(triangles[t][1], triangles[t][2]);
        }
    }
}

// Gives each fan of triangles around a point its own point: where a boundary passes a point
// twice, or an edge has more than two triangles, the fans separate, so the surface becomes an
// orientated manifold with boundary and every boundary point has one rim column. Returns the
// point each point was copied from (itself for the points that stay).
// Copies of a pinched point sit at one position, and so do the inner points offset from them:
// a file that keeps positions only (STL) would join their rims into edges of four triangles.
// Each copy moves a hundredth of the way towards the middle of its own fan, which parts them
// by far less than any scan's detail.
void separateCopiesOfPinchedPoints(TriangleSurface& surface, const std::vector<std::size_t>& copiedFrom)
{
    std::vector<bool> pinched(surface.points.size(), false);
    bool anyPinched = false;
    for (std::size_t i = 0; i < copiedFrom.size(); ++i) {
        if (copiedFrom[i] != i) {
            pinched[i] = true;
            pinched[copiedFrom[i]] = true;
            anyPinched = true;
        }
    }
    if (!anyPinched) {
        return;
    }
    std::vector<Point> fanSum(surface.points.size(), Point{0, 0, 0});
    std::vector<int> fanCount(surface.points.size(), 0);
    for (const Triangle& t : surface.triangles) {
        for (int k = 0; k < 3; ++k) {
            const auto id = static_cast<std::size_t>(t[static_cast<std::size_t>(k)]);
            if (!pinched[id]) {
                continue;
            }
            for (int other = 1; other <= 2; ++other) {
                addTo(fanSum[id],
                      surface.points[static_cast<std::size_t>(t[static_cast<std::size_t>((k + other) % 3)])], 1.0);
            }
            fanCount[id] += 2;
        }
    }
    constexpr double kShare = 0.01;
    for (std::size_t id = 0; id < surface.points.size(); ++id) {
        if (!pinched[id] || fanCount[id] == 0) {
            continue;
        }
        Point& p = surface.points[id];
        const Point toFanMiddle = fanSum[id] * (1.0 / fanCount[id]) - p;
        addTo(p, toFanMiddle, kShare);
    }
}

std::vector<std::size_t> splitPinchedPoints(TriangleSurface& surface)
{
    std::vector<std::size_t> copiedFrom(surface.points.size());
    std::iota(copiedFrom.begin(), copiedFrom.end(), std::size_t{0});
    auto& triangles = surface.triangles;
    const HalfEdgesByEdge table = sortHalfEdgesByEdge(triangles);
    core::UnionFind<std::uint32_t> fans(triangles.size() * 3);
    const auto unite = [&fans](std::size_t a, std::size_t b) {
        fans.unite(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
    };
    forEachEdge(table, [&](std::size_t first, std::size_t n) {
        if (n != 2) {
            return;
        }
        const std::uint32_t h0 = table.halfEdges[first].second;
        const std::uint32_t h1 = table.halfEdges[first + 1].second;
        const std::size_t t0 = h0 / 3;
        const std::size_t t1 = h1 / 3;
        const std::size_t k0 = h0 % 3;
        const std::size_t k1 = h1 % 3;
        // Consistently orientated neighbours run the edge in opposite directions: corner k0 of
        // t0 is corner k1 + 1 of t1 and the other way round.
        if (triangles[t0][k0] != triangles[t1][(k1 + 1) % 3]) {
            return;
        }
        unite(3 * t0 + k0, 3 * t1 + (k1 + 1) % 3);
        unite(3 * t0 + (k0 + 1) % 3, 3 * t1 + k1);
    });
    std::vector<std::int64_t> firstRootOfPoint(surface.points.size(), -1);
    std::vector<std::int64_t> copyOfRoot(triangles.size() * 3, -1);
    for (std::size_t corner = 0; corner < triangles.size() * 3; ++corner) {
        const std::size_t root = fans.find(static_cast<std::uint32_t>(corner));
        vtkIdType& id = triangles[corner / 3][corner % 3];
        const auto point = static_cast<std::size_t>(id);
        if (firstRootOfPoint[point] < 0) {
            firstRootOfPoint[point] = static_cast<std::int64_t>(root);
            copyOfRoot[root] = id;
        } else if (copyOfRoot[root] < 0) {
            copyOfRoot[root] = static_cast<vtkIdType>(surface.points.size());
            surface.points.push_back(surface.points[point]);
            copiedFrom.push_back(point);
        }
        id = copyOfRoot[root];
    }
    separateCopiesOfPinchedPoints(surface, copiedFrom);
    return copiedFrom;
}

} // namespace

mesh::WallFigures skinWall(const VolumeBuildOutput& skins)
{
    mesh::WallFigures wall;
    const vtkIdType count = skins.outer ? skins.outer->GetNumberOfPoints() : 0;
    if (count == 0 || !skins.inner || skins.inner->GetNumberOfPoints() != count) {
        return wall;
    }
    double thinnest = std::numeric_limits<double>::max();
    double thickest = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        double a[3], b[3];
        skins.inner->GetPoint(i, a);
        skins.outer->GetPoint(i, b);
        const double d =
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        thinnest = std::min(thinnest, d);
        thickest = std::max(thickest, d);
    }
    wall.thinnestMm = thinnest;
    wall.thickestMm = thickest;
    return wall;
}

VolumeBuildOutput reverseWallDirection(const VolumeBuildOutput& wall)
{
    VolumeBuildOutput reversed;
    const auto empty = [](vtkPolyData* skin) { return skin == nullptr || skin->GetNumberOfCells() == 0; };
    if (empty(wall.inner) || empty(wall.outer) || wall.inner->GetNumberOfPoints() != wall.outer->GetNumberOfPoints()) {
        return reversed;
    }
    reversed.inner = vtkSmartPointer<vtkPolyData>::New();
    reversed.inner->DeepCopy(wall.inner);
    for (vtkIdType i = 0; i < reversed.inner->GetNumberOfCells(); ++i) {
        reversed.inner->ReverseCell(i);
    }
    reversed.outer = vtkSmartPointer<vtkPolyData>::New();
    reversed.outer->DeepCopy(reversed.inner);
    vtkPoints* points = reversed.outer->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        wall.inner->GetPoint(i, a);
        wall.outer->GetPoint(i, b);
        points->SetPoint(i, 2.0 * a[0] - b[0], 2.0 * a[1] - b[1], 2.0 * a[2] - b[2]);
    }
    points->Modified();
    return reversed;
}

VolumeBuildOutput VolumeBuilder::build(const VolumeBuildInput& input)
{
    if (!input.surface || input.surface->GetNumberOfPoints() == 0 || cancelled(input.cancel)) {
        return {};
    }
    // Shares of the build by the measured cost of its stages on a million-triangle scan with a
    // thousand small holes, where relaxing the tangled outer skin takes most of it.
    int reported = -1;
    const auto reach = [&input, &reported](int percent) {
        if (input.progress && percent > reported && !cancelled(input.cancel)) {
            reported = percent;
            input.progress(percent);
        }
    };
    TriangleSurface surface = readTriangles(input.surface);
    if (surface.triangles.empty() || cancelled(input.cancel)) {
        return {};
    }
    reach(2);
    orientOutwards(surface, sortHalfEdgesByEdge(surface.triangles));
    if (cancelled(input.cancel)) {
        return {};
    }
    reach(6);
    // Normals of the surface as scanned: the copies of a pinched point share its normal, so
    // their walls leave it along one line instead of crossing each other.
    std::vector<double> thickness(surface.points.size(), std::max(0.0, input.thickness));
    if (input.thicknessField) {
        for (std::size_t i = 0; i < surface.points.size(); ++i) {
            if (cancelledAt(i, input.cancel)) {
                return {};
            }
            thickness[i] = std::max(0.0, input.thicknessField(surface.points[i].data()));
        }
    }
    const double thickest = thickness.empty() ? 0.0 : *std::max_element(thickness.begin(), thickness.end());
    const std::vector<Point> ringNormals = smoothedVertexNormals(surface.points, surface.triangles, input.cancel);
    reach(7);
    const std::vector<Point> normals = normalsOverNeighbourhood(surface.points, surface.triangles, ringNormals,
                                                                std::clamp(thickest, 1.0, 10.0), input.cancel);
    if (normals.size() != surface.points.size() || cancelled(input.cancel)) {
        return {};
    }
    reach(27);
    const std::vector<std::size_t> copiedFrom = splitPinchedPoints(surface);
    if (cancelled(input.cancel)) {
        return {};
    }
    reach(30);
    // The wall grows outwards: the scanned surface is the side that rests on the body, so
    // the shell's inner surface is the scan itself and nothing presses into the skin.
    std::vector<Point> outerPoints(surface.points.size());
    std::vector<double> wall(surface.points.size());
    for (std::size_t i = 0; i < surface.points.size(); ++i) {
        outerPoints[i] = surface.points[i];
        wall[i] = thickness[copiedFrom[i]];
        addTo(outerPoints[i], normals[copiedFrom[i]], wall[i]);
    }
    if (cancelled(input.cancel)) {
        return {};
    }
    // Where the body's creases, grooves or a noisy scan's steep facets turned the grown skin
    // over or through the scan, that part of it is relaxed until nothing crosses.
    untangleOuterSkin(surface.points, surface.triangles, outerPoints, wall, input.cancel,
                      [&](double share) { reach(30 + static_cast<int>(70.0 * share)); });
    if (cancelled(input.cancel)) {
        return {};
    }
    vtkSmartPointer<vtkPolyData> outer = polyDataFromTriangles(outerPoints, surface.triangles);
    if (cancelled(input.cancel)) {
        return {};
    }
    VolumeBuildOutput built{outer, polyDataFromTriangles(surface.points, surface.triangles)};
    reach(100);
    return built;
}

ThicknessField VolumeBuilder::makeBoundaryGradientField(vtkPolyData* surface, double rimThickness, double baseThickness,
                                                        double blendDistance, const BoundaryExclusion& exclude,
                                                        const std::atomic<bool>* cancel)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return {};
    }
    const auto constant = [baseThickness](const double*) { return baseThickness; };
    double box[6];
    surface->GetBounds(box);
    const double minimumLoopMm = std::max(0.06 * boxDiagonal(box), 15.0);

    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(surface);
    clean->SetTolerance(0.0);
    abortWhenCancelled(clean, cancel);
    clean->Update();
    if (cancelled(cancel)) {
        return constant;
    }
    vtkSmartPointer<vtkPolyData> openEdges = mesh::geom::edgeLinesByUse(clean->GetOutput(), true, false);
    if (openEdges->GetNumberOfCells() == 0) {
        return constant;
    }
    vtkNew<vtkPolyDataConnectivityFilter> loops;
    abortWhenCancelled(loops, cancel);
    loops->SetInputData(openEdges);
    loops->SetExtractionModeToAllRegions();
    loops->ColorRegionsOn();
    loops->Update();
    vtkPolyData* rims = loops->GetOutput();
    vtkDataArray* regionOf = rims ? rims->GetPointData()->GetArray("RegionId") : nullptr;
    if (cancelled(cancel) || !regionOf || rims->GetNumberOfPoints() == 0) {
        return constant;
    }
    // Each loop's extent: a hole smaller than the minimum leaves the field alone.
    const int regions = loops->GetNumberOfExtractedRegions();
    std::vector<std::array<double, 6>> extents(static_cast<std::size_t>(std::max(regions, 0)),
                                               {1e300, -1e300, 1e300, -1e300, 1e300, -1e300});
    for (vtkIdType i = 0; i < rims->GetNumberOfPoints(); ++i) {
        const auto region = static_cast<std::size_t>(regionOf->GetTuple1(i));
        if (region >= extents.size()) {
            continue;
        }
        double p[3];
        rims->GetPoint(i, p);
        for (int k = 0; k < 3; ++k) {
            extents[region][2 * k] = std::min(extents[region][2 * k], p[k]);
            extents[region][2 * k + 1] = std::max(extents[region][2 * k + 1], p[k]);
        }
    }
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < rims->GetNumberOfPoints(); ++i) {
        const auto region = static_cast<std::size_t>(regionOf->GetTuple1(i));
        if (region >= extents.size() || boxDiagonal(extents[region].data()) < minimumLoopMm) {
            continue;
        }
        double p[3];
        rims->GetPoint(i, p);
        if (!exclude || !exclude(p)) {
            rimPoints->InsertNextPoint(p);
        }
    }
    if (rimPoints->GetNumberOfPoints() == 0 || blendDistance <= 1e-6) {
        return constant;
    }
    auto holder = vtkSmartPointer<vtkPolyData>::New();
    holder->SetPoints(rimPoints);
    // The static locator answers queries from several threads at once once built.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(holder);
    locator->BuildLocator();
    return [holder, locator, rimThickness, baseThickness, blendDistance](const double* point) {
        double distance2 = 0.0;
        const vtkIdType nearest = locator->FindClosestPointWithinRadius(blendDistance, point, distance2);
        if (nearest < 0) {
            return baseThickness;
        }
        const double s = std::clamp(std::sqrt(distance2) / blendDistance, 0.0, 1.0);
        return rimThickness + (baseThickness - rimThickness) * s * s * (3.0 - 2.0 * s);
    };
}

} // namespace fendral::geometry::volume
