#pragma once

#include <QImage>
#include <QString>

#include <vtkSmartPointer.h>

#include <vector>

class vtkActor;
class vtkCamera;
class vtkPolyData;
class vtkProp;

namespace fendral::tools {

// The camera and screenshot operations the cranial capture needs from the 3D view.
// GUI thread only.
class ICranialViewCapture {
public:
    virtual ~ICranialViewCapture() = default;

    // The main renderer's active camera; null when the view has no renderer or camera.
    virtual vtkCamera* activeCamera() = 0;
    virtual void render() = 0;
    // Places the camera for a named view ("front", "back", "left", "right", "top"); a key
    // beginning "slice" gives the top-down parallel view.
    virtual void applyNamedCameraView(vtkPolyData* mesh, const QString& key) = 0;
    virtual void setStandardTopView(vtkPolyData* mesh) = 0;
    // Renders the mesh's actor and the extra props alone and returns the picture (null on
    // failure).
    virtual QImage captureViewportImage(vtkActor* meshActor,
                                        const std::vector<vtkSmartPointer<vtkProp>>& extraProps) = 0;
};

} // namespace fendral::tools
