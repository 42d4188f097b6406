#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkAssembly;

namespace fendral::mesh {

// Three translucent reference squares (XY, XZ, YZ) of one edge length, centred on the
// origin, grouped in one assembly; used with the axes actor of the corner axes and of
// the translation gizmo.
class AxesAssembly {
public:
    AxesAssembly(double edgeLength, double opacity);
    ~AxesAssembly();

    vtkAssembly* assembly() const;
    // XY, XZ, YZ in that order.
    const std::array<vtkSmartPointer<vtkActor>, 3>& planes() const { return planes_; }

private:
    vtkSmartPointer<vtkAssembly> assembly_;
    std::array<vtkSmartPointer<vtkActor>, 3> planes_;
};

} // namespace fendral::mesh
