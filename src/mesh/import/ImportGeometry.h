#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;
class vtkIdList;

namespace fendral::mesh {

namespace import_analysis {

// One closed chain of boundary edges (edges used by exactly one polygon), point ids in
// walking order, the first not repeated; perimeter includes the closing segment.
struct BoundaryLoop {
    std::vector<long long> pointIds;
    double perimeter = 0.0;
};

// The boundary loops of the polygons of a mesh (lines, vertices and strips are ignored),
// loops of fewer than three points left out. At a pinch vertex where two loops touch,
// each loop is still walked on its own. Cost: one sort of all polygon edges.
std::vector<BoundaryLoop> collectBoundaryLoops(vtkPolyData* mesh);

struct HoleCounts {
    // Loops small enough to fill (every loop without a perimeter limit).
    int holes = 0;
    // Loops whose perimeter is greater than the limit: open ends such as the proximal cut
    // of a limb scan, kept open.
    int openEnds = 0;
};

// Counts boundary loops; maxPerimeter <= 0 counts every loop as a hole. A null mesh or
// one without polygons has neither.
HoleCounts countBoundaryLoops(vtkPolyData* mesh, double maxPerimeter);

// The number of connected regions of the polygons (sharing a point connects); 0 for a null
// mesh or one without polygons.
int countConnectedRegions(vtkPolyData* mesh);

struct InteriorHolePatch {
    // Only the new surface, never the mesh itself; null when nothing was built.
    vtkSmartPointer<vtkPolyData> patch;
    // Why nothing was built: "null input", "empty mesh"; empty when the mesh has no hole
    // to fill (none, or all larger than the limit).
    std::string errorText;
};

// One polydata that closes every boundary loop no longer than maxLoopPerimeter (no limit
// when 0 or less), each loop by a hexagonal-grid patch at the mesh's median edge length
// with its interior relaxed. When loops were tried but none could be patched, falls back
// to VTK's hole filler with fallbackHoleSize. The mesh is only read.
InteriorHolePatch buildInteriorHolePatch(vtkPolyData* mesh, double fallbackHoleSize, double maxLoopPerimeter);

// The mesh with the patch welded in: points within 1e-6 of the bounding-box diagonal
// merged, triangulated, consistent normals; null when either input is null. A new object.
vtkSmartPointer<vtkPolyData> mergeHolePatch(vtkPolyData* mesh, vtkPolyData* patch);

} // namespace import_analysis

} // namespace fendral::mesh
