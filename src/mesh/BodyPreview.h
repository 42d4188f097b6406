#pragma once

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

namespace fendral::mesh {

// The translucent body shown around a scan while it is aligned. Held by the 3D view, built
// and cleared by the mesh adoption service, moved along by the commands that move the scan.
struct BodyPreview {
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    bool available = false;
    bool shown = false;
};

} // namespace fendral::mesh
