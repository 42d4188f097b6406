#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <Eigen/Core>

#include <iterator>

namespace bench {

bool triangulateRefineAndFairHole(SurfaceMesh& mesh, HalfedgeIndex border, std::vector<FaceIndex>& faces,
                                  std::vector<VertexIndex>& vertices)
{
    const auto result = CGAL::Polygon_mesh_processing::triangulate_refine_and_fair_hole(
        mesh, border, std::back_inserter(faces), std::back_inserter(vertices));
    return std::get<0>(result);
}

int fairingSolverThreads()
{
    return Eigen::nbThreads();
}

std::vector<HalfedgeIndex> extractBoundaryCycles(const SurfaceMesh& mesh)
{
    std::vector<HalfedgeIndex> cycles;
    CGAL::Polygon_mesh_processing::extract_boundary_cycles(mesh, std::back_inserter(cycles));
    return cycles;
}

SurfaceMesh soupToManifoldMesh(const std::vector<Kernel::Point_3>& points,
                               const std::vector<std::array<std::size_t, 3>>& faces)
{
    SurfaceMesh mesh;
    CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, faces, mesh);
    CGAL::Polygon_mesh_processing::duplicate_non_manifold_vertices(mesh);
    return mesh;
}

} // namespace bench
