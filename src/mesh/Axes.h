#pragma once

#include <vtkSmartPointer.h>

#include <memory>

class vtkAxesActor;

namespace fendral::mesh {

class AxesAssembly;

// The axes actor of the axes handler with its reference planes (edge 200, opacity 0.15).
class Axes {
public:
    Axes();
    ~Axes();

    // Cylinder shafts, labelled axes of length 150, white bold captions without leader
    // or border; shared with the corner axes of the 3D view.
    static void styleAxesActor(vtkAxesActor* axesActor);

    vtkAxesActor* axesActor() const;
    AxesAssembly* planes() const { return planes_.get(); }

private:
    vtkSmartPointer<vtkAxesActor> axesActor_;
    std::unique_ptr<AxesAssembly> planes_;
};

} // namespace fendral::mesh
