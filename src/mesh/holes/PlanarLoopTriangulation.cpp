#include "mesh/holes/PlanarLoopTriangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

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

} // namespace

std::vector<std::array<std::size_t, 3>> constrainedLoopTriangulation(const std::vector<std::array<double, 2>>& points,
                                                                    std::size_t loopSize)
{
    std::vector<std::array<std::size_t, 3>> triangles;
    if (loopSize < 3 || loopSize > points.size()) {
        return triangles;
    }
    try {
        std::vector<std::pair<Kernel::Point_2, CornerIndex>> located;
        located.reserve(points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            located.emplace_back(Kernel::Point_2(points[i][0], points[i][1]), CornerIndex{i});
        }
        Triangulation triangulation;
        triangulation.insert(located.begin(), located.end());
        if (triangulation.number_of_vertices() != points.size()) {
            return triangles;
        }
        std::vector<Triangulation::Vertex_handle> loopVertex(loopSize);
        for (auto v = triangulation.finite_vertices_begin(); v != triangulation.finite_vertices_end(); ++v) {
            if (v->info().index < loopSize) {
                loopVertex[v->info().index] = v;
            }
        }
        for (std::size_t i = 0; i < loopSize; ++i) {
            triangulation.insert_constraint(loopVertex[i], loopVertex[(i + 1) % loopSize]);
        }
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

} // namespace fendral::mesh
