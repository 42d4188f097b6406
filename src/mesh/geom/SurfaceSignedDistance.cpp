/*
 * Answers signed and unsigned distance queries against a triangulated surface. The constructor
 * copies the points and the triangles that have area into flat arrays, builds a vertex-to-face
 * table and a tree of bounding boxes, and puts them in data_ once all is ready. A query runs
 * nearest, which walks the tree and reports the winning triangle together with the feature the
 * closest point lies on; evaluate then picks a face, edge or vertex normal by that feature to
 * decide the sign. Queries write nothing to the shared data, and an object without usable
 * triangles stays empty but still answers.
 */
#include "mesh/geom/SurfaceSignedDistance.h"

#include "mesh/repair/ParallelPasses.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace fendral::mesh::geom {

namespace {

using Vec = std::array<double, 3>;

constexpr vtkIdType kLeafTriangles = 8; // most triangles in a leaf of the box tree
// An inner node is replaced by at most two children, so the search holds no more than one waiting
// sibling per level. A million triangles give about 17 levels.
constexpr int kDeepestTree = 128; // stack of the search; the median split keeps depth near log2(n / 8)

Vec sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Where on a triangle its closest point to a point lies.
enum class Feature { Face, Edge, Vertex };

// first and second number the triangle's own corners, not mesh points, and have meaning for an
// edge or a vertex alone; evaluate turns them into point ids.
struct ClosestOnTriangle {
    Vec point{};
    Feature feature = Feature::Face;
    int first = 0; // the vertex (0..2), or the first corner of the edge
    int second = 0; // the other corner of the edge
};

// The closest point of triangle (a, b, c) to p and the feature it lies on, by the regions of
// the triangle's Voronoi diagram (Ericson, Real-Time Collision Detection, 5.1.5).
ClosestOnTriangle closestOnTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c)
{
    ClosestOnTriangle r;
    const Vec ab = sub(b, a);
    const Vec ac = sub(c, a);
    const Vec ap = sub(p, a);
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    // p lies behind a along both edges, so no other point of the triangle is closer. The order of
    // these tests matters: a corner's region is ruled out before the edges that end there are
    // tried.
    if (d1 <= 0.0 && d2 <= 0.0) {
        r.point = a;
        r.feature = Feature::Vertex;
        r.first = 0;
        return r;
    }
    const Vec bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) {
        r.point = b;
        r.feature = Feature::Vertex;
        r.first = 1;
        return r;
    }
    // vc is the unscaled barycentric weight of c: at or below 0, p projects onto ab or beyond it.
    // For a = (0, 0, 0), b = (4, 0, 0), c = (0, 4, 0) and p = (1, -2, 3), d1 = 4, d3 = -12 and vc
    // = -128, so v = 4 / 16 and the point is (1, 0, 0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        const double v = d1 / (d1 - d3);
        r.point = {a[0] + v * ab[0], a[1] + v * ab[1], a[2] + v * ab[2]};
        r.feature = Feature::Edge;
        r.first = 0;
        r.second = 1;
        return r;
    }
    const Vec cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) {
        r.point = c;
        r.feature = Feature::Vertex;
        r.first = 2;
        return r;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        const double w = d2 / (d2 - d6);
        r.point = {a[0] + w * ac[0], a[1] + w * ac[1], a[2] + w * ac[2]};
        r.feature = Feature::Edge;
        r.first = 0;
        r.second = 2;
        return r;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        // The two differences are the projections of p on bc measured from b and from c; they add
        // up to the squared length of bc, so w runs from 0 at b to 1 at c.
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        r.point = {b[0] + w * (c[0] - b[0]), b[1] + w * (c[1] - b[1]), b[2] + w * (c[2] - b[2])};
        r.feature = Feature::Edge;
        r.first = 1;
        r.second = 2;
        return r;
    }
    // The three weights sum to the squared length of ab x ac, which is why triangles without area
    // must be kept out by the constructor. With the corners of the example for ab and p = (1, 1,
    // 5) the weights are 128, 64 and 64, giving v = w = 0.25 and the point (1, 1, 0); feature
    // keeps its default, Face.
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    r.point = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
    return r;
}

// Squared distance, 0 inside the box, and never more than the squared distance to anything the box
// holds, so the search can skip a box on this number alone. For a box from 0 to 2 on each axis and
// p = (5, 1, -1) it is 9 + 0 + 1 = 10.
double distance2ToBox(const Vec& p, const double* box)
{
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double low = box[2 * axis];
        const double high = box[2 * axis + 1];
        const double d = p[static_cast<std::size_t>(axis)] < low    ? low - p[static_cast<std::size_t>(axis)]
                         : p[static_cast<std::size_t>(axis)] > high ? p[static_cast<std::size_t>(axis)] - high
                                                                    : 0.0;
        sum += d * d;
    }
    return sum;
}

// Strips count as not ready even when the polygons are triangles, since the constructor reads the
// polys array alone.
bool onlyTriangles(vtkPolyData* surface)
{
    if (surface->GetNumberOfStrips() > 0) {
        return false;
    }
    vtkCellArray* polys = surface->GetPolys();
    return !polys || polys->GetNumberOfCells() == 0 || polys->IsHomogeneous() == 3;
}

} // namespace

// Triangle indices here number the kept triangles, and triangles, triangleBoxes, faceNormals and
// the cells of surface all use the same numbering. Vertex ids remain those of the source points,
// unused points included.
struct SurfaceSignedDistance::Data {
    vtkSmartPointer<vtkPolyData> surface;
    std::vector<Vec> points;
    std::vector<std::array<vtkIdType, 3>> triangles; // degenerate ones (zero area) left out
    std::vector<std::array<double, 6>> triangleBoxes;
    std::vector<Vec> faceNormals;
    std::vector<vtkIdType> cornerOffsets; // triangles around vertex v: cornerFaces[offsets[v], offsets[v + 1])
    std::vector<vtkIdType> cornerFaces;
    // A tree of bounding boxes over the triangles, split at the median of the longest side of
    // the centres' box; a leaf lists order[first, first + count).
    struct Node {
        double box[6];
        vtkIdType first = 0;
        vtkIdType count = 0; // 0: an inner node with children `left` and `right`
        std::int32_t left = -1;
        std::int32_t right = -1;
    };
    std::vector<Node> nodes;
    // A permutation of the triangle indices, rearranged while building so that each node covers
    // one contiguous range.
    std::vector<vtkIdType> order;

    // A subtree left to build later, in the slot `index` of `nodes`.
    struct PendingSubtree {
        std::int32_t index = 0;
        vtkIdType begin = 0;
        vtkIdType end = 0;
    };

    // Builds the tree over order[begin, end) into `out`; at depth `pendingDepth` the subtrees
    // are only reserved and listed in `pending` (when given).
    std::int32_t buildTree(vtkIdType begin, vtkIdType end, const std::vector<Vec>& centres, std::vector<Node>& out,
                           int depth, int pendingDepth, std::vector<PendingSubtree>* pending)
    {
        const auto index = static_cast<std::int32_t>(out.size());
        // The slot is taken before the children are built, so a root is at index 0 of its vector.
        // The node itself is filled in a local and stored at the end, because the recursion grows
        // out and would invalidate a reference into it.
        out.emplace_back();
        if (pending && depth == pendingDepth && end - begin > kLeafTriangles) {
            pending->push_back({index, begin, end});
            return index;
        }
        Node node;
        // The box of the centres serves to choose the split axis; searches prune with node.box,
        // which encloses the triangles whole.
        double centreBox[6];
        for (int axis = 0; axis < 3; ++axis) {
            node.box[2 * axis] = centreBox[2 * axis] = std::numeric_limits<double>::infinity();
            node.box[2 * axis + 1] = centreBox[2 * axis + 1] = -std::numeric_limits<double>::infinity();
        }
        for (vtkIdType k = begin; k < end; ++k) {
            const auto t = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                node.box[2 * axis] = std::min(node.box[2 * axis], triangleBoxes[t][2 * axis]);
                node.box[2 * axis + 1] = std::max(node.box[2 * axis + 1], triangleBoxes[t][2 * axis + 1]);
                centreBox[2 * axis] = std::min(centreBox[2 * axis], centres[t][axis]);
                centreBox[2 * axis + 1] = std::max(centreBox[2 * axis + 1], centres[t][axis]);
            }
        }
        if (end - begin <= kLeafTriangles) {
            node.first = begin;
            node.count = end - begin;
            out[static_cast<std::size_t>(index)] = node;
            return index;
        }
        std::size_t axis = 0;
        for (std::size_t a = 1; a < 3; ++a) {
            if (centreBox[2 * a + 1] - centreBox[2 * a] > centreBox[2 * axis + 1] - centreBox[2 * axis]) {
                axis = a;
            }
        }
        // Splitting by count, not by position, leaves neither half empty even when all centres
        // coincide: 20 triangles become 10 and 10, then four leaves of 5.
        const vtkIdType middle = begin + (end - begin) / 2;
        // A partition is enough here, without a full sort. Breaking ties by index makes the
        // comparison a total order, so which triangles fall in each half is fixed.
        std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                         [&centres, axis](vtkIdType x, vtkIdType y) {
                             const double cx = centres[static_cast<std::size_t>(x)][axis];
                             const double cy = centres[static_cast<std::size_t>(y)][axis];
                             return cx < cy || (cx == cy && x < y);
                         });
        node.left = buildTree(begin, middle, centres, out, depth + 1, pendingDepth, pending);
        node.right = buildTree(middle, end, centres, out, depth + 1, pendingDepth, pending);
        out[static_cast<std::size_t>(index)] = node;
        return index;
    }

    // The top levels are split here; the subtrees below them are built side by side
    // (vtkSMPTools), each over its own part of `order`, and spliced in: the tree is the same
    // whatever the thread count.
    void buildTree()
    {
        std::vector<Vec> centres(triangles.size());
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                centres[t][axis] = 0.5 * (triangleBoxes[t][2 * axis] + triangleBoxes[t][2 * axis + 1]);
            }
        }
        order.resize(triangles.size());
        for (std::size_t t = 0; t < order.size(); ++t) {
            order[t] = static_cast<vtkIdType>(t);
        }
        // A range of 8 triangles or fewer is made a leaf at once, so 256 triangles or fewer leave
        // pending empty and the serial pass builds the whole tree.
        constexpr int subtreeDepth = 5; // 32 subtrees
        std::vector<PendingSubtree> pending;
        buildTree(0, static_cast<vtkIdType>(order.size()), centres, nodes, 0, subtreeDepth, &pending);
        std::vector<std::vector<Node>> subtrees(pending.size());
        // Each task writes its own vector and its own range of order, while nodes stays untouched
        // until the loop ends, so no locking is needed.
        mesh::forBlocks(0, static_cast<vtkIdType>(pending.size()), 1, [&](vtkIdType first, vtkIdType last) {
            for (vtkIdType i = first; i < last; ++i) {
                const PendingSubtree& p = pending[static_cast<std::size_t>(i)];
                buildTree(p.begin, p.end, centres, subtrees[static_cast<std::size_t>(i)], 0, 0, nullptr);
            }
        });
        // A subtree's root takes its reserved slot; its other nodes are appended.
        for (std::size_t i = 0; i < pending.size(); ++i) {
            std::vector<Node>& subtree = subtrees[i];
            // Local node 1 lands at the present end of nodes: with 63 nodes there, offset is 62
            // and local 1 becomes 63. It has to be worked out before the insert below.
            const auto offset = static_cast<std::int32_t>(nodes.size()) - 1;
            const auto place = [&](std::int32_t local) { return local == 0 ? pending[i].index : local + offset; };
            for (Node& node : subtree) {
                if (node.count == 0) {
                    node.left = place(node.left);
                    node.right = place(node.right);
                }
            }
            nodes[static_cast<std::size_t>(pending[i].index)] = subtree[0];
            nodes.insert(nodes.end(), subtree.begin() + 1, subtree.end());
        }
    }

    // The triangle nearest to p closer than sqrt(limit2), nearer boxes searched first and boxes
    // farther than the best so far skipped; -1 when none is. Ties keep the lowest triangle id.
    // With a seed triangle, its distance bounds the search from the start. Every triangle at
    // the least distance is still reached, and ties go to the lowest index, so the answer does
    // not depend on the seed.
    void nearest(const Vec& p, double limit2, vtkIdType& bestTriangle, ClosestOnTriangle& best, double& bestDistance2,
                 vtkIdType seed = -1) const
    {
        bestTriangle = -1;
        // Starting from the limit makes the comparisons below reject anything at or beyond it. If
        // nothing is found, bestDistance2 stays at limit2 and best is left as it came.
        bestDistance2 = limit2;
        // A seed out of range, -1 among them, is ignored. A good one tightens the bound before the
        // first box is tested.
        if (seed >= 0 && static_cast<std::size_t>(seed) < triangles.size()) {
            const auto& c = triangles[static_cast<std::size_t>(seed)];
            const ClosestOnTriangle candidate =
                closestOnTriangle(p, points[static_cast<std::size_t>(c[0])], points[static_cast<std::size_t>(c[1])],
                                  points[static_cast<std::size_t>(c[2])]);
            const Vec d = sub(candidate.point, p);
            if (dot(d, d) < bestDistance2) {
                bestDistance2 = dot(d, d);
                bestTriangle = seed;
                best = candidate;
            }
        }
        std::int32_t stack[kDeepestTree];
        double stackDistance2[kDeepestTree];
        int top = 0;
        stack[top] = 0;
        stackDistance2[top++] = distance2ToBox(p, nodes[0].box);
        while (top > 0) {
            --top;
            // The best distance may have shrunk since the box was pushed. The test is strict
            // because a box at exactly the best distance may still hold a triangle of lower index
            // that wins the tie.
            if (stackDistance2[top] > bestDistance2) {
                continue;
            }
            const Node& node = nodes[static_cast<std::size_t>(stack[top])];
            if (node.count > 0) {
                for (vtkIdType k = node.first; k < node.first + node.count; ++k) {
                    const vtkIdType t = order[static_cast<std::size_t>(k)];
                    if (distance2ToBox(p, triangleBoxes[static_cast<std::size_t>(t)].data()) > bestDistance2) {
                        continue;
                    }
                    const auto& c = triangles[static_cast<std::size_t>(t)];
                    const ClosestOnTriangle candidate = closestOnTriangle(p, points[static_cast<std::size_t>(c[0])],
                                                                          points[static_cast<std::size_t>(c[1])],
                                                                          points[static_cast<std::size_t>(c[2])]);
                    const Vec d = sub(candidate.point, p);
                    const double distance2 = dot(d, d);
                    // Neighbours can tie when the closest point is on their common edge. The check
                    // on bestTriangle keeps a triangle exactly at limit2 from being accepted while
                    // nothing has been found.
                    if (distance2 < bestDistance2 ||
                        (distance2 == bestDistance2 && bestTriangle >= 0 && t < bestTriangle)) {
                        bestDistance2 = distance2;
                        bestTriangle = t;
                        best = candidate;
                    }
                }
                continue;
            }
            const double leftDistance2 = distance2ToBox(p, nodes[static_cast<std::size_t>(node.left)].box);
            const double rightDistance2 = distance2ToBox(p, nodes[static_cast<std::size_t>(node.right)].box);
            // The nearer child goes on top, so it is searched first.
            const bool leftFirst = leftDistance2 <= rightDistance2;
            const std::int32_t near = leftFirst ? node.left : node.right;
            const std::int32_t far = leftFirst ? node.right : node.left;
            const double nearDistance2 = leftFirst ? leftDistance2 : rightDistance2;
            const double farDistance2 = leftFirst ? rightDistance2 : leftDistance2;
            if (farDistance2 <= bestDistance2 && top < kDeepestTree) {
                stack[top] = far;
                stackDistance2[top++] = farDistance2;
            }
            if (nearDistance2 <= bestDistance2 && top < kDeepestTree) {
                stack[top] = near;
                stackDistance2[top++] = nearDistance2;
            }
        }
    }

    // The sum of the normals of the faces that share the edge a-b.
    Vec edgeNormal(vtkIdType a, vtkIdType b) const
    {
        Vec sum{0.0, 0.0, 0.0};
        for (vtkIdType k = cornerOffsets[static_cast<std::size_t>(a)];
             k < cornerOffsets[static_cast<std::size_t>(a) + 1]; ++k) {
            const vtkIdType face = cornerFaces[static_cast<std::size_t>(k)];
            const auto& corners = triangles[static_cast<std::size_t>(face)];
            if (std::find(corners.begin(), corners.end(), b) == corners.end()) {
                continue;
            }
            for (std::size_t i = 0; i < 3; ++i) {
                sum[i] += faceNormals[static_cast<std::size_t>(face)][i];
            }
        }
        vtkMath::Normalize(sum.data());
        return sum;
    }

    // The normals of the faces around vertex a, each weighted by the face's angle at a.
    Vec vertexNormal(vtkIdType a) const
    {
        Vec sum{0.0, 0.0, 0.0};
        const Vec& pa = points[static_cast<std::size_t>(a)];
        for (vtkIdType k = cornerOffsets[static_cast<std::size_t>(a)];
             k < cornerOffsets[static_cast<std::size_t>(a) + 1]; ++k) {
            const vtkIdType face = cornerFaces[static_cast<std::size_t>(k)];
            const auto& corners = triangles[static_cast<std::size_t>(face)];
            // b and c start as the first two corners, and whichever is a itself gives way to the
            // third. Their order does not matter, since they serve just to measure the angle
            // between them.
            vtkIdType b = corners[0];
            vtkIdType c = corners[1];
            if (a == b) {
                b = corners[2];
            } else if (a == c) {
                c = corners[2];
            }
            Vec pb = sub(points[static_cast<std::size_t>(b)], pa);
            Vec pc = sub(points[static_cast<std::size_t>(c)], pa);
            vtkMath::Normalize(pb.data());
            vtkMath::Normalize(pc.data());
            // Clamped: two nearly parallel unit edges can give a cosine a rounding above 1.
            const double angle = std::acos(std::clamp(dot(pb, pc), -1.0, 1.0));
            for (std::size_t i = 0; i < 3; ++i) {
                // Weighting by angle makes the sum independent of how a flat area is cut: two 45
                // degree corners count as much as one of 90.
                sum[i] += angle * faceNormals[static_cast<std::size_t>(face)][i];
            }
        }
        vtkMath::Normalize(sum.data());
        return sum;
    }
};

SurfaceSignedDistance::SurfaceSignedDistance(vtkPolyData* input)
{
    // Leaving early keeps data_ null, which the other methods take as empty.
    if (!input || !input->GetPoints() || input->GetNumberOfPolys() + input->GetNumberOfStrips() == 0) {
        return;
    }
    vtkSmartPointer<vtkPolyData> source = input;
    // Cell data numbers vertices and lines before polygons, so with 2 vertices and 3 lines the
    // normal of polygon 0 is tuple 5. After the triangle filter, which is told to drop both,
    // polygons start at 0.
    vtkIdType firstPolyCell = input->GetNumberOfVerts() + input->GetNumberOfLines();
    if (!onlyTriangles(input)) {
        vtkNew<vtkTriangleFilter> triangulate;
        triangulate->PassVertsOff();
        triangulate->PassLinesOff();
        triangulate->SetInputData(input);
        triangulate->Update();
        source = triangulate->GetOutput();
        firstPolyCell = 0;
    }

    auto data = std::make_unique<Data>();
    vtkPoints* sourcePoints = source->GetPoints();
    data->points.resize(static_cast<std::size_t>(sourcePoints->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < sourcePoints->GetNumberOfPoints(); ++i) {
        sourcePoints->GetPoint(i, data->points[static_cast<std::size_t>(i)].data());
    }
    vtkCellArray* polys = source->GetPolys();
    const vtkIdType count = polys ? polys->GetNumberOfCells() : 0;
    vtkDataArray* cellNormals = source->GetCellData() ? source->GetCellData()->GetNormals() : nullptr;
    data->triangles.reserve(static_cast<std::size_t>(count));
    vtkNew<vtkIdList> corners;
    for (vtkIdType i = 0; i < count; ++i) {
        polys->GetCellAtId(i, corners);
        const std::array<vtkIdType, 3> t{corners->GetId(0), corners->GetId(1), corners->GetId(2)};
        Vec n{0.0, 0.0, 0.0};
        vtkTriangle::ComputeNormalDirection(data->points[static_cast<std::size_t>(t[0])].data(),
                                            data->points[static_cast<std::size_t>(t[1])].data(),
                                            data->points[static_cast<std::size_t>(t[2])].data(), n.data());
        if (dot(n, n) == 0.0) {
            continue; // no area: no closest point of its own, no normal
        }
        // Stored cell normals take precedence over the winding and are used as they come;
        // otherwise the cross product is scaled to unit length.
        if (cellNormals) {
            cellNormals->GetTuple(firstPolyCell + i, n.data());
        } else {
            vtkMath::Normalize(n.data());
        }
        // Skipped cells shift the numbering, so from here on an index need not match the input's
        // cell id.
        data->triangles.push_back(t);
        data->faceNormals.push_back(n);
    }
    if (data->triangles.empty()) {
        return;
    }
    data->triangleBoxes.resize(data->triangles.size());
    for (std::size_t t = 0; t < data->triangles.size(); ++t) {
        auto& box = data->triangleBoxes[t];
        for (int axis = 0; axis < 3; ++axis) {
            box[static_cast<std::size_t>(2 * axis)] = std::numeric_limits<double>::infinity();
            box[static_cast<std::size_t>(2 * axis + 1)] = -std::numeric_limits<double>::infinity();
        }
        for (vtkIdType v : data->triangles[t]) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                const double x = data->points[static_cast<std::size_t>(v)][axis];
                box[2 * axis] = std::min(box[2 * axis], x);
                box[2 * axis + 1] = std::max(box[2 * axis + 1], x);
            }
        }
    }

    vtkNew<vtkPoints> points;
    // The polydata gets its own points, so later changes to the input's points do not reach it.
    points->DeepCopy(sourcePoints);
    vtkNew<vtkCellArray> cells;
    cells->AllocateExact(static_cast<vtkIdType>(data->triangles.size()),
                         3 * static_cast<vtkIdType>(data->triangles.size()));
    // Inserting in the order of triangles makes a cell id of surface() equal to the triangle index
    // that queries hand out.
    for (const auto& t : data->triangles) {
        cells->InsertNextCell(3, t.data());
    }
    data->surface = vtkSmartPointer<vtkPolyData>::New();
    data->surface->SetPoints(points);
    data->surface->SetPolys(cells);

    const std::size_t pointCount = data->points.size();
    // Counts go one slot up, so the running sum turns them into starts: counts 2, 0, 3 are stored
    // as 0, 2, 0, 3 and become 0, 2, 2, 5.
    data->cornerOffsets.assign(pointCount + 1, 0);
    for (const auto& t : data->triangles) {
        for (vtkIdType v : t) {
            ++data->cornerOffsets[static_cast<std::size_t>(v) + 1];
        }
    }
    for (std::size_t v = 0; v < pointCount; ++v) {
        data->cornerOffsets[v + 1] += data->cornerOffsets[v];
    }
    data->cornerFaces.resize(static_cast<std::size_t>(data->cornerOffsets.back()));
    // A moving write position per vertex; cornerOffsets itself must stay as the starts.
    std::vector<vtkIdType> filled(data->cornerOffsets.begin(), data->cornerOffsets.end() - 1);
    for (std::size_t face = 0; face < data->triangles.size(); ++face) {
        for (vtkIdType v : data->triangles[face]) {
            data->cornerFaces[static_cast<std::size_t>(filled[static_cast<std::size_t>(v)]++)] =
                static_cast<vtkIdType>(face);
        }
    }
    data->buildTree();
    data_ = std::move(data);
}

SurfaceSignedDistance::~SurfaceSignedDistance() = default;

bool SurfaceSignedDistance::isEmpty() const
{
    return !data_;
}

vtkPolyData* SurfaceSignedDistance::surface() const
{
    return data_ ? data_->surface.Get() : nullptr;
}

double SurfaceSignedDistance::evaluate(const double point[3]) const
{
    vtkIdType unseeded = -1;
    return evaluate(point, unseeded);
}

// nearTriangle goes in as a hint and comes out as the triangle found, or -1. Passing it on to a
// nearby point's query shortens the search without changing the answer.
double SurfaceSignedDistance::evaluate(const double point[3], vtkIdType& nearTriangle) const
{
    vtkIdType triangle = -1;
    ClosestOnTriangle closest;
    double distance2 = 0.0;
    const Vec p{point[0], point[1], point[2]};
    if (data_) {
        data_->nearest(p, std::numeric_limits<double>::infinity(), triangle, closest, distance2, nearTriangle);
    }
    nearTriangle = triangle;
    if (triangle < 0) {
        return std::numeric_limits<double>::infinity();
    }
    const auto& corners = data_->triangles[static_cast<std::size_t>(triangle)];
    Vec normal{0.0, 0.0, 0.0};
    // At an edge or corner several faces can be equally near, and the normal of just one of them
    // can put p on the wrong side; the combined normal settles the sign for all.
    switch (closest.feature) {
    case Feature::Face:
        normal = data_->faceNormals[static_cast<std::size_t>(triangle)];
        break;
    case Feature::Edge:
        normal = data_->edgeNormal(corners[static_cast<std::size_t>(closest.first)],
                                   corners[static_cast<std::size_t>(closest.second)]);
        break;
    case Feature::Vertex:
        normal = data_->vertexNormal(corners[static_cast<std::size_t>(closest.first)]);
        break;
    }
    const double distance = std::sqrt(distance2);
    if (distance == 0.0) {
        return -0.0; // on the surface
    }
    // The vector runs from p to the surface, so it opposes the normal on the outer side: a point 1
    // above a face whose normal points up gives a dot product of -1 and a distance of +1.
    return dot(sub(closest.point, p), normal) < 0.0 ? distance : -distance;
}

bool SurfaceSignedDistance::closestPoint(const double point[3], double closest[3], vtkIdType& nearTriangle) const
{
    vtkIdType triangle = -1;
    ClosestOnTriangle found;
    double distance2 = 0.0;
    if (data_) {
        data_->nearest({point[0], point[1], point[2]}, std::numeric_limits<double>::infinity(), triangle, found,
                       distance2, nearTriangle);
    }
    nearTriangle = triangle;
    if (triangle < 0) {
        return false;
    }
    for (std::size_t axis = 0; axis < 3; ++axis) {
        closest[axis] = found.point[axis];
    }
    return true;
}

double SurfaceSignedDistance::distanceWithin(const double point[3], double radius) const
{
    vtkIdType triangle = -1;
    ClosestOnTriangle closest;
    double distance2 = 0.0;
    // radius bounds the search from the start, so distant parts of the tree are skipped. A surface
    // at or beyond it gives radius back, and so do an empty object and a radius of 0 or less.
    if (data_ && radius > 0.0) {
        data_->nearest({point[0], point[1], point[2]}, radius * radius, triangle, closest, distance2);
    }
    return triangle < 0 ? radius : std::sqrt(distance2);
}

} // namespace fendral::mesh::geom
