/*
 * Turns a drawn loop into a signed distance field over a mesh's points, and can cut a gap of a
 * given width along that field. projectLoopOntoMesh moves the loop to the surface, derives its
 * working lengths from the mesh size and carries open ends past a nearby rim. prepareLoopCut runs
 * it first, then raises a ribbon along the loop in the direction of the surface normals and
 * measures each mesh point against it. LoopCutResult carries the state between the steps: its
 * points and cellIds must stay parallel, and ok turns true only at the end of a stage. cutWithKerf
 * works separately, on a field and band mask its caller supplies.
 */
#include "geometry/crop/LoopCutField.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkAbstractCellLocator.h>
#include <vtkAppendPolyData.h>
#include <vtkBoundingBox.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>

namespace fendral::geometry::crop {

namespace {

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double distance3(const double* a, const double* b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(dot3(d, d));
}

// Closest point of triangle (a, b, c) to p (Ericson, Real-Time Collision Detection 5.1.5).
void closestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3], double out[3])
{
    // The regions are tried in the order corner a, corner b, edge ab, corner c, edge ac, edge bc,
    // interior. Each match returns at once, so the later divisions can rely on the earlier tests
    // having failed.
    double ab[3], ac[3], ap[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
        ap[i] = p[i] - a[i];
    }
    const double d1 = dot3(ab, ap);
    const double d2 = dot3(ac, ap);
    auto set = [&](const double* base, double s, const double* dir) {
        for (int i = 0; i < 3; ++i) {
            out[i] = base[i] + s * (dir ? dir[i] : 0.0);
        }
    };
    if (d1 <= 0.0 && d2 <= 0.0) {
        set(a, 0.0, nullptr);
        return;
    }
    double bp[3];
    for (int i = 0; i < 3; ++i) {
        bp[i] = p[i] - b[i];
    }
    const double d3 = dot3(ab, bp);
    const double d4 = dot3(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        set(b, 0.0, nullptr);
        return;
    }
    // vc is the unscaled barycentric weight of c, so zero or less puts p on or beyond edge ab.
    // With a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-2,0), d1 is 4, d3 is -12 and vc is -128; the
    // fraction 4 / 16 gives (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        set(a, d1 / (d1 - d3), ab);
        return;
    }
    double cp[3];
    for (int i = 0; i < 3; ++i) {
        cp[i] = p[i] - c[i];
    }
    const double d5 = dot3(ab, cp);
    const double d6 = dot3(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        set(c, 0.0, nullptr);
        return;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        set(a, d2 / (d2 - d6), ac);
        return;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        double bc[3];
        for (int i = 0; i < 3; ++i) {
            bc[i] = c[i] - b[i];
        }
        set(b, (d4 - d3) / ((d4 - d3) + (d5 - d6)), bc);
        return;
    }
    // Dividing by the sum makes the three weights add up to 1; the weight of a is implied by
    // starting from a.
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom;
    const double w = vc * denom;
    for (int i = 0; i < 3; ++i) {
        out[i] = a[i] + ab[i] * v + ac[i] * w;
    }
}

// Read-only bounding-volume tree over a small triangle set; queries are thread-safe.
class TriangleTree {
public:
    // Cells without exactly three corners are skipped, so a ribbon of quads has to be triangulated
    // beforehand. Without a usable triangle no node is built, and a caller must check empty()
    // before signedDistance, which starts by reading node 0.
    explicit TriangleTree(vtkPolyData* triangles)
    {
        if (!triangles || !triangles->GetPolys() || !triangles->GetPoints()) {
            return;
        }
        auto cells = vtk::TakeSmartPointer(triangles->GetPolys()->NewIterator());
        for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            cells->GetCurrentCell(size, ids);
            if (size != 3) {
                continue;
            }
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                triangles->GetPoint(ids[k], t.corner[k]);
            }
            double e0[3], e1[3];
            for (int i = 0; i < 3; ++i) {
                e0[i] = t.corner[1][i] - t.corner[0][i];
                e1[i] = t.corner[2][i] - t.corner[0][i];
            }
            // The cross product is left unnormalised because signedDistance uses nothing but the
            // sign of a dot product with it.
            t.normal[0] = e0[1] * e1[2] - e0[2] * e1[1];
            t.normal[1] = e0[2] * e1[0] - e0[0] * e1[2];
            t.normal[2] = e0[0] * e1[1] - e0[1] * e1[0];
            triangles_.push_back(t);
        }
        if (!triangles_.empty()) {
            // build permutes these indices and leaves the triangles in place; a leaf then names a
            // contiguous range of order_.
            order_.resize(triangles_.size());
            std::iota(order_.begin(), order_.end(), 0);
            build(0, static_cast<int>(order_.size()));
        }
    }

    bool empty() const { return triangles_.empty(); }

    // Depth-first search for the nearest triangle, compared by squared distance so that one root
    // at the end is enough. The size of the result is the distance to that triangle and its sign
    // is the side of the triangle's normal on which x lies.
    double signedDistance(const double x[3]) const
    {
        double best = std::numeric_limits<double>::max();
        int bestTriangle = -1;
        double bestPoint[3] = {0.0, 0.0, 0.0};
        // A local stack keeps concurrent queries apart. Each level leaves at most one sibling
        // waiting and build halves the range every time, so the depth stays near 30 even for the
        // largest int count, well within 128 entries.
        int stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node& node = nodes_[static_cast<std::size_t>(stack[--top])];
            // The box distance is a lower bound for all triangles inside it. It is tested when
            // popped rather than when pushed because best may have shrunk in between.
            if (boxDistance2(node, x) >= best) {
                continue;
            }
            if (node.count > 0) {
                for (int k = node.first; k < node.first + node.count; ++k) {
                    const Triangle& t = triangles_[static_cast<std::size_t>(order_[static_cast<std::size_t>(k)])];
                    double c[3];
                    closestPointOnTriangle(x, t.corner[0], t.corner[1], t.corner[2], c);
                    const double d[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
                    const double d2 = dot3(d, d);
                    if (d2 < best) {
                        best = d2;
                        bestTriangle = order_[static_cast<std::size_t>(k)];
                        std::copy(c, c + 3, bestPoint);
                    }
                }
                continue;
            }
            // Nearer child last so it is popped first.
            const double left = boxDistance2(nodes_[static_cast<std::size_t>(node.left)], x);
            const double right = boxDistance2(nodes_[static_cast<std::size_t>(node.right)], x);
            if (left < right) {
                stack[top++] = node.right;
                stack[top++] = node.left;
            } else {
                stack[top++] = node.left;
                stack[top++] = node.right;
            }
        }
        if (bestTriangle < 0) {
            return 0.0;
        }
        const double d[3] = {x[0] - bestPoint[0], x[1] - bestPoint[1], x[2] - bestPoint[2]};
        const double distance = std::sqrt(best);
        // A dot product of exactly 0 counts as the positive side, in line with the rule that 0
        // belongs to the non-negative side. For normal (0,0,2), nearest point (0,0,0) and x
        // (0,0,-3) the dot product is -6 and the result is -3.
        return dot3(d, triangles_[static_cast<std::size_t>(bestTriangle)].normal) >= 0.0 ? distance : -distance;
    }

private:
    struct Triangle {
        double corner[3][3];
        double normal[3];
    };
    // A count above 0 marks a leaf, whose first and count address order_. An inner node keeps
    // count at 0 and uses left and right as indices into nodes_.
    struct Node {
        double lo[3];
        double hi[3];
        int left = -1;
        int right = -1;
        int first = 0;
        int count = 0;
    };

    // Sums the squared overhang per axis and gives 0 inside the box. For a box from 0 to 1 on each
    // axis and x (3, 0.5, -2) this is 4 + 0 + 4 = 8.
    static double boxDistance2(const Node& node, const double x[3])
    {
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double d = x[i] < node.lo[i] ? node.lo[i] - x[i] : (x[i] > node.hi[i] ? x[i] - node.hi[i] : 0.0);
            d2 += d * d;
        }
        return d2;
    }

    // Reserves its slot before recursing, so the root is node 0 and children follow their parent.
    // The node is filled as a local and stored at the end, since the recursion grows nodes_ and
    // would invalidate a reference into it.
    int build(int first, int count)
    {
        const int index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        Node node;
        for (int i = 0; i < 3; ++i) {
            node.lo[i] = std::numeric_limits<double>::max();
            node.hi[i] = -std::numeric_limits<double>::max();
        }
        for (int k = first; k < first + count; ++k) {
            const Triangle& t = triangles_[static_cast<std::size_t>(order_[static_cast<std::size_t>(k)])];
            for (const auto& corner : t.corner) {
                for (int i = 0; i < 3; ++i) {
                    node.lo[i] = std::min(node.lo[i], corner[i]);
                    node.hi[i] = std::max(node.hi[i], corner[i]);
                }
            }
        }
        if (count <= 4) {
            node.first = first;
            node.count = count;
            nodes_[static_cast<std::size_t>(index)] = node;
            return index;
        }
        int axis = 0;
        for (int i = 1; i < 3; ++i) {
            if (node.hi[i] - node.lo[i] > node.hi[axis] - node.lo[axis]) {
                axis = i;
            }
        }
        // The sum of the three corners is three times the centroid, which sorts the same way
        // without a division.
        auto centre = [&](int t) {
            const Triangle& tri = triangles_[static_cast<std::size_t>(t)];
            return tri.corner[0][axis] + tri.corner[1][axis] + tri.corner[2][axis];
        };
        // Splitting by count rather than by position leaves both halves non-empty for any count
        // above 4, even if all centres coincide, so the recursion ends. Five triangles split into
        // 2 and 3.
        const int middle = first + count / 2;
        std::nth_element(order_.begin() + first, order_.begin() + middle, order_.begin() + first + count,
                         [&](int a, int b) { return centre(a) < centre(b); });
        node.left = build(first, middle - first);
        node.right = build(middle, first + count - middle);
        nodes_[static_cast<std::size_t>(index)] = node;
        return index;
    }

    std::vector<Triangle> triangles_;
    std::vector<int> order_;
    std::vector<Node> nodes_;
};

double boundingDiagonal(vtkPolyData* mesh)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                     (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                     (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
}

// Collects the end points of every polygon edge that no other polygon shares. An edge counts as
// shared when another cell around a also contains b. The flags list a point once however many rim
// edges meet there, and the result follows the point ids.
std::vector<core::Vec3> borderPoints(const PolygonAdjacency& adjacency, vtkPoints* points)
{
    std::vector<std::uint8_t> onBorder(static_cast<std::size_t>(points->GetNumberOfPoints()), 0);
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        const vtkIdType size = adjacency.cellSize(cell);
        const vtkIdType* ids = adjacency.cellPoints(cell);
        for (vtkIdType j = 0; j < size; ++j) {
            const vtkIdType a = ids[j];
            const vtkIdType b = ids[(j + 1) % size];
            bool shared = false;
            const vtkIdType* around = adjacency.pointCells(a);
            for (vtkIdType k = 0; k < adjacency.pointCellCount(a) && !shared; ++k) {
                const vtkIdType other = around[k];
                if (other == cell) {
                    continue;
                }
                const vtkIdType* otherIds = adjacency.cellPoints(other);
                for (vtkIdType m = 0; m < adjacency.cellSize(other); ++m) {
                    shared = shared || otherIds[m] == b;
                }
            }
            if (!shared) {
                onBorder[static_cast<std::size_t>(a)] = 1;
                onBorder[static_cast<std::size_t>(b)] = 1;
            }
        }
    }
    std::vector<core::Vec3> result;
    for (std::size_t i = 0; i < onBorder.size(); ++i) {
        if (onBorder[i]) {
            double p[3];
            points->GetPoint(static_cast<vtkIdType>(i), p);
            result.push_back({p[0], p[1], p[2]});
        }
    }
    return result;
}

// Where the surface has a hole or ends, the closest surface point jumps to the rim and the
// ribbon would zig-zag along it, cutting across the sides. A loop point that lies further
// than a quarter of the ribbon's half-width from the surface therefore stays where it was drawn, so the
// ribbon spans the gap the way the user's line does.
vtkSmartPointer<vtkPoints> keepLineOverGaps(vtkPoints* projected, vtkPolyData* loop, double halfWidth)
{
    // The halfWidth argument is the distance limit itself: projectLoopOntoMesh passes a quarter of
    // the ribbon's half-width. With a ribbon half-width of 2 the limit is 0.5, so a point 0.6 off
    // the surface stays as drawn. Points are paired by index, and the walk follows projected
    // because that list may have lost its closing point.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < projected->GetNumberOfPoints(); ++i) {
        double onSurface[3];
        double drawn[3];
        projected->GetPoint(i, onSurface);
        loop->GetPoint(i, drawn);
        points->InsertNextPoint(distance3(onSurface, drawn) > halfWidth ? drawn : onSurface);
    }
    return points;
}

bool drawnAsClosedLoop(vtkPolyData* loop)
{
    vtkCellArray* lines = loop->GetLines();
    if (!lines || lines->GetNumberOfCells() != 1) {
        return false;
    }
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    lines->GetCellAtId(0, size, ids);
    // Four ids are the least that close a real loop: (0, 1, 2, 0) passes, while (0, 1, 0) merely
    // goes there and back. Ids are compared, not coordinates, so a loop that repeats its first
    // position as a separate point is not recognised here.
    return size >= 4 && ids[0] == ids[size - 1];
}

} // namespace

namespace surface {

// The points must be the ones the adjacency was built over, since ids found by the locator are
// looked up in it. The locator accepts a dataset rather than bare points, hence the cloud, and
// building it here leaves queries nothing to prepare.
NearestSurfacePoint::NearestSurfacePoint(std::shared_ptr<const PolygonAdjacency> adjacency, vtkPoints* points)
    : adjacency_(std::move(adjacency))
    , points_(points)
    , locator_(vtkSmartPointer<vtkStaticPointLocator>::New())
{
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    locator_->SetDataSet(cloud);
    locator_->BuildLocator();
}

NearestSurfacePoint::~NearestSurfacePoint() = default;

// Looks up the eight mesh points nearest to x and measures the polygons around them, so the search
// covers those polygons rather than the whole surface. Returns the polygon's id, or -1 with
// closest left as it was when none of the eight points belongs to a polygon.
vtkIdType NearestSurfacePoint::operator()(const double x[3], double closest[3]) const
{
    constexpr int kNearestPoints = 8;
    auto near = vtkSmartPointer<vtkIdList>::New();
    locator_->FindClosestNPoints(kNearestPoints, x, near);
    vtkIdType bestCell = -1;
    double best = std::numeric_limits<double>::max();
    for (vtkIdType k = 0; k < near->GetNumberOfIds(); ++k) {
        const vtkIdType point = near->GetId(k);
        const vtkIdType* around = adjacency_->pointCells(point);
        for (vtkIdType m = 0; m < adjacency_->pointCellCount(point); ++m) {
            const vtkIdType cell = around[m];
            const vtkIdType* ids = adjacency_->cellPoints(cell);
            double a[3], b[3], c[3];
            points_->GetPoint(ids[0], a);
            // Polygons are measured as fans around their first corner. A polygon met again through
            // another of its corners cannot replace itself, because the comparison is strict.
            for (vtkIdType j = 2; j < adjacency_->cellSize(cell); ++j) {
                points_->GetPoint(ids[j - 1], b);
                points_->GetPoint(ids[j], c);
                double onTriangle[3];
                closestPointOnTriangle(x, a, b, c, onTriangle);
                const double d2 = vtkMath::Distance2BetweenPoints(x, onTriangle);
                if (d2 < best) {
                    best = d2;
                    bestCell = cell;
                    std::copy(onTriangle, onTriangle + 3, closest);
                }
            }
        }
    }
    return bestCell;
}

namespace {

// Shared core of the public overloads: projects each loop point with find, judges from the
// projected spacing whether the loop closes, and builds the polyline. Loops of two points or fewer
// give an empty map, which callers recognise by its null points.
SurfaceMap closestSurfaceMapWith(const std::function<vtkIdType(const double*, double*)>& find, vtkPolyData* loop)
{
    SurfaceMap map;
    if (!loop || !loop->GetPoints() || loop->GetNumberOfPoints() <= 2) {
        return map;
    }
    const vtkIdType n = loop->GetNumberOfPoints();
    map.points = vtkSmartPointer<vtkPoints>::New();
    map.points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < n; ++i) {
        double x[3];
        double closest[3] = {0.0, 0.0, 0.0};
        loop->GetPoint(i, x);
        const vtkIdType cellId = find(x, closest);
        map.points->InsertNextPoint(closest);
        map.cellIds.push_back(cellId);
    }
    double total = 0.0;
    for (vtkIdType i = 1; i < n; ++i) {
        double a[3];
        double b[3];
        map.points->GetPoint(i - 1, a);
        map.points->GetPoint(i, b);
        total += distance3(a, b);
    }
    const double mean = total / static_cast<double>(n - 1);
    double first[3];
    double last[3];
    map.points->GetPoint(0, first);
    map.points->GetPoint(n - 1, last);
    const double gap = distance3(first, last);
    // The gap between the ends is judged against the mean spacing. With a mean of 2, a gap of 1.5
    // leaves the loop open, 0.8 closes it and keeps all points, and 0.3 closes it and also drops
    // the last point as a repeat of the first. The n > 3 test keeps at least three points.
    if (mean > 1e-9 && gap < 0.5 * mean) {
        map.closed = true;
        if (n > 3 && gap < 0.25 * mean) {
            auto trimmed = vtkSmartPointer<vtkPoints>::New();
            trimmed->SetDataTypeToDouble();
            for (vtkIdType i = 0; i + 1 < n; ++i) {
                trimmed->InsertNextPoint(map.points->GetPoint(i));
            }
            map.points = trimmed;
            // The cell id goes with the dropped point, so that points and cellIds stay parallel.
            map.cellIds.pop_back();
        }
    }
    const vtkIdType count = map.points->GetNumberOfPoints();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    // A closed line names point 0 twice, at its start and its end, while the point list holds it
    // once. The announced size has to include that extra id.
    line->InsertNextCell(count + (map.closed ? 1 : 0));
    for (vtkIdType i = 0; i < count; ++i) {
        line->InsertCellPoint(i);
    }
    if (map.closed) {
        line->InsertCellPoint(0);
    }
    map.polyline = vtkSmartPointer<vtkPolyData>::New();
    map.polyline->SetPoints(map.points);
    map.polyline->SetLines(line);
    return map;
}

} // namespace

SurfaceMap closestSurfaceMap(vtkAbstractCellLocator* locator, vtkPolyData* loop)
{
    if (!locator) {
        return {};
    }
    // One scratch cell serves all lookups of this call, which run one after another.
    auto scratch = vtkSmartPointer<vtkGenericCell>::New();
    return closestSurfaceMapWith(
        [&](const double* x, double* closest) {
            vtkIdType cellId = -1;
            int subId = 0;
            double dist2 = 0.0;
            locator->FindClosestPoint(x, closest, scratch, cellId, subId, dist2);
            return cellId;
        },
        loop);
}

SurfaceMap closestSurfaceMap(const NearestSurfacePoint& nearest, vtkPolyData* loop)
{
    return closestSurfaceMapWith(std::cref(nearest), loop);
}

// Builds a locator over the whole surface for this one call. The ids in the map are the surface's
// own cell ids, whereas the overload taking a NearestSurfacePoint yields polygon ids.
SurfaceMap closestSurfaceMap(vtkPolyData* surface, vtkPolyData* loop)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !loop || loop->GetNumberOfPoints() <= 2) {
        return {};
    }
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    return closestSurfaceMap(locator, loop);
}

// Takes the mean triangle for half a square and returns the side of that square: one unit quad has
// area 1 and two triangles, so the length is sqrt(2 * 1 / 2) = 1. An empty mesh or one without
// area gives 1.0, which keeps the result positive.
double typicalEdgeLength(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfCells() == 0 || !mesh->GetPolys()) {
        return 1.0;
    }
    vtkIdType triangles = 0;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        // The lower limit of 0 keeps cells of fewer than two points from reducing the count.
        triangles += std::max<vtkIdType>(cells->GetCurrentCell()->GetNumberOfIds() - 2, 0);
    }
    const double area = polygonArea(mesh);
    if (triangles < 1 || area <= 0.0) {
        return 1.0;
    }
    return std::sqrt(2.0 * area / static_cast<double>(triangles));
}

double typicalEdgeLength(const PolygonAdjacency& adjacency, vtkPoints* points)
{
    // Summed block by block in a fixed order: a sum in the order the threads happen to finish
    // moves the last bits of the length, and with them the cut, from one run to the next.
    constexpr vtkIdType kBlock = 4096;
    // Rounds up so that a partial last block counts: 5000 cells give 2 blocks, and the second one
    // ends at cell 5000 instead of 8192.
    const vtkIdType blockCount = (adjacency.cellCount() + kBlock - 1) / kBlock;
    std::vector<std::pair<double, vtkIdType>> sums(static_cast<std::size_t>(blockCount), {0.0, 0});
    mesh::forBlocks(0, blockCount, [&](vtkIdType firstBlock, vtkIdType endBlock) {
        double a[3], b[3], c[3];
        for (vtkIdType block = firstBlock; block < endBlock; ++block) {
            // The bindings refer to this block's own entry, so threads write to separate places.
            auto& [area, triangles] = sums[static_cast<std::size_t>(block)];
            const vtkIdType end = std::min(adjacency.cellCount(), (block + 1) * kBlock);
            for (vtkIdType cell = block * kBlock; cell < end; ++cell) {
                const vtkIdType* ids = adjacency.cellPoints(cell);
                const vtkIdType size = adjacency.cellSize(cell);
                if (size < 3) {
                    continue;
                }
                points->GetPoint(ids[0], a);
                for (vtkIdType j = 2; j < size; ++j) {
                    points->GetPoint(ids[j - 1], b);
                    points->GetPoint(ids[j], c);
                    area += vtkTriangle::TriangleArea(a, b, c);
                    ++triangles;
                }
            }
        }
    });
    double area = 0.0;
    vtkIdType triangles = 0;
    for (const auto& [blockArea, blockTriangles] : sums) {
        area += blockArea;
        triangles += blockTriangles;
    }
    if (triangles < 1 || area <= 0.0) {
        return 1.0;
    }
    return std::sqrt(2.0 * area / static_cast<double>(triangles));
}

// Plain linear scan. An empty list yields the root of the largest double, which fails any ordinary
// reach test.
double nearestPointDistance(const std::vector<core::Vec3>& points, const double x[3])
{
    double best = std::numeric_limits<double>::max();
    for (const core::Vec3& p : points) {
        const double d[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
        best = std::min(best, dot3(d, d));
    }
    return std::sqrt(best);
}

} // namespace surface

// Drops points closer than a quarter of the mean spacing to the last one kept. Positions 0, 1,
// 1.1, 2, 2.1 on a line have a mean of 0.525 and a limit of about 0.13, so they become 0, 1, 2.1.
// Cell ids are thinned along with the points.
void LoopCutResult::thinLoopPoints()
{
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    if (n <= 2) {
        return;
    }
    double total = 0.0;
    for (vtkIdType i = 1; i < n; ++i) {
        double a[3];
        double b[3];
        points->GetPoint(i - 1, a);
        points->GetPoint(i, b);
        total += distance3(a, b);
    }
    const double mean = total / static_cast<double>(n - 1);
    if (mean <= 0.0) {
        return;
    }
    std::vector<core::Vec3> kept;
    std::vector<vtkIdType> keptIds;
    auto at = [&](vtkIdType i) {
        double p[3];
        points->GetPoint(i, p);
        return core::Vec3{p[0], p[1], p[2]};
    };
    kept.push_back(at(0));
    keptIds.push_back(cellIds[0]);
    for (vtkIdType i = 1; i < n; ++i) {
        const core::Vec3 p = at(i);
        const bool tooClose = distance3(p.data(), kept.back().data()) < 0.25 * mean;
        // The last point marks where the line ends, so it replaces the last kept point instead of
        // being dropped.
        if (tooClose && i == n - 1) {
            kept.back() = p;
            keptIds.back() = cellIds[static_cast<std::size_t>(i)];
        } else if (!tooClose) {
            kept.push_back(p);
            keptIds.push_back(cellIds[static_cast<std::size_t>(i)]);
        }
    }
    // If everything collapsed into a single point the original points stay, since one point gives
    // no line to follow.
    if (kept.size() > 1) {
        auto thinned = vtkSmartPointer<vtkPoints>::New();
        thinned->SetDataTypeToDouble();
        for (const core::Vec3& p : kept) {
            thinned->InsertNextPoint(p.data());
        }
        points = thinned;
        cellIds = keptIds;
    }
}

// Adds a point beyond each end that lies within reach of the border, in the direction the line
// already takes there, and reports which ends grew. Both new points are computed from the
// unextended loop before anything is inserted.
std::pair<bool, bool> LoopCutResult::extendOpenEnds(const std::vector<core::Vec3>& border, double reach, double extra)
{
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    if (n <= 1 || border.empty()) {
        return {false, false};
    }
    std::vector<core::Vec3> loopPoints;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        loopPoints.push_back({p[0], p[1], p[2]});
    }
    auto extended = [&](bool atStart, core::Vec3& out) {
        const core::Vec3& end = atStart ? loopPoints.front() : loopPoints.back();
        const double gap = surface::nearestPointDistance(border, end.data());
        if (gap > reach) {
            return false;
        }
        // Walks inwards to the first point that differs from the end, because coinciding points
        // give no direction.
        for (std::size_t k = 1; k < loopPoints.size(); ++k) {
            const core::Vec3& other = atStart ? loopPoints[k] : loopPoints[loopPoints.size() - 1 - k];
            const double d[3] = {end[0] - other[0], end[1] - other[1], end[2] - other[2]};
            const double length = std::sqrt(dot3(d, d));
            if (length > 0.0) {
                // The new point lies gap + extra beyond the end. For an end at (10,0,0), its
                // neighbour at (8,0,0), gap 1 and extra 3, step is 4 / 2 = 2 and the new point is
                // (14,0,0).
                const double step = (extra + gap) / length;
                out = {end[0] + step * d[0], end[1] + step * d[1], end[2] + step * d[2]};
                return true;
            }
        }
        return false;
    };
    core::Vec3 newStart{};
    core::Vec3 newEnd{};
    const bool startExtended = extended(true, newStart);
    const bool endExtended = extended(false, newEnd);
    if (!startExtended && !endExtended) {
        return {false, false};
    }
    auto grown = vtkSmartPointer<vtkPoints>::New();
    grown->SetDataTypeToDouble();
    std::vector<vtkIdType> grownIds;
    if (startExtended) {
        grown->InsertNextPoint(newStart.data());
        // The added point has no cell of its own and repeats the id of the old end, which keeps
        // the two lists the same length.
        grownIds.push_back(cellIds.front());
    }
    for (vtkIdType i = 0; i < n; ++i) {
        grown->InsertNextPoint(loopPoints[static_cast<std::size_t>(i)].data());
        grownIds.push_back(cellIds[static_cast<std::size_t>(i)]);
    }
    if (endExtended) {
        grown->InsertNextPoint(newEnd.data());
        grownIds.push_back(cellIds.back());
    }
    points = grown;
    cellIds = grownIds;
    return {startExtended, endExtended};
}

// Returns an empty field when the ribbon has no triangles; prepareLoopCut notices this by
// comparing sizes. During the parallel part the tree is only read and each entry is written by one
// block.
PointField signedDistanceToRibbon(vtkPolyData* ribbon, vtkPoints* points)
{
    const TriangleTree tree(ribbon);
    PointField field;
    if (tree.empty() || !points) {
        return field;
    }
    field.resize(static_cast<std::size_t>(points->GetNumberOfPoints()));
    mesh::forBlocks(0, points->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
        double x[3];
        for (vtkIdType i = begin; i < end; ++i) {
            points->GetPoint(i, x);
            field[static_cast<std::size_t>(i)] = tree.signedDistance(x);
        }
    });
    return field;
}

// Replaces the field by its magnitude and, beyond an open end, raises it to at least the distance
// from that end, so a strip of constant width stops there. The field needs one entry per mesh
// point. Afterwards no value is negative, so the sides can no longer be told apart by sign.
void capFieldBeyondOpenEnds(vtkPolyData* meshCopy, vtkPoints* loopPoints, PointField& distances)
{
    const vtkIdType n = loopPoints ? loopPoints->GetNumberOfPoints() : 0;
    if (n < 2 || !meshCopy) {
        return;
    }
    double first[3], second[3], last[3], beforeLast[3];
    loopPoints->GetPoint(0, first);
    loopPoints->GetPoint(1, second);
    loopPoints->GetPoint(n - 1, last);
    loopPoints->GetPoint(n - 2, beforeLast);
    auto capAt = [](const double x[3], const double end[3], const double inner[3]) {
        const double toInner[3] = {inner[0] - end[0], inner[1] - end[1], inner[2] - end[2]};
        // Two coinciding points give no direction; a cap of 0 then leaves the magnitude unchanged.
        if (dot3(toInner, toInner) == 0.0) {
            return 0.0;
        }
        const double fromEnd[3] = {x[0] - end[0], x[1] - end[1], x[2] - end[2]};
        // The cap applies past the plane through the end, at right angles to the end segment. For
        // an end at (0,0,0), inner point (-1,0,0) and x (3,4,0), the dot product is -3 and the cap
        // is 5, so a field value of -2 becomes 5 if the other end adds nothing.
        return dot3(fromEnd, toInner) < 0.0 ? std::sqrt(dot3(fromEnd, fromEnd)) : 0.0;
    };
    vtkPoints* meshPoints = meshCopy->GetPoints();
    mesh::forBlocks(0, meshCopy->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
        double x[3];
        for (vtkIdType i = begin; i < end; ++i) {
            meshPoints->GetPoint(i, x);
            double& f = distances[static_cast<std::size_t>(i)];
            f = std::max({capAt(x, last, beforeLast), capAt(x, first, second), std::abs(f)});
        }
    });
}

CellMask markCellsNearZeroLevel(const PolygonAdjacency& adjacency, const PointField& field, double tolerance)
{
    CellMask mask(static_cast<std::size_t>(adjacency.cellCount()), 0);
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        const vtkIdType* ids = adjacency.cellPoints(cell);
        for (vtkIdType j = 0; j < adjacency.cellSize(cell); ++j) {
            // One corner strictly within the tolerance is enough. Sign changes are not looked at:
            // corners of -3, 4 and 5 with a tolerance of 2 leave the cell unmarked although the
            // zero level crosses it.
            if (std::abs(field[static_cast<std::size_t>(ids[j])]) < tolerance) {
                mask[static_cast<std::size_t>(cell)] = 1;
                break;
            }
        }
    }
    return mask;
}

double clampTolerance(double referenceSize, double value)
{
    // Keeps the value between 0.001 % and 20 % of the reference size. For a reference of 100 the
    // range is 0.001 to 20, so 0 becomes 0.001 and 50 becomes 20.
    return std::min(std::max(value, 1e-5 * referenceSize), 0.2 * referenceSize);
}

// Checks the input, projects the loop and fixes the lengths later steps use. Each early return
// leaves ok unset, so callers must test it before using the other fields. Positions and ids come
// from the projection, while result.points may go back to the drawn line over gaps.
LoopCutResult projectLoopOntoMesh(vtkPolyData* mesh, vtkPolyData* loop, bool openCutMode,
                                  const ProgressCallback& progress, double widthTolerance)
{
    LoopCutResult result;
    auto report = [&](int value) {
        if (progress) {
            progress(value);
        }
    };
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0 || !loop ||
        loop->GetNumberOfPoints() < 3) {
        return result;
    }
    report(2);
    // The cut works on the polygons alone, so cell ids are polygon ids.
    auto meshCopy = vtkSmartPointer<vtkPolyData>::New();
    // Points and polygons are shared with the input mesh, not duplicated, so nothing downstream
    // may write to them through meshCopy.
    meshCopy->SetPoints(mesh->GetPoints());
    meshCopy->SetPolys(mesh->GetPolys());
    meshCopy->GetPointData()->PassData(mesh->GetPointData());
    // Cell data rows match polygon ids only when the mesh holds nothing but polygons; otherwise
    // the data is left behind.
    if (mesh->GetNumberOfCells() == mesh->GetPolys()->GetNumberOfCells()) {
        meshCopy->GetCellData()->PassData(mesh->GetCellData());
    }
    auto adjacency = std::make_shared<const PolygonAdjacency>(meshCopy);
    report(8);
    auto nearest = std::make_shared<const surface::NearestSurfacePoint>(adjacency, meshCopy->GetPoints());
    SurfaceMap map = surface::closestSurfaceMap(*nearest, loop);
    if (!map.polyline || !map.points || map.points->GetNumberOfPoints() < 3) {
        return result;
    }
    result.cellIds = map.cellIds;
    result.polyline = map.polyline;
    // A loop whose line returns to its first point is closed however far apart its samples lie
    // (a circle sampled evenly has its last point a whole spacing from the first).
    result.closed = map.closed || drawnAsClosedLoop(loop);
    report(18);
    const double diagonal = boundingDiagonal(meshCopy);
    const double edge = surface::typicalEdgeLength(*adjacency, meshCopy->GetPoints());
    result.edgeLength = edge;
    result.fineScale = 1e-4 * diagonal;
    // Twice the typical edge, at most 5 % of the diagonal and at least 0.02 % of it. For a
    // diagonal of 100, an edge of 1 gives 2, an edge of 5 is held at 5, and an edge of 0.001 is
    // raised to 0.02.
    result.halfWidth = std::max({std::min(2.0 * edge, 0.05 * diagonal), 2e-4 * diagonal, 1e-6 * diagonal});
    result.diagonal = diagonal;
    result.mergeTolerance = std::max(1e-6 * diagonal, 1e-9 * diagonal);
    result.tolerance = std::max(2e-4 * diagonal, 1e-3 * diagonal);
    // A positive width from the caller replaces the default of a thousandth of the diagonal,
    // within the limits of clampTolerance. For a diagonal of 100 the default is 0.1, and a
    // requested 0.5 is used as it is.
    if (widthTolerance > 0.0) {
        result.tolerance = clampTolerance(diagonal, widthTolerance);
    }
    // Has to run before thinning, because it pairs projected and drawn points by index.
    result.points = keepLineOverGaps(map.points, loop, 0.25 * result.halfWidth);
    bool startExtended = false;
    bool endExtended = false;
    if (openCutMode && !result.closed) {
        // Thinning comes first since extendOpenEnds continues the direction of the end segment,
        // and a near-duplicate last point would make that direction little more than noise.
        result.thinLoopPoints();
        // A point clicked on a rim lands a few millimetres inside it: such an end is carried
        // through the rim, so the line cuts the surface open instead of leaving a slot short of it.
        constexpr double kRimReachMm = 6.0;
        // With a half-width of 2 and a tolerance of 0.1, the reach is max(4, 6) = 6 and the extra
        // length is max(0.4, 2) = 2. An end 1 away from the border is thus moved out by 3.
        std::tie(startExtended, endExtended) = result.extendOpenEnds(
            borderPoints(*adjacency, meshCopy->GetPoints()), std::max(2.0 * result.halfWidth, kRimReachMm),
            std::max(4.0 * result.tolerance, result.halfWidth));
        result.startExtended = startExtended;
        result.endExtended = endExtended;
        result.endsExtended = startExtended || endExtended;
    }
    result.meshCopy = meshCopy;
    result.adjacency = adjacency;
    result.nearest = nearest;
    result.ok = true;
    return result;
}

// Adds the ribbon and the distance field to a projected loop. Normals, ribbon and field depend on
// each other in that order, and the points and cell ids they start from are final once the
// projection has returned.
LoopCutResult prepareLoopCut(vtkPolyData* mesh, vtkPolyData* loop, bool openCutMode, const ProgressCallback& progress,
                             double widthTolerance)
{
    LoopCutResult result = projectLoopOntoMesh(mesh, loop, openCutMode, progress, widthTolerance);
    if (!result.ok) {
        return result;
    }
    // The projection has already set ok. It is withdrawn here so that an early return below does
    // not pass for a finished field.
    result.ok = false;
    auto report = [&](int value) {
        if (progress) {
            progress(value);
        }
    };
    const auto& adjacency = result.adjacency;
    vtkPolyData* meshCopy = result.meshCopy;
    const double diagonal = result.diagonal;
    const bool startExtended = result.startExtended;
    const bool endExtended = result.endExtended;
    const vtkIdType n = result.points->GetNumberOfPoints();
    std::vector<core::Vec3> normals(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        result.points->GetPoint(i, p);
        normals[static_cast<std::size_t>(i)] = CutBandService::surfaceNormalAt(
            *adjacency, meshCopy->GetPoints(), result.cellIds[static_cast<std::size_t>(i)], p);
    }
    // An extended end lies away from the cell whose id it borrowed, and the unclamped weights of
    // surfaceNormalAt would extrapolate there. It takes its neighbour's normal instead.
    if (n >= 2 && startExtended) {
        normals[0] = normals[1];
    }
    if (n >= 2 && endExtended) {
        normals[static_cast<std::size_t>(n - 1)] = normals[static_cast<std::size_t>(n - 2)];
    }
    // Runs after the end normals are set, so that they take part, and before the ribbon is built,
    // since neighbouring normals of opposite direction would twist its quads.
    CutBandService::smoothNormalsAlongLoop(normals, result.closed);
    report(25);
    result.ribbon = CutBandService::triangulatedCopy(
        CutBandService::buildRibbon(result.points, normals, result.halfWidth, result.closed));
    // A ribbon without cells comes back as null, for instance when points and normals do not match
    // in number.
    if (!result.ribbon) {
        return result;
    }
    if (widthTolerance > 0.0 && openCutMode && !result.closed) {
        // Keeps the ribbon off exact mesh vertices so no point sits on the zero level.
        const double e = 1e-7 * diagonal;
        vtkPoints* corners = result.ribbon->GetPoints();
        for (vtkIdType i = 0; i < corners->GetNumberOfPoints(); ++i) {
            double p[3];
            corners->GetPoint(i, p);
            // Even and odd points move in opposite directions. For a diagonal of 100 the step is
            // 0.00001 per axis: odd points shift by (+, -, +) and even ones by (-, +, -).
            const double s = (i % 2 == 1) ? 1.0 : -1.0;
            corners->SetPoint(i, p[0] + s * e, p[1] - s * e, p[2] + s * e);
        }
        // SetPoint does not mark the points as changed, so without this call cached bounds could
        // remain those of the old positions.
        corners->Modified();
    }
    report(32);
    result.distances = signedDistanceToRibbon(result.ribbon, meshCopy->GetPoints());
    if (result.distances.size() != static_cast<std::size_t>(meshCopy->GetNumberOfPoints())) {
        return result;
    }
    // Comes after the size check because the cap writes one entry per mesh point. For an open cut
    // of a given width the distance from the line is what counts, so losing the sign is acceptable
    // here.
    if (openCutMode && widthTolerance > 0.0 && !result.closed) {
        capFieldBeyondOpenEnds(meshCopy, result.points, result.distances);
    }
    result.ok = true;
    return result;
}

// Removes the strip where the field lies between -kerfHalfWidth and kerfHalfWidth, and returns the
// rest as one mesh. Cells outside the mask are kept whole without a look at their field, so the
// mask has to cover all cells the strip reaches.
vtkSmartPointer<vtkPolyData> cutWithKerf(vtkPolyData* mesh, const PolygonAdjacency& adjacency, const CellMask& bandMask,
                                         const PointField& field, double kerfHalfWidth, double mergeTolerance)
{
    const CompactBand band = extractCompactBand(mesh, bandMask, field);
    auto pieces = vtkSmartPointer<vtkPolyData>::New();
    if (band.polyData->GetNumberOfCells() > 0) {
        auto above = vtkSmartPointer<vtkClipPolyData>::New();
        above->SetInputData(band.polyData);
        // With a half-width of 0.5, an edge whose field runs from -1 to 3 is cut at 0.125 and
        // 0.375 of its length. This clip keeps the part above the second cut, and the next one the
        // part below the first.
        above->SetValue(kerfHalfWidth);
        above->GenerateClipScalarsOff();
        above->Update();
        auto below = vtkSmartPointer<vtkClipPolyData>::New();
        below->SetInputData(band.polyData);
        below->SetValue(-kerfHalfWidth);
        below->InsideOutOn();
        below->GenerateClipScalarsOff();
        below->Update();
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        for (vtkPolyData* part : {above->GetOutput(), below->GetOutput()}) {
            // One of the clips may well be empty: a field treated by capFieldBeyondOpenEnds has no
            // negative values, so the lower clip finds nothing.
            if (part->GetNumberOfCells() > 0) {
                append->AddInputData(part);
            }
        }
        // If the strip swallows the whole band there is nothing to append. pieces then stays an
        // empty polydata and the untouched cells are still assembled.
        if (append->GetNumberOfInputConnections(0) > 0) {
            append->Update();
            pieces->ShallowCopy(append->GetOutput());
        }
    }
    // Both clip results and all untouched cells go into a single side. Sides share no point, so
    // using two would also open seams wherever the uncut surface still connects them, for example
    // around the end of an open cut.
    AssembledSide side;
    for (vtkIdType cell = 0; cell < adjacency.cellCount(); ++cell) {
        if (!bandMask[static_cast<std::size_t>(cell)] && adjacency.cellSize(cell) >= 3) {
            side.meshCells.push_back(cell);
        }
    }
    side.piece = pieces;
    // Clip points within mergeTolerance of a band point become that mesh point again, which
    // rejoins the clipped cells to their untouched neighbours.
    return assembleSides(mesh, band, {side}, mergeTolerance);
}

} // namespace fendral::geometry::crop
