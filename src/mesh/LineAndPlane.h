#pragma once

#include <vtkSmartPointer.h>

#include <memory>

class vtkLineSource;
class vtkPlaneSource;

namespace fendral::mesh {

class Mesh;

// A straight segment of the scene: the mesh draws its source's output.
class Line {
public:
    Line();
    std::shared_ptr<Mesh> mesh;
    vtkSmartPointer<vtkLineSource> source;
};

// A parallelogram of the scene: the mesh draws its source's output.
class Plane {
public:
    Plane();
    std::shared_ptr<Mesh> mesh;
    vtkSmartPointer<vtkPlaneSource> source;
};

} // namespace fendral::mesh
