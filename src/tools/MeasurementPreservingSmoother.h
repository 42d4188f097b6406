#pragma once

#include "tools/SmoothingService.h"

namespace fendral {

namespace tools {

// Smooths a scan surface in place without letting it shrink or grow, so that circumferences,
// lengths and volumes measured on it stay close to the scan's. Optional spike removal and a
// Laplacian pre-pass come first, then VTK's windowed-sinc filter; afterwards every vertex's
// movement along its normal is limited to `maxNormalOffset` (the tangential part is kept) and,
// when asked, the bounding-box extents are restored exactly.
//
// Only polygons with at least 3 distinct, valid point ids take part in the smoothing; the mesh
// keeps all of its points, ids and cells. Cost: linear in the mesh size per filter iteration.
// One instance per command or task; smooth() changes only the mesh it is given.
class MeasurementPreservingSmoother : public SmoothingService {
public:
    MeasurementPreservingSmoother() = default;

    void smooth(vtkPolyData* mesh) override;
};

} // namespace tools

} // namespace fendral
