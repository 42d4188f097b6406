/*
 * Keeps a set of props in at most one renderer at a time. Both ways in, attachAbove and
 * useRenderer, leave the old place through detach before adding the props to a new one. A renderer
 * owned elsewhere is watched through a weak pointer, while the binding holds its own one and takes
 * it out of the window again.
 */
#include "viewport/OverlayRendererBinding.h"

#include <vtkProp.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace fendral::viewport {

OverlayRendererBinding::OverlayRendererBinding(std::vector<vtkProp*> props)
{
    for (vtkProp* prop : props) {
        props_.emplace_back(prop);
    }
}

OverlayRendererBinding::~OverlayRendererBinding()
{
    detach();
}

bool OverlayRendererBinding::attachAbove(vtkRenderer* sceneRenderer)
{
    vtkRenderWindow* window = sceneRenderer ? sceneRenderer->GetRenderWindow() : nullptr;
    if (!window) {
        detach();
        return false;
    }
    // An existing own renderer stays and only takes over the scene's current camera, so repeated
    // calls never stack a second one.
    if (ownRenderer_) {
        ownRenderer_->SetActiveCamera(sceneRenderer->GetActiveCamera());
        return true;
    }
    detach();
    // Layer 1 exists only in a window of two or more layers; a higher count is left alone.
    if (window->GetNumberOfLayers() < 2) {
        window->SetNumberOfLayers(2);
    }
    ownRenderer_ = vtkSmartPointer<vtkRenderer>::New();
    ownRenderer_->SetLayer(1);
    // Non-interactive, so VTK's search for the renderer under the cursor passes over this layer.
    ownRenderer_->SetInteractive(0);
    ownRenderer_->SetPreserveDepthBuffer(0);
    ownRenderer_->SetActiveCamera(sceneRenderer->GetActiveCamera());
    window->AddRenderer(ownRenderer_);
    renderer_ = ownRenderer_;
    addProps(ownRenderer_);
    return true;
}

bool OverlayRendererBinding::useRenderer(vtkRenderer* target)
{
    if (target == renderer_ && !ownRenderer_) {
        return false;
    }
    detach();
    if (target) {
        renderer_ = target;
        addProps(target);
    }
    return true;
}

void OverlayRendererBinding::detach()
{
    // The weak pointer is null once a foreign renderer has been deleted; the props then have
    // nothing to leave.
    if (renderer_) {
        for (const auto& prop : props_) {
            renderer_->RemoveViewProp(prop);
        }
    }
    renderer_ = nullptr;
    dropOwnRenderer();
}

vtkRenderer* OverlayRendererBinding::renderer() const
{
    return renderer_;
}

vtkRenderer* OverlayRendererBinding::ownRenderer() const
{
    return ownRenderer_;
}

void OverlayRendererBinding::addProps(vtkRenderer* renderer)
{
    for (const auto& prop : props_) {
        renderer->AddViewProp(prop);
    }
}

void OverlayRendererBinding::dropOwnRenderer()
{
    if (!ownRenderer_) {
        return;
    }
    if (vtkRenderWindow* window = ownRenderer_->GetRenderWindow()) {
        window->RemoveRenderer(ownRenderer_);
    }
    ownRenderer_ = nullptr;
}

} // namespace fendral::viewport
