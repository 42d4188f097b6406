#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include <iterator>
#include <type_traits>

namespace bench {

std::vector<std::pair<FaceIndex, FaceIndex>> selfIntersections(const SurfaceMesh& mesh)
{
    std::vector<std::pair<FaceIndex, FaceIndex>> found;
    CGAL::Polygon_mesh_processing::self_intersections<CGAL::Parallel_if_available_tag>(mesh, std::back_inserter(found));
    return found;
}

std::vector<std::pair<FaceIndex, FaceIndex>> selfIntersectionsSequential(const SurfaceMesh& mesh)
{
    std::vector<std::pair<FaceIndex, FaceIndex>> found;
    CGAL::Polygon_mesh_processing::self_intersections<CGAL::Sequential_tag>(mesh, std::back_inserter(found));
    return found;
}

bool selfIntersectionsRunInParallel()
{
    return std::is_same<CGAL::Parallel_if_available_tag, CGAL::Parallel_tag>::value;
}

} // namespace bench
