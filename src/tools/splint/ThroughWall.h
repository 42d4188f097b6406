#pragma once

// Openings laid out on a shell with two skins (a closed splint 3 mm thick) sit on one skin
// each; a prism only as deep as the opening is wide would stop inside the wall and leave the
// other skin standing. throughWallOpenings measures the wall under each opening and moves the
// opening's axis centre to the middle of the wall, deep enough to leave `clearance` beyond
// both skins. Pure VTK; touches only its arguments (any thread, on data no other thread uses).
// Cost: one cell locator over the surface and two line queries per opening, and for an opening
// with a radius sixteen more and a pass over the triangles near it.

#include "tools/cutting/PatternCuttingService.h"

#include <vector>

class vtkPolyData;

namespace fendral::tools::splint {

// For each opening, the nearest crossing of the surface along its axis, either way, that lies
// further than a hundredth of a millimetre and at most `thickestWall` away is the wall's other
// skin: the opening's position moves to the middle of that wall (along the axis) and its half
// depth becomes half the wall plus `clearance`, or, for an opening with a radius whose skins lie
// farther from the wall's middle under it (a rough scan: read along its edge and from every
// triangle with a corner inside its footprint), that distance (at most the wall) plus
// `clearance`. Openings without such a crossing (an open sheet) are returned unchanged. Normals and radii never change.
// A null surface or one without cells returns the openings unchanged.
std::vector<PatternPoint> throughWallOpenings(vtkPolyData* surface, std::vector<PatternPoint> openings,
                                              double thickestWall, double clearance);

} // namespace fendral::tools::splint
