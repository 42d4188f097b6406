#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include <iterator>

namespace bench {

std::vector<std::pair<FaceIndex, FaceIndex>> selfIntersections(const SurfaceMesh& mesh)
{
    std::vector<std::pair<FaceIndex, FaceIndex>> found;
    CGAL::Polygon_mesh_processing::self_intersections<CGAL::Parallel_if_available_tag>(mesh, std::back_inserter(found));
    return found;
}

} // namespace bench
