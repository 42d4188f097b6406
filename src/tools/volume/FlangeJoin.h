#pragma once

// The flange solids a working surface carries (its cells flagged in mesh::kFlangePartArray)
// are already walls of their own: the volume step builds its wall on the rest and then unites
// each flange with it, so the device is one closed solid with its flange. Pure VTK and exact
// booleans; stateless, any thread.

#include "geometry/volume/VolumeSolid.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools::volume {

struct FlangeSplit {
    // The cells the wall is built on: the input itself when no cell is flagged (or every one is).
    vtkSmartPointer<vtkPolyData> rest;
    // Each closed flange piece, with its own points.
    std::vector<vtkSmartPointer<vtkPolyData>> flanges;
    // Flagged pieces that do not close (a sheet between two regions, say): left out.
    int openPieces = 0;
    vtkIdType openTriangles = 0;
};

// The flagged cells are the flange's; on a surface without the flags (read from a file that
// does not keep them) the closed pieces against the shell's open rim are
// (withFlangesFoundAgainstTheRim). Null surface in, null rest out. Cost: two cell extractions
// and a labelling of the flagged cells, when there are flags; a labelling pass more without.
FlangeSplit separateFlanges(vtkPolyData* surface);

// The parts a product passes around the thickening (the lower extremity's anchor block and
// its connection band) made into solids to unite with the wall: a closed piece as it is, an
// open sheet given a wall of its own (buildVolumeSolid with params). Empty when any piece
// cannot be made a solid or once cancelled: a wall with the parts merely beside it crosses
// them and is no device.
std::vector<vtkSmartPointer<vtkPolyData>> solidsOfCarriedParts(vtkPolyData* parts,
                                                               const geometry::volume::VolumeSolidParams& params,
                                                               const std::atomic<bool>* cancel);

struct JoinedFlanges {
    // The wall and the flanges united, at the precision a file stores, without crossings;
    // the wall unchanged when there is no flange; null once cancelled.
    vtkSmartPointer<vtkPolyData> solid;
    // False when the union was refused (the wall then returned alone).
    bool joined = false;
    // Crossing pairs of solid when they were counted on it, -1 otherwise.
    std::int64_t crossingPairs = -1;
};

// wall: closed, outward, not crossing itself (as buildVolumeSolid gives it). The union is done
// near each flange only (mesh::uniteLocally), on the whole wall where that is not sound. cancel
// (may be null) is looked at before the union and every 20 ms while it runs on copies on a
// thread of its own (a stop returns at once and leaves it to end there); progress (may be
// empty) hears 0 when it starts and a rising share once the union is made. Cost: copies of the
// wall and the flanges, exact corefinement of the wall's triangles near the flanges, then a
// crossing test of the result.
JoinedFlanges joinFlanges(vtkPolyData* wall, const std::vector<vtkSmartPointer<vtkPolyData>>& flanges,
                          const std::atomic<bool>* cancel, const std::function<void(int)>& progress = {});

// What the volume step's build made of the wall and the flanges.
struct WallWithFlanges {
    // The wall with every flange united into it; null when cancelled, when the wall was not
    // built, or when a flange could not be united (a shell without the flange the page
    // applied is no answer).
    vtkSmartPointer<vtkPolyData> solid;
    // The flanges united into solid.
    int flangesUnited = 0;
    // True when the wall was built but the flanges could not be united with it.
    bool flangesRefused = false;
};

// The volume step's job once the flanges are separated: the wall on rest (buildVolumeSolid with
// every argument as given), then, unless cancelled, the flanges united with it; joining (may
// be empty) hears the union's progress (joinFlanges). crossingPairs hears the crossing pairs of
// the returned solid, counted on it (the wall's, or the union's).
WallWithFlanges buildWallWithFlanges(vtkPolyData* rest, const std::vector<vtkSmartPointer<vtkPolyData>>& flanges,
                                     const geometry::volume::VolumeSolidParams& params,
                                     const geometry::volume::BoundaryExclusion& exclusion,
                                     const std::atomic<bool>* cancel, const geometry::volume::VolumeProgress& progress,
                                     const std::function<void(int)>& joining, mesh::WallFigures* madeWall,
                                     std::int64_t* crossingPairs);

} // namespace fendral::tools::volume
