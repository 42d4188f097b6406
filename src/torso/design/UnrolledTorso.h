#pragma once

#include "torso/design/BraceMapData.h"
#include "torso/analysis/TorsoAxis.h"

#include <array>

class vtkPolyData;

namespace fendral::scoliosis {

inline constexpr double kTorsoPi = 3.14159265358979323846;

// The torso unrolled about its axis and the trim band around it. Angles are degrees about
// the axis (0 the patient's right, 90 anterior, +-180 left), heights z in mm. Pure.

// Per-cell means of a point value over angle columns and height rows, NaN where nothing fell,
// then three filling passes (a NaN cell with more than two valued cells in its 3 x 3
// neighbourhood, taken around the torso, gets their mean). Without arrayName the value is the
// point's distance from the axis minus the axis radius at its height. The empty grid for no
// points, columns <= 7, rowHeight <= 0, zMin >= zMax or a missing array. A point at the top
// height is not sampled. One pass over the points with flat sum and count arrays.
UnrolledGrid sampleUnrolledGrid(vtkPolyData* surface, const TorsoAxis& axis, const char* arrayName, int columns,
                                double rowHeight, double zMin, double zMax);

// Periodic Catmull-Rom through the eight sector values at k * 45 degrees; exact at the centres.
double sectorOffsetAt(const std::array<double, 8>& sectorValues, double angleDeg);

struct TrimLine {
    double upper = 0.0;
    double lower = 0.0;
};
TrimLine trimLineAt(double angleDeg, const TrimHeights& trim);

// min(upper - z, z - lower) at the angle: positive inside the band.
double trimDistance(double angleDeg, double z, const TrimHeights& trim);

} // namespace fendral::scoliosis
