#pragma once

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh {

class Ring;
class RingHandler;

// Placing constriction rings on a limb surface. GUI thread only.

// Builds a ring through the centre on the mesh surface: the closed cross-section of the
// mesh in the horizontal plane through the centre that surrounds it (or else the nearest
// one) gives the ring's points and perimeter. Where holes of the scan open the section,
// its pieces are chained end to nearest end, each gap bridged straight. Without any
// cross-section there, a
// circle of 100 points of that radius around the centre, with a perimeter of 0. The ring gets a tube of that
// radius and is stored under the id, replacing (and taking out of the scene) any ring
// with that id. Returns the stored ring; adds nothing to the scene.
Ring* addRingOnSurface(RingHandler& store, std::int32_t id, const double centre[3], double radius,
                       vtkPolyData* surface);

// Sorts the rings by the height of their tube's centre, highest first (heights within
// 1e-6 keep the order of their ids), stores them again under the ids 1, 2, 3, ... and
// moves the current ring id along (-1 when there is no current ring). True when any id
// changed.
bool reorderRingsByHeight(RingHandler& store);

} // namespace fendral::mesh
