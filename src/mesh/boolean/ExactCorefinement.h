#pragma once

// CGAL's corefinement over its exact kernel, compiled once in ExactCorefinement.cpp, and the
// conversions around it, in ExactMeshFromSoup.cpp: their instantiation takes more than a minute
// of compile time in every translation unit that has it, so the booleans (MeshBooleans.cpp) and
// the benchmark that compares them with CGAL called directly share these two, which build side
// by side. Synchronous; no shared state.

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

class vtkPolyData;

namespace fendral::mesh::exact {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
using Triangle = std::array<std::size_t, 3>;

// polygon_soup_to_polygon_mesh: appends the soup to mesh. The soup must be a polygon mesh
// (orientable, each edge used by at most two triangles).
void soupToMesh(const std::vector<Point>& points, const std::vector<Triangle>& triangles, SurfaceMesh& mesh);

// The point's coordinates as the doubles nearest to their exact values. The kernel's own
// conversion reads the interval it keeps around a constructed coordinate, which narrows once
// anything asked for the exact value, so the same point could round differently from run to
// run; this one does not. Exact work only for coordinates not already held as doubles.
void toNearestDoubles(const Point& p, double xyz[3]);

// orient_to_bound_a_volume of a closed triangle mesh.
void orientToBoundAVolume(SurfaceMesh& mesh);

enum class CorefinementOutcome { Done, Failed, SelfIntersecting, Cancelled };

// corefine_and_compute_union (unite) and corefine_and_compute_difference (subtract) of two
// closed triangle meshes, the result replacing the first; both inputs are corefined in place.
// With checkSelfIntersections, an input crossing itself where the two meet gives
// SelfIntersecting; without it (CGAL's default) the inputs must not cross themselves.
// Failed when CGAL cannot build a closed result or throws; the first mesh is then undefined.
// Cancelled once cancel (may be null) is set at one of the steps CGAL reports (the box
// filtering, each intersection handled, each face retriangulated); both meshes are then
// undefined.
CorefinementOutcome unite(SurfaceMesh& first, SurfaceMesh& second, bool checkSelfIntersections,
                          const std::atomic<bool>* cancel = nullptr);
CorefinementOutcome subtract(SurfaceMesh& minuend, SurfaceMesh& subtrahend, bool checkSelfIntersections,
                             const std::atomic<bool>* cancel = nullptr);

// Edge marks of a mesh: true on the edges where it was cut by another mesh.
using SeamMap = SurfaceMesh::Property_map<SurfaceMesh::Edge_index, bool>;

// corefine: both meshes (either may be open) cut along their intersection in place, every
// edge on that intersection marked in its mesh's seam map. The meshes must not cross
// themselves. Failed when CGAL throws; both meshes are then undefined.
CorefinementOutcome corefineAlongSeams(SurfaceMesh& first, SurfaceMesh& second, SeamMap firstSeams,
                                       SeamMap secondSeams);

// The closed, orientable triangle surface of the polydata, orientated to bound a volume (its
// soup repaired first: coincident points and repeated triangles merged); the translation key
// of the refusal (mesh_boolean_*) otherwise, mesh_boolean_cancelled once cancel (may be null) is
// set between its stages. Defined in MeshBooleans.cpp.
const char* closedSurfaceMesh(vtkPolyData* polyData, SurfaceMesh& mesh, const std::atomic<bool>* cancel = nullptr);

} // namespace fendral::mesh::exact
