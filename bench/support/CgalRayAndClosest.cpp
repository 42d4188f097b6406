#include "support/CgalReference.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>

#include <cmath>

namespace bench {

AabbQueryAnswers aabbFirstHitsAndClosest(const SurfaceMesh& mesh, const std::vector<QuerySegment>& segments,
                                         const std::vector<Kernel::Point_3>& points)
{
    using Primitive = CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;
    Tree tree(faces(mesh).first, faces(mesh).second, mesh);
    tree.accelerate_distance_queries();
    AabbQueryAnswers answers;
    answers.firstHitDistance.resize(segments.size(), -1.0);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Kernel::Point_3& from = segments[i][0];
        const Kernel::Point_3& to = segments[i][1];
        const auto hit = tree.first_intersection(Kernel::Ray_3(from, to));
        if (!hit) {
            continue;
        }
        if (const auto* at = boost::get<Kernel::Point_3>(&hit->first)) {
            const double along = std::sqrt(CGAL::squared_distance(from, *at));
            if (along <= std::sqrt(CGAL::squared_distance(from, to))) {
                answers.firstHitDistance[i] = along;
            }
        }
    }
    answers.closestDistance2.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        answers.closestDistance2[i] = tree.squared_distance(points[i]);
    }
    return answers;
}

} // namespace bench
