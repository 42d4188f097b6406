#pragma once

#include "mesh/ISceneView.h"

class vtkRenderer;

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::viewport {

// The scene interface over one 3D view: always its main renderer and its render window.
// Owned by the view, which it never outlives.
class VtkSceneViewAdapter : public mesh::ISceneView {
public:
    explicit VtkSceneViewAdapter(VtkWidget* widget);

    void render() override;
    void addProp(vtkProp* prop) override;
    void removeProp(vtkProp* prop) override;
    bool hasProp(vtkProp* prop) override;
    void centerOn(const double bounds[6]) override;

    vtkRenderer* mainRenderer() const;

private:
    VtkWidget* widget_ = nullptr;
};

} // namespace fendral::viewport
