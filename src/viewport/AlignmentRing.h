#pragma once

#include <vtkSmartPointer.h>

#include <memory>

class vtkParametricTorus;

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::viewport {

// One ring of a rotation gizmo: a torus around the x, y or z axis (0, 1, 2) in the axis
// colour, held as a Mesh so it can be shown and picked like any scene mesh. Not copyable.
class AlignmentRing {
public:
    AlignmentRing(double ringRadius, double tubeRadius, int axis);
    AlignmentRing(const AlignmentRing&) = delete;
    AlignmentRing& operator=(const AlignmentRing&) = delete;

    void setCenter(double x, double y, double z);

    vtkSmartPointer<vtkParametricTorus> torus;
    int axis = 0;
    std::shared_ptr<mesh::Mesh> mesh;
};

} // namespace fendral::viewport
