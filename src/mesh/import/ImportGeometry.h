#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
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

// The closed boundary loops of a mesh with polygons, as the hole filling finds and closes
// them (fendral::mesh::findBoundaryLoops: split where two holes touch, a hole round an island
// one loop), loops of fewer than three points left out: every hole counted is one Fill Holes
// lists.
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

// The number of connected pieces as an exported file holds them (sharing a corner position
// connects; fendral::mesh::countConnectedRegions); 0 for a null mesh or one without polygons.
int countConnectedRegions(vtkPolyData* mesh);

// A hole, named by the centre of its border so that it is found again after other holes
// were closed (closing keeps the points of the surface, but a later rebuild may not).
struct HoleSite {
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    double perimeter = 0.0;
};

// The holes that may be closed: boundary loops (split at pinches) no longer than
// maxLoopPerimeter (every loop when it is 0 or less), in the order of their lowest point id,
// which closing other holes does not change.
std::vector<HoleSite> findHoleSites(vtkPolyData* mesh, double maxLoopPerimeter);

// The same hole: centres equal up to rounding, perimeters within a millionth.
bool sameHoleSite(const HoleSite& a, const HoleSite& b);

// Which holes to close: those of findHoleSites not in skip (matched by centre), all of them
// or only the first.
struct HoleClosureRequest {
    double maxLoopPerimeter = 0.0;
    std::vector<HoleSite> skip;
    bool firstOnly = false;
    // May be null; once set the closing stops with the hole filling's cancelled key and closes
    // nothing (HoleFillSettings::cancel). Must outlive the call.
    const std::atomic<bool>* cancel = nullptr;
};

struct HoleClosure {
    // The mesh with the chosen holes closed (its points first, unchanged, then the patches'
    // points; normals recomputed); null when no hole was closed.
    vtkSmartPointer<vtkPolyData> surface;
    // The new triangles alone, on the points of surface, for a preview; null with surface.
    vtkSmartPointer<vtkPolyData> patch;
    // The holes tried: the first chosen one when firstOnly, else every chosen one.
    std::vector<HoleSite> tried;
    int holesClosed = 0;
    // Holes tried but left open (a patch would cross the surface, a loop that cannot be
    // triangulated); their reasons are translation keys in reasonKeys.
    int holesLeft = 0;
    std::vector<std::string> reasonKeys;
    // Where each of those holes is, in the order of reasonKeys.
    std::vector<HoleSite> leftSites;
    // Set only for an input that has no surface to close ("sys_hole_fill_no_surface").
    std::string errorKey;
};

// Where a patch is and which way it faces: the bounds of the points its cells use and the
// sum of its triangles' area normals (zero for an empty patch).
struct PatchPlacement {
    std::array<double, 6> bounds{0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    std::array<double, 3> outward{0.0, 0.0, 0.0};
    bool valid = false;
};
PatchPlacement placementOf(vtkPolyData* patch);

// Closes the chosen holes with the shared hole filling (patches checked against the surface
// and each other). The mesh is only read. Nothing chosen is no error: tried stays empty.
HoleClosure closeHoles(vtkPolyData* mesh, const HoleClosureRequest& request);

} // namespace import_analysis

} // namespace fendral::mesh
