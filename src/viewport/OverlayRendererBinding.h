#pragma once

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <vector>

class vtkProp;
class vtkRenderer;

namespace fendral::viewport {

// Where a read-out's props are drawn: either an overlay renderer of its own, stacked on
// layer 1 above a scene renderer and sharing its camera (it clears the depth buffer, so
// the scene never hides the read-out), or a renderer owned by someone else. GUI thread only.
class OverlayRendererBinding {
public:
    explicit OverlayRendererBinding(std::vector<vtkProp*> props);
    ~OverlayRendererBinding();

    // False when the scene renderer or its window is missing (then the props are detached).
    // True when the props now sit in an own renderer above the scene, or already did.
    bool attachAbove(vtkRenderer* sceneRenderer);
    // Moves the props into the target (null: nowhere). False when nothing changed.
    bool useRenderer(vtkRenderer* target);
    void detach();

    vtkRenderer* renderer() const;
    vtkRenderer* ownRenderer() const;

private:
    void addProps(vtkRenderer* renderer);
    void dropOwnRenderer();

    std::vector<vtkSmartPointer<vtkProp>> props_;
    vtkWeakPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkRenderer> ownRenderer_;
};

} // namespace fendral::viewport
