#include "mesh/boolean/ExactCorefinement.h"

#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>

namespace fendral::mesh::exact {

namespace PMP = CGAL::Polygon_mesh_processing;

void soupToMesh(const std::vector<Point>& points, const std::vector<Triangle>& triangles, SurfaceMesh& mesh)
{
    PMP::polygon_soup_to_polygon_mesh(points, triangles, mesh);
}

void orientToBoundAVolume(SurfaceMesh& mesh)
{
    PMP::orient_to_bound_a_volume(mesh);
}

} // namespace fendral::mesh::exact
