#pragma once

class vtkProp;

namespace fendral::mesh {

// The 3D scene as logic code sees it: render, add, remove and query props of the main
// renderer, and centre the camera on a region, without knowing the widget. No operation
// reports an error; each does nothing when what it needs is missing. GUI thread only.
class ISceneView {
public:
    virtual ~ISceneView() = default;

    // Goes through the interaction throttle while the user drags; otherwise the view draws
    // the scene once on its next paint, however often it is asked before that paint.
    virtual void render() = 0;
    // Never renders.
    virtual void addProp(vtkProp* prop) = 0;
    virtual void removeProp(vtkProp* prop) = 0;
    virtual bool hasProp(vtkProp* prop) = 0;
    // Translates the camera so the bounds' centre becomes the focal point; direction,
    // distance and view-up stay. Bounds: x min, x max, y min, y max, z min, z max.
    virtual void centerOn(const double bounds[6]) = 0;
};

} // namespace fendral::mesh
