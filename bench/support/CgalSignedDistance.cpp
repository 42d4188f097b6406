#include "support/CgalReference.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Side_of_triangle_mesh.h>

#include <cmath>

namespace bench {

std::vector<double> aabbSignedDistances(const SurfaceMesh& mesh, const std::vector<Kernel::Point_3>& queries)
{
    using Primitive = CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
    Tree tree(faces(mesh).first, faces(mesh).second, mesh);
    tree.accelerate_distance_queries();
    const CGAL::Side_of_triangle_mesh<SurfaceMesh, Kernel> side(mesh);
    std::vector<double> distances(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const double d = std::sqrt(tree.squared_distance(queries[i]));
        distances[i] = side(queries[i]) == CGAL::ON_BOUNDED_SIDE ? -d : d;
    }
    return distances;
}

} // namespace bench
