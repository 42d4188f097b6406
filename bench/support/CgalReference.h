#pragma once

// CGAL's own algorithms, called directly by the comparison runs of the geometry benchmarks.
// Each is compiled once here, with the same kernel, mesh type, parameters and optimisation
// a call in the benchmark would have, instead of once in every benchmark that compares
// against it: their instantiations cost minutes of compile time each. The callers time
// these calls exactly as they timed the CGAL calls themselves.

#include "BenchSurfaces.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace bench {

using VertexIndex = SurfaceMesh::Vertex_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;
using FaceIndex = SurfaceMesh::Face_index;

// triangulate_refine_and_fair_hole with its default parameters on the hole bordered by
// `border`; true when the fairing succeeded. The new faces and vertices are appended.
bool triangulateRefineAndFairHole(SurfaceMesh& mesh, HalfedgeIndex border, std::vector<FaceIndex>& faces,
                                  std::vector<VertexIndex>& vertices);

// The threads Eigen's solvers use in these calls (the fairing of triangulate_refine_and_fair_hole):
// 1 unless Eigen was built with OpenMP.
int fairingSolverThreads();

// extract_boundary_cycles: one border halfedge of every hole.
std::vector<HalfedgeIndex> extractBoundaryCycles(const SurfaceMesh& mesh);

// A triangle soup as a surface mesh (polygon_soup_to_polygon_mesh), its non-manifold
// vertices then duplicated.
SurfaceMesh soupToManifoldMesh(const std::vector<Kernel::Point_3>& points,
                               const std::vector<std::array<std::size_t, 3>>& faces);

// repair_polygon_soup with its default steps, then the soup made a polygon mesh as the
// booleans require (orient_polygon_soup when is_polygon_soup_a_polygon_mesh says it is not
// one yet); false when nothing is left or it cannot be made one.
bool repairToOrientedSoup(std::vector<Kernel::Point_3>& points, std::vector<std::array<std::size_t, 3>>& faces);

// isotropic_remeshing of every face to the target edge length.
void isotropicRemeshing(SurfaceMesh& mesh, double targetEdgeLength, int iterations);

// self_intersections<Parallel_if_available_tag>: every pair of crossing faces.
std::vector<std::pair<FaceIndex, FaceIndex>> selfIntersections(const SurfaceMesh& mesh);
// self_intersections<Sequential_tag>: CGAL's best form on one thread.
std::vector<std::pair<FaceIndex, FaceIndex>> selfIntersectionsSequential(const SurfaceMesh& mesh);
// Whether selfIntersections was built with CGAL's parallel path (TBB), so that it runs on as
// many threads as TBB's global limit allows.
bool selfIntersectionsRunInParallel();

// is_outward_oriented and reverse_face_orientations: the closed mesh turned outward.
void orientOutward(SurfaceMesh& mesh);

// corefine_and_compute_difference of two closed meshes (both are corefined in place); true
// when the result could be built.
bool corefineAndComputeDifference(SurfaceMesh& minuend, SurfaceMesh& subtrahend, SurfaceMesh& result);

// Signed distance of every query point to the closed mesh (negative inside): an AABB tree over
// its faces with accelerated distance queries, the side from Side_of_triangle_mesh. One
// thread.
std::vector<double> aabbSignedDistances(const SurfaceMesh& mesh, const std::vector<Kernel::Point_3>& queries);

using QuerySegment = std::array<Kernel::Point_3, 2>;

struct AabbQueryAnswers {
    std::vector<double> firstHitDistance; // from the segment's start, -1 without a crossing on it
    std::vector<double> closestDistance2; // squared distance of each point to the mesh
};

// The first crossing of each segment with the mesh (first_intersection of the ray from its
// start through its end, kept when it lies on the segment) and the squared distance of each
// point to the mesh: an AABB tree over the faces, built in the call, with accelerated
// distance queries. One thread.
AabbQueryAnswers aabbFirstHitsAndClosest(const SurfaceMesh& mesh, const std::vector<QuerySegment>& segments,
                                         const std::vector<Kernel::Point_3>& points);

} // namespace bench
