#pragma once

#include "mesh/Mesh.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh {

// The red ring that marks one head slice in the 3D view: a tube of 0.55 mm radius around
// the slice's contour, opaque and lit. GUI thread only.
class HeadLayer {
public:
    static constexpr double tubeRadiusMm = 0.55;

    // An empty ring at height z.
    explicit HeadLayer(double z);

    // Rebuilds the tube around the contour (lines or a polyline) and restyles it; a contour
    // of fewer than two points leaves an empty ring.
    void update(vtkPolyData* contour);
    void setContour(vtkPolyData* contour);
    void applyStyle();

    Mesh mesh;
    double z = 0.0;
    double tubeRadius = tubeRadiusMm;
};

} // namespace fendral::mesh
