/*
 * Builds constrained Delaunay triangulations in the plane with CGAL and hands them back as index
 * triples. Both entry points tag each vertex with its index in the caller's points, insert the
 * points, then the constraints, and compare the vertex count after each stage: fewer means equal
 * points were merged, more means crossing constraints made a corner without an index. The region
 * variant then lets markNesting count the loops around each face and keeps the odd ones. A
 * rejected input or a CGAL exception gives an empty list.
 */
#include "mesh/holes/PlanarLoopTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <deque>
#include <exception>
#include <limits>
#include <utility>

namespace fendral::mesh {

namespace {

using Kernel = CGAL::Epick;
constexpr std::size_t kNewCorner = std::numeric_limits<std::size_t>::max();

// A corner's index into the caller's points; kNewCorner for one the triangulation made itself.
struct CornerIndex {
    std::size_t index = kNewCorner;
};

using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<CornerIndex, Kernel>;
using FaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Triangulation = CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::Exact_predicates_tag>;

// A face's count of the loops around it; -1 until reached.
struct Nesting {
    int depth = -1;
};
using NestedFaceBase =
    CGAL::Triangulation_face_base_with_info_2<Nesting, Kernel, CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using NestedDataStructure = CGAL::Triangulation_data_structure_2<VertexBase, NestedFaceBase>;
using NestedTriangulation =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, NestedDataStructure, CGAL::Exact_predicates_tag>;

// Every face's depth: 0 outside all loops, one more across each constraint. Faces are reached
// across unconstrained edges first, so each depth is its fewest crossings from outside.
void markNesting(NestedTriangulation& triangulation)
{
    // Holds faces on the far side of a constraint with the depth they would get, while the inner
    // queue floods one region. It is first in, first out and a region only appends depth + 1, so
    // regions come out in rising depth and the first to reach a face sets its least depth.
    std::deque<std::pair<NestedTriangulation::Face_handle, int>> across;
    across.emplace_back(triangulation.infinite_face(), 0);
    while (!across.empty()) {
        const auto [start, depth] = across.front();
        across.pop_front();
        // A region behind several constrained edges is queued once per edge; the later entries
        // find it marked already.
        if (start->info().depth != -1) {
            continue;
        }
        std::deque<NestedTriangulation::Face_handle> within{start};
        start->info().depth = depth;
        while (!within.empty()) {
            const NestedTriangulation::Face_handle face = within.front();
            within.pop_front();
            for (int i = 0; i < 3; ++i) {
                const NestedTriangulation::Face_handle next = face->neighbor(i);
                if (next->info().depth != -1) {
                    continue;
                }
                // Edge {face, i} lies opposite corner i and is the one shared with neighbor(i).
                // The depth is not set yet, because the face may still be reached at the current
                // depth by an unconstrained way round.
                if (triangulation.is_constrained({face, i})) {
                    across.emplace_back(next, depth + 1);
                } else {
                    next->info().depth = depth;
                    within.push_back(next);
                }
            }
        }
    }
}

} // namespace

std::vector<std::array<std::size_t, 3>> constrainedLoopTriangulation(const std::vector<std::array<double, 2>>& points,
                                                                     std::size_t loopSize)
{
    std::vector<std::array<std::size_t, 3>> triangles;
    if (loopSize < 3 || loopSize > points.size()) {
        return triangles;
    }
    try {
        // The range insertion reorders the points for speed, so each index travels with its point
        // instead of being taken from the insertion order.
        std::vector<std::pair<Kernel::Point_2, CornerIndex>> located;
        located.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            located.emplace_back(Kernel::Point_2(points[i][0], points[i][1]), CornerIndex{i});
        }
        Triangulation triangulation;
        triangulation.insert(located.begin(), located.end());
        // Must come before the handles are gathered: of two equal points only one index survives
        // on the shared vertex, and the other would leave a null handle in loopVertex.
        if (triangulation.number_of_vertices() != points.size()) {
            return triangles;
        }
        std::vector<Triangulation::Vertex_handle> loopVertex(loopSize);
        for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end(); ++v) {
            // Points from loopSize on are free corners that take part in no constraint.
            if (v->info().index < loopSize) {
                loopVertex[v->info().index] = v;
            }
        }
        for (std::size_t i = 0; i < loopSize; ++i) {
            triangulation.insert_constraint(loopVertex[i], loopVertex[(i + 1) % loopSize]);
        }
        // A vertex made at a crossing carries kNewCorner, which must not reach the triangles as an
        // index.
        if (triangulation.number_of_vertices() != points.size()) {
            return triangles;
        }
        triangles.reserve(triangulation.number_of_faces());
        for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f) {
            triangles.push_back({f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index});
        }
    } catch (const std::exception&) {
        triangles.clear();
    }
    return triangles;
}

std::vector<std::array<std::size_t, 3>>
constrainedRegionTriangulation(const std::vector<std::array<double, 2>>& points,
                               const std::vector<std::array<std::size_t, 2>>& segments)
{
    std::vector<std::array<std::size_t, 3>> triangles;
    std::vector<char> used(points.size(), 0);
    for (const std::array<std::size_t, 2>& s : segments) {
        if (s[0] >= points.size() || s[1] >= points.size() || s[0] == s[1]) {
            return triangles;
        }
        used[s[0]] = used[s[1]] = 1;
    }
    try {
        std::vector<std::pair<Kernel::Point_2, CornerIndex>> located;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (used[i]) {
                located.emplace_back(Kernel::Point_2(points[i][0], points[i][1]), CornerIndex{i});
            }
        }
        if (located.size() < 3) {
            return triangles;
        }
        NestedTriangulation triangulation;
        triangulation.insert(located.begin(), located.end());
        if (triangulation.number_of_vertices() != located.size()) {
            return triangles;
        }
        // Sized by all points so that segment indices work directly; the entries of unused points
        // stay null, and no segment refers to them.
        std::vector<NestedTriangulation::Vertex_handle> vertexOf(points.size());
        for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end(); ++v) {
            vertexOf[v->info().index] = v;
        }
        for (const std::array<std::size_t, 2>& s : segments) {
            triangulation.insert_constraint(vertexOf[s[0]], vertexOf[s[1]]);
        }
        // A segment through another point is split there; only a crossing adds a corner.
        if (triangulation.number_of_vertices() != located.size()) {
            return triangles;
        }
        markNesting(triangulation);
        for (auto f = triangulation.finite_faces_begin(); f != triangulation.finite_faces_end(); ++f) {
            // For a square with a hole and an island in the hole, the depths from outside inwards
            // are 0, 1, 2, 3: the ring (1) and the island (3) are kept.
            if (f->info().depth % 2 == 1) {
                triangles.push_back(
                    {f->vertex(0)->info().index, f->vertex(1)->info().index, f->vertex(2)->info().index});
            }
        }
    } catch (const std::exception&) {
        triangles.clear();
    }
    return triangles;
}

} // namespace fendral::mesh
