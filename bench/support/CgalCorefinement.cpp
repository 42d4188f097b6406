#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>

namespace bench {

void orientOutward(SurfaceMesh& mesh)
{
    if (!CGAL::Polygon_mesh_processing::is_outward_oriented(mesh))
        CGAL::Polygon_mesh_processing::reverse_face_orientations(mesh);
}

bool corefineAndComputeDifference(SurfaceMesh& minuend, SurfaceMesh& subtrahend, SurfaceMesh& result)
{
    return CGAL::Polygon_mesh_processing::corefine_and_compute_difference(minuend, subtrahend, result);
}

} // namespace bench
