#pragma once

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

// The mould's raise: a region of the surface pushed outward along its point normals by a depth,
// with a soft transition band at the loop that bounds the region and a few smoothing passes over
// that band. Pure VTK, no Qt; thread-safe on its own inputs (meant for a worker over a copy).

namespace fendral::geometry::mold {

// Name of the point array that holds each point's achieved raise (mm).
inline constexpr const char* kMoldDepthArray = "MoldDepth";

// A new surface: a deep copy of `mesh` whose points of `cells` moved outward by up to `depth`
// (full depth from `band` mm away from the loop on, a smoothstep inside the band), the band's
// raise (each point's move, not its position) then relaxed by `passes` Laplacian half-steps,
// and the achieved raise as "MoldDepth" (the active point scalars). Each point moves along the
// surface's normal averaged over about the depth (2 to 10 mm around it), not its own: on a
// scan's noise single normals tilt by tens of degrees and the raised surface crossed itself.
// Outward is the side the normals of the point farthest from the bounds' centre face (normals
// flipped for an inward-facing surface). The copy comes back unchanged and without
// "MoldDepth" when the loop or the cells are empty, depth is 0, or the normals cannot be made.
// Null only without a mesh. Cost: normals and their average over a lattice (linear in the
// surface), one distance per raised point to each loop segment (thin the loop first),
// neighbour lists for the band's points only.
vtkSmartPointer<vtkPolyData> raiseMoldRegion(vtkPolyData* mesh, const std::vector<vtkIdType>& cells,
                                             const std::vector<core::Vec3>& loopPoints, double depth, double band,
                                             int passes);

// The surface a mould is raised from: the scan with every hole whose border is no longer than
// maxPerimeter mm closed (mesh::import_analysis::closeHoles: no patch crosses the surface, and a
// hole it cannot close stays open); longer loops are the scan's open ends, left to the mill's
// repair. The scan's points and triangles come first with their ids, then the patches. The
// input itself when no hole was closed; holesClosed (may be null) hears how many were. Null
// only without a mesh.
vtkSmartPointer<vtkPolyData> withSmallHolesClosed(vtkPolyData* mesh, double maxPerimeter, int* holesClosed);

// About 150 samples of a sampled loop: every k-th point (k = max(1, n / 150)), dropping a point
// that repeats the last one taken. Fewer than 3 samples: empty.
std::vector<core::Vec3> thinLoopSamples(vtkPolyData* sampledLoop);

// The largest "MoldDepth" value of the surface, 0 without the array.
double peakMoldDepth(vtkPolyData* surface);

} // namespace fendral::geometry::mold
