#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/remesh.h>

namespace bench {

void isotropicRemeshing(SurfaceMesh& mesh, double targetEdgeLength, int iterations)
{
    CGAL::Polygon_mesh_processing::isotropic_remeshing(faces(mesh), targetEdgeLength, mesh,
                                                       CGAL::parameters::number_of_iterations(iterations));
}

} // namespace bench
