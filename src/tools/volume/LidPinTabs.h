#pragma once

#include "tools/volume/LidSeatEvents.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkAbstractCellLocator;
class vtkPolyData;

// Pin and socket tabs that hold the two lids of a helmet in line across the lid cut: each
// pair sits on the outer surface on both sides of the cut, one with a pin crossing it, the
// other with the socket that takes the pin. Tabs are signed distance fields sampled on a
// 0.15 mm voxel grid and iso-surfaced, so each is one closed surface. Lengths in mm.
// Synchronous and free of shared state: callable from any thread on inputs nobody writes.

namespace fendral::tools {

namespace volume {

struct BridgeSite {
    std::array<double, 3> position{};
    double distanceToSeat = 0.0;
    std::int64_t polylineIndex = 0;
    double arcLength = 0.0;
};

// Height grid around a site: rows along v from -7.5 to 7.5, columns along u from -4.5 to
// 4.5, both in steps of 0.25, row by row; NaN where the surface was not hit.
inline constexpr int kHeightRows = 61;
inline constexpr int kHeightColumns = 37;

struct PinTabParams {
    double halfGap = 0.0; // half the cut width + 0.1
    double outerHalf = 0.0; // halfGap + 2.2
    double floor = 0.0; // lowest surface height in the support band
    double top = 0.0; // highest + 4
    double axisHeight = 0.0; // highest + 2
    double pinRadius = 0.9;
    double socketRadius = 1.1;
    // Local frame: u along the cut (tangent), v across it (seat normal), w out of the shell.
    std::array<double, 3> origin{};
    std::array<double, 3> tangent{};
    std::array<double, 3> seatNormal{};
    std::array<double, 3> surfaceNormal{};
    std::vector<double> heights; // kHeightRows x kHeightColumns
};

struct VoxelTabSet {
    std::vector<vtkSmartPointer<vtkPolyData>> tabs; // pin, socket, pin, socket, ...
    int siteCount = 0;
};

struct SurfaceProbe {
    bool hit = false;
    double height = 0.0;
    vtkIdType cellId = -1;
};

// Places along the seam polylines, 0.5 mm apart and at least 5 mm from a polyline's ends,
// at least 13 mm from every seat point, nearest the seats first, each 25 mm from the others
// in space and along its polyline.
std::vector<BridgeSite> selectBridgeSites(const std::vector<SeamPolyline>& seamPolylines,
                                          const std::vector<std::array<double, 3>>& seatPoints);

// Signed height of the surface above point along direction: the first hit on the segment
// from 20 mm out to 10 mm in.
SurfaceProbe probeSurfaceHeight(vtkAbstractCellLocator* locator, const double point[3], const double direction[3]);

// One tab solid (pin side or socket side), or null when the iso-surface has 49 cells or fewer.
vtkSmartPointer<vtkPolyData> buildPinTabSolid(const PinTabParams& params, bool pinSide);

// Tabs for every bridge site whose surrounding shell is fully hit and no more than 3 mm
// uneven. locator must be built over solid. Empty without solid, locator or polylines.
VoxelTabSet composeVoxelVolume(vtkPolyData* solid, vtkAbstractCellLocator* locator,
                               const std::vector<SeamPolyline>& seamPolylines, const std::array<double, 3>& seatNormal,
                               double seatWidth, const std::vector<std::array<double, 3>>& seatPoints);

} // namespace volume

} // namespace fendral::tools
