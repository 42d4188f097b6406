/*
 * Splits a triangle mesh along a traced path of edge crossings and labels or extracts the regions
 * that result. splitAlongPath turns crossings into nodes and neighbouring crossings into chords,
 * cuts the touched triangles into pieces, and joins whatever stays connected in a union-find. Only
 * then are output points made, because the region decides which copy of a crossing a piece uses.
 * splitOutput assembles the mesh with the old points first and the added ones after.
 * regionsBesidePath labels the uncut triangles by flooding instead, and piecesOfSplit separates a
 * finished split by its region numbers.
 */
#include "geometry/crop/SurfacePathSplit.h"

#include "core/geometry/UnionFind.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <numeric>
#include <unordered_map>

namespace fendral::geometry::crop {

namespace {

using core::Vec3;

// One key for both directions of an edge: the smaller id goes in the upper 32 bits, so (7, 3) and
// (3, 7) both give 3 * 2^32 + 7. Keys are unique only while ids fit in 32 bits. joinRegions uses
// it for pairs of crossing ids too, in a separate map.
std::uint64_t meshEdgeKey(vtkIdType a, vtkIdType b)
{
    return (static_cast<std::uint64_t>(std::min(a, b)) << 32) ^ static_cast<std::uint64_t>(std::max(a, b));
}

// A point on the boundary of a triangle being split: one of its corners or a crossing of the
// line on one of its edges, with its place in the triangle's own (barycentric) plane, where
// the corners sit at (0, 0), (1, 0) and (0, 1).
struct BoundaryPoint {
    bool isCrossing = false;
    vtkIdType id = -1; // mesh point id, or crossing (node) id
    // u and v are the weights of the triangle's second and third corner; the first has 1 - u - v.
    // Shape tests made in this plane don't depend on the triangle's real size.
    double u = 0.0;
    double v = 0.0;
};

// Cross product of the steps a to b and b to c: positive for a left turn, 0 on a straight line.
// The triangle's own corners give 1.
double turnInPlane(const BoundaryPoint& a, const BoundaryPoint& b, const BoundaryPoint& c)
{
    return (b.u - a.u) * (c.v - b.v) - (b.v - a.v) * (c.u - b.u);
}

// A piece of a split triangle: a convex polygon of boundary points, counter-clockwise.
struct SubPolygon {
    vtkIdType cell = -1;
    std::vector<int> corners; // indices into the triangle's boundary list
};

// Every triangle the line touches, cut along the line's chords into convex pieces.
struct TriangleSplitter {
    const PolygonAdjacency& mesh;
    // A reference to a list that splitAlongPath fills after building the splitter, so the list
    // must outlive it and nodes must be complete before boundaryOf runs.
    const std::vector<EdgeCrossing>& nodes;
    // Nodes are listed in path order, not by position on the edge; boundaryOf sorts them.
    std::unordered_map<std::uint64_t, std::vector<vtkIdType>> nodesOnEdge;
    // Pairs of node ids, turned into boundary indices only in split.
    std::unordered_map<vtkIdType, std::vector<std::array<vtkIdType, 2>>> chordsInCell;

    // Walks the outline counter-clockwise, each corner followed by the crossings on the edge it
    // starts. With one crossing X on the first edge and one, Y, on the second, the list is corner
    // 0, X, corner 1, Y, corner 2. split and joinRegions rely on this order: neighbours in the
    // list, end to start included, are neighbours on the outline.
    std::vector<BoundaryPoint> boundaryOf(vtkIdType cell) const
    {
        static const double corner[3][2] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};
        const vtkIdType* ids = mesh.cellPoints(cell);
        std::vector<BoundaryPoint> boundary;
        for (int j = 0; j < 3; ++j) {
            const vtkIdType p = ids[j];
            const vtkIdType q = ids[(j + 1) % 3];
            boundary.push_back({false, p, corner[j][0], corner[j][1]});
            const auto found = nodesOnEdge.find(meshEdgeKey(p, q));
            if (found == nodesOnEdge.end()) {
                continue;
            }
            std::vector<std::pair<double, vtkIdType>> along;
            for (const vtkIdType node : found->second) {
                const EdgeCrossing& c = nodes[static_cast<std::size_t>(node)];
                // t runs from c.a to c.b, but consistently wound neighbours walk a shared edge in
                // opposite directions. A crossing at t = 0.25 lies at 0.75 for the triangle that
                // starts at c.b.
                along.emplace_back(p == c.a ? c.t : 1.0 - c.t, node);
            }
            std::sort(along.begin(), along.end());
            const int k = (j + 1) % 3;
            for (const auto& [s, node] : along) {
                boundary.push_back({true, node, corner[j][0] + s * (corner[k][0] - corner[j][0]),
                                    corner[j][1] + s * (corner[k][1] - corner[j][1])});
            }
        }
        return boundary;
    }

    // Splits `cell` along its chords; `cutEdges` receives the chords kept (as boundary index
    // pairs). Chords crossing one already kept are left out.
    std::vector<std::vector<int>> split(vtkIdType cell, const std::vector<BoundaryPoint>& boundary,
                                        std::vector<std::array<int, 2>>& cutEdges) const
    {
        const int count = static_cast<int>(boundary.size());
        // Begins with the whole outline as one polygon. Without usable chords it is returned as
        // is, with its crossings still in it, so a triangle the line only touches is later
        // triangulated around them.
        std::vector<std::vector<int>> polygons(1);
        polygons[0].resize(static_cast<std::size_t>(count));
        std::iota(polygons[0].begin(), polygons[0].end(), 0);
        const auto chords = chordsInCell.find(cell);
        if (chords == chordsInCell.end()) {
            return polygons;
        }
        // Gives -1 when the node isn't on this triangle's outline; the chord is then skipped.
        auto indexOf = [&](vtkIdType node) {
            for (int i = 0; i < count; ++i) {
                if (boundary[static_cast<std::size_t>(i)].isCrossing &&
                    boundary[static_cast<std::size_t>(i)].id == node) {
                    return i;
                }
            }
            return -1;
        };
        for (const auto& chord : chords->second) {
            int x = indexOf(chord[0]);
            int y = indexOf(chord[1]);
            if (x < 0 || y < 0 || x == y) {
                continue;
            }
            // With x below y, the points strictly between them are one side of the chord, which
            // the crossing test needs.
            if (x > y) {
                std::swap(x, y);
            }
            if (y - x == 1 || (x == 0 && y == count - 1)) {
                continue; // along the boundary: nothing to split
            }
            bool crosses = false;
            for (const auto& kept : cutEdges) {
                auto inside = [&](int i) { return i > x && i < y; };
                const bool shares = kept[0] == x || kept[0] == y || kept[1] == x || kept[1] == y;
                // Two chords cross when exactly one end of the kept one lies between x and y. With
                // (1, 4) kept, (2, 6) crosses because 4 is inside and 1 isn't; with (1, 6) kept,
                // (2, 4) doesn't. Chords with a common end can't cross inside a convex outline.
                crosses = crosses || (!shares && inside(kept[0]) != inside(kept[1]));
            }
            if (crosses) {
                continue;
            }
            // Earlier chords may have divided the outline already, so the one to split is the
            // polygon that still holds both ends.
            for (std::size_t p = 0; p < polygons.size(); ++p) {
                const std::vector<int>& polygon = polygons[p];
                const auto px = std::find(polygon.begin(), polygon.end(), x);
                const auto py = std::find(polygon.begin(), polygon.end(), y);
                if (px == polygon.end() || py == polygon.end()) {
                    continue;
                }
                // The two cyclic runs x .. y and y .. x, each keeping both ends.
                auto run = [&](std::size_t from, std::size_t to) {
                    std::vector<int> part;
                    // In polygon 0, 1, 2, 3, 4 the chord 1-3 gives the runs 1, 2, 3 and 3, 4, 0,
                    // 1. Both keep the counter-clockwise order and contain the chord, in opposite
                    // directions.
                    for (std::size_t k = from;; k = (k + 1) % polygon.size()) {
                        part.push_back(polygon[k]);
                        if (k == to) {
                            return part;
                        }
                    }
                };
                const auto ix = static_cast<std::size_t>(px - polygon.begin());
                const auto iy = static_cast<std::size_t>(py - polygon.begin());
                std::vector<int> first = run(ix, iy);
                std::vector<int> second = run(iy, ix);
                // Both runs are built before this, since `polygon` refers to the element being
                // replaced. The push_back may move the storage and leave `polygon`, px and py
                // dangling, so the loop ends without using them again.
                polygons[p] = std::move(first);
                polygons.push_back(std::move(second));
                cutEdges.push_back({x, y});
                break;
            }
        }
        return polygons;
    }
};

// True when the outline turns left by more than rounding noise at each corner. A crossing in the
// middle of a straight side, such as (0, 0), (0.5, 0), (1, 0), turns by 0 and makes it false,
// because a fan from a corner could then contain a flat triangle.
bool strictlyConvex(const std::vector<BoundaryPoint>& boundary, const std::vector<int>& polygon)
{
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto& a = boundary[static_cast<std::size_t>(polygon[(k + n - 1) % n])];
        const auto& b = boundary[static_cast<std::size_t>(polygon[k])];
        const auto& c = boundary[static_cast<std::size_t>(polygon[(k + 1) % n])];
        if (turnInPlane(a, b, c) <= 1e-12) {
            return false;
        }
    }
    return true;
}

// Twice the signed area in the triangle's own plane, so the whole triangle gives 1 and a
// counter-clockwise piece is positive.
double polygonArea2(const std::vector<BoundaryPoint>& boundary, const std::vector<int>& polygon)
{
    double area = 0.0;
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto& a = boundary[static_cast<std::size_t>(polygon[k])];
        const auto& b = boundary[static_cast<std::size_t>(polygon[(k + 1) % n])];
        area += a.u * b.v - a.v * b.u;
    }
    return area;
}

// Where the output mesh's points come from: a mesh point, a crossing, or a point inside a
// triangle (its corners and barycentric weights).
struct NewPoint {
    enum class Kind { Crossing, Inside } kind = Kind::Crossing;
    // Used by Crossing only; cell and weights are used by Inside only.
    vtkIdType node = -1;
    vtkIdType cell = -1;
    double weights[3] = {0.0, 0.0, 0.0};
};

} // namespace

namespace {

// The triangles with a crossing on one of their edges, in id order, each marked in touched.
std::vector<vtkIdType> cellsOnSplitEdges(const PolygonAdjacency& adjacency, const std::vector<EdgeCrossing>& nodes,
                                         const TriangleSplitter& splitter, std::vector<std::uint8_t>& touched)
{
    std::vector<vtkIdType> touchedCells;
    for (const auto& [key, list] : splitter.nodesOnEdge) {
        // Nodes under one key lie on the same edge, so the first one is enough to name its ends.
        const EdgeCrossing& c = nodes[static_cast<std::size_t>(list.front())];
        const vtkIdType* around = adjacency.pointCells(c.a);
        for (vtkIdType k = 0; k < adjacency.pointCellCount(c.a); ++k) {
            const vtkIdType cell = around[k];
            const vtkIdType* ids = adjacency.cellPoints(cell);
            // The triangles on the edge are those around c.a that also contain c.b. This covers a
            // border edge with one triangle as well as an edge shared by two or more. Cells that
            // aren't triangles are not marked.
            const bool hasB = adjacency.cellSize(cell) == 3 && (ids[0] == c.b || ids[1] == c.b || ids[2] == c.b);
            // A triangle with two or three split edges comes up once for each; the mark lets it
            // into the list a single time.
            if (hasB && !touched[static_cast<std::size_t>(cell)]) {
                touched[static_cast<std::size_t>(cell)] = 1;
                touchedCells.push_back(cell);
            }
        }
    }
    // The hash map gives its edges in no fixed order. Sorting makes the output order repeatable,
    // and splitAlongPath needs it for its binary search and for walking this list in step with the
    // cells.
    std::sort(touchedCells.begin(), touchedCells.end());

    return touchedCells;
}

// Regions: mesh points joined through the cells the line leaves whole, pieces joined to the
// mesh points at their corners (the line never runs through one) and to each other through the
// stretches of split edges between two crossings. Union-find nodes: the mesh points, then the
// pieces.
void joinRegions(core::UnionFind<vtkIdType>& regions, const PolygonAdjacency& adjacency,
                 const std::vector<std::uint8_t>& touched, const std::vector<SubPolygon>& pieces,
                 const std::vector<std::vector<BoundaryPoint>>& boundaries,
                 const std::unordered_map<vtkIdType, std::size_t>& boundaryOfCell, vtkIdType pointCount)
{
    const vtkIdType cellCount = adjacency.cellCount();
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        // The corners of a touched triangle can't be joined directly, because the line may run
        // between them; its pieces do the joining.
        if (touched[static_cast<std::size_t>(cell)]) {
            continue;
        }
        const vtkIdType* ids = adjacency.cellPoints(cell);
        // Linking each corner to the one before is enough to put the whole cell in one set.
        for (vtkIdType j = 1; j < adjacency.cellSize(cell); ++j) {
            regions.unite(ids[j - 1], ids[j]);
        }
    }
    std::unordered_map<std::uint64_t, vtkIdType> stretchOwner;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const vtkIdType piece = pointCount + static_cast<vtkIdType>(p);
        const SubPolygon& polygon = pieces[p];
        const auto& boundary = boundaries[boundaryOfCell.at(polygon.cell)];
        const int boundaryCount = static_cast<int>(boundary.size());
        const std::size_t n = polygon.corners.size();
        for (std::size_t k = 0; k < n; ++k) {
            const int x = polygon.corners[k];
            const int y = polygon.corners[(k + 1) % n];
            const BoundaryPoint& bx = boundary[static_cast<std::size_t>(x)];
            const BoundaryPoint& by = boundary[static_cast<std::size_t>(y)];
            // Crossings have no union-find node of their own. Two pieces that meet only at a
            // crossing therefore stay apart, which is what lets the line separate them.
            if (!bx.isCrossing) {
                regions.unite(piece, bx.id);
            }
            // A side that goes to the next entry of the outline follows the triangle's edge; a
            // chord jumps, as from 1 to 3, and must not join anything, since the line runs there.
            // Two crossings next to each other are on the same edge, because a corner stands
            // between any two edges.
            const bool alongEdge = (x + 1) % boundaryCount == y;
            if (alongEdge && bx.isCrossing && by.isCrossing) {
                const auto [slot, fresh] = stretchOwner.emplace(meshEdgeKey(bx.id, by.id), piece);
                if (!fresh) {
                    // The same pair of crossings bounds a piece in the neighbouring triangle. Such
                    // a stretch touches no mesh corner, so without this link a strip between two
                    // passes of the line would fall apart at each edge.
                    regions.unite(slot->second, piece);
                }
            }
        }
    }
}

// The split's surface: the mesh's points and point arrays (copied in one block each), the
// added crossings and inside points (their values interpolated, the crossings' ids appended to
// linePoints), the cells given and, where the mesh has cell arrays, each cell's values copied
// from the cell it came from.
vtkSmartPointer<vtkPolyData> splitOutput(vtkPolyData* mesh, const PolygonAdjacency& adjacency,
                                         const std::vector<EdgeCrossing>& nodes, const std::vector<NewPoint>& added,
                                         const std::vector<vtkIdType>& offsetIds,
                                         const std::vector<vtkIdType>& connectivityIds,
                                         const std::vector<vtkIdType>& sourceCell, std::vector<vtkIdType>& linePoints)
{
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    const vtkIdType cellCount = adjacency.cellCount();
    const vtkIdType total = pointCount + static_cast<vtkIdType>(added.size());
    auto outPoints = vtkSmartPointer<vtkPoints>::New();
    // Keeps the input's precision; a new vtkPoints would hold floats by default.
    outPoints->SetDataType(points->GetDataType());
    outPoints->SetNumberOfPoints(total);
    // The old points keep their ids, so corners of untouched cells and pieces can be written with
    // their original ids.
    outPoints->GetData()->InsertTuples(0, pointCount, 0, points->GetData());
    auto output = vtkSmartPointer<vtkPolyData>::New();
    vtkPointData* inData = mesh->GetPointData();
    vtkPointData* outData = output->GetPointData();
    for (int a = 0; a < inData->GetNumberOfArrays(); ++a) {
        vtkAbstractArray* in = inData->GetAbstractArray(a);
        // NewInstance returns an owned reference; TakeSmartPointer takes it over without adding
        // another, so the array isn't leaked.
        vtkSmartPointer<vtkAbstractArray> out = vtk::TakeSmartPointer(in->NewInstance());
        out->SetName(in->GetName());
        out->SetNumberOfComponents(in->GetNumberOfComponents());
        out->SetNumberOfTuples(total);
        out->InsertTuples(0, pointCount, 0, in);
        // Arrays are added in the input's order, so index a means the same array on both sides
        // when values are interpolated below.
        outData->AddArray(out);
    }
    for (int attribute = 0; attribute < vtkDataSetAttributes::NUM_ATTRIBUTES; ++attribute) {
        vtkAbstractArray* active = inData->GetAbstractAttribute(attribute);
        if (active && active->GetName()) {
            // AddArray copies no roles, so active scalars, normals and the like are named again
            // here. This works by name, so an array without one keeps its values but not its role.
            outData->SetActiveAttribute(active->GetName(), attribute);
        }
    }
    auto corners = vtkSmartPointer<vtkIdList>::New();
    corners->SetNumberOfIds(3);
    for (std::size_t k = 0; k < added.size(); ++k) {
        const vtkIdType id = pointCount + static_cast<vtkIdType>(k);
        const NewPoint& point = added[k];
        if (point.kind == NewPoint::Kind::Crossing) {
            // Each copy of a crossing is recorded, so a crossing between two regions appears here
            // twice, under two ids.
            linePoints.push_back(id);
            const EdgeCrossing& c = nodes[static_cast<std::size_t>(point.node)];
            const Vec3 x = crossingPoint(points, c);
            outPoints->SetPoint(id, x.data());
            // Blends the two edge ends linearly: values 10 at c.a and 20 at c.b with t = 0.25 give
            // 12.5. The copies of a crossing get equal values as well as equal positions.
            for (int a = 0; a < outData->GetNumberOfArrays(); ++a) {
                outData->GetAbstractArray(a)->InterpolateTuple(id, c.a, inData->GetAbstractArray(a), c.b,
                                                               inData->GetAbstractArray(a), c.t);
            }
            continue;
        }
        const vtkIdType* ids = adjacency.cellPoints(point.cell);
        double x[3] = {0.0, 0.0, 0.0};
        // The weights follow the order of the cell's corners as boundaryOf walked them, so ids[j]
        // and weights[j] must stay paired.
        for (int j = 0; j < 3; ++j) {
            corners->SetId(j, ids[j]);
            const double* p = points->GetPoint(ids[j]);
            for (int i = 0; i < 3; ++i) {
                x[i] += point.weights[j] * p[i];
            }
        }
        outPoints->SetPoint(id, x);
        // InterpolateTuple takes a non-const pointer, so the weights of the const point are copied
        // first.
        double weights[3] = {point.weights[0], point.weights[1], point.weights[2]};
        for (int a = 0; a < outData->GetNumberOfArrays(); ++a) {
            outData->GetAbstractArray(a)->InterpolateTuple(id, corners, inData->GetAbstractArray(a), weights);
        }
    }
    output->SetPoints(outPoints);
    auto asArray = [](const std::vector<vtkIdType>& values) {
        auto array = vtkSmartPointer<vtkIdTypeArray>::New();
        array->SetNumberOfValues(static_cast<vtkIdType>(values.size()));
        std::copy(values.begin(), values.end(), array->GetPointer(0));
        return array;
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // VTK wants one offset more than there are cells, starting at 0: two triangles have offsets 0,
    // 3, 6.
    polys->SetData(asArray(offsetIds), asArray(connectivityIds));
    output->SetPolys(polys);
    vtkCellData* inCells = mesh->GetCellData();
    // Equal counts mean that the cell arrays have one entry per polygon; otherwise sourceCell
    // would index the wrong values and the arrays are left out.
    if (inCells->GetNumberOfArrays() > 0 && mesh->GetNumberOfCells() == cellCount) {
        vtkCellData* outCells = output->GetCellData();
        outCells->CopyAllocate(inCells, static_cast<vtkIdType>(sourceCell.size()));
        for (std::size_t k = 0; k < sourceCell.size(); ++k) {
            outCells->CopyData(inCells, sourceCell[k], static_cast<vtkIdType>(k));
        }
    }
    return output;
}

} // namespace

// The adjacency must have been built from this mesh, and the path traced on it, because their ids
// are used unchecked. The input mesh is only read. An empty path still gives a copy, with the
// parts that share points as regions; a missing mesh or point set gives a null mesh.
PathSplit splitAlongPath(vtkPolyData* mesh, const PolygonAdjacency& adjacency, const TracedLoop& path)
{
    PathSplit result;
    if (!mesh || !mesh->GetPoints()) {
        return result;
    }
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType pointCount = points->GetNumberOfPoints();
    const vtkIdType cellCount = adjacency.cellCount();

    // Crossings become nodes; chords join consecutive nodes inside one triangle.
    std::vector<EdgeCrossing> nodes;
    TriangleSplitter splitter{adjacency, nodes, {}, {}};
    for (const PathChain& chain : path.chains) {
        // Chains are laid end to end in one node list. A closed chain of 3 that starts at base 5
        // gives the chords 5-6, 6-7 and 7-5.
        const auto base = static_cast<vtkIdType>(nodes.size());
        const auto m = static_cast<vtkIdType>(chain.crossings.size());
        nodes.insert(nodes.end(), chain.crossings.begin(), chain.crossings.end());
        // An open chain has no chord from its last crossing back to the first. For an empty chain
        // this is 0 or -1, and the loop doesn't run.
        const vtkIdType chords = chain.closed ? m : m - 1;
        for (vtkIdType k = 0; k < chords; ++k) {
            // `to` is the triangle entered at crossing k, so the chord to the next crossing lies
            // in it. A negative value names no triangle, and the path has no chord there.
            const vtkIdType cell = chain.crossings[static_cast<std::size_t>(k)].to;
            if (cell >= 0) {
                splitter.chordsInCell[cell].push_back({base + k, base + (k + 1) % m});
            }
        }
    }
    for (std::size_t node = 0; node < nodes.size(); ++node) {
        splitter.nodesOnEdge[meshEdgeKey(nodes[node].a, nodes[node].b)].push_back(static_cast<vtkIdType>(node));
    }

    // Every triangle with a node on one of its edges is split (also those the line only
    // touches), so no triangle keeps an edge that its neighbour has split.
    std::vector<std::uint8_t> touched(static_cast<std::size_t>(cellCount), 0);
    const std::vector<vtkIdType> touchedCells = cellsOnSplitEdges(adjacency, nodes, splitter, touched);

    std::vector<SubPolygon> pieces;
    std::vector<std::vector<BoundaryPoint>> boundaries;
    std::unordered_map<vtkIdType, std::size_t> boundaryOfCell;
    std::vector<std::vector<std::array<int, 2>>> cutsOfCell;
    for (const vtkIdType cell : touchedCells) {
        // Stored before the push_back, so the number is the index the new outline is about to get.
        boundaryOfCell[cell] = boundaries.size();
        boundaries.push_back(splitter.boundaryOf(cell));
        cutsOfCell.emplace_back();
        for (auto& polygon : splitter.split(cell, boundaries.back(), cutsOfCell.back())) {
            // Drops pieces without area, such as the two-corner run left when a chord occurs
            // twice. The limit is relative to 1 for the whole triangle, so it acts alike on large
            // and small ones. Dropped pieces get no union-find node.
            if (polygonArea2(boundaries.back(), polygon) > 1e-14) {
                pieces.push_back({cell, std::move(polygon)});
            }
        }
    }

    // Union-find nodes: the mesh points, then the pieces.
    const vtkIdType nodeCount = pointCount + static_cast<vtkIdType>(pieces.size());
    core::UnionFind<vtkIdType> regions(static_cast<std::size_t>(nodeCount));
    // All joining must be finished here: regionOfNode ties a number to a set's root, and a later
    // union could merge two numbered sets.
    joinRegions(regions, adjacency, touched, pieces, boundaries, boundaryOfCell, pointCount);
    std::vector<vtkIdType> regionOfRoot(static_cast<std::size_t>(nodeCount), -1);
    // Numbers a region when an output cell first asks for it, so regions follow the order of their
    // first cells and each has at least one. Mesh points that no cell uses get no number.
    auto regionOfNode = [&](vtkIdType node) {
        vtkIdType& region = regionOfRoot[static_cast<std::size_t>(regions.find(node))];
        if (region < 0) {
            region = result.regionCount++;
        }
        return region;
    };

    // Output: the mesh's points, then one copy of each crossing per region beside it, then a
    // point inside each piece that needs one to be triangulated without slivers.
    std::vector<NewPoint> added;
    std::unordered_map<std::uint64_t, vtkIdType> crossingCopy;
    // Gives the output point for a crossing as seen from one region, adding it on first use. With
    // 100 mesh points, crossing 0 may become point 100 for region 0 and 101 for region 1. Where
    // both sides of the line belong to one region, they share a single copy and the surface stays
    // joined there.
    auto crossingPointId = [&](vtkIdType node, vtkIdType region) {
        const auto key = (static_cast<std::uint64_t>(node) << 32) | static_cast<std::uint64_t>(region);
        const auto [slot, fresh] = crossingCopy.emplace(key, pointCount + static_cast<vtkIdType>(added.size()));
        if (fresh) {
            NewPoint point;
            point.node = node;
            added.push_back(point);
        }
        return slot->second;
    };
    std::vector<vtkIdType> connectivityIds;
    std::vector<vtkIdType> offsetIds{0};
    // An estimate that saves reallocations, not a limit: a piece with many corners may yield more
    // than four triangles.
    const auto expected = static_cast<std::size_t>(cellCount) + 4 * pieces.size();
    connectivityIds.reserve(3 * expected);
    offsetIds.reserve(expected + 1);
    std::vector<vtkIdType> sourceCell;
    sourceCell.reserve(expected);
    result.cellRegion.reserve(expected);
    // Keeps the per-cell lists in step: entry k of sourceCell and cellRegion belongs to output
    // cell k. splitOutput and piecesOfSplit depend on that.
    auto appendCell = [&](const vtkIdType* ids, vtkIdType size, vtkIdType source, vtkIdType region) {
        connectivityIds.insert(connectivityIds.end(), ids, ids + size);
        offsetIds.push_back(static_cast<vtkIdType>(connectivityIds.size()));
        sourceCell.push_back(source);
        result.cellRegion.push_back(region);
    };
    std::vector<std::vector<std::size_t>> piecesOfCell(touchedCells.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        // touchedCells is sorted and contains the cell of each piece, so the search finds the
        // exact entry.
        const auto index = static_cast<std::size_t>(
            std::lower_bound(touchedCells.begin(), touchedCells.end(), pieces[p].cell) - touchedCells.begin());
        piecesOfCell[index].push_back(p);
    }
    std::size_t nextTouched = 0;
    for (vtkIdType cell = 0; cell < cellCount; ++cell) {
        if (!touched[static_cast<std::size_t>(cell)]) {
            const vtkIdType* ids = adjacency.cellPoints(cell);
            // joinRegions has put all corners of an untouched cell in one set, so the first one is
            // enough to find its region.
            appendCell(ids, adjacency.cellSize(cell), cell, regionOfNode(ids[0]));
            continue;
        }
        const auto& boundary = boundaries[boundaryOfCell[cell]];
        for (const std::size_t p : piecesOfCell[nextTouched]) {
            const SubPolygon& polygon = pieces[p];
            const vtkIdType region = regionOfNode(pointCount + static_cast<vtkIdType>(p));
            std::vector<vtkIdType> ids;
            for (const int corner : polygon.corners) {
                const BoundaryPoint& b = boundary[static_cast<std::size_t>(corner)];
                ids.push_back(b.isCrossing ? crossingPointId(b.id, region) : b.id);
            }
            const std::size_t n = ids.size();
            if (n == 3 || strictlyConvex(boundary, polygon.corners)) {
                // A convex piece with corners 0 .. 4 gives (0, 1, 2), (0, 2, 3) and (0, 3, 4), and
                // needs no added point.
                for (std::size_t k = 1; k + 1 < n; ++k) {
                    const vtkIdType triangle[3] = {ids[0], ids[k], ids[k + 1]};
                    appendCell(triangle, 3, cell, region);
                }
                continue;
            }
            // Corners lying on a straight stretch of the outline: fan from a point inside.
            NewPoint inside;
            // The inside point is the mean of the corners. For a triangle split only at the middle
            // of its first edge, the outline is (0, 0), (0.5, 0), (1, 0), (0, 1), giving weights
            // 0.375, 0.375 and 0.25. That point is off all edges, so the four triangles around it
            // all have area.
            inside.kind = NewPoint::Kind::Inside;
            inside.cell = cell;
            for (const int corner : polygon.corners) {
                const BoundaryPoint& b = boundary[static_cast<std::size_t>(corner)];
                inside.weights[0] += (1.0 - b.u - b.v) / static_cast<double>(n);
                inside.weights[1] += b.u / static_cast<double>(n);
                inside.weights[2] += b.v / static_cast<double>(n);
            }
            // The id is taken before the point is appended. A centre belongs to one piece only
            // and, unlike a crossing, isn't listed in linePoints.
            const vtkIdType centre = pointCount + static_cast<vtkIdType>(added.size());
            added.push_back(inside);
            for (std::size_t k = 0; k < n; ++k) {
                const vtkIdType triangle[3] = {centre, ids[k], ids[(k + 1) % n]};
                appendCell(triangle, 3, cell, region);
            }
        }
        // Advances for each touched cell, even one whose pieces were all dropped; otherwise later
        // cells would get the wrong pieces.
        ++nextTouched;
    }

    result.mesh = splitOutput(mesh, adjacency, nodes, added, offsetIds, connectivityIds, sourceCell, result.linePoints);
    return result;
}

// Labels each cell with -1 if the line passes through it or with a region number from 0. The -2
// for cells not reached yet is gone on return, since each such cell starts a region of its own.
// The mesh itself isn't split.
std::vector<vtkIdType> regionsBesidePath(const PolygonAdjacency& adjacency, const TracedLoop& path,
                                         vtkIdType& regionCount)
{
    const vtkIdType cellCount = adjacency.cellCount();
    std::vector<vtkIdType> region(static_cast<std::size_t>(cellCount), -2);
    auto markLine = [&](vtkIdType cell) {
        // `from` and `to` can be negative where a crossing has no triangle on that side.
        if (cell >= 0 && cell < cellCount) {
            region[static_cast<std::size_t>(cell)] = -1;
        }
    };
    for (const PathChain& chain : path.chains) {
        for (const EdgeCrossing& c : chain.crossings) {
            markLine(c.from);
            markLine(c.to);
        }
    }
    regionCount = 0;
    std::deque<vtkIdType> queue;
    // Seeds are tried in ascending order, so regions are numbered by their lowest cell id.
    for (vtkIdType seed = 0; seed < cellCount; ++seed) {
        if (region[static_cast<std::size_t>(seed)] != -2) {
            continue;
        }
        const vtkIdType label = regionCount++;
        region[static_cast<std::size_t>(seed)] = label;
        queue.push_back(seed);
        while (!queue.empty()) {
            const vtkIdType cell = queue.front();
            queue.pop_front();
            // The flood passes through shared edges only, so areas that touch at a single point
            // get different labels, whereas joinRegions would join them. Cells on the line are
            // already -1 and act as the barrier.
            adjacency.forEachEdgeNeighbour(cell, [&](vtkIdType next) {
                if (region[static_cast<std::size_t>(next)] == -2) {
                    // Labelled when queued, not when taken out, so no cell enters the queue twice.
                    region[static_cast<std::size_t>(next)] = label;
                    queue.push_back(next);
                }
            });
        }
    }
    return region;
}

std::vector<vtkSmartPointer<vtkPolyData>> piecesOfSplit(const PathSplit& split)
{
    std::vector<vtkSmartPointer<vtkPolyData>> pieces;
    // An open cut carries no regions and ends here with an empty list.
    if (!split.mesh || split.regionCount == 0) {
        return pieces;
    }
    std::vector<vtkSmartPointer<vtkCellArray>> polys(static_cast<std::size_t>(split.regionCount));
    std::vector<std::vector<vtkIdType>> sources(static_cast<std::size_t>(split.regionCount));
    for (auto& cells : polys) {
        cells = vtkSmartPointer<vtkCellArray>::New();
    }
    vtkCellArray* all = split.mesh->GetPolys();
    for (vtkIdType cell = 0; cell < all->GetNumberOfCells(); ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        all->GetCellAtId(cell, size, ids);
        // cellRegion is indexed by polygon position, so split.mesh must still hold the cells in
        // the order splitAlongPath wrote them.
        const auto region = static_cast<std::size_t>(split.cellRegion[static_cast<std::size_t>(cell)]);
        polys[region]->InsertNextCell(size, ids);
        // Notes where each cell came from, in the same order as polys[region], so the two lists
        // passed on below match entry by entry.
        sources[region].push_back(cell);
    }
    for (std::size_t region = 0; region < polys.size(); ++region) {
        // The cells still use split.mesh's point ids, so each piece is built against that mesh
        // before its unused points are removed. Piece i is region i.
        pieces.push_back(removeUnusedPoints(buildPolyDataFromPolys(split.mesh, polys[region], sources[region])));
    }
    return pieces;
}

} // namespace fendral::geometry::crop
