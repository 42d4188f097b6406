#include "CgalReference.h"

#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>

namespace bench {

bool repairToOrientedSoup(std::vector<Kernel::Point_3>& points, std::vector<std::array<std::size_t, 3>>& faces)
{
    namespace PMP = CGAL::Polygon_mesh_processing;
    PMP::repair_polygon_soup(points, faces);
    if (faces.empty())
        return false;
    return PMP::is_polygon_soup_a_polygon_mesh(faces) ||
           (PMP::orient_polygon_soup(points, faces) && PMP::is_polygon_soup_a_polygon_mesh(faces));
}

} // namespace bench
