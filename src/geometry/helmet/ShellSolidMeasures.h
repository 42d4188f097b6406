#pragma once

// Measures that judge a finished shell: open and non-manifold edge counts, enclosed volumes
// (plain, after filling every hole, capped by a plane), the area-weighted centroid and the
// wall thickness across the solid along its trim line. Stateless: each call builds its own
// filters and locators, never changes its inputs and may run on any thread. Null or empty
// input gives the neutral value each function names.

#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::tools::helmet::shell {

enum class FeatureEdgeKind : int { Boundary = 0, NonManifold = 1 };

// Edges of the polygons and strips used by exactly one face (boundary) or by more than two
// (non-manifold), each edge counted once; faces with a repeated or out-of-range point id are
// left out, lines and vertices ignored. -1 for a null surface or one without points. Costs a
// sort of every edge (vtkSMPTools' threads).
std::int32_t countFeatureEdges(vtkPolyData* surface, FeatureEdgeKind kind);

// No boundary edge (an empty surface is not watertight).
bool isWatertightSurface(vtkPolyData* surface);
// No non-manifold edge (an empty surface is not manifold).
bool isManifoldSurface(vtkPolyData* surface);

// Enclosed volume in mm3 whatever the orientation of the polygons (normals auto-oriented
// first); 0 for a null surface or one without cells.
double closedVolumeMm3(vtkPolyData* surface);

// Enclosed volume in cm3 after every hole is filled; 0 for a null surface or no points.
double filledVolumeCc(vtkPolyData* surface);

// Volume in cm3 of the part on the side `normal` points to, closed by the plane. openEdges
// tells why a volume is 0: -1 for an unusable surface or normal, 0 when nothing is left on
// the kept side, a positive count when the capped part is still open.
double planeClosedVolumeCc(vtkPolyData* surface, const std::array<double, 3>& origin,
                           const std::array<double, 3>& normal, int& openEdges);

// Area-weighted centroid of the polygons (first three points of each); the bounding-box
// centre when the total area is zero.
std::array<double, 3> surfaceCentroid(vtkPolyData* surface);

struct TrimlineWall {
    double medianMm = -1.0;
    double minMm = -1.0;
};

// Wall thickness across `solid` along the trim line: base point i and offset point i are
// partners, trimlineIds a loop of base point ids (about 256 of them sampled). Each sample
// casts the segment along the partner direction through the solid and takes the distance
// between its first two crossings. Upper median and minimum of at least 8 samples, else
// (-1, -1). Costs one cell locator (OBB tree) over the solid.
TrimlineWall measureTrimlineWall(vtkPolyData* solid, vtkPolyData* baseSurface, vtkPolyData* offsetSurface,
                                 const std::vector<vtkIdType>& trimlineIds);

} // namespace fendral::tools::helmet::shell
