#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkPolyData;

namespace fendral::workspace {

struct CentredMesh {
    vtkSmartPointer<vtkPolyData> polyData;
    // The translation applied (millimetres): the negated centre of the bounding box.
    std::array<double, 3> offset{0.0, 0.0, 0.0};
};

// A new polydata whose bounding box is centred on the origin; the source is not touched.
// One pass over the points (through vtkTransformPolyDataFilter, which also carries the
// normals). Null in, null out.
CentredMesh centreOnBoundingBox(vtkPolyData* source);

} // namespace fendral::workspace
