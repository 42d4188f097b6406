#pragma once

#include <vtkOrientationMarkerWidget.h>

class vtkRenderer;

namespace fendral::viewport {

// An orientation marker widget that hands out its own small renderer, so props other than
// the marker (the orientation cube's regions) can be drawn and picked in it. While it is
// interactive, a pointer move draws the view again only when the pointer enters, leaves or
// crosses between its regions (its outline and cursor change) or moves or resizes it; VTK's
// widget draws the whole view again on every move over the view.
class ViewportMarkerWidget : public vtkOrientationMarkerWidget {
public:
    static ViewportMarkerWidget* New();
    vtkTypeMacro(ViewportMarkerWidget, vtkOrientationMarkerWidget);

    vtkRenderer* markerRenderer() const { return Renderer; }

protected:
    ViewportMarkerWidget() = default;
    ~ViewportMarkerWidget() override = default;

    void OnMouseMove() override;
};

} // namespace fendral::viewport
