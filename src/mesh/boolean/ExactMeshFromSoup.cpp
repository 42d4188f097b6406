/*
 * Passes soup building and orientation straight to CGAL, and rounds a point axis by axis,
 * evaluating a coordinate exactly only when its interval has some width.
 */
#include "mesh/boolean/ExactCorefinement.h"

#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>

#include <type_traits>
#include <utility>

namespace fendral::mesh::exact {

namespace PMP = CGAL::Polygon_mesh_processing;

void soupToMesh(const std::vector<Point>& points, const std::vector<Triangle>& triangles, SurfaceMesh& mesh)
{
    PMP::polygon_soup_to_polygon_mesh(points, triangles, mesh);
}

namespace {

double nearestDouble(const Kernel::FT& value)
{
    const std::pair<double, double> around = CGAL::to_interval(value);
    if (around.first == around.second) {
        return around.first;
    }
    const auto& exactValue = value.exact();
    using Exact = std::decay_t<decltype(exactValue)>;
    // Taken from the exact value, so these bounds do not depend on how far the lazy interval had
    // narrowed before.
    const std::pair<double, double> tight = CGAL::to_interval(exactValue);
    if (tight.first == tight.second) {
        return tight.first;
    }
    // The midpoint is formed in the exact type, so the comparison has no rounding; a tie takes the
    // upper end, as 1 + 2^-53 between 1 and 1 + 2^-52 does.
    const Exact middle = (Exact(tight.first) + Exact(tight.second)) / 2;
    return exactValue < middle ? tight.first : tight.second;
}

} // namespace

void toNearestDoubles(const Point& p, double xyz[3])
{
    xyz[0] = nearestDouble(p.x());
    xyz[1] = nearestDouble(p.y());
    xyz[2] = nearestDouble(p.z());
}

void orientToBoundAVolume(SurfaceMesh& mesh)
{
    PMP::orient_to_bound_a_volume(mesh);
}

} // namespace fendral::mesh::exact
